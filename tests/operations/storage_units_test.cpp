// The rules of the storage-unit and nomenclature pages on a demo database: limits,
// the type change, new units and sections, items put into sections, the item
// filter, typed look-up values and the item's files.

#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/nomenclature.h"
#include "operations/storage_units.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vexa3::test;

namespace
{

// Checks the storage-unit and nomenclature pages without a window: limit rules are called directly
// on a made-up section load, the rest runs against a demo PostgreSQL database. The fixture opens
// one data module and builds both page objects on it, with callbacks that record questions, errors
// and opened files instead of showing them. A test moves a dataset to a row, calls a page method,
// then compares the recorded messages, the tables and the datasets. Both page objects act on the
// current row of the shared datasets, so a row has to be located first, and reread after the
// tables are changed by direct SQL.
struct Box {
    std::string Text, Caption;
};

// ---------------------------------------------------------------- limits (no database)

TSectionLoad FourOfForty()
{
    // 4 items weighing 40 kg together in a section of at most 45 kg and 10 items.
    TSectionLoad l;
    l.Quantity = 4;
    l.MaxQuantity = 10;
    l.Weight = 40;
    l.MaxWeight = 45;
    l.BoxWeight = 40;
    l.BoxMaxWeight = 150;
    l.UnitWeight = 85;
    l.GoodsWeight = 40;
    return l;
}

// One typed value tried on a fresh FourOfForty() load. Change may be left empty; when given, it
// usually lifts the limits that would refuse first, so that the limit named in the case is the one
// that decides.
struct LimitCase {
    const char *Name;
    TGuardedColumn Column;
    std::function<void(TSectionLoad &)> Change;
    double Value;
    bool Refused;
};

TEST(StorageUnitLimits, TypedValuesAgainstTheSectionTheBoxAndTheUnit)
{
    const LimitCase cases[] = {
        {"5 of 10 kg exceed 45 kg", TGuardedColumn::SectionQuantity, {}, 5, true},
        {"4 stay", TGuardedColumn::SectionQuantity, {}, 4, false},
        {"fewer are fine", TGuardedColumn::SectionQuantity, {}, 1, false},
        {"above the item count", TGuardedColumn::SectionQuantity, [](TSectionLoad &l) { l.MaxWeight = 500; },
         11, true},
        {"the box's free weight", TGuardedColumn::SectionQuantity,
         [](TSectionLoad &l) {
             l.MaxWeight = 500;
             l.BoxWeight = 145;
         },
         5, true},
        {"the unit's 1000 kg", TGuardedColumn::SectionQuantity,
         [](TSectionLoad &l) {
             l.MaxWeight = 500;
             l.UnitWeight = 500;
             l.GoodsWeight = 495;
         },
         5, true},
        {"an empty section is not limited", TGuardedColumn::SectionQuantity,
         [](TSectionLoad &l) {
             l.Quantity = 0;
             l.Weight = 0;
         },
         1000, false},
        {"max count below the count", TGuardedColumn::SectionMaxQuantity, {}, 3, true},
        {"max count equal to the count", TGuardedColumn::SectionMaxQuantity, {}, 4, false},
        {"max weight below the weight", TGuardedColumn::SectionMaxWeight, {}, 39.5, true},
        {"max weight equal to the weight", TGuardedColumn::SectionMaxWeight, {}, 40, false},
        {"box max below its weight", TGuardedColumn::BoxMaxWeight, {}, 39.9, true},
        {"box max equal to its weight", TGuardedColumn::BoxMaxWeight, {}, 40, false},
        {"box max equal to a summed weight", TGuardedColumn::BoxMaxWeight,
         [](TSectionLoad &l) { l.BoxWeight = 0.1 + 0.1 + 0.1; }, 0.3, false},
    };
    for (const LimitCase &c : cases) {
        TSectionLoad l = FourOfForty();
        if (c.Change)
            c.Change(l);
        // An empty text from LimitRefusal means the value is accepted; otherwise the text is what
        // the user is told.
        EXPECT_EQ(!LimitRefusal(c.Column, l, c.Value).empty(), c.Refused) << c.Name;
    }
    // This refusal comes from the weight, 50 kg against 45, since 5 is within the count of 10; the
    // message is worded in numbers of items all the same.
    EXPECT_EQ(LimitRefusal(TGuardedColumn::SectionQuantity, FourOfForty(), 5),
              "Превышено максимальное число\n НП в секции!\n\nПерераспределите НП...");
    EXPECT_EQ(LimitRefusal(TGuardedColumn::BoxMaxWeight, FourOfForty(), 1),
              "В ящике содержится больший вес НП!\n\nВведено некорректное значение...");
}

TEST(StorageUnitLimits, OneMoreItem)
{
    TSectionLoad l = FourOfForty();
    EXPECT_FALSE(OneMoreItemFits(l)) << "5 x 10 = 50 > 45";
    // A limit that is reached exactly still fits: 5 x 10 = 50 of 50 kg.
    l.MaxWeight = 50;
    EXPECT_TRUE(OneMoreItemFits(l));
    // Now the weight would fit and the count decides: a fifth item against a maximum of 4.
    l.MaxQuantity = 4;
    EXPECT_FALSE(OneMoreItemFits(l));
    l.MaxQuantity = 10;
    // Gives 906 kg of goods, and with the unit's own 85 kg that makes 991, so 9 kg are free for an
    // item of 10 kg. Section and box still have room.
    l.GoodsWeight = 1000 - 85 - 9;
    EXPECT_FALSE(OneMoreItemFits(l)) << "the unit takes 9 kg more";
    l = FourOfForty();
    // As with typed quantities, an empty section gives no weight per item, so the first item is
    // let in even under the original 45 kg limit.
    l.Quantity = 0;
    EXPECT_TRUE(OneMoreItemFits(l));
}

// ---------------------------------------------------------------- on the database

class StorageUnitsDb : public PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function. Without
        // this check the code below would go on to connect to a database that may not be there.
        if (IsSkipped() || HasFailure())
            return;
        const DbConnectParams p = Params();
        DB_SETTINGS s;
        s.Host = p.Host;
        s.Port = static_cast<uint16_t>(p.Port);
        s.UserName = p.UserName;
        s.UserPassword = p.Password;
        s.DatabaseName = p.DatabaseName;
        s.CommandTimeout = 20000;
        // The settings are captured by value, because the data module keeps a callable that may
        // outlive this function's local variable.
        dm = std::make_unique<TDataModule1>(nullptr, [s] { return s; });
        ASSERT_TRUE(dm->Database1.Connected()) << rec.AllLogs();
        // The question callback reads the answer member when it is called, so a test can switch
        // between yes and no without building the page again.
        units = std::make_unique<TStorageUnits>(
            *dm, TStorageUnitsUi{[this](const std::string &t, const std::string &c) {
                                     questions.push_back({t, c});
                                     return answer;
                                 },
                                 [this](const std::string &t, const std::string &c) {
                                     errors.push_back({t, c});
                                 }});
        // Errors of this page go into the same list as those of the storage-unit page, so a count
        // of errors covers both. The file opener only notes the URL and reports success; no
        // program is started.
        items = std::make_unique<TNomenclature>(
            *dm, TNomenclatureUi{[this](const std::string &t, const std::string &c) {
                                     errors.push_back({t, c});
                                 },
                                 [this](const QUrl &u) {
                                     opened.push_back(u);
                                     return true;
                                 }});
    }
    void TearDown() override
    {
        // Both page objects were built on *dm and must go before it, and the data module goes
        // before the base class clears up. This also runs after a skipped SetUp, when the pointers
        // are still null and reset() does nothing.
        items.reset();
        units.reset();
        dm.reset();
        PgDatabaseTest::TearDown();
    }
    // Reads through the fixture's TestDb() instead of the data module, so a check sees what the
    // tables hold and not what a dataset has cached.
    std::string Sql(const std::string &q) { return TestDb().Value(q); }
    // Makes the unit current in Exes, which also decides the boxes and sections the pages work on.
    // A failed ASSERT leaves only this helper: the test is marked failed but its body continues.
    void Unit(int id) { ASSERT_TRUE(dm->Exes->Locate("exes_id", std::to_string(id))); }
    // Describes a unit's boxes as name:index:maximum weight:sections, for example "Ящик
    // 1:0:120:Секция 1", in index order. A box without sections drops out of the text: its inner
    // string_agg is null, which makes the joined string null, and the outer string_agg skips
    // nulls.
    std::string BoxesOf(int id)
    {
        return Sql(
            "select string_agg(boxes_num || ':' || boxes_int_num || ':' || boxes_max_weight || ':' || "
            "(select string_agg(sections_num, '+') from wms.sections where sections_box_id = boxes_id), "
            "',' order by boxes_int_num) from wms.boxes where boxes_exes_id = " +
            std::to_string(id));
    }

    DbReportRecorder rec;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TStorageUnits> units;
    std::unique_ptr<TNomenclature> items;
    std::vector<Box> questions, errors;
    std::vector<QUrl> opened;
    bool answer = true;
};

TEST_F(StorageUnitsDb, TypeChangeRebuildsBoxesAndSectionsInOneGo)
{
    Unit(6); // an empty "Контейнер" of 4 boxes
    ASSERT_TRUE(units->ConfirmTypeChange());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].Text, "При смене типа ЕХ будут удалены все старые ящики и секции!!!");
    EXPECT_EQ(questions[0].Caption, "Подтвердите изменение типа ЕХ");
    // The ids are taken before the change, because afterwards the new boxes belong to the same
    // unit and only the ids can prove that the old rows are gone.
    const std::string oldBoxes =
        Sql("select string_agg(boxes_id::text, ',') from wms.boxes where boxes_exes_id = 6");

    // Only the field is set here, as an edit in the form would do; ApplyType stores the row and
    // rebuilds the structure.
    dm->Exes->FieldByName("exes_type").SetValue(DbValue("Шкаф"));
    ASSERT_TRUE(units->ApplyType()) << rec.AllLogs();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Sql("select exes_type || ',' || exes_boxes_quantity || ',' || exes_unit_weight from wms.exes "
                  "where exes_id = 6"),
              "Шкаф,6,85");
    // The chosen type decides the structure: six boxes of 120 kg with one section each. Names
    // count from 1 while the internal index counts from 0.
    EXPECT_EQ(BoxesOf(6), "Ящик 1:0:120:Секция 1,Ящик 2:1:120:Секция 1,Ящик 3:2:120:Секция 1,"
                          "Ящик 4:3:120:Секция 1,Ящик 5:4:120:Секция 1,Ящик 6:5:120:Секция 1");
    EXPECT_EQ(Sql("select count(*) from wms.sections where sections_exe_id = 6"), "6");
    // Nothing of the old structure is left, nowhere.
    EXPECT_EQ(Sql("select count(*) from wms.boxes where boxes_id in (" + oldBoxes + ")"), "0");
    // Looks at the whole table and not just unit 6, so sections left without a box are found even
    // if they name no unit.
    EXPECT_EQ(Sql("select count(*) from wms.sections s where not exists "
                  "(select 1 from wms.boxes b where b.boxes_id = s.sections_box_id)"),
              "0");
    // The datasets show the new structure.
    EXPECT_EQ(dm->Exes->FieldByName("exes_boxes_quantity").AsInteger(), 6);
    EXPECT_EQ(dm->Boxes->RecordCount(), 6);
    // Sections lists those of the current box only, hence 1 here against 6 for the whole unit.
    EXPECT_EQ(dm->Sections->RecordCount(), 1);
    // The rebuild must end its transaction itself; one left open would take in whatever the data
    // module does next.
    EXPECT_FALSE(dm->Database1.InTransaction());
}

TEST_F(StorageUnitsDb, TypeChangeDeclinedOrRefusedWhileStockIsHeld)
{
    Unit(6);
    answer = false;
    EXPECT_FALSE(units->ConfirmTypeChange());
    EXPECT_EQ(questions.size(), 1u);

    // Unit 1 holds stock: the list stays closed, and a type that reaches the row anyway
    // is refused with nothing changed.
    Unit(1);
    const std::string before = BoxesOf(1);
    EXPECT_FALSE(units->ConfirmTypeChange());
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "В ЕХ находятся НП!\nСмена типа ЕХ невозможна...");
    // The short name is changed in the same edit to show how far the refusal reaches: the type
    // returns to "Шкаф" in the table and in the dataset, while the other typed value is stored.
    dm->Exes->FieldByName("exes_type").SetValue(DbValue("Контейнер"));
    dm->Exes->FieldByName("exes_short_name").SetValue(DbValue("Крепёж-1а"));
    EXPECT_FALSE(units->ApplyType());
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(BoxesOf(1), before);
    EXPECT_EQ(Sql("select exes_type || ',' || exes_short_name from wms.exes where exes_id = 1"),
              "Шкаф,Крепёж-1а");
    EXPECT_EQ(dm->Exes->FieldByName("exes_type").AsString(), "Шкаф");
    EXPECT_FALSE(dm->Database1.InTransaction());

    // A unit without a type asks nothing.
    ASSERT_TRUE(TestDb().Exec("update wms.exes set exes_type = '' where exes_id = 6"));
    dm->Exes->Refresh();
    Unit(6);
    EXPECT_TRUE(units->ConfirmTypeChange());
    EXPECT_EQ(questions.size(), 1u);
}

// Stock a unit holds only through a box's section (the section names no unit) still holds the
// unit: its type is not changed, and the rebuild never deletes that stock.
TEST_F(StorageUnitsDb, StockInABoxSectionAloneRefusesTheTypeChange)
{
    ASSERT_TRUE(TestDb().Exec("update wms.sections set sections_exe_id = null, sections_details_id = 1, "
                              "sections_details_quantity = 7 "
                              "where sections_box_id = (select boxes_id from wms.boxes where boxes_exes_id = "
                              "6 and boxes_int_num = 1);"))
        << TestDb().Error();
    // Proves the set-up: a search by sections_exe_id alone finds no stock in unit 6. A check that
    // refuses the change has to go through the boxes as well.
    ASSERT_EQ(
        Sql("select count(*) from wms.sections where sections_exe_id = 6 and sections_details_quantity <> 0"),
        "0");
    dm->Exes->Refresh();
    Unit(6);
    const std::string before = BoxesOf(6);
    EXPECT_FALSE(units->ConfirmTypeChange());
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "В ЕХ находятся НП!\nСмена типа ЕХ невозможна...");

    dm->Exes->FieldByName("exes_type").SetValue(DbValue("Шкаф"));
    EXPECT_FALSE(units->ApplyType());
    EXPECT_EQ(BoxesOf(6), before);
    EXPECT_EQ(Sql("select exes_type from wms.exes where exes_id = 6"), "Контейнер");
    // The sum is joined through the boxes because the section names no unit. A rebuild would have
    // deleted the section and the 7 items with it.
    EXPECT_EQ(Sql("select sum(sections_details_quantity) from wms.sections s join wms.boxes b on "
                  "b.boxes_id = s.sections_box_id where b.boxes_exes_id = 6"),
              "7");
    EXPECT_FALSE(dm->Database1.InTransaction());
}

TEST_F(StorageUnitsDb, NewUnitTakesTheChosenTypeAndCategory)
{
    for (bool operative : {false, true}) {
        // The row is posted bare and its id read back, since SetUpNewUnit works on the current row
        // and needs it to exist before boxes can refer to it.
        ASSERT_TRUE(dm->Exes->Insert());
        ASSERT_TRUE(dm->Exes->Post()) << dm->Exes->LastFailure().Message;
        const std::string id = dm->Exes->FieldByName("exes_id").AsString();
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(units->SetUpNewUnit(operative)) << rec.AllLogs();
        // The operative unit gets an empty category, not a null one: a null in any of the three
        // columns would turn the whole joined text into null and fail the comparison.
        EXPECT_EQ(Sql("select exes_type || ',' || exes_state || ',' || exes_pallete_num from wms.exes where "
                      "exes_id = " +
                      id),
                  operative ? "Шкаф,,0" : "Шкаф,Зона хранения,0");
        EXPECT_EQ(Sql("select count(*) from wms.boxes where boxes_exes_id = " + id), "6");
        // Without a category the pallet-number buttons stay hidden.
        EXPECT_EQ(units->CargoButtonsWanted(), !operative);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(StorageUnitsDb, ItemsGoIntoSectionsOnlyWhereTheyMay)
{
    // Unit 1, box 1 holds 400 of item 1.
    Unit(1);
    // The item to be placed is the current row of Q_Dir_det_3, the target is the current section.
    // Stock of another item there is refused outright, without a question.
    ASSERT_TRUE(dm->Q_Dir_det_3->Locate("details_id", "2"));
    EXPECT_FALSE(units->AssignItem());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "Секция уже содержит\nдругую НП\nПродолжение невозможно...");
    EXPECT_EQ(errors[0].Caption, "Внимание");
    EXPECT_EQ(Sql("select sections_details_id from wms.sections where sections_id = " +
                  dm->Sections->FieldByName("sections_id").AsString()),
              "1");

    // An empty section that still names another item asks first.
    ASSERT_TRUE(TestDb().Exec("update wms.sections set sections_details_quantity = 0 where sections_id = " +
                              dm->Sections->FieldByName("sections_id").AsString()));
    dm->Sections->Refresh();
    answer = false;
    EXPECT_FALSE(units->AssignItem());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].Text, "Внимание! Секция уже содержит другую НП!\nДействительно заменить НП?");
    EXPECT_EQ(questions[0].Caption, "Запрос");
    answer = true;
    EXPECT_TRUE(units->AssignItem()) << rec.AllLogs();
    // Id and name are both kept in the section, so a replacement has to change the two together.
    EXPECT_EQ(Sql("select sections_details_id || ',' || sections_details_name from wms.sections where "
                  "sections_id = " +
                  dm->Sections->FieldByName("sections_id").AsString()),
              "2,Гайка М12");

    // A box without sections gets one for the item.
    Unit(6);
    ASSERT_TRUE(TestDb().Exec("delete from wms.sections where sections_exe_id = 6"));
    dm->Sections->Refresh();
    ASSERT_TRUE(dm->Sections->IsEmpty());
    EXPECT_TRUE(units->AssignItem());
    // The created section starts with room for one item and a maximum weight of 150.
    EXPECT_EQ(Sql("select sections_num || ',' || sections_details_id || ',' || sections_details_max_quantity "
                  "|| ',' || "
                  "sections_max_weight from wms.sections where sections_exe_id = 6"),
              "Секция 1,2,1,150");
    // A second section of that box is numbered after the first.
    EXPECT_TRUE(units->NewSection());
    EXPECT_EQ(Sql("select string_agg(sections_num, ',' order by sections_id) from wms.sections where "
                  "sections_exe_id = 6"),
              "Секция 1,Секция 2");
}

TEST_F(StorageUnitsDb, FilterFoldsCyrillicCaseAndTakesTypedWildcardsLiterally)
{
    // Joins the ids in the order the query returns them, so the expected strings below check the
    // sorting too.
    auto ids = [](TPgQuery *q) {
        std::string s;
        for (int r = 0; r < q->RecordCount(); ++r)
            s += (s.empty() ? "" : ",") + q->Field(q->FieldIndex("details_id"), r).AsString();
        return s;
    };
    struct Case {
        const char *Filter, *Ids;
    };
    // An empty filter gives all eight items, while "%" and "_" give none. Passed on as LIKE
    // wildcards, those two would match like the empty filter does.
    for (const Case &c : {Case{"болт", "1"}, Case{"БОЛТ", "1"}, Case{"гАйКа", "2"}, Case{"12", "1,2,5"},
                          Case{"00000084", "8"}, Case{"хранить", "6"}, Case{"%", ""}, Case{"_", ""},
                          Case{"", "1,2,3,4,5,6,7,8"}}) {
        ASSERT_TRUE(items->ApplyFilter(QString::fromUtf8(c.Filter))) << c.Filter;
        // The two pages filter separate queries, Q_Dir_Det_4 here and Q_Dir_det_3 below, whose
        // names differ in more than the number. Both must give the same rows for the same text.
        EXPECT_EQ(ids(dm->Q_Dir_Det_4), c.Ids) << c.Filter;
        ASSERT_TRUE(units->ApplyItemFilter(QString::fromUtf8(c.Filter))) << c.Filter;
        EXPECT_EQ(ids(dm->Q_Dir_det_3), c.Ids) << c.Filter;
    }
    // The stock column stays with the filter.
    ASSERT_TRUE(units->ApplyItemFilter("Болт"));
    EXPECT_EQ(dm->Q_Dir_det_3->FieldByName("sclad").AsString(), "550");
}

TEST_F(StorageUnitsDb, TypedGroupJoinsTheListAndARefusedValueLeavesTheFieldEmpty)
{
    ASSERT_TRUE(items->LocateItem(3));
    ASSERT_TRUE(dm->Details->Edit());
    // Returns the text that ended up stored. The call also posts the row, rereads the look-up list
    // so that the new group can be found, and leaves the item list on item 3.
    EXPECT_EQ(items->StoreTypedValue("details_group", dm->Q_Details_G, "Новая группа"), "Новая группа");
    EXPECT_EQ(Sql("select details_group from wms.details where details_id = 3"), "Новая группа");
    EXPECT_TRUE(dm->Q_Details_G->Locate("details_group", "Новая группа"));
    EXPECT_EQ(dm->Q_Dir_Det_4->FieldByName("details_id").AsString(), "3");

    // The first call ended the edit, so the row has to be put into edit mode again.
    ASSERT_TRUE(dm->Details->Edit());
    const QString tooLong(70, QChar(u'Т'));
    // A refused value comes back as an empty text, for the caller to show in place of what was
    // typed. The column holds an empty string and the row is no longer being edited.
    EXPECT_EQ(items->StoreTypedValue("details_type", dm->Q_Details, tooLong), "");
    EXPECT_EQ(Sql("select details_type from wms.details where details_id = 3"), "");
    EXPECT_FALSE(dm->Details->Editing());
}

TEST_F(StorageUnitsDb, NewItemAndTheEmptyFullName)
{
    const int64_t id = items->AddItem();
    // The demo items have ids 1 to 8, so a new one must lie above them.
    ASSERT_GT(id, 8);
    EXPECT_EQ(Sql("select max(details_id) from wms.details"), std::to_string(id));
    // Clears the filter, so that the new item, which has no name yet, is in the list and can be
    // located.
    ASSERT_TRUE(items->ApplyFilter(QString()));
    ASSERT_TRUE(items->LocateItem(id));
    EXPECT_EQ(dm->Details->FieldByName("details_id").AsInt64(), id);
    dm->Details->FieldByName("details_short_name").SetValue(DbValue("Шайба М12"));
    // Leaving the short name stores the row and, as the full name is still empty, copies the short
    // name into it.
    items->EnterInName();
    EXPECT_EQ(Sql("select details_short_name || '|' || details_name from wms.details where details_id = " +
                  std::to_string(id)),
              "Шайба М12|Шайба М12");
}

TEST_F(StorageUnitsDb, OnlyAnExistingRegularFileIsOpened)
{
    TempDir dir;
    const QString file = dir.qpath() + "чертёж 1.pdf";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
    }
    ASSERT_TRUE(items->LocateItem(4));
    struct Case {
        QString Path;
        bool Opened;
        bool Said;
    };
    // A folder, a missing file and a text that looks like a command are each reported as not
    // found, since the stored text is taken only as a file path. An empty path is passed over in
    // silence: nothing is opened and nothing is said.
    for (const Case &c :
         {Case{file, true, false}, Case{dir.qpath() + "нет.pdf", false, true}, Case{dir.qpath(), false, true},
          Case{"", false, false}, Case{"notepad.exe & rm -rf /", false, true}}) {
        opened.clear();
        errors.clear();
        // Storing accepts whatever text is given; whether the file exists is checked only on
        // opening. That is why the last path is still in the table after the loop.
        ASSERT_TRUE(items->StoreFile("details_doc", c.Path)) << rec.AllLogs();
        EXPECT_EQ(items->OpenFile("details_doc"), c.Opened) << c.Path.toStdString();
        EXPECT_EQ(opened.size(), c.Opened ? 1u : 0u);
        if (c.Opened) {
            // The name has a space and Cyrillic letters, so the path must be turned into a URL as
            // a local file and not parsed as URL text.
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));
        }
        ASSERT_EQ(errors.size(), c.Said ? 1u : 0u) << c.Path.toStdString();
        if (c.Said) {
            EXPECT_EQ(errors[0].Text, "Файл не найден:\n" + c.Path.toStdString());
        }
    }
    EXPECT_EQ(Sql("select details_doc from wms.details where details_id = 4"), "notepad.exe & rm -rf /");
}

TEST_F(StorageUnitsDb, PlacementZoneAndTheUnitOnAPallet)
{
    ASSERT_TRUE(items->LocateItem(1));
    EXPECT_FALSE(items->OperativePlacement(true)) << "category Годен";
    ASSERT_TRUE(
        TestDb().Exec("update wms.details set details_state = 'Оперативная зона' where details_id = 1"));
    // The category was changed by direct SQL, so both the list and the Details row are reread
    // before asking again.
    items->RefreshList();
    dm->Details->Refresh();
    EXPECT_TRUE(items->OperativePlacement(true));
    EXPECT_FALSE(items->OperativePlacement(false));

    Unit(6);
    EXPECT_TRUE(units->LocateUnitByPallet(56));
    EXPECT_EQ(dm->Exes->FieldByName("exes_id").AsString(), "4");
    EXPECT_FALSE(units->LocateUnitByPallet(99));
    // A unit set up without a pallet carries the number 0, so a search for 0 must not stop at one
    // of those. Both failed searches leave the current row on unit 4.
    EXPECT_FALSE(units->LocateUnitByPallet(0));
    EXPECT_EQ(dm->Exes->FieldByName("exes_id").AsString(), "4");
}

} // namespace
