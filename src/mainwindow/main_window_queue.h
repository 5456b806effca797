#pragma once

// The order queue embedded in the main window: the queue itself, the windows it
// opens (the add-pallet and empty-pallet questions, the operation window, the
// wizard), the operator terminal, and the main window's queue timers and
// buttons. One workstation serves the queue at a time (the queue's workstation
// lock); the others' "Возобновить выполнение" is refused.

#include "operations/cargo_queue.h"

#include <QObject>
#include <functional>
#include <memory>

class TVexa3Main;
class TCargoPlanner;
class TERMINAL;
class TExWizardUnit;
class TOperDoneWindows;
class TPlannerQueueRequests;

class TMainWindowQueue : public QObject, public ICargoQueueHost
{
    Q_OBJECT
public:
    explicit TMainWindowQueue(TVexa3Main &window);
    ~TMainWindowQueue() override;

    // Connects the window's queue timers, its queue buttons and its queue hooks;
    // the first call only. The window's timers and buttons must exist by then.
    void Attach();

    TCargoQueue Queue;
    // True while a device set-up window, the manual control panel, the unpacker
    // panel or the revision window is open (the queue takes no step then).
    std::function<bool()> ServiceWindowOpen;
    TERMINAL &Terminal() { return *terminal_; }

    // The window's handlers. Each timer's tick returns at once when it runs
    // again from inside a box its previous tick opened.
    void Timer3Timer();
    void Timer4Timer();
    void TimerTerminalTimer();
    void sBitBtnStopClick();
    void sBitBtnRestartClick();
    // The operation window and the wizard, where they are open, move off the floor being
    // worked (they may have opened while the live view was not shown).
    void KeepWindowsClearOf(QWidget *floor);

    // ICargoQueueHost
    void ShowError(const std::string &text, const std::string &caption) override;
    void ShowInfo(const std::string &text, const std::string &caption) override;
    bool ServiceMode() override;
    void HideTerminalForms() override;
    void CargoChanged(PALETA &place) override;
    void ProcessEvents() override;
    void OpenAddPallet() override;
    int AddPalletState() override;
    void CloseAddPallet() override;
    void OpenEmptyPallet(const std::string &message) override;
    int EmptyPalletAnswer() override;
    void CloseEmptyPallet() override;

private:
    // The queue's links to what exists now (the data module and the planner come
    // with the connected start); false while something is missing.
    bool Link();

    TVexa3Main &window_;
    bool attached_ = false;
    bool inTimer4_ = false;
    bool inTerminal_ = false;
    std::unique_ptr<TERMINAL> terminal_;
    std::unique_ptr<TOperDoneWindows> operWindow_;
    std::unique_ptr<TExWizardUnit> wizard_;
    std::unique_ptr<TPlannerQueueRequests> requests_;
    TCargoPlanner *requestsPlanner_ = nullptr;
    TDataModule1 *wizardData_ = nullptr;
};
