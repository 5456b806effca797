/*
 * Turns query rows into text, breaks them into pages and paints them on a paged device, and also
 * draws labels with a barcode. The document's constructor stores the cell texts in one flat list,
 * and its lines point into that list by index. Layout measures the cells against a copy of the
 * device's metrics and returns bands with positions and page starts; PaintPage draws one page from
 * that result. Layout must therefore run first, on the same document and with metrics that match
 * the painted device. PDF output is built in memory and replaces the file once pages came out.
 */
#include "operations/reports/report_render.h"

#include "base/file.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <zint.h>

namespace
{

// PostgreSQL's type oids as they stand in TReportRows::Types. A column the query did not give has
// type 0, which matches none of these, so its type alone selects no number or date formatting.
constexpr unsigned OidInt8 = 20, OidInt2 = 21, OidInt4 = 23, OidFloat4 = 700, OidFloat8 = 701,
                   OidNumeric = 1700, OidDate = 1082, OidTimestamp = 1114, OidTimestampTz = 1184;

bool IsNumberType(unsigned t)
{
    return t == OidInt8 || t == OidInt2 || t == OidInt4 || t == OidFloat4 || t == OidFloat8 || t == OidNumeric;
}

// Numeric is left out although it may hold whole numbers: it can carry a fraction, which rounding
// in NumberText would lose.
bool IsIntegerType(unsigned t)
{
    return t == OidInt8 || t == OidInt2 || t == OidInt4;
}

// Without the option a value such as 1234567 would be split into groups of three digits; the
// decimal sign stays that of the locale.
QLocale ShownLocale()
{
    QLocale l; // the program's default: Russian
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// The first character alone decides: "0.00" and "#.##" are number formats, while "dd.MM.yyyy" is
// left for the date branch of FormatReportValue.
bool IsNumberFormat(const QString &f)
{
    return !f.isEmpty() && (f[0] == '0' || f[0] == '#');
}

// Counts the characters after the first point: "0.00" has length 4 and its point at 1, so 4 - 1 -
// 1 = 2. "#.##" gives 2 as well, so "#" does not make a digit optional here.
int Decimals(const QString &f)
{
    const int point = f.indexOf('.');
    return point < 0 ? 0 : static_cast<int>(f.size() - point - 1);
}

// Reads the server's date or time text. The zone offset is cut off and not applied, so the clock
// time shown is the one the server wrote. The result is invalid when even the first ten characters
// are no date.
QDateTime ParseDbTime(QString text)
{
    text = text.trimmed();
    // "2026-03-31 12:00:00.123+03": the server's ISO style.
    static const QRegularExpression zone("[+-]\\d\\d(:?\\d\\d)?$");
    // The search starts behind the ten characters of the date; from the start, the "-31" that ends
    // "2026-03-31" would pass for a zone offset.
    const int plus = text.indexOf(zone, 10);
    if (plus > 10)
        text = text.left(plus);
    text.replace(' ', 'T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// Used for single values and for totals. A number format fixes the count of decimals; without one,
// integer types are written as whole numbers and the rest with the fewest digits that read back as
// the same double.
QString NumberText(double v, const QString &format, unsigned type)
{
    const QLocale l = ShownLocale();
    if (IsNumberFormat(format))
        return l.toString(v, 'f', Decimals(format));
    // A double holds whole numbers exactly up to 2^53, about 9.007e15, so below this bound
    // rounding to qlonglong loses no digit and cannot overflow.
    if (IsIntegerType(type) && std::fabs(v) < 9e15)
        return l.toString(static_cast<qlonglong>(std::llround(v)));
    return l.toString(v, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// The order of the cases matters: null gives an empty text, plain integers go through untouched,
// then come numbers, dates and booleans. Text that does not parse as its case expects is returned
// as it came, so "abc" under the format "0.00" still shows "abc".
QString FormatReportValue(const std::optional<QString> &value, unsigned type, const QString &format)
{
    if (!value)
        return {};
    const QString &v = *value;
    // Integers keep every digit (a barcode has thirteen).
    if (IsIntegerType(type) && !IsNumberFormat(format))
        return v;
    // A number format applies to a column of another type too, as long as its text reads as a
    // number. A numeric "12.5" with "0.00" gets two decimals and the decimal sign of the locale.
    if (IsNumberType(type) || IsNumberFormat(format)) {
        bool ok = false;
        const double d = v.toDouble(&ok); // the server writes a point
        if (ok)
            return NumberText(d, format, type);
        return v;
    }
    // A format that reaches this point is no number format, so it is taken as a QDateTime pattern,
    // even for a text column.
    if (!format.isEmpty() || type == OidTimestamp || type == OidTimestampTz || type == OidDate) {
        const QDateTime dt = ParseDbTime(v);
        if (dt.isValid()) {
            if (!format.isEmpty())
                return dt.toString(format);
            return type == OidDate ? dt.toString("dd.MM.yyyy") : dt.toString("dd.MM.yyyy HH:mm:ss");
        }
        return v;
    }
    // Reached only with an empty format, since both branches above return. The server writes
    // booleans as "t" and "f".
    if (type == 16) // bool
        return v == "t" ? QStringLiteral("да") : QStringLiteral("нет");
    return v;
}

// The size name is compared without regard to case, and an unknown name gives A4. A custom size is
// in millimetres with at least 10 on either side; ExactMatch keeps it from being swapped for a
// standard size close to it.
QPageLayout ReportPageLayout(const TReportTemplate &t)
{
    QPageSize size;
    const QString name = t.PageSize.toUpper();
    if (name == "A3")
        size = QPageSize(QPageSize::A3);
    else if (name == "A5")
        size = QPageSize(QPageSize::A5);
    else if (name == "LETTER")
        size = QPageSize(QPageSize::Letter);
    else if (name == "CUSTOM")
        size = QPageSize(QSizeF(std::max(10.0, t.PageWidth), std::max(10.0, t.PageHeight)), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    else
        size = QPageSize(QPageSize::A4);
    // The one margin serves all four sides and is held within 0 to 50 mm, so a template with 80
    // gets 50.
    const double m = std::clamp(t.Margin, 0.0, 50.0);
    return QPageLayout(size, t.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

// ---------------------------------------------------------------------------

namespace
{

// The report's fonts, made where they are used (a font caches its engine per thread).
struct TReportFonts {
    // Layout and PaintPage both build their fonts here from the same template size, so the text
    // drawn has the widths that were measured. The size is at least 1 because QFont refuses zero
    // and below. The title is a fifth larger: 10 points become 12.
    explicit TReportFonts(int pointSize)
    {
        Normal = QFont(QStringLiteral("DejaVu Sans"));
        Normal.setPointSize(std::max(1, pointSize));
        Bold = Normal;
        Bold.setBold(true);
        Italic = Normal;
        Italic.setItalic(true);
        Title = Bold;
        Title.setPointSizeF(Normal.pointSizeF() * 1.2);
    }
    QFont Normal, Bold, Italic, Title;
};

// Lengths of the page at 96 dpi, as the report has always measured them: the
// spacing around the title and the text lines, the cells' padding and the grid.
constexpr double TitleTop = 14, TitleBottom = 12, LineMargin = 12, CellPadding = 2, GridLine = 1;

// Shared by WrappedHeight and DrawWrapped. Both must break a text at the same places, or the drawn
// lines would not fit the height reserved for them.
QTextOption WrapOption(Qt::Alignment align)
{
    QTextOption o(align);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    o.setUseDesignMetrics(true);
    return o;
}

// A text wrapped in `width`: at word boundaries, inside a word only when it is longer than the line.
void LayOutWrapped(QTextLayout &layout, double width)
{
    layout.beginLayout();
    double y = 0;
    // createLine gives an invalid line once the text is used up, which ends the loop. The width
    // must be set before the height is read, as it decides what goes into the line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// The height is at least one line of the font, so an empty text still takes up a line.
double WrappedHeight(const QString &text, const QFont &font, const QPaintDevice *device, double width,
                     Qt::Alignment align = Qt::AlignLeft)
{
    QTextLayout layout(text, font, device);
    layout.setTextOption(WrapOption(align));
    LayOutWrapped(layout, width);
    return std::max(QFontMetricsF(font, device).height(), layout.boundingRect().height());
}

// Takes the width and the top left corner from `at`. Its height is not enforced: a text that needs
// more runs on below, so callers pass the height found by WrappedHeight.
void DrawWrapped(QPainter &painter, const QString &text, const QFont &font, const QRectF &at, Qt::Alignment align)
{
    QTextLayout layout(text, font, painter.device());
    layout.setTextOption(WrapOption(align));
    LayOutWrapped(layout, at.width());
    layout.draw(&painter, at.topLeft());
}

Qt::Alignment CellAlign(TReportAlign a)
{
    return a == TReportAlign::Right ? Qt::AlignRight : a == TReportAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft;
}

} // namespace

// Prepares what does not depend on a device: expanded title, header and footer lines, the columns,
// and the cell texts with their totals. The order in which cells are pushed here is the order
// ForEachCell reads them in, so the two must change together.
TReportDocument::TReportDocument(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                                 const QDateTime &printed)
    : t_(t), vars_(vars), printed_(printed), rowCount_(static_cast<int>(rows.Rows.size()))
{
    // Page and Pages are missing here because the page count is known only after Layout;
    // PageFooterText supplies them.
    const std::vector<std::pair<QString, QString>> extra = {
        {"Title", t_.Title}, {"Date", printed_.toString("dd.MM.yyyy HH:mm")}, {"Rows", QString::number(rowCount_)}};

    // The columns: those of the template, or every column of the query.
    cols_ = t_.Columns;
    if (cols_.empty())
        for (const QString &n : rows.Names) {
            TReportColumn c;
            c.Field = c.Caption = n;
            // Equal shares: three columns get 33 each. The sum need not be 100, since Layout uses
            // the widths as proportions, and the minimum of 1 covers more than a hundred columns.
            c.Width = std::max(1, 100 / std::max<int>(1, static_cast<int>(rows.Names.size())));
            cols_.push_back(c);
        }
    std::vector<int> index;
    std::vector<unsigned> types;
    for (const TReportColumn &c : cols_) {
        // A template column whose field the query did not give keeps its place with index -1 and
        // type 0; its data cells stay empty.
        const int i = rows.Column(c.Field);
        index.push_back(i);
        types.push_back(i >= 0 ? rows.Types[static_cast<size_t>(i)] : 0);
    }
    const int ncols = static_cast<int>(cols_.size());
    // The index is -1 both without grouping and when the group field is absent from the query. No
    // group lines or group totals are made then, but a grand total still can be.
    const int groupCol = t_.Group.Field.isEmpty() ? -1 : rows.Column(t_.Group.Field);
    std::vector<bool> totalled(cols_.size(), false);
    for (size_t c = 0; c < cols_.size(); ++c)
        totalled[c] = t_.Group.Totals.contains(cols_[c].Field);
    const bool anyTotals = std::find(totalled.begin(), totalled.end(), true) != totalled.end();

    if (!t_.Title.isEmpty())
        title_ = ExpandPlaceholders(t_.Title, vars_, extra);
    for (const QString &line : t_.Header)
        header_.push_back(ExpandPlaceholders(line, vars_, extra));
    for (const QString &line : t_.Footer)
        footer_.push_back(ExpandPlaceholders(line, vars_, extra));

    // Room for the titles, the rows and 64 further lines of groups and totals: 1000 rows of 5
    // columns reserve 1064 * 5 + 5 = 5325 cells. More lines than that just make the vectors grow.
    cells_.reserve((rows.Rows.size() + 64) * cols_.size() + cols_.size());
    lines_.reserve(rows.Rows.size() + 64);
    // The titles' line points at cell 0, so the captions must be the first cells pushed.
    heads_ = {TLine::Heads, 0, 0};
    for (const TReportColumn &c : cols_)
        cells_.push_back(c.Caption);

    std::vector<double> groupSum(cols_.size(), 0), grandSum(cols_.size(), 0);
    // The caption spans the columns in front of the first totalled one.
    const int firstTotal = static_cast<int>(std::find(totalled.begin(), totalled.end(), true) - totalled.begin());
    // Adds one total line: the caption cell, if a column stands in front of the first totalled
    // one, then a cell for each column from there on. With four columns and the third totalled,
    // firstTotal is 2 and the line has three cells: caption, sum and an empty one. When the first
    // column is totalled there is no room for the caption and it is left out.
    auto totalsRow = [&](const QString &caption, const std::vector<double> &sums) {
        lines_.push_back({TLine::Total, static_cast<int>(cells_.size()), firstTotal});
        if (firstTotal > 0)
            cells_.push_back(caption);
        for (int c = firstTotal; c < ncols; ++c) {
            const size_t i = static_cast<size_t>(c);
            cells_.push_back(totalled[i] ? NumberText(sums[i], cols_[i].Format, types[i]) : QString());
        }
    };

    std::optional<QString> currentGroup;
    bool inGroup = false;
    for (const auto &row : rows.Rows) {
        if (groupCol >= 0) {
            const std::optional<QString> &g = row[static_cast<size_t>(groupCol)];
            // A group is a run of neighbouring rows with the same value, so A, A, B, A gives three
            // groups and the query has to sort by the field. inGroup is needed because
            // currentGroup starts as nullopt, which equals a null group value: without it a report
            // that begins with null would get no group line.
            if (!inGroup || g != currentGroup) {
                // The finished group's total must be written before its sums are cleared and the
                // next group's line is added.
                if (inGroup && anyTotals)
                    totalsRow(t_.Group.TotalCaption, groupSum);
                std::fill(groupSum.begin(), groupSum.end(), 0);
                currentGroup = g;
                inGroup = true;
                const QString value = FormatReportValue(g, rows.Types[static_cast<size_t>(groupCol)], QString());
                lines_.push_back({TLine::Group, static_cast<int>(cells_.size()), ncols});
                cells_.push_back(t_.Group.Caption.isEmpty() ? value : t_.Group.Caption + ": " + value);
            }
        }
        lines_.push_back({TLine::Data, static_cast<int>(cells_.size()), 0});
        for (int c = 0; c < ncols; ++c) {
            const size_t ci = static_cast<size_t>(c);
            const int i = index[ci];
            const std::optional<QString> v = i >= 0 ? row[static_cast<size_t>(i)] : std::nullopt;
            // Sums use the raw value, not the rounded text: 1.4 and 1.4 under the format "0" show
            // 1 and 1, and their total 3. Null adds nothing, and text that is no number counts as
            // 0.
            if (totalled[ci] && v) {
                const double d = v->toDouble();
                groupSum[ci] += d;
                grandSum[ci] += d;
            }
            cells_.push_back(FormatReportValue(v, types[ci], cols_[ci].Format));
        }
    }
    // The last group has no following row to close it, so its total is written after the loop.
    if (inGroup && anyTotals)
        totalsRow(t_.Group.TotalCaption, groupSum);
    // An empty report gets no grand total; Layout puts the "no data" line there instead.
    if (anyTotals && !rows.Rows.empty())
        totalsRow(t_.GrandTotalCaption, grandSum);
}

TReportDocument::~TReportDocument() = default;

// Calls f(cell, c0, c1, align, bold) for the cells of a line, where the cell covers the columns
// from c0 up to but not including c1. Layout and PaintPage both go through here, so what is
// measured and what is drawn agree on spans, alignment and bold type.
template <class F> void TReportDocument::ForEachCell(const TLine &line, F &&f) const
{
    const int n = static_cast<int>(cols_.size());
    int cell = line.First;
    switch (line.What) {
    case TLine::Heads:
    case TLine::Data:
        for (int c = 0; c < n; ++c)
            f(cell++, c, c + 1, cols_[static_cast<size_t>(c)].Align, line.What == TLine::Heads);
        break;
    case TLine::Group:
        f(cell, 0, n, TReportAlign::Left, true);
        break;
    case TLine::Total:
        // Span is the firstTotal of the constructor; at 0 no caption cell was stored, and reading
        // one would shift the sums by a column.
        if (line.Span > 0)
            f(cell++, 0, line.Span, TReportAlign::Left, true);
        for (int c = line.Span; c < n; ++c)
            f(cell++, c, c + 1, cols_[static_cast<size_t>(c)].Align, true);
        break;
    }
}

// `page` counts from 1 here, while PaintPage counts from 0 and adds one.
QString TReportDocument::PageFooterText(int page, int pages) const
{
    return ExpandPlaceholders(t_.PageFooter, vars_,
                              {{"Page", QString::number(page)},
                               {"Pages", QString::number(pages)},
                               {"Title", t_.Title},
                               {"Date", printed_.toString("dd.MM.yyyy HH:mm")}});
}

// The pointer is dereferenced at once, so the caller checks it for null first, as Print does.
TReportDeviceMetrics::TReportDeviceMetrics(QPagedPaintDevice *device)
    : TReportDeviceMetrics(*device, device->pageLayout().paintRectPixels(device->logicalDpiX()))
{
}

// Copies the figures the fonts are measured by, so that Layout can work from this object and needs
// no access to the device itself.
TReportDeviceMetrics::TReportDeviceMetrics(const QPaintDevice &device, const QRectF &paint)
{
    Paint = paint;
    values_[PdmWidth] = device.width();
    values_[PdmHeight] = device.height();
    values_[PdmWidthMM] = device.widthMM();
    values_[PdmHeightMM] = device.heightMM();
    values_[PdmNumColors] = device.colorCount();
    values_[PdmDepth] = device.depth();
    values_[PdmDpiX] = device.logicalDpiX();
    values_[PdmDpiY] = device.logicalDpiY();
    values_[PdmPhysicalDpiX] = device.physicalDpiX();
    values_[PdmPhysicalDpiY] = device.physicalDpiY();
    values_[PdmDevicePixelRatio] = device.devicePixelRatio();
    // metric() can return only an int, so the fractional ratio is stored multiplied by Qt's scale;
    // a ratio of 1.5 would otherwise lose its half.
    values_[PdmDevicePixelRatioScaled] =
        static_cast<int>(device.devicePixelRatioF() * QPaintDevice::devicePixelRatioFScale());
}

// Compares the printable area and the stored metrics, which are what Layout takes from a device.
bool TReportDeviceMetrics::operator==(const TReportDeviceMetrics &o) const
{
    return Paint == o.Paint && std::equal(std::begin(values_), std::end(values_), std::begin(o.values_));
}

// Called by Qt when a font or layout is measured against this object. The bounds check answers 0
// for a metric number outside the table.
int TReportDeviceMetrics::metric(PaintDeviceMetric m) const
{
    return m >= 0 && m < static_cast<int>(std::size(values_)) ? values_[m] : 0;
}

// Walks down the page with `y`, adding bands and starting a page when a line would not fit.
// `step`, when given, gets the progress in thousandths and cancels by returning false. The metrics
// are owned by the result, and the fonts here are measured against that copy.
TReportPages TReportDocument::Layout(const TReportDeviceMetrics &metrics, const std::function<bool(int)> &step) const
{
    TReportPages out;
    out.Metrics = std::make_unique<TReportDeviceMetrics>(metrics);
    const QPaintDevice *device = out.Metrics.get();
    const QRectF paint = metrics.Paint;
    if (paint.width() < 10 || paint.height() < 10 || metrics.logicalDpiY() <= 0)
        return out;
    const TReportFonts fonts(t_.FontSize);
    const QFontMetricsF normal(fonts.Normal, device), bold(fonts.Bold, device);
    // The footer takes two line heights off the bottom of the page, and only when the template has
    // one. Bands are fitted into what is left, so the table cannot run into the footer through a
    // normal page break.
    out.FooterBand = t_.PageFooter.isEmpty() ? 0 : normal.height() * 2.0;
    out.Page = QSizeF(paint.width(), paint.height() - out.FooterBand);
    // Scales the 96 dpi lengths to the device: at 300 dpi the unit is 3.125, so the 14 above the
    // title become 43.75 pixels.
    out.Unit = metrics.logicalDpiY() / 96.0;
    const double width = out.Page.width(), pageHeight = out.Page.height(), unit = out.Unit;
    const double pad = CellPadding * unit, line = GridLine * unit;

    // The columns share the line as their widths say.
    double total = 0;
    for (const TReportColumn &c : cols_)
        total += std::max(1, c.Width);
    // Edges holds one entry more than there are columns. The leading 0 also keeps it from being
    // empty, which PaintPage relies on for front() and back().
    out.Edges.push_back(0);
    double at = 0;
    for (const TReportColumn &c : cols_) {
        // Edges come from the running sum, so rounding does not pile up. Widths 10, 30 and 60 on a
        // page 2000 wide give the edges 0, 200, 800 and 2000. The minimum of 1 keeps the total
        // above zero.
        at += std::max(1, c.Width);
        out.Edges.push_back(width * at / total);
    }

    // A line's height: its tallest cell, a text that fits on one line measured alone.
    out.TextWidth.assign(cells_.size(), 0.0f);
    // Besides returning the height, this fills TextWidth for the cells of the line, so it has to
    // run for a line before PaintPage draws it.
    auto lineHeight = [&](const TLine &l) {
        double h = 0;
        ForEachCell(l, [&](int cell, int c0, int c1, TReportAlign align, bool isBold) {
            const QString &text = cells_[static_cast<size_t>(cell)];
            const QFontMetricsF &fm = isBold ? bold : normal;
            // The span less the padding on both sides and half a grid line at either edge. At 300
            // dpi a 200 pixel column leaves 200 - 12.5 - 3.125 = 184.375. PaintPage computes the
            // same width for its inner rectangle.
            const double room = out.Edges[static_cast<size_t>(c1)] - out.Edges[static_cast<size_t>(c0)] - 2 * pad - line;
            const double w = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
            double textHeight = fm.height();
            if (w <= room) {
                out.TextWidth[static_cast<size_t>(cell)] = static_cast<float>(w);
            } else {
                // A negative width marks a text that must be wrapped, and PaintPage chooses its
                // way of drawing by it. The room may be zero or less in a very narrow column, so
                // the wrapping gets at least 1.
                out.TextWidth[static_cast<size_t>(cell)] = -1;
                textHeight = WrappedHeight(text, isBold ? fonts.Bold : fonts.Normal, device, std::max(1.0, room),
                                           CellAlign(align));
            }
            h = std::max(h, textHeight);
        });
        return h + 2 * pad + line;
    };

    using TBand = TReportPages::TBand;
    double y = 0;
    // Records the index of the page's first band; the page reaches to the start of the next one or
    // to the end of the bands.
    auto newPage = [&] {
        out.PageStart.push_back(static_cast<int>(out.Bands.size()));
        y = 0;
    };
    auto place = [&](TBand::Kind what, int index, double height) {
        out.Bands.push_back({what, index, y, height});
        y += height;
    };
    // The first page has to be opened before a band is placed, so that PageStart begins with 0.
    newPage();

    // The title and the header lines, with the spacing between them.
    double below = 0; // the bottom margin of the band above
    if (!title_.isEmpty()) {
        y = TitleTop * unit;
        place(TBand::Title, 0, WrappedHeight(title_, fonts.Title, device, width, Qt::AlignHCenter));
        below = TitleBottom * unit;
    }
    for (size_t i = 0; i < header_.size(); ++i) {
        // Neighbouring margins overlap and the larger one counts: 12 below the title and 12 above
        // a header line make a gap of 12, not 24.
        y += std::max(below, LineMargin * unit);
        place(TBand::Header, static_cast<int>(i), WrappedHeight(header_[i], fonts.Normal, device, width));
        below = LineMargin * unit;
    }
    y += below;

    // The table, its column titles on top of it on every page.
    const double headsHeight = lineHeight(heads_);
    place(TBand::Heads, 0, headsHeight);
    bool rowOnPage = false;
    const int n = static_cast<int>(lines_.size());
    for (int i = 0; i < n; ++i) {
        const double h = lineHeight(lines_[static_cast<size_t>(i)]);
        // The first row stays under the first titles even when it does not fit. After a break the
        // titles and the row are placed at once, so a row taller than the page overruns it but
        // cannot cause endless empty pages.
        if (rowOnPage && y + h > pageHeight) {
            newPage();
            place(TBand::Heads, 0, headsHeight);
        }
        place(TBand::Line, i, h);
        rowOnPage = true;
        // Asked once in 256 lines to keep its cost low: after 512 of 2000 lines it gets 512 * 1000
        // / 2000 = 256. On cancelling, a fresh result with just the flag is returned, so half a
        // layout does not get out.
        if (step && (i + 1) % 256 == 0 && !step((i + 1) * 1000 / std::max(1, n))) {
            TReportPages cancelled;
            cancelled.Cancelled = true;
            return cancelled;
        }
    }

    // Below the table: "no data" for an empty report, then the footer lines; a line
    // that does not fit goes onto a page of its own.
    auto paragraph = [&](TBand::Kind what, int index, const QString &text, const QFont &font) {
        const double h = WrappedHeight(text, font, device, width);
        y += LineMargin * unit;
        // The margin counts in the test, but newPage sets y back to 0, so a line moved to a new
        // page starts at its top. The column titles are not repeated there.
        if (y + h > pageHeight) {
            newPage();
        }
        place(what, index, h);
    };
    if (rowCount_ == 0)
        paragraph(TBand::NoData, 0, QStringLiteral("Нет данных"), fonts.Italic);
    for (size_t i = 0; i < footer_.size(); ++i)
        paragraph(TBand::Footer, static_cast<int>(i), footer_[i], fonts.Normal);
    out.PageCount = static_cast<int>(out.PageStart.size());
    // Reports completion and gives a last chance to cancel; for a report under 256 lines this is
    // the only call.
    if (step && !step(1000)) {
        TReportPages cancelled;
        cancelled.Cancelled = true;
        return cancelled;
    }
    return out;
}

// Draws with the origin at the corner of the printable area. `pages` must come from this
// document's Layout, since its bands index lines_, cells_, header_ and footer_. A page number out
// of range draws nothing.
void TReportDocument::PaintPage(QPainter &painter, const TReportPages &pages, int page) const
{
    if (page < 0 || page >= pages.PageCount)
        return;
    const TReportFonts fonts(t_.FontSize);
    const QFontMetricsF normal(fonts.Normal, painter.device()), bold(fonts.Bold, painter.device());
    const double width = pages.Page.width(), unit = pages.Unit;
    const double pad = CellPadding * unit, line = GridLine * unit;
    const auto &edges = pages.Edges;
    const size_t from = static_cast<size_t>(pages.PageStart[static_cast<size_t>(page)]);
    const size_t to = page + 1 < pages.PageCount ? static_cast<size_t>(pages.PageStart[static_cast<size_t>(page) + 1])
                                                 : pages.Bands.size();
    painter.save();
    painter.setPen(Qt::black);
    const QFont *current = nullptr;
    // Skips setting a font that is already set. It compares addresses, so it works only with the
    // members of `fonts`, which outlive the loop.
    auto useFont = [&](const QFont &f) {
        if (current != &f) {
            painter.setFont(f);
            current = &f;
        }
    };
    std::vector<QLineF> grid;
    // Room for three lines per row (top, bottom, right) and a left line per cell. Five columns
    // have six edges, and 6 + 2 = 8 = 3 + 5.
    grid.reserve((to - from) * (edges.size() + 2));
    using TBand = TReportPages::TBand;
    for (size_t b = from; b < to; ++b) {
        const TBand &band = pages.Bands[b];
        const QRectF across(0, band.Y, width, band.Height);
        switch (band.What) {
        case TBand::Title:
            useFont(fonts.Title);
            DrawWrapped(painter, title_, fonts.Title, across, Qt::AlignHCenter);
            break;
        case TBand::Header:
            useFont(fonts.Normal);
            DrawWrapped(painter, header_[static_cast<size_t>(band.Index)], fonts.Normal, across, Qt::AlignLeft);
            break;
        case TBand::Footer:
            useFont(fonts.Normal);
            DrawWrapped(painter, footer_[static_cast<size_t>(band.Index)], fonts.Normal, across, Qt::AlignLeft);
            break;
        case TBand::NoData:
            useFont(fonts.Italic);
            DrawWrapped(painter, QStringLiteral("Нет данных"), fonts.Italic, across, Qt::AlignLeft);
            break;
        case TBand::Heads:
        case TBand::Line: {
            const TLine &l = band.What == TBand::Heads ? heads_ : lines_[static_cast<size_t>(band.Index)];
            const double top = band.Y, bottom = band.Y + band.Height;
            grid.emplace_back(edges.front(), top, edges.back(), top);
            grid.emplace_back(edges.front(), bottom, edges.back(), bottom);
            grid.emplace_back(edges.back(), top, edges.back(), bottom);
            ForEachCell(l, [&](int cell, int c0, int c1, TReportAlign align, bool isBold) {
                const double x0 = edges[static_cast<size_t>(c0)], x1 = edges[static_cast<size_t>(c1)];
                // Comes before the check for an empty text, so an empty cell still gets its
                // border. A cell that spans several columns adds one left line, which leaves no
                // lines inside it.
                grid.emplace_back(x0, top, x0, bottom);
                const QString &text = cells_[static_cast<size_t>(cell)];
                if (text.isEmpty())
                    return;
                const QFont &font = isBold ? fonts.Bold : fonts.Normal;
                useFont(font);
                const QRectF inner(x0 + line / 2 + pad, top + line / 2 + pad, x1 - x0 - line - 2 * pad,
                                   band.Height - line - 2 * pad);
                const float w = pages.TextWidth[static_cast<size_t>(cell)];
                if (w < 0) {
                    DrawWrapped(painter, text, font, inner, CellAlign(align));
                    return;
                }
                const double x = align == TReportAlign::Right    ? inner.right() - w
                                 : align == TReportAlign::Center ? inner.left() + (inner.width() - w) / 2
                                                                 : inner.left();
                // drawText at a point takes the baseline, so the ascent is added to the top of the
                // cell. The width measured in Layout has already placed the text, with no new
                // measuring.
                painter.drawText(QPointF(x, inner.top() + (isBold ? bold : normal).ascent()), text);
            });
            break;
        }
        }
    }
    if (!grid.empty()) {
        // The grid is drawn in one call after the texts. Square caps lengthen the lines by half
        // the pen's width, which closes the corners of the table.
        QPen pen(Qt::black, line);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLines(grid.data(), static_cast<int>(grid.size()));
        painter.setPen(Qt::black);
    }
    // The band lies directly below the height used for the bands, where Layout left room for it.
    if (pages.FooterBand > 0) {
        useFont(fonts.Normal);
        painter.drawText(QRectF(0, pages.Page.height(), width, pages.FooterBand), Qt::AlignRight | Qt::AlignBottom,
                         PageFooterText(page + 1, pages.PageCount));
    }
    painter.restore();
}

// Returns the number of pages painted, or 0 if the painter could not begin or end. `between` runs
// after each painted page.
int TReportDocument::Paint(const TReportPages &pages, QPagedPaintDevice *device,
                           const std::function<void()> &between) const
{
    if (!device || pages.PageCount <= 0)
        return 0;
    QPainter painter;
    if (!painter.begin(device))
        return 0;
    int painted = 0;
    for (int p = 0; p < pages.PageCount; ++p) {
        // The device already stands on its first page, so newPage is called from the second on; a
        // call before the first would leave a blank sheet. If it fails, the pages done so far are
        // counted.
        if (p > 0 && !device->newPage())
            break;
        PaintPage(painter, pages, p);
        ++painted;
        if (between)
            between();
    }
    return painter.end() ? painted : 0;
}

// Lays out for the very device it then paints on, so metrics and painting match; there is no
// progress or cancelling on this way.
int TReportDocument::Print(QPagedPaintDevice *device) const
{
    return device ? Paint(Layout(TReportDeviceMetrics(device)), device) : 0;
}

// Returns the page count, or 0 with the reason in `error`, which may be null. When `paint` gives
// no pages the function returns before the file at `path` is touched.
int WriteReportPdf(const QString &path, const QPageLayout &layout, int resolution, const QString &title,
                   const std::function<int(QPagedPaintDevice *)> &paint, QString *error)
{
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        // The writer lives in a block of its own, so that it is destroyed, and done with the
        // buffer, before the bytes are read.
        QPdfWriter pdf(&bytes);
        pdf.setResolution(resolution);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Vexa3"));
        pdf.setPageLayout(layout);
        pages = paint(&pdf);
    }
    if (pages <= 0) {
        if (error)
            *error = QStringLiteral("Не удалось подготовить отчёт...");
        return 0;
    }
    int err = 0;
    const QByteArray &data = bytes.data();
    if (!ReplaceFileContents(QFile::encodeName(path).toStdString(),
                             std::string_view(data.constData(), static_cast<size_t>(data.size())), &err)) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл отчёта\n") + path + "\n(" +
                     QString::fromLocal8Bit(std::strerror(err)) + ")...";
        return 0;
    }
    return pages;
}

int ExportReportPdf(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                    const QDateTime &printed, const QString &path, QString *error)
{
    // The lambda holds a reference to `doc`; that works because WriteReportPdf calls it before
    // returning.
    const TReportDocument doc(t, rows, vars, printed);
    return WriteReportPdf(path, ReportPageLayout(t), 300, t.Title,
                          [&doc](QPagedPaintDevice *pdf) { return doc.Print(pdf); }, error);
}

// ---------------------------------------------------------------------------
// Labels

TBarcodeSymbol EncodeBarcode(int symbology, const QString &data)
{
    TBarcodeSymbol out;
    // The symbol owns the vector and its rectangles, and the deleter frees it on every return
    // below. The bars are therefore copied into `out`.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        out.Error = QStringLiteral("libzint: out of memory");
        return out;
    }
    sym->symbology = symbology;
    // zint's own text is switched off, since PaintLabel draws the text line itself. UNICODE_MODE
    // goes with the UTF-8 bytes passed below.
    sym->show_hrt = 0;
    sym->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   static_cast<int>(bytes.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol can still be used.
    if (rc >= ZINT_ERROR) {
        out.Error = QString::fromUtf8(sym->errtxt);
        return out;
    }
    if (ZBarcode_Buffer_Vector(sym.get(), 0) >= ZINT_ERROR || !sym->vector) {
        out.Error = QString::fromUtf8(sym->errtxt);
        return out;
    }
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        out.Bars.emplace_back(r->x, r->y, r->width, r->height);
    // Size and bars are in zint's own units; PaintLabel scales them to the label. Only rectangles
    // are taken over, so a symbol without them leaves Ok false.
    out.Size = QSizeF(sym->vector->width, sym->vector->height);
    out.Ok = !out.Bars.empty();
    return out;
}

// Works on a copy of the template, so its width and height in millimetres hold as written, with no
// turning and no margin. ReportPageLayout still raises a side below 10 mm to 10.
QPageLayout LabelPageLayout(const TReportTemplate &t)
{
    TReportTemplate page = t;
    page.PageSize = QStringLiteral("Custom");
    page.Margin = 0;
    page.Landscape = false;
    return ReportPageLayout(page);
}

namespace
{

// Millimetres to pixels: at 8 pixels per mm an object with Left 2 and Width 50 starts at 16 and is
// 400 wide.
QRectF ObjectRect(const TLabelObject &o, double pxPerMm)
{
    return QRectF(o.Left * pxPerMm, o.Top * pxPerMm, o.Width * pxPerMm, o.Height * pxPerMm);
}

Qt::Alignment TextAlign(TReportAlign a)
{
    switch (a) {
    case TReportAlign::Right:
        return Qt::AlignRight;
    case TReportAlign::Center:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// The bar area and the text line below it, inside the object.
void SplitBarcodeRect(const TLabelObject &o, double pxPerMm, QRectF &bars, QRectF &text)
{
    const QRectF r = ObjectRect(o, pxPerMm);
    // The text gets 30% of the height but at most 4 mm: an object 10 mm high gives it 3 mm, one 20
    // mm high gives it 4 and not 6. Without text the bars take the full height.
    const double textH = o.ShowText ? std::min(r.height() * 0.3, 4.0 * pxPerMm) : 0;
    bars = QRectF(r.left(), r.top(), r.width(), r.height() - textH);
    text = QRectF(r.left(), bars.bottom(), r.width(), textH);
}

} // namespace

// Uses the same split as PaintLabel, so the rectangle returned is the area the bars are scaled to.
QRectF LabelBarsRect(const TReportTemplate &t, double pxPerMm)
{
    QRectF bars, text;
    SplitBarcodeRect(t.BarCode1, pxPerMm, bars, text);
    return bars;
}

// Expects the painter's origin at the label's corner. pxPerMm should agree with the device's dpi,
// as in PrintLabel: the memo's font is set in points, which the device scales by itself, while the
// rectangles follow pxPerMm.
void PaintLabel(QPainter &painter, const TReportTemplate &t, double pxPerMm)
{
    painter.save();
    painter.setPen(Qt::black);
    if (!t.Memo1.Text.isEmpty()) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(t.Memo1.FontSize);
        painter.setFont(f);
        painter.drawText(ObjectRect(t.Memo1, pxPerMm), TextAlign(t.Memo1.Align) | Qt::AlignVCenter | Qt::TextWordWrap,
                         t.Memo1.Text);
    }
    if (!t.BarCode1.Text.isEmpty()) {
        const TBarcodeSymbol s = EncodeBarcode(t.BarCode1.Symbology, t.BarCode1.Text);
        QRectF bars, text;
        SplitBarcodeRect(t.BarCode1, pxPerMm, bars, text);
        // The size is checked before it divides. The two scales are separate, so the symbol is
        // stretched to fill the area: 100 units across 400 pixels make sx 4, whatever sy is.
        if (s.Ok && s.Size.width() > 0 && s.Size.height() > 0) {
            const double sx = bars.width() / s.Size.width();
            const double sy = bars.height() / s.Size.height();
            // An outline would widen the bars and narrow the gaps between them.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            for (const QRectF &b : s.Bars)
                painter.drawRect(QRectF(bars.left() + b.x() * sx, bars.top() + b.y() * sy, b.width() * sx,
                                        b.height() * sy));
        } else {
            // When encoding fails, zint's message is drawn where the bars would be, so the cause
            // shows on the label.
            painter.drawText(bars, Qt::AlignCenter | Qt::TextWordWrap, s.Error);
        }
        if (t.BarCode1.ShowText && text.height() > 0) {
            QFont f(QStringLiteral("DejaVu Sans Mono"));
            // The size is in pixels, 80% of the text strip, so it follows the scale of the label:
            // a strip of 40 pixels gives 32.
            f.setPixelSize(std::max(1, static_cast<int>(text.height() * 0.8)));
            painter.setFont(f);
            // The bars were drawn without a pen, and text needs one.
            painter.setPen(Qt::black);
            painter.drawText(text, Qt::AlignCenter, t.BarCode1.Text);
        }
    }
    painter.restore();
}

// Returns false when there is no device or painting on it cannot begin. The caller sets the page
// layout beforehand; it is only read here.
bool PrintLabel(QPagedPaintDevice *device, const TReportTemplate &t)
{
    if (!device)
        return false;
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The painter starts at the printable area; the label is placed from the page's corner.
    const QRectF full = device->pageLayout().fullRectPixels(device->logicalDpiX());
    const QRectF paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    // With a printable area starting at 20, 20 the origin moves by -20, -20 to the corner of the
    // sheet. With zero margins the shift is zero.
    painter.translate(full.left() - paint.left(), full.top() - paint.top());
    // An inch has 25.4 mm, so 300 dpi give about 11.81 pixels per mm. The horizontal dpi serves
    // both directions.
    const double pxPerMm = device->logicalDpiX() / 25.4;
    PaintLabel(painter, t, pxPerMm);
    painter.end();
    return true;
}
