#pragma once

// "Поиск по штрих-коду" of the main window (sBitBtn4): the search window, and
// for each match the directories (or the orders page) brought to the front with
// the found record current.

#include "operations/barcode_search.h"

class TVexa3Main;

// Shows the page of a match (when the user may reach it) and makes its record
// current in the data module's dataset.
void ShowBarcodeMatch(TVexa3Main &w, const TBarcodeMatch &m);

// Creates TFFinder owned by the window, shows it modally, frees it.
void OpenBarcodeFinder(TVexa3Main &w);
