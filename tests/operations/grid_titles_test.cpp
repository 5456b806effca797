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
