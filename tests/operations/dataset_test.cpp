/*
 * Drives the table and query datasets against a live PostgreSQL database supplied by the fixture
 * base. The datasets share the fixture's one connection; a test moves, edits, posts or cancels
 * through them, and where storage matters it asks the server separately through TestDb(), so that
 * a value held only in the dataset's memory does not pass for a stored one. TestDb() also plays
 * the other workstation that deletes rows behind the dataset's back. Expected ids, counts and
 * weights rest on rows already in the database when a test starts, so changing those rows means
 * changing the numbers here.
 */
#include "operations/dataset.h"
#include "support/pg_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vexa3::test;

class DataSetTest : public PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or a fatal failure inside the base only returns from the base's own SetUp, so it
        // has to be asked for here, or the code would go on to connect without a usable database.
        if (IsSkipped() || HasFailure())
            return;
        db.SetParams(Params());
        ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    }

    TPgDatabase db;
};

TEST_F(DataSetTest, TableOpensInKeyOrderAndEditsAreStored)
{
    TPgTable exes(&db, "Exes", "wms", "exes");
    ASSERT_TRUE(exes.Open()) << exes.LastFailure().Message;
    // The constructor was given only a schema and a table name; the key column was found by the
    // dataset itself.
    ASSERT_EQ(exes.KeyFields(), std::vector<std::string>{"exes_id"});
    ASSERT_EQ(exes.RecordCount(), 6);
    EXPECT_EQ(exes.FieldByName("exes_id").AsInteger(), 1);
    EXPECT_EQ(exes.State(), DsState::Browse);

    ASSERT_TRUE(exes.Locate("exes_short_name", "ПРИВОДЫ-1", true));
    // Kept to show further down that the row number changed while the record did not.
    const int row = exes.RecNo();
    // The quotes inside the value would end a string literal if it were pasted into the statement;
    // it must come back unchanged.
    ASSERT_TRUE(exes.FieldByName("exes_rem").SetValue(DbValue("проверено 'вчера'")));
    // Setting a field is enough to start an edit; Edit() is not called first.
    EXPECT_EQ(exes.State(), DsState::Edit);
    ASSERT_TRUE(exes.Post()) << exes.LastFailure().Message;
    EXPECT_EQ(exes.State(), DsState::Browse);
    EXPECT_EQ(TestDb().Value("select exes_rem from wms.exes where exes_id = 4"), "проверено 'вчера'");

    // Cancel puts the old value back and stores nothing.
    exes.FieldByName("exes_rem").SetValue(DbValue("другое"));
    exes.Cancel();
    EXPECT_EQ(exes.FieldByName("exes_rem").AsString(), "проверено 'вчера'");

    // Refresh keeps the current record even when rows before it went away.
    ASSERT_TRUE(TestDb().Exec("delete from wms.exes where exes_id in (1, 2)"));
    ASSERT_TRUE(exes.Refresh());
    EXPECT_EQ(exes.RecordCount(), 4);
    EXPECT_EQ(exes.FieldByName("exes_id").AsInteger(), 4);
    // Units 1 and 2 stood before unit 4 in key order, so its row number falls by two. Holding on
    // to the number instead of the key would have landed on another unit.
    EXPECT_NE(exes.RecNo(), row);
}

TEST_F(DataSetTest, InsertReturnsTheStoredRowWithDefaults)
{
    TPgTable exes(&db, "Exes", "wms", "exes");
    ASSERT_TRUE(exes.Open());
    ASSERT_TRUE(exes.Append());
    EXPECT_EQ(exes.State(), DsState::Insert);
    // The id stays null until the row is stored, since the database assigns it.
    EXPECT_TRUE(exes.FieldByName("exes_id").IsNull());
    ASSERT_TRUE(exes.Post()) << exes.LastFailure().Message;
    // Nothing was typed in, so the id and the barcode can only be there because Post brought the
    // stored row back.
    EXPECT_EQ(exes.FieldByName("exes_id").AsInteger(), 7);
    // A barcode above 2000000000000 does not fit in 32 bits, hence AsInt64.
    const int64_t barcode = exes.FieldByName("exes_barcode").AsInt64();
    EXPECT_GT(barcode, 2000000000000LL);
    EXPECT_EQ(exes.RecordCount(), 7);

    // Cancelling an insert drops the row and goes back to the previous record.
    exes.First();
    ASSERT_TRUE(exes.Insert());
    // The unsaved row already counts: 7 stored rows and the new one make 8.
    EXPECT_EQ(exes.RecordCount(), 8);
    exes.Cancel();
    EXPECT_EQ(exes.RecordCount(), 7);
    EXPECT_EQ(exes.FieldByName("exes_id").AsInteger(), 1);
}

TEST_F(DataSetTest, ConstraintViolationComesBackAsSqlState)
{
    TPgTable orders(&db, "Orders", "wms", "orders");
    ASSERT_TRUE(orders.Open());
    ASSERT_TRUE(orders.Append());
    EXPECT_FALSE(orders.Post());
    EXPECT_EQ(orders.LastFailure().SqlState, "23502"); // orders_num is required
    EXPECT_EQ(orders.State(), DsState::Insert);        // the row stays for correction
    // The refused row is still in Insert state, so correcting the field and posting again is
    // enough. A second Append is not needed, and the three attempts concern one row.
    orders.FieldByName("orders_num").SetValue(DbValue("1/26"));
    EXPECT_FALSE(orders.Post());
    // 23505 is the unique violation: an order 1/26 exists already, while 3/26 is free.
    EXPECT_EQ(orders.LastFailure().SqlState, "23505");
    orders.FieldByName("orders_num").SetValue(DbValue("3/26"));
    EXPECT_TRUE(orders.Post()) << orders.LastFailure().Message;
}

TEST_F(DataSetTest, DeleteRemovesTheRowAndKeepsThePosition)
{
    TPgTable types(&db, "Orders_Type", "wms", "orders_types");
    ASSERT_TRUE(types.Open());
    ASSERT_EQ(types.RecordCount(), 2);
    types.First();
    ASSERT_TRUE(types.Delete()) << types.LastFailure().Message;
    EXPECT_EQ(types.RecordCount(), 1);
    // With the first of two rows gone, the one that followed it becomes current.
    EXPECT_EQ(types.FieldByName("orders_types_name").AsString(), "Размещение");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.orders_types"), "1");
    // A row another workstation deleted meanwhile is reported, not silently lost.
    ASSERT_TRUE(TestDb().Exec("delete from wms.orders_types"));
    // The dataset still holds the row as current here, although the server no longer has it.
    EXPECT_FALSE(types.Delete());
}

TEST_F(DataSetTest, DetailFollowsItsMasterAndNewRowsTakeTheLink)
{
    TPgTable exes(&db, "Exes", "wms", "exes");
    TPgTable boxes(&db, "Boxes", "wms", "boxes");
    TPgTable sections(&db, "Sections", "wms", "sections");
    // The arguments are the master, the master's field and the detail's own field. With the next
    // line this makes a chain of two links, so a move in exes has to reach sections by way of
    // boxes.
    boxes.SetMaster(&exes, "exes_id", "boxes_exes_id");
    sections.SetMaster(&boxes, "boxes_id", "sections_box_id");
    ASSERT_TRUE(exes.Open());
    ASSERT_TRUE(boxes.Open());
    ASSERT_TRUE(sections.Open());
    EXPECT_EQ(boxes.RecordCount(), 6); // unit 1 is a cabinet of six boxes
    EXPECT_EQ(sections.RecordCount(), 1);
    exes.Locate("exes_id", "2");
    EXPECT_EQ(boxes.RecordCount(), 4);
    EXPECT_EQ(boxes.FieldByName("boxes_exes_id").AsInteger(), 2);
    // Only exes was moved; equal ids prove that the second link followed as well.
    EXPECT_EQ(sections.FieldByName("sections_box_id").AsInteger(), boxes.FieldByName("boxes_id").AsInteger());

    // sections_box_id is never set in this test. Post has to store the current box's id in it,
    // otherwise the new row would not belong to the box on show.
    ASSERT_TRUE(sections.Append());
    sections.FieldByName("sections_exe_id").SetValue(DbValue(2));
    sections.FieldByName("sections_num").SetValue(DbValue("Секция 2"));
    ASSERT_TRUE(sections.Post()) << sections.LastFailure().Message;
    EXPECT_EQ(sections.FieldByName("sections_box_id").AsInteger(), boxes.FieldByName("boxes_id").AsInteger());
    EXPECT_EQ(sections.RecordCount(), 2);

    // A master without rows leaves the detail empty.
    ASSERT_TRUE(TestDb().Exec("delete from wms.boxes where boxes_exes_id = 6"));
    exes.Locate("exes_id", "6");
    // The boxes were deleted past the dataset, so an empty list also shows that the move read the
    // details from the server again.
    EXPECT_EQ(boxes.RecordCount(), 0);
    EXPECT_EQ(sections.RecordCount(), 0);
}

TEST_F(DataSetTest, WeightsFollowTheSections)
{
    TPgTable sections(&db, "Sections", "wms", "sections");
    ASSERT_TRUE(sections.Open());
    ASSERT_TRUE(sections.Locate("sections_details_id", "8")); // 4 gear motors of 14.5 kg in unit 4
    EXPECT_DOUBLE_EQ(sections.FieldByName("sections_weight").AsFloat(), 58.0);
    sections.FieldByName("sections_details_quantity").SetValue(DbValue(2));
    ASSERT_TRUE(sections.Post());
    // Only the quantity was changed: 2 x 14.5 = 29. The weight is worked out by the database, so
    // the dataset shows it only if Post reads the row back.
    EXPECT_DOUBLE_EQ(sections.FieldByName("sections_weight").AsFloat(), 29.0);
    EXPECT_EQ(TestDb().Value("select exes_weight from wms.exes where exes_id = 4"), "35"); // 6 + 29
    EXPECT_EQ(
        TestDb().Value("select boxes_weight from wms.boxes where boxes_exes_id = 4 and boxes_int_num = 2"),
        "29");
    EXPECT_EQ(TestDb().Value("select wms.pallete_procent_free(56)"), "96");
}

TEST_F(DataSetTest, ClientSortKeepsTheCurrentRecord)
{
    TPgTable users(&db, "Users", "wms", "users");
    ASSERT_TRUE(users.Open());
    users.Locate("users_name", "Оператор");
    users.SortBy("users_name");
    // Sorting moves rows about, so the current record has to be found again at its new place.
    EXPECT_EQ(users.FieldByName("users_name").AsString(), "Оператор");
    users.First();
    EXPECT_EQ(users.FieldByName("users_name").AsString(), "Администратор");
    users.Last();
    EXPECT_EQ(users.FieldByName("users_name").AsString(), "Оператор");
    // The second argument turns the order round, which puts id 3 first.
    users.SortBy("users_id", false);
    users.First();
    EXPECT_EQ(users.FieldByName("users_id").AsInteger(), 3);
}

TEST_F(DataSetTest, QueryBindsNamedParametersAndIsReadOnly)
{
    TPgQuery q(&db, "Q_Temp");
    q.SQL().Add("select details_id, details_name from wms.details");
    q.SQL().Add("where details_name ilike :f order by details_id");
    // The pattern is in capitals while the stored names are not; ilike ignores the case.
    q.ParamByName("f").SetAsString("%ПОДШИПНИК%");
    ASSERT_TRUE(q.Open()) << q.LastFailure().Message;
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_FALSE(q.Edit());
    int n = 0;
    // The loop ends only if Next() past the last row sets Eof; the count also shows that no row is
    // skipped or met twice.
    for (q.First(); !q.Eof(); q.Next())
        ++n;
    EXPECT_EQ(n, 2);

    // A new statement forgets the old values: nothing is bound by accident.
    q.SQL().Clear();
    q.SQL().Add("select * from wms.details where details_id = :id");
    // :id has no value yet, and Open refuses instead of running the statement with a null.
    EXPECT_FALSE(q.Open());
    q.ParamByName("id").SetAsInteger(3);
    ASSERT_TRUE(q.Open());
    EXPECT_EQ(q.FieldByName("details_short_name").AsString(), "Подшипник 6205");
}

TEST_F(DataSetTest, SignalsOnScrollAndState)
{
    TPgTable users(&db, "Users", "wms", "users");
    TPgDataSource src("Users_Source", &users);
    QSignalSpy data(&src, &TPgDataSource::DataChange);
    QSignalSpy state(&src, &TPgDataSource::StateChange);
    ASSERT_TRUE(users.Open());
    // Opening may announce its data more than once, so only a minimum is checked; the spy is then
    // cleared so that the single move can be counted exactly.
    EXPECT_GE(data.count(), 1);
    data.clear();
    users.Next();
    EXPECT_EQ(data.count(), 1);
    users.FieldByName("users_image_file").SetValue(DbValue("x.png"));
    // The spy was attached before Open, which is why the opening counts too.
    EXPECT_EQ(state.count(), 2); // opened, then edit
    users.Cancel();
}

TEST_F(DataSetTest, TableWithoutKeyIsEditedByPosition)
{
    // CREATE TABLE AS copies columns and rows but no primary key, so the dataset has no key
    // columns by which to find the row it must update.
    ASSERT_TRUE(
        db.Exec("CREATE TABLE wms.a1 AS SELECT queue_id, queue_details_quantity AS ask, 0 AS oper_quantity "
                "FROM wms.queue"));
    TPgTable a1(&db, "Queue_EX", "wms", "a1");
    a1.SetRefreshAfterPost(true);
    ASSERT_TRUE(a1.Open());
    ASSERT_EQ(a1.RecordCount(), 3);
    a1.MoveTo(1);
    // Read before the edit, to check after Post and its refresh that the same row is still
    // current.
    const std::string id = a1.FieldByName("queue_id").AsString();
    a1.FieldByName("oper_quantity").SetValue(DbValue(7));
    ASSERT_TRUE(a1.Post()) << a1.LastFailure().Message;
    EXPECT_EQ(a1.FieldByName("queue_id").AsString(), id);
    EXPECT_EQ(TestDb().Value("select oper_quantity from wms.a1 where queue_id = " + id), "7");
    // The other two rows still hold 0. An update that touched all three would give 21.
    EXPECT_EQ(TestDb().Value("select sum(oper_quantity) from wms.a1"), "7");
}
