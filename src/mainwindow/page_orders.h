#pragma once

// The page "Операции" of the main window: the tab "Создать новую операцию" (find
// or create an order, its card, its lines, the item list, the order or one line
// into the queue) and the tab "Очередь выполнения операций" (the open queue
// lines, the orders in the queue with their priority, deleting a line). The
// work is done by TOrderBook; the page shows the data module's datasets and
// asks its questions through the main window's boxes.

#include "operations/order_book.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class DataSetModel;
class TDataModule1;
class TDBNavigatoor;
class TPgDataSet;
class TVexa3Main;

class TPageOrders : public QObject
{
    Q_OBJECT
public:
    // Builds the two tabs into the window's sTabSheet9 and sTabSheet10 and binds
    // their grids to the data module's datasets.
    TPageOrders(TVexa3Main &window, TDataModule1 &data);
    ~TPageOrders() override;

    // ---- handlers (the names of the page's events) ----
    void BitBtnNewNarClick();
    void sEditFindNarChange();
    void sBitBtnClearNarClick();
    void DBGridEh15DblClick();
    // Enter in the card: posts it (the boxes of a missing or taken number), then
    // the focus goes to `next` when given.
    bool PostCard(QWidget *next = nullptr);
    // Enter in the executor box: stores the typed name.
    void StoreExecutor(const std::string &name);
    // What was typed on the card and not yet stored (the executor, the remark), stored
    // as its Enter stores it: the focus leaving a field, another order chosen.
    void StoreCardEdits();
    // The type box closed on a choice.
    void StoreType(const std::string &type);
    void sEdit2Change();
    void Order_List_Add();
    void sEdit3Change();
    // True when the whole order went into the queue.
    bool sBitBtn36Click();
    void sBitBtn2Click();
    void sBitBtn5Click();
    void N1Click();
    void N7Click();
    void DBNavigatoor4sBitBtn6Click();
    // The nomenclature list's double click: a new order holding that item.
    void NewOrderWithItem(int64_t barcode);
    void sBitBtn28Click();

    // The barcode label window, when it exists: prints the order's barcode with
    // its text. While it is not set the button "Печать штрих-кода" stays hidden.
    void SetPrintBarcode(std::function<void(int64_t barcode, const std::string &text)> print);

    // The order shown in the card (0 when none).
    int CurrentOrderId() const;
    bool CardShown() const;

    TOrderBook &Book() { return *book_; }

    // Widgets, by their component names.
    QLineEdit *sEditFindNar, *sEdit2, *sEdit3;
    QPushButton *sBitBtnClearNar, *BitBtnNewNar, *sBitBtnClearFilter, *sBitBtnAdd, *sBitBtn28, *sBitBtn36,
        *sBitBtn2, *sBitBtn5;
    QTableView *DBGridEh15, *DBGridEh11, *DBGridEh13, *DBGridEh14, *DBGridEh12;
    // The orders journal ("Наряды"): the orders and the current order's lines.
    QTableView *DBGridEh9, *DBGridEh10;
    QFrame *sPanelOrderCard;
    QLineEdit *DBEdit13;
    QLabel *DBTextBarcode;
    QComboBox *DBLookupComboboxEh3, *DBLookupComboboxEh4;
    QPlainTextEdit *DBMemo1;
    QMenu *PopupMenuQueue;
    TDBNavigatoor *LinesNavigator = nullptr, *QueueNavigator = nullptr, *OrdersNavigator = nullptr,
                  *JournalLinesNavigator = nullptr;

private:
    void BuildOrderTab(QWidget *tab);
    void BuildQueueTab(QWidget *tab);
    void BuildJournalTab(QWidget *tab);
    void ShowCard(bool shown);
    // The found orders highlight the order the card shows, or none.
    void ShowFoundHighlight();
    // A click on a found order shows it, as its number typed would.
    void ChooseFound(int row);
    // The order has lines to put into the queue; otherwise the operator is told.
    bool HasLines();
    void LoadCard();
    void ReloadExecutors();
    void RefreshQueueLists(bool toLast = false);
    void RefreshLines();
    bool PostOrders();
    void ShowPostError(const std::string &sqlState);
    void ShiftPriority(bool raise);
    bool Ask(const std::string &text, const std::string &caption);
    void Error(const std::string &text, const std::string &caption);

    TVexa3Main &window_;
    TDataModule1 &data_;
    std::unique_ptr<TOrderBook> book_;
    std::function<void(int64_t, const std::string &)> print_;
    bool loadingCard_ = false;
    bool executorTyped_ = false; // the executor's box holds a text typed and not yet stored
    // The whole-order action's flag: the last whole order went into the queue.
    bool wholeOrderAdded_ = false;
};
