#pragma once

// The print dialog every report and label goes through. The program shows
// QPrintDialog; a test installs its own answer, so nothing is ever printed by a
// test run (or sends the pages into a PDF file to look at them).

#include <functional>

class QPageLayout;
class QPagedPaintDevice;
class QPrinter;
class QString;
class QWidget;

// Sets up `printer` with the person's choice; false when printing was refused.
using TPrintDialogFn = std::function<bool(QWidget *owner, QPrinter &printer)>;

// Installs a dialog (empty restores QPrintDialog); returns the previous one.
TPrintDialogFn SetPrintDialog(TPrintDialogFn dialog);
bool RunPrintDialog(QWidget *owner, QPrinter &printer);
// The same for a document of its own page: the dialog gives the printer the paper of the
// queue chosen in it (a PDF file gets the locale's), so `page` is set again afterwards and
// the document prints on its page, whatever the queue's default paper.
bool RunPrintDialogOnPage(QWidget *owner, QPrinter &printer, const QPageLayout &page);

// Prints what `paint` makes (returning the pages it painted) as the person chose in
// `printer`: a PDF file is written whole beside its target and renamed over it, as
// WriteReportPdf writes it; anything else goes to the printer. The pages printed, 0 on
// failure with `error` set to the text to show.
int PrintPages(QPrinter &printer, const QString &title, const std::function<int(QPagedPaintDevice *)> &paint,
               QString *error);
