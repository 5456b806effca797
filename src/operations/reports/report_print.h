#pragma once

// The print dialog every report and label goes through. The program shows
// QPrintDialog; a test installs its own answer, so nothing is ever printed by a
// test run (or sends the pages into a PDF file to look at them).

#include <functional>

class QPrinter;
class QWidget;

// Sets up `printer` with the person's choice; false when printing was refused.
using TPrintDialogFn = std::function<bool(QWidget *owner, QPrinter &printer)>;

// Installs a dialog (empty restores QPrintDialog); returns the previous one.
TPrintDialogFn SetPrintDialog(TPrintDialogFn dialog);
bool RunPrintDialog(QWidget *owner, QPrinter &printer);
