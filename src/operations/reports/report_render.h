#pragma once

// Rendering of a prepared report with Qt: the template's header, the table of
// rows (grouped, with group and grand totals), the footer, and a page footer
// with the page numbers; laid out by QTextDocument on the pages of any paged
// device (the preview's printer, a printer, a PDF writer). Labels are painted
// directly: the text object and the barcode's bars from libzint.

#include "operations/reports/report_query.h"
#include "operations/reports/report_template.h"

#include <QDateTime>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

// The page of a template: size, orientation and margins.
QPageLayout ReportPageLayout(const TReportTemplate &t);

// A cell as shown: the column's format applied with the Russian convention.
QString FormatReportValue(const std::optional<QString> &value, unsigned type, const QString &format);

class TReportDocument
{
public:
    TReportDocument(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                    const QDateTime &printed);
    ~TReportDocument();
    TReportDocument(const TReportDocument &) = delete;
    TReportDocument &operator=(const TReportDocument &) = delete;

    // The body as HTML (what QTextDocument lays out): the rows in tables of
    // `firstRows` rows on the first page and `perPage` on each further one, each
    // further table starting a page.
    QString PagedHtml(int firstRows, int perPage) const;
    // Paints every page on the device (which has the page layout already); the
    // number of pages painted, 0 when painting failed.
    int Print(QPagedPaintDevice *device);

private:
    QString PageFooterText(int page, int pages) const;

    TReportTemplate t_;
    TReportVariables vars_;
    QDateTime printed_;
    int rowCount_ = 0;
    QString headHtml_, tableHead_, tailHtml_;
    std::vector<QString> rowHtml_;
};

// Prepares and writes the report as a PDF file (written beside and renamed
// over the target); the page count, 0 on failure with `error` set.
int ExportReportPdf(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                    const QDateTime &printed, const QString &path, QString *error = nullptr);

// ---- labels ----

// A barcode as libzint draws it: bars in the symbol's own units.
struct TBarcodeSymbol {
    bool Ok = false;
    QString Error;
    std::vector<QRectF> Bars;
    QSizeF Size;
};
TBarcodeSymbol EncodeBarcode(int symbology, const QString &data);

// The label's page: the template's page size with no margins.
QPageLayout LabelPageLayout(const TReportTemplate &t);
// Paints Memo1 and BarCode1 with `pxPerMm` device pixels per millimetre, from
// the painter's origin (the page's top left corner).
void PaintLabel(QPainter &painter, const TReportTemplate &t, double pxPerMm);
// Paints the label on a paged device (one page); false when nothing could be painted.
bool PrintLabel(QPagedPaintDevice *device, const TReportTemplate &t);
// The rectangle of BarCode1's bars in device pixels (for checks of the printed bars).
QRectF LabelBarsRect(const TReportTemplate &t, double pxPerMm);
