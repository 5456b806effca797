#pragma once

// Puts the warehouse settings window behind "Основные настройки" of the set-up bar.

void RegisterWarehouseSetupWindow();
