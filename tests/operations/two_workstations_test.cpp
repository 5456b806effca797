// Two workstations on one database: the first serves the order queue, the second has the
// data pages open. An edit or a deletion from the second's grids and cards changes a record
// only while the record still holds what the grid read; otherwise nothing is written, the
// operator is told, and the grid shows what is stored.

#include "operations/dataset_model.h"
#include "operations/db_navigator.h"
#include "queue_fixture.h"

#include <gtest/gtest.h>

using namespace queuetest;

namespace
{

const char *const ChangedElsewhere =
    "Запись изменили или удалили на другом рабочем месте.\nПоказаны данные, которые хранятся в базе.";

class TwoWorkstationsTest : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        second = std::make_unique<TDataModule1>(nullptr, [s = Settings()] { return s; });
        ASSERT_TRUE(second->Database1.Connected()) << reports.AllLogs();
    }
    void TearDown() override
    {
        second.reset();
        QueueTest::TearDown();
    }

    // The second workstation's "Структура ЕХ" on the section of unit 1, box 1 (item 1).
    void OpenSectionOfUnit1()
    {
        ASSERT_TRUE(second->Exes->Locate("exes_id", "1"));
        ASSERT_TRUE(second->Boxes->Locate("boxes_int_num", "0"));
        ASSERT_EQ(second->Sections->RecordCount(), 1);
    }
    int StoredQuantity()
    {
        return SqlInt("select sections_details_quantity from wms.sections s join wms.boxes b on "
                      "boxes_id = sections_box_id where boxes_exes_id = 1 and boxes_int_num = 0");
    }

    std::unique_ptr<TDataModule1> second;
};

} // namespace

// The first workstation's pick takes 20 off the section the second shows with 400; the
// second's 410 typed into that cell meets a record holding 380: nothing is written, the
// operator is told, and the cell shows 380. Typed again on what is stored, it is stored.
TEST_F(TwoWorkstationsTest, AStaleGridNeverOverwritesABooking)
{
    OpenSectionOfUnit1();
    DataSetModel grid(second->Sections, {{"sections_num", "Секция"}, {"sections_details_quantity", "Тек. число дет."}});
    const QModelIndex cell = grid.index(0, 1);
    ASSERT_EQ(grid.data(cell, Qt::DisplayRole).toString(), "400");

    ASSERT_TRUE(TestDb().Exec("update wms.sections set sections_details_max_quantity = 400 from wms.boxes where "
                              "boxes_id = sections_box_id and boxes_exes_id = 1 and boxes_int_num = 0 and "
                              "sections_details_id = 1;"));
    SetQueue("('Комплектация', 1, 20)");
    wizard->answers = {{20}};
    ASSERT_TRUE(queue.Restart());
    ASSERT_TRUE(DriveToStop());
    ASSERT_EQ(StoredQuantity(), 380);
    // What the second read was the truth then; it is stale now.
    ASSERT_EQ(grid.data(cell, Qt::DisplayRole).toString(), "400");

    reports.Clear();
    ASSERT_TRUE(grid.setData(cell, "410", Qt::EditRole));
    EXPECT_FALSE(second->Sections->Post());
    ShowPostFailure(second->Sections);
    EXPECT_EQ(StoredQuantity(), 380);
    EXPECT_EQ(second->Sections->State(), DsState::Browse);
    EXPECT_EQ(grid.data(cell, Qt::DisplayRole).toString(), "380");
    ASSERT_EQ(reports.Boxes.size(), 1u) << reports.AllLogs();
    EXPECT_EQ(reports.Boxes[0].Text, std::string(ChangedElsewhere) + "\nЗапись не сохранена.");
    EXPECT_EQ(reports.Boxes[0].Caption, "Ошибка");

    ASSERT_TRUE(grid.setData(cell, "390", Qt::EditRole));
    EXPECT_TRUE(second->Sections->Post()) << second->Sections->LastFailure().Message;
    EXPECT_EQ(StoredQuantity(), 390);
    EXPECT_EQ(grid.data(cell, Qt::DisplayRole).toString(), "390");
}

// Every table a grid or card edits, through the dataset layer both workstations use: the
// first stores a change of one field, the second (which read the record before) edits
// another field and then deletes the record; both are refused until it has read the record
// again.
TEST_F(TwoWorkstationsTest, EveryGridAndCardIsRefusedOnARecordChangedElsewhere)
{
    struct Case {
        const char *Table, *Key, *Id;
        const char *FirstField, *FirstValue; // stored by the first workstation
        const char *SecondField, *SecondValue; // typed on the second
    };
    const Case cases[] = {
        {"sections", "sections_id", "1", "sections_details_quantity", "399", "sections_num", "Секция А"},
        {"exes", "exes_id", "1", "exes_rem", "осмотрен", "exes_name", "Шкаф № 1"},
        {"details", "details_id", "1", "details_weight", "0.085", "details_name", "Болт"},
        {"order_list", "order_list_id", "1", "order_list_details_quantity", "25", "order_list_details_name", "Болт"},
        {"orders", "orders_id", "1", "orders_executor_name", "Сидоров С.С.", "orders_rem", "срочно"},
        {"users", "users_id", "2", "users_image_file", "oper.png", "users_name", "Оператор 2"},
        {"users_group_taboo", "users_group_taboo_id", "1", "users_group_taboo_compcaption", "Справочники!",
         "users_group_taboo_compname", "sBitBtnOther"},
        {"users_group", "users_group_id", "2", "users_group_name", "Операторы смены", "users_group_name", "Кладовщики"},
        {"exes_types", "exes_types_id", "1", "exes_types_box_max_weight", "125.5", "exes_types_name", "Стеллаж"},
        {"exes_states", "exes_states_id", "3", "exes_states_name", "Брак", "exes_states_name", "Ремонт"},
    };
    TPgDatabase db1("Database1"), db2("Database1");
    db1.SetParams(Params());
    db2.SetParams(Params());
    ASSERT_TRUE(db1.Open() && db2.Open()) << db1.LastFailure().Message << db2.LastFailure().Message;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Table);
        const std::string stored = std::string("select ") + c.SecondField + "::text from wms." + c.Table +
                                   " where " + c.Key + " = " + c.Id;
        TPgTable first(&db1, "First", "wms", c.Table), other(&db2, "Second", "wms", c.Table);
        ASSERT_TRUE(first.Open() && other.Open()) << first.LastFailure().Message << other.LastFailure().Message;
        ASSERT_TRUE(first.Locate(c.Key, c.Id) && other.Locate(c.Key, c.Id));

        ASSERT_TRUE(first.FieldByName(c.FirstField).SetValue(DbValue(c.FirstValue)));
        ASSERT_TRUE(first.Post()) << first.LastFailure().Message;
        const std::string before = Sql(stored);

        ASSERT_TRUE(other.FieldByName(c.SecondField).SetValue(DbValue(c.SecondValue)));
        EXPECT_FALSE(other.Post());
        EXPECT_EQ(other.LastFailure().Message, ChangedElsewhere);
        EXPECT_EQ(Sql(stored), before);
        // The second shows what the first stored.
        EXPECT_EQ(other.State(), DsState::Browse);
        EXPECT_EQ(other.FieldByName(c.Key).AsString(), c.Id);
        EXPECT_EQ(other.FieldByName(c.FirstField).AsString(), c.FirstValue);

        // A deletion of a record changed after it was read is refused the same way.
        ASSERT_TRUE(first.FieldByName(c.FirstField).SetValue(DbValue(std::string(c.FirstValue) + "1")));
        ASSERT_TRUE(first.Post()) << first.LastFailure().Message;
        EXPECT_FALSE(other.Delete());
        EXPECT_EQ(other.LastFailure().Message, ChangedElsewhere);
        const std::string count =
            std::string("select count(*) from wms.") + c.Table + " where " + c.Key + " = " + c.Id;
        EXPECT_EQ(Sql(count), "1");
        EXPECT_EQ(other.FieldByName(c.FirstField).AsString(), std::string(c.FirstValue) + "1");

        // Read again, the record takes the second's edit and its deletion.
        ASSERT_TRUE(other.FieldByName(c.SecondField).SetValue(DbValue(c.SecondValue)));
        EXPECT_TRUE(other.Post()) << other.LastFailure().Message;
        EXPECT_EQ(Sql(stored), c.SecondValue);
        EXPECT_TRUE(other.Delete()) << other.LastFailure().Message;
        EXPECT_EQ(Sql(count), "0");
    }
}
