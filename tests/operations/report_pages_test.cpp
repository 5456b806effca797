// The pages of a table report as they are painted: page breaks with the column
// titles on every page, texts per page read back from the PDF (poppler's
// pdftotext), the grid of a page read from its pixels.

#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"
#include "report_fixture.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace reporttest;

namespace
{

constexpr unsigned Int4 = 23, Text = 25;

TReportRows NumberedRows(int count)
{
    TReportRows rows;
    rows.Names = {"n", "name"};
    rows.Types = {Int4, Text};
    for (int i = 1; i <= count; ++i)
        rows.Rows.push_back({QString::number(i), "Позиция " + QString::number(i)});
    return rows;
}

// The text of each page of a PDF (pdftotext ends each page with a form feed).
QStringList PdfPages(const QString &pdf)
{
    QStringList pages = PdfText(pdf).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

// A page body of 11.5 rows' height at 9 pt (a row: DejaVu Sans' line of 1.164 em,
// twice 2/96 inch of padding and a grid line of 1/96 inch: 5.02 mm; the page
// footer takes two lines, 7.39 mm) holds the column titles and ten rows; the titles come again on every page, the rows go on in order,
// and the page footer counts the pages.
TEST(ReportPages, RowsBreakIntoPagesUnderTheColumnTitlesOfEachPage)
{
    TReportTemplate t;
    t.PageSize = "Custom";
    t.PageWidth = 120;
    t.PageHeight = 5 + 5 + 11.5 * 5.02 + 7.39;
    t.Margin = 5;
    t.FontSize = 9;
    t.PageFooter = "стр. [Page] / [Pages]";
    t.Columns = {{"n", "Номер", 30, TReportAlign::Right, ""}, {"name", "Наименование", 70, TReportAlign::Left, ""}};
    vexa3::test::TempDir dir;
    const QString pdf = dir.qpath() + "pages.pdf";
    QString error;
    ASSERT_EQ(ExportReportPdf(t, NumberedRows(25), {}, QDateTime(QDate(2026, 3, 31), QTime(9, 30)), pdf, &error), 3)
        << error.toStdString();
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3);
    const int firstOf[] = {1, 11, 21}, lastOf[] = {10, 20, 25};
    for (int p = 0; p < 3; ++p) {
        const QStringList lines = SqueezedLines(pages[p]);
        ASSERT_FALSE(lines.isEmpty()) << p;
        EXPECT_EQ(lines.first(), "Номер Наименование") << pages[p].toStdString();
        QStringList rows;
        for (int i = firstOf[p]; i <= lastOf[p]; ++i)
            rows << QString("%1 Позиция %1").arg(i);
        EXPECT_EQ(lines.mid(1, rows.size()), rows) << pages[p].toStdString();
        EXPECT_EQ(lines.last(), QString("стр. %1 / 3").arg(p + 1)) << pages[p].toStdString();
        EXPECT_EQ(lines.size(), rows.size() + 2) << pages[p].toStdString();
    }
}

// An empty report shows its column titles, "Нет данных" and the footer lines.
TEST(ReportPages, AnEmptyReportSaysSoBelowTheColumnTitles)
{
    TReportTemplate t;
    t.Title = "Пустой [Rows]";
    t.Header = {"Период: [startDT]"};
    t.Footer = {"Подпись ____"};
    t.Columns = {{"n", "Номер", 30, TReportAlign::Right, ""}, {"name", "Наименование", 70, TReportAlign::Left, ""}};
    TReportVariables vars;
    vars.startDT = QDate(2026, 3, 1);
    vexa3::test::TempDir dir;
    const QString pdf = dir.qpath() + "empty.pdf";
    ASSERT_EQ(ExportReportPdf(t, NumberedRows(0), vars, QDateTime(QDate(2026, 3, 31), QTime(9, 30)), pdf), 1);
    EXPECT_EQ(SqueezedLines(PdfText(pdf)), (QStringList{"Пустой 0", "Период: 01.03.2026", "Номер Наименование",
                                                       "Нет данных", "Подпись ____", "Страница 1 из 1"}));
}

// The grid of one page painted on an image at 192 dpi (a line of 2 pixels, the
// text 4 pixels inside it): the rows' edges read down the first column's
// padding, where no text reaches, and the inner column edges cross each row but
// a group's caption and the captions of the totals rows.
TEST(ReportPages, TheGridLeavesOutTheColumnEdgesThatSpannedCaptionsCover)
{
    TReportTemplate t;
    t.PageFooter.clear();
    t.Columns = {{"n", "Номер", 25, TReportAlign::Right, ""},
                 {"name", "Наименование", 25, TReportAlign::Right, ""},
                 {"qty", "Количество", 50, TReportAlign::Right, "0"}};
    t.Group.Field = "grp";
    t.Group.Totals = {"qty"};
    TReportRows rows;
    rows.Names = {"n", "name", "qty", "grp"};
    rows.Types = {Int4, Text, Int4, Text};
    rows.Rows = {{"1", "a", "2", "A"}, {"2", "b", "3", "A"}};

    const int w = 800, h = 1200;
    QImage image(w, h, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(192 / 0.0254));
    image.setDotsPerMeterY(qRound(192 / 0.0254));
    image.fill(Qt::white);
    const TReportDocument doc(t, rows, {}, QDateTime(QDate(2026, 3, 31), QTime(9, 30)));
    const TReportPages pages = doc.Layout(TReportDeviceMetrics(image, QRectF(0, 0, w, h)));
    ASSERT_EQ(pages.PageCount, 1);
    {
        QPainter painter(&image);
        doc.PaintPage(painter, pages, 0);
    }
    auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };

    // The rows: the titles, the group, two rows, the group's total and the grand total.
    std::vector<std::pair<int, int>> lines; // the dark runs down x = 3
    for (int y = 0; y < h; ++y)
        if (dark(3, y)) {
            if (lines.empty() || lines.back().second != y - 1)
                lines.emplace_back(y, y);
            else
                lines.back().second = y;
        }
    ASSERT_EQ(lines.size(), 7u);
    const bool quarter[] = {true, false, true, true, false, false}, half[] = {true, false, true, true, true, true};
    for (size_t r = 0; r + 1 < lines.size(); ++r) {
        const int y = (lines[r].second + lines[r + 1].first) / 2;
        ASSERT_GT(lines[r + 1].first - lines[r].second, 8) << r;
        EXPECT_TRUE(dark(0, y)) << r;
        EXPECT_TRUE(dark(w - 1, y)) << r;
        EXPECT_EQ(dark(w / 4 - 1, y) || dark(w / 4, y), quarter[r]) << r;
        EXPECT_EQ(dark(w / 2 - 1, y) || dark(w / 2, y), half[r]) << r;
        // Nothing but the edges in the padding on either side of them.
        EXPECT_FALSE(dark(w / 4 + 3, y)) << r;
        EXPECT_FALSE(dark(w / 2 + 3, y)) << r;
    }
    // The horizontal lines run the table's whole width.
    for (int x : {2, w / 4, w / 2 + 2, w - 3})
        EXPECT_TRUE(dark(x, lines.back().first)) << x;
}
