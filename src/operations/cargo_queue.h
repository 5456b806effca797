#pragma once

// The order queue: a state machine that works through the open lines of
// wms.queue pallet by pallet. For the first open line it chooses the pallet,
// gathers the lines that pallet serves into the work table wms.A1, has the
// pallet (or its container box) brought out, lets the operator work the rows in
// the operation window and the wizard, books the quantities and sends the
// pallet back. Everything runs in the UI thread.
//
// The work table has one fixed name in the database, so one workstation serves
// the queue at a time: the start takes a session-wide advisory lock and a
// second workstation's start is refused while another holds it.

#include "model/unpacker.h"
#include "operations/cargo_queue_wizard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WAREHOUSE;
class PALETA;
class TDataModule1;
class TPgDatabase;
class SETUP_PARAMS;

enum CARGO_QUEUE_STATE {
    CQ_STOPPED = 0,
    CQ_START = 1,
    CQ_NEXT_LINE = 2,
    CQ_WAIT_NEW_PALLET = 3,
    CQ_BUILD = 4,
    CQ_START_PALLET = 5,
    CQ_DELIVER = 6,
    CQ_WAIT_OPERATION = 7,
    CQ_CHECK_DELIVERED = 8,
    CQ_WAIT_START = 9,
    CQ_START_ROW = 10,
    CQ_ROW_OPEN = 11,
    CQ_NEXT_ROW = 12,
    CQ_EMPTY_PALLET = 13,
    CQ_WAIT_RETURN = 14,
    CQ_CLEAR_PLACES = 15,
    CQ_FINISH = 16,
};

struct CARGO_QUEUE_STATE_TEXT {
    int State;
    const char *Text;
};
// 17 states in their table order, ended by {0, ""}.
extern const CARGO_QUEUE_STATE_TEXT CargoQueueStateTexts[18];

// The cargo requests and the machinery's state as the queue uses them. The
// program's implementation forwards to the planner's requests on the global
// model; tests put a fake or the real ones on a model of their own.
class ICargoRequests
{
public:
    virtual ~ICargoRequests() = default;
    virtual bool IsOperationBusy() = 0;
    virtual bool UnpackerRunning() = 0;
    // The last completed unpacker operation.
    virtual UNPACKER_OP LastUnpackerOperation() = 0;
    virtual bool StartGetCargo(int pallet, int destination) = 0;
    virtual bool StartPutCargo(int pallet, int unpackerBox, int weight) = 0;
    virtual bool StartUnpackerCycle(int n) = 0;
    virtual bool StartUnpackerOperation(const UNPACKER_OP &op) = 0;
};

// The operation window (TFOperDone) as the queue drives it.
class ICargoOperWindow
{
public:
    virtual ~ICargoOperWindow() = default;
    virtual bool IsOpen() const = 0;
    // Creates the window when it is not open, and shows it.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void SetCaption(const std::string &caption) = 0;
    virtual void BringToFront() = 0;
    // Enables "Начать обработку" and gives it the focus.
    virtual void EnableStart() = 0;
    virtual void EnableReady() = 0;
    // The queue presses the buttons itself when the settings say not to wait.
    virtual void PressStart() = 0;
    virtual void PressReady() = 0;
};

// What the queue needs of the main window.
class ICargoQueueHost
{
public:
    virtual ~ICargoQueueHost() = default;
    virtual void ShowError(const std::string &text, const std::string &caption) = 0;
    virtual void ShowInfo(const std::string &text, const std::string &caption) = 0;
    // A set-up window, the manual control panel, the unpacker panel or the
    // revision window is open: the queue takes no step.
    virtual bool ServiceMode() = 0;
    virtual void HideTerminalForms() = 0;
    // The main window's cargo-changed handler for a place the queue changed.
    virtual void CargoChanged(PALETA &place) = 0;
    virtual void ProcessEvents() = 0;

    // The add-pallet window of a placement into a storage unit without a pallet.
    enum { AddPalletClosed = -1, AddPalletWaiting = 0, AddPalletReady = 1 };
    // Closes an open one first.
    virtual void OpenAddPallet() = 0;
    virtual int AddPalletState() = 0;
    virtual void CloseAddPallet() = 0;

    // The empty-pallet question.
    enum { EmptyClosed = -1, EmptyNoAnswer = 0, EmptyDelete = 1, EmptyToStore = 2 };
    // Closes an open one first.
    virtual void OpenEmptyPallet(const std::string &message) = 0;
    virtual int EmptyPalletAnswer() = 0;
    virtual void CloseEmptyPallet() = 0;
};

// What the queue works on. Every pointer must be set before the queue leaves
// state 0 (Restart refuses otherwise).
struct CARGO_QUEUE_LINKS {
    WAREHOUSE *Model = nullptr;
    const SETUP_PARAMS *Setup = nullptr;
    TDataModule1 *Data = nullptr;
    ICargoRequests *Requests = nullptr;
    ICargoQueueHost *Host = nullptr;
    ICargoWizard *Wizard = nullptr;
    ICargoOperWindow *OperWindow = nullptr;
};

class TCargoQueue : public ICargoWizardHost
{
public:
    TCargoQueue() = default;
    TCargoQueue(const TCargoQueue &) = delete;
    TCargoQueue &operator=(const TCargoQueue &) = delete;
    ~TCargoQueue() override;

    void SetLinks(const CARGO_QUEUE_LINKS &links) { links_ = links; }
    const CARGO_QUEUE_LINKS &Links() const { return links_; }

    // One tick of the state machine. Re-entered from a box it opens (timers run
    // on inside modal loops), it returns at once.
    void Step();
    // The queue timer's tick: a step when the machinery is free and no service
    // window is open.
    void Tick();
    void SetState(int state) { State = state; }
    int GetState() const { return State; }
    // The restart action: from state 0, takes the workstation lock and starts at 1.
    // False (with a box) when another workstation serves the queue.
    bool Restart();
    // The end of a cargo operation: 7 becomes 6, 14 becomes 15, true; false otherwise.
    bool OperationDone();
    // The planner's end of an operation. A failed or given-up one stops the
    // queue and never counts as done.
    void OperationEnded(bool success);
    std::string GetStateText() const;
    void Stop();
    void Abort(const std::string &text);

    // Bounded copies of the row in hand's box and section numbers.
    void SetBoxText(const std::string &text);
    void SetSectionText(const std::string &text);
    std::string GetBoxText() const { return BoxNumber; }
    std::string GetSectionText() const { return SectionNumber; }

    // "Обработка закончена": books every work-table row into wms.queue and
    // wms.sections and drops the work table, all in one transaction. On failure
    // nothing is booked, the work table stays, and the queue stops with a box.
    bool BookWorkTable();
    // The work table holds carried quantities that are not booked yet.
    bool HasUnbookedQuantities();

    // ICargoWizardHost
    bool WizardNext(int quantity, int entered) override;

    // The workstation lock is held (this workstation serves the queue).
    bool HoldsQueueLock() const { return lockHeld_; }

    int State = 0;
    int ExKind = 0;
    std::string BoxNumber;     // at most 31 characters
    std::string SectionNumber; // at most 511 characters
    std::string Message;
    uint8_t BoxIndex = 0;
    int PalletNumber = 0;
    int ExId = 0;
    bool ToOperative = false;

private:
    void ResumeFromWorkTable();
    void TakeNextLine();
    void WaitNewPallet();
    void BuildWorkTable();
    void StartPallet();
    bool DetectExKind();
    void DeliverPallet();
    void DeliverToLoading();
    void DeliverToUnpacker();
    bool IsWarehouseBusy();
    void PackContainer();
    void UnpackContainer();
    void ReturnToStore(bool fromUnpacker);
    void ClearWorkPlaces();
    void CheckDelivered();
    void WaitStart();
    void StartRow();
    void RowOpen();
    void NextRow();
    void FinishPallet();
    void EmptyPalletAnswer();
    void ClearPlaces();

    bool DropWorkTable();
    bool ChoosePallet(const std::string &oper, int item, bool withPallet, bool &found);
    // Starts a cargo operation: the waiting state and its message, then the
    // request; a refusal restores the state. True when started.
    bool Begin(const std::function<bool()> &start, const std::string &message);
    PALETA *LoadingPlace();
    int LoadingNumber();
    int UnpackerNumber();
    bool RefreshQueueLists();
    void ReleaseQueueLock();
    bool TryQueueLock(std::string &got);
    void Reopened(TPgDatabase *db);
    TPgDatabase *Db() const;

    CARGO_QUEUE_LINKS links_;
    bool inStep_ = false;
    // The state an operation started by the queue waits in (7, or 14 for a return).
    int waitState_ = CQ_WAIT_OPERATION;
    bool lockHeld_ = false;
    // The connection was reopened and another workstation holds the lock now: the
    // queue stops at its next tick.
    bool lockLost_ = false;
    // Lives as long as the queue: the connection's reopen hook calls only while it does.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    TPgDatabase *hookedDb_ = nullptr;
    // The last pallet-choice row's pallet (the caption of the delivered pallet).
    int chosenPallet_ = 0;
    // The last unpacker cycle sent its pallet to loading zone 1: that is where
    // the queue looks for it, whichever zone is the active one.
    bool cycleToZone1_ = false;
};

// The advisory-lock key that marks the workstation serving the queue.
constexpr int64_t CargoQueueLockKey = 0x5645584131LL; // "VEXA1"

// The work table's statement; $1 is the pallet number.
extern const char *const CreateWorkTableSql;
