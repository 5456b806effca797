// The page "Единицы хранения" as the operator works it, a row per control: the list and its
// title sorting, the unit's card (its editors with Enter, the type and category boxes, the
// label, the pallet-number buttons), the units' navigator, and the structure tab (the guarded
// cells of boxes and sections with Enter and leaving, the sections' navigator, "<<", the item
// list's double click and filter, a section's double click to its item).

#include "data_page_rows.h"
#include "mainwindow/page_controls.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_storage_units.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace mainwindowtest;

namespace
{

// Works the storage units page as a table of rows, each with a name, an action on the real widgets
// and a check of what the screen or the database shows afterwards. Two tables run one after the
// other in a single test: the first covers the list, the unit's card and the units' navigator, the
// second the boxes and sections of one unit. Rows build on what earlier rows left behind, such as
// the chosen record, a typed quantity or an added section, so they cannot be reordered or dropped
// freely. The class itself adds shortcuts for reading the newest message and question.
class StorageUnitsRows : public DataPageRows
{
protected:
    // An empty text stands for "no error yet", so a check fails plainly instead of calling back()
    // on an empty vector. Only the newest error is looked at.
    std::string LastError() const { return rig.errors.empty() ? "" : rig.errors.back().Text; }
    std::string LastQuestion() const { return rig.questions.empty() ? "" : rig.questions.back().Text; }
    std::string Unit6(const char *columns) { return Sql(std::string("select ") + columns + " from wms.exes where exes_id = 6"); }
};

} // namespace

// The video event is recorded first because the unit's history needs a row to double click at the
// end of the first table. If recording fails fatally, the test stops there.
TEST_F(StorageUnitsRows, EveryControlOfTheStorageUnitsPage)
{
    // Box 3 of unit 4 holds 4 items of item 8 (14,5 kg each) in its one section (at most 6); the
    // database weighs sections and boxes by what they hold.
    ASSERT_NO_FATAL_FAILURE(RecordAVideoEvent());
    TVexa3Main &w = W();
    // The storage categories are shown where the operative zone is used.
    SetupParams.UseOperative = true;
    // The changed setting reaches the open window only through this call; the rows below need the
    // category box visible.
    w.ApplyFeatureVisibility();
    ASSERT_NE(w.StorageUnitsPage, nullptr);
    TStorageUnitsPage &u = *w.StorageUnitsPage;
    QTableView *list = u.DBGridEh2;
    // Returns a step and does not set the answer itself: the table is built in full before its
    // first row runs, so the reply must change when its row is reached. The flag is captured by
    // value because the outer call has ended by then.
    const auto answer = [this](bool yes) { return [this, yes] { rig.answer = yes; }; };
    // The confirmation of a delete takes its reply from this queue and not from rig.answer. It has
    // to be pushed before the click, and the "Нет" row, which pushes nothing, leaves the unit in
    // place.
    const auto yesToTheBox = [this] { prompt.PushResult(QDialog::Accepted); };
    const auto focusOn = [](QWidget *wd) { return QApplication::focusWidget() == wd; };
    // Both buttons have to be in the asked state, so cargoButtons(false) means both hidden and is
    // not the opposite of cargoButtons(true).
    const auto cargoButtons = [&u](bool shown) {
        return u.sBitBtnGetCargoNumber->isVisible() == shown && u.sBitBtnGetCargoNumberLoading->isVisible() == shown;
    };
    // Widgets are looked up while the table is built, the actions run afterwards in order. Two
    // clicks on the name title sort descending, so "Электрика-1" leads, and the third returns to
    // "Крепёж-1". Enter both stores a field of the card and moves on: short name, full name,
    // category, remark. Unit 6 stays current from its click in the list up to the new unit, so the
    // checks in between name it by its number.
    Run({
        {"Справочники", Click(w.sBitBtnSpravoch), nullptr,
         Holds([&w] { return w.sPageControl1->currentWidget() == w.DirSheet; })},
        {"Единицы хранения", TabClick(w.PageControl1, w.sTabSheet2), nullptr, Holds([] { return true; })},
        {"title Наименование ЕХ twice", Steps({TitleClick(list, 3), TitleClick(list, 3)}), nullptr,
         Holds([list] { return list->model()->index(0, 3).data().toString() == QString::fromUtf8("Электрика-1"); })},
        {"title Наименование ЕХ again", TitleClick(list, 3), nullptr,
         Holds([list] { return list->model()->index(0, 3).data().toString() == QString::fromUtf8("Крепёж-1"); })},
        {"list: a unit on a pallet", CellClick(list, 3, "Электрика-1"), nullptr,
         Holds([&] { return u.DBTextExesId->text() == "3" && cargoButtons(false); })},
        {"list: a unit without a pallet", CellClick(list, 3, "Пустой-1"), nullptr,
         Holds([&] { return u.DBTextExesId->text() == "6" && cargoButtons(true); })},
        {"Краткое наименование ЕХ, Enter", TypeInto(u.DBEditNameEx, "Пустой-2", Qt::Key_Return), nullptr,
         [&](int) { return Reads("select exes_short_name from wms.exes where exes_id = 6", "Пустой-2")(0) &&
                           focusOn(u.DBMemoFullNameEx); }},
        {"Полное наименование ЕХ, Enter", TypeInto(u.DBMemoFullNameEx, "Контейнер № 2", Qt::Key_Return), nullptr,
         [&](int) { return Reads("select exes_name from wms.exes where exes_id = 6", "Контейнер № 2")(0) &&
                           focusOn(u.DBComboBoxStatesNameEx); }},
        {"Enter in Кат. хранения ЕХ", [] { KeyToFocused(Qt::Key_Return); }, nullptr,
         Holds([&] { return focusOn(u.DBMemoRemarkEx); })},
        {"Примечание по ЕХ, Enter", TypeInto(u.DBMemoRemarkEx, "пуст", Qt::Key_Return), nullptr,
         [&](int) { return Reads("select exes_rem from wms.exes where exes_id = 6", "пуст")(0) &&
                           u.DBMemoRemarkEx->toPlainText() == QString::fromUtf8("пуст"); }},
        {"Кат. хранения ЕХ", ChooseInBox(u.DBComboBoxStatesNameEx, "Карантин"), nullptr,
         [&](int) { return Reads("select exes_state from wms.exes where exes_id = 6", "Карантин")(0) && cargoButtons(true); }},
        {"Тип ЕХ, Нет", Steps({answer(false), ArrowClick(u.DBComboBoxTypeEx)}), nullptr,
         [&](int) {
             // The expectations print the text that differed; the returned value is what decides
             // the row. "Нет" has to keep the list closed and the unit's four boxes in the
             // database.
             EXPECT_EQ(LastQuestion(), "При смене типа ЕХ будут удалены все старые ящики и секции!!!");
             EXPECT_FALSE(u.DBComboBoxTypeEx->view()->isVisible());
             return LastQuestion() == "При смене типа ЕХ будут удалены все старые ящики и секции!!!" &&
                    !u.DBComboBoxTypeEx->view()->isVisible() &&
                    Reads("select count(*) from wms.boxes where boxes_exes_id = 6", "4")(0);
         }},
        {"Тип ЕХ: Шкаф", Steps({answer(true), ChooseInBox(u.DBComboBoxTypeEx, "Шкаф")}), nullptr,
         [&](int) {
             // The new type replaces the four old boxes with six of one section each and sets the
             // unit's weight. The join gives an entry per section, so a surplus section would show
             // up as well, and ordering by boxes_int_num keeps the text comparable.
             return Reads("select exes_type || ',' || exes_boxes_quantity || ',' || exes_unit_weight from wms.exes "
                          "where exes_id = 6",
                          "Шкаф,6,85")(0) &&
                    Reads("select string_agg(b.boxes_num || ':' || s.sections_num, ',' order by b.boxes_int_num) "
                          "from wms.boxes b join wms.sections s on s.sections_box_id = b.boxes_id where "
                          "b.boxes_exes_id = 6",
                          "Ящик 1:Секция 1,Ящик 2:Секция 1,Ящик 3:Секция 1,Ящик 4:Секция 1,Ящик 5:Секция 1,"
                          "Ящик 6:Секция 1")(0);
         }},
        {"Печать", Printing(Click(u.sBitBtn10)), nullptr, Labelled("Пустой-2|2000000000060")},
        {"Добавить единицу хранения", Click(u.DBNavigatoor8->Button(5)), nullptr,
         [&](int) {
              // Joining null to a text gives null in SQL, so without coalesce an unset state would
              // blank the whole line. The state is empty because the operative zone is in use. The
              // demo data has six units, so the new one is number 7, and its card comes to the
              // front.
              return Reads("select exes_type || ',' || coalesce(exes_state, '') || ',' || (select count(*) from "
                          "wms.boxes where boxes_exes_id = 7) from wms.exes where exes_id = 7",
                          "Шкаф,,6")(0) &&
                    u.DBTextExesId->text() == "7" && w.sPageControl2->currentWidget() == u.sTabSheet5;
         }},
        {"Подтвердить изменение  единицы хранения",
         Steps({TypeInto(u.DBEditNameEx, "Новая"), Click(u.DBNavigatoor8->Button(7))}), nullptr,
         Reads("select exes_short_name from wms.exes where exes_id = 7", "Новая")},
        {"Удалить единицу хранения, Нет", Click(u.DBNavigatoor8->Button(6)), nullptr,
         Reads("select count(*) from wms.exes", "7")},
        {"Удалить единицу хранения", Steps({yesToTheBox, Click(u.DBNavigatoor8->Button(6))}), nullptr,
         Reads("select count(*) from wms.exes where exes_id = 7", "0")},
        {"Обновить данные по  единицам хранения",
         Steps({[&] { ASSERT_TRUE(TestDb().Exec("update wms.exes set exes_short_name = 'Крепёж-3' where exes_id = 5")); },
                Click(u.DBNavigatoor8->Button(8))}),
         nullptr, Holds([list] { return RowShowing(list, 3, QString::fromUtf8("Крепёж-3")) >= 0; })},
        {"История ЕХ: double click", Steps({CellClick(list, 3, "Пустой-2"), TabClick(w.sPageControl2, u.sTabSheet11),
                                           CellDoubleClick(u.DBGridEh19, 2, "1/26")}),
         nullptr, VideoSearchShown()},
    });

    // The structure of unit 4: box 3 and its section with item 8.
    QTableView *boxes = u.DBGridEh6, *sections = u.DBGridEh5, *items = u.DBGridEh17;
    // These strings are the tails of queries: a row puts the columns it wants in front. The box
    // titled "Ящик 3" has boxes_int_num 2, one less than its title says.
    const std::string box3 = "from wms.boxes where boxes_exes_id = 4 and boxes_int_num = 2";
    // Finds the section by its title, so this tail matches nothing once the refresh row near the
    // end has renamed it to "Секция А". Rows that use it have to come before that.
    const std::string section1 = "from wms.sections s join wms.boxes b on b.boxes_id = s.sections_box_id where "
                                 "b.boxes_exes_id = 4 and b.boxes_int_num = 2 and s.sections_num = 'Секция 1'";
    // Matches no row until "Добавить секцию" has run, and none again after "Удалить секцию", where
    // the count is 0.
    const std::string section2 = "from wms.sections s join wms.boxes b on b.boxes_id = s.sections_box_id where "
                                 "b.boxes_exes_id = 4 and b.boxes_int_num = 2 and s.sections_num = 'Секция 2'";
    // The section starts with 4 items of at most 6, and the rows go on from there: 7 is refused, 5
    // is stored, and the weight limits are then tried against those 5. A cell typed with
    // Key_unknown gets no Enter, so its value has to be stored by leaving the grid or by the
    // navigator's confirm button. The section added later starts with a maximum of 1 item and 72.5
    // kg, the same weight as the box's limit stored in the row before it.
    Run({
        {"Структура ЕХ of Приводы-1", Steps({CellClick(list, 3, "Приводы-1"), TabClick(w.sPageControl2, w.sTabSheet1),
                                             CellClick(boxes, 0, "Ящик 3")}),
         nullptr, Holds([sections] { return sections->model()->rowCount() == 1; })},
        {"Тек. число дет. above MAX число, Enter", TypeInCell(sections, 0, "Секция 1", 5, "7", Qt::Key_Return), nullptr,
         [&](int) {
             // 7 is over the maximum of 6. The refusal has to show in three places: the message,
             // the cell, which is back at 4, and the database, which never got the value.
             return LastError() == "Превышено максимальное число\n НП в секции!\n\nПерераспределите НП..." &&
                    sections->model()->index(0, 5).data().toString() == "4" &&
                    Reads("select sections_details_quantity " + section1, "4")(0);
         }},
        {"Тек. число дет., Enter", TypeInCell(sections, 0, "Секция 1", 5, "5", Qt::Key_Return), nullptr,
         Reads("select sections_details_quantity " + section1, "5")},
        {"MAX число below the quantity, Enter", TypeInCell(sections, 0, "Секция 1", 4, "3", Qt::Key_Return), nullptr,
         [&](int) {
             // The section holds 5 items since the row before, so a maximum of 3 is refused and
             // the old 6 stays.
             return LastError() == "В секции уже содержится \nбольшее число НП!\n\nВведено некорректное значение..." &&
                    Reads("select sections_details_max_quantity " + section1, "6")(0);
         }},
        {"MAX вес of the section, Enter", TypeInCell(sections, 0, "Секция 1", 2, "90", Qt::Key_Return), nullptr,
         Reads("select sections_max_weight " + section1, "90")},
        {"MAX вес of the box below its weight (5 x 14,5 kg), Enter", TypeInCell(boxes, 0, "Ящик 3", 1, "72", Qt::Key_Return),
         nullptr,
         [&](int) {
             // 5 x 14,5 = 72,5 kg lie in the box, so 72 is refused and the limit stays at 150. The
             // next row enters exactly 72,5, which is accepted; it is typed with a comma and comes
             // back from SQL with a point.
             return LastError() == "В ящике содержится больший вес НП!\n\nВведено некорректное значение..." &&
                    Reads("select boxes_max_weight " + box3, "150")(0);
         }},
        {"MAX вес of the box, the grid left", Steps({TypeInCell(boxes, 0, "Ящик 3", 1, "72,5", Qt::Key_unknown),
                                                     CellClick(items, 0, "Реле 24В")}),
         nullptr, Reads("select boxes_max_weight " + box3, "72.5")},
        {"Добавить секцию", Steps({CellClick(boxes, 0, "Ящик 3"), Click(u.DBNavigatoor9->Button(5))}), nullptr,
         Reads("select sections_details_max_quantity || ',' || sections_max_weight || ',' || sections_exe_id " + section2,
               "1,72.5,4")},
        {"<<", Steps({CellClick(sections, 0, "Секция 2"), CellClick(items, 0, "Реле 24В"), Click(u.sBitBtn3)}), nullptr,
         Reads("select sections_details_id || ',' || sections_details_name " + section2, "7,Реле 24В")},
        {"double click in the item list, Нет",
         Steps({answer(false), CellDoubleClick(items, 0, "Гайка М12")}), nullptr,
         [&](int) {
             // "<<" has put item 7 into the section, so taking another item means replacing it,
             // which is asked first. "Нет" keeps item 7; the next row repeats the double click
             // with yes and gets item 2.
             return LastQuestion() == "Внимание! Секция уже содержит другую НП!\nДействительно заменить НП?" &&
                    Reads("select sections_details_id " + section2, "7")(0);
         }},
        {"double click in the item list", Steps({answer(true), CellDoubleClick(items, 0, "Гайка М12")}), nullptr,
         Reads("select sections_details_id || ',' || sections_details_name " + section2, "2,Гайка М12")},
        {"Фильтр", TypeInto(u.sEdit5, "SPZ"), nullptr,
         Holds([items] { return items->model()->rowCount() == 1 &&
                                items->model()->index(0, 0).data().toString() == QString::fromUtf8("Ремень SPZ-1250"); })},
        {"Х", Click(u.sButton3), nullptr,
         Holds([&u, items] { return u.sEdit5->text().isEmpty() && items->model()->rowCount() == 8; })},
        {"Подтвердить изменение секции while the cell is typed",
         Steps({TypeInCell(sections, 0, "Секция 2", 4, "3", Qt::Key_unknown), Click(u.DBNavigatoor9->Button(7))}),
         nullptr, Reads("select sections_details_max_quantity " + section2, "3")},
        {"Удалить секцию", Steps({CellClick(sections, 0, "Секция 2"), yesToTheBox, Click(u.DBNavigatoor9->Button(6))}),
         nullptr, Reads("select count(*) " + section2, "0")},
        {"Обновить данные по секциям",
         Steps({[&] {
                    // Renamed by SQL behind the page's back, so the grid can show the new title
                    // only if the refresh button really reads the data again. The next row then
                    // finds the section by that title.
                    ASSERT_TRUE(TestDb().Exec("update wms.sections set sections_num = 'Секция А' where "
                                              "sections_details_id = 8"));
                },
                Click(u.DBNavigatoor9->Button(8))}),
         nullptr, Holds([sections] { return RowShowing(sections, 0, QString::fromUtf8("Секция А")) >= 0; })},
        {"double click on a section", CellDoubleClick(sections, 0, "Секция А"), nullptr,
         Holds([&w] {
             // The section holds item 8, so the double click has to bring the nomenclature tab to
             // the front and make that item current in Details; the tab alone would not show that
             // the right item was found.
             return w.PageControl1->currentWidget() == w.sTabSheet3 &&
                    DataModule1->Details->FieldByName("details_id").AsString() == "8";
         })},
    });
}
