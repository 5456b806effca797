#include "devicesetup/carrier/nos_table.h"

#include "base/window_placement.h"
#include "devicesetup/carrier/nositel_setup.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TFormNosTable> FormNosTable;

TFormNosTable::TFormNosTable(QWidget *owner, TNositelSetup &setup) : QDialog(owner), setup_(setup)
{
    setObjectName("FormNosTable");
    setWindowTitle(QString::fromUtf8("Флаги носителя"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(0, 3, this);
    StringGrid1->setObjectName("StringGrid1");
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
    v->addWidget(StringGrid1);
    ButtonClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    v->addWidget(ButtonClose);
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row < setup_.NFlags.Count())
            setup_.SelectFlag(setup_.NFlags.Get(row));
    });
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row < setup_.NFlags.Count())
            setup_.EditFlag(setup_.NFlags.Get(row));
    });
    RestoreFormPosition(this);
    Rebuild();
}

TFormNosTable::~TFormNosTable()
{
    if (FormNosTable == this)
        FormNosTable = nullptr;
}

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
    StringGrid1->item(row, 0)->setData(Qt::UserRole, f->StopX);
    StringGrid1->item(row, 1)->setData(Qt::UserRole, f->Pos);
}

void TFormNosTable::Rebuild()
{
    const int n = setup_.NFlags.Count();
    StringGrid1->clearContents();
    StringGrid1->setRowCount(std::max(n, 1));
    int current = -1;
    for (int i = 0; i < n; ++i) {
        FillRow(i, i);
        if (setup_.NFlags.Get(i)->Selected)
            current = i;
    }
    if (current >= 0)
        StringGrid1->selectRow(current);
}

void TFormNosTable::Refresh()
{
    const int n = setup_.NFlags.Count();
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

void TFormNosTable::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    QDialog::closeEvent(event);
}
