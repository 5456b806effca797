#pragma once
// The main window: the program's life from the opening of the settings file to
// the last save, the title line with its status icons, the timers that keep the
// live view current, the control strip's buttons and the page switching. The
// window takes every prompt, folder, clock and the shell opener from
// TMainWindowServices, so tests drive it offscreen without a person or a desktop.
#include "mainwindow/main_status.h"
#include "mainwindow/main_window_queue.h"
#include "mainwindow/visual_refresh.h"
#include "model/setup_params.h"
#include "model/whpos.h"
#include "operations/cargo_host.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class PALETA;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QScrollArea;
class QTabWidget;
class QTimer;
class TCargoPlanner;
class TDBNavigatoor;
class TFrameSetup;
class TPageOrders;
class TPgDataSet;
struct PUT_CHOICE;
class TLogonPanel;
class TReportsPage;
class TUserCardFrame;
class TUserGroupsFrame;
class TCloseAfterStep;
class TVisualWareHouse;
class TUserRights;
class TSkinManager;
class TSoundDevice;
class TStorageUnitsPage;
class TNomenclaturePage;
class TBlankMovesPage;

struct TMainWindowServices {
    std::function<void(QWidget *owner, const std::string &text, const std::string &caption)> ErrorBox;
    std::function<void(QWidget *owner, const std::string &text, const std::string &caption)> InfoBox;
    std::function<bool(QWidget *owner, const std::string &text, const std::string &caption)> OkDialog;
    std::function<std::string()> DataFolder;    // GetDataFolder("Vexa3"), ends with "/"
    std::function<std::string()> ProgramFolder; // the executable's folder, ends with "/"
    std::function<std::string()> ShareFolder;   // <prefix>/share/vexa3/, ends with "/"
    std::function<QDateTime()> Now;
    std::function<uint32_t()> Ticks; // monotonic ms
    std::function<bool(const QUrl &)> ShellOpen;
    // Shows the database settings dialog modally on the block; true when it changed it.
    std::function<bool(DB_SETTINGS &db)> DbSetupDialog;
    // Ends the program's event loop (the no-connection start and "Выход").
    std::function<void()> Quit;
    // Ends every event loop running now, the modal windows' ones as well, so that the
    // program's start finishes the close once they have all returned.
    std::function<void()> EndLoops;
    // The sound thread's output; null for the machine's audio.
    std::function<std::unique_ptr<TSoundDevice>()> SoundDevice;

    // The program's services: the system's boxes, GetDataFolder, the wall clock,
    // the desktop's opener, the real TFormDbSetup and QCoreApplication::quit.
    static TMainWindowServices Defaults();
};

class TVexa3Main : public QWidget, public TCargoHost
{
    Q_OBJECT
public:
    // The constructor and FormCreate; Started() tells which way the start went.
    explicit TVexa3Main(TMainWindowServices services = TMainWindowServices::Defaults(),
                        QWidget *parent = nullptr);
    ~TVexa3Main() override;

    // ---- life: the start and the close ----
    void FormCreate();
    // True after a connected start; false when the database could not be reached
    // (the settings dialog was shown and the program must end).
    bool Started() const { return started_; }
    void StartWarehouse();
    void StopWarehouse();
    // The close sequence. It first stops the order queue (which closes its own windows) and
    // closes every other window; false (nothing else done) when a person kept one of them
    // open at its own question.
    bool FormClose();
    bool Closed() const { return closed_; }
    void LoadSkin();
    void SaveSkin();
    // The skin changed: grid font colour, [Skin], the view's colour, every window repainted.
    void sSkinManager1AfterChange();
    void ApplyGridFontColor();
    // The video archive for the current row of the module's Video dataset.
    void Video_Search();
    void ClearLostPalletNumbers();
    // "Выход".
    void sBitBtnCloseClick();
    // A stop signal (SIGTERM, SIGINT, SIGHUP): closes at once, or during a cargo
    // operation after its step was stopped and has ended (TCloseAfterStep). Nobody is
    // asked: every other window closes first (EndUnattended).
    void CloseOnSignal();
    // The end nobody answers: every other window closes the way its own close does, then
    // the close sequence runs; when a modal window's loop was running, the loops end
    // first (Services.EndLoops) and the program's start runs the close once they have.
    void EndUnattended();
    // The display is gone and no event loop may run again: a running step is stopped and
    // awaited, every other window closes, the stops they post reach the machinery, the
    // control thread ends (its calls served here) and the close sequence runs, all before
    // this returns. The caller ends the process.
    void EndWithoutDisplay();
    // Closes every other window of the program the way its own close does, innermost
    // first, while the settings file and the control thread still exist: each saves its
    // settings and stops what it drives. False when one stays open (a person kept it);
    // a window that refuses while nobody answers is left to the end of the loops.
    bool CloseOtherWindows();
    // A later start asked for the window: restore, raise, activate, and raise the
    // modal window on top of it when one is open.
    void RaiseFromSecondStart();

    // ---- status, timers, buttons ----
    void Timer1Timer();
    void Timer2Timer();
    void sSpeedButtonWareHouseInitClick();
    void sSpeedButtonReoderClick();
    void sSpeedButtonStopOperClick();
    void ImageNoInitDblClick();
    void ApplyFeatureVisibility();
    void ShowPage(int index);
    void ShowWarehouseView() override;
    void OpenSavedPage();
    // The page of an index of the page table (null outside it).
    QWidget *PageOf(int index) const;
    // The button that opens the page of an index (null for a page without one).
    QWidget *PageButtonOf(int index) const;
    // Whether the logged-on user may open that page: neither the page nor its button
    // is restricted for the group, and the page's feature is on.
    bool MayOpenPage(int index) const;
    static constexpr int PageCount = 6;
    static const char *PageTitle(int index);

    // ---- the position table and the loading zone's box number ----
    void WritePos(int floor, int x, int y);
    // Without a successful read the last positions read stay.
    void ReadPos(int &floor, int &x, int &y);
    struct {
        int floor = -1, x = 0, y = 0;
    } LastPos;
    bool SaveTableBoxNum();
    bool LoadTableBoxNum();

    // ---- warehouse actions (main_window_actions.cpp) ----
    // The hand edit of a place's pallet number: 0 none, 1 the next free, 2 typed; 3 and 4 mark
    // the place a problem place and clear the mark.
    void EditPlaceCargo(PALETA *place, int mode);
    // A hand edit of the live warehouse: only where the machinery may be driven, and never
    // under a running operation (then with the refusal box).
    bool MayEditLiveWarehouse();
    void PutPlaceCargo(PALETA *place);
    void pmPackClick();
    void pmUnpackClick();
    void pmContainerClick();
    void pmPalNoCargoClick();
    void pmPalHaveCargoClick();
    void pmPalHaveCargoNumClick();
    void pmWhShowLogClick();
    void pmPutOperativeClick();
    void pmPutNonOperativeClick();
    void pmCargoReturnClick();
    // The storage-unit card's two buttons, on the current row of `units` (null:
    // the data module's Exes); true when the unit got its pallet number.
    bool sBitBtnGetCargoNumberClick(TPgDataSet *units = nullptr);
    bool sBitBtnGetCargoNumberLoadingClick(TPgDataSet *units = nullptr);
    // Set by the storage-units page: shows or hides those two buttons.
    std::function<void()> UpdateCargoButtons;
    QMenu *PopupMenuAddWareHouse = nullptr;
    QAction *pmWhShowLog = nullptr, *pmPutOperative = nullptr, *pmPutNonOperative = nullptr,
            *pmCargoReturn = nullptr;

    // ---- the orders page (page_orders.cpp), made with the connected start ----
    TPageOrders *PageOrders = nullptr;

    // ---- log-on (the panel does the checking; the window opens its pages) ----
    void ShowLogonPanel();
    void AfterLogon();

    // ---- the live view ----
    // The place menu's closure of the view: which menu opens and which of its items
    // show. `popup` false only applies the items (tests).
    void CellPopup(PALETA *place, int x, int y, bool popup = true);
    // The live view's floor that holds the loading zones, where a pallet is worked by hand
    // (the only floor shown in the carrier's layout); null without a view.
    QWidget *WorkedFloorView() const;
    void ApplyViewOption(QAction *item);

    // Shows or hides a control unless the logged-on user's group restricts it
    // (a restricted control stays hidden); pages of a tab widget hide their tab.
    void SetControlVisible(QWidget *control, bool visible);
    bool MaySee(const std::string &name) const;
    // Neither the control nor anything it sits in is restricted for the user.
    bool MayReach(const QWidget *control) const;
    // A jump onto a page inside a main page (a search result, a double click): the
    // page comes to the front when the user may open both, else the user is told
    // why it does not and false is returned.
    bool OpenInnerPage(int mainPage, QTabWidget *tabs, QWidget *page);

    // ---- what the planner asks of the window ----
    QWidget *DialogOwner() override { return this; }
    void SetMainOperationText(const std::string &text) override;
    void SetOperationText(const std::string &text) override;
    void SetWarehouseStateText(const std::string &text) override;
    void SetSelection(const WHPOS &pos) override;
    void RedrawRequested() override;
    void StopOrderQueue() override;
    void OperationEnded(bool success) override;
    void RegisterVideoEvent(bool zone2, int palletNumber) override;
    std::string UserName() override { return CurrentUserName; }
    void InstallThreadCallbacks();

    // The order queue, attached by the queue when it exists: its state (0 stopped),
    // its stop, whether the pallet's work table holds quantities carried and not yet
    // booked, and the end of each cargo operation (true only for a successful one).
    std::function<int()> QueueState;
    std::function<void()> QueueStop;
    std::function<bool()> QueueUnbooked;
    std::function<void(bool success)> QueueOperationEnded;
    std::unique_ptr<TCargoPlanner> Planner;
    // The order queue with its windows, the terminal, and the queue timers and
    // buttons (main_window_queue.cpp); it connects them once the window is built.
    std::unique_ptr<TMainWindowQueue> OrderQueue = std::make_unique<TMainWindowQueue>(*this);

    // ---- members of the window (given names) ----
    int CurrentUserId = 0;
    std::string CurrentUserName;
    int CurrentUserGroupId = 0;
    bool WholeOrder = false;
    int RetryCounter = 0;
    bool ReportPreparing = false;
    bool StartingOrClosing = false;
    int PageIndex = 0;
    PALETA *ContextPlace = nullptr;

    TMainWindowServices Services;
    TSkinManager *sSkinManager1 = nullptr;
    TFrameSetup *SetupBar = nullptr; // on SetupTabSheet (main_window_setup.cpp)

    TLogonPanel *LogonPanel = nullptr; // sPanelLogon, made when the database is connected
    TReportsPage *ReportsPage = nullptr; // the page "Отчеты" (page_reports.h)
    TUserCardFrame *UserCard = nullptr;
    TUserGroupsFrame *UserGroups = nullptr; // on sTabSheet7, made with the log-on panel
    std::unique_ptr<TVisualWareHouse> VisualWareHouse;
    QFrame *sPanelLogon, *sPanelButtons, *sPanelInfo, *sPanelMainOperation, *PanelWareHouse,
        *sPanelWareHouseCtrl;
    QLabel *sLabelTitle, *sLabelUser, *LabelMainOperation, *LabelOperTime, *sPanelQueInfo, *LabelOperText,
        *LabelWareHouseState;
    QLabel *ImageReplOk, *ImageReplStop, *ImageOperationInProgress, *ImageOperationNone, *ImageNoInit,
        *ImageInitDone, *ImageNoAnswer, *ImageAnswer, *ImageQueueOff, *ImageQueueOn;
    QTabWidget *sPageControl1, *sPageControlOperations, *PageControl1, *sPageControl2;
    QScrollArea *ScrollPages; // around sPageControl1
    // Inside PanelWareHouse: floors taller than the panel scroll.
    QScrollArea *ScrollWareHouse;
    QWidget *PanelFloors; // the floor frames' parent
    QWidget *OperationTabSheet, *LogTabSheet, *ReportTabSheet, *DirSheet, *SetupTabSheet, *DvZag;
    QWidget *sTabSheet9, *sTabSheet10, *sTabSheet8, *sTabSheet7, *TSUsers, *sTabSheet2, *sTabSheet1,
        *sTabSheet3;
    QPushButton *sBitBtnMainOperation, *sBitBtnWareHouse, *sBitBtnReport, *sBitBtnSpravoch,
        *sBitBtnWareHouseSetup, *sBitBtnDvZag, *sBitBtn4, *sBitBtnChangeUser, *sBitBtnClose;
    QPushButton *sBitBtnStop, *sBitBtnRestart, *sBitBtnEditReport, *sBitBtnPrintReport;
    QPushButton *sSpeedButtonWareHouseInit, *sSpeedButtonReoder, *sSpeedButtonStopOper;
    QFrame *PanelLoading, *PanelPreview;
    QGroupBox *RadioGroupLoading;
    QRadioButton *RadioLoading1, *RadioLoading2;
    QLabel *LabelFreeOperative, *LabelFreeNonOperative;
    QStatusBar *StatusBar1;
    std::vector<TDBNavigatoor *> Navigators; // DBNavigatoor1 .. DBNavigatoor10
    // The data pages of the directories, made with the connected start.
    TStorageUnitsPage *StorageUnitsPage = nullptr;
    TNomenclaturePage *NomenclaturePage = nullptr;
    TBlankMovesPage *BlankMovesPage = nullptr;
    QMenu *PopupMenuVisualSetup, *PopupMenuPal;
    QAction *pmGetPaleta, *pmPack, *pmUnpack, *pmContainer, *pmPaletaToOperative, *pmPaletaToNonOperative,
        *pmPalNoCargo, *pmPalHaveCargo, *pmPalHaveCargoNum;
    QAction *pmFloorAll, *pmFloorAll2, *pmFloorCur, *pmVisualShowFlags, *pmVisualGradient, *pmVisualRamka,
        *pmVisualShowOperative, *pmAproximate;
    QAction *pmVisualSchema[5];
    QTimer *Timer1, *Timer2, *Timer3, *Timer4, *TimerTerminal;

    // The radio group's item (0 or 1).
    int LoadingItemIndex() const;
    void SetLoadingItemIndex(int item);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWidgets();
    QWidget *AddPage(QTabWidget *control, const char *name, const char *caption);
    QPushButton *AddButton(QWidget *parent, const char *name, const char *caption, bool isProtected);
    QLabel *AddIcon(const char *name, const char *hint, const QColor &colour, bool shown);
    void BindNavigators();
    // Saves a modified settings file (at the close, after a set-up window); a failure
    // is logged and shown.
    void SaveSettingsFile();
    // A write the exchange log's file refused (a full disk) is shown once, until the
    // file takes writes again; the entries wait in memory meanwhile.
    void ReportLogWriteFailure();
    // A history snapshot file that could not be written, once per run of failures.
    void ReportHistoryFailure();
    void MakeLogonPanel();
    void MakeSetupBar();
    void ShowBars();
    void SetTitle(const QString &text);
    void ApplyStatusIcons(const TStatusIcons &s);
    void ReplicationCheck();
    void ShowReplication(bool ok, const std::string &addr);
    void UpdateViewMenuTicks();
    // Lays the live view out in PanelWareHouse and has it redrawn.
    void ResizeView();
    // Scrolls the live view after the carrier when it moved out of sight.
    void FollowCarrier();
    void ApplyPageRights();
    void GuardInnerPages();
    void GuardPageChange(int tab);
    // The first page from `from` on (then from the start) this user may open; -1 for none.
    int FirstOpenPage(int from) const;
    // `index` is the page in front: PageIndex and the title line follow it.
    void PageShown(int index);
    bool Busy() const;
    bool CanControlHardwareHere();
    int HelpContextAt(QWidget *w) const;
    void OpenHelp(int context);
    void HelpKey();
    void ConnectWarehouseActions();
    bool UnpackerPlaceReady() const;
    void StartPutChoice(const PUT_CHOICE &choice);
    int StorageUnitNumber(TPgDataSet *units);
    bool AssignUnitPallet(TPgDataSet *units, int number);
    void MakeOrdersPage();
    void MakeStoragePages();

    bool started_ = false;
    bool closed_ = false;
    TCloseAfterStep *signalClose_ = nullptr;
    // Serves events (without a display, only the control thread's calls) until the
    // condition holds or ms passed.
    void ServeUntil(const std::function<bool()> &until, int ms);
    void SendPostedStops();
    // The order queue's stop at the program's end: what was carried and not yet booked
    // stays in the work table for the next start, and the exchange log says so.
    void EndOrderQueue();
    bool closing_ = false; // FormClose runs
    bool ending_ = false;  // EndUnattended has begun
    bool queueEnded_ = false; // EndOrderQueue has run
    bool endStep_[3] = {false, false, false}; // the steps of EndWithoutDisplay begun
    bool destroying_ = false;
    TReplicationSchedule replication_;
    bool replicationAsked_ = false; // a check's answer is still to come
    TVisualRefresh refresh_;
    QRect followed_; // where the view last saw the carrier
};

// The one main window, null while none exists.
extern QPointer<TVexa3Main> Vexa3Main;

// True when this workstation may drive the machinery; otherwise the refusal box
// "На данном рабочем месте..." (owned by the main window) and false.
bool CanControlHardware();
