#include "operations/reports/report_render.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <cmath>
#include <cstdio>
#include <zint.h>

namespace
{

constexpr unsigned OidInt8 = 20, OidInt2 = 21, OidInt4 = 23, OidFloat4 = 700, OidFloat8 = 701,
                   OidNumeric = 1700, OidDate = 1082, OidTimestamp = 1114, OidTimestampTz = 1184;

bool IsNumberType(unsigned t)
{
    return t == OidInt8 || t == OidInt2 || t == OidInt4 || t == OidFloat4 || t == OidFloat8 || t == OidNumeric;
}

bool IsIntegerType(unsigned t)
{
    return t == OidInt8 || t == OidInt2 || t == OidInt4;
}

QLocale ShownLocale()
{
    QLocale l; // the program's default: Russian
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

bool IsNumberFormat(const QString &f)
{
    return !f.isEmpty() && (f[0] == '0' || f[0] == '#');
}

int Decimals(const QString &f)
{
    const int point = f.indexOf('.');
    return point < 0 ? 0 : static_cast<int>(f.size() - point - 1);
}

QDateTime ParseDbTime(QString text)
{
    text = text.trimmed();
    // "2026-03-31 12:00:00.123+03": the server's ISO style.
    const int plus = text.indexOf(QRegularExpression("[+-]\\d\\d(:?\\d\\d)?$"), 10);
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

QString NumberText(double v, const QString &format, unsigned type)
{
    const QLocale l = ShownLocale();
    if (IsNumberFormat(format))
        return l.toString(v, 'f', Decimals(format));
    if (IsIntegerType(type) && std::fabs(v) < 9e15)
        return l.toString(static_cast<qlonglong>(std::llround(v)));
    return l.toString(v, 'f', QLocale::FloatingPointShortest);
}

QString AlignAttr(TReportAlign a)
{
    return ReportAlignText(a).toLower();
}

QString Cell(const QString &text, TReportAlign a, bool bold = false, int span = 1)
{
    QString s = "<td align=\"" + AlignAttr(a) + "\"";
    if (span > 1)
        s += " colspan=\"" + QString::number(span) + "\"";
    s += ">";
    const QString body = text.toHtmlEscaped();
    s += bold ? "<b>" + body + "</b>" : body;
    return s + "</td>";
}

} // namespace

QString FormatReportValue(const std::optional<QString> &value, unsigned type, const QString &format)
{
    if (!value)
        return {};
    const QString &v = *value;
    // Integers keep every digit (a barcode has thirteen).
    if (IsIntegerType(type) && !IsNumberFormat(format))
        return v;
    if (IsNumberType(type) || IsNumberFormat(format)) {
        bool ok = false;
        const double d = v.toDouble(&ok); // the server writes a point
        if (ok)
            return NumberText(d, format, type);
        return v;
    }
    if (!format.isEmpty() || type == OidTimestamp || type == OidTimestampTz || type == OidDate) {
        const QDateTime dt = ParseDbTime(v);
        if (dt.isValid()) {
            if (!format.isEmpty())
                return dt.toString(format);
            return type == OidDate ? dt.toString("dd.MM.yyyy") : dt.toString("dd.MM.yyyy HH:mm:ss");
        }
        return v;
    }
    if (type == 16) // bool
        return v == "t" ? QStringLiteral("да") : QStringLiteral("нет");
    return v;
}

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
    const double m = std::clamp(t.Margin, 0.0, 50.0);
    return QPageLayout(size, t.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

// ---------------------------------------------------------------------------

TReportDocument::TReportDocument(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                                 const QDateTime &printed)
    : t_(t), vars_(vars), printed_(printed), rowCount_(static_cast<int>(rows.Rows.size()))
{
    const std::vector<std::pair<QString, QString>> extra = {
        {"Title", t_.Title}, {"Date", printed_.toString("dd.MM.yyyy HH:mm")}, {"Rows", QString::number(rowCount_)}};

    // The columns: those of the template, or every column of the query.
    std::vector<TReportColumn> cols = t_.Columns;
    if (cols.empty())
        for (const QString &n : rows.Names) {
            TReportColumn c;
            c.Field = c.Caption = n;
            c.Width = std::max(1, 100 / std::max<int>(1, static_cast<int>(rows.Names.size())));
            cols.push_back(c);
        }
    std::vector<int> index;
    std::vector<unsigned> types;
    for (const TReportColumn &c : cols) {
        const int i = rows.Column(c.Field);
        index.push_back(i);
        types.push_back(i >= 0 ? rows.Types[static_cast<size_t>(i)] : 0);
    }
    const int ncols = static_cast<int>(cols.size());
    const int groupCol = t_.Group.Field.isEmpty() ? -1 : rows.Column(t_.Group.Field);
    std::vector<bool> totalled(cols.size(), false);
    for (size_t c = 0; c < cols.size(); ++c)
        totalled[c] = t_.Group.Totals.contains(cols[c].Field);
    const bool anyTotals = std::find(totalled.begin(), totalled.end(), true) != totalled.end();

    QString h;
    h.reserve(static_cast<qsizetype>(rows.Rows.size()) * 60 * std::max(1, ncols) + 1024);
    if (!t_.Title.isEmpty())
        h += "<h3 align=\"center\">" + ExpandPlaceholders(t_.Title, vars_, extra).toHtmlEscaped() + "</h3>";
    for (const QString &line : t_.Header)
        h += "<p>" + ExpandPlaceholders(line, vars_, extra).toHtmlEscaped() + "</p>";

    headHtml_ = h;
    h.clear();
    // Each table carries the column titles; a table that goes on over a page
    // break repeats them there.
    tableHead_ = "border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">";
    tableHead_ += "<thead><tr>";
    for (const TReportColumn &c : cols)
        tableHead_ += "<th width=\"" + QString::number(c.Width) + "%\" align=\"" + AlignAttr(c.Align) + "\">" +
                      c.Caption.toHtmlEscaped() + "</th>";
    tableHead_ += "</tr></thead><tbody>";
    rowHtml_.reserve(rows.Rows.size() + 64);
    auto endRow = [&] {
        rowHtml_.push_back(h);
        h.clear();
    };

    std::vector<double> groupSum(cols.size(), 0), grandSum(cols.size(), 0);
    // The caption spans the columns in front of the first totalled one.
    const int firstTotal = static_cast<int>(std::find(totalled.begin(), totalled.end(), true) - totalled.begin());
    auto totalsRow = [&](const QString &caption, const std::vector<double> &sums) {
        h += "<tr>";
        int c = 0;
        if (firstTotal > 0) {
            h += Cell(caption, TReportAlign::Left, true, firstTotal);
            c = firstTotal;
        }
        for (; c < ncols; ++c) {
            const size_t i = static_cast<size_t>(c);
            if (totalled[i])
                h += Cell(NumberText(sums[i], cols[i].Format, types[i]), cols[i].Align, true);
            else
                h += "<td></td>";
        }
        h += "</tr>";
        endRow();
    };

    std::optional<QString> currentGroup;
    bool inGroup = false;
    for (const auto &row : rows.Rows) {
        if (groupCol >= 0) {
            const std::optional<QString> &g = row[static_cast<size_t>(groupCol)];
            if (!inGroup || g != currentGroup) {
                if (inGroup && anyTotals)
                    totalsRow(t_.Group.TotalCaption, groupSum);
                std::fill(groupSum.begin(), groupSum.end(), 0);
                currentGroup = g;
                inGroup = true;
                QString caption = t_.Group.Caption;
                const QString value = FormatReportValue(g, rows.Types[static_cast<size_t>(groupCol)], QString());
                caption = caption.isEmpty() ? value : caption + ": " + value;
                h += "<tr>" + Cell(caption, TReportAlign::Left, true, ncols) + "</tr>";
                endRow();
            }
        }
        h += "<tr>";
        for (int c = 0; c < ncols; ++c) {
            const int i = index[static_cast<size_t>(c)];
            const std::optional<QString> v = i >= 0 ? row[static_cast<size_t>(i)] : std::nullopt;
            if (totalled[static_cast<size_t>(c)] && v) {
                const double d = v->toDouble();
                groupSum[static_cast<size_t>(c)] += d;
                grandSum[static_cast<size_t>(c)] += d;
            }
            h += Cell(FormatReportValue(v, types[static_cast<size_t>(c)], cols[static_cast<size_t>(c)].Format),
                      cols[static_cast<size_t>(c)].Align);
        }
        h += "</tr>";
        endRow();
    }
    if (inGroup && anyTotals)
        totalsRow(t_.Group.TotalCaption, groupSum);
    if (anyTotals && !rows.Rows.empty())
        totalsRow(t_.GrandTotalCaption, grandSum);
    if (rows.Rows.empty())
        h += "<p><i>Нет данных</i></p>";
    for (const QString &line : t_.Footer)
        h += "<p>" + ExpandPlaceholders(line, vars_, extra).toHtmlEscaped() + "</p>";
    tailHtml_ = std::move(h);
}

TReportDocument::~TReportDocument() = default;

QString TReportDocument::PageFooterText(int page, int pages) const
{
    return ExpandPlaceholders(t_.PageFooter, vars_,
                              {{"Page", QString::number(page)},
                               {"Pages", QString::number(pages)},
                               {"Title", t_.Title},
                               {"Date", printed_.toString("dd.MM.yyyy HH:mm")}});
}

int TReportDocument::ChunkCount(int firstRows, int perPage) const
{
    const int n = static_cast<int>(rowHtml_.size());
    if (n <= firstRows)
        return 1;
    return 1 + (n - firstRows + perPage - 1) / perPage;
}

QString TReportDocument::ChunkHtml(int chunk, int chunks, int firstRows, int perPage) const
{
    const size_t n = rowHtml_.size();
    const size_t at =
        chunk == 0 ? 0 : static_cast<size_t>(firstRows) + static_cast<size_t>(chunk - 1) * static_cast<size_t>(perPage);
    const size_t take = static_cast<size_t>(chunk == 0 ? firstRows : perPage);
    QString h = chunk == 0 ? headHtml_ : QString();
    h += "<table style=\"border-collapse: collapse\" " + tableHead_;
    for (size_t i = at; i < n && i < at + take; ++i)
        h += rowHtml_[i];
    h += "</tbody></table>";
    if (chunk == chunks - 1)
        h += tailHtml_;
    return h;
}

TReportDeviceMetrics::TReportDeviceMetrics(QPagedPaintDevice *device)
{
    if (!device)
        return;
    const int dpi = device->logicalDpiX();
    Paint = device->pageLayout().paintRectPixels(dpi);
    values_[PdmWidth] = device->width();
    values_[PdmHeight] = device->height();
    values_[PdmWidthMM] = device->widthMM();
    values_[PdmHeightMM] = device->heightMM();
    values_[PdmNumColors] = device->colorCount();
    values_[PdmDepth] = device->depth();
    values_[PdmDpiX] = dpi;
    values_[PdmDpiY] = device->logicalDpiY();
    values_[PdmPhysicalDpiX] = device->physicalDpiX();
    values_[PdmPhysicalDpiY] = device->physicalDpiY();
    values_[PdmDevicePixelRatio] = device->devicePixelRatio();
    values_[PdmDevicePixelRatioScaled] =
        static_cast<int>(device->devicePixelRatioF() * QPaintDevice::devicePixelRatioFScale());
}

bool TReportDeviceMetrics::operator==(const TReportDeviceMetrics &o) const
{
    return Paint == o.Paint && std::equal(std::begin(values_), std::end(values_), std::begin(o.values_));
}

int TReportDeviceMetrics::metric(PaintDeviceMetric m) const
{
    return m >= 0 && m < static_cast<int>(std::size(values_)) ? values_[m] : 0;
}

TReportPages::TReportPages() = default;
TReportPages::~TReportPages() = default;
TReportPages::TReportPages(TReportPages &&) noexcept = default;
TReportPages &TReportPages::operator=(TReportPages &&) noexcept = default;

namespace
{

// A document laid out for the device: its fonts and lengths in the device's pixels.
void SetUpDocument(QTextDocument &doc, QPaintDevice *device, const QFont &font, double width)
{
    doc.documentLayout()->setPaintDevice(device);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setUseDesignMetrics(true);
    doc.setTextWidth(width);
}

double HeightOf(const QString &html, QPaintDevice *device, const QFont &font, double width)
{
    QTextDocument doc;
    SetUpDocument(doc, device, font, width);
    doc.setHtml(html);
    return doc.size().height();
}

} // namespace

TReportPages TReportDocument::Layout(const TReportDeviceMetrics &metrics, const std::function<bool(int)> &step) const
{
    TReportPages out;
    out.Metrics = std::make_unique<TReportDeviceMetrics>(metrics);
    TReportDeviceMetrics *device = out.Metrics.get();
    const QRectF paint = metrics.Paint;
    if (paint.width() < 10 || paint.height() < 10)
        return out;
    out.Font = QFont(QStringLiteral("DejaVu Sans"));
    out.Font.setPointSize(t_.FontSize);
    out.FooterBand = t_.PageFooter.isEmpty() ? 0 : QFontMetricsF(out.Font, device).height() * 2.0;
    out.Page = QSizeF(paint.width(), paint.height() - out.FooterBand);
    const QSizeF page = out.Page;

    // One long table costs QTextDocument time growing with its length squared to
    // lay out and to draw page by page; a document per page does not. The rows a
    // page takes are measured on a sample of the rows themselves.
    const int sample = static_cast<int>(std::min<size_t>(rowHtml_.size(), 30));
    const QString open = "<table style=\"border-collapse: collapse\" " + tableHead_;
    QString sampleHtml = open;
    for (int i = 0; i < sample; ++i)
        sampleHtml += rowHtml_[static_cast<size_t>(i)];
    const double withRows = HeightOf(sampleHtml + "</tbody></table>", device, out.Font, page.width());
    const double bare = HeightOf(open + "</tbody></table>", device, out.Font, page.width());
    const double head = HeightOf(headHtml_, device, out.Font, page.width());
    const double row = sample > 0 ? std::max(1.0, (withRows - bare) / sample) : page.height();
    // A margin of a few rows for cells that wrap onto a second line.
    const int perPage = std::max(1, static_cast<int>((page.height() - bare) / row * 0.92) - 1);
    const int firstRows = std::max(1, static_cast<int>((page.height() - bare - head) / row * 0.92) - 1);

    const int chunks = ChunkCount(firstRows, perPage);
    out.Docs.reserve(static_cast<size_t>(chunks));
    for (int c = 0; c < chunks; ++c) {
        // A page whose rows wrap more than the sample's goes on over further pages.
        auto doc = std::make_unique<QTextDocument>();
        SetUpDocument(*doc, device, out.Font, page.width());
        doc->setPageSize(page);
        doc->setHtml(ChunkHtml(c, chunks, firstRows, perPage));
        out.PageCount += std::max(1, doc->pageCount());
        out.Docs.push_back(std::move(doc));
        if (step && !step((c + 1) * 1000 / chunks)) {
            out.Cancelled = true;
            out.Docs.clear();
            out.PageCount = 0;
            return out;
        }
    }
    return out;
}

int TReportDocument::Paint(const TReportPages &pages, QPagedPaintDevice *device,
                           const std::function<void()> &between) const
{
    if (!device || pages.Docs.empty())
        return 0;
    QPainter painter;
    if (!painter.begin(device))
        return 0;
    painter.setFont(pages.Font);
    const QSizeF page = pages.Page;
    int painted = 0;
    for (const auto &doc : pages.Docs) {
        const int docPages = std::max(1, doc->pageCount());
        for (int p = 0; p < docPages; ++p) {
            if (painted > 0 && !device->newPage()) {
                painter.end();
                return painted;
            }
            // With someone waiting between the parts, a page is drawn in bands, each
            // clipped to itself (a row across a band's edge is drawn in both halves).
            const int bands = between ? 4 : 1;
            const double band = page.height() / bands;
            for (int b = 0; b < bands; ++b) {
                painter.save();
                const QRectF clip(0, p * page.height() + b * band, page.width(), band);
                painter.setClipRect(QRectF(0, b * band, page.width(), band));
                painter.translate(0, -p * page.height());
                QAbstractTextDocumentLayout::PaintContext ctx;
                ctx.clip = clip;
                ctx.palette.setColor(QPalette::Text, Qt::black);
                doc->documentLayout()->draw(&painter, ctx);
                painter.restore();
                if (between && b + 1 < bands)
                    between();
            }
            ++painted;
            if (pages.FooterBand > 0)
                painter.drawText(QRectF(0, page.height(), page.width(), pages.FooterBand),
                                 Qt::AlignRight | Qt::AlignBottom, PageFooterText(painted, pages.PageCount));
            if (between)
                between();
        }
    }
    painter.end();
    return painted;
}

int TReportDocument::Print(QPagedPaintDevice *device) const
{
    return Paint(Layout(TReportDeviceMetrics(device)), device);
}

int ExportReportPdf(const TReportTemplate &t, const TReportRows &rows, const TReportVariables &vars,
                    const QDateTime &printed, const QString &path, QString *error)
{
    // Written beside the target and renamed over it: a failed export keeps the old file.
    const QString temp = path + ".tmp";
    int pages = 0;
    {
        QPdfWriter pdf(temp);
        pdf.setResolution(300);
        pdf.setTitle(t.Title);
        pdf.setCreator(QStringLiteral("Vexa3"));
        pdf.setPageLayout(ReportPageLayout(t));
        TReportDocument doc(t, rows, vars, printed);
        pages = doc.Print(&pdf);
    }
    if (pages <= 0) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("Не удалось подготовить отчёт...");
        return 0;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("Не удалось записать файл ") + path;
        return 0;
    }
    return pages;
}

// ---------------------------------------------------------------------------
// Labels

TBarcodeSymbol EncodeBarcode(int symbology, const QString &data)
{
    TBarcodeSymbol out;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        out.Error = QStringLiteral("libzint: out of memory");
        return out;
    }
    sym->symbology = symbology;
    sym->show_hrt = 0;
    sym->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   static_cast<int>(bytes.size()));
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
    out.Size = QSizeF(sym->vector->width, sym->vector->height);
    out.Ok = !out.Bars.empty();
    return out;
}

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
    const double textH = o.ShowText ? std::min(r.height() * 0.3, 4.0 * pxPerMm) : 0;
    bars = QRectF(r.left(), r.top(), r.width(), r.height() - textH);
    text = QRectF(r.left(), bars.bottom(), r.width(), textH);
}

} // namespace

QRectF LabelBarsRect(const TReportTemplate &t, double pxPerMm)
{
    QRectF bars, text;
    SplitBarcodeRect(t.BarCode1, pxPerMm, bars, text);
    return bars;
}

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
        if (s.Ok && s.Size.width() > 0 && s.Size.height() > 0) {
            const double sx = bars.width() / s.Size.width();
            const double sy = bars.height() / s.Size.height();
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            for (const QRectF &b : s.Bars)
                painter.drawRect(QRectF(bars.left() + b.x() * sx, bars.top() + b.y() * sy, b.width() * sx,
                                        b.height() * sy));
        } else {
            painter.drawText(bars, Qt::AlignCenter | Qt::TextWordWrap, s.Error);
        }
        if (t.BarCode1.ShowText && text.height() > 0) {
            QFont f(QStringLiteral("DejaVu Sans Mono"));
            f.setPixelSize(std::max(1, static_cast<int>(text.height() * 0.8)));
            painter.setFont(f);
            painter.setPen(Qt::black);
            painter.drawText(text, Qt::AlignCenter, t.BarCode1.Text);
        }
    }
    painter.restore();
}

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
    painter.translate(full.left() - paint.left(), full.top() - paint.top());
    const double pxPerMm = device->logicalDpiX() / 25.4;
    PaintLabel(painter, t, pxPerMm);
    painter.end();
    return true;
}
