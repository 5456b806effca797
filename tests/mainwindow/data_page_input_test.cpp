// What an operator types and chooses on the data pages, and what the grids then show:
// the users page after a new user, the orders page before and after an order is chosen,
// a value still open in a cell when a navigator button is pressed, and values a column
// cannot hold. Every act is a real click or key on the window the administrator works.

#include "data_page_rows.h"
#include "logon_fixture.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_orders.h"
#include "mainwindow/page_storage_units.h"
#include "mainwindow/user_card_frame.h"
#include "mainwindow/user_rights_frame.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "support/wait_scale.h"

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace mainwindowtest;

namespace
{

class DataPageInput : public DataPageRows
{
protected:
    TPageOrders &P() { return *W().PageOrders; }
    // The texts of the boxes shown since `from`.
    std::vector<std::string> BoxesSince(size_t from) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < rig.reports.Boxes.size(); ++i)
            out.push_back(rig.reports.Boxes[i].Text);
        return out;
    }
    // The text the grid's highlighted row shows in that column ("" when no row is).
    static QString Highlighted(QTableView *grid, int column)
    {
        const QModelIndex cur = grid->currentIndex();
        if (!cur.isValid() || !grid->selectionModel()->isSelected(cur))
            return {};
        return grid->model()->index(cur.row(), column).data().toString();
    }
};

} // namespace

// After "Добавить пользователя" and the name and password each ended by Enter, the grid
// highlights the new user, the one the card shows and "Удалить" deletes; the question
// names him.
TEST_F(DataPageInput, TheUsersGridHighlightsTheNewUserAndTheDeleteNamesHim)
{
    TVexa3Main &w = W();
    ASSERT_NE(w.UserCard, nullptr);
    TUserCardFrame &card = *w.UserCard;
    TDBNavigatoor *nav = card.DBNavigatoor7;
    Run({
        {"Пользователи", Steps({Click(w.sBitBtnSpravoch), TabClick(w.PageControl1, w.TSUsers)}), nullptr,
         Holds([&card] { return Highlighted(card.DBGridEh1, 0) == QString::fromUtf8("Администратор"); })},
        {"Добавить пользователя", Click(nav->Button(5)), nullptr,
         Reads("select count(*) from wms.users", "4")},
        {"Имя пользователя and Enter", TypeInto(card.DBEdit1, "Петров П.П.", Qt::Key_Return), nullptr,
         [&](int) {
             return Reads("select count(*) from wms.users where users_name = 'Петров П.П.'", "1")(0) &&
                    Holds([&card] {
                        return Highlighted(card.DBGridEh1, 0) == QString::fromUtf8("Петров П.П.") &&
                               card.DBEdit1->text() == QString::fromUtf8("Петров П.П.");
                    })(0);
         }},
        {"Пароль and Enter", TypeInto(card.DBEdit2, "petrov", Qt::Key_Return), nullptr,
         [&](int) {
             return Reads("select users_pass like '$argon2id$%' from wms.users where users_name = 'Петров "
                          "П.П.'",
                          "t")(0) &&
                    Holds([&card] {
                        return Highlighted(card.DBGridEh1, 0) == QString::fromUtf8("Петров П.П.");
                    })(0);
         }},
        {"Удалить пользователя, Да",
         Steps({[this] { prompt.PushResult(QDialog::Accepted); }, Click(nav->Button(6))}), nullptr,
         [&](int) {
             const bool named =
                 !prompt.History().empty() &&
                 prompt.History().back().text ==
                     QString::fromUtf8("Внимание! Действительно удалить запись?\n\"Петров П.П.\"");
             EXPECT_TRUE(named) << (prompt.History().empty() ? std::string("nothing asked")
                                                             : prompt.History().back().text.toStdString());
             return named && Reads("select string_agg(users_name, ',' order by users_id) from wms.users",
                                   "Администратор,Оператор,Наладчик")(0);
         }},
    });
}

// With no order chosen the found orders highlight none and the lines grid shows no order's
// lines, whatever order the journal left current; a click on a found order chooses it. An
// order without lines is not put into the queue silently.
TEST_F(DataPageInput, TheOrderGridsShowTheChosenOrderOrNone)
{
    TVexa3Main &w = W();
    TPageOrders &p = P();
    QTableView *found = p.DBGridEh15, *lines = p.DBGridEh11;
    Run({
        {"Операции, Наряды, 2/26",
         Steps({Click(w.sBitBtnMainOperation), TabClick(w.sPageControlOperations, w.sTabSheet8),
                CellClick(p.DBGridEh9, 0, "2/26")}),
         nullptr, Holds([] { return DataModule1->Orders->FieldByName("orders_num").AsString() == "2/26"; })},
        {"Создать новую операцию", TabClick(w.sPageControlOperations, w.sTabSheet9), nullptr,
         [&](int) {
             EXPECT_FALSE(p.CardShown());
             EXPECT_EQ(Highlighted(found, 0).toStdString(), "");
             EXPECT_EQ(lines->model()->rowCount(), 0);
             EXPECT_FALSE(p.sBitBtn36->isEnabled());
             return !p.CardShown() && Highlighted(found, 0).isEmpty() && lines->model()->rowCount() == 0;
         }},
        {"a click on 1/26 in the found orders", CellClick(found, 0, "1/26"), nullptr,
         [&](int) {
             return p.CardShown() && p.DBEdit13->text() == "1/26" && Highlighted(found, 0) == "1/26" &&
                    lines->model()->rowCount() == 3 &&
                    RowShowing(lines, 1, QString::fromUtf8("Болт М12х60")) >= 0;
         }},
        {"Создать новый наряд, its type",
         Steps({Click(p.sBitBtnClearNar), Click(p.BitBtnNewNar),
                ChooseInBox(p.DBLookupComboboxEh4, "Комплектация")}),
         nullptr,
         [&](int) {
             return p.CardShown() && p.DBEdit13->text() == QString::fromUtf8("Н-3") &&
                    Highlighted(found, 0) == QString::fromUtf8("Н-3") && lines->model()->rowCount() == 0;
         }},
        {"Добавить весь состав наряда with no line", Click(p.sBitBtn36), nullptr,
         [&](int) {
             const bool told = !rig.errors.empty() &&
                               rig.errors.back().Text ==
                                   "В наряде нет ни одной позиции!\nДобавление в очередь не выполнено!";
             EXPECT_TRUE(told) << (rig.errors.empty() ? std::string("nothing said") : rig.errors.back().Text);
             return told && w.sPageControlOperations->currentWidget() == w.sTabSheet9 &&
                    Reads("select count(*) from wms.queue where queue_orders_num = 'Н-3'", "0")(0);
         }},
        {"Добавить одно наименование with no line", Click(p.sBitBtn2), nullptr,
         [&](int) {
             return rig.errors.size() >= 2 &&
                    rig.errors.back().Text ==
                        "В наряде нет ни одной позиции!\nДобавление в очередь не выполнено!" &&
                    rig.errors[rig.errors.size() - 2].Text == rig.errors.back().Text;
         }},
    });
}

// A value typed into a card's field and left with Tab (or a click elsewhere) is stored, as its
// Enter stores it: the order's executor and remark, an item's, a storage unit's and a user's name.
TEST_F(DataPageInput, AFieldLeftWithTabOrAClickStoresWhatWasTypedInIt)
{
    TVexa3Main &w = W();
    TPageOrders &p = P();
    ASSERT_NE(w.NomenclaturePage, nullptr);
    ASSERT_NE(w.StorageUnitsPage, nullptr);
    ASSERT_NE(w.UserCard, nullptr);
    // The current row's value of that field, as the database holds it.
    auto stored = [this](const char *table, const char *field, const char *key, TPgDataSet *ds,
                         const char *expected) -> std::function<bool(int)> {
        return [this, table, field, key, ds, expected](int) {
            const std::string id = ds->FieldByName(key).AsString();
            return Reads(std::string("select ") + field + " from wms." + table + " where " + key + " = " + id,
                         expected)(0) &&
                   !ds->Editing();
        };
    };
    Run({
        {"Операции, Создать новую операцию, 2/26",
         Steps({Click(w.sBitBtnMainOperation), TabClick(w.sPageControlOperations, w.sTabSheet9),
                TypeInto(p.sEditFindNar, "2/26")}),
         nullptr, Holds([&p] { return p.CardShown(); })},
        {"Ф.И.О. исполнителя, Tab", TypeInto(p.DBLookupComboboxEh3, "Петров П.П.", Qt::Key_Tab), nullptr,
         Reads("select orders_executor_name from wms.orders where orders_num = '2/26'", "Петров П.П.")},
        {"Примечание по наряду, a click on Поиск наименования",
         Steps({TypeInto(p.DBMemo1, "срочно"), Click(p.sEdit3)}), nullptr,
         Reads("select orders_rem from wms.orders where orders_num = '2/26'", "срочно")},
        {"Справочники, Номенклатура", Steps({Click(w.sBitBtnSpravoch), TabClick(w.PageControl1, w.sTabSheet3)}),
         nullptr, Holds([] { return DataModule1->Details->RecNo() >= 0; })},
        {"Наименование, Tab", TypeInto(w.NomenclaturePage->DBEditDetailsName, "Болт М10", Qt::Key_Tab), nullptr,
         stored("details", "details_short_name", "details_id", DataModule1->Details, "Болт М10")},
        {"Единицы хранения", TabClick(w.PageControl1, w.sTabSheet2), nullptr,
         Holds([] { return DataModule1->Exes->RecNo() >= 0; })},
        {"Наименование ЕХ, Tab", TypeInto(w.StorageUnitsPage->DBEditNameEx, "Стеллаж 9", Qt::Key_Tab), nullptr,
         stored("exes", "exes_short_name", "exes_id", DataModule1->Exes, "Стеллаж 9")},
        {"Пользователи", TabClick(w.PageControl1, w.TSUsers), nullptr,
         Holds([] { return DataModule1->Users->RecNo() >= 0; })},
        {"Имя пользователя, Tab", TypeInto(w.UserCard->DBEdit1, "Петров П.П.", Qt::Key_Tab), nullptr,
         stored("users", "users_name", "users_id", DataModule1->Users, "Петров П.П.")},
    });
}

namespace
{

// The rights page's frame alone, on its data module: nothing around its navigators takes
// the focus of a click, so a cell's editor is still open when a button is pressed.
class GroupsFrameInput : public vexa3::test::LogonDbTest
{
protected:
    std::string Sql(const std::string &sql) { return TestDb().Value(sql); }
};

} // namespace

// A value typed into a cell and not yet ended by Enter is stored by the navigator's
// confirm, in either grid of the frame.
TEST_F(GroupsFrameInput, EachNavigatorStoresTheValueStillOpenInItsGrid)
{
    TUserGroupsFrame g(nullptr, dm.get());
    g.resize(900, 500);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g, vexa3::test::WindowWaitMs));
    ASSERT_TRUE(vexa3::test::FocusBackTo(&g));
    const auto reads = [this](std::string sql, std::string expected) {
        return [this, sql, expected](int) {
            EXPECT_EQ(Sql(sql), expected) << sql;
            return Sql(sql) == expected;
        };
    };
    devicesetuptest::RunControlRows(
        {
            {"Группа typed, Подтвердить",
             Steps({TypeInCell(g.DBGridEh7, 0, "Наладчики", 0, "Наладчики смены", Qt::Key_unknown),
                    Click(g.DBNavigatoor5->Button(7))}),
             nullptr,
             reads("select users_group_name from wms.users_group where users_group_id = 3",
                   "Наладчики смены")},
            {"Раздел typed, Подтвердить",
             Steps({CellClick(g.DBGridEh7, 0, "Наладчики смены"),
                    TypeInCell(g.DBGridEh8, 0, "Пользователи", 0, "Пользователи склада", Qt::Key_unknown),
                    Click(g.DBNavigatoor6->Button(7))}),
             nullptr,
             reads("select users_group_taboo_compcaption from wms.users_group_taboo where "
                   "users_group_taboo_group_id = 3 and users_group_taboo_compname = 'TSUsers'",
                   "Пользователи склада")},
        },
        [] { return true; }, [](const char *) { return 0; });
}

// A value the column cannot hold never reaches the database: the operator is told in
// Russian what is wrong, once, and the cell keeps the stored value; a value the server
// itself refuses is told in Russian, once, too.
TEST_F(DataPageInput, ACellIsCheckedByItsTypeAndToldOnceInRussian)
{
    TVexa3Main &w = W();
    TPageOrders &p = P();
    QTableView *lines = p.DBGridEh11;
    const std::string quantity =
        "select order_list_details_quantity from wms.order_list where order_list_orders_id = 1 and "
        "order_list_details_id = 2";
    Run({{"Операции, 1/26",
          Steps({Click(w.sBitBtnMainOperation), TabClick(w.sPageControlOperations, w.sTabSheet9),
                 TypeInto(p.sEditFindNar, "1/26")}),
          nullptr, Holds([&p] { return p.CardShown() && p.DBEdit13->text() == "1/26"; })}});
    const std::string stored = Sql(quantity);
    ASSERT_FALSE(stored.empty());

    struct Case {
        const char *typed;
        const char *told;
    };
    const Case cases[] = {
        {"abc", "В поле \"Количество\" должно быть целое число."},
        {"2,5", "В поле \"Количество\" должно быть целое число."},
        {"99999999999", "В поле \"Количество\" должно быть целое число от -2147483648 до 2147483647."},
        {"", "Поле \"Количество\" должно быть заполнено."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t before = rig.reports.Boxes.size();
        if (*c.typed) {
            TypeInCell(lines, 1, "Гайка М12", 2, QString::fromUtf8(c.typed), Qt::Key_Return)();
        } else {
            // The cell emptied: its editor opened with F2, its text deleted, then Enter.
            Settle();
            QPoint at;
            ASSERT_TRUE(CellOf(lines, 1, "Гайка М12", 2, at));
            QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, at);
            QTest::keyClick(lines, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            ASSERT_TRUE(editor != lines && lines->viewport()->isAncestorOf(editor));
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        CellClick(lines, 1, "Болт М12х60")();
        EXPECT_EQ(BoxesSince(before), std::vector<std::string>{c.told});
        EXPECT_EQ(Sql(quantity), stored);
        const int row = RowShowing(lines, 1, QString::fromUtf8("Гайка М12"));
        ASSERT_GE(row, 0);
        EXPECT_EQ(lines->model()->index(row, 2).data().toString().toStdString(), stored);
    }

    // Below the column's check: the server refuses it, the operator reads why once.
    size_t before = rig.reports.Boxes.size();
    TypeInCell(lines, 1, "Гайка М12", 2, "-1", Qt::Key_Return)();
    TypeInto(p.sEdit3, "")(); // the grid left: the record is posted once more
    EXPECT_EQ(BoxesSince(before),
              std::vector<std::string>{"Значение вне допустимых пределов.\nЗапись не сохранена."});
    EXPECT_EQ(Sql(quantity), stored);

    before = rig.reports.Boxes.size();
    TypeInCell(lines, 1, "Гайка М12", 2, "5", Qt::Key_Return)();
    EXPECT_EQ(Sql(quantity), "5");
    EXPECT_TRUE(BoxesSince(before).empty());

    // A text longer than its column, in the orders journal.
    before = rig.reports.Boxes.size();
    TabClick(w.sPageControlOperations, w.sTabSheet8)();
    TypeInCell(p.DBGridEh9, 0, "1/26", 3, QString(70, QChar(0x0416)), Qt::Key_Return)();
    EXPECT_EQ(BoxesSince(before),
              std::vector<std::string>{"В поле \"Исполнитель\" помещается не более 64 символов."});
    EXPECT_EQ(Sql("select orders_executor_name from wms.orders where orders_id = 1"), "Иванов И.И.");
}
