#pragma once

// Rendering of a prepared report with Qt: the template's header, the table of
// rows (grouped, with group and grand totals), the footer, and a page footer
// with the page numbers, on the pages of any paged device (the preview's
// printer, a printer, a PDF writer). The report is laid out once, its page
// breaks computed from the rows' heights with the device's font metrics, and
// each page is then painted directly with QPainter: a table of ten thousand
// rows costs a layout engine far more than it gives, and the template's texts
// are plain. Labels are painted directly too: the text object and the
// barcode's bars from libzint.

#include "operations/reports/report_query.h"
#include "operations/reports/report_template.h"

#include <QDateTime>

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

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
    // Any device, with the rectangle painted on (an image a page is painted on).
    TReportDeviceMetrics(const QPaintDevice &device, const QRectF &paint);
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

// A report laid out for a device: where each band of each page stands, in the
// device's pixels from the top of the page's body (the painter's origin on a
// paged device), and the widths of the cells' texts that take one line. Painted
// later, page by page, with the page footers, which need the page count.
struct TReportPages {
    struct TBand {
        enum Kind : unsigned char { Title, Header, Heads, Line, NoData, Footer };
        Kind What = Line;
        int Index = 0; // the header or footer line, or the table's line
        double Y = 0, Height = 0;
    };

    std::unique_ptr<TReportDeviceMetrics> Metrics; // measured with it
    QSizeF Page;                                   // the body of a page, device pixels
    double FooterBand = 0;
    double Unit = 1;             // device pixels of a pixel at 96 dpi: the grid's line, the cells' padding
    std::vector<double> Edges;   // the columns' edges, left to right
    std::vector<TBand> Bands;    // page after page
    std::vector<int> PageStart;  // each page's first band
    std::vector<float> TextWidth; // of each cell's text; negative when it wraps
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

    // Lays the report out for the device's metrics (in any thread: only numbers
    // are kept). `step` runs every few hundred rows with the share done (0..1000);
    // when it returns false the layout stops (an empty, Cancelled result).
    TReportPages Layout(const TReportDeviceMetrics &metrics, const std::function<bool(int)> &step = {}) const;
    // Paints laid-out pages on the device (which has the page layout already), with
    // their footers; `between`, when given, runs after each page. The number of
    // pages painted, 0 when painting failed.
    int Paint(const TReportPages &pages, QPagedPaintDevice *device, const std::function<void()> &between = {}) const;
    // One page (0-based) with the painter's origin at the top left of its body.
    void PaintPage(QPainter &painter, const TReportPages &pages, int page) const;
    // Both in one: the pages laid out for the device and painted on it.
    int Print(QPagedPaintDevice *device) const;

private:
    // A line of the table: a row of the query, a group's caption, or a totals row;
    // its texts are cells_[First...]. The column titles are the first line.
    struct TLine {
        enum Kind : unsigned char { Heads, Data, Group, Total } What = Data;
        int First = 0;
        int Span = 0; // a totals row: the columns its caption takes
    };
    // The cells of a line, left to right: f(cell, first column, end column, align, bold).
    template <class F> void ForEachCell(const TLine &line, F &&f) const;
    QString PageFooterText(int page, int pages) const;

    TReportTemplate t_;
    TReportVariables vars_;
    QDateTime printed_;
    int rowCount_ = 0;
    std::vector<TReportColumn> cols_;
    QString title_;
    std::vector<QString> header_, footer_;
    TLine heads_;
    std::vector<TLine> lines_;
    std::vector<QString> cells_;
};

// Writes a PDF that `paint` makes on the writer (returning the pages it painted)
// over `path`: made in memory, then written beside the target, flushed and
// renamed over it, so a failed write keeps the older file. The page count, 0 on
// failure with `error` set to the text to show.
int WriteReportPdf(const QString &path, const QPageLayout &layout, int resolution, const QString &title,
                   const std::function<int(QPagedPaintDevice *)> &paint, QString *error = nullptr);
// Prepares the report and writes it as a PDF file, as WriteReportPdf does.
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
