// The page "Номенклатурные позиции" as the operator works it, a row per control: the list (a
// click, title sorting, a double click that starts an order), the navigator, a placement
// row's double click; and the item's card, whose rows run once on this page and once on
// "Движение заготовок", where the same card serves the same item records.
// Driven elsewhere with real events, and not repeated here: the filter and its "Х", a group
// typed into the group box with Enter, the list and the buttons of "Движение заготовок"
// (storage_pages_test).

#include "data_page_rows.h"
#include "mainwindow/page_blank_moves.h"
#include "mainwindow/page_controls.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_storage_units.h"
#include "model/setup_params.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

using namespace mainwindowtest;

namespace
{

// Works the item list, its placements and the item card through tables of rows, each naming a
// control, giving the step that works it and a check of the result. One builder makes the card's
// rows from a set of controls, an item id and a tag, so the same checks run on two pages, against
// items 5 and 6. The file dialog and the opening of documents are replaced by hooks that share the
// fixture's fields: a step sets the path to hand back, and checks read the title asked and the
// path opened. Rows must stay in order, since they work on the selection, tab and database
// contents left by those before.
class NomenclatureRows : public DataPageRows
{
protected:
    void SetUp() override
    {
        DataPageRows::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function only, so it is
        // looked for here before the window is used.
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_NE(W().NomenclaturePage, nullptr);
        // The wrapper stops SetUp if the helper fails fatally; a plain call would let it go on
        // with the event half recorded.
        ASSERT_NO_FATAL_FAILURE(RecordAVideoEvent());
        ASSERT_NE(W().BlankMovesPage, nullptr);
        // The storage categories are shown where the operative zone is used.
        SetupParams.UseOperative = true;
        // Both flags are set before ApplyFeatureVisibility runs, so that the call works from the
        // new values.
        SetupParams.MoveZag = true;
        W().ApplyFeatureVisibility();
        // Takes the place of the file dialog. `chosen` is read when the page asks, so a step can
        // set it just before its click; an empty string plays the cancelled dialog.
        Items().ChooseFile = [this](const QString &title, const QString &, const QString &) {
            asked = title.toStdString();
            return chosen;
        };
        // Keeps the local path instead of launching a viewer, and returns true as a successful
        // open would.
        W().Services.ShellOpen = [this](const QUrl &u) {
            opened = u.toLocalFile().toStdString();
            return true;
        };
    }
    TNomenclaturePage &Items() { return *W().NomenclaturePage; }
    // `column` is pasted into the query as it stands, so it may be any SQL expression; `id` must
    // be a plain number.
    std::string Item(const std::string &column, const char *id)
    {
        return Sql("select " + column + " from wms.details where details_id = " + id);
    }
    // The card's controls on the current item `id`; `tag` makes each page's typed values its own.
    std::vector<ControlRow> CardRows(const TNomenclatureCard &c, const char *id, const std::string &tag)
    {
        const auto focusOn = [](QWidget *wd) { return QApplication::focusWidget() == wd; };
        const std::string doc = rig.Folder() + "doc" + tag + ".pdf",
                          draw = rig.Folder() + "draw" + tag + ".dxf";
        // Both files are created, empty, so that the paths the rows choose and later open name
        // real files.
        for (const std::string &f : {doc, draw}) {
            QFile file(QString::fromStdString(f));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Returns a step and does not assign at once: the whole table is built before its first
        // row runs, so a direct assignment would leave the last path in force for every row.
        const auto choose = [this](std::string path) {
            return [this, path] { chosen = QString::fromStdString(path); };
        };
        // The check runs after this function has returned, so the strings are captured by value.
        // `id` is captured as a pointer and must outlive the rows; the callers pass literals.
        const auto stored = [this, id](std::string column, std::string value) {
            return [this, id, column, value](int) {
                return Reads("select " + column + " from wms.details where details_id = " + id, value)(0);
            };
        };
        const std::string name = "Имя" + tag, full = "Полное " + tag, note = "заметка " + tag;
        // Enter in the short name must both store it and move the focus to the full name, and
        // Enter there must move it to the storage category. The `[=]` checks copy the whole card
        // structure, though `c` is a reference, so they stay valid after the return. The weight is
        // typed with a decimal comma, "1,25", and read back from the database as "1.25".
        return {
            {"Тип НП chosen", ChooseInBox(c.Type, "Электрика"), nullptr, stored("details_type", "Электрика")},
            {"Группа НП chosen", ChooseInBox(c.Group, "Реле"), nullptr, stored("details_group", "Реле")},
            {"Краткое наименование НП, Enter", TypeInto(c.Name, QString::fromStdString(name), Qt::Key_Return),
             nullptr, [=](int) { return stored("details_short_name", name)(0) && focusOn(c.NameFull); }},
            {"Полное наименование НП, Enter",
             TypeInto(c.NameFull, QString::fromStdString(full), Qt::Key_Return), nullptr,
             [=](int) { return stored("details_name", full)(0) && focusOn(c.Source); }},
            {"Вес НП, Enter", TypeInto(c.Weight, "1,25", Qt::Key_Return), nullptr,
             stored("details_weight", "1.25")},
            {"Категория хранения chosen", ChooseInBox(c.Source, "Карантин"), nullptr,
             stored("details_state", "Карантин")},
            {"Примечание по НП, Enter", TypeInto(c.Remark, QString::fromStdString(note), Qt::Key_Return),
             nullptr,
             [=](int) {
                 // The second half shows that Enter in this multi-line box confirms the note and
                 // leaves no line break in it.
                 return stored("details_rem", note)(0) &&
                        c.Remark->toPlainText() == QString::fromStdString(note);
             }},
            {"... of Документация", Steps({choose(doc), Click(c.SelectDoc)}), nullptr,
             [=, this](int) {
                 return asked == "Выбор документа для номенклатурной позиции" &&
                        stored("details_doc", doc)(0);
             }},
            {"Открыть of Документация", Click(c.DocOpen), nullptr, [=, this](int) { return opened == doc; }},
            {"... of Чертежи, cancelled", Steps({choose(""), Click(c.SelectDraw)}), nullptr,
             [=, this](int) {
                 // Runs before a drawing is chosen, so an empty column means that cancelling
                 // stored nothing; coalesce lets null and '' both count as empty.
                 return asked == "Выбор чертежа для номенклатурной позиции" &&
                        stored("coalesce(details_chart, '')", "")(0);
             }},
            {"... of Чертежи", Steps({choose(draw), Click(c.SelectDraw)}), nullptr,
             stored("details_chart", draw)},
            {"Открыть of Чертежи", Click(c.DrawOpen), nullptr, [=, this](int) { return opened == draw; }},
            {"Печать", Printing(Click(c.PrintBar)), nullptr,
             [=, this](int) { return Labelled(full + "|" + Item("details_barcode", id))(0); }},
        };
    }

    // The path the next file request gets; it stays in force until another step changes it.
    QString chosen;
    // Last dialog title and last opened path. Neither is cleared between rows.
    std::string asked, opened;
};

} // namespace

// Navigator buttons are addressed by index: 5 adds, 6 deletes, 7 confirms and 8 refreshes.
TEST_F(NomenclatureRows, EveryControlOfTheNomenclaturePageAndItsCard)
{
    TVexa3Main &w = W();
    TNomenclaturePage &n = Items();
    QTableView *list = n.DBGridEh3, *placed = n.DBGridEh4;
    auto *tabs = qobject_cast<QTabWidget *>(n.sPageControl4);
    ASSERT_NE(tabs, nullptr);
    // Queues an acceptance for the next box. The "Нет" row queues nothing and expects the item to
    // be kept.
    const auto yesToTheBox = [this] { prompt.PushResult(QDialog::Accepted); };
    Run({
        {"Справочники", Click(w.sBitBtnSpravoch), nullptr,
         Holds([&w] { return w.sPageControl1->currentWidget() == w.DirSheet; })},
        {"Номенклатурные позиции", TabClick(w.PageControl1, w.sTabSheet3), nullptr,
         Holds([] { return true; })},
        {"title Наименование", TitleClick(list, 2), nullptr, Holds([list] {
             // The first click on the title sorts ascending; the second, in the next row, turns
             // the order round and brings "Ремень SPZ-1250" to the top.
             return list->model()->index(0, 2).data().toString() == QString::fromUtf8("Болт М12х60");
         })},
        {"title Наименование again", TitleClick(list, 2), nullptr, Holds([list] {
             return list->model()->index(0, 2).data().toString() == QString::fromUtf8("Ремень SPZ-1250");
         })},
        {"title Наименование ЕХ of the placements twice",
         Steps({CellClick(list, 2, "Гайка М12"), TitleClick(placed, 1), TitleClick(placed, 1)}), nullptr,
         Holds([placed] {
             // "Гайка М12" is selected first, so the grid holds that item's two placements, and
             // the second title click puts "Крепёж-2" on top.
             return placed->model()->rowCount() == 2 &&
                    placed->model()->index(0, 1).data().toString() == QString::fromUtf8("Крепёж-2");
         })},
        {"list click", CellClick(list, 2, "Ремень SPZ-1250"), nullptr,
         Holds([&n] { return n.DBTextDetailsId->text() == "5"; })},
        {"История НП: double click",
         Steps({TabClick(tabs, n.sTabSheet6), CellDoubleClick(n.DBGridEh18, 2, "1/26")}), nullptr,
         VideoSearchShown()},
        {"Карточка НП", TabClick(tabs, n.sTabSheet4), nullptr, Holds([] { return true; })},
    });
    // This page keeps its card controls as separate members, so they are gathered here into the
    // structure that the other page already offers as `Card`.
    TNomenclatureCard card;
    card.Id = n.DBTextDetailsId;
    card.Type = n.DBComboBoxDetailsType;
    card.Group = n.DBComboBoxDetailsGroup;
    card.Source = n.DBComboBoxDetailsSource;
    card.Name = n.DBEditDetailsName;
    card.NameFull = n.DBEditDetailsNameFull;
    card.Weight = n.DBEdit15;
    card.Remark = n.DBMemoDetailsRemark;
    card.SelectDoc = n.sBitBtDetailSelectDoc;
    card.DocOpen = n.sBitBtnDocOpen;
    card.SelectDraw = n.sBitBtnDraw;
    card.DrawOpen = n.sBitBtnDrawOpen;
    card.PrintBar = n.sBitBtnPrintBar;
    // Item 5 is the "Ремень SPZ-1250" selected by the list click above; the rows write to
    // whichever item is current.
    Run(CardRows(card, "5", "А"));

    Run({
        {"Размещение НП на складе", Click(n.sButton1), nullptr,
         [&](int) {
             // The history is tested for emptiness first, because back() on an empty container is
             // undefined.
             const bool shown =
                 !prompt.History().empty() && prompt.History().back().objectName == "FormSelectLoc";
             // Reported apart from the returned result, so a failure tells a missing dialog from a
             // filled search field.
             EXPECT_TRUE(shown);
             return shown && W().StorageUnitsPage->sEdit5->text().isEmpty();
         }},
        {"double click on a placement row", CellDoubleClick(placed, 1, "Приводы-1"), nullptr, Holds([&w] {
             // The tab alone would not prove the jump: the datasets must also stand on unit 4 and
             // on the section that holds item 5.
             return w.PageControl1->currentWidget() == w.sTabSheet2 &&
                    DataModule1->Exes->FieldByName("exes_id").AsString() == "4" &&
                    DataModule1->Sections->FieldByName("sections_details_id").AsString() == "5";
         })},
        {"Добавить НП", Steps({TabClick(w.PageControl1, w.sTabSheet3), Click(n.DBNavigatoor10->Button(5))}),
         nullptr,
         [&](int) {
             // Eight items exist before the add, so the new one makes nine and gets id 9. The
             // focus must wait in the name box, ready for typing.
             return Reads("select count(*) from wms.details", "9")(0) && n.DBTextDetailsId->text() == "9" &&
                    QApplication::focusWidget() == n.DBEditDetailsName;
         }},
        {"Подтвердить изменение НП",
         Steps({TypeInto(n.DBEditDetailsName, "Шайба"), Click(n.DBNavigatoor10->Button(7))}), nullptr,
         [&](int) {
             // The name is typed without Enter, so it is the confirm button that has to store it.
             // RowShowing gives a negative number when no row matches.
             return Reads("select details_short_name from wms.details where details_id = 9", "Шайба")(0) &&
                    RowShowing(list, 2, QString::fromUtf8("Шайба")) >= 0;
         }},
        {"Удалить НП, Нет", Click(n.DBNavigatoor10->Button(6)), nullptr,
         Reads("select count(*) from wms.details", "9")},
        {"Удалить НП", Steps({yesToTheBox, Click(n.DBNavigatoor10->Button(6))}), nullptr,
         [&](int) {
             return Reads("select count(*) from wms.details", "8")(0) && list->model()->rowCount() == 8;
         }},
        {"Обновить данные по НП",
         Steps({[&] {
                    // Changes the record behind the page's back, so the new name can reach the box
                    // only through a refresh. The id is read when the step runs, since the
                    // deletion before it moved the current record. A failed ASSERT leaves just
                    // this lambda, and the click still follows.
                    ASSERT_TRUE(TestDb().Exec(
                        "update wms.details set details_short_name = 'Обновлено' where details_id = " +
                        DataModule1->Details->FieldByName("details_id").AsString()));
                },
                Click(n.DBNavigatoor10->Button(8))}),
         nullptr, Holds([&n] { return n.DBEditDetailsName->text() == QString::fromUtf8("Обновлено"); })},
        {"double click in the list", CellDoubleClick(list, 2, "Гайка М12"), nullptr,
         [&](int) {
             // "2:1" is item 2 with quantity 1. string_agg joins all lines of order "Н-3", so a
             // second line would make the text differ.
             return w.sPageControl1->currentWidget() == w.OperationTabSheet &&
                    w.sPageControlOperations->currentWidget() == w.sTabSheet9 &&
                    Reads("select string_agg(l.order_list_details_id || ':' || "
                          "l.order_list_details_quantity, ',') from "
                          "wms.order_list l join wms.orders o on o.orders_id = l.order_list_orders_id where "
                          "o.orders_num = 'Н-3'",
                          "2:1")(0);
         }},
    });

    // "Движение заготовок": the same card on another page.
    TBlankMovesPage &b = *w.BlankMovesPage;
    Run({
        {"Движение заготовок", Click(w.sBitBtnDvZag), nullptr,
         Holds([&w] { return w.sPageControl1->currentWidget() == w.DvZag; })},
        {"list click", CellClick(b.List, 2, "Датчик M18"), nullptr,
         Holds([&b] { return b.Card.Id->text() == "6"; })},
    });
    // Another item and another tag: the names become "ИмяБ" and "Полное Б", so values left by the
    // first run cannot satisfy these checks.
    Run(CardRows(b.Card, "6", "Б"));
}
