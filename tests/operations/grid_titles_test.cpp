// Column titles of the grids are never cut.
#include "operations/dataset_model.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

TEST(GridTitles, ColumnsWidenToTheirTitlesAndKeepWiderWidths)
{
    QTableView view;
    view.horizontalHeader()->setDefaultSectionSize(40);
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QString::fromUtf8("Наименование НП"), "N"});
    view.setModel(&model);
    view.horizontalHeader()->resizeSection(1, 200);
    FitHeaderTitles(&view);
    QHeaderView *h = view.horizontalHeader();
    EXPECT_GE(h->sectionSize(0), h->sectionSizeHint(0));
    EXPECT_GT(h->sectionSize(0), 40);
    EXPECT_EQ(h->sectionSize(1), 200);

    // A title that changes later is fitted too.
    model.setHorizontalHeaderItem(1, new QStandardItem(QString::fromUtf8("Имя пользователя, очень длинное")));
    EXPECT_GE(h->sectionSize(1), h->sectionSizeHint(1));
}

// A number is never cut: a 13-digit barcode widens its column, on the rows there and
// on rows that come later; a long name leaves the column as it is (it may end in "...").
TEST(GridTitles, ColumnsWidenToTheNumbersOfTheirRows)
{
    QTableView view;
    view.horizontalHeader()->setDefaultSectionSize(40);
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({"A", "B"});
    model.setItem(0, 1, new QStandardItem(QString::fromUtf8("Подшипник шариковый радиальный однорядный")));
    view.setModel(&model);
    FitHeaderTitles(&view);
    const QFontMetrics fm = view.fontMetrics();
    QHeaderView *h = view.horizontalHeader();
    const int nameWidth = h->sectionSize(1);
    EXPECT_LT(nameWidth, fm.horizontalAdvance(model.item(0, 1)->text()));
    model.appendRow({new QStandardItem("4600000000015"), new QStandardItem("x")});
    EXPECT_GT(h->sectionSize(0), fm.horizontalAdvance("4600000000015"));
    EXPECT_EQ(h->sectionSize(1), nameWidth);
}
