#pragma once
// The set-up bar's carrier button: opens the carrier set-up window modally on the
// program's warehouse and gives it the speed chart.

// Registers the opener of "sBitBtnNositel".
void RegisterCarrierSetupWindow();
