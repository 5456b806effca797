/*
 * Asks for the print settings and sends the painted pages to a printer or a PDF file. The dialog
 * functions fill in the QPrinter, and PrintPages then reads its output format and file name to
 * pick the route, so the same object has to pass through both.
 */
#include "operations/reports/report_print.h"

#include "base/prompt.h"
#include "operations/reports/report_render.h"

#include <QPrintDialog>
#include <QPrinter>
#include <utility>

namespace
{
TPrintDialogFn &Installed()
{
    // The one slot shared by SetPrintDialog and RunPrintDialog, built on first use; while it is
    // empty, QPrintDialog is shown.
    static TPrintDialogFn fn;
    return fn;
}
} // namespace

TPrintDialogFn SetPrintDialog(TPrintDialogFn dialog)
{
    return std::exchange(Installed(), std::move(dialog));
}

bool RunPrintDialog(QWidget *owner, QPrinter &printer)
{
    if (Installed())
        return Installed()(owner, printer);
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName("PrintDialog");
    return ExecModal(dialog) == QDialog::Accepted;
}

bool RunPrintDialogOnPage(QWidget *owner, QPrinter &printer, const QPageLayout &page)
{
    // Set before the dialog as well, so that it opens with this page.
    printer.setPageLayout(page);
    if (!RunPrintDialog(owner, printer))
        return false;
    printer.setPageLayout(page);
    return true;
}

int PrintPages(QPrinter &printer, const QString &title, const std::function<int(QPagedPaintDevice *)> &paint,
               QString *error)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return WriteReportPdf(printer.outputFileName(), printer.pageLayout(), printer.resolution(), title,
                              paint, error);
    printer.setDocName(title);
    const int pages = paint(&printer);
    // A count of zero or less is a failure; error may be null.
    if (pages <= 0 && error)
        *error = printer.printerName().isEmpty()
                     ? QStringLiteral("Не удалось напечатать...")
                     : QStringLiteral("Не удалось напечатать на принтере\n") + printer.printerName() + "...";
    return pages;
}
