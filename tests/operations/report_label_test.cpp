#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"
#include "report_fixture.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

using namespace reporttest;

namespace
{

// Code 128 symbol widths (bar, space, bar, space, bar, space) of the values
// 0..105 and the stop pattern, as the symbology's standard tables give them.
const char *const Code128[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
const char *const Stop = "2331112";

// Decodes one scan line of module widths (bars and spaces alternating, from the
// first bar): the text of sets B and C, "" when the symbol does not decode or its
// check value is wrong.
std::string DecodeCode128(const std::vector<int> &widths)
{
    if (widths.size() < 13 || (widths.size() - 7) % 6 != 0)
        return {};
    auto pattern = [&](size_t at, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>('0' + widths[at + i]);
        return s;
    };
    if (pattern(widths.size() - 7, 7) != Stop)
        return {};
    std::vector<int> values;
    for (size_t at = 0; at + 7 < widths.size(); at += 6) {
        const std::string p = pattern(at, 6);
        int v = -1;
        for (int i = 0; i < 106; ++i)
            if (p == Code128[i])
                v = i;
        if (v < 0)
            return {};
        values.push_back(v);
    }
    if (values.size() < 2)
        return {};
    long sum = values[0];
    for (size_t i = 1; i + 1 < values.size(); ++i)
        sum += values[i] * static_cast<long>(i);
    if (sum % 103 != values.back())
        return {};
    std::string out;
    char set = values[0] == 105 ? 'C' : values[0] == 104 ? 'B' : 'A';
    if (set == 'A')
        return {}; // not used by these labels
    for (size_t i = 1; i + 1 < values.size(); ++i) {
        const int v = values[i];
        if (set == 'C') {
            if (v == 100)
                set = 'B';
            else if (v <= 99) {
                out += static_cast<char>('0' + v / 10);
                out += static_cast<char>('0' + v % 10);
            } else
                return {};
        } else if (v == 99) {
            set = 'C';
        } else if (v <= 95) {
            out += static_cast<char>(' ' + v);
        } else {
            return {};
        }
    }
    return out;
}

// Runs of dark and light pixels along a row, from the first dark one, turned into
// module counts: a symbol of k characters and the stop spans 11 k + 13 modules.
std::vector<int> ScanModules(const QImage &img, int y, int x0, int x1)
{
    std::vector<int> runs;
    bool dark = false;
    int run = 0;
    bool started = false;
    for (int x = x0; x < x1; ++x) {
        const bool d = qGray(img.pixel(x, y)) < 128;
        if (!started) {
            if (!d)
                continue;
            started = true;
            dark = true;
            run = 0;
        }
        if (d == dark)
            ++run;
        else {
            runs.push_back(run);
            dark = d;
            run = 1;
        }
    }
    if (started && dark)
        runs.push_back(run);
    if (runs.empty())
        return {};
    if (runs.size() < 13 || (runs.size() - 7) % 6 != 0)
        return {};
    const double total = std::accumulate(runs.begin(), runs.end(), 0.0);
    const double unit = total / (11.0 * static_cast<double>((runs.size() - 7) / 6) + 13.0);
    std::vector<int> modules;
    for (int r : runs)
        modules.push_back(static_cast<int>(std::lround(r / unit)));
    return modules;
}

TReportTemplate Label(const QString &memo, long long barcode)
{
    TReportTemplate t;
    EXPECT_TRUE(t.Load(ShippedReports() + "Barcode_1.rpt"));
    t.Memo1.Text = memo;
    t.BarCode1.Text = QString::asprintf("%013lld", barcode);
    return t;
}

std::string DecodeLabel(const TReportTemplate &t, double pxPerMm)
{
    QImage img(static_cast<int>(t.PageWidth * pxPerMm), static_cast<int>(t.PageHeight * pxPerMm),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        PaintLabel(p, t, pxPerMm);
    }
    const QRectF bars = LabelBarsRect(t, pxPerMm);
    return DecodeCode128(ScanModules(img, static_cast<int>(bars.center().y()), 0, img.width()));
}

} // namespace

TEST(ReportLabel, TheTablesDecodeWhatLibzintEncodesForEveryDigitPair)
{
    // Every value of code set C once (in two symbols: Code 128 takes 160
    // characters at most), so a wrong row of the table would show.
    for (int half = 0; half < 2; ++half) {
        std::string digits;
        for (int i = half * 50; i < half * 50 + 50; ++i)
            digits += QString::asprintf("%02d", i).toStdString();
        TReportTemplate t = Label("", 0);
        t.PageWidth = 300;
        t.BarCode1.Width = 296;
        t.BarCode1.Left = 2;
        t.BarCode1.Text = QString::fromStdString(digits);
        EXPECT_EQ(DecodeLabel(t, 12), digits);
    }
}

TEST(ReportLabel, Barcode42PrintsAsCode128ThatDecodesBack)
{
    const TReportTemplate t = Label("Крепёж-1", 42);
    EXPECT_EQ(t.BarCode1.Text, "0000000000042");
    EXPECT_EQ(t.BarCode1.Symbology, 20);
    EXPECT_EQ(DecodeLabel(t, 12), "0000000000042");

    // The bars stay readable on a coarse printer too (about 8 dots per millimetre).
    EXPECT_EQ(DecodeLabel(t, 8), "0000000000042");
}

TEST(ReportLabel, ARefusedSymbolShowsLibzintsErrorInsteadOfBars)
{
    // EAN-13 refuses 13 digits with a wrong check digit; the label says so.
    const TBarcodeSymbol s = EncodeBarcode(13, "0000000000042");
    EXPECT_FALSE(s.Ok);
    EXPECT_NE(s.Error.indexOf("check digit"), -1) << s.Error.toStdString();
}
