/*
 * Plays everything around the order queue, so a test can run it from start to stop without
 * machinery or an operator. A started request changes nothing at first: it stores its end in
 * pending, and the model moves only when Drive or EndAtOnce runs that end and reports its success
 * to the queue. Drive also feeds the wizard's scripted answers and the queue's ticks, one step at
 * a time, recording state changes. The queue holds plain pointers to the fakes, so they are linked
 * after being built and unlinked before being destroyed.
 */
#include "queue_fixture.h"

namespace queuetest
{

// The visit goes on after a hit, so the check on found keeps the first free place. Null means the
// racks are full, and a put request is then refused.
PALETA *FakeRequests::FreePlace()
{
    PALETA *found = nullptr;
    wh.ForEachPlace([&](PALETA &p) {
        if (!found && p.IsFree())
            found = &p;
    });
    return found;
}

PALETA *FakeRequests::Find(int pallet)
{
    WHPOS pos;
    return wh.FindCargo(pallet, pos) ? wh.GetPlace(pos) : nullptr;
}

// Each operation's end: true when it succeeded, false when it was given up.
#define PENDING(body)                                                                                        \
    pending = [=, this, fail = failNext]() {                                                                 \
        if (!fail) {                                                                                         \
            body;                                                                                            \
        }                                                                                                    \
        return !fail;                                                                                        \
    };                                                                                                       \
    failNext = false;                                                                                        \
    EndAtOnce()

// Without both the flag and the callback the operation stays pending for Drive. The end is moved
// out and pending cleared before the callback, which may then start the next request without
// finding this one still in the way. The explicit null is needed because a moved-from
// std::function has no specified content.
void FakeRequests::EndAtOnce()
{
    if (!endAtOnce || !onEnd)
        return;
    auto end = std::move(pending);
    pending = nullptr;
    onEnd(end());
}

// The call is logged before any check, so refused requests appear in calls too. Destination 0 is
// the loading place; others go to the unpacker, one less being passed on, so destination 2 gives
// 1. The weight is read now and copied into the end, which clears the rack place first.
bool FakeRequests::StartGetCargo(int pallet, int destination)
{
    calls.push_back("get " + std::to_string(pallet) + " " + std::to_string(destination));
    PALETA *from = Find(pallet);
    if (refuse || IsOperationBusy() || !from)
        return false;
    const int weight = from->Cargo.Weight;
    if (destination == 0) {
        PENDING({
            from->SetCargo(0, 0);
            wh.GetLoadingPlace()->SetCargo(pallet, weight);
        });
    } else {
        PENDING({
            from->SetCargo(0, 0);
            wh.UnpackerPlace.SetCargo(pallet, weight);
            done = UNPACKER_OP(false, true, destination - 1);
        });
    }
    return true;
}

// The target place is chosen at the request, but the source is looked up only when the end runs. A
// failed end skips the whole body, so the pallet stays at its source.
bool FakeRequests::StartPutCargo(int pallet, int unpackerBox, int weight)
{
    calls.push_back("put " + std::to_string(pallet) + " " + std::to_string(unpackerBox));
    PALETA *to = FreePlace();
    if (refuse || IsOperationBusy() || !to)
        return false;
    PENDING({
        PALETA &from = unpackerBox ? wh.UnpackerPlace : *wh.GetLoadingPlace();
        from.SetCargo(0, 0);
        to->SetCargo(pallet, weight);
    });
    return true;
}

// Needs a pallet on the unpacker. Cycle 0 carries it out, copying the cargo before the place is
// cleared; other cycles leave it there and only change the last operation, so n = 3 passes 2.
bool FakeRequests::StartUnpackerCycle(int n)
{
    calls.push_back("cycle " + std::to_string(n));
    if (refuse || IsOperationBusy() || !wh.UnpackerPlace.HasCargo())
        return false;
    if (n == 0) {
        // The cycle always ends in loading zone 1.
        PENDING({
            wh.Loading1.SetCargo(wh.UnpackerPlace.Cargo.Number, wh.UnpackerPlace.Cargo.Weight);
            wh.UnpackerPlace.SetCargo(0, 0);
        });
    } else {
        PENDING({ done = UNPACKER_OP(false, true, n - 1); });
    }
    return true;
}

// The end captures op by copy, so it stays valid after the caller's object is gone.
bool FakeRequests::StartUnpackerOperation(const UNPACKER_OP &op)
{
    calls.push_back(std::string(op.unload ? "unpack " : "pack ") + std::to_string(op.box));
    if (refuse || IsOperationBusy())
        return false;
    PENDING({
        if (op.unload) {
            wh.GetLoadingPlace()->SetCargo(wh.UnpackerPlace.Cargo.Number, 0);
            // Boxes count from 0 in the operation and from 1 here: box 0 gives 1, which leaves 0
            // to mean that no box is out.
            wh.LoadingAreaBoxNum = op.box + 1;
        } else {
            wh.GetLoadingPlace()->SetCargo(0, 0);
            wh.LoadingAreaBoxNum = 0;
        }
        done = op;
    });
    return true;
}

// Reads the current row of Queue_EX, so the queue must be on the right row when it shows a step.
// The three lists grow together and share their indexes. Setting shown lets Drive give the next
// answer.
void FakeWizard::Shown(const std::string &step)
{
    shown = true;
    TPgTable *ex = data.Queue_EX;
    steps.push_back(step + " " + ex->FieldByName("queue_id").AsString() + "/" +
                    ex->FieldByName("sections_id").AsString());
    stockShown.push_back(ex->FieldByName("sections_details_quantity").AsInteger());
    roomShown.push_back(ex->FieldByName("free_space").AsInteger());
}

DB_SETTINGS QueueTest::Settings() const
{
    const DbConnectParams p = Params();
    DB_SETTINGS s;
    s.Host = p.Host;
    s.Port = static_cast<uint16_t>(p.Port);
    s.UserName = p.UserName;
    s.UserPassword = p.Password;
    s.DatabaseName = p.DatabaseName;
    s.ConnectionTimeout = 5;
    s.CommandTimeout = 20000;
    return s;
}

void QueueTest::SetUp()
{
    PgDatabaseTest::SetUp();
    // A fatal failure or skip in the base only returns from the base, so it has to be checked here
    // before the database is used.
    if (IsSkipped() || HasFailure())
        return;
    data = std::make_unique<TDataModule1>(nullptr, [s = Settings()] { return s; });
    ASSERT_TRUE(data->Database1.Connected()) << reports.AllLogs();

    // Both waits are off by default; a test that wants the operator's buttons turns them on after
    // this.
    setup.WaitStartEX = false;
    setup.WaitEndEX = false;
    setup.UseRaspak = true;
    setup.UseOperative = true;
    ASSERT_TRUE(model.Build(2, 3, 3));
    // The demo's pallets: 1 and 2 in the operative zone, 55..57 further in.
    Place(WHPOS(0, 0, 0), 1);
    Place(WHPOS(1, 0, 0), 2);
    Place(WHPOS(0, 2, 1), 55);
    Place(WHPOS(1, 2, 1), 56);
    Place(WHPOS(0, 2, 2), 57);

    requests = std::make_unique<FakeRequests>(model);
    wizard = std::make_unique<FakeWizard>(*data);
    window = std::make_unique<FakeOperWindow>(queue);
    CARGO_QUEUE_LINKS l;
    l.Model = &model;
    l.Setup = &setup;
    l.Data = data.get();
    l.Requests = requests.get();
    l.Host = &host;
    l.Wizard = wizard.get();
    l.OperWindow = window.get();
    queue.SetLinks(l);
}

// The order matters: the queue is stopped and unlinked while the fakes still exist, and the data
// module goes before the base cleans up the database. This also runs after a SetUp that left
// early, when the pointers are still null.
void QueueTest::TearDown()
{
    queue.Stop();
    queue.SetLinks({});
    window.reset();
    wizard.reset();
    data.reset();
    PgDatabaseTest::TearDown();
}

void QueueTest::Place(const WHPOS &pos, int pallet, int weight)
{
    PALETA *p = model.GetPlace(pos);
    ASSERT_NE(p, nullptr);
    p->SetCargo(pallet, weight);
}

// Row n gets a time n seconds after a fixed base, so the lines have distinct, increasing times.
// The join drops a row whose detail id is not in wms.details.
void QueueTest::SetQueue(const std::string &values)
{
    ASSERT_TRUE(TestDb().Exec("delete from wms.queue;")) << TestDb().Error();
    ASSERT_TRUE(TestDb().Exec(
        "insert into wms.queue (queue_oper, queue_details_id, queue_details_quantity, queue_orders_num, "
        "queue_details_barcode, queue_details_name, queue_dt) "
        "select v.o, v.d, v.q, '7/26', d.details_barcode, d.details_short_name, "
        "timestamp '2026-01-01' + make_interval(secs => v.n) "
        "from (select o, d, q, row_number() over () as n from (values " +
        values + ") x(o, d, q)) v join wms.details d on d.details_id = v.d order by v.n;"))
        << TestDb().Error();
}

// Text that does not begin with a number reads as 0.
int QueueTest::SqlInt(const std::string &sql)
{
    return std::atoi(Sql(sql).c_str());
}

// Only a change is stored: states A, A, B, A become A, B, A. A state entered and left within one
// step of Drive is not seen.
void QueueTest::Record()
{
    if (states.empty() || states.back() != queue.State)
        states.push_back(queue.State);
}

// Each pass does one thing: a pending operation ends first, then a shown wizard step is answered,
// and only otherwise the queue ticks. maxTicks therefore counts all these steps, and the condition
// is tested once more after the last.
bool QueueTest::Drive(const std::function<bool()> &until, int maxTicks)
{
    Record();
    for (int i = 0; i < maxTicks; ++i) {
        if (until())
            return true;
        if (requests->pending) {
            auto end = std::move(requests->pending);
            // Cleared before the queue hears of the end, because it may start its next request
            // from there and would be refused as busy.
            requests->pending = nullptr;
            queue.OperationEnded(end());
        } else if (wizard->open && wizard->shown && !wizard->answers.empty()) {
            const WizardAnswer a = wizard->answers.front();
            wizard->answers.pop_front();
            if (a.Close) {
                wizard->Close();
            } else {
                // Must come before WizardNext, which may show the next step at once and set the
                // flag again; clearing it afterwards would leave that step unanswered.
                wizard->shown = false;
                queue.WizardNext(a.Quantity, a.Quantity);
            }
        } else {
            queue.Tick();
        }
        Record();
    }
    return until();
}

} // namespace queuetest
