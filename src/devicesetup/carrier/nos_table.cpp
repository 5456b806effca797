/*
 * Shows the carrier's flags as a three-column table in which row i stands for flag i of
 * setup_.NFlags, so clicks and painting go from a row to its flag by index. Rebuild fills the
 * whole table and Refresh rewrites the rows that differ, both through FillRow. The items hold
 * copies of stop, position, profile name and colour, while the delegate asks the live list which
 * flag is current. The window position and the grid settings are restored before the first Rebuild
 * and saved on closing.
 */
#include "devicesetup/carrier/nos_table.h"

#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/pictures.h"
#include "base/skin_colour.h"
#include "base/window_placement.h"
#include "devicesetup/carrier/nositel_setup.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

// Turns null when the dialog is destroyed, which happens after closing, so test it before use. The
// constructor does not set it.
QPointer<TFormNosTable> FormNosTable;

namespace
{
// Column 2 keeps the row's colour, the flag's Colour.
constexpr int RowColourRole = Qt::UserRole + 1;

// The header: a gradient from light grey, bold black text.
class TNosTableHeader : public QHeaderView
{
public:
    explicit TNosTableHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Paints the section completely, without the base class, so no sort arrow or pressed look
    // appears. The save and restore keep the bold font from leaking into later painting.
    void paintSection(QPainter *p, const QRect &rect, int section) const override
    {
        p->save();
        FillGradient(*p, rect, QColor(0xEF, 0xEF, 0xEF));
        QFont f = font();
        f.setBold(true);
        p->setFont(f);
        p->setPen(Qt::black);
        p->drawText(rect, Qt::AlignCenter, model()->headerData(section, Qt::Horizontal).toString());
        p->restore();
    }
};

// Data cells: a gradient from the row colour with black text, or from blue with the text
// in the row colour when selected; the current flag's row shows the flag picture.
class TNosTableDelegate : public QStyledItemDelegate
{
public:
    TNosTableDelegate(QObject *parent, TNositelSetup &setup, QPixmap flag)
        : QStyledItemDelegate(parent), setup_(setup), flag_(std::move(flag))
    {
    }
    // The base paint is not called, so the background and alignment that FillRow stores in the
    // items have no effect here. The colour is read from column 2 whichever cell is painted, so
    // the three cells of a row match; the blank row of an empty list has no items and comes out
    // white.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant c = index.siblingAtColumn(2).data(RowColourRole);
        const QColor colour = c.isValid() ? c.value<QColor>() : QColor(Qt::white);
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        FillGradient(*p, option.rect, selected ? QColor(Qt::blue) : colour);
        // Selection swaps the roles of the colours: a yellow flag is black on yellow, and yellow
        // on blue when selected.
        p->setPen(selected ? colour : QColor(Qt::black));
        const int col = index.column();
        if (col < 2)
            p->drawText(option.rect, Qt::AlignCenter, index.data().toString());
        else
            p->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data().toString());
        const int row = index.row();
        // The row is checked against the live list first, because the blank row has no flag and
        // the list may have shrunk since the table was last filled.
        if (col == 0 && row < setup_.NFlags.Count() && setup_.NFlags.Get(row)->Selected)
            p->drawPixmap(option.rect.left() + 3, option.rect.top() + 2, flag_);
        p->restore();
    }

private:
    TNositelSetup &setup_;
    QPixmap flag_;
};
} // namespace

// setup is kept by reference and must outlive the dialog, since painting and clicks read its
// flags.
TFormNosTable::TFormNosTable(QWidget *owner, TNositelSetup &setup) : QDialog(owner), setup_(setup)
{
    setObjectName("FormNosTable");
    setWindowTitle(QString::fromUtf8("Флаги носителя"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(0, 3, this);
    StringGrid1->setObjectName("StringGrid1");
    // The resize mode and the column widths belong to the header, so the replacement has to come
    // before they are set.
    StringGrid1->setHorizontalHeader(new TNosTableHeader(StringGrid1));
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->setHorizontalHeaderLabels(
        {QString::fromUtf8("Флаг"), QString::fromUtf8("Поз."), QString::fromUtf8("Профиль")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setColumnWidth(0, 71);
    StringGrid1->setColumnWidth(1, 71);
    StringGrid1->setColumnWidth(2, 81);
    // The grid's own colour, beyond its rows, is the skin's.
    QPalette grid = StringGrid1->palette();
    grid.setColor(QPalette::Base, SkinColour());
    StringGrid1->setPalette(grid);
    v->addWidget(StringGrid1);
    auto *bottom = new QHBoxLayout;
    ImageFlag = new QLabel(this);
    ImageFlag->setObjectName("ImageFlag");
    ImageFlag->setFixedSize(16, 16);
    ImageFlag->setPixmap(FlagPicture(Qt::red, QSize(16, 16)));
    // Hidden at once: the label serves as the holder of the picture that the delegate copies
    // below, so its pixmap must be set before the delegate is made.
    ImageFlag->hide();
    bottom->addWidget(ImageFlag);
    ButtonClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    ButtonClose->setObjectName("ButtonClose");
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(ButtonClose);
    v->addLayout(bottom);
    // A view does not own its delegate; the grid as parent deletes it.
    StringGrid1->setItemDelegate(new TNosTableDelegate(StringGrid1, setup_, ImageFlag->pixmap()));
    // The row test ignores a click on the blank row. A double click delivers its first click here
    // too, so the flag is selected before its dialog opens.
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row < setup_.NFlags.Count())
            setup_.SelectFlag(setup_.NFlags.Get(row));
    });
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row < setup_.NFlags.Count())
            setup_.EditFlag(setup_.NFlags.Get(row));
    });
    // Comes after the default sizes, so that they do not overwrite what is restored.
    RestoreFormPosition(this);
    if (SettingsIni != nullptr)
        SettingsIni->RestoreGrid(StringGrid1);
    Rebuild();
}

// The pointer is cleared before the base destructors run, and left alone if it already refers to
// another table.
TFormNosTable::~TFormNosTable()
{
    if (FormNosTable == this)
        FormNosTable = nullptr;
}

// i must be a valid flag index, as the frame is used unchecked. setItem deletes the item it
// replaces, so a row can be filled again at will.
void TFormNosTable::FillRow(int row, int i)
{
    const TFrameNFlag *f = setup_.NFlags.Get(i);
    const QColor colour = f->Colour.isValid() ? f->Colour : QColor(Qt::white);
    const QString texts[3] = {QString::number(f->StopX), QString::number(f->Pos),
                              QString::fromStdString(f->ProfileName)};
    for (int c = 0; c < 3; ++c) {
        auto *item = new QTableWidgetItem(texts[c]);
        item->setBackground(colour);
        item->setTextAlignment(c < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        StringGrid1->setItem(row, c, item);
    }
    // Stop and position are also kept as numbers, which Refresh compares without parsing the cell
    // text.
    StringGrid1->item(row, 0)->setData(Qt::UserRole, f->StopX);
    StringGrid1->item(row, 1)->setData(Qt::UserRole, f->Pos);
    StringGrid1->item(row, 2)->setData(RowColourRole, colour);
}

void TFormNosTable::Rebuild()
{
    // The row the engineer had selected is selected again, unless a flag is current: then
    // that flag's row.
    const QModelIndexList selected = StringGrid1->selectionModel()->selectedRows();
    int row = selected.isEmpty() ? -1 : selected.first().row();
    const int n = setup_.NFlags.Count();
    StringGrid1->clearContents();
    // Without flags one blank row stays: n = 0 gives max(0, 1) = 1 row, with no items in it.
    StringGrid1->setRowCount(std::max(n, 1));
    for (int i = 0; i < n; ++i) {
        FillRow(i, i);
        if (setup_.NFlags.Get(i)->Selected)
            row = i;
    }
    // The remembered row may be gone: with row 5 selected before and three flags left, nothing is
    // selected here.
    if (row >= 0 && row < StringGrid1->rowCount())
        StringGrid1->selectRow(row);
    StringGrid1->viewport()->update();
}

void TFormNosTable::Refresh()
{
    const int n = setup_.NFlags.Count();
    // The row count alone cannot tell no flags from one, as both give one row. When the first flag
    // is added, rowCount is 1 and max(1, 1) is 1, but item(0, 0) is still null while n is not 0,
    // so the table is rebuilt. Past this test each row below n has its items.
    if (StringGrid1->rowCount() != std::max(n, 1) || (n == 0) != (StringGrid1->item(0, 0) == nullptr)) {
        Rebuild();
        return;
    }
    for (int i = 0; i < n; ++i) {
        const TFrameNFlag *f = setup_.NFlags.Get(i);
        const QTableWidgetItem *stop = StringGrid1->item(i, 0), *pos = StringGrid1->item(i, 1),
                               *name = StringGrid1->item(i, 2);
        if (stop->data(Qt::UserRole).toInt() != f->StopX || pos->data(Qt::UserRole).toInt() != f->Pos ||
            name->text() != QString::fromStdString(f->ProfileName) || name->background().color() != f->Colour)
            FillRow(i, i);
    }
}

// Saved here because the dialog is deleted once closed.
void TFormNosTable::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    if (SettingsIni != nullptr)
        SettingsIni->SaveGrid(StringGrid1);
    QDialog::closeEvent(event);
}
