/*
 * Turns a warehouse request into a stack of elementary steps and runs them one at a time. A Start
 * request checks that nothing is running, fills the model's stack and passes to
 * StartCargoOperation, which logs the operation and asks PlanNextStep for a step. Planning puts
 * moves of pallets in the way on top of the stack, then posts the top step to the control thread.
 * The thread's result returns through OnStepResult: a success pops the step, an error picks a
 * recovery, and planning resumes until EndOperation closes the operation. InstallThreadCallbacks
 * must run first, because without a thread the requests are refused.
 */
#include "operations/cargo_planner.h"

#include "base/error_window.h"
#include "base/message_box.h"
#include "base/sound_thread.h"
#include "control/car_thread.h"
#include "control/unpacker_control.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_host.h"
#include "operations/db_helpers.h"
#include "operations/operation_log.h"
#include "operations/operation_questions.h"

#include <QDateTime>
#include <QThread>
#include <QThreadPool>

namespace
{

// A default position stands for "no place". The planner relies on its z being negative, since z <
// 0 is how a failed search for a place is recognised.
const WHPOS None;

// Reports of an occupied target before another place is searched without asking: reports 1 to 5
// ask the operator, the 6th does not. A finished step and a new operation set the count back to 0.
constexpr int RetryLimit = 6;

// Raises a counter for the lifetime of a block, so an early return lowers it again too. A counter
// rather than a flag lets scopes nest: an inner one that ends leaves the outer one in force.
struct DepthScope {
    int &depth;
    explicit DepthScope(int &d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

} // namespace

TCargoPlanner::TCargoPlanner(TCargoHost &host) : TCargoPlanner(host, Context{}) {}

// Parts left null in the context fall back to the global model, settings and unpacker. The
// constructing thread is remembered as home_, and later checks take it for the UI thread, so the
// planner must be created there.
TCargoPlanner::TCargoPlanner(TCargoHost &host, Context context)
    : host_(host), model_(context.model ? context.model : &WareHouse),
      setup_(context.setup ? context.setup : &SetupParams),
      unpacker_(context.unpacker ? context.unpacker : &Unpacker), db_(context.db),
      historyWriter_(std::make_unique<QThreadPool>()), home_(QThread::currentThread())
{
    // A single thread keeps the history writes queued here from running side by side.
    historyWriter_->setMaxThreadCount(1);
    // The writer stays: starting a thread at a cargo change would cost the wait it saves.
    historyWriter_->setExpiryTimeout(-1);
    // Started now, not at the first cargo change, which would wait for the thread's start.
    historyWriter_->start([] {});
}

TCargoPlanner::~TCargoPlanner()
{
    // Queued writes use the model, so they finish first; the call after that stores what was still
    // pending without a queued job.
    historyWriter_->waitForDone();
    model_->StoreHistory();
}

void TCargoPlanner::FlushHistory()
{
    // Waits for a file being written and writes what still waits; a writer's turn still
    // queued then finds nothing.
    model_->StoreHistory();
}

void TCargoPlanner::StoreHistoryLater()
{
    // The check spares a job when an earlier write has already taken the snapshot. The job holds
    // the model and not the planner.
    if (model_->HistoryPending())
        historyWriter_->start([model = model_] { model->StoreHistory(); });
}

// ---------------------------------------------------------------- busy rule

bool TCargoPlanner::IsBusy() const
{
    // Three separate reasons, because each covers a gap in the others: between two steps the
    // thread is ready while the stack still holds work, and during a question both may be idle
    // although the operation is undecided.
    return (thread_ && !thread_->Ready) || !model_->Stack.IsEmpty() || modalDepth_ > 0;
}

// ---------------------------------------------------------------- requests

bool TCargoPlanner::CanStart() const
{
    return thread_ && !IsBusy();
}

// The last element lies on top and runs first: {PutCargo, TakeCargo} takes the pallet, then puts
// it. After a refusal the stack is emptied, as leftover steps would keep IsBusy true and block
// later requests.
bool TCargoPlanner::FillStack(const std::vector<CARGO_OPERATION> &bottomFirst)
{
    OPERATION_STACK &stack = model_->Stack;
    stack.Reset();
    if (stack.PushAll(bottomFirst))
        return true;
    stack.Reset();
    return false;
}

// Stores a pallet from the active loading zone (box 0) or from the unpacker place (another box).
// The number must not be stored in the warehouse yet. The target is searched from the loading zone
// in both cases.
bool TCargoPlanner::StartPutCargo(int cargoNumber, int unpackerBox, int weight)
{
    if (!CanStart())
        return false;
    WAREHOUSE &m = *model_;
    WHPOS stored;
    // A number of 0 or below is no pallet: storing it would show a real pallet as an empty place.
    if (cargoNumber <= 0 || m.FindCargo(cargoNumber, stored))
        return false;
    if (!setup_->UseRaspak)
        unpackerBox = 0;
    PALETA *loading = m.GetLoadingPlace();
    PALETA *source = unpackerBox == 0 ? loading : &m.UnpackerPlace;
    source->Cargo.Weight = weight;
    source->SetCargoNumber(cargoNumber);
    m.FetchSource = None;
    const WHPOS target = m.ChoosePutPlace(loading->Pos, loading->Pos, m.IsOperativeCargo(cargoNumber));
    if (target.z < 0)
        return false;
    // Built bottom first, so the run order is the reverse: FreeWay clears the way to the target
    // while the gripper is still empty, then TakeCargo, PutCargo and, if DoReturnCargo is set,
    // CargoInit at the end.
    std::vector<CARGO_OPERATION> steps;
    if (setup_->DoReturnCargo)
        steps.emplace_back(CARGO_OPERATION::CargoInit, None);
    steps.emplace_back(CARGO_OPERATION::PutCargo, target);
    steps.emplace_back(CARGO_OPERATION::TakeCargo, source->Pos);
    if (!m.FindBlockingCargo(target.x, target.y, target.z).IsNone())
        steps.emplace_back(CARGO_OPERATION::FreeWay, target);
    if (!FillStack(steps))
        return false;
    m.FetchSource = None;
    return StartCargoOperation(CARGO_OPERATION(CARGO_OPERATION::PutCargo, target));
}

// Fetches a stored pallet. Destinations 1 to 4 bring it to the unpacker place, other values to the
// active loading zone; without an unpacker the destination is forced to 0. Being busy, an unknown
// pallet and an occupied or running unpacker are explained to the operator in a window.
bool TCargoPlanner::StartGetCargo(int cargoNumber, int destination)
{
    QWidget *owner = host_.DialogOwner();
    const std::string refused = "Получение груза со склада невозможно...\n";
    if (!thread_ || IsBusy()) {
        ShowErrorBox(owner, refused + "Выполняется грузовая операция...", "Ошибка");
        return false;
    }
    WAREHOUSE &m = *model_;
    WHPOS source;
    if (cargoNumber <= 0 || !m.FindCargo(cargoNumber, source)) {
        ShowErrorBox(owner,
                     refused + "Указанный груз номер " + std::to_string(cargoNumber) +
                         " отсутствует на складе...",
                     "Ошибка");
        return false;
    }
    if (!setup_->UseRaspak) {
        destination = 0;
    } else {
        if (m.UnpackerPlace.Cargo.Number != 0) {
            ShowErrorBox(owner, refused + "Обнаружен груз на распаковщике...", "Ошибка");
            return false;
        }
        if (unpacker_->IsRunning(true)) {
            ShowErrorBox(owner, refused + "Распаковщик выполняет операцию...", "Ошибка");
            return false;
        }
        // Destinations 1 to 4 become box indexes 0 to 3, so destination 3 gives index 2.
        // Destination 0 passes false and index 0.
        const UNPACKER_OP op(false, destination != 0, destination != 0 ? (destination - 1) & 3 : 0);
        bool prepared;
        {
            DepthScope modal(modalDepth_); // a refusal shows the error window
            prepared = UnpackerStart(*unpacker_, *thread_, op, true);
        }
        // A pallet brought to an unpacker that cannot take it would wait there for nothing.
        if (!prepared && destination >= 1 && destination <= 4)
            return false;
    }
    PALETA *loading = m.GetLoadingPlace();
    if (loading->Cargo.Number != 0) {
        loading->SetCargoNumber(0);
        loading->Cargo.Weight = 0;
    }
    const WHPOS target = destination >= 1 && destination <= 4 ? m.UnpackerPlace.Pos : loading->Pos;
    if (!FillStack({CARGO_OPERATION(CARGO_OPERATION::PutCargo, target),
                    CARGO_OPERATION(CARGO_OPERATION::TakeCargo, source)}))
        return false;
    // PlanTake compares the step's place with this one, so that the temporary operative places
    // serve pallets blocking the ordered one and not those met on other takes.
    m.FetchSource = source;
    return StartCargoOperation(CARGO_OPERATION(CARGO_OPERATION::TakeCargo, source));
}

bool TCargoPlanner::StartInitOperation()
{
    if (!CanStart() || !FillStack({CARGO_OPERATION(CARGO_OPERATION::CargoInit, None)}))
        return false;
    return StartCargoOperation(CARGO_OPERATION(CARGO_OPERATION::CargoInit, None));
}

// The count is taken first so that an operation with nothing to move is neither logged nor
// announced. A single Reorder step is enough: PlanReorder adds the moves for one pallet at a time
// above it.
bool TCargoPlanner::StartReorder()
{
    if (!CanStart())
        return false;
    model_->Stack.Reset();
    if (model_->CountToReorder() == 0)
        return false;
    if (!FillStack({CARGO_OPERATION(CARGO_OPERATION::Reorder, None)}))
        return false;
    return StartCargoOperation(CARGO_OPERATION(CARGO_OPERATION::Reorder, None));
}

// Runs one bare step. TakeCargo and PutCargo need a real place, so a negative z is refused; other
// steps may come without one. byHand reaches the control thread with every step posted for this
// operation.
bool TCargoPlanner::StartSingleOperation(const CARGO_OPERATION &step, bool byHand)
{
    if (!CanStart())
        return false;
    WAREHOUSE &m = *model_;
    m.Stack.Reset();
    m.FetchSource = None;
    if (step.Code == CARGO_OPERATION::TakeCargo) {
        if (step.Pos.z < 0)
            return false;
        m.FetchSource = step.Pos;
    }
    if (step.Code == CARGO_OPERATION::PutCargo && step.Pos.z < 0)
        return false;
    if (!FillStack({step}))
        return false;
    return StartCargoOperation(step, byHand);
}

// Lifts the pallet off the unpacker place, runs the unpacker, then puts the pallet down: in
// loading zone 1 for n = 0, otherwise back on the unpacker place. For n = 2 the box index is 1.
bool TCargoPlanner::StartUnpackerCycle(int n)
{
    if (!CanStart())
        return false;
    WAREHOUSE &m = *model_;
    if (m.UnpackerPlace.Cargo.Number == 0)
        return false;
    unpacker_->active = n == 0 ? UNPACKER_OP(false, false, 0) : UNPACKER_OP(false, true, (n - 1) & 3);
    // Loading zone 1 always: the way back from the unpacker, whichever zone is active.
    const WHPOS target = n == 0 ? m.Loading1.Pos : m.UnpackerPlace.Pos;
    if (!FillStack({CARGO_OPERATION(CARGO_OPERATION::PutCargo, target),
                    CARGO_OPERATION(CARGO_OPERATION::UnpackerOperation, None),
                    CARGO_OPERATION(CARGO_OPERATION::TakeCargo, m.UnpackerPlace.Pos)}))
        return false;
    m.FetchSource = m.UnpackerPlace.Pos;
    return StartCargoOperation(CARGO_OPERATION(CARGO_OPERATION::PutCargo, target));
}

bool TCargoPlanner::StartUnpackerOperation(const UNPACKER_OP &operation)
{
    if (!CanStart())
        return false;
    WAREHOUSE &m = *model_;
    if (m.UnpackerPlace.Cargo.Number == 0)
        return false;
    unpacker_->active = operation;
    if (!FillStack({CARGO_OPERATION(CARGO_OPERATION::UnpackerOperation, None)}))
        return false;
    m.FetchSource = m.UnpackerPlace.Pos;
    return StartCargoOperation(CARGO_OPERATION(CARGO_OPERATION::UnpackerOperation, None));
}

// Expects the stack to be filled already. The result is false if this operation failed before the
// call returned; true means that it is running or has already ended well.
bool TCargoPlanner::StartCargoOperation(const CARGO_OPERATION &mainStep, bool byHand)
{
    WAREHOUSE &m = *model_;
    byHand_ = byHand;
    m.Errors.Clear(false);
    m.ClearProblems();
    host_.ShowWarehouseView();
    m.CurrentOperation = mainStep;
    host_.SetMainOperationText(OperationName(mainStep));
    retryCounter_ = 0;
    if (thread_)
        thread_->Reconnect();
    m.OperationStart = QDateTime::currentDateTime();
    m.OperationEnd = m.OperationStart;

    OperationStartRecord rec;
    rec.StartTime = m.OperationStart;
    rec.Oper = mainStep.Code;
    rec.OperText = OperationName(mainStep);
    rec.X = mainStep.Pos.x;
    rec.Y = mainStep.Pos.y;
    rec.Z = mainStep.Pos.z;
    rec.UserName = host_.UserName();
    // The start row goes as the end row does: in its turn, never waited for, kept while a
    // lost connection is opened again. Its number is known once the server answered.
    m.OperationRecordId = -1;
    // The server may answer after the planner is gone. The weak pointer then no longer locks, and
    // the late number is dropped.
    record_ = WriteOperationStartSoon(db_, rec, [alive = std::weak_ptr<void>(alive_), model = model_](int64_t id) {
        if (alive.lock())
            model->OperationRecordId = id;
    });

    // If operation 7 fails inside PlanNextStep, EndOperation sets failedSerial_ to 7 and the
    // request returns false. The local copy is needed because OperationEnded may start operation 8
    // before this call returns. running_ must be set before planning, or EndOperation would ignore
    // an immediate end.
    const int serial = ++operationSerial_;
    running_ = true;
    givenUp_ = false;
    PlanNextStep();
    return failedSerial_ != serial;
}

// ---------------------------------------------------------------- the thread's events

void TCargoPlanner::InstallThreadCallbacks(TCarThread &thread)
{
    // The events are bound before the thread starts, so that its first event already finds a
    // handler. The address is kept, so the thread object must stay alive while the planner uses
    // it.
    thread_ = &thread;
    BindThreadEvents(thread.Events);
    thread.Start();
}

void TCargoPlanner::BindThreadEvents(CAR_THREAD_EVENTS &e)
{
    e.OnStatus = [this](const std::string &text, const CARGO_OPERATION &job) { OnThreadStatus(text, job); };
    e.OnStepResult = [this](int code, const CARGO_OPERATION &job) {
        // While this count is raised, the control thread is waiting for the handler, and cargo
        // changes made inside it do not wait for the database either.
        DepthScope call(threadCallDepth_);
        OnStepResult(code, job);
    };
    e.OnCargoChanged = [this](PALETA *place, const CARGO_OPERATION &job) {
        DepthScope call(threadCallDepth_);
        CargoChangedByThread(place, job);
    };
    // A device that moved asks for no repaint of the whole rack: the live view's tick reads
    // the positions itself and repaints what the devices change.
    e.OnCarrierPosition = [this](int) { host_.RedrawRequested(); };
    e.OnGripperPosition = [this](int) { host_.RedrawRequested(); };
    e.OnLiftFloor = [this](int) { host_.RedrawRequested(); };
    e.OnCarrierMoveDone = [this] { OnThreadRedraw(); };
    e.OnGripperDone = [this] { OnThreadRedraw(); };
    // A logger installed beforehand is kept.
    if (!e.LogCarError)
        e.LogCarError = [this](int code, int param, const CARGO_OPERATION &job) {
            LogCarError(code, param, job);
        };
}

void TCargoPlanner::OnThreadStatus(const std::string &text, const CARGO_OPERATION &step)
{
    host_.SetOperationText(OperationName(step));
    host_.SetWarehouseStateText(text);
    // Marks the texts as mere progress, which EndOperation may wipe after a success.
    statusIsProgress_ = true;
}

void TCargoPlanner::OnThreadRedraw()
{
    model_->NeedRedraw = true;
    host_.RedrawRequested();
}

void TCargoPlanner::CargoChanged(PALETA *place, const CARGO_OPERATION &step)
{
    RecordCargo(place, step, InThreadCall());
}

// The event itself proves that the control thread is waiting, so this does not depend on the depth
// count as CargoChanged does.
void TCargoPlanner::CargoChangedByThread(PALETA *place, const CARGO_OPERATION &step)
{
    RecordCargo(place, step, true);
}

// Carries one changed place to the screen, the history and the wms.cargo table. Number and weight
// are copied at the start, so history and database get the same values. A null place is ignored.
void TCargoPlanner::RecordCargo(PALETA *place, const CARGO_OPERATION &step, bool waited)
{
    if (!place)
        return;
    WAREHOUSE &m = *model_;
    m.NeedRedraw = true;
    host_.RedrawRequested();
    const int number = place->Cargo.Number;
    const int weight = place->Cargo.Weight;
    // The snapshot is taken now, from the places changed since the one before, and the
    // exchange log only marked; the file is named and written, and the log's part cut off,
    // once the control thread, which waits for this handler, went on.
    m.PrepareHistory(OperationShortName(step), place->Pos, number, weight, true);
    if (m.HistoryPending()) {
        // The pool also serves as the context of the queued call: the call runs in the thread the
        // pool was created in, and Qt drops it if the pool is destroyed first.
        QThreadPool *writer = historyWriter_.get();
        auto write = [this] { StoreHistoryLater(); };
        if (QThread::currentThread() != home_)
            m.StoreHistory(); // a handler run outside the UI thread has no later turn to wait for
        else if (waited)
            // Woken from the event loop, once the control thread went on: a writer woken now
            // could take the processor this handler runs on, while the control thread waits.
            QMetaObject::invokeMethod(writer, write, Qt::QueuedConnection);
        else
            write();
    }
    QWidget *owner = host_.DialogOwner();
    // This updates and does not insert: the table must already hold a row for the place's x, y and
    // z.
    const char *const sql =
        "UPDATE wms.cargo SET cargonumber=:cargonumber,cargoweight=:cargoweight,mtime=Now() "
        "WHERE x=:x AND y=:y AND z=:z;";
    const char *const failed = "Не удалось обновить данные в таблице грузов wms.cargo в базе данных...";
    const std::vector<DbValue> row{DbValue(number), DbValue(weight), DbValue(place->Pos.x),
                                   DbValue(place->Pos.y), DbValue(place->Pos.z)};
    // The control thread waits for this handler; the server's answer is not waited for. The
    // connection's later statements go after it, and a failure is shown when it is known.
    // While a lost connection is opened again the row waits for it, in its turn, and is
    // stored once the server is back.
    TPgDatabase *db = db_.Db ? db_.Db : DefaultDatabase();
    // DbExecuteSoon is kept for the UI thread, when the control thread waits or the connection is
    // being reopened. In the other cases the statement runs through DbExecute directly.
    const bool home = QThread::currentThread() == home_;
    if (home && (waited || (db && db->Reconnecting())))
        DbExecuteSoon(db_.Db, sql, failed, owner ? owner : DB_NO_WINDOW, row);
    else
        DbExecute(db_.Db, sql, failed, owner ? owner : DB_NO_WINDOW, row);
}

// The count describes calls handled in the UI thread, so code running in another thread must not
// read it as its own.
bool TCargoPlanner::InThreadCall() const
{
    return threadCallDepth_ > 0 && QThread::currentThread() == home_;
}

// In the UI thread the error is tied to the running operation through record_; elsewhere the
// overload without that record is used.
void TCargoPlanner::LogCarError(int code, int parameter, const CARGO_OPERATION &step)
{
    // The control thread waits for this handler: the row does not wait for the server.
    if (QThread::currentThread() == home_)
        ::LogCarError(*model_, db_, record_, code, parameter, step);
    else
        ::LogCarError(*model_, db_, code, parameter, step);
}

// ---------------------------------------------------------------- ending

void TCargoPlanner::EndOperation(bool success)
{
    // May be called more than once for one operation: the stack is emptied each time, but running_
    // lets the rest happen once per start.
    WAREHOUSE &m = *model_;
    m.Stack.Reset();
    if (!running_)
        return;
    running_ = false;
    // The operation's snapshots are on disk when it is over (usually long since, while the
    // devices finished their moves).
    FlushHistory();
    // Recovery steps may finish well after the operator gave up; givenUp_ still turns that end
    // into a failure.
    success = success && !givenUp_;
    if (!success)
        failedSerial_ = operationSerial_;
    m.OperationEnd = QDateTime::currentDateTime();
    // The row's update goes without waiting, after the cargo rows before it.
    ::FinishOperationLog(m, db_, record_);
    // Released before OperationEnded, since the host may start the next operation from there and
    // that one stores its own record. For the same reason OperationEnded is the last call here.
    record_.reset();
    if (!success)
        host_.StopOrderQueue();
    // A step's progress means nothing once the operation is done; a result (the
    // initialisation's) and the texts of a failure stay for the operator to read.
    if (success && statusIsProgress_) {
        host_.SetOperationText({});
        host_.SetWarehouseStateText({});
    }
    statusIsProgress_ = false;
    host_.OperationEnded(success);
}

// Does not end the operation: recovery steps may still follow, but its end will count as a
// failure.
void TCargoPlanner::StopQueue()
{
    givenUp_ = true;
    host_.StopOrderQueue();
}

bool TCargoPlanner::PushChecked(const CARGO_OPERATION &step)
{
    return PushAllChecked({step});
}

// On false the operation has already been ended and the operator told, so callers just return.
bool TCargoPlanner::PushAllChecked(const std::vector<CARGO_OPERATION> &steps)
{
    if (model_->Stack.PushAll(steps))
        return true;
    // A full stack: the steps that would make the way cannot be kept, so the operation
    // cannot go on safely.
    ModalBox("Не удалось начать грузовую операцию...!");
    EndOperation(false);
    return false;
}

// A modal window runs its own event loop, so timers and thread events still arrive. The raised
// depth makes PlanNextStep and OnStepResult ignore them and keeps new requests out.
void TCargoPlanner::ModalBox(const std::string &text)
{
    DepthScope modal(modalDepth_);
    ShowErrorBox(host_.DialogOwner(), text, "Ошибка");
}

bool TCargoPlanner::ModalErrorWindow(int code, bool canContinue)
{
    DepthScope modal(modalDepth_);
    return ShowErrorWindow(host_.DialogOwner(), code, canContinue);
}

// Ends the operation when no place could be found for a pallet that has to move; there is no
// retry.
void TCargoPlanner::PlannerError218()
{
    model_->Errors.Add(218);
    PlayErrorSound(218);
    ModalErrorWindow(218, false);
    EndOperation(false);
}

// ---------------------------------------------------------------- planning

void TCargoPlanner::PlanNextStep()
{
    if (modalDepth_ > 0)
        return; // re-entered from a timer while a question is open
    if (thread_)
        thread_->StopRequest = false;
    host_.SetSelection(None);
    WAREHOUSE &m = *model_;
    // Each pass either posts a step, ends the operation, or removes a step that is done.
    for (int guard = 0; guard < 4 * OPERATION_STACK::Capacity + 4; ++guard) {
        CARGO_OPERATION top;
        // An empty stack or a step with code 0 means that nothing is left to do, which is a
        // success unless the operation was given up.
        if (!m.Stack.Top(top) || top.Code == 0) {
            EndOperation(true);
            return;
        }
        Plan next;
        switch (top.Code) {
        case CARGO_OPERATION::TakeCargo:
            next = PlanTake(top);
            break;
        case CARGO_OPERATION::FreeWay:
            next = PlanFreeWay(top);
            break;
        case CARGO_OPERATION::Reorder:
            next = PlanReorder();
            break;
        default:
            // These steps go out as they are. The way for a PutCargo is not checked here; a
            // FreeWay placed above it has to have cleared it before.
            PostStep(top);
            return;
        }
        if (next == Plan::Done)
            return;
    }
    // Reached when the passes run out without a step posted or an end; failing here keeps the UI
    // thread from looping on.
    ModalBox("Не удалось начать грузовую операцию...!");
    EndOperation(false);
}

// Posts the take if the way is free; otherwise the blocking pallet moves first. With P blocked by
// B, the stack Put, Take P becomes Put, Take P, Put T, Take B. Once B stands in T, Take P is on
// top again and is checked anew, so several blocking pallets go one after another.
TCargoPlanner::Plan TCargoPlanner::PlanTake(const CARGO_OPERATION &top)
{
    WAREHOUSE &m = *model_;
    const WHPOS p = top.Pos;
    const WHPOS b = m.FindBlockingCargo(p.x, p.y, p.z);
    if (b.IsNone()) {
        PostStep(top);
        return Plan::Done;
    }
    WHPOS t;
    if (p == m.FetchSource && setup_->UseOperative && setup_->UseOperativeAsTmp)
        t = m.ChooseFreeWayPlace(b, b);
    // Without a temporary place, one of the blocking pallet's own kind, operative or not, is tried
    // first and the other kind second.
    if (t.z < 0) {
        const bool operative = m.IsOperativePosition(b.x, b.y);
        t = m.ChoosePutPlace(b, b, operative);
        if (t.z < 0)
            t = m.ChoosePutPlace(b, b, !operative);
    }
    if (t.z < 0) {
        PlannerError218();
        return Plan::Done;
    }
    if (!PushAllChecked(
            {CARGO_OPERATION(CARGO_OPERATION::PutCargo, t), CARGO_OPERATION(CARGO_OPERATION::TakeCargo, b)}))
        return Plan::Done;
    // The chosen place may itself be blocked. Its FreeWay goes above the take of B, so the way is
    // cleared before B is lifted.
    if (!m.FindBlockingCargo(t.x, t.y, t.z).IsNone()) {
        const CARGO_OPERATION freeWay(CARGO_OPERATION::FreeWay, t);
        if (!PushChecked(freeWay))
            return Plan::Done;
        return PlanFreeWay(freeWay);
    }
    PostStep(CARGO_OPERATION(CARGO_OPERATION::TakeCargo, b));
    return Plan::Done;
}

// The FreeWay step stays below the moves it adds and comes up again after each one; it is popped
// when nothing blocks the place any more. Unlike in PlanTake, there is no second search with the
// other kind of place.
TCargoPlanner::Plan TCargoPlanner::PlanFreeWay(const CARGO_OPERATION &top)
{
    WAREHOUSE &m = *model_;
    const WHPOS p = top.Pos;
    const WHPOS c = m.FindBlockingCargo(p.x, p.y, p.z);
    if (c.IsNone()) {
        m.Stack.Pop();
        return Plan::Again;
    }
    const WHPOS t = m.ChoosePutPlace(c, c, true);
    if (t.z < 0) {
        PlannerError218();
        return Plan::Done;
    }
    if (!PushAllChecked(
            {CARGO_OPERATION(CARGO_OPERATION::PutCargo, t), CARGO_OPERATION(CARGO_OPERATION::TakeCargo, c)}))
        return Plan::Done;
    PostStep(CARGO_OPERATION(CARGO_OPERATION::TakeCargo, c));
    return Plan::Done;
}

// Adds the move of one misplaced pallet above the Reorder step, which stays and looks for the next
// one later. When none is found the step is popped, and the emptied stack ends the operation.
TCargoPlanner::Plan TCargoPlanner::PlanReorder()
{
    WAREHOUSE &m = *model_;
    const WHPOS q = m.FindToReorder();
    if (q.IsNone()) {
        m.Stack.Pop();
        return Plan::Again;
    }
    m.FetchSource = q;
    const PALETA *place = m.GetPlace(q);
    const bool operative = place && place->HasOperativeCargo(*setup_);
    const WHPOS t = m.ChoosePutPlace(q, q, operative);
    if (t.z < 0) {
        PlannerError218();
        return Plan::Done;
    }
    // Run order from the top: free the way to the pallet, free the way to its new place, take,
    // put. Returning Again lets PlanNextStep work on the upper FreeWay at once.
    if (!PushAllChecked(
            {CARGO_OPERATION(CARGO_OPERATION::PutCargo, t), CARGO_OPERATION(CARGO_OPERATION::TakeCargo, q),
             CARGO_OPERATION(CARGO_OPERATION::FreeWay, t), CARGO_OPERATION(CARGO_OPERATION::FreeWay, q)}))
        return Plan::Done;
    return Plan::Again;
}

void TCargoPlanner::PostStep(CARGO_OPERATION step)
{
    WAREHOUSE &m = *model_;
    // Before initialisation a CargoInit goes on top and is posted instead, while the wanted step
    // waits below. It keeps that step's position, so the live view outlines the same place.
    // Initialisation steps are exempt, or they would be postponed behind another one.
    if (!m.Initialised && !IsInitOperation(step)) {
        step.Code = CARGO_OPERATION::CargoInit;
        if (!PushChecked(step))
            return;
    }
    host_.SetOperationText(OperationName(step));
    host_.SetSelection(step.Pos);
    if (thread_ && thread_->PostJob(step, byHand_))
        return;
    ModalBox("Не удалось начать грузовую операцию...!");
    EndOperation(false);
}

// ---------------------------------------------------------------- step results

void TCargoPlanner::OnStepResult(int code, const CARGO_OPERATION &step)
{
    if (modalDepth_ > 0)
        return; // re-entered from a timer while a question is open
    if (code == 0)
        OnStepDone(step);
    else
        OnStepError(code, step);
}

void TCargoPlanner::EmptyActiveLoadingPlace()
{
    PALETA *loading = model_->GetLoadingPlace();
    loading->SetCargoNumber(0);
    loading->Cargo.Weight = 0;
}

// The push comes first: if it fails, the loading zone's record is left as it was.
bool TCargoPlanner::PushToLoadingZone()
{
    if (!PushChecked(CARGO_OPERATION(CARGO_OPERATION::PutCargo, model_->GetLoadingPlace()->Pos)))
        return false;
    EmptyActiveLoadingPlace();
    return true;
}

// Takes the finished step from the stack, not from the report. A result that finds the stack empty
// closes a running operation and changes nothing else.
void TCargoPlanner::OnStepDone(const CARGO_OPERATION &)
{
    WAREHOUSE &m = *model_;
    CARGO_OPERATION done;
    if (!m.Stack.Pop(done)) {
        EndOperation(true);
        return;
    }
    if (done.Code == CARGO_OPERATION::PutCargo) {
        if (done.Pos.IsLoading1())
            host_.RegisterVideoEvent(false, m.Loading1.Cargo.Number);
        else if (done.Pos.IsLoading2())
            host_.RegisterVideoEvent(true, m.Loading2.Cargo.Number);
    }
    // False means that AfterInitialisation has already ended the operation, so it must not be
    // planned any further.
    if (done.Code == CARGO_OPERATION::LiftInit && !AfterInitialisation(done))
        return;
    if (m.Stack.IsEmpty()) {
        EndOperation(true);
        return;
    }
    retryCounter_ = 0;
    PlanNextStep();
}

// Decides what to do with a pallet found on the gripper. An empty gripper goes on with the waiting
// steps, an unknown or unstored pallet goes to the loading zone, and a number also recorded in a
// place is put to the operator. True means that planning may go on.
bool TCargoPlanner::AfterInitialisation(const CARGO_OPERATION &done)
{
    WAREHOUSE &m = *model_;
    m.Initialised = true;
    if (!GripperHasCargo()) {
        host_.SetWarehouseStateText("Инициализация успешно завершена");
        statusIsProgress_ = false;
        return true;
    }
    const int n = m.Gripper.Cargo.Number;
    WHPOS stored;
    if (n == 0) {
        // The gripper senses a pallet the model does not know of: carried on as number 0 it
        // would show the loading zone empty with a pallet standing in it.
        m.Gripper.SetCargoNumber(-1);
        CargoChanged(&m.Gripper, done);
    }
    // n still holds the number read before the change to -1, so 0, negative numbers and numbers
    // stored nowhere take this path.
    if (n <= 0 || !m.FindCargo(n, stored))
        return PushToLoadingZone();

    int answer;
    {
        DepthScope modal(modalDepth_);
        answer = AskPaleta(host_.DialogOwner(), n, m);
    }
    if (answer == ModalNo) {
        // The place's record was wrong: the pallet is the one on the gripper.
        if (PALETA *place = m.GetPlace(stored)) {
            place->Cargo.Weight = 0;
            place->SetCargoNumber(0);
            CargoChanged(place, done);
        }
        int where;
        {
            DepthScope modal(modalDepth_);
            where = AskToWareHouse(host_.DialogOwner(), n);
        }
        if (where == ModalOk) {
            m.FetchSource = None;
            const WHPOS t = m.IsOperativeCargo(n) ? m.ChooseOperativePlace(None, None)
                                                  : m.ChooseNonOperativePlaceFreeFront(None, None);
            if (t.z < 0) {
                // The pallet is still on the gripper. Clearing the flag makes PostStep put an
                // initialisation before the next operation's first step, and the question comes up
                // again.
                m.Initialised = false;
                StopQueue();
                EndOperation(false);
                return false;
            }
            return PushChecked(CARGO_OPERATION(CARGO_OPERATION::PutCargo, t));
        }
        if (where == ModalNo)
            return PushToLoadingZone();
        StopQueue();
        m.Initialised = false;
        EndOperation(false);
        return false;
    }
    // The stored record is true: the gripper holds a pallet whose number nobody knows.
    m.Gripper.SetCargoNumber(-1);
    CargoChanged(&m.Gripper, done);
    return PushToLoadingZone();
}

// Resumes a halted take or put by replacing its code with Continue at the same position; other
// steps are simply run again. With an empty stack PlanNextStep ends the operation.
void TCargoPlanner::Continue()
{
    WAREHOUSE &m = *model_;
    CARGO_OPERATION top;
    if (m.Stack.Pop(top)) {
        if (top.Code == CARGO_OPERATION::TakeCargo || top.Code == CARGO_OPERATION::PutCargo)
            top.Code = CARGO_OPERATION::Continue;
        if (!PushChecked(top))
            return;
    }
    PlanNextStep();
}

// Drops the remaining steps and brings the gripper to a known state. Because StopQueue came first,
// the operation ends as a failure even if this step succeeds.
void TCargoPlanner::GripperInitialisation()
{
    StopQueue();
    model_->Stack.Reset();
    if (!PushChecked(CARGO_OPERATION(CARGO_OPERATION::GripperInit, None)))
        return;
    PlanNextStep();
}

bool TCargoPlanner::GripperFullyLoaded() const
{
    return thread_ && thread_->Zahvat.IsFullyLoaded();
}

bool TCargoPlanner::GripperHasCargo() const
{
    return thread_ && thread_->Zahvat.HasCargo();
}

bool TCargoPlanner::GripperCargoMoved() const
{
    return thread_ && thread_->Zahvat.CargoMoved;
}

// Handles a failed step in a fixed order: a refused move ends quietly, errors hidden by the
// settings are passed over once, and then the operator is asked. A refusal to go on ends the
// operation, if wanted after a gripper initialisation; consent leads to the recovery for the code.
void TCargoPlanner::OnStepError(int code, const CARGO_OPERATION &reported)
{
    WAREHOUSE &m = *model_;
    if (code == TCarThread::InterlockRefusedError) {
        // Nothing moved for the refused move; the window that asked for it says why.
        EndOperation(false);
        return;
    }
    // An error is hidden only if the one before it was different: a first 65 is retried silently,
    // a second in a row opens the window.
    const int prev = thread_ ? static_cast<int>(thread_->PrevError) : 0;
    if (code == 65 && setup_->HideFlagLost && prev != 65) {
        PlanNextStep();
        return;
    }
    if ((code == 131 && setup_->HideRightCargoError && prev != 131) ||
        (code == 132 && setup_->HideLeftCargoError && prev != 132)) {
        Continue();
        return;
    }

    PlayErrorSound(code);
    const bool goOn = ModalErrorWindow(code, code != 219);
    if (code == 219) {
        EndOperation(false);
        return;
    }
    if (!goOn) {
        StopQueue();
        if (GripperFullyLoaded()) {
            bool bringBack;
            {
                DepthScope modal(modalDepth_);
                bringBack = AskReturn(host_.DialogOwner());
            }
            if (bringBack) {
                // Only the gripper initialisation is left to run. StopQueue has already marked the
                // operation as given up, so a clean finish does not count as success.
                m.Stack.Reset();
                if (PushChecked(CARGO_OPERATION(CARGO_OPERATION::GripperInit, None)))
                    PlanNextStep();
                return;
            }
            // A pallet left on the gripper, known or not: the next operation starts with the
            // initialisation, which finds it and asks what to do with it.
            m.Initialised = false;
        }
        EndOperation(false);
        return;
    }

    switch (code) {
    case 60:
    case 112:
    case 118:
    case 119:
    case 120:
    case 206:
    case 213:
        GripperInitialisation();
        return;
    case 104:
        OnPowerLoss();
        return;
    case 106:
    case 107:
    case 109:
    case 110:
    case 111:
    case 113:
    case 114:
    case 131:
    case 132:
    case 133:
    case 202:
    case 203:
        Continue();
        return;
    case 115:
        OnOccupiedTarget(reported);
        return;
    case 207:
    case 216:
        // The check keeps a repeated error from stacking a second search above the one that
        // failed.
        if (!m.Stack.TopIs(CARGO_OPERATION::FindFloor) &&
            !PushChecked(CARGO_OPERATION(CARGO_OPERATION::FindFloor, None)))
            return;
        PlanNextStep();
        return;
    case 215:
        if (!m.Stack.TopIs(CARGO_OPERATION::FindCarrierFloor) &&
            !PushChecked(CARGO_OPERATION(CARGO_OPERATION::FindCarrierFloor, None)))
            return;
        PlanNextStep();
        return;
    case 224:
        m.Stack.Reset();
        m.Initialised = false;
        StopQueue();
        EndOperation(false);
        return;
    case 229:
        OnPutNotStored();
        return;
    default:
        // Codes without a recovery of their own run the step on top of the stack again.
        PlanNextStep();
        return;
    }
}

// Works out how far the interrupted step got from two signs: whether the gripper is loaded and
// whether the pallet was moved over. Combinations that fit neither take nor put, and steps of
// another kind, including Continue, fall back to the gripper initialisation.
void TCargoPlanner::OnPowerLoss()
{
    WAREHOUSE &m = *model_;
    CARGO_OPERATION s;
    if (!m.Stack.Pop(s)) {
        GripperInitialisation();
        return;
    }
    const bool loaded = GripperFullyLoaded();
    const bool handed = GripperCargoMoved();
    const CARGO_OPERATION back(CARGO_OPERATION::ReturnGripper, s.Pos);
    std::vector<CARGO_OPERATION> push;
    // Still loaded and not moved: the gripper returns first, then the put is repeated. Empty and
    // moved: the pallet is already in its place, so the return alone is left.
    if (s.Code == CARGO_OPERATION::PutCargo) {
        if (loaded && !handed)
            push = {s, back};
        else if (!loaded && handed)
            push = {back};
    } else if (s.Code == CARGO_OPERATION::TakeCargo) {
        // The mirror case of the put: loaded and moved means that the pallet is taken and the
        // gripper has to return; empty and not moved means return, then take again.
        if (loaded && handed)
            push = {back};
        else if (!loaded && !handed)
            push = {s, back};
    }
    if (push.empty()) {
        GripperInitialisation();
        return;
    }
    if (PushAllChecked(push))
        PlanNextStep();
}

void TCargoPlanner::OnOccupiedTarget(const CARGO_OPERATION &reported)
{
    WAREHOUSE &m = *model_;
    ++retryCounter_;
    if (retryCounter_ < RetryLimit) {
        bool elsewhere;
        {
            DepthScope modal(modalDepth_);
            elsewhere = AskChangePlace(host_.DialogOwner());
        }
        // The operator's choice of another place uses up the remaining tries, so the search below
        // starts at once.
        if (elsewhere)
            retryCounter_ = RetryLimit;
    }
    if (retryCounter_ < RetryLimit) {
        Continue();
        return;
    }
    CARGO_OPERATION s;
    if (!m.Stack.Pop(s)) {
        PlanNextStep();
        return;
    }
    PALETA *place = m.GetPlace(s.Pos);
    // Continue counts as a put, because an earlier retry may have replaced the PutCargo code by
    // it.
    const bool putLike = s.Code == CARGO_OPERATION::PutCargo || s.Code == CARGO_OPERATION::Continue;
    // A loading zone, a step that is not a put and an unknown place have no substitute, so the
    // step goes back on the stack and is resumed.
    if (s.Pos.IsLoadingZone() || !putLike || !place || s.Pos.x < 0) {
        if (PushChecked(s))
            Continue();
        return;
    }
    place->Problem = 1;
    CargoChanged(place, reported);
    const WHPOS exclude = m.CurrentOperation.Pos;
    const WHPOS t = m.IsOperativeCargo(m.Gripper.Cargo.Number)
                        ? m.ChooseOperativePlace(s.Pos, exclude)
                        : m.ChooseNonOperativePlaceFreeFront(s.Pos, exclude);
    // Without another place the same step is resumed. The counter stays at the limit, so the next
    // report searches again without a question.
    if (t.z < 0) {
        if (PushChecked(s))
            Continue();
        return;
    }
    // ReturnGripper lies on top: the gripper comes back with the pallet before the put to the new
    // place begins.
    if (PushAllChecked({CARGO_OPERATION(CARGO_OPERATION::PutCargo, t),
                        CARGO_OPERATION(CARGO_OPERATION::ReturnGripper, t)}))
        PlanNextStep();
}

// Asks where the pallet on the gripper should go when a put was not stored. Ok repeats the put, No
// drops the remaining steps and brings the pallet to the loading zone, and another answer ends the
// operation.
void TCargoPlanner::OnPutNotStored()
{
    WAREHOUSE &m = *model_;
    CARGO_OPERATION s;
    const bool had = m.Stack.Pop(s);
    if (!had || s.Code != CARGO_OPERATION::PutCargo) {
        // The order queue is not stopped here; EndOperation does it once the gripper
        // initialisation is over, because givenUp_ turns the end into a failure.
        givenUp_ = true;
        m.Stack.Reset();
        if (PushChecked(CARGO_OPERATION(CARGO_OPERATION::GripperInit, None)))
            PlanNextStep();
        return;
    }
    int answer;
    {
        DepthScope modal(modalDepth_);
        answer = AskToWareHouse(host_.DialogOwner(), m.Gripper.Cargo.Number);
    }
    if (answer == ModalOk) {
        if (PushChecked(s))
            PlanNextStep();
        return;
    }
    StopQueue();
    if (answer == ModalNo) {
        m.Stack.Reset();
        if (PushToLoadingZone())
            PlanNextStep();
        return;
    }
    // The pallet stays on the gripper, so the next operation has to begin with an initialisation
    // that finds it.
    m.Initialised = false;
    EndOperation(false);
}
