// Orders on the demo database: numbering by template and counter, lines, the
// whole order or one line into the queue, priorities and deleting queue lines.

#include "operations/db_connection.h"
#include "operations/order_book.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <QDate>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace
{

struct Box {
    std::string Text, Caption;
};

// Runs a TOrderBook with hooks that record questions and errors instead of showing them. What the
// book stored is read back with plain SQL through TestDb(), not through the book.
class OrderBookTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or failure in the base SetUp returns only from that function, so it has to be
        // looked for here before the connection is used.
        if (IsSkipped() || HasFailure())
            return;
        db.SetParams(Params());
        ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
        ORDER_BOOK_HOOKS h;
        // Replies with the current value of answer, so a test chooses yes or no by setting the
        // member before the call.
        h.Ask = [this](const std::string &t, const std::string &c) {
            questions.push_back({t, c});
            return answer;
        };
        h.Error = [this](const std::string &t, const std::string &c) { errors.push_back({t, c}); };
        book = std::make_unique<TOrderBook>(&db, h);
    }
    std::string Sql(const std::string &sql) { return TestDb().Value(sql); }
    int SqlInt(const std::string &sql) { return std::atoi(Sql(sql).c_str()); }
    // Changes an existing setting only: an UPDATE that matches no row succeeds and adds none. A
    // failed ASSERT here leaves this helper, not the calling test.
    void Config(const std::string &name, const std::string &value)
    {
        ASSERT_TRUE(TestDb().Exec("update wms.config set config_val = '" + value +
                                  "' where config_propname = '" + name + "'"));
    }
    // A new order of type `type` with the given items, one each.
    int Order(const std::string &number, const std::string &type, std::initializer_list<int> items)
    {
        // CreateOrder takes no order type, so it is written straight into the row afterwards;
        // QueueWholeOrder refuses an order without one.
        const NEW_ORDER o = book->CreateOrder(2, "Оператор", number);
        EXPECT_TRUE(o.Ok);
        EXPECT_TRUE(TestDb().Exec("update wms.orders set orders_type = '" + type +
                                  "' where orders_id = " + std::to_string(o.Id)));
        for (int i : items)
            EXPECT_TRUE(book->AddItem(o.Id, i));
        return o.Id;
    }

    vexa3::test::DbReportRecorder reports;
    // Declared before book, which is given its address, so the connection outlives the book.
    TPgDatabase db{"Database1"};
    std::unique_ptr<TOrderBook> book;
    std::vector<Box> questions, errors;
    bool answer = true;
};

} // namespace

TEST_F(OrderBookTest, TheTemplateNumbersFromTheCounterSkippingTakenNumbers)
{
    Config("OrderCounter", "7");
    // A fixed date keeps the year part predictable: counter 7 in 2014 gives 7/14, and the counter
    // then holds the next number, 8.
    const QDate in2014(2014, 5, 6);
    NEW_ORDER a = book->CreateOrder(2, "Оператор", "", in2014);
    ASSERT_TRUE(a.Ok);
    EXPECT_EQ(a.Number, "7/14");
    EXPECT_EQ(Sql("select config_val from wms.config where config_propname = 'OrderCounter'"), "8");
    EXPECT_EQ(Sql("select orders_user_name || ',' || orders_users_id from wms.orders where orders_id = " +
                  std::to_string(a.Id)),
              "Оператор,2");

    // 7/14 is taken now: the counter set back to 7 skips it.
    Config("OrderCounter", "7");
    // The search moves on to 8/14 and stores 9, one past the number used, not one past the 7 it
    // started from.
    NEW_ORDER b = book->CreateOrder(2, "Оператор", "", in2014);
    EXPECT_EQ(b.Number, "8/14");
    EXPECT_EQ(Sql("select config_val from wms.config where config_propname = 'OrderCounter'"), "9");

    // A typed number is the number; a taken one is refused with its SQLSTATE.
    NEW_ORDER c = book->CreateOrder(2, "Оператор", "Срочный");
    EXPECT_TRUE(c.Ok);
    EXPECT_EQ(c.Number, "Срочный");
    NEW_ORDER d = book->CreateOrder(2, "Оператор", "Срочный");
    EXPECT_FALSE(d.Ok);
    // 23505 is PostgreSQL's unique violation. Typed numbers bypass the counter, which is still 9
    // below.
    EXPECT_EQ(d.SqlState, "23505");
    EXPECT_EQ(SqlInt("select count(*) from wms.orders where orders_num = 'Срочный'"), 1);
    EXPECT_EQ(Sql("select config_val from wms.config where config_propname = 'OrderCounter'"), "9");
}

TEST_F(OrderBookTest, ATemplateWithoutTheCounterEndsItsSearchWhenTheNumberIsTaken)
{
    // Without the counter in the template each attempt builds the same text, so searching on would
    // never reach a free number; the second order has to fail with one error instead.
    Config("OrderTemplate", "Наряд");
    ASSERT_TRUE(book->CreateOrder(2, "Оператор", "").Ok);
    const NEW_ORDER again = book->CreateOrder(2, "Оператор", "");
    EXPECT_FALSE(again.Ok);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(SqlInt("select count(*) from wms.orders"), 3);
}

TEST_F(OrderBookTest, TwoConnectionsTakingNumbersAtOnceNeverShareOne)
{
    // With the row gone, both threads may find no counter at the same moment, so creating it is
    // put to the race as well as advancing it.
    ASSERT_TRUE(TestDb().Exec("delete from wms.config where config_propname = 'OrderCounter'"));
    constexpr int perThread = 15;
    std::vector<std::string> numbers[2];
    auto work = [&](int k) {
        // Each thread has its own connection and book, so the two meet only in the database. An
        // Open() that fails leaves this thread's list short, which the total below catches.
        TPgDatabase own("Database1");
        own.SetParams(Params());
        if (!own.Open())
            return;
        TOrderBook b(&own, {});
        for (int i = 0; i < perThread; ++i) {
            const NEW_ORDER o = b.CreateOrder(2, "Оператор", "", QDate(2014, 1, 1));
            if (o.Ok)
                numbers[k].push_back(o.Number);
        }
    };
    std::thread t1(work, 0), t2(work, 1);
    t1.join();
    t2.join();
    ASSERT_EQ(numbers[0].size() + numbers[1].size(), 2u * perThread);
    std::set<std::string> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    // The set drops repeats, so a single shared number would leave 29 instead of 30.
    EXPECT_EQ(all.size(), 2u * perThread);
    EXPECT_EQ(SqlInt("select count(*) from wms.config where config_propname = 'OrderCounter'"), 1);
    EXPECT_EQ(SqlInt("select config_val from wms.config where config_propname = 'OrderCounter'"),
              2 * perThread);
}

TEST_F(OrderBookTest, TheSameItemTwiceIsOneLineOfTwoUnderItsShortName)
{
    const NEW_ORDER o = book->CreateOrder(2, "Оператор", "Н-1");
    ASSERT_TRUE(book->AddItem(o.Id, 1));
    ASSERT_TRUE(book->AddItem(o.Id, 1));
    ASSERT_TRUE(book->AddItem(o.Id, 2));
    EXPECT_EQ(Sql("select string_agg(order_list_details_name || '=' || order_list_details_quantity || '/' || "
                  "order_list_details_barcode, ';' order by order_list_id) from wms.order_list where "
                  "order_list_orders_id = " +
                  std::to_string(o.Id)),
              "Болт М12х60=2/4600000000015;Гайка М12=1/4600000000022");
    EXPECT_FALSE(book->AddItem(o.Id, 999));
    // Names match in part and in either case, barcodes by a run of their digits: 4600000000015
    // contains 0000000015. A percent sign is not taken as a LIKE wildcard, and 0 means no line was
    // found.
    EXPECT_EQ(book->FindLine(o.Id, "гайка"), 2);
    EXPECT_EQ(book->FindLine(o.Id, "0000000015"), 1);
    EXPECT_EQ(book->FindLine(o.Id, "%"), 0);
}

TEST_F(OrderBookTest, AWholeOrderGoesIntoTheQueueWithTheQuestionsAndRefusals)
{
    const int untyped = Order("Б-0", "", {1});
    EXPECT_EQ(book->QueueWholeOrder(untyped), TOrderBook::Refused);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "Не указан тип наряда!\nДобавление в очередь не выполнено!");

    // Item 2 is given twice and becomes one line of quantity 2, so two queue lines are expected,
    // not three.
    const int id = Order("Б-1", "Комплектация", {1, 2, 2});
    EXPECT_EQ(book->QueueWholeOrder(id), TOrderBook::Queued);
    EXPECT_TRUE(questions.empty());
    const std::string lines =
        "select string_agg(queue_details_id || ':' || queue_details_quantity || ':' || "
        "queue_details_state || ':' || queue_oper || ':' || queue_orders_id, ',' order by "
        "queue_id) from wms.queue where queue_orders_num = 'Б-1'";
    EXPECT_EQ(Sql(lines), "1:1:В комплектации:Комплектация:" + std::to_string(id) +
                              ",2:2:В комплектации:Комплектация:" + std::to_string(id));

    // Open lines: asked; refused adds nothing, accepted adds every line again.
    answer = false;
    EXPECT_EQ(book->QueueWholeOrder(id), TOrderBook::Refused);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].Text, "В очереди уже есть позиции из текущего наряда! Продолжить?");
    EXPECT_EQ(questions[0].Caption, "Подтвердите повторное добавление");
    answer = true;
    EXPECT_EQ(book->QueueWholeOrder(id), TOrderBook::Queued);
    EXPECT_EQ(SqlInt("select count(*) from wms.queue where queue_orders_num = 'Б-1'"), 4);

    // All done: not again as a whole, but one line after its question.
    ASSERT_TRUE(TestDb().Exec("update wms.queue set queue_details_quantity_done = queue_details_quantity"));
    errors.clear();
    questions.clear();
    EXPECT_EQ(book->QueueWholeOrder(id), TOrderBook::Refused);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "Текущий наряд ранее уже был в комплектации!\nСоздайте новый наряд.");
    EXPECT_EQ(errors[0].Caption, "Внимание");
    EXPECT_TRUE(questions.empty());
    // A finished order is closed to QueueWholeOrder, but a single line may still go in once its
    // question is answered yes; answer is still true here.
    EXPECT_EQ(book->QueueOneLine(id, 2), TOrderBook::Queued);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].Text, "Данная позиция по текущему наряду ранее уже была в комплектации!");
    // Only the new line has more ordered than done, since the update above completed the others.
    // Its state differs from that of lines queued as a whole order, and it takes the order line's
    // full quantity of 2.
    EXPECT_EQ(Sql("select queue_details_state || ':' || queue_details_quantity from wms.queue where "
                  "queue_orders_num = 'Б-1' and queue_details_quantity > queue_details_quantity_done"),
              "В работе:2");
    // The line is open now: asked again before a second one.
    answer = false;
    EXPECT_EQ(book->QueueOneLine(id, 2), TOrderBook::Refused);
    EXPECT_EQ(questions.back().Text, "В очереди уже есть данная позиция из текущего наряда!");
}

TEST_F(OrderBookTest, AWholeOrderIsQueuedAllOrNothing)
{
    const int id = Order("Б-2", "Комплектация", {1, 2, 3});
    // The trigger lets items 1 and 2 in and raises on item 3, so the failure can come after rows
    // were inserted; the count stays 0 only if those are rolled back too.
    ASSERT_TRUE(TestDb().Exec(
        "create function wms.fail_q() returns trigger language plpgsql as $$ begin "
        "if new.queue_details_id = 3 then raise exception 'injected'; end if; return new; end $$;"
        "create trigger fail_q before insert on wms.queue for each row execute function wms.fail_q();"));
    EXPECT_EQ(book->QueueWholeOrder(id), TOrderBook::Failed);
    EXPECT_EQ(SqlInt("select count(*) from wms.queue where queue_orders_num = 'Б-2'"), 0);
}

TEST_F(OrderBookTest, PrioritiesGoBeyondTheHighestAndTheLowest)
{
    const int a = Order("П-1", "Комплектация", {1, 2});
    const int b = Order("П-2", "Комплектация", {3});
    ASSERT_EQ(book->QueueWholeOrder(a), TOrderBook::Queued);
    ASSERT_EQ(book->QueueWholeOrder(b), TOrderBook::Queued);
    // Makes 5 the highest priority in the queue, so raising П-2 gives 5 + 1 = 6.
    ASSERT_TRUE(TestDb().Exec("update wms.queue set queue_priority = 5 where queue_orders_num = '1/26'"));
    ASSERT_TRUE(book->ShiftPriority("П-2", true));
    EXPECT_EQ(
        Sql("select string_agg(distinct queue_priority::text, ',') from wms.queue where queue_orders_num = "
            "'П-2'"),
        "6");
    // Lowering goes one below the queue's lowest, 0 here, so both lines of П-1 get -1; a line left
    // behind would add a second value to the aggregate.
    ASSERT_TRUE(book->ShiftPriority("П-1", false));
    EXPECT_EQ(
        Sql("select string_agg(distinct queue_priority::text, ',') from wms.queue where queue_orders_num = "
            "'П-1'"),
        "-1");
    // The queue's order: highest priority first.
    EXPECT_EQ(Sql("select queue_orders_num from wms.queue where queue_details_quantity > "
                  "queue_details_quantity_done order by queue_priority desc, queue_dt limit 1"),
              "П-2");
}

TEST_F(OrderBookTest, AQueueLineBeingServedIsNotDeletedAndAnotherIsDeletedWithoutAQuestion)
{
    const int served = SqlInt("select min(queue_id) from wms.queue");
    const int other = SqlInt("select max(queue_id) from wms.queue");
    // A queue_id found in this table marks its line as being served; only the first line is put
    // there.
    ASSERT_TRUE(TestDb().Exec("create table wms.a1 as select queue_id from wms.queue where queue_id = " +
                              std::to_string(served)));
    EXPECT_EQ(book->DeleteQueueLine(served), TOrderBook::Serving);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(questions.empty());
    answer = false; // asked nothing, a "no" changes nothing
    EXPECT_EQ(book->DeleteQueueLine(other), TOrderBook::Deleted);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(SqlInt("select count(*) from wms.queue where queue_id in (" + std::to_string(served) + "," +
                     std::to_string(other) + ")"),
              1);
}

TEST_F(OrderBookTest, TheItemFilterFindsByBarcodeDigitsAndNamesWithSumsOverTheirOwnTables)
{
    DbResult res;
    // The filter has named parameters, so it is converted before Exec, which takes values by
    // position. Lower-case м12 finds both Болт М12х60 and Гайка М12, so the match ignores case.
    ASSERT_TRUE(db.Exec(ConvertNamedParams(TOrderBook::ItemListFilterSql).Sql, {DbValue("%м12%")}, res))
        << db.LastFailure().Message;
    ASSERT_EQ(res.Rows(), 2);
    EXPECT_EQ(res.Value(0, res.ColumnIndex("details_id")), "1");
    // Item 1: two sections (400 + 150), open queue lines of the demo order: 20.
    EXPECT_EQ(res.Value(0, res.ColumnIndex("sclad")), "550");
    // Joining sections and queue lines before summing would count each queue line once per
    // section, turning this 20 into 40.
    EXPECT_EQ(res.Value(0, res.ColumnIndex("rezerv")), "20");
    ASSERT_TRUE(
        db.Exec(ConvertNamedParams(TOrderBook::ItemListFilterSql).Sql, {DbValue("%0000000077%")}, res));
    ASSERT_EQ(res.Rows(), 1);
    EXPECT_EQ(res.Value(0, 0), "7");
}

// The demo's barcodes were given by hand; a new order's barcode never repeats one of
// them, even when the numbering has fallen behind.
TEST_F(OrderBookTest, ANewBarcodeIsNoOtherRowsBarcode)
{
    const auto barcodeOf = [&](const char *number) {
        const NEW_ORDER o = book->CreateOrder(2, "Оператор", number);
        EXPECT_TRUE(o.Ok);
        return Sql("select orders_barcode from wms.orders where orders_id = " + std::to_string(o.Id));
    };
    // Counts the rows with this barcode across storage units, items and orders; 1 means only the
    // new order has it.
    const auto holders = [&](const std::string &b) {
        return Sql("select (select count(*) from wms.exes where exes_barcode = " + b +
                   ") + (select count(*) from wms.details where details_barcode = " + b +
                   ") + (select count(*) from wms.orders where orders_barcode = " + b + ")");
    };
    // After the demo's highest, 2100000000021 (order 2/26).
    const std::string first = barcodeOf("Б-1");
    // Number 3 gives 210000000003 plus an EAN-13 check digit: 2 + 3×1 + 3×3 = 14, and 6 brings it
    // to 20.
    EXPECT_EQ(first, "2100000000036");
    EXPECT_EQ(holders(first), "1");
    // Numbers 1..6 are the storage units' 2000000000015..2000000000060: stepped over.
    ASSERT_TRUE(TestDb().Exec("select setval('wms.barcode_seq', 1, false)"));
    const std::string second = barcodeOf("Б-2");
    // 7 is the first free number: 200000000007 weighs 2 + 3×7 = 23, so the check digit is 7.
    EXPECT_EQ(second, "2000000000077");
    EXPECT_EQ(holders(second), "1");
}
