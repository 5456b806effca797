/*
 * Builds the order page on three tabs of the main window: the order being made, the picking queue
 * and the journal of orders. The tabs work over shared datasets of the data module, so the current
 * row of Orders decides both the card and the journal, and Order_List feeds two grids. The search
 * text refills Find_Orders, a matching number is located in Orders, and ShowCard then opens or
 * closes the order for work. Handlers ask CurrentOrderId, where 0 means no chosen order, and hand
 * the queue and numbering work to TOrderBook. Edits on the card must be posted before another
 * order is located.
 */
#include "mainwindow/page_orders.h"

#include "mainwindow/barcode_finder.h"
#include "mainwindow/main_window.h"
#include "mainwindow/page_controls.h"
#include "operations/dataset.h"
#include "operations/dataset_model.h"
#include "operations/form_barcode.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Used while the search is empty; it takes no parameter, unlike the filtered query, which needs
// "f".
const char *const kFindOrdersSql = "select wms.orders.orders_num from wms.orders  order by wms.orders.orders_num;";

// The page's grids: sorted by a clicked title only, so that until then the rows
// keep the query's order (the queue's lists are in the order the queue serves them).
QTableView *MakeGrid(QWidget *parent, const char *name, TPgDataSet *ds, std::vector<DataSetColumn> columns,
                     bool readOnly)
{
    auto *model = new DataSetModel(ds, std::move(columns));
    QTableView *view = MakeDataGrid(parent, name, model, readOnly);
    SortByTitleClick(view, model);
    return view;
}

// The order lines, as the order being made and the journal show them.
std::vector<DataSetColumn> OrderLineColumns()
{
    return {{"order_list_details_barcode", QString::fromUtf8("Штрих-код компл."), true},
            {"order_list_details_name", QString::fromUtf8("Наименование компл."), true},
            {"order_list_details_quantity", QString::fromUtf8("Количество")},
            {"order_list_details_rem", QString::fromUtf8("Прим.")}};
}

QPushButton *MakeButton(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    return b;
}

QLineEdit *MakeEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QLabel *Caption(QWidget *parent, const char *text)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// Brings a dataset up to date whatever its state: an active one is refreshed, a closed one is
// opened, and a null pointer is skipped.
void Reopen(TPgDataSet *ds)
{
    if (!ds)
        return;
    if (ds->Active())
        ds->Refresh();
    else
        ds->Open();
}

std::string Text(const QLineEdit *e)
{
    return e->text().toStdString();
}

} // namespace

// The order of the steps matters. The book comes first because the closing search asks it about
// the template, and the tabs come before ShowCard because that reaches their grids and buttons.
// ShowCard(false) sets the hidden state explicitly: a new child of a window not yet shown does not
// count as hidden in Qt, and CardShown would report an order.
TPageOrders::TPageOrders(TVexa3Main &window, TDataModule1 &data)
    : QObject(&window), window_(window), data_(data)
{
    setObjectName("PageOrders");
    ORDER_BOOK_HOOKS hooks;
    // The hooks hold a bare pointer to the page; the page owns the book, so they live no longer
    // than it does.
    hooks.Ask = [this](const std::string &t, const std::string &c) { return Ask(t, c); };
    hooks.Error = [this](const std::string &t, const std::string &c) { Error(t, c); };
    book_ = std::make_unique<TOrderBook>(&data_.Database1, std::move(hooks));
    BuildOrderTab(window_.sTabSheet9);
    BuildQueueTab(window_.sTabSheet10);
    BuildJournalTab(window_.sTabSheet8);
    ShowCard(false);
    sEditFindNarChange();
}

TPageOrders::~TPageOrders() = default;

// Without an attached dialog the answer is false, the same as a refusal, so a question that cannot
// be shown is not taken as agreed.
bool TPageOrders::Ask(const std::string &text, const std::string &caption)
{
    return window_.Services.OkDialog && window_.Services.OkDialog(&window_, text, caption);
}

// Without an attached box the message is dropped; callers still learn of the failure from their
// own return values.
void TPageOrders::Error(const std::string &text, const std::string &caption)
{
    if (window_.Services.ErrorBox)
        window_.Services.ErrorBox(&window_, text, caption);
}

void TPageOrders::BuildOrderTab(QWidget *tab)
{
    // The tab must come with a QVBoxLayout already set, since the cast is not checked.
    auto *root = static_cast<QVBoxLayout *>(tab->layout());
    auto *top = new QHBoxLayout;
    root->addLayout(top, 1);

    // The order search and the found orders.
    auto *search = new QVBoxLayout;
    top->addLayout(search);
    search->addWidget(Caption(tab, "Поиск наряда по номеру"));
    auto *findRow = new QHBoxLayout;
    sEditFindNar = MakeEdit(tab, "sEditFindNar");
    sBitBtnClearNar = MakeButton(tab, "sBitBtnClearNar", "Х");
    findRow->addWidget(sEditFindNar);
    findRow->addWidget(sBitBtnClearNar);
    search->addLayout(findRow);
    BitBtnNewNar = MakeButton(tab, "BitBtnNewNar", "Создать новый наряд");
    search->addWidget(BitBtnNewNar);
    DBGridEh15 = MakeGrid(tab, "DBGridEh15", data_.Find_Orders, {{"orders_num", QString::fromUtf8("Найдены наряды")}},
                          true);
    // A list to click: its highlight is the order the card and the lines show, and the
    // keys never move it away from that order.
    DBGridEh15->setFocusPolicy(Qt::NoFocus);
    search->addWidget(DBGridEh15, 1);

    // The order card and its lines.
    auto *middle = new QVBoxLayout;
    top->addLayout(middle, 2);
    sPanelOrderCard = new QFrame(tab);
    sPanelOrderCard->setObjectName("sPanelOrderCard");
    // Each caption beside its field: the card leaves the order's lines the height of the page.
    auto *card = new QGridLayout(sPanelOrderCard);
    card->setContentsMargins(0, 0, 0, 0);
    DBEdit13 = MakeEdit(sPanelOrderCard, "DBEdit13");
    DBEdit13->setReadOnly(true);
    DBTextBarcode = new QLabel(sPanelOrderCard);
    DBTextBarcode->setObjectName("DBTextBarcode");
    DBLookupComboboxEh3 = new QComboBox(sPanelOrderCard);
    DBLookupComboboxEh3->setObjectName("DBLookupComboboxEh3");
    // Editable, so that an executor who is not in the list can be typed. NoInsert keeps Enter from
    // adding the text to the list; a new name gets there through ReloadExecutors once the order is
    // stored.
    DBLookupComboboxEh3->setEditable(true);
    DBLookupComboboxEh3->setInsertPolicy(QComboBox::NoInsert);
    auto *type = new DbLookupComboBox(sPanelOrderCard);
    type->setObjectName("DBLookupComboboxEh4");
    type->Bind(data_.Orders, "orders_type", data_.Orders_Type, "orders_types_name");
    DBLookupComboboxEh4 = type;
    sBitBtn28 = MakeButton(sPanelOrderCard, "sBitBtn28", "Печать штрих-кода");
    sBitBtn28->hide(); // until the barcode label window is attached
    DBMemo1 = new QPlainTextEdit(sPanelOrderCard);
    DBMemo1->setObjectName("DBMemo1");
    DBMemo1->setMaximumHeight(60);
    // A null caption leaves the first column empty but still uses up a row: the print button
    // stands in row 4, column 1, with nothing beside it, and the remark follows in row 5.
    const std::pair<const char *, QWidget *> fields[] = {{"Номер наряда", DBEdit13},
                                                         {"Штрих-код", DBTextBarcode},
                                                         {"Ф.И.О. исполнителя", DBLookupComboboxEh3},
                                                         {"Тип наряда", type},
                                                         {nullptr, sBitBtn28},
                                                         {"Примечание по наряду", DBMemo1}};
    int row = 0;
    for (const auto &[caption, field] : fields) {
        if (caption)
            card->addWidget(Caption(sPanelOrderCard, caption), row, 0, Qt::AlignLeft | Qt::AlignTop);
        card->addWidget(field, row++, 1);
    }
    card->setColumnStretch(1, 1);
    middle->addWidget(sPanelOrderCard);
    // The number, barcode and remark are bound to the current order here. The executor is not:
    // LoadCard fills its box and StoreExecutor writes it back.
    auto *binder = new DataWidgetBinder(data_.Orders, this);
    binder->Bind(DBEdit13, "orders_num");
    binder->Bind(DBTextBarcode, "orders_barcode");
    binder->Bind(DBMemo1, "orders_rem");

    middle->addWidget(Caption(tab, "Поиск наименования"));
    sEdit3 = MakeEdit(tab, "sEdit3");
    middle->addWidget(sEdit3);
    DBGridEh11 = MakeGrid(tab, "DBGridEh11", data_.Order_List,
                          OrderLineColumns(),
                          false);
    middle->addWidget(DBGridEh11, 1);
    PostOnEnterAndExit(DBGridEh11, data_.Order_List);
    // The order lines' navigator comes onto the page with its grid: its delete
    // ("Убрать задание из наряда") and its confirm ("Подтвердить задание в наряде")
    // are the navigator's own.
    if (window_.Navigators.size() > 2 && window_.Navigators[2]) {
        LinesNavigator = window_.Navigators[2];
        LinesNavigator->setParent(tab);
        LinesNavigator->SetDataSource(data_.SourceByName("Order_List_Source"));
        middle->addWidget(LinesNavigator);
        LinesNavigator->SetGrid(DBGridEh11);
        // Qt hides a widget when its parent changes, so the navigator has to be shown again after
        // the move.
        LinesNavigator->show();
    }
    sBitBtn36 = MakeButton(tab, "sBitBtn36", "Добавить весь состав наряда в очередь комплектации");
    sBitBtn2 = MakeButton(tab, "sBitBtn2", "Добавить одно наименование в очередь комплектации");
    sBitBtn5 = MakeButton(tab, "sBitBtn5", "Добавить весь наряд в очередь комплектации\r\nи возобновить выполнение");
    for (QPushButton *b : {sBitBtn36, sBitBtn2, sBitBtn5}) {
        b->setProperty("tag", 1);
        middle->addWidget(b);
    }

    // "<<" and the item list.
    sBitBtnAdd = MakeButton(tab, "sBitBtnAdd", "<<");
    top->addWidget(sBitBtnAdd);
    auto *items = new QVBoxLayout;
    top->addLayout(items, 2);
    items->addWidget(Caption(tab, "Фильтр компл."));
    auto *filterRow = new QHBoxLayout;
    sEdit2 = MakeEdit(tab, "sEdit2");
    sBitBtnClearFilter = MakeButton(tab, "sBitBtnClearFilter", "Х");
    filterRow->addWidget(sEdit2);
    filterRow->addWidget(sBitBtnClearFilter);
    items->addLayout(filterRow);
    DBGridEh13 = MakeGrid(tab, "DBGridEh13", data_.Q_Dir_det_2,
                          {{"details_barcode", QString::fromUtf8("Штрих-код")},
                           {"details_short_name", QString::fromUtf8("Наименование")},
                           {"details_type", QString::fromUtf8("Тип")},
                           {"sclad", QString::fromUtf8("Кол. на складе")},
                           {"rezerv", QString::fromUtf8("Из них в резерве")}},
                          true);
    // Columns count from 0, so 4 is "rezerv": the model keeps it, the grid does not show it.
    DBGridEh13->setColumnHidden(4, true);
    items->addWidget(DBGridEh13, 1);

    // Enter in the number or the remark posts the card (the memo takes no line break).
    OnEnterKey(DBEdit13, [this] { PostCard(DBLookupComboboxEh3); });
    OnEnterKey(DBMemo1, [this] { PostCard(); });
    // textEdited comes from the user's typing and not from setEditText, so filling the box in
    // LoadCard does not mark the executor as typed.
    connect(DBLookupComboboxEh3->lineEdit(), &QLineEdit::textEdited, this, [this] { executorTyped_ = true; });
    // The editable box passes its focus to its line: either may see it leave.
    for (QWidget *field : {static_cast<QWidget *>(DBLookupComboboxEh3),
                           static_cast<QWidget *>(DBLookupComboboxEh3->lineEdit()),
                           static_cast<QWidget *>(DBMemo1)})
        StoreOnLeave(field, [this] { StoreCardEdits(); });
    // textChanged also fires for setText. The new order button and the double click in the found
    // list rely on this: they write a number here and the search does the rest.
    connect(sEditFindNar, &QLineEdit::textChanged, this, [this] { sEditFindNarChange(); });
    connect(sBitBtnClearNar, &QPushButton::clicked, this, &TPageOrders::sBitBtnClearNarClick);
    connect(BitBtnNewNar, &QPushButton::clicked, this, &TPageOrders::BitBtnNewNarClick);
    connect(DBGridEh15, &QTableView::doubleClicked, this, [this] { DBGridEh15DblClick(); });
    // The clicked row goes along as a record number of Find_Orders; the dataset's own current
    // record is not used.
    connect(DBGridEh15, &QTableView::clicked, this, [this](const QModelIndex &i) { ChooseFound(i.row()); });
    // A model reset clears the view's selection, so the highlight is worked out again after each
    // reload of the found orders.
    connect(DBGridEh15->model(), &QAbstractItemModel::modelReset, this, &TPageOrders::ShowFoundHighlight);
    connect(DBLookupComboboxEh3->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { StoreExecutor(DBLookupComboboxEh3->currentText().toStdString()); });
    // Both Enter and a choice from the list store the name at once; a name that was typed and left
    // waits for the focus to leave the box.
    connect(DBLookupComboboxEh3, &QComboBox::activated, this,
            [this] { StoreExecutor(DBLookupComboboxEh3->currentText().toStdString()); });
    connect(type, &DbLookupComboBox::ValueChosen, this, [this] { PostOrders(); });
    connect(sBitBtn28, &QPushButton::clicked, this, &TPageOrders::sBitBtn28Click);
    connect(sEdit3, &QLineEdit::textChanged, this, [this] { sEdit3Change(); });
    connect(sEdit2, &QLineEdit::textChanged, this, [this] { sEdit2Change(); });
    connect(sBitBtnClearFilter, &QPushButton::clicked, this, [this] { sEdit2->clear(); });
    connect(sBitBtnAdd, &QPushButton::clicked, this, &TPageOrders::Order_List_Add);
    connect(DBGridEh13, &QTableView::doubleClicked, this, [this] { Order_List_Add(); });
    connect(sBitBtn36, &QPushButton::clicked, this, [this] { sBitBtn36Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, &TPageOrders::sBitBtn2Click);
    connect(sBitBtn5, &QPushButton::clicked, this, &TPageOrders::sBitBtn5Click);
    // The journal grid moves the same Orders dataset, so a row chosen there also refills the card.
    // While the card is hidden LoadCard does nothing.
    connect(data_.Orders, &TPgDataSet::AfterScroll, this, [this] { LoadCard(); });
}

void TPageOrders::BuildQueueTab(QWidget *tab)
{
    auto *root = static_cast<QVBoxLayout *>(tab->layout());
    auto *lists = new QHBoxLayout;
    DBGridEh14 = MakeGrid(tab, "DBGridEh14", data_.Q_Queue_Ord_1,
                          {{"queue_dt", QString::fromUtf8(" Дата/Время добавл. в очередь")},
                           {"queue_orders_num", QString::fromUtf8("№ наряда")},
                           {"queue_oper", QString::fromUtf8("Операция")},
                           {"queue_orders_executor_name", QString::fromUtf8("Исполнитель")},
                           {"queue_details_barcode", QString::fromUtf8("Штрих-код компл.")},
                           {"queue_details_name", QString::fromUtf8("Наименование копл.")},
                           {"queue_details_quantity_asc", QString::fromUtf8("Количество")},
                           {"queue_oper", QString::fromUtf8("Операция")},
                           {"queue_details_rem", QString::fromUtf8("Прим.")}},
                          true);
    DBGridEh12 = MakeGrid(tab, "DBGridEh12", data_.Q_Queue_Ord_2,
                          {{"queue_orders_num", QString::fromUtf8("Наряды в обработке")}}, true);
    lists->addWidget(DBGridEh14, 3);
    lists->addWidget(DBGridEh12, 1);
    // The lists take the room the window left for them under its buttons (its stretch).
    for (int i = 0; i < root->count(); ++i)
        if (root->itemAt(i)->spacerItem()) {
            // takeAt passes ownership of the spacer to the caller, hence the delete. The lists
            // take the same index: a spacer at position 3 is replaced by the lists at position 3.
            // The loop must stop here, since the layout it walks has changed and one layout can be
            // inserted just once.
            delete root->takeAt(i);
            root->insertLayout(i, lists, 1);
            break;
        }

    PopupMenuQueue = new QMenu(DBGridEh12);
    PopupMenuQueue->setObjectName("PopupMenuQueue");
    QAction *n1 = PopupMenuQueue->addAction(QString::fromUtf8("Поднять приоритет выше всех"));
    n1->setObjectName("N1");
    QAction *n7 = PopupMenuQueue->addAction(QString::fromUtf8("Уменьшить приоритет ниже всех"));
    n7->setObjectName("N7");
    connect(n1, &QAction::triggered, this, &TPageOrders::N1Click);
    connect(n7, &QAction::triggered, this, &TPageOrders::N7Click);
    DBGridEh12->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view Qt reports the position in the viewport's coordinates, so it is mapped
    // from the viewport; mapping from the grid would shift the menu by the height of the header.
    connect(DBGridEh12, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuQueue->popup(DBGridEh12->viewport()->mapToGlobal(at)); });

    // The queue's navigator works the open lines the grid shows; it adds and
    // confirms nothing, and its delete is the page's own.
    if (window_.Navigators.size() > 3 && window_.Navigators[3]) {
        QueueNavigator = window_.Navigators[3];
        QueueNavigator->SetDataSource(data_.SourceByName("Q_Queue_Ord_1_Source"));
        QueueNavigator->SetGrid(DBGridEh14);
        QueueNavigator->Button(5)->hide();
        QueueNavigator->Button(7)->hide();
        QueueNavigator->Button(6)->setToolTip(QString::fromUtf8("Удалить задание из очереди комплектации"));
        // Deletion goes through the book with the line's queue_id and not through the dataset, and
        // the lists are reread afterwards.
        QueueNavigator->SetHandler(6, [this] { DBNavigatoor4sBitBtn6Click(); });
        // The refresh button renews both queue lists and the item list, not just the grid the
        // navigator is tied to.
        QueueNavigator->SetHandler(8, [this] { RefreshQueueLists(); });
        QueueNavigator->show();
    }
}

void TPageOrders::BuildJournalTab(QWidget *tab)
{
    auto *root = static_cast<QVBoxLayout *>(tab->layout());
    // The orders with their navigator, and the lines of the current order with theirs;
    // the navigators came onto this tab with the window.
    DBGridEh9 = MakeGrid(tab, "DBGridEh9", data_.Orders,
                         {{"orders_num", QString::fromUtf8("№ наряда"), true},
                          {"orders_barcode", QString::fromUtf8("Штрих-код"), true},
                          {"orders_type", QString::fromUtf8("Тип наряда"), true},
                          {"orders_executor_name", QString::fromUtf8("Исполнитель")},
                          {"orders_user_name", QString::fromUtf8("Создал"), true},
                          {"orders_rem", QString::fromUtf8("Примечание")}},
                         false);
    // This grid and DBGridEh11 show the same Order_List, so an edit or a move in one is seen in
    // the other. Hiding the rows without a chosen order concerns the model of DBGridEh11 alone;
    // the journal keeps showing lines.
    DBGridEh10 = MakeGrid(tab, "DBGridEh10", data_.Order_List,
                          OrderLineColumns(),
                          false);
    PostOnEnterAndExit(DBGridEh9, data_.Orders);
    PostOnEnterAndExit(DBGridEh10, data_.Order_List);
    auto *lists = new QHBoxLayout;
    // Puts a navigator above its grid as one column. The navigator is taken out of the root layout
    // before it joins the new one; with a null navigator the column holds the grid alone.
    auto column = [&](TDBNavigatoor *navigator, QTableView *grid, const char *source, int stretch) {
        auto *v = new QVBoxLayout;
        if (navigator) {
            root->removeWidget(navigator);
            navigator->SetDataSource(data_.SourceByName(source));
            v->addWidget(navigator);
            navigator->SetGrid(grid);
            navigator->show();
        }
        v->addWidget(grid, 1);
        lists->addLayout(v, stretch);
    };
    OrdersNavigator = window_.Navigators.size() > 0 ? window_.Navigators[0] : nullptr;
    JournalLinesNavigator = window_.Navigators.size() > 1 ? window_.Navigators[1] : nullptr;
    column(OrdersNavigator, DBGridEh9, "Orders_Source", 1);
    column(JournalLinesNavigator, DBGridEh10, "Order_List_Source", 1);
    root->addLayout(lists, 1);
    // "Добавить НП в наряд" (a button the form keeps hidden): a new line, then the
    // barcode search that finds its item.
    if (JournalLinesNavigator)
        JournalLinesNavigator->SetHandler(5, [this] {
            JournalLinesNavigator->AddRow();
            OpenBarcodeFinder(window_);
        });
}

// The button follows the function: passing an empty one hides it again. sBitBtn28Click makes the
// same test before it prints.
void TPageOrders::SetPrintBarcode(std::function<void(int64_t, const std::string &)> print)
{
    print_ = std::move(print);
    sBitBtn28->setVisible(static_cast<bool>(print_));
}

// Tests isHidden and not isVisible: a card on a tab that is not in front is invisible, yet its
// order is still chosen. With isVisible the handlers would lose the order as soon as another tab
// is opened.
bool TPageOrders::CardShown() const
{
    return !sPanelOrderCard->isHidden();
}

// Orders has a current row even when no order is chosen on the page, so the hidden card is what
// turns the answer into 0. Handlers must check for 0 before they pass the id on.
int TPageOrders::CurrentOrderId() const
{
    if (!CardShown() || data_.Orders->IsEmpty())
        return 0;
    return data_.Orders->FieldByName("orders_id").AsInteger();
}

// Opens or closes the chosen order for work. The visibility is set first because LoadCard and
// ShowFoundHighlight both read it through CardShown: filled before it is shown, the card would
// stay as it was.
void TPageOrders::ShowCard(bool shown)
{
    sPanelOrderCard->setVisible(shown);
    // Without a chosen order the lines grid shows no order's lines.
    static_cast<DataSetModel *>(DBGridEh11->model())->SetRowsShown(shown);
    DBGridEh11->setEnabled(shown);
    if (LinesNavigator)
        LinesNavigator->setEnabled(shown);
    for (QPushButton *b : {sBitBtn36, sBitBtn2, sBitBtn5, sBitBtnAdd})
        b->setEnabled(shown);
    if (shown)
        LoadCard();
    ShowFoundHighlight();
}

// Finds the order on the card among the found rows by its number, so the highlight follows Orders
// and not the current record of Find_Orders. With no card, a closed search or a number outside the
// found list, both the selection and the current index are cleared.
void TPageOrders::ShowFoundHighlight()
{
    QItemSelectionModel *sel = DBGridEh15->selectionModel();
    TPgDataSet *find = data_.Find_Orders;
    int row = -1;
    if (CardShown() && !data_.Orders->IsEmpty() && find->Active()) {
        const std::string number = data_.Orders->FieldByName("orders_num").AsString();
        const int col = find->FieldIndex("orders_num");
        // A missing column gives a negative index, which ends the loop before its first step and
        // leaves the row at -1.
        for (int r = 0; col >= 0 && r < find->RecordCount(); ++r)
            if (find->Field(col, r).AsString() == number) {
                row = r;
                break;
            }
    }
    if (row < 0) {
        sel->clear();
        return;
    }
    const QModelIndex at = DBGridEh15->model()->index(row, 0);
    if (DBGridEh15->currentIndex() != at)
        DBGridEh15->setCurrentIndex(at);
    // Done even when the current index has not moved, so that the entire row is marked and no
    // other stays selected beside it.
    sel->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TPageOrders::ChooseFound(int row)
{
    TPgDataSet *find = data_.Find_Orders;
    if (row < 0 || row >= find->RecordCount())
        return;
    // The list takes no focus: what was typed on the card is stored before it shows another order.
    StoreCardEdits();
    // Read by row number and copied before Orders is reread; the number, not the row, carries the
    // choice over to the other dataset.
    const std::string number = find->Field(find->FieldIndex("orders_num"), row).AsString();
    TPgDataSet *o = data_.Orders;
    // Reread before the lookup, so that an order added to the table since the last reading can be
    // found. If the number is gone, Locate fails and the card closes.
    Reopen(o);
    const bool shown = o->Locate("orders_num", number);
    ShowCard(shown);
    if (shown)
        RefreshLines();
}

// Besides answering, this tells the user that the order has no lines, so a caller just returns on
// false.
bool TPageOrders::HasLines()
{
    if (!data_.Order_List->IsEmpty())
        return true;
    Error(TOrderBook::NoLinesText, "Ошибка");
    return false;
}

void TPageOrders::LoadCard()
{
    if (!CardShown() || data_.Orders->IsEmpty())
        return;
    // While the flag is up StoreExecutor returns at once, so refilling the box cannot be taken for
    // a choice and written into the order.
    loadingCard_ = true;
    // Text typed for the previous order must not be stored into the one now shown.
    executorTyped_ = false;
    ReloadExecutors();
    DBLookupComboboxEh3->setEditText(
        QString::fromStdString(data_.Orders->FieldByName("orders_executor_name").AsString()));
    static_cast<DbLookupComboBox *>(DBLookupComboboxEh4)->Reload();
    loadingCard_ = false;
}

// Fills the executor list from Q_Orders and leaves the text of the box as it was. Rows with an
// empty name are skipped.
void TPageOrders::ReloadExecutors()
{
    TPgDataSet *q = data_.Q_Orders;
    Reopen(q);
    // Clearing an editable box empties its line, and the first item added to an empty box becomes
    // current and puts its own text there. The text is therefore saved here and put back after the
    // loop.
    const QString keep = DBLookupComboboxEh3->currentText();
    DBLookupComboboxEh3->blockSignals(true);
    DBLookupComboboxEh3->clear();
    for (bool ok = q->First(); ok && !q->Eof(); ok = q->Next()) {
        const std::string name = q->FieldByName("orders_executor_name").AsString();
        if (!name.empty())
            DBLookupComboboxEh3->addItem(QString::fromStdString(name));
    }
    // Lets the list open at its full length: 12 names ask for 12 rows, and an empty list still
    // asks for 1.
    DBLookupComboboxEh3->setMaxVisibleItems(std::max(1, DBLookupComboboxEh3->count()));
    DBLookupComboboxEh3->setEditText(keep);
    DBLookupComboboxEh3->blockSignals(false);
}

void TPageOrders::RefreshLines()
{
    Reopen(data_.Order_List);
}

// With toLast both queue lists are closed, opened anew and set to their last row, for use after
// the last line was deleted; otherwise they are just brought up to date.
void TPageOrders::RefreshQueueLists(bool toLast)
{
    for (TPgDataSet *ds :
         {static_cast<TPgDataSet *>(data_.Q_Queue_Ord_1), static_cast<TPgDataSet *>(data_.Q_Queue_Ord_2)}) {
        if (toLast) {
            ds->Close();
            ds->Open();
            ds->Last();
        } else {
            Reopen(ds);
        }
    }
    // The item list shows the stock and the reserve, so it is reread together with the queue.
    Reopen(data_.Q_Dir_det_2);
}

// PostgreSQL reports 23502 for a missing required value and 23505 for a duplicate key. Other
// states show nothing here; PostOrders hands them to DbError instead.
void TPageOrders::ShowPostError(const std::string &sqlState)
{
    if (sqlState == "23502")
        Error("Данные введены неправильно!\nНомер наряда должен быть заполнен!", "Ошибка");
    else if (sqlState == "23505")
        Error("Данные введены неправильно!\nНаряд с таким номером уже есть!", "Ошибка");
}

// Posts the pending edit of the current order. True means that nothing is left unsaved, which
// includes the case where there was no edit at all; after a refusal the edit is cancelled and the
// user is told why.
bool TPageOrders::PostOrders()
{
    TPgDataSet *o = data_.Orders;
    if (!o->Editing())
        return true;
    if (o->Post())
        return true;
    // The failure is copied first, because the message is built from it after Cancel. Cancel in
    // turn comes before the message: a dialog can take the focus from a card field, and
    // StoreCardEdits would then post the same refused edit again.
    const DbFailure f = o->LastFailure();
    o->Cancel();
    if (f.SqlState == "23502" || f.SqlState == "23505")
        ShowPostError(f.SqlState);
    else
        DbError(&window_, "Ошибка при сохранении наряда", &f);
    return false;
}

// ---------------------------------------------------------------------------
// Handlers

void TPageOrders::BitBtnNewNarClick()
{
    // The text in the search field goes along as the wanted number; the number the order really
    // got comes back in r.Number.
    const NEW_ORDER r =
        book_->CreateOrder(window_.CurrentUserId, window_.CurrentUserName, Text(sEditFindNar));
    if (!r.Ok) {
        ShowPostError(r.SqlState);
        return;
    }
    // The search selects the new order and shows its card.
    sEditFindNar->setText(QString());
    // The field was emptied first because setText with unchanged text sends no signal. If the user
    // typed 125 and the order got the number 125, the search would not run again and the new order
    // would stay unopened.
    sEditFindNar->setText(QString::fromStdString(r.Number));
}

// Refills the found list, decides whether a new order may be offered, and opens an order when the
// text points to one. The card closes whenever no order is settled on, so the order worked on
// always agrees with the search.
void TPageOrders::sEditFindNarChange()
{
    const std::string text = Text(sEditFindNar);
    TPgQuery *find = data_.Find_Orders;
    find->Close();
    // The two queries differ in parameters, so the old ones are dropped before the text changes.
    find->ClearParams();
    if (text.empty()) {
        find->SQL().SetText(kFindOrdersSql);
    } else {
        find->SQL().SetText(TOrderBook::FindOrdersFilterSql);
        find->ParamByName("f").SetAsString(LikeContains(text));
    }
    find->Open();
    const int count = find->RecordCount();

    // The button is offered in two cases: a typed number that finds nothing, or an empty search
    // with a number template configured. Typing 77 while order 177 exists hides it, since the
    // filter finds that order.
    bool newShown;
    if (!text.empty() && count > 0)
        newShown = false;
    else
        newShown = book_->TemplateConfigured() || !text.empty();
    window_.SetControlVisible(BitBtnNewNar, newShown);

    std::string number;
    // A single found order is opened even when the text is just part of its number: 12 opens 312
    // if nothing else matches. Among several, the first row is opened if it equals the text
    // exactly, as with 12 ahead of 120; otherwise none is chosen.
    if (count == 1)
        number = find->FieldByName("orders_num").AsString();
    else if (count > 1 && find->FieldByName("orders_num").AsString() == text)
        number = text;
    bool shown = false;
    if (!number.empty()) {
        TPgDataSet *o = data_.Orders;
        Reopen(o);
        shown = o->Locate("orders_num", number);
    }
    ShowCard(shown);
    if (shown)
        RefreshLines();
}

void TPageOrders::sBitBtnClearNarClick()
{
    sEditFindNar->clear();
}

void TPageOrders::DBGridEh15DblClick()
{
    if (data_.Find_Orders->IsEmpty())
        return;
    // Narrows the search to the full number, and the change of text then runs the search that
    // opens the order.
    sEditFindNar->setText(QString::fromStdString(data_.Find_Orders->FieldByName("orders_num").AsString()));
}

// The focus moves on after a successful post or when there was nothing to post; after a refusal it
// stays, so the user can correct the field. Without a next field the call just posts.
bool TPageOrders::PostCard(QWidget *next)
{
    const bool ok = PostOrders();
    if (ok && next)
        next->setFocus();
    return ok;
}

// Stores what is pending on the card. StoreExecutor may already have posted the row, and then
// PostOrders finds no edit and does nothing; if the name was unchanged, PostOrders still saves a
// number or remark in progress.
void TPageOrders::StoreCardEdits()
{
    if (executorTyped_)
        StoreExecutor(DBLookupComboboxEh3->currentText().toStdString());
    PostOrders();
}

// Writes the executor into the current order and posts it. Nothing happens while the card is being
// filled or when no order is chosen.
void TPageOrders::StoreExecutor(const std::string &name)
{
    if (loadingCard_ || CurrentOrderId() == 0)
        return;
    // Lowered before the post, so that a loss of focus during it does not send the same name again
    // through StoreCardEdits.
    executorTyped_ = false;
    TPgDataSet *o = data_.Orders;
    // An unchanged name starts no edit, so pressing Enter in an untouched box does not write to
    // the order.
    if (o->FieldByName("orders_executor_name").AsString() == name)
        return;
    // A row already being edited is used as it is, so a number or remark in progress is posted
    // together with the executor and refused together with it.
    if (!o->Editing() && !o->Edit())
        return;
    o->FieldByName("orders_executor_name").SetValue(DbValue(name));
    // Refused, the box shows again what the order holds.
    if (PostOrders())
        ReloadExecutors();
    DBLookupComboboxEh3->setEditText(
        QString::fromStdString(o->FieldByName("orders_executor_name").AsString()));
}

// Writes the type into the current order and posts it. The box is reloaded after success and
// refusal alike, so it shows what the row holds.
void TPageOrders::StoreType(const std::string &type)
{
    if (CurrentOrderId() == 0)
        return;
    TPgDataSet *o = data_.Orders;
    if (!o->Editing() && !o->Edit())
        return;
    o->FieldByName("orders_type").SetValue(DbValue(type));
    PostOrders();
    static_cast<DbLookupComboBox *>(DBLookupComboboxEh4)->Reload();
}

// Empty text brings back the full item list, other text the filtered one. The query is reopened
// before the call returns, which NewOrderWithItem depends on.
void TPageOrders::sEdit2Change()
{
    const std::string text = Text(sEdit2);
    TPgQuery *q = data_.Q_Dir_det_2;
    q->Close();
    q->ClearParams();
    if (text.empty()) {
        q->SQL().SetText(QDirDet2Sql);
    } else {
        q->SQL().SetText(TOrderBook::ItemListFilterSql);
        q->ParamByName("f").SetAsString(LikeContains(text));
    }
    q->Open();
}

void TPageOrders::Order_List_Add()
{
    const int order = CurrentOrderId();
    TPgDataSet *items = data_.Q_Dir_det_2;
    if (order == 0 || items->IsEmpty())
        return;
    // A line still being edited is posted before the item is added and the lines are reread, so
    // that a quantity just typed is not left pending.
    if (data_.Order_List->Editing())
        data_.Order_List->Post();
    book_->AddItem(order, items->FieldByName("details_id").AsInteger());
    RefreshLines();
}

// Moves the current line to the item the text finds, without filtering the lines.
void TPageOrders::sEdit3Change()
{
    TPgDataSet *lines = data_.Order_List;
    const int order = CurrentOrderId();
    if (order == 0 || lines->IsEmpty())
        return;
    // The search starts from the top: with empty text or no match the first line stays current,
    // not the match of an earlier, shorter text.
    lines->First();
    const std::string text = Text(sEdit3);
    if (text.empty())
        return;
    // A result of 0 means no match; otherwise it is the item's id, which Locate looks up as text.
    if (const int item = book_->FindLine(order, text))
        lines->Locate("order_list_details_id", std::to_string(item));
}

// Puts all lines of the order into the queue and returns true when the book reports them queued;
// sBitBtn5Click starts the queue on that answer. The result is also kept in the window's
// WholeOrder, and is set to false there when queueing fails.
bool TPageOrders::sBitBtn36Click()
{
    const int order = CurrentOrderId();
    if (order == 0)
        return false;
    if (data_.Order_List->Editing())
        data_.Order_List->Post();
    wholeOrderAdded_ = book_->QueueWholeOrder(order) == TOrderBook::Queued;
    window_.WholeOrder = wholeOrderAdded_;
    if (!wholeOrderAdded_)
        return false;
    window_.sPageControlOperations->setCurrentWidget(window_.sTabSheet10);
    RefreshQueueLists();
    return true;
}

void TPageOrders::sBitBtn2Click()
{
    const int order = CurrentOrderId();
    TPgDataSet *lines = data_.Order_List;
    if (order == 0)
        return;
    // The post comes before the check and before the item is read, so the queue is built from the
    // stored line and not from one still being typed.
    if (lines->Editing())
        lines->Post();
    if (!HasLines())
        return;
    // The item comes from the current line, so the row the user stands on decides what is queued.
    const int item = lines->FieldByName("order_list_details_id").AsInteger();
    if (book_->QueueOneLine(order, item) != TOrderBook::Queued)
        return;
    window_.sPageControlOperations->setCurrentWidget(window_.sTabSheet10);
    RefreshQueueLists();
}

// The order is queued before the right to restart is asked, so a user without that right still
// gets the lines into the queue; just the start is left out.
void TPageOrders::sBitBtn5Click()
{
    // The queue starts here only for a group that may use "Возобновить выполнение".
    if (sBitBtn36Click() && window_.MayReach(window_.sBitBtnRestart))
        window_.OrderQueue->sBitBtnRestartClick();
}

// Works on the current row of the orders in progress and identifies the order by its number. An
// empty list is left alone, since the menu can be opened there too.
void TPageOrders::ShiftPriority(bool raise)
{
    TPgDataSet *orders = data_.Q_Queue_Ord_2;
    if (!orders->Active() || orders->IsEmpty())
        return;
    book_->ShiftPriority(orders->FieldByName("queue_orders_num").AsString(), raise);
    RefreshQueueLists();
}

void TPageOrders::N1Click()
{
    ShiftPriority(true);
}

void TPageOrders::N7Click()
{
    ShiftPriority(false);
}

void TPageOrders::DBNavigatoor4sBitBtn6Click()
{
    TPgDataSet *lines = data_.Q_Queue_Ord_1;
    if (!lines->Active() || lines->IsEmpty())
        return;
    // Records count from 0: with 5 lines the last has RecNo 4. This is noted before the deletion,
    // because afterwards the position is lost; the refresh then goes to the new last line.
    const bool last = lines->RecNo() == lines->RecordCount() - 1;
    if (book_->DeleteQueueLine(lines->FieldByName("queue_id").AsInteger()) != TOrderBook::Deleted)
        return;
    RefreshQueueLists(last);
}

// Makes a new order and puts one item into it, for a call from outside the page. It needs the
// number template, because the search is emptied and there is no typed number to give the order.
void TPageOrders::NewOrderWithItem(int64_t barcode)
{
    if (!book_->TemplateConfigured())
        return;
    // The order is made on the page of new operations: a user who may not open it makes none.
    if (!window_.OpenInnerPage(0, window_.sPageControlOperations, window_.sTabSheet9))
        return;
    sEditFindNar->clear();
    BitBtnNewNarClick();
    // With no order chosen there is nothing to add the item to, and the filter of the item list
    // stays as it was.
    if (CurrentOrderId() == 0)
        return;
    // The change of text filters the item list at once. Order_List_Add takes the current row, so
    // the list is set to its first match before the call.
    sEdit2->setText(QString::number(barcode));
    data_.Q_Dir_det_2->First();
    Order_List_Add();
    window_.sPageControlOperations->setCurrentWidget(window_.sTabSheet9);
    window_.update();
}

void TPageOrders::sBitBtn28Click()
{
    if (!print_ || CurrentOrderId() == 0)
        return;
    TPgDataSet *o = data_.Orders;
    // toLongLong gives 0 for a barcode that is empty or not a number, and that 0 is passed on to
    // the label.
    print_(QString::fromStdString(o->FieldByName("orders_barcode").AsString()).toLongLong(),
           "Наряд № " + o->FieldByName("orders_num").AsString());
}

// Makes the page once: without a data module, or when the page is already there, it returns. The
// window is the page's QObject parent and so deletes it.
void TVexa3Main::MakeOrdersPage()
{
    if (!DataModule1 || PageOrders)
        return;
    PageOrders = new TPageOrders(*this, *DataModule1);
    // Attaching the label window is also what makes the barcode button appear; it was hidden when
    // the card was built.
    PageOrders->SetPrintBarcode([this](int64_t barcode, const std::string &text) {
        ShowBarcodeLabel(this, barcode, QString::fromStdString(text));
    });
}
