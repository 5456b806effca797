#include "operations/reports/report_print.h"

#include "base/prompt.h"

#include <QPrintDialog>
#include <QPrinter>
#include <utility>

namespace
{
TPrintDialogFn &Installed()
{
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
