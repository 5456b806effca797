// Column titles of the grids are never cut.
#include "operations/dataset_model.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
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

namespace
{
// The room the style gives a cell's text (in the cell's own font): the cell less its grid
// line and the text's margins.
int TextRoom(QTableView &view, int row, int column)
{
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.rect = view.visualRect(view.model()->index(row, column));
    if (view.showGrid())
        opt.rect.adjust(0, 0, -1, -1);
    opt.features = QStyleOptionViewItem::HasDisplay;
    const QModelIndex index = view.model()->index(row, column);
    opt.text = index.data().toString();
    if (const QVariant font = index.data(Qt::FontRole); font.isValid()) {
        opt.font = font.value<QFont>();
        opt.fontMetrics = QFontMetrics(opt.font);
    }
    return view.style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, &view).width();
}
} // namespace

// No text is cut: a 13-digit barcode and a long name widen their columns, on the rows
// there, on rows that come later and on a value that changes; each shows whole in the room
// the style leaves it.
TEST(GridTitles, ColumnsWidenToTheTextsOfTheirRows)
{
    QTableView view;
    view.horizontalHeader()->setDefaultSectionSize(40);
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({"A", "B"});
    const QString name = QString::fromUtf8("Подшипник шариковый радиальный однорядный");
    model.setItem(0, 0, new QStandardItem("1"));
    model.setItem(0, 1, new QStandardItem(name));
    view.setModel(&model);
    FitHeaderTitles(&view);
    const QFontMetricsF fm(view.font());
    EXPECT_GE(TextRoom(view, 0, 1), fm.horizontalAdvance(name));
    model.appendRow({new QStandardItem("4600000000015"), new QStandardItem("x")});
    EXPECT_GE(TextRoom(view, 1, 0), fm.horizontalAdvance("4600000000015"));
    model.item(1, 0)->setText("21.12.2026 23:59:58");
    EXPECT_GE(TextRoom(view, 1, 0), fm.horizontalAdvance("21.12.2026 23:59:58"));
    // A cell drawn in a font of its own is measured in it.
    QFont bold = view.font();
    bold.setBold(true);
    bold.setPixelSize(22);
    model.item(0, 0)->setText("4600000000022");
    model.item(0, 0)->setFont(bold);
    EXPECT_GE(TextRoom(view, 0, 0), QFontMetricsF(bold).horizontalAdvance("4600000000022"));
}
