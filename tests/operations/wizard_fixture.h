#pragma once

// A database with the demo warehouse, the video table and a work table (wms.a1,
// keyed by its row order as the queue builds it) of rows each test writes
// itself, the work-table dataset over it, and an order
// queue stand-in that records "next" and carries the quantity the way the queue
// promises to (the section's stock, the asked and done quantities, the row's
// carried total).

#include "operations/cargo_queue_wizard.h"
#include "operations/dataset.h"
#include "operations/ex_wizard_logic.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <QDateTime>
#include <string>
#include <vector>

namespace vexa3::test
{

struct WorkRow {
    int QueueId = 1;
    int SectionsId = 1;
    std::string Oper = "Комплектация";
    int SectionQuantity = 400;
    int Ask = 20;
    int FreeSpace = 600;
    int OperDone = 0;
    std::string Barcode = "4600000000015";
    std::string Name = "Болт М12х60";
    std::string Box = "Ящик 1";
    std::string Section = "Секция 1";
};

struct WizardNextCall {
    int Quantity;
    int Entered;
    int QueueId;
    int SectionsId;
};

class RecordingQueue : public ICargoWizardHost
{
public:
    explicit RecordingQueue(TPgDataSet *workTable) : workTable_(workTable) {}
    bool WizardNext(int quantity, int entered) override;
    std::vector<WizardNextCall> Calls;

private:
    TPgDataSet *workTable_;
};

class WizardDbTest : public PgDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the work table anew with these rows and opens the dataset on the first.
    bool MakeWorkTable(const std::vector<WorkRow> &rows);
    // Moves the dataset to the row of that queue line (and section, when given).
    bool MoveToRow(int queueId, int sectionsId = 0);
    EX_WIZARD_LINKS Links();
    std::string A1(const std::string &column, int queueId, int sectionsId);

    TPgDatabase db;
    TPgTable workTable{&db, "Queue_EX", "wms", "a1"};
    TPgQuery videoQuery{&db, "SqlQueryEi"};
    RecordingQueue queue{&workTable};
    DbReportRecorder rec;
    QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0));
    bool secondZone = false;
};

} // namespace vexa3::test
