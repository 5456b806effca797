// The page "Операции" as the operator works it, a row per control: the tab of new
// operations (the order search and its buttons, the card's boxes and label, the item list,
// the lines' navigator and the three queue buttons), the queue tab (its pop-up menu, its
// navigator, title sorting) and the orders journal "Наряды" (its grids and navigators).
// Driven elsewhere with real events, and not repeated here: Enter in the remark and a
// quantity typed into the lines (page_orders_test), the barcode search that shows an order
// in the journal (barcode_windows_test).

#include "data_page_rows.h"
#include "mainwindow/page_orders.h"
#include "mainwindow/user_card_frame.h"
#include "operations/dataset_model.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace mainwindowtest;

namespace
{

// Takes the orders page through its whole round: finding and creating orders, filling in the card
// and its lines, queueing them, reordering the queue and editing the journal. Rows pair a step on
// a control with a check, mostly a query on the database joined with what the grids show. They run
// as one long story: order "Н-3", made in the first table, is deleted in the third, and the queue
// rows added for "2/26" are those the second table moves about. Questions and errors are read from
// the rig's records, while confirmation boxes take their answers from a separate prompt queue.
class OrdersPageRows : public DataPageRows
{
protected:
    TPageOrders &P() { return *W().PageOrders; }
    // What the operator asked last, or "".
    std::string LastQuestion() const { return rig.questions.empty() ? "" : rig.questions.back().Text; }
    // Messages pile up in the rig, so this stays the same until a newer error comes; a match alone
    // does not prove that the current row raised it.
    std::string LastError() const { return rig.errors.empty() ? "" : rig.errors.back().Text; }
    // The text the grid shows in the current row's column.
    static std::string Current(QTableView *grid, int column)
    {
        // Takes only the row from the current index, so the result does not depend on which column
        // the cursor is in.
        return grid->model()->index(grid->currentIndex().row(), column).data().toString().toStdString();
    }
    // Gives the number of queued rows and their states in order of entry, such as "2:В
    // комплектации,В работе". For an order with no rows string_agg is null and makes the whole
    // text null, so the rows that expect an empty queue count directly.
    std::string QueueOf(const char *order)
    {
        return Sql(
            std::string("select count(*) || ':' || string_agg(queue_details_state, ',' order by queue_id) "
                        "from wms.queue where queue_orders_num = '") +
            order + "'");
    }
};

} // namespace

// The order of the rows matters throughout: quantities, queue counts and the current order carry
// over from one row to the next and from one table to the next.
TEST_F(OrdersPageRows, EveryControlOfTheOrdersPage)
{
    ASSERT_NE(W().PageOrders, nullptr);
    TPageOrders &p = P();
    TVexa3Main &w = W();
    QTableView *found = p.DBGridEh15, *items = p.DBGridEh13, *lines = p.DBGridEh11;
    // The navigators are checked up front because the tables call Button() on them while being
    // built, before any row has run.
    ASSERT_NE(p.LinesNavigator, nullptr);
    ASSERT_NE(p.QueueNavigator, nullptr);
    ASSERT_NE(p.OrdersNavigator, nullptr);
    ASSERT_NE(p.JournalLinesNavigator, nullptr);
    // Sets the reply to the rig's questions when the step runs, not when the table is built. It
    // holds until changed: the `true` set for the single line also serves the whole-order button
    // after it.
    const auto answer = [this](bool yes) { return [this, yes] { rig.answer = yes; }; };
    // Serves the confirmation boxes of the delete buttons, which do not look at rig.answer; each
    // deletion that should succeed pushes its own acceptance.
    const auto yesToTheBox = [this] { prompt.PushResult(QDialog::Accepted); };
    // Both halves are needed: the number box could still hold the right text while the card is
    // hidden.
    const auto cardOf = [&p](const char *number) {
        return Holds(
            [&p, number] { return p.CardShown() && p.DBEdit13->text() == QString::fromUtf8(number); });
    };
    // A query tail: each use puts "select" and a column in front of it.
    const std::string order2 = "from wms.orders where orders_num = '2/26'";
    // Ends in an open comparison, so an item id must follow; line2 + "5" picks the line of item 5
    // in order 2.
    const std::string line2 =
        "from wms.order_list where order_list_orders_id = 2 and order_list_details_id = ";

    Run({
        {"Операции", Click(w.sBitBtnMainOperation), nullptr,
         Holds([&w] { return w.sPageControl1->currentWidget() == w.OperationTabSheet; })},
        {"Создать новую операцию", TabClick(w.sPageControlOperations, w.sTabSheet9), nullptr,
         Holds([] { return true; })},
        {"Поиск наряда по номеру: 2/26", TypeInto(p.sEditFindNar, "2/26"), nullptr, cardOf("2/26")},
        {"Х of the search", Click(p.sBitBtnClearNar), nullptr, Holds([&p] {
             // Clearing the search must also close the card and bring back the button for a new
             // order, which the next row presses.
             return p.sEditFindNar->text().isEmpty() && !p.CardShown() && p.BitBtnNewNar->isVisible();
         })},
        {"Создать новый наряд", Click(p.BitBtnNewNar), nullptr,
         [&](int) {
             // The new order takes id 3 and number "Н-3", and the stored counter moves on to 4.
             // Its type is still unset, which coalesce shows as the empty text after the last
             // comma; the next row depends on that.
             return cardOf("Н-3")(0) &&
                    Reads("select orders_num || ',' || orders_user_name || ',' || coalesce(orders_type, '') "
                          "from "
                          "wms.orders where orders_id = 3",
                          "Н-3,Администратор,")(0) &&
                    Reads("select config_val from wms.config where config_propname = 'OrderCounter'", "4")(0);
         }},
        {"Добавить весь состав наряда в очередь комплектации, no type", Click(p.sBitBtn36), nullptr,
         [&](int) {
             // Refusal has two sides: the operator is told why, and no line of the order gets into
             // the queue.
             return LastError() == "Не указан тип наряда!\nДобавление в очередь не выполнено!" &&
                    Reads("select count(*) from wms.queue where queue_orders_num = 'Н-3'", "0")(0);
         }},
        {"Добавить одно наименование в очередь комплектации, no line", Click(p.sBitBtn2), nullptr,
         Reads("select count(*) from wms.queue where queue_orders_num = 'Н-3'", "0")},
        {"title Найдены наряды twice",
         Steps({TypeInto(p.sEditFindNar, "/26"), TitleClick(found, 0), TitleClick(found, 0)}), nullptr,
         Holds([found] { return found->model()->index(0, 0).data().toString() == "2/26"; })},
        {"Найдены наряды: double click",
         Steps({TypeInto(p.sEditFindNar, "/26"), CellDoubleClick(found, 0, "2/26")}), nullptr,
         cardOf("2/26")},
        {"Enter in Номер наряда", Steps({Click(p.DBEdit13), [] { KeyToFocused(Qt::Key_Return); }}), nullptr,
         Holds([&p] {
             // An editable box may hand the focus to its inner line edit, so a child of the box is
             // accepted as well as the box itself.
             QWidget *f = QApplication::focusWidget();
             return f == p.DBLookupComboboxEh3 || p.DBLookupComboboxEh3->isAncestorOf(f);
         })},
        {"Ф.И.О. исполнителя: typed and Enter",
         TypeInto(p.DBLookupComboboxEh3, "Сидоров С.С.", Qt::Key_Return), nullptr,
         [&](int) {
             // The name has to be stored in the order and also be found in the box's own list
             // afterwards.
             return Reads("select orders_executor_name " + order2, "Сидоров С.С.")(0) &&
                    p.DBLookupComboboxEh3->findText(QString::fromUtf8("Сидоров С.С.")) >= 0;
         }},
        {"Ф.И.О. исполнителя: chosen from the list", ChooseInBox(p.DBLookupComboboxEh3, "Иванов И.И."),
         nullptr, Reads("select orders_executor_name " + order2, "Иванов И.И.")},
        {"Тип наряда: Комплектация", ChooseInBox(p.DBLookupComboboxEh4, "Комплектация"), nullptr,
         Reads("select orders_type " + order2, "Комплектация")},
        {"Печать штрих-кода", Printing(Click(p.sBitBtn28)), nullptr, Labelled("Наряд № 2/26|2100000000021")},
        {"Фильтр компл.: SPZ", TypeInto(p.sEdit2, "SPZ"), nullptr,
         Holds([items] { return items->model()->rowCount() == 1; })},
        {"<<", Click(p.sBitBtnAdd), nullptr, Reads("select order_list_details_quantity " + line2 + "5", "1")},
        {"Х of the item filter", Click(p.sBitBtnClearFilter), nullptr,
         Holds([&p, items] { return p.sEdit2->text().isEmpty() && items->model()->rowCount() == 8; })},
        {"title Наименование of the item list", TitleClick(items, 1), nullptr, Holds([items] {
             // The filter was cleared just before, so the sort covers all eight items and not only
             // the one that matched "SPZ".
             return items->model()->index(0, 1).data().toString() == QString::fromUtf8("Болт М12х60");
         })},
        {"title Наименование of the item list again", TitleClick(items, 1), nullptr, Holds([items] {
             // The double click in the next row adds this item again: "<<" gave its line quantity
             // 1, and the second add raises it to 2 instead of making another line.
             return items->model()->index(0, 1).data().toString() == QString::fromUtf8("Ремень SPZ-1250");
         })},
        {"double click in the item list", CellDoubleClick(items, 1, "Ремень SPZ-1250"), nullptr,
         Reads("select order_list_details_quantity " + line2 + "5", "2")},
        {"Поиск наименования: SPZ", TypeInto(p.sEdit3, "SPZ"), nullptr,
         Holds([lines] { return Current(lines, 1) == "Ремень SPZ-1250"; })},
        {"Подтвердить задание в наряде while the cell is typed",
         Steps({TypeInCell(lines, 1, "Ремень SPZ-1250", 2, "5", Qt::Key_unknown),
                Click(p.LinesNavigator->Button(7))}),
         nullptr,
         [&](int) {
             // Qt::Key_unknown stands for no closing key, so the cell editor is still open when
             // the button is clicked. The click must take the typed 5 from the editor and also
             // post the record; Editing() would still be true if the post were left out.
             return Reads("select order_list_details_quantity " + line2 + "5", "5")(0) &&
                    !DataModule1->Order_List->Editing();
         }},
        {"Убрать задание из наряда",
         Steps({CellClick(lines, 1, "Ремень SPZ-1250"), yesToTheBox, Click(p.LinesNavigator->Button(6))}),
         nullptr, Reads("select count(*) " + line2 + "5", "0")},
        {"Добавить весь состав наряда в очередь комплектации", Click(p.sBitBtn36), nullptr,
         [&](int) {
             // The line of item 5 was removed just before, so the order puts a single position
             // into the queue. min() is there because a plain column cannot stand beside count(*)
             // without grouping. The window must also have switched to the queue tab.
             return Reads("select count(*) || ',' || min(queue_oper) from wms.queue where queue_orders_num = "
                          "'2/26'",
                          "1,Комплектация")(0) &&
                    QueueOf("2/26") == "1:В комплектации" &&
                    w.sPageControlOperations->currentWidget() == w.sTabSheet10;
         }},
        {"Добавить весь состав наряда again, Нет",
         Steps({TabClick(w.sPageControlOperations, w.sTabSheet9), answer(false), Click(p.sBitBtn36)}),
         nullptr,
         [&](int) {
             // With the reply "no" the queue must read exactly as before the click; the question
             // text shows that the refusal came from this check for repeats.
             return LastQuestion() == "В очереди уже есть позиции из текущего наряда! Продолжить?" &&
                    QueueOf("2/26") == "1:В комплектации";
         }},
        {"Добавить одно наименование в очередь комплектации",
         Steps({answer(true), CellClick(lines, 1, "Реле 24В"), Click(p.sBitBtn2)}), nullptr,
         [&](int) {
             // A duplicate is allowed after a "yes": the same relay is queued a second time. This
             // button gives its row the state "В работе", unlike the whole-order button, and that
             // row is the one the in-work grid offers for the menu below.
             return LastQuestion() == "В очереди уже есть данная позиция из текущего наряда!" &&
                    QueueOf("2/26") == "2:В комплектации,В работе" &&
                    w.sPageControlOperations->currentWidget() == w.sTabSheet10;
         }},
        {"Добавить весь наряд в очередь комплектации и возобновить выполнение",
         Steps({TabClick(w.sPageControlOperations, w.sTabSheet9), Click(p.sBitBtn5)}), nullptr,
         [&](int) {
             // The third row comes from queueing the whole order once more, again in the state "В
             // комплектации". WholeOrder is checked because it sets this button apart from the
             // plain whole-order one.
             return QueueOf("2/26") == "3:В комплектации,В работе,В комплектации" && w.WholeOrder &&
                    w.sPageControlOperations->currentWidget() == w.sTabSheet10;
         }},
    });

    // The queue tab.
    QTableView *open = p.DBGridEh14, *inWork = p.DBGridEh12;
    // Lists the orders that share the highest priority. A result of just "2/26" means that no
    // other order is level with it; a tie would read like "1/26,2/26".
    const std::string topOrder = "select string_agg(distinct queue_orders_num, ',') from wms.queue where "
                                 "queue_priority = (select max(queue_priority) from wms.queue)";
    // The same test at the other end: an order tied for the lowest priority would appear beside
    // "2/26".
    const std::string bottomOrder = "select string_agg(distinct queue_orders_num, ',') from wms.queue where "
                                    "queue_priority = (select min(queue_priority) from wms.queue)";
    Run({
        {"Поднять приоритет выше всех", CellMenuItem(inWork, 0, "2/26", "Поднять приоритет выше всех"),
         nullptr,
         [&](int) {
             // The query proves what was stored, and the first row of the grid proves that the
             // list was reordered without a press on refresh.
             return Reads(topOrder, "2/26")(0) &&
                    open->model()->index(0, 1).data().toString() == QString::fromUtf8("2/26");
         }},
        {"Уменьшить приоритет ниже всех", CellMenuItem(inWork, 0, "2/26", "Уменьшить приоритет ниже всех"),
         nullptr,
         [&](int) {
             // Once "2/26" has sunk below the rest, "1/26" has to take the top row.
             return Reads(bottomOrder, "2/26")(0) &&
                    open->model()->index(0, 1).data().toString() == QString::fromUtf8("1/26");
         }},
        {"title Наименование копл. ascending", TitleClick(open, 5), nullptr, Holds([open] {
             return open->model()->index(0, 5).data().toString() == QString::fromUtf8("Болт М12х60");
         })},
        {"title Наименование копл. descending", TitleClick(open, 5), nullptr, Holds([open] {
             // The relay on top belongs to order "2/26", so the sort by name overrides the
             // priority order set above.
             return open->model()->index(0, 5).data().toString() == QString::fromUtf8("Реле 24В");
         })},
        {"Удалить задание из очереди комплектации (asks nothing)",
         Steps({answer(false), CellClick(open, 5, "Гайка М12"), Click(p.QueueNavigator->Button(6))}), nullptr,
         [&](int) {
             // The reply is set to "no" on purpose: if the button did ask a question, the deletion
             // would be declined and this count would not be zero. The row count then falls to 5,
             // the starting point for the refresh row.
             return Reads("select count(*) from wms.queue where queue_details_name = 'Гайка М12'", "0")(0) &&
                    open->model()->rowCount() == 5;
         }},
        {"Обновить (queue)",
         Steps({[&] { ASSERT_TRUE(TestDb().Exec("delete from wms.queue where queue_orders_num = '1/26'")); },
                Click(p.QueueNavigator->Button(8))}),
         nullptr, Holds([open, inWork] {
             // The rows of "1/26" were deleted directly in the database, so the fall from 5 rows
             // to 3 shows that refresh rereads the table. The in-work grid is checked too, because
             // the one button has to leave both grids correct.
             return open->model()->rowCount() == 3 && inWork->model()->rowCount() == 1;
         })},
    });

    // The orders journal.
    QTableView *orders = p.DBGridEh9, *journalLines = p.DBGridEh10;
    // Searches by number each time it is called, since a refresh or a sort can move an order to
    // another row.
    const auto rowOf = [orders](const char *number) {
        return RowShowing(orders, 0, QString::fromUtf8(number));
    };
    // The three orders in the first check are "1/26", "2/26" and the "Н-3" created in the first
    // table.
    Run({
        {"Наряды", TabClick(w.sPageControlOperations, w.sTabSheet8), nullptr,
         Holds([orders] { return orders->model()->rowCount() == 3; })},
        {"Исполнитель typed and Enter", TypeInCell(orders, 0, "1/26", 3, "Козлов К.К.", Qt::Key_Return),
         nullptr,
         [&](int) {
             // Enter must finish the edit in the database as well as in the cell, so the dataset
             // may not be left in edit mode.
             return Reads("select orders_executor_name from wms.orders where orders_id = 1",
                          "Козлов К.К.")(0) &&
                    !DataModule1->Orders->Editing();
         }},
        {"Примечание typed and the grid left",
         [&] {
             // TypeInCell and CellClick return steps; the trailing parentheses run them at once.
             // No Enter is sent, so it is the click into the other grid that has to save the
             // remark.
             TypeInCell(orders, 0, "1/26", 5, "срочно", Qt::Key_unknown)();
             CellClick(journalLines, 1, "Болт М12х60")();
         },
         nullptr, Reads("select orders_rem from wms.orders where orders_id = 1", "срочно")},
        {"Количество of a journal line typed and Enter",
         TypeInCell(journalLines, 1, "Гайка М12", 2, "25", Qt::Key_Return), nullptr,
         Reads("select order_list_details_quantity from wms.order_list where order_list_orders_id = 1 and "
               "order_list_details_id = 2",
               "25")},
        {"Удалить (journal lines)",
         Steps({CellClick(journalLines, 1, "Подшипник 6205"), yesToTheBox,
                Click(p.JournalLinesNavigator->Button(6))}),
         nullptr, Reads("select count(*) from wms.order_list where order_list_orders_id = 1", "2")},
        {"title Наименование компл. of the journal twice",
         Steps({TitleClick(journalLines, 1), TitleClick(journalLines, 1)}), nullptr, Holds([journalLines] {
             // The deletion above left two lines, the bolt and the nut; two clicks on the title
             // sort them descending, which puts the nut first.
             return journalLines->model()->index(0, 1).data().toString() == QString::fromUtf8("Гайка М12");
         })},
        {"Обновить (journal lines)",
         Steps({[&] {
                    // Written past the grid, so "x" can show up only after a reread. The ASSERT
                    // returns from this lambda alone, and the refresh click still follows a
                    // failure.
                    ASSERT_TRUE(TestDb().Exec("update wms.order_list set order_list_details_rem = 'x' where "
                                              "order_list_orders_id = 1 and order_list_details_id = 1"));
                },
                Click(p.JournalLinesNavigator->Button(8))}),
         nullptr, Holds([journalLines] {
             // The line is looked up by name because the descending sort moved it off the top; the
             // sign is tested before the row is used, as a negative row means not found.
             const int r = RowShowing(journalLines, 1, QString::fromUtf8("Болт М12х60"));
             return r >= 0 && journalLines->model()->index(r, 3).data().toString() == "x";
         })},
        {"Удалить (orders), Нет", Steps({CellClick(orders, 0, "Н-3"), Click(p.OrdersNavigator->Button(6))}),
         nullptr, Reads("select count(*) from wms.orders", "3")},
        {"Удалить (orders)",
         Steps({CellClick(orders, 0, "Н-3"), yesToTheBox, Click(p.OrdersNavigator->Button(6))}), nullptr,
         Reads("select count(*) from wms.orders where orders_num = 'Н-3'", "0")},
        {"Обновить (orders)",
         Steps({[&] {
                    ASSERT_TRUE(TestDb().Exec("update wms.orders set orders_rem = 'y' where orders_id = 2"));
                },
                Click(p.OrdersNavigator->Button(8))}),
         nullptr, Holds([orders, rowOf] {
             // Column 5 is the remark, the same one that was typed into for order "1/26" above.
             return orders->model()->index(rowOf("2/26"), 5).data().toString() == "y";
         })},
        {"title № наряда descending", Steps({TitleClick(orders, 0), TitleClick(orders, 0)}), nullptr,
         Holds([orders] { return orders->model()->index(0, 0).data().toString() == "2/26"; })},
    });
    // The users card's group box (the same close-up handler): the choice is stored.
    ASSERT_NE(w.UserCard, nullptr);
    // Picking the group is the whole action: no save button follows, yet the user's row must
    // already hold 3, the id of "Наладчики".
    Run({
        {"Пользователи",
         Steps({Click(w.sBitBtnSpravoch), TabClick(w.PageControl1, w.TSUsers),
                CellClick(w.UserCard->DBGridEh1, 0, "Оператор")}),
         nullptr, Holds([] { return true; })},
        {"Группа пользователей chosen", ChooseInBox(w.UserCard->DBLookupComboboxEh2, "Наладчики"), nullptr,
         Reads("select users_group_id from wms.users where users_name = 'Оператор'", "3")},
    });
    // "Добавить НП в наряд" and the orders' add are hidden on the journal: no one presses them.
    EXPECT_TRUE(p.JournalLinesNavigator->Button(5)->isHidden());
    // isHidden() tells whether the button itself was hidden. isVisible() would prove nothing here:
    // the window now shows the users page, so the journal's buttons are out of sight in any case.
    EXPECT_TRUE(p.OrdersNavigator->Button(5)->isHidden());
}
