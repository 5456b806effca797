#pragma once

// The cargo operations: the requests that fill the operation stack and start an operation,
// the planner that turns the stack into steps for the control thread, and the handler of the
// step results with its decision by error code. The main window owns one TCargoPlanner and
// forwards its thread events and its requests to it; tests build their own over a model, a
// settings record and a control thread of their own.
//
// Everything here runs in the UI thread. The thread's events reach the planner through
// synchronised calls, so the control thread waits while a handler runs, also while it shows
// the error window or a question window (answered through ExecModal, so a TScriptedPrompt
// answers them in tests).

#include "model/operation_stack.h"
#include "model/whpos.h"
#include "operations/db_records.h"

#include <memory>
#include <string>
#include <vector>

class PALETA;
class QObject;
class QThread;
class QThreadPool;
class SETUP_PARAMS;
class TCarThread;
class TCargoHost;
class UNPACKER;
class WAREHOUSE;
struct CAR_THREAD_EVENTS;
struct UNPACKER_OP;

class TCargoPlanner
{
public:
    struct Context {
        WAREHOUSE *model = nullptr;    // WareHouse
        SETUP_PARAMS *setup = nullptr; // SetupParams
        UNPACKER *unpacker = nullptr;  // Unpacker
        DbContext db;                  // empty: the data module's connection and scratch query
    };

    // The program's globals.
    explicit TCargoPlanner(TCargoHost &host);
    TCargoPlanner(TCargoHost &host, Context context);
    TCargoPlanner(const TCargoPlanner &) = delete;
    TCargoPlanner &operator=(const TCargoPlanner &) = delete;
    // Writes a history snapshot still pending.
    ~TCargoPlanner();

    // The control thread the steps go to; null while the warehouse is stopped (every
    // request is then refused).
    void SetThread(TCarThread *thread) { thread_ = thread; }
    TCarThread *Thread() const { return thread_; }

    WAREHOUSE &Model() const { return *model_; }
    SETUP_PARAMS &Setup() const { return *setup_; }

    // ---- the busy rule ----
    // A step runs (the thread is not ready), the stack holds a step, or a window of the
    // planner is open (ModalOpen). Without a thread only the last two.
    bool IsBusy() const;

    // ---- requests: true when the operation was started ----
    // A request whose first planning run already gives the operation up answers false
    // (OperationEnded(false) has then been called too). Only StartGetCargo shows messages.
    bool StartPutCargo(int cargoNumber, int unpackerBox, int weight);
    bool StartGetCargo(int cargoNumber, int destination);
    bool StartInitOperation();
    bool StartReorder();
    // byHand: asked for by hand (the revision window's single moves): every move of the
    // operation's steps passes the interlock first; a refusal ends the operation, told in the
    // window that asked, with no error window.
    bool StartSingleOperation(const CARGO_OPERATION &step, bool byHand = false);
    bool StartUnpackerCycle(int n);
    bool StartUnpackerOperation(const UNPACKER_OP &operation);
    // The common start, once the stack is filled; false when the first planning run gave
    // the operation up.
    bool StartCargoOperation(const CARGO_OPERATION &mainStep, bool byHand = false);

    // ---- the thread's events ----
    // Binds OnStatus, OnStepResult, OnCargoChanged and the five redraw events (and the error
    // record, when not bound yet) to this planner, remembers the thread and starts it.
    void InstallThreadCallbacks(TCarThread &thread);
    // The bindings alone.
    void BindThreadEvents(CAR_THREAD_EVENTS &events);
    // One planning run: looks at the top step, inserts the steps that free the way or move
    // the next misplaced pallet, puts an initialisation first while the model is not
    // initialised, and posts the top step.
    void PlanNextStep();
    void OnThreadStatus(const std::string &text, const CARGO_OPERATION &step);
    void OnThreadRedraw();
    // Waits until the snapshots of the cargo changes so far are on disk.
    void FlushHistory();
    // The snapshots the model has prepared go to disk on the writer thread; a refusal is
    // told as every snapshot's (WAREHOUSE::TakeHistoryFailure).
    void StoreHistoryLater();
    // A place's cargo changed: redraw, history snapshot, the place's row of wms.cargo.
    void CargoChanged(PALETA *place, const CARGO_OPERATION &step);
    // The same, told by the control thread, which waits for it: the row of wms.cargo goes
    // without waiting for the server's answer (in its turn before any later statement).
    void CargoChangedByThread(PALETA *place, const CARGO_OPERATION &step);
    // The end of a step: code 0 success, else the control thread's LastError.
    void OnStepResult(int code, const CARGO_OPERATION &step);
    // An error the control thread recorded: one row of wms.carerrors.
    void LogCarError(int code, int parameter, const CARGO_OPERATION &step);

    // ---- state ----
    // Answers to an occupied target place in this operation (0..6).
    int RetryCounter() const { return retryCounter_; }
    // True from the start of an operation until it ends.
    bool OperationRunning() const { return running_; }
    // True while the error window, a message box or a question window of the planner is open.
    // The handlers and the requests do nothing meanwhile (timers still fire inside a modal loop).
    bool ModalOpen() const { return modalDepth_ > 0; }

private:
    enum class Plan { Done, Again };

    bool CanStart() const;
    void RecordCargo(PALETA *place, const CARGO_OPERATION &step, bool waited);
    // In the UI thread, inside a synchronised call of the control thread (a step's result or
    // a cargo change), which waits for it: no statement may wait for the server there.
    bool InThreadCall() const;
    bool FillStack(const std::vector<CARGO_OPERATION> &bottomFirst);
    void EndOperation(bool success);
    void StopQueue();
    void ModalBox(const std::string &text);
    bool ModalErrorWindow(int code, bool canContinue);
    void PlannerError218();
    void Continue();
    void GripperInitialisation();
    bool PushChecked(const CARGO_OPERATION &step);
    bool PushAllChecked(const std::vector<CARGO_OPERATION> &steps);
    bool PushToLoadingZone();
    void EmptyActiveLoadingPlace();
    void PostStep(CARGO_OPERATION step);
    Plan PlanTake(const CARGO_OPERATION &top);
    Plan PlanFreeWay(const CARGO_OPERATION &top);
    Plan PlanReorder();
    void OnStepDone(const CARGO_OPERATION &reported);
    void OnStepError(int code, const CARGO_OPERATION &reported);
    bool AfterInitialisation(const CARGO_OPERATION &done);
    void OnPowerLoss();
    void OnOccupiedTarget(const CARGO_OPERATION &reported);
    void OnPutNotStored();
    bool GripperFullyLoaded() const;
    bool GripperHasCargo() const;
    bool GripperCargoMoved() const;

    TCargoHost &host_;
    WAREHOUSE *model_;
    SETUP_PARAMS *setup_;
    UNPACKER *unpacker_;
    DbContext db_;
    TCarThread *thread_ = nullptr;
    int retryCounter_ = 0;
    bool running_ = false;
    bool byHand_ = false; // the running operation was asked for by hand
    // The bottom bar shows a step's progress (cleared when the operation succeeds), not a result.
    bool statusIsProgress_ = false;
    bool givenUp_ = false;    // the queue was stopped or the operation's own steps dropped
    int operationSerial_ = 0; // operations started
    int failedSerial_ = 0;    // the last operation that ended without success
    int modalDepth_ = 0;
    int threadCallDepth_ = 0; // the control thread's calls being handled
    // The running operation's row of wms.operations, stored without waiting.
    OperationKey record_;
    std::shared_ptr<void> alive_ = std::make_shared<int>(0); // for answers that come later
    // Writes the snapshots of cargo changes off the UI thread, one after the other, so a
    // file (with the exchange log in it) never holds up the control thread's next call.
    std::unique_ptr<QThreadPool> historyWriter_;
    QThread *home_; // the thread the planner was made in (the UI thread)
};
