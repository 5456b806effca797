/*
 * Builds a splitter page with a filter and item list on the left and a storage button and item
 * card on the right. The list and the card come from the nomenclature page passed in, which must
 * be built first because its filter edit is read here. The two filter edits then pass their text
 * to each other.
 */
#include "mainwindow/page_blank_moves.h"

#include "mainwindow/page_controls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

TBlankMovesPage::TBlankMovesPage(QWidget *page, TNomenclaturePage &items) : QObject(page)
{
    setObjectName("BlankMovesPage");
    // A layout already on the page must be a box layout, since the cast does not check it.
    auto *outer = page->layout() ? static_cast<QBoxLayout *>(page->layout()) : new QVBoxLayout(page);
    auto *split = new QSplitter(page);
    split->setObjectName("SplitterDvZag");
    outer->addWidget(split, 1);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(FilterRow(left, "sEditDvZagFilter", Filter, "sButtonDvZagFilter", ClearFilter));
    // One filter for both lists: the text typed here is the nomenclature page's.
    QLineEdit *shared = items.sEdit4;
    Filter->setText(shared->text());
    // The comparison ends the echo: the shared edit answers with the text Filter already holds,
    // and a needless setText would throw the cursor to the end.
    connect(Filter, &QLineEdit::textChanged, shared, [shared](const QString &t) {
        if (shared->text() != t)
            shared->setText(t);
    });
    connect(shared, &QLineEdit::textChanged, Filter, [this](const QString &t) {
        if (Filter->text() != t)
            Filter->setText(t);
    });
    List = items.AddList(left, "DBGridEhDvZag");
    lv->addWidget(List, 1);
    split->addWidget(left);

    auto *right = new QWidget(split);
    Place = PageButton(right, "sButtonDvZagPlace", "Размещение НП на складе");
    Card = items.AddCard(right,
                         {"DBTextDvZagId", "DBTextDvZagBarcode", "DBLookupComboboxEh7", "DBLookupComboboxEh8",
                          "DBComboBoxDvZagSource", "DBEditDvZagName", "DBEditDvZagNameFull", "DBEditDvZagWeight",
                          "DBEditDvZagDoc", "DBEditDvZagDraw", "DBMemoDvZagRemark", "sBitBtnDvZagSelectDoc",
                          "sBitBtnDvZagDocOpen", "sBitBtnDvZagDraw", "sBitBtnDvZagDrawOpen", "sBitBtn13",
                          "DBGridEhDvZagSections"},
                         Place);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
}
