/*
 * Ties the order queue to the main window and to the objects it works with. The window's timers
 * drive it: one refreshes the links and ticks the queue, one redraws the state texts, one ticks
 * the terminal. Links are rebuilt from what exists at that moment, so a step or a restart goes
 * ahead only while the data module and the planner are both there. In the other direction the
 * queue calls back through the host methods, which show boxes, open the pallet windows and report
 * their answers as state codes that the queue can poll.
 */
#include "mainwindow/main_window_queue.h"

#include "base/window_placement.h"

#include "mainwindow/main_window.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_queue_requests.h"
#include "operations/db_module.h"
#include "operations/ex_wizard.h"
#include "operations/ex_wizard_describe.h"
#include "operations/form_add_paleta.h"
#include "operations/form_empty_paleta.h"
#include "operations/oper_done.h"
#include "operations/terminal.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace
{
// Holds a flag for the length of a call.
struct Guard {
    bool &flag;
    // Sets the flag without keeping its old value, so the caller has to test the flag first: a
    // nested guard on the same flag would clear it too early.
    explicit Guard(bool &f) : flag(f) { flag = true; }
    // Runs on every way out of the scope, an early return or an exception included, so a handler
    // cannot stay locked out.
    ~Guard() { flag = false; }
};
} // namespace

TMainWindowQueue::TMainWindowQueue(TVexa3Main &window)
    : window_(window), terminal_(std::make_unique<TERMINAL>())
{
    // Made as a member of the window, before the window's constructor has built its
    // timers and buttons: they are connected once the event loop runs.
    QTimer::singleShot(0, this, &TMainWindowQueue::Attach);
    // The window gets functions instead of pointers: the data module may not exist yet, and each
    // call looks up the current one or gives null.
    operWindow_ =
        std::make_unique<TOperDoneWindows>([this] { return static_cast<QWidget *>(&window_); }, Queue,
                                           [] { return DataModule1 ? DataModule1->Queue_EX : nullptr; },
                                           [this] { return window_.WorkedFloorView(); });
    terminal_->SetInfoSource([this] { return Queue.GetStateText(); });
    terminal_->SetDescriber([](const std::string &code) { return DescribeBarcode(code); });
    terminal_->SetNotice([this](const std::string &text) { ShowError(text, "Терминал"); });
}

TMainWindowQueue::~TMainWindowQueue()
{
    // The window's close has freed the data module by now: nothing is stopped
    // through the links, they are only cut.
    Queue.SetLinks({});
    // Cut before the members go: the wizard is destroyed before the terminal, which would
    // otherwise keep a pointer to it.
    terminal_->SetWizardLink(nullptr);
    // These hooks capture this object, so they must be emptied before it goes; callers test a hook
    // before calling it.
    window_.QueueState = nullptr;
    window_.QueueStop = nullptr;
    window_.QueueUnbooked = nullptr;
    window_.QueueOperationEnded = nullptr;
}

void TMainWindowQueue::Attach()
{
    // A second pass would connect every signal twice, and each timeout or click would then run its
    // handler two times.
    if (attached_)
        return;
    // Found by name: until the window has built its controls its pointers hold nothing yet.
    TVexa3Main &w = window_;
    auto *timer3 = w.findChild<QTimer *>("Timer3");
    auto *timer4 = w.findChild<QTimer *>("Timer4");
    auto *timerTerminal = w.findChild<QTimer *>("TimerTerminal");
    auto *stop = w.findChild<QPushButton *>("sBitBtnStop");
    auto *restart = w.findChild<QPushButton *>("sBitBtnRestart");
    if (!timer3 || !timer4 || !timerTerminal || !stop || !restart) {
        // All five or nothing: if one is not found, no signal is connected and the whole search is
        // posted again for the next turn of the event loop.
        QTimer::singleShot(0, this, &TMainWindowQueue::Attach);
        return;
    }
    attached_ = true;
    // Setting this hook also marks the queue as attached: ApplyFeatureVisibility enables the stop
    // and restart buttons only when it is filled, so it has to be set before that call below.
    w.QueueState = [this] { return Queue.State; };
    w.QueueStop = [this] {
        // The result is not needed here: when linking fails, the queue's data link has been set to
        // null before the stop runs.
        Link();
        Queue.Stop();
    };
    w.QueueUnbooked = [this] {
        Link();
        return Queue.HasUnbookedQuantities();
    };
    w.QueueOperationEnded = [this](bool success) { Queue.OperationEnded(success); };
    connect(timer3, &QTimer::timeout, this, &TMainWindowQueue::Timer3Timer);
    connect(timer4, &QTimer::timeout, this, &TMainWindowQueue::Timer4Timer);
    connect(timerTerminal, &QTimer::timeout, this, &TMainWindowQueue::TimerTerminalTimer);
    connect(stop, &QPushButton::clicked, this, &TMainWindowQueue::sBitBtnStopClick);
    connect(restart, &QPushButton::clicked, this, &TMainWindowQueue::sBitBtnRestartClick);
    terminal_->SetAddress(SetupParams.TerminalIp);
    // The queue's buttons act from now on, whether the log-on came before or after.
    w.ApplyFeatureVisibility();
}

// Called before each step, so it must be cheap when nothing changed: the request object and the
// wizard are kept until the planner or the data module they were built for is replaced.
bool TMainWindowQueue::Link()
{
    TDataModule1 *data = DataModule1;
    TCargoPlanner *planner = window_.Planner.get();
    if (!data || !planner) {
        // Nothing may reach a data module that is gone.
        CARGO_QUEUE_LINKS l = Queue.Links();
        l.Data = nullptr;
        Queue.SetLinks(l);
        return false;
    }
    // Compared by address, because the request object is built on one particular planner and
    // cannot follow a new one.
    if (!requests_ || requestsPlanner_ != planner) {
        requests_ = std::make_unique<TPlannerQueueRequests>(*planner, Unpacker, SetupParams);
        requestsPlanner_ = planner;
    }
    // The wizard holds the table and query of one data module, so a different module needs a new
    // wizard; the old one is closed first.
    if (!wizard_ || wizardData_ != data) {
        if (wizard_)
            wizard_->Close();
        EX_WIZARD_LINKS links;
        links.WorkTable = data->Queue_EX;
        links.VideoQuery = data->SqlQueryEi;
        links.Terminal = terminal_.get();
        links.Host = &Queue;
        links.SecondLoadingZone = [] { return WareHouse.UseLoadingPaleta2.Load(); };
        links.LiveView = [this] { return window_.WorkedFloorView(); };
        wizard_ = std::make_unique<TExWizardUnit>(&window_, links);
        wizardData_ = data;
        // The assignment above destroyed the previous wizard, so the terminal must be given the
        // new address at once.
        terminal_->SetWizardLink(wizard_.get());
    }
    CARGO_QUEUE_LINKS l;
    l.Model = &WareHouse;
    l.Setup = &SetupParams;
    l.Data = data;
    l.Requests = requests_.get();
    l.Host = this;
    l.Wizard = wizard_.get();
    l.OperWindow = operWindow_.get();
    Queue.SetLinks(l);
    return true;
}

void TMainWindowQueue::KeepWindowsClearOf(QWidget *floor)
{
    // The casts give both entries one type, which the list in the loop needs. Hidden windows are
    // left where they are.
    for (QWidget *w : {static_cast<QWidget *>(FOperDone.data()), static_cast<QWidget *>(FExWizard.data())})
        if (w && w->isVisible())
            KeepClearOf(w, floor);
}

// ---------------------------------------------------------------------------
// Timers and buttons

void TMainWindowQueue::Timer3Timer()
{
    // Tick leaves out the steps while the machinery is busy, while a service
    // window is open, and while a step of its own is still running.
    if (Queue.State != CQ_STOPPED && Link())
        Queue.Tick();
}

void TMainWindowQueue::Timer4Timer()
{
    if (inTimer4_)
        return;
    Guard g(inTimer4_);
    TVexa3Main &w = window_;
    // The state text is renewed on every tick; the place counts below only while their sheet is in
    // front.
    w.sPanelQueInfo->setText(QString::fromStdString(Queue.GetStateText()));
    if (w.PageControl1 && w.PageControl1->currentWidget() == w.sTabSheet2) {
        // The figure shown is reduced by six per unit of Size.z: with 42 free places and Size.z of
        // 5 it reads 42 - 30 = 12.
        if (SetupParams.UseOperative)
            w.LabelFreeOperative->setText(
                QString::fromUtf8("Свободно оперативных мест: ") +
                QString::number(WareHouse.GetFreeOperativeCount() - 6 * WareHouse.Size.z));
        w.LabelFreeNonOperative->setText(QString::fromUtf8("Свободно мест в зоне хранения: ") +
                                         QString::number(WareHouse.GetFreeCount()));
    }
}

void TMainWindowQueue::TimerTerminalTimer()
{
    // A screen handler may open a box whose modal loop runs this timer again.
    if (inTerminal_)
        return;
    Guard g(inTerminal_);
    terminal_->Tick();
}

void TMainWindowQueue::sBitBtnStopClick()
{
    if (!CanControlHardware())
        return;
    TVexa3Main &w = window_;
    // With Confirmation off the queue stops without a question. With it on, an unset dialog hook
    // counts as "no".
    if (SetupParams.Confirmation &&
        !(w.Services.OkDialog ? w.Services.OkDialog(&w, "Остановить выполнение очереди складских операций ?",
                                                    "Подтвердите останов")
                              : false))
        return;
    Queue.Stop();
}

void TMainWindowQueue::sBitBtnRestartClick()
{
    if (!CanControlHardware())
        return;
    TVexa3Main &w = window_;
    // Asked whatever the Confirmation setting says, unlike the stop.
    if (!(w.Services.OkDialog ? w.Services.OkDialog(&w, "Возобновить выполнение очереди складских операций ?",
                                                    "Подтвердите возобновление")
                              : false))
        return;
    // Tested after the question, since the state may have changed while it was open; a queue that
    // is not stopped is left alone.
    if (Queue.State != CQ_STOPPED)
        return;
    if (!Link()) {
        ShowError("Склад не запущен...", "Комплектация остановлена");
        return;
    }
    // The step timer starts only if the queue accepted the restart.
    if (Queue.Restart())
        w.Timer3->start();
}

// ---------------------------------------------------------------------------
// ICargoQueueHost

void TMainWindowQueue::ShowError(const std::string &text, const std::string &caption)
{
    if (window_.Services.ErrorBox)
        window_.Services.ErrorBox(&window_, text, caption);
}

void TMainWindowQueue::ShowInfo(const std::string &text, const std::string &caption)
{
    if (window_.Services.InfoBox)
        window_.Services.InfoBox(&window_, text, caption);
}

bool TMainWindowQueue::ServiceMode()
{
    // The set-up windows and service panels say so through this hook once they exist.
    return ServiceWindowOpen ? ServiceWindowOpen() : false;
}

void TMainWindowQueue::HideTerminalForms()
{
    terminal_->HideForms();
}

void TMainWindowQueue::CargoChanged(PALETA &place)
{
    // Passes the place on with an empty operation; without a planner the change is not forwarded.
    if (window_.Planner)
        window_.Planner->CargoChanged(&place, CARGO_OPERATION());
}

void TMainWindowQueue::ProcessEvents()
{
    // Timers and clicks can fire inside this call, so handlers may be entered again while a queue
    // step is still on the stack.
    QCoreApplication::processEvents();
}

void TMainWindowQueue::OpenAddPallet()
{
    OpenAddPaleta(&window_);
}

int TMainWindowQueue::AddPalletState()
{
    // A closed window is freed later; until then it is no longer shown.
    if (!FormAddPaleta)
        return AddPalletClosed;
    // Tested before visibility, so a window that is ready but already hidden still reports ready
    // and not closed.
    if (FormAddPaleta->Ready)
        return AddPalletReady;
    return FormAddPaleta->isVisible() ? AddPalletWaiting : AddPalletClosed;
}

void TMainWindowQueue::CloseAddPallet()
{
    if (FormAddPaleta)
        FormAddPaleta->close();
}

void TMainWindowQueue::OpenEmptyPallet(const std::string &message)
{
    OpenEmptyPaleta(&window_, message);
}

int TMainWindowQueue::EmptyPalletAnswer()
{
    if (!FormEmptyPaleta)
        return EmptyClosed;
    // Zero means no answer yet. A given answer wins even when the window has since been hidden;
    // without one, a visible window is still waiting and a hidden one counts as closed.
    if (FormEmptyPaleta->Answer != 0)
        return FormEmptyPaleta->Answer;
    return FormEmptyPaleta->isVisible() ? EmptyNoAnswer : EmptyClosed;
}

void TMainWindowQueue::CloseEmptyPallet()
{
    if (FormEmptyPaleta)
        FormEmptyPaleta->close();
}
