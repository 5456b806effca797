#pragma once

// A report template: an INI file in code page 1251 ("<group>.<name>.rpt" in
// <data folder>Reports/, the label "Barcode_1.rpt"). It holds the page, one SQL
// query whose report variables are written ":name", the columns, an optional
// grouping with totals, and header and footer lines with "[Variable]"
// placeholders. A label template holds the text object "Memo1" and the barcode
// object "BarCode1" instead of a query.
//
//   [Report]     Title, Kind (Table | Label), PageSize (A4 A3 A5 Letter Custom),
//                PageWidth/PageHeight (mm, Custom), Orientation (Portrait |
//                Landscape), Margin (mm), FontSize (pt), PageFooter
//   [Query]      1=, 2=, ... the lines of the statement
//   [Header]     1=, 2=, ... lines above the table
//   [Footer]     1=, 2=, ... lines below it
//   [Group]      Field, Caption, Totals (fields joined by ";"), TotalCaption
//   [Total]      Caption of the grand total row (shown when the group has totals)
//   [Column<n>]  Field, Caption, Width (per cent of the line), Align (Left |
//                Center | Right), Format ("0", "0.00": numbers with that many
//                decimals; "dd.MM.yyyy HH:mm" and the like: dates)
//   [Memo1]      Left, Top, Width, Height (mm), FontSize, Align, Text
//   [BarCode1]   Left, Top, Width, Height (mm), Symbology (libzint number,
//                20 = Code 128), ShowText, Text

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

enum class TReportAlign { Left, Center, Right };

struct TReportColumn {
    QString Field;
    QString Caption;
    int Width = 10; // per cent of the line
    TReportAlign Align = TReportAlign::Left;
    QString Format;
};

struct TReportGroup {
    QString Field; // empty: no grouping
    QString Caption;
    QStringList Totals;
    QString TotalCaption = QStringLiteral("Итого");
};

// A placed object of a label (millimetres from the page's top left corner).
struct TLabelObject {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    int FontSize = 9;
    TReportAlign Align = TReportAlign::Center;
    int Symbology = 20; // the barcode's libzint symbology
    bool ShowText = true;
    QString Text;
};

struct TReportTemplate {
    enum class Kind { Table, Label };

    Kind TemplateKind = Kind::Table;
    QString Title;
    QString PageSize = QStringLiteral("A4");
    double PageWidth = 210, PageHeight = 297; // mm, for "Custom"
    bool Landscape = false;
    double Margin = 10; // mm
    int FontSize = 9;   // pt
    QString PageFooter = QStringLiteral("Страница [Page] из [Pages]");
    QString Query;
    QStringList Header, Footer;
    std::vector<TReportColumn> Columns;
    TReportGroup Group;
    QString GrandTotalCaption = QStringLiteral("Всего");
    TLabelObject Memo1, BarCode1;

    // False when the file does not exist (nothing is created) or cannot be read.
    bool Load(const QString &path);
    // Written whole through a temporary file renamed over the old one; false
    // (the old file untouched) on failure.
    bool Save(const QString &path) const;
};

TReportAlign ReportAlignFromText(const QString &text);
QString ReportAlignText(TReportAlign a);

// ---- the folder of templates ----

// "3.Остатки.2014.rpt" -> "Остатки": the text between the first and the second
// point; empty when the name has no second point.
QString ReportEntryName(const QString &fileName);
// The group number in front of the first point, -1 when it is not a number.
int ReportGroupOf(const QString &fileName);

// One line of the reports list: the name shown and the file it stands for.
struct TReportEntry {
    QString Name;
    QString FileName; // in the folder, e.g. "2.Остатки.rpt"
};

// The templates "<group>.*.rpt" (every group's "*.*.rpt" when allGroups) of a
// folder, sorted by file name. The label template and files of other shapes are
// not listed.
std::vector<TReportEntry> ListReports(const QString &folder, int group, bool allGroups);

// A name may become part of a file name in the folder: not empty, and without
// a point, a path separator or a character the file system refuses.
bool IsValidReportName(const QString &name);
