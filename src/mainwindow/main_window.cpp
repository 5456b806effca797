/*
 * Builds the program's main window and carries it through log-on. The constructor fills in the
 * services it was not given, publishes the window through the global pointer, creates the widget
 * tree and then hands over to FormCreate. MakeLogonPanel later swaps the placeholder log-on frame
 * for the real panel, whose hooks call back into the window: ShowLogonPanel hides the working
 * area, AfterLogon takes over the user and reopens the saved page. Pages and navigators are
 * matched purely by position, so the page table, the tab order and the navigator list have to stay
 * in step.
 */
#include "mainwindow/main_window.h"
#include "mainwindow/navigator_setup.h"
#include "mainwindow/user_rights_frame.h"

#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/program_end.h"
#include "base/sound_thread.h"
#include "base/prompt.h"
#include "base/wheel_focus.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "mainwindow/barcode_finder.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_reports.h"
#include "mainwindow/page_storage_units.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/user_card_frame.h"
#include "mainwindow/user_rights_view.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "operations/form_db_setup.h"
#include "platform/folders.h"
#include "platform/shell_open.h"
#include "platform/ticks.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// The one main window, reached from code that holds no reference to it. Being a QPointer, it turns
// null by itself when the window dies, so users test it before each use.
QPointer<TVexa3Main> Vexa3Main;

namespace
{
const char *const MainCaption = "Система управления автоматическим складом \"Vexa3\"";
// Shown by CanControlHardware on both of its paths, with or without a main window.
const char *const HardwareRefusal = "На данном рабочем месте\nработа с оборудованием\nсклада ЗАПРЕЩЕНА...";

// The name becomes the page's object name, the caption its tab text, and the title is what
// PageTitle returns; caption and title may differ, as they do for the first page.
struct PageInfo {
    const char *name;
    const char *caption;
    const char *title;
};
// The position in this table is the page number used everywhere: BuildWidgets adds the tabs in
// this order, the buttons call ShowPage with it, and the settings file stores it as PageIndex.
// Inserting a row in the middle shifts all of these, including numbers already saved.
const PageInfo Pages[TVexa3Main::PageCount] = {
    {"OperationTabSheet", "Операции", "Складские операции"},
    {"LogTabSheet", "Журнал", "Журнал"},
    {"ReportTabSheet", "Отчеты", "Отчёты и журналы"},
    {"DirSheet", "Справочники", "Справочники"},
    {"SetupTabSheet", "Настройка", "Настройка склада"},
    {"DvZag", "Движение заготовок", "Движение заготовок"},
};

// Draws a status lamp: a filled circle 16 pixels wide, set 2 pixels in from the edges of a
// 20-pixel square. The 1.5-pixel outline reaches 0.75 outside the circle, to 1.25 and 18.75, so it
// is not clipped. The outline's brightness is the fill's divided by 1.6: a green of 160 gets an
// edge of 100.
QPixmap IconPixmap(const QColor &colour)
{
    QPixmap pm(20, 20);
    // A new pixmap holds undefined pixels; without this fill the corners round the circle would
    // show them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(160), 1.5));
    p.drawEllipse(QRectF(2, 2, 16, 16));
    return pm;
}

// Keeps the help number as a dynamic property of the widget, so any widget class can carry one. A
// null widget is ignored.
void SetHelp(QWidget *w, int context)
{
    if (w)
        w->setProperty("helpContext", context);
}

// Runs the database settings form modally on the caller's settings and tells whether they were
// changed. The global FormDbSetup points at the form only while it is open.
bool DefaultDbSetupDialog(DB_SETTINGS &db)
{
    auto *form = new TFormDbSetup(db, nullptr);
    FormDbSetup = form;
    ExecModal(*form);
    // Read before the delete below, since the answer lives in the form itself.
    const bool changed = form->Changed;
    delete form;
    FormDbSetup = nullptr;
    return changed;
}
} // namespace

// The real implementations behind the window's outside effects: boxes, folders, clock, shell and
// program end. The constructor takes from here whatever its caller left empty, so a test can
// replace the clock alone and keep the rest.
TMainWindowServices TMainWindowServices::Defaults()
{
    TMainWindowServices s;
    s.ErrorBox = [](QWidget *o, const std::string &t, const std::string &c) { ShowErrorBox(o, t, c); };
    s.InfoBox = [](QWidget *o, const std::string &t, const std::string &c) { ShowInfoBox(o, t, c); };
    s.OkDialog = [](QWidget *o, const std::string &t, const std::string &c) { return ShowOkDialog(o, t, c); };
    s.DataFolder = [] { return GetDataFolder("Vexa3"); };
    s.ProgramFolder = [] { return ExecutableFolder(); };
    s.ShareFolder = [] { return InstalledShareFolder(); };
    s.Now = [] { return QDateTime::currentDateTime(); };
    s.Ticks = [] { return TickCountMs(); };
    // The leading :: is needed: inside this struct's method the plain name would find the
    // ShellOpen member, not the free function.
    s.ShellOpen = [](const QUrl &u) { return ::ShellOpen(u); };
    s.DbSetupDialog = DefaultDbSetupDialog;
    // Once the close has run, nothing may keep the loop going: a quit asked for inside
    // the window system's close event can be refused while the window still shows.
    s.Quit = [] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); };
    // Leaves the event loop at once, within the caller's own call, whereas Quit queues the exit
    // and lets the current event finish first.
    s.EndLoops = [] { QCoreApplication::exit(0); };
    return s;
}

// The gate to ask before driving the machinery. On refusal it has already told the operator why,
// so a caller that gets false can simply return.
bool CanControlHardware()
{
    if (SetupParams.EnableHardware)
        return true;
    // With a window, the refusal goes through its replaceable service and has the window as owner;
    // otherwise the plain box is shown without an owner.
    if (Vexa3Main && Vexa3Main->Services.ErrorBox)
        Vexa3Main->Services.ErrorBox(Vexa3Main, HardwareRefusal, "Внимание");
    else
        ShowErrorBox(nullptr, HardwareRefusal, "Внимание");
    return false;
}

// ---------------------------------------------------------------------------
// Construction

TVexa3Main::TVexa3Main(TMainWindowServices services, QWidget *parent)
    : QWidget(parent), Services(std::move(services))
{
    // Each service is filled separately, so a partly filled set is a valid argument. This must
    // come before the first use of a service, such as DataFolder further down, because calling an
    // empty std::function throws.
    const TMainWindowServices d = TMainWindowServices::Defaults();
    if (!Services.ErrorBox)
        Services.ErrorBox = d.ErrorBox;
    if (!Services.InfoBox)
        Services.InfoBox = d.InfoBox;
    if (!Services.OkDialog)
        Services.OkDialog = d.OkDialog;
    if (!Services.DataFolder)
        Services.DataFolder = d.DataFolder;
    if (!Services.ProgramFolder)
        Services.ProgramFolder = d.ProgramFolder;
    if (!Services.ShareFolder)
        Services.ShareFolder = d.ShareFolder;
    if (!Services.Now)
        Services.Now = d.Now;
    if (!Services.Ticks)
        Services.Ticks = d.Ticks;
    if (!Services.ShellOpen)
        Services.ShellOpen = d.ShellOpen;
    if (!Services.DbSetupDialog)
        Services.DbSetupDialog = d.DbSetupDialog;
    if (!Services.Quit)
        Services.Quit = d.Quit;
    if (!Services.EndLoops)
        Services.EndLoops = d.EndLoops;

    // The refresh object gets at the position only through these two callbacks: the first fills
    // its three reference arguments, the second receives values. Both capture this window, so they
    // must not be called after it is gone.
    refresh_ = TVisualRefresh({[this](int &f, int &x, int &y) { ReadPos(f, x, y); },
                               [this](int f, int x, int y) { WritePos(f, x, y); }});
    // Set before the planner and the widgets are made, so that code they reach during construction
    // can already find the window through the global.
    Vexa3Main = this;
    Planner = std::make_unique<TCargoPlanner>(*this);
    // A second, non-owning pointer to the planner; the Planner member owns it, and the destructor
    // clears this one.
    CargoPlanner = Planner.get();
    setObjectName("Vexa3Main");
    setWindowTitle(QString::fromUtf8(MainCaption));
    sSkinManager1 = new TSkinManager(this);
    sSkinManager1->setObjectName("sSkinManager1");
    SetSkinManager(sSkinManager1);
    // Every window of the program appears on the screen; a new one beside the floor
    // being worked on.
    FitWindowsOnScreen([] { return Vexa3Main ? Vexa3Main->WorkedFloorView() : nullptr; });
    TakeWheelOnlyWithFocus();
    BuildWidgets();
    MakeSetupBar();

    CurrentUserName.clear();
    DataFolder = Services.DataFolder();
    SetHelp(this, 1);

    // Comes last, when the services, the widgets, the set-up bar and the data folder are all in
    // place.
    FormCreate();
}

TVexa3Main::~TVexa3Main()
{
    // Raised before anything is torn down, so code reached from FormClose can already tell that
    // the window is going.
    destroying_ = true;
    // A window destroyed without its close sequence (a test, a failed start) still
    // stops the machinery side and keeps the state file.
    if (started_ && !closed_)
        FormClose();
    // The planner itself is freed after this body, with the members, so the global is cleared
    // first. This and the two checks below clear a global only if it still refers to this window's
    // object; if another window has taken it over, its pointer stays.
    if (CargoPlanner == Planner.get())
        CargoPlanner = nullptr;
    if (GetSkinManager() == sSkinManager1)
        SetSkinManager(nullptr);
    if (Vexa3Main == this)
        Vexa3Main = nullptr;
    // The program's end is over with its window (a test makes the next one).
    SetProgramEnd(TProgramEnd::Running);
}

// The page is made without a parent; addTab gives it to the tab control, which then owns it. The
// page has no layout yet, so the caller must set one before anything is added through
// page->layout().
QWidget *TVexa3Main::AddPage(QTabWidget *control, const char *name, const char *caption)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    control->addTab(page, QString::fromUtf8(caption));
    return page;
}

// The parent's layout must exist before the call: without one the button is still created as a
// child but gets no place in a row. Buttons appear in call order. isProtected only marks the
// button with the property tag = 1; nothing is hidden or disabled here.
QPushButton *TVexa3Main::AddButton(QWidget *parent, const char *name, const char *caption, bool isProtected)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    if (isProtected)
        b->setProperty("tag", 1);
    if (parent && parent->layout())
        parent->layout()->addWidget(b);
    return b;
}

// Needs sPanelInfo and its layout, and appends to the right, so the call order is the order on
// screen. The two states of a lamp are separate labels, and a change of state means showing one
// and hiding the other.
QLabel *TVexa3Main::AddIcon(const char *name, const char *hint, const QColor &colour, bool shown)
{
    auto *l = new QLabel(sPanelInfo);
    l->setObjectName(name);
    l->setPixmap(IconPixmap(colour));
    l->setToolTip(QString::fromUtf8(hint));
    l->setVisible(shown);
    sPanelInfo->layout()->addWidget(l);
    return l;
}

// Creates the widgets from top to bottom and connects the signals near the end. The tab controls'
// currentChanged is connected only after their pages are added, because adding the first tab
// already emits it and would run the page guard on a half-built window.
void TVexa3Main::BuildWidgets()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Only a placeholder that holds the top place in the layout; MakeLogonPanel replaces it with
    // the real panel.
    sPanelLogon = new QFrame(this);
    sPanelLogon->setObjectName("sPanelLogon");
    new QVBoxLayout(sPanelLogon);
    SetHelp(sPanelLogon, 250);
    root->addWidget(sPanelLogon);

    sPanelButtons = new QFrame(this);
    sPanelButtons->setObjectName("sPanelButtons");
    // The layout has to come before the AddButton calls, which look it up on the parent.
    new QHBoxLayout(sPanelButtons);
    sBitBtnMainOperation = AddButton(sPanelButtons, "sBitBtnMainOperation", "Операции", true);
    sBitBtnWareHouse = AddButton(sPanelButtons, "sBitBtnWareHouse", "Склад", true);
    sBitBtnReport = AddButton(sPanelButtons, "sBitBtnReport", "Отчёты и журналы", true);
    sBitBtnSpravoch = AddButton(sPanelButtons, "sBitBtnSpravoch", "Справочники", true);
    sBitBtnWareHouseSetup = AddButton(sPanelButtons, "sBitBtnWareHouseSetup", "Настройка", true);
    // The resource's "\r\n" is a line break; Qt breaks only at "\n".
    sBitBtnDvZag = AddButton(sPanelButtons, "sBitBtnDvZag", "Движение\nзаготовок", true);
    sBitBtn4 = AddButton(sPanelButtons, "sBitBtn4", "Поиск по штрих-коду", true);
    sBitBtnChangeUser = AddButton(sPanelButtons, "sBitBtnChangeUser", "Смена пользователя", true);
    // The cast is needed because layout() returns the base class, which has no addStretch. The
    // stretch pushes the exit button to the right edge.
    static_cast<QHBoxLayout *>(sPanelButtons->layout())->addStretch(1);
    sBitBtnClose = AddButton(sPanelButtons, "sBitBtnClose", "Выход", false);
    SetHelp(sBitBtnSpravoch, 210);
    SetHelp(sBitBtnReport, 140);
    SetHelp(sBitBtnWareHouseSetup, 190);
    SetHelp(sBitBtnWareHouse, 200);
    SetHelp(sBitBtnMainOperation, 160);
    root->addWidget(sPanelButtons);

    sPanelInfo = new QFrame(this);
    sPanelInfo->setObjectName("sPanelInfo");
    auto *info = new QHBoxLayout(sPanelInfo);
    sLabelTitle = new QLabel(sPanelInfo);
    sLabelTitle->setObjectName("sLabelTitle");
    QFont tf = sLabelTitle->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 2);
    sLabelTitle->setFont(tf);
    info->addWidget(sLabelTitle);
    LabelMainOperation = new QLabel(sPanelInfo);
    LabelMainOperation->setObjectName("LabelMainOperation");
    info->addWidget(LabelMainOperation);
    // Splits the line: title and current operation to the left, user, time and lamps to the right.
    info->addStretch(1);
    sLabelUser = new QLabel(sPanelInfo);
    sLabelUser->setObjectName("sLabelUser");
    sLabelUser->hide();
    info->addWidget(sLabelUser);
    LabelOperTime = new QLabel(sPanelInfo);
    LabelOperTime->setObjectName("LabelOperTime");
    info->addWidget(LabelOperTime);
    // The only lamp built visible: until the first check reports otherwise, replication is taken
    // to be running. All the others start hidden.
    ImageReplOk = AddIcon("ImageReplOk", "Репликация базы данных выполняется...", QColor(0, 160, 0), true);
    ImageReplStop =
        AddIcon("ImageReplStop", "Репликация базы данных не выполняется...", QColor(200, 0, 0), false);
    ImageOperationInProgress =
        AddIcon("ImageOperationInProgress", "Выполняется грузовая операция...", QColor(255, 160, 0), false);
    ImageOperationNone =
        AddIcon("ImageOperationNone", "Грузовая операция завершена...", QColor(0, 160, 0), false);
    ImageNoInit = AddIcon("ImageNoInit", "Нужно выполнить инициализацию...", QColor(230, 200, 0), false);
    ImageInitDone = AddIcon("ImageInitDone", "Инициализация выполнена...", QColor(0, 160, 0), false);
    ImageNoAnswer = AddIcon("ImageNoAnswer", "Оборудование склада недоступно...", QColor(200, 0, 0), false);
    ImageAnswer = AddIcon("ImageAnswer", "Оборудование склада доступно...", QColor(0, 160, 0), false);
    ImageQueueOff = AddIcon("ImageQueueOff", "Очередь остановлена...", QColor(128, 128, 128), false);
    ImageQueueOn = AddIcon("ImageQueueOn", "Очередь выполняется...", QColor(0, 120, 255), false);
    // A label has no clicked signal, so its mouse events are taken through the window's event
    // filter.
    ImageNoInit->installEventFilter(this);
    root->addWidget(sPanelInfo);

    sPanelMainOperation = new QFrame(this);
    sPanelMainOperation->setObjectName("sPanelMainOperation");
    auto *mo = new QVBoxLayout(sPanelMainOperation);
    mo->setContentsMargins(0, 0, 0, 0);
    // A page taller or wider than the window scrolls; the window keeps to the screen.
    ScrollPages = new QScrollArea(sPanelMainOperation);
    ScrollPages->setObjectName("ScrollPages");
    ScrollPages->setFrameShape(QFrame::NoFrame);
    // Lets the tab control grow with the window; scroll bars appear only when its minimum size no
    // longer fits.
    ScrollPages->setWidgetResizable(true);
    sPageControl1 = new QTabWidget;
    sPageControl1->setObjectName("sPageControl1");
    ScrollPages->setWidget(sPageControl1);
    mo->addWidget(ScrollPages, 1);

    // Pages are added strictly in table order, so a tab's index equals its row in Pages.
    OperationTabSheet = AddPage(sPageControl1, Pages[0].name, Pages[0].caption);
    LogTabSheet = AddPage(sPageControl1, Pages[1].name, Pages[1].caption);
    ReportTabSheet = AddPage(sPageControl1, Pages[2].name, Pages[2].caption);
    DirSheet = AddPage(sPageControl1, Pages[3].name, Pages[3].caption);
    SetupTabSheet = AddPage(sPageControl1, Pages[4].name, Pages[4].caption);
    DvZag = AddPage(sPageControl1, Pages[5].name, Pages[5].caption);
    SetHelp(OperationTabSheet, 160);
    SetHelp(LogTabSheet, 140);
    SetHelp(ReportTabSheet, 140);
    SetHelp(DirSheet, 210);
    SetHelp(SetupTabSheet, 190);
    // Empty layouts for pages that are filled later; the other three pages get theirs below,
    // together with their contents.
    for (QWidget *p : {LogTabSheet, SetupTabSheet, DvZag})
        new QVBoxLayout(p);

    // Operations: new order, queue, orders.
    auto *opl = new QVBoxLayout(OperationTabSheet);
    sPageControlOperations = new QTabWidget(OperationTabSheet);
    sPageControlOperations->setObjectName("sPageControlOperations");
    opl->addWidget(sPageControlOperations);
    sTabSheet9 = AddPage(sPageControlOperations, "sTabSheet9", "Создать новую операцию");
    sTabSheet10 = AddPage(sPageControlOperations, "sTabSheet10", "Очередь выполнения операций");
    sTabSheet8 = AddPage(sPageControlOperations, "sTabSheet8", "Наряды");
    // The same mark that protected buttons carry. The page for creating a new operation does not
    // get it.
    sTabSheet10->setProperty("tag", 1);
    sTabSheet8->setProperty("tag", 1);
    SetHelp(sTabSheet9, 590);
    SetHelp(sTabSheet10, 610);
    SetHelp(sTabSheet8, 580);
    new QVBoxLayout(sTabSheet9);
    new QVBoxLayout(sTabSheet8);
    auto *ql = new QVBoxLayout(sTabSheet10);
    sPanelQueInfo = new QLabel(sTabSheet10);
    sPanelQueInfo->setObjectName("sPanelQueInfo");
    ql->addWidget(sPanelQueInfo);
    auto *qb = new QFrame(sTabSheet10);
    qb->setObjectName("sPanelQueueButtons");
    new QHBoxLayout(qb);
    ql->addWidget(qb);
    // The queue's own handlers are attached by the order queue.
    sBitBtnStop = AddButton(qb, "sBitBtnStop", "Остановить выполнение", true);
    sBitBtnRestart = AddButton(qb, "sBitBtnRestart", "Возобновить выполнение", true);
    ql->addStretch(1);

    // Reports.
    auto *rl = new QVBoxLayout(ReportTabSheet);
    auto *rb = new QFrame(ReportTabSheet);
    rb->setObjectName("sPanelReportButtons");
    new QHBoxLayout(rb);
    rl->addWidget(rb);
    sBitBtnEditReport = AddButton(rb, "sBitBtnEditReport", "Редактор", true);
    sBitBtnPrintReport = AddButton(rb, "sBitBtnPrintReport", "Печать", true);
    PanelPreview = new QFrame(ReportTabSheet);
    PanelPreview->setObjectName("PanelPreview");
    PanelPreview->hide();
    rl->addWidget(PanelPreview, 1);
    // Made after the report buttons and the preview panel, since it receives the whole window and
    // they must exist by then.
    ReportsPage = new TReportsPage(*this);

    // Directories.
    auto *dl = new QVBoxLayout(DirSheet);
    PageControl1 = new QTabWidget(DirSheet);
    PageControl1->setObjectName("PageControl1");
    dl->addWidget(PageControl1);
    sTabSheet7 = AddPage(PageControl1, "sTabSheet7", "Группы пользователей");
    TSUsers = AddPage(PageControl1, "TSUsers", "Пользователи");
    sTabSheet2 = AddPage(PageControl1, "sTabSheet2", "Единицы хранения");
    sTabSheet3 = AddPage(PageControl1, "sTabSheet3", "Номенклатурные позиции");
    for (QWidget *p : {sTabSheet7, TSUsers, sTabSheet2, sTabSheet3})
        p->setProperty("tag", 1);
    SetHelp(sTabSheet7, 490);
    SetHelp(TSUsers, 500);
    SetHelp(sTabSheet2, 510);
    SetHelp(sTabSheet3, 560);
    new QVBoxLayout(sTabSheet7);
    new QVBoxLayout(TSUsers);
    new QVBoxLayout(sTabSheet3);
    auto *el = new QVBoxLayout(sTabSheet2);
    LabelFreeOperative = new QLabel(sTabSheet2);
    LabelFreeOperative->setObjectName("LabelFreeOperative");
    LabelFreeNonOperative = new QLabel(sTabSheet2);
    LabelFreeNonOperative->setObjectName("LabelFreeNonOperative");
    el->addWidget(LabelFreeOperative);
    el->addWidget(LabelFreeNonOperative);
    sPageControl2 = new QTabWidget(sTabSheet2);
    sPageControl2->setObjectName("sPageControl2");
    el->addWidget(sPageControl2, 1);
    sTabSheet1 = AddPage(sPageControl2, "sTabSheet1", "Структура ЕХ");
    SetHelp(sTabSheet1, 530);
    new QVBoxLayout(sTabSheet1);

    // The navigators of the data pages, on their pages (their grids come with the pages).
    QWidget *navPages[10] = {sTabSheet8, sTabSheet8, sTabSheet8, sTabSheet10, sTabSheet7,
                             sTabSheet7, TSUsers,    sTabSheet2, sTabSheet1,  sTabSheet3};
    // Position i holds navigator number i + 1: i = 7 gives DBNavigatoor8 on sTabSheet2. Names and
    // set-up use the number from 1, the list and the data sources use the position from 0. Each
    // page named here for a navigator built in this loop must already have a layout.
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 5 || i == 6) { // the groups frame and the user card bring their own
            // The null keeps the place, so that later navigators stay opposite their data sources.
            // MakeLogonPanel fills positions 4 to 6 once the frames that own those navigators
            // exist.
            Navigators.push_back(nullptr);
            continue;
        }
        auto *n = new TDBNavigatoor(navPages[i]);
        n->setObjectName(QString("DBNavigatoor%1").arg(i + 1));
        navPages[i]->layout()->addWidget(n);
        ApplyNavigatorSetup(*n, i + 1);
        Navigators.push_back(n);
    }

    // The live view's host and its control strip.
    PanelWareHouse = new QFrame(sPanelMainOperation);
    PanelWareHouse->setObjectName("PanelWareHouse");
    PanelWareHouse->setAutoFillBackground(true);
    auto *wl = new QVBoxLayout(PanelWareHouse);
    wl->setContentsMargins(0, 0, 0, 0);
    // The floors are laid out for the panel; where even the smallest scale leaves
    // them taller or wider, they scroll. The panel's colour shows through.
    ScrollWareHouse = new QScrollArea(PanelWareHouse);
    ScrollWareHouse->setObjectName("ScrollWareHouse");
    ScrollWareHouse->setFrameShape(QFrame::NoFrame);
    ScrollWareHouse->viewport()->setAutoFillBackground(false);
    PanelFloors = new QWidget;
    PanelFloors->setObjectName("PanelFloors");
    // Unlike ScrollPages, this area does not resize its content: PanelFloors keeps the size it is
    // given and scrolls when that exceeds the viewport.
    ScrollWareHouse->setWidget(PanelFloors);
    wl->addWidget(ScrollWareHouse);
    // Has the same stretch as the scrolled pages, so whichever of the two is visible takes the
    // free height; shown together they would share it.
    mo->addWidget(PanelWareHouse, 1);
    sPanelWareHouseCtrl = new QFrame(sPanelMainOperation);
    sPanelWareHouseCtrl->setObjectName("sPanelWareHouseCtrl");
    SetHelp(sPanelWareHouseCtrl, 200);
    new QHBoxLayout(sPanelWareHouseCtrl);
    sSpeedButtonWareHouseInit =
        AddButton(sPanelWareHouseCtrl, "sSpeedButtonWareHouseInit", "Инициализация склада", false);
    sSpeedButtonReoder = AddButton(sPanelWareHouseCtrl, "sSpeedButtonReoder", "Упорядочить склад", false);
    sSpeedButtonStopOper =
        AddButton(sPanelWareHouseCtrl, "sSpeedButtonStopOper", "Остановить операцию", false);
    LabelOperText = new QLabel(sPanelWareHouseCtrl);
    LabelOperText->setObjectName("LabelOperText");
    sPanelWareHouseCtrl->layout()->addWidget(LabelOperText);
    LabelWareHouseState = new QLabel(sPanelWareHouseCtrl);
    LabelWareHouseState->setObjectName("LabelWareHouseState");
    sPanelWareHouseCtrl->layout()->addWidget(LabelWareHouseState);
    PanelLoading = new QFrame(sPanelWareHouseCtrl);
    PanelLoading->setObjectName("PanelLoading");
    auto *pl = new QHBoxLayout(PanelLoading);
    RadioGroupLoading = new QGroupBox(PanelLoading);
    RadioGroupLoading->setObjectName("RadioGroupLoading");
    auto *rgl = new QHBoxLayout(RadioGroupLoading);
    RadioLoading1 = new QRadioButton(QString::fromUtf8("Погрузка 1"), RadioGroupLoading);
    RadioLoading2 = new QRadioButton(QString::fromUtf8("Погрузка 2"), RadioGroupLoading);
    // Set before the toggled handlers are connected below, so building the window does not write
    // to the warehouse model.
    RadioLoading1->setChecked(true);
    rgl->addWidget(RadioLoading1);
    rgl->addWidget(RadioLoading2);
    pl->addWidget(RadioGroupLoading);
    sPanelWareHouseCtrl->layout()->addWidget(PanelLoading);
    static_cast<QHBoxLayout *>(sPanelWareHouseCtrl->layout())->addStretch(1);
    mo->addWidget(sPanelWareHouseCtrl);
    root->addWidget(sPanelMainOperation, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(StatusBar1);
        l->setObjectName(QString("StatusBar1Panel%1").arg(i));
        StatusBar1->addWidget(l, 1); // three panels of a third each
    }
    StatusBar1->hide();
    root->addWidget(StatusBar1);

    // The view menu (its choices are the live view's options).
    PopupMenuVisualSetup = new QMenu(this);
    PopupMenuVisualSetup->setObjectName("PopupMenuVisualSetup");
    QMenu *look = PopupMenuVisualSetup->addMenu(QString::fromUtf8("Просмотр"));
    auto addCheck = [this](QMenu *m, const char *name, const char *text) {
        // The object name matters beyond lookup: the loop below connects only named actions, so a
        // choice added without a name would do nothing when clicked.
        QAction *a = m->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        a->setCheckable(true);
        return a;
    };
    pmFloorAll = addCheck(look, "pmFloorAll", "Все этажи (один ряд)");
    pmFloorAll2 = addCheck(look, "pmFloorAll2", "Все этажи (два в ряду)");
    pmFloorCur = addCheck(look, "pmFloorCur", "Этаж тележки");
    QMenu *schema = PopupMenuVisualSetup->addMenu(QString::fromUtf8("Цветовая схема"));
    for (int i = 0; i < 5; ++i) {
        // Name and tag count from 0 while the text counts from 1: i = 0 gives pmVisualSchema0 with
        // tag 0 and the caption number 1.
        const std::string name = "pmVisualSchema" + std::to_string(i);
        const std::string text = "Схема " + std::to_string(i + 1);
        pmVisualSchema[i] = addCheck(schema, name.c_str(), text.c_str());
        pmVisualSchema[i]->setProperty("tag", i);
    }
    pmVisualShowFlags = addCheck(PopupMenuVisualSetup, "pmVisualShowFlags", "Показывать флаги остановок");
    pmVisualGradient = addCheck(PopupMenuVisualSetup, "pmVisualGradient", "Градиентная заливка");
    pmVisualShowOperative = addCheck(PopupMenuVisualSetup, "pmVisualShowOperative", "Оперативная зона");
    pmVisualRamka = addCheck(PopupMenuVisualSetup, "pmVisualRamka", "Рамка");
    pmAproximate = addCheck(PopupMenuVisualSetup, "pmAproximate", "Плавное движение тележки");

    // The place menu. Its cargo actions belong to the warehouse actions of the window,
    // which connect them; until then they show, greyed, what the place offers.
    PopupMenuPal = new QMenu(this);
    PopupMenuPal->setObjectName("PopupMenuPal");
    auto addItem = [this](const char *name, const char *text) {
        // Items start disabled and unconnected; whoever connects one must also enable it.
        QAction *a = PopupMenuPal->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        a->setEnabled(false);
        return a;
    };
    pmGetPaleta = addItem("pmGetPaleta", "Получить груз со склада");
    pmPack = addItem("pmPack", "Упаковать");
    pmUnpack = addItem("pmUnpack", "Распаковать");
    pmContainer = addItem("pmContainer", "Подготовить контейнер к распаковке");
    pmPaletaToOperative = addItem("pmPaletaToOperative", "Положить груз в оперативную зону");
    pmPaletaToNonOperative = addItem("pmPaletaToNonOperative", "Положить груз в зону хранения");
    PopupMenuPal->addSeparator();
    pmPalNoCargo = addItem("pmPalNoCargo", "Нет груза");
    pmPalHaveCargo = addItem("pmPalHaveCargo", "Есть груз");
    pmPalHaveCargoNum = addItem("pmPalHaveCargoNum", "Есть груз номер...");
    // The search goes down into the submenus and also finds the actions that open them; those have
    // no name and are skipped. The triggered signal comes only from a user's choice, after the
    // tick has changed, so setting a tick from code does not apply the option again.
    for (QAction *a : PopupMenuVisualSetup->findChildren<QAction *>())
        if (!a->objectName().isEmpty())
            connect(a, &QAction::triggered, this, [this, a] { ApplyViewOption(a); });
    PanelWareHouse->installEventFilter(this);
    // Needs the place menu and the control strip's buttons, so it follows both.
    ConnectWarehouseActions();

    // Timers, as the window's resource has them: Timer4 and TimerTerminal run from the
    // start; their work belongs to the order queue and the terminal, which connect it.
    auto makeTimer = [this](const char *name, int ms, bool on) {
        auto *t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(ms);
        if (on)
            t->start();
        return t;
    };
    // Timers 1 to 3 are created stopped and must be started elsewhere. At 20 ms Timer2 fires up to
    // 50 times a second, so its handler has to stay short.
    Timer1 = makeTimer("Timer1", 1000, false);
    Timer2 = makeTimer("Timer2", 20, false);
    Timer3 = makeTimer("Timer3", 1000, false);
    Timer4 = makeTimer("Timer4", 1000, true);
    TimerTerminal = makeTimer("TimerTerminal", 100, true);
    connect(Timer1, &QTimer::timeout, this, &TVexa3Main::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TVexa3Main::Timer2Timer);

    // F1 in every window of the program, whichever control has the focus: a shortcut of this
    // window would not reach the modal set-up and service windows over it.
    qApp->installEventFilter(this);
    connect(sBitBtnClose, &QPushButton::clicked, this, &TVexa3Main::sBitBtnCloseClick);
    connect(sBitBtnChangeUser, &QPushButton::clicked, this, [this] {
        // The panel is looked up at the moment of the click, not captured: it is created only in
        // MakeLogonPanel, and until then the button does nothing.
        if (LogonPanel)
            LogonPanel->ChangeUser();
    });
    // The numbers are rows of Pages. Row 1, the log, has no button of its own here.
    connect(sBitBtnMainOperation, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(sBitBtnWareHouse, &QPushButton::clicked, this, &TVexa3Main::ShowWarehouseView);
    connect(sBitBtnReport, &QPushButton::clicked, this, [this] { ShowPage(2); });
    connect(sBitBtnSpravoch, &QPushButton::clicked, this, [this] { ShowPage(3); });
    connect(sBitBtnWareHouseSetup, &QPushButton::clicked, this, [this] {
        ShowPage(4);
        SetupTabSheet->update();
    });
    connect(sBitBtnDvZag, &QPushButton::clicked, this, [this] { ShowPage(5); });
    connect(sBitBtn4, &QPushButton::clicked, this, [this] { OpenBarcodeFinder(*this); });
    connect(sSpeedButtonWareHouseInit, &QPushButton::clicked, this,
            &TVexa3Main::sSpeedButtonWareHouseInitClick);
    connect(sSpeedButtonReoder, &QPushButton::clicked, this, &TVexa3Main::sSpeedButtonReoderClick);
    connect(sSpeedButtonStopOper, &QPushButton::clicked, this, &TVexa3Main::sSpeedButtonStopOperClick);
    connect(RadioLoading1, &QRadioButton::toggled, this, [this](bool on) {
        // A change of choice emits toggled from both buttons, one off and one on; only the one
        // switched on writes, so the flag is set once per change.
        if (on)
            WareHouse.UseLoadingPaleta2 = false;
    });
    connect(RadioLoading2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            WareHouse.UseLoadingPaleta2 = true;
    });
    // Every way onto a page (its tab, the keyboard, a button, a search) ends here.
    connect(sPageControl1, &QTabWidget::currentChanged, this, &TVexa3Main::GuardPageChange);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        // The data module is tested on each change of tab, since the tabs work without it too.
        if (!DataModule1)
            return;
        // The casts bring the three members to one type, which the braced list needs. Sets that
        // are missing or closed are skipped, so turning a tab refreshes what is open but opens
        // nothing.
        for (TPgDataSet *d : {static_cast<TPgDataSet *>(DataModule1->Exes),
                              static_cast<TPgDataSet *>(DataModule1->Q_Sections),
                              static_cast<TPgDataSet *>(DataModule1->Q_Sections_2)})
            if (d && d->Active())
                d->Refresh();
    });

    resize(1280, 800);
}

// Position counted from 0: 0 for the first loading place, 1 for the second. SetLoadingItemIndex
// takes the same numbers.
int TVexa3Main::LoadingItemIndex() const
{
    return RadioLoading2->isChecked() ? 1 : 0;
}

// Any value but 1 selects the first place, so an odd stored number still gives a valid choice. A
// real change fires the toggled handlers, which carry it into WareHouse.UseLoadingPaleta2;
// choosing the button already checked emits nothing.
void TVexa3Main::SetLoadingItemIndex(int item)
{
    (item == 1 ? RadioLoading2 : RadioLoading1)->setChecked(true);
}

// Joins each navigator to the data source at the same position. To reach the user and group
// navigators it must run after MakeLogonPanel, because before that positions 4 to 6 are null and
// are passed over.
void TVexa3Main::BindNavigators()
{
    if (!DataModule1)
        return;
    const std::vector<TPgDataSource *> sources = DataModule1->NavigatorSources();
    // Stops at the shorter of the two lists. The grid check takes the number from 1, so position 6
    // asks about navigator 7; a navigator whose grid is not on the screen is left unbound.
    for (size_t i = 0; i < Navigators.size() && i < sources.size(); ++i)
        if (Navigators[i] && NavigatorGridOnScreen(static_cast<int>(i) + 1))
            Navigators[i]->SetDataSource(sources[i]);
}

const char *TVexa3Main::PageTitle(int index)
{
    // An index out of range, such as the -1 of a tab control without pages, gives an empty string
    // rather than null, so the result can be used without a check.
    return index >= 0 && index < PageCount ? Pages[index].title : "";
}

// ---------------------------------------------------------------------------
// Log-on

void TVexa3Main::MakeLogonPanel()
{
    // The hooks are the panel's only way back into the window that is set up here. They look up
    // members when called: ShowLogonPanel uses UserCard, which is created further down, so that
    // hook may run only after this method has finished.
    LogonHooks hooks;
    hooks.ShowLogonPanel = [this] {
        // A change of user: what the pages made for the last user goes with that user, and so
        // does what he typed and did not store: choosing the next user, or his first move on a
        // page, would post it in his name.
        ReportsPage->ClearPrepared();
        UserCard->ForgetUnsaved();
        if (DataModule1)
            for (TPgDataSet *d : DataModule1->DataSets())
                if (d->Editing())
                    d->Cancel();
        // Within the lambda this is the window's own method, not the hook of the same name.
        ShowLogonPanel();
    };
    hooks.AfterLogon = [this] { AfterLogon(); };
    hooks.EnableAdministration = [this](bool on) { SetupBar->EnableHardwareButtons(on); };
    // Stores the number that AfterLogon reads back under the same section and key. Without a
    // settings file nothing is kept and the next log-on opens page 0.
    hooks.SavePageIndex = [this] {
        if (SettingsIni)
            SettingsIni->WriteInteger("Main", "PageIndex", PageIndex);
    };
    hooks.LoadReportList = [this](int group, bool all) { ReportsPage->LoadReportList(group, all); };
    hooks.ShowUserLabel = [this](const QString &text) {
        sLabelUser->setText(text);
        sLabelUser->show();
    };
    auto *panel = new TLogonPanel(this, DataModule1, this, std::move(hooks));
    panel->setObjectName("sPanelLogon");
    SetHelp(panel, 250);
    SetHelp(panel->DBLookupComboboxEh1, 20);
    auto *root = static_cast<QVBoxLayout *>(layout());
    delete root->replaceWidget(sPanelLogon, panel); // the layout hands back the old item
    // replaceWidget takes the old frame out of the layout but does not destroy it. From here
    // sPanelLogon and LogonPanel refer to the same panel, so code that shows or hides sPanelLogon
    // works unchanged.
    delete sPanelLogon;
    sPanelLogon = panel;
    LogonPanel = panel;

    UserCard = new TUserCardFrame(TSUsers, DataModule1, DataFolder);
    UserCard->setObjectName("UserCardFrame");
    TSUsers->layout()->addWidget(UserCard);
    // Fills the place that BuildWidgets left null; the card keeps ownership of the navigator.
    Navigators[6] = UserCard->DBNavigatoor7;

    // The groups page: the administrator chooses the group the rights menu acts on.
    UserGroups = new TUserGroupsFrame(sTabSheet7, DataModule1);
    sTabSheet7->layout()->addWidget(UserGroups);
    Navigators[4] = UserGroups->DBNavigatoor5;
    Navigators[5] = UserGroups->DBNavigatoor6;
    // These are navigator numbers, hence the n - 1. Their set-up could not be done in BuildWidgets
    // because they did not exist then.
    for (int n : {5, 6, 7})
        ApplyNavigatorSetup(*Navigators[n - 1], n);
}

// Leaves nothing but the log-on panel to work with; AfterLogon brings the rest back.
void TVexa3Main::ShowLogonPanel()
{
    sPanelLogon->show();
    sPanelInfo->hide();
    sPanelButtons->hide();
    sPanelMainOperation->hide();
    // These two lie inside the main area and are already out of sight with it. Hiding them
    // explicitly keeps them hidden when the main area is shown again, until something asks for the
    // live view.
    PanelWareHouse->hide();
    sPanelWareHouseCtrl->hide();
}

// The order matters: the user's identity is set first, then the panels appear, then the saved page
// opens, and the visibility rules are applied last, over whatever that page has shown.
void TVexa3Main::AfterLogon()
{
    if (LogonPanel) {
        const LOGON_USER &u = LogonPanel->User();
        CurrentUserName = u.Name;
        CurrentUserGroupId = u.GroupId;
        // The supervisor is nobody's row: it keeps no earlier user's id.
        CurrentUserId = u.Supervisor ? 0 : u.Id;
    }
    // Looked up by name because the button may not exist. It is shown only when an order template
    // is configured; a value of nothing but spaces is trimmed to empty and hides it.
    if (QWidget *newOrder = findChild<QWidget *>("BitBtnNewNar"))
        SetControlVisible(newOrder,
                          !QString::fromStdString(DbGetConfig("OrderTemplate", "")).trimmed().isEmpty());
    sPanelInfo->show();
    sPanelButtons->show();
    // Must be set before OpenSavedPage, which takes no argument. With no settings file or no
    // stored value it is 0, the operations page.
    PageIndex = SettingsIni ? SettingsIni->ReadInteger("Main", "PageIndex", 0) : 0;
    OpenSavedPage();
    sBitBtnEditReport->hide();
    ApplyFeatureVisibility();
    GuardInnerPages();
}
