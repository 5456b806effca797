#pragma once
// The set-up bar's "Подъёмник": the lift set-up window, shown modally over the control thread
// of the program and freed when it closes.

void RegisterLiftSetupWindow();
