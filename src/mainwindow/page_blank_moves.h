#pragma once

// The page "Движение заготовок" of the main window: the item list and the item's
// card once more, for the movements of blanks. The controls are the nomenclature
// page's own kind, built and served by it, on the same item records.

#include "mainwindow/page_nomenclature.h"

#include <QObject>

class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

class TBlankMovesPage : public QObject
{
    Q_OBJECT
public:
    // Builds the page into `page` (the window's DvZag).
    TBlankMovesPage(QWidget *page, TNomenclaturePage &items);

    // The filter of the list; it is the nomenclature page's filter text.
    QLineEdit *Filter;
    QPushButton *ClearFilter;
    QTableView *List;
    QPushButton *Place;
    TNomenclatureCard Card;
};
