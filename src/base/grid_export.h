#pragma once

#include <QString>
#include <functional>
#include <string>

class QAbstractItemModel;
class QTableView;
class QWidget;

// What ExportGridToFile asks of the person; tests replace every part.
struct GridExportUi {
    // The chosen file name, or empty text when the person cancelled.
    std::function<QString(QWidget *owner, const QString &title, const QString &filter, const QString &suffix)>
        askFileName;
    // "Да" gives true.
    std::function<bool(QWidget *owner, const QString &question, const QString &caption)> askYesNo;
    std::function<void(QWidget *owner, const QString &text)> showError;
};

// A save-file dialog, a yes/no question box and an error box owned by the window.
GridExportUi DefaultGridExportUi();

// One cell as it goes into the file: a plain decimal number gets a decimal
// comma ("12.5" -> "12,5"; dates, addresses and other texts stay as they
// are), and a cell holding the separator, a double quote or a line break is
// put in double quotes with its quotes doubled.
QString GridExportCell(const QString &text, QChar separator);

// The whole file (code page 1251, rows ended by CR LF, cells separated by ";"
// for CSV or a tab for text): the header row first when withHeader, then
// every row.
std::string GridExportBytes(const QAbstractItemModel &model, bool csv, bool withHeader);

// Asks for a file, writes the grid through a temporary file renamed over the
// old one, reports a failed write with an error box, then offers to open the
// file. True only when the file was written and opened.
bool ExportGridToFile(QWidget *owner, const QTableView *grid, bool csv,
                      const GridExportUi &ui = DefaultGridExportUi());
