/*
 * Turns a table model into delimited text and saves it where the person chooses. ExportGridToFile
 * asks for a name, has GridExportBytes build the whole file in memory from cells passed through
 * GridExportCell, hands the bytes to ReplaceFileContents, and then offers to open the result. The
 * dialogs are callbacks of GridExportUi, so a caller can put its own in their place.
 */
#include "base/grid_export.h"

#include "base/codepage.h"
#include "base/file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "platform/shell_open.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QUrl>
#include <cstring>

namespace
{

// An optional sign, then digits with exactly one point: "-.5" and "5." pass, while "1.2.3" (two
// points), "1e5" and "12" do not.
bool IsPlainDecimal(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype digits = 0, points = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points == 1;
}

} // namespace

QString GridExportCell(const QString &text, QChar separator)
{
    QString cell = text;
    if (IsPlainDecimal(cell))
        cell.replace(cell.indexOf(u'.'), 1, u',');
    if (cell.contains(separator) || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')) {
        // Quotes inside are doubled before the outer pair is added, or that pair would be doubled
        // too: with ";" as separator, a;"b" becomes "a;""b""".
        cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        cell = u'"' + cell + u'"';
    }
    return cell;
}

std::string GridExportBytes(const QAbstractItemModel &model, bool csv, bool withHeader)
{
    const QChar sep = csv ? u';' : u'\t';
    const int columns = model.columnCount();
    QString out;
    // Shared by the header and the data rows; cellText maps a column number to its text. The
    // separator goes before each cell but the first, so it never trails a row.
    auto row = [&](auto cellText) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out += sep;
            out += GridExportCell(cellText(c), sep);
        }
        out += QStringLiteral("\r\n");
    };
    if (withHeader)
        row([&](int c) { return model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); });
    // Only top-level rows are written, in the model's order; hiding or moving columns in the view
    // has no effect here.
    for (int r = 0, rows = model.rowCount(); r < rows; ++r)
        row([&](int c) { return model.data(model.index(r, c), Qt::DisplayRole).toString(); });
    return Utf8ToCp1251(out.toStdString());
}

GridExportUi DefaultGridExportUi()
{
    GridExportUi ui;
    ui.askFileName = [](QWidget *owner, const QString &title, const QString &filter, const QString &suffix) {
        QFileDialog dialog(owner, title, QDir::currentPath(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    ui.askYesNo = [](QWidget *owner, const QString &question, const QString &caption) {
        return ShowOkDialog(owner, question, caption);
    };
    ui.showError = [](QWidget *owner, const QString &text) {
        ShowErrorBox(owner, text, QStringLiteral("Ошибка"));
    };
    return ui;
}

bool ExportGridToFile(QWidget *owner, const QTableView *grid, bool csv, const GridExportUi &ui)
{
    // askFileName is required; without showError a failed write is reported only by the result,
    // and without askYesNo the saved file is not opened.
    if (!grid || !grid->model() || !ui.askFileName)
        return false;
    const QString title =
        csv ? QStringLiteral("Экспорт данных в CSV файл") : QStringLiteral("Экспорт данных в текстовый файл");
    const QString filter =
        csv ? QStringLiteral("Файл экспорта (*.csv)") : QStringLiteral("Текстовый файл (*.txt)");
    const QString name =
        ui.askFileName(owner, title, filter, csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    if (name.isEmpty())
        return false;

    // The header row follows what the grid shows: a hidden header leaves it out.
    const bool withHeader = grid->horizontalHeader() && !grid->horizontalHeader()->isHidden();
    const std::string bytes = GridExportBytes(*grid->model(), csv, withHeader);
    int err = 0;
    if (!ReplaceFileContents(QFile::encodeName(name).toStdString(), bytes, &err)) {
        if (ui.showError) {
            ui.showError(
                owner, QStringLiteral("Не удалось записать файл\n%1\n%2")
                           .arg(QDir::toNativeSeparators(name), QString::fromLocal8Bit(std::strerror(err))));
        }
        return false;
    }

    const QString fullName = QFileInfo(name).absoluteFilePath();
    const QString question =
        csv ? QStringLiteral("Отчет сохранен в виде файла \nдля Microsoft Excel или OpenOffice...\nОткрыть "
                             "сохраненный файл ?")
            : QStringLiteral("Отчет сохранен в виде текстового файла...\nОткрыть сохраненный файл ?");
    // The file is already saved here, so false after a refusal does not mean that writing failed.
    if (!ui.askYesNo || !ui.askYesNo(owner, question, fullName))
        return false;
    return ShellOpen(QUrl::fromLocalFile(fullName));
}
