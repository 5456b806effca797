/*
 * Gives the wizard tests a real database with a work table they can fill row by row, and a queue
 * that notes each call before booking it. A test builds wms.a1 with MakeWorkTable, picks a row
 * with MoveToRow and hands the wizard the pointers from Links. When the wizard passes a quantity
 * on, WizardNext reads the current row, books it through the program's own carry and refreshes the
 * table. A1 then reads the stored result straight from the database.
 */
#include "wizard_fixture.h"

#include "operations/db_helpers.h"
#include "operations/db_records.h"

#include <QString>

namespace vexa3::test
{

// Works on whichever row the work table currently stands on, so the caller must have positioned
// it.
bool RecordingQueue::WizardNext(int quantity, int entered)
{
    WIZARD_CARRY carry;
    carry.QueueId = workTable_->FieldByName("queue_id").AsInteger();
    carry.SectionsId = workTable_->FieldByName("sections_id").AsInteger();
    // The direction is decided by the row's text alone: anything other than "Размещение" is
    // treated as not being a placement.
    carry.Placement = workTable_->FieldByName("queue_oper").AsString() == "Размещение";
    carry.FreeSpace = workTable_->FieldByName("free_space").AsInteger();
    carry.Quantity = quantity;
    carry.Entered = entered;
    // Noted before the carry is tried, so a booking that fails still appears in Calls.
    Calls.push_back({quantity, entered, carry.QueueId, carry.SectionsId});
    // The queue's own carry, so that these tests judge what the program books.
    const bool ok = CarryWizardQuantity(workTable_->Database(), carry);
    // Refreshed after a failure too, so the wizard goes on with what the database holds. The
    // result is kept in ok beforehand.
    workTable_->Refresh();
    return ok;
}

void WizardDbTest::SetUp()
{
    PgDatabaseTest::SetUp();
    // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
    // checked here before the database is used.
    if (IsSkipped() || HasFailure())
        return;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    ASSERT_TRUE(TestDb().Exec(CreateVideoTableSql)) << TestDb().Error();
}

// Closes in reverse order of use: the query, its connection, then the base class. googletest calls
// this even after a skipped or failed SetUp, so the objects may never have been opened.
void WizardDbTest::TearDown()
{
    workTable.Close();
    db.Close();
    PgDatabaseTest::TearDown();
}

bool WizardDbTest::MakeWorkTable(const std::vector<WorkRow> &rows)
{
    // The table underneath is about to be dropped, so the query lets go of its old rows first; a
    // test may call this more than once.
    workTable.Close();
    std::string sql =
        "DROP TABLE IF EXISTS wms.a1; CREATE TABLE wms.a1 (queue_id integer, exes_pallete_num integer, "
        "exes_type character varying(64), exes_id integer, queue_orders_num character varying(64), "
        "queue_orders_executor_name character varying(64), queue_details_id integer, queue_details_barcode "
        "bigint, "
        "queue_details_name character varying(255), boxes_num character varying(31), boxes_int_num integer, "
        "sections_num character varying(511), sections_id integer, queue_details_quantity integer, "
        "queue_details_quantity_done integer, sections_details_quantity integer, queue_oper character "
        "varying(32), "
        "queue_oper_desc integer, oper_quantity integer, free_space double precision, ask_quantity integer, "
        "oper_done integer, a1_row serial PRIMARY KEY);";
    // The values are given by position for 22 columns, and the 23rd, a1_row, numbers itself in the
    // order of the rows. Ask fills two columns, queue_details_quantity and ask_quantity.
    for (const WorkRow &r : rows) {
        const QString row =
            QString("INSERT INTO wms.a1 VALUES (%1, 1, 'Шкаф', 1, '1/26', 'Иванов И.И.', 1, %2, "
                    "'%3', '%4', 0, '%5', %6, %7, 0, %8, '%9', %10, 0, %11, %12, %13);")
                .arg(r.QueueId)
                .arg(QString::fromStdString(r.Barcode))
                .arg(QString::fromStdString(r.Name))
                .arg(QString::fromStdString(r.Box))
                .arg(QString::fromStdString(r.Section))
                .arg(r.SectionsId)
                .arg(r.Ask + 0)
                .arg(r.SectionQuantity)
                .arg(QString::fromStdString(r.Oper))
                .arg(r.Oper == "Размещение" ? 1 : 2)
                .arg(r.FreeSpace)
                .arg(r.Ask)
                .arg(r.OperDone);
        sql += row.toStdString();
    }
    // ADD_FAILURE with a return stands here because the ASSERT macros cannot be used in a function
    // that returns a value.
    if (!TestDb().Exec(sql)) {
        ADD_FAILURE() << TestDb().Error();
        return false;
    }
    if (!workTable.Open()) {
        ADD_FAILURE() << workTable.LastFailure().Message;
        return false;
    }
    return workTable.First();
}

// Stops on the first match; a sectionsId of 0 accepts any section. When nothing matches, the table
// is left on its last row, not where it was.
bool WizardDbTest::MoveToRow(int queueId, int sectionsId)
{
    for (int r = 0; r < workTable.RecordCount(); ++r) {
        workTable.MoveTo(r);
        if (workTable.FieldByName("queue_id").AsInteger() == queueId &&
            (sectionsId == 0 || workTable.FieldByName("sections_id").AsInteger() == sectionsId))
            return true;
    }
    return false;
}

EX_WIZARD_LINKS WizardDbTest::Links()
{
    EX_WIZARD_LINKS l;
    l.WorkTable = &workTable;
    l.VideoQuery = &videoQuery;
    l.Host = &queue;
    // The closures read the members when called, so a test can switch the zone or move the clock
    // after the wizard has been given its links.
    l.SecondLoadingZone = [this] { return secondZone; };
    l.Now = [this] { return now; };
    return l;
}

// Asks the database itself and not the rows held by workTable, so it shows what was really stored.
// The column is placed in the query as written.
std::string WizardDbTest::A1(const std::string &column, int queueId, int sectionsId)
{
    return TestDb().Value("select " + column + " from wms.a1 where queue_id = " + std::to_string(queueId) +
                          " and sections_id = " + std::to_string(sectionsId));
}

} // namespace vexa3::test
