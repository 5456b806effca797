#pragma once
// The list of stops that still have no flag, in the flag dialogs of the set-up windows.
#include <optional>

class QListWidget;

// Appends the stop unless an entry whose leading digits read as it is there already.
void AddStopOnce(QListWidget *list, int stop);
// The selected entry's number (its leading digits), or nothing without a selection.
std::optional<int> SelectedStop(const QListWidget *list);
