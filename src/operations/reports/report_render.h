#pragma once

// Rendering of a prepared report with Qt: the template's header, the table of
// rows (grouped, with group and grand totals), the footer, and a page footer
// with the page numbers; laid out by QTextDocument on the pages of any paged
// device (the preview's printer, a printer, a PDF writer). Labels are painted
// directly: the text object and the barcode's bars from libzint.

#include "operations/reports/report_query.h"
#include "operations/reports/report_template.h"

#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

// The page of a template: size, orientation and margins.
QPageLayout ReportPageLayout(const TReportTemplate &t);

// A cell as shown: the column's format applied with the Russian convention.
QString FormatReportValue(const std::optional<QString> &value, unsigned type, const QString &format);

// The metrics of a page device, taken from it where it lives, so that a report can
// be laid out for it in another thread (a printer belongs to the UI thread). Only
// measures: nothing can be painted on it.
class TReportDeviceMetrics : public QPaintDevice
{
public:
    TReportDeviceMetrics() = default;
    explicit TReportDeviceMetrics(QPagedPaintDevice *device);
    TReportDeviceMetrics(const TReportDeviceMetrics &o) : QPaintDevice(), Paint(o.Paint)
    {
        std::copy(std::begin(o.values_), std::end(o.values_), std::begin(values_));
    }
    TReportDeviceMetrics &operator=(const TReportDeviceMetrics &o)
    {
        Paint = o.Paint;
        std::copy(std::begin(o.values_), std::end(o.values_), std::begin(values_));
        return *this;
    }
    bool operator==(const TReportDeviceMetrics &o) const;
    QPaintEngine *paintEngine() const override { return nullptr; }

    QRectF Paint; // the page's printable rectangle, device pixels

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    int values_[PdmDevicePixelRatioScaled + 1] = {};
};

// A report laid out for a device: one document per page of rows (more pages when
// its rows wrap), painted later on the device with the page footers, which need
// the page count.
struct TReportPages {
    TReportPages();
    ~TReportPages();
    TReportPages(TReportPages &&) noexcept;
    TReportPages &operator=(TReportPages &&) noexcept;

    std::unique_ptr<TReportDeviceMetrics> Metrics; // the documents measure with it
    QSizeF Page;                                   // the body of a page, device pixels
    double FooterBand = 0;
    QFont Font;
    std::vector<std::unique_ptr<QTextDocument>> Docs;
    int PageCount = 0;
    bool Cancelled = false;
};

class TReportDocument
{
public:
    TReportDocument(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                    const QDateTime &printed);
    ~TReportDocument();
    TReportDocument(const TReportDocument &) = delete;
    TReportDocument &operator=(const TReportDocument &) = delete;

    // Lays the report out for the device's metrics, a page of rows at a time, in the
    // thread that paints it (Qt's font engines belong to the thread that made them).
    // `step` runs after each page with the share done (0..1000); when it returns
    // false the layout stops (an empty, Cancelled result).
    TReportPages Layout(const TReportDeviceMetrics &metrics, const std::function<bool(int)> &step = {}) const;
    // Paints laid-out pages on the device (which has the page layout already), with
    // their footers. `between`, when given, runs after each quarter of a page (a
    // page is then drawn in four bands). The number of pages painted, 0 when
    // painting failed.
    int Paint(const TReportPages &pages, QPagedPaintDevice *device, const std::function<void()> &between = {}) const;
    // Both in one: the pages laid out for the device and painted on it.
    int Print(QPagedPaintDevice *device) const;

private:
    QString PageFooterText(int page, int pages) const;
    // The body split into documents of a page each: the header and `firstRows`
    // rows, then `perPage` rows each, the footer texts with the last.
    int ChunkCount(int firstRows, int perPage) const;
    QString ChunkHtml(int chunk, int chunks, int firstRows, int perPage) const;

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
