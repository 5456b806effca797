#include "mainwindow/main_window.h"
#include "mainwindow/navigator_setup.h"
#include "mainwindow/settings_file_report.h"
#include "mainwindow/stop_signals.h"
#include "mainwindow/user_rights_frame.h"

#include "base/data_folder.h"
#include "base/file.h"
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/program_end.h"
#include "base/prompt.h"
#include "base/serial_log.h"
#include "base/sound_thread.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "control/thread_events.h"
#include "mainwindow/barcode_finder.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_reports.h"
#include "mainwindow/page_storage_units.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/user_card_frame.h"
#include "mainwindow/user_rights_view.h"
#include "mainwindow/visual_place_menu.h"
#include "mainwindow/visual_warehouse.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "operations/db_records.h"
#include "operations/form_db_setup.h"
#include "operations/operation_log.h"
#include "platform/folders.h"
#include "platform/shell_open.h"
#include "platform/ticks.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

QPointer<TVexa3Main> Vexa3Main;

namespace
{
const char *const MainCaption = "Система управления автоматическим складом \"Vexa3\"";
const char *const HardwareRefusal = "На данном рабочем месте\nработа с оборудованием\nсклада ЗАПРЕЩЕНА...";
const char *const WaitRefusal = "Дождитесь завершения\nгрузовой операции...";
const char *const ExitRefusal = "Выполняется грузовая операция\nВыход невозможен...";

struct PageInfo {
    const char *name;
    const char *caption;
    const char *title;
};
const PageInfo Pages[TVexa3Main::PageCount] = {
    {"OperationTabSheet", "Операции", "Складские операции"},
    {"LogTabSheet", "Журнал", "Журнал"},
    {"ReportTabSheet", "Отчеты", "Отчёты и журналы"},
    {"DirSheet", "Справочники", "Справочники"},
    {"SetupTabSheet", "Настройка", "Настройка склада"},
    {"DvZag", "Движение заготовок", "Движение заготовок"},
};

QPixmap IconPixmap(const QColor &colour)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(160), 1.5));
    p.drawEllipse(QRectF(2, 2, 16, 16));
    return pm;
}

void SetHelp(QWidget *w, int context)
{
    if (w)
        w->setProperty("helpContext", context);
}

bool DefaultDbSetupDialog(DB_SETTINGS &db)
{
    auto *form = new TFormDbSetup(db, nullptr);
    FormDbSetup = form;
    ExecModal(*form);
    const bool changed = form->Changed;
    delete form;
    FormDbSetup = nullptr;
    return changed;
}
} // namespace

TMainWindowServices TMainWindowServices::Defaults()
{
    TMainWindowServices s;
    s.ErrorBox = [](QWidget *o, const std::string &t, const std::string &c) { ShowErrorBox(o, t, c); };
    s.InfoBox = [](QWidget *o, const std::string &t, const std::string &c) { ShowInfoBox(o, t, c); };
    s.OkDialog = [](QWidget *o, const std::string &t, const std::string &c) { return ShowOkDialog(o, t, c); };
    s.DataFolder = [] { return GetDataFolder("Vexa3"); };
    s.ProgramFolder = [] { return ExecutableFolder(); };
    s.Now = [] { return QDateTime::currentDateTime(); };
    s.Ticks = [] { return TickCountMs(); };
    s.ShellOpen = [](const QUrl &u) { return ::ShellOpen(u); };
    s.DbSetupDialog = DefaultDbSetupDialog;
    // Once the close has run, nothing may keep the loop going: a quit asked for inside
    // the window system's close event can be refused while the window still shows.
    s.Quit = [] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); };
    s.EndLoops = [] { QCoreApplication::exit(0); };
    return s;
}

bool CanControlHardware()
{
    if (SetupParams.EnableHardware)
        return true;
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

    refresh_ = TVisualRefresh({[this](int &f, int &x, int &y) { ReadPos(f, x, y); },
                               [this](int f, int x, int y) { WritePos(f, x, y); }});
    Vexa3Main = this;
    Planner = std::make_unique<TCargoPlanner>(*this);
    CargoPlanner = Planner.get();
    setObjectName("Vexa3Main");
    setWindowTitle(QString::fromUtf8(MainCaption));
    sSkinManager1 = new TSkinManager(this);
    sSkinManager1->setObjectName("sSkinManager1");
    SetSkinManager(sSkinManager1);
    // Every window of the program appears on the screen; a new one beside the floor
    // being worked on.
    FitWindowsOnScreen([] { return Vexa3Main ? Vexa3Main->WorkedFloorView() : nullptr; });
    BuildWidgets();
    MakeSetupBar();

    CurrentUserName.clear();
    DataFolder = Services.DataFolder();
    SetHelp(this, 1);

    FormCreate();
}

TVexa3Main::~TVexa3Main()
{
    destroying_ = true;
    // A window destroyed without its close sequence (a test, a failed start) still
    // stops the machinery side and keeps the state file.
    if (started_ && !closed_)
        FormClose();
    if (CargoPlanner == Planner.get())
        CargoPlanner = nullptr;
    if (GetSkinManager() == sSkinManager1)
        SetSkinManager(nullptr);
    if (Vexa3Main == this)
        Vexa3Main = nullptr;
    // The program's end is over with its window (a test makes the next one).
    SetProgramEnd(TProgramEnd::Running);
}

QWidget *TVexa3Main::AddPage(QTabWidget *control, const char *name, const char *caption)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    control->addTab(page, QString::fromUtf8(caption));
    return page;
}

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

void TVexa3Main::BuildWidgets()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    sPanelLogon = new QFrame(this);
    sPanelLogon->setObjectName("sPanelLogon");
    new QVBoxLayout(sPanelLogon);
    SetHelp(sPanelLogon, 250);
    root->addWidget(sPanelLogon);

    sPanelButtons = new QFrame(this);
    sPanelButtons->setObjectName("sPanelButtons");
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
    info->addStretch(1);
    sLabelUser = new QLabel(sPanelInfo);
    sLabelUser->setObjectName("sLabelUser");
    sLabelUser->hide();
    info->addWidget(sLabelUser);
    LabelOperTime = new QLabel(sPanelInfo);
    LabelOperTime->setObjectName("LabelOperTime");
    info->addWidget(LabelOperTime);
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
    ScrollPages->setWidgetResizable(true);
    sPageControl1 = new QTabWidget;
    sPageControl1->setObjectName("sPageControl1");
    ScrollPages->setWidget(sPageControl1);
    mo->addWidget(ScrollPages, 1);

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
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 5 || i == 6) { // the groups frame and the user card bring their own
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
    ScrollWareHouse->setWidget(PanelFloors);
    wl->addWidget(ScrollWareHouse);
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
    for (QAction *a : PopupMenuVisualSetup->findChildren<QAction *>())
        if (!a->objectName().isEmpty())
            connect(a, &QAction::triggered, this, [this, a] { ApplyViewOption(a); });
    PanelWareHouse->installEventFilter(this);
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
        if (LogonPanel)
            LogonPanel->ChangeUser();
    });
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
        if (!DataModule1)
            return;
        for (TPgDataSet *d : {static_cast<TPgDataSet *>(DataModule1->Exes),
                              static_cast<TPgDataSet *>(DataModule1->Q_Sections),
                              static_cast<TPgDataSet *>(DataModule1->Q_Sections_2)})
            if (d && d->Active())
                d->Refresh();
    });

    resize(1280, 800);
}

int TVexa3Main::LoadingItemIndex() const
{
    return RadioLoading2->isChecked() ? 1 : 0;
}

void TVexa3Main::SetLoadingItemIndex(int item)
{
    (item == 1 ? RadioLoading2 : RadioLoading1)->setChecked(true);
}

void TVexa3Main::BindNavigators()
{
    if (!DataModule1)
        return;
    const std::vector<TPgDataSource *> sources = DataModule1->NavigatorSources();
    for (size_t i = 0; i < Navigators.size() && i < sources.size(); ++i)
        if (Navigators[i] && NavigatorGridOnScreen(static_cast<int>(i) + 1))
            Navigators[i]->SetDataSource(sources[i]);
}

// ---------------------------------------------------------------------------
// Start

void TVexa3Main::FormCreate()
{
    StartingOrClosing = true;
    // Saves cut short by a crash of an earlier run leave their temporary files behind.
    const int staleTemps = RemoveStaleTempFiles(DataFolder);
    OpenSettingsFile("Vexa.ini");
    // A settings file that exists but cannot be read is never saved over (it holds the
    // warehouse state): the operator ends here or goes on with defaults, saving nothing.
    if (const std::string question = SettingsReadFailureQuestion(*SettingsIni); !question.empty()) {
        if (!Services.OkDialog(this, question, "Ошибка")) {
            CloseSettingsFile();
            closed_ = true;
            Services.Quit();
            return;
        }
    }
    {
        auto hold = SettingsIni->Lock();
        SetupParams.Load(*SettingsIni);
        // The saved page, so that a close before any log-on writes it back unchanged.
        PageIndex = SettingsIni->ReadInteger("Main", "PageIndex", 0);
    }
    // A password an older file holds in the clear is sealed; one that cannot be sealed
    // leaves the file at once, and the user is told.
    if (SetupParams.Db.StoredInClear && !SettingsIni->LoadFailed() && !SetupParams.SealStoredPassword(*SettingsIni)) {
        SaveSettingsFile();
        Services.ErrorBox(this, PasswordNotSealedText(SetupParams.Db.PasswordError), "Ошибка");
    }
    ApplyFeatureVisibility();
    MakeFolders(DataFolder + "History");
    SerialLog = std::make_unique<SERIAL_LOG>(DataFolder + "History/wh.log");
    SerialLog->SetActive(true);
    if (staleTemps > 0)
        SerialLog->Write("\nУдалены временные файлы прерванных записей: " + std::to_string(staleTemps));

    // Database reports go to the exchange log; the box stays whatever is installed.
    DbReportHooks hooks = GetDbReportHooks();
    hooks.Log = [](const std::string &line) {
        if (SerialLog)
            SerialLog->Write(line);
    };
    SetDbReportHooks(hooks);
    SetDbMainWindow(this);
    LoggedOnUserName = [] { return Vexa3Main ? Vexa3Main->CurrentUserName : std::string(); };
    SetSoundSettingsProvider([] {
        SoundSettings s;
        s.Sound = SetupParams.Sound;
        s.SoundPrefix = SetupParams.SoundPrefix;
        s.SoundAttention = SetupParams.SoundAttention;
        s.SoundError = SetupParams.SoundError;
        s.SoundErrorAdd = SetupParams.SoundErrorAdd;
        return s;
    });

    DataModule1 = new TDataModule1(this);
    DataModule1->IsStartingOrClosing = [this] { return StartingOrClosing; };
    if (DataModule1->Database1.Connected()) {
        MakeLogonPanel();
        BindNavigators();
        MakeOrdersPage();
        MakeStoragePages();
        StartWarehouse();
        RestoreFormPosition(this);
        LoadSkin();
        ShowLogonPanel();
        Timer1->start();
        started_ = true;
        StartingOrClosing = false;
        return;
    }

    // No connection: the settings dialog, then the end of the program. The main
    // window is never shown.
    const bool changed = Services.DbSetupDialog(SetupParams.Db);
    if (changed) {
        auto hold = SettingsIni->Lock();
        if (!SetupParams.Save(*SettingsIni))
            Services.ErrorBox(this, SetupSaveFailureText, "Ошибка");
    }
    delete DataModule1;
    DataModule1 = nullptr;
    SaveSettingsFile();
    SerialLog.reset();
    CloseSettingsFile();
    closed_ = true;
    Services.Quit();
}

void TVexa3Main::LoadSkin()
{
    const std::string own = Services.ProgramFolder() + "Skins";
    // The manager's own folder: the installed skins when there are any.
    std::string dir = sSkinManager1->SkinDirectory();
    if (const std::string root = FindWaveRoot(); !root.empty() && FolderExists(root + "Skins"))
        dir = root + "Skins/";
    if (FolderExists(own))
        dir = own;
    else if (SettingsIni)
        dir = SettingsIni->ReadString("Skin", "SkinDir", dir);
    sSkinManager1->SetSkinDirectory(dir);
    const std::string name =
        SettingsIni ? SettingsIni->ReadString("Skin", "SkinName", "MacMetal") : "MacMetal";
    sSkinManager1->SetSkinName(name);
    QPalette pal = PanelWareHouse->palette();
    pal.setColor(QPalette::Window, GetSkinColor());
    PanelWareHouse->setPalette(pal);
}

void TVexa3Main::SaveSkin()
{
    if (!SettingsIni)
        return;
    SettingsIni->WriteString("Skin", "SkinName", sSkinManager1->SkinName());
    SettingsIni->WriteString("Skin", "SkinDir", sSkinManager1->SkinDirectory());
}

// ---------------------------------------------------------------------------
// Close

void TVexa3Main::sBitBtnCloseClick()
{
    if (Busy()) {
        Services.ErrorBox(this, ExitRefusal, "Внимание");
        return;
    }
    close();
}

void TVexa3Main::CloseOnSignal()
{
    if (closed_)
        return;
    if (!signalClose_) {
        TCloseAfterStep::Hooks h;
        h.Busy = [this] { return Busy(); };
        h.StepRunning = [] { return CarThread && !CarThread->Ready; };
        // No wait for the operation's windows: nobody may be there to answer them, so
        // they are closed like every other window.
        h.StopStep = [] {
            if (CarThread)
                CarThread->StopRequest = true;
        };
        h.StopQueue = [this] {
            if (QueueStop)
                QueueStop();
        };
        h.Close = [this] { EndUnattended(); };
        signalClose_ = new TCloseAfterStep(std::move(h), this);
    }
    signalClose_->Request();
}

void TVexa3Main::EndUnattended()
{
    if (closed_)
        return;
    if (ProgramEnd() == TProgramEnd::Running)
        SetProgramEnd(TProgramEnd::Unattended);
    // A close runs already (a question of it may be open): it goes on without asking once
    // the loops below it have ended, and no second close runs inside it.
    if (closing_ || ending_) {
        if (QApplication::activeModalWidget() != nullptr || ModalLoopDepth() > 0)
            Services.EndLoops();
        return;
    }
    ending_ = true;
    // As in the close: the order queue stops first and closes its windows without asking.
    EndOrderQueue();
    // A modal window's loop is below us on the stack: what runs after it returns still
    // uses the control thread and the settings file, so the close waits for the loops.
    const bool inLoop = QApplication::activeModalWidget() != nullptr || ModalLoopDepth() > 0;
    CloseOtherWindows();
    if (inLoop || QApplication::activeModalWidget() != nullptr) {
        Services.EndLoops();
        return;
    }
    FormClose();
    Services.Quit();
}

void TVexa3Main::EndWithoutDisplay()
{
    if (closed_)
        return;
    SetProgramEnd(TProgramEnd::NoDisplay);
    // Called again from inside the steps below (an event loop touched the lost display):
    // the steps not yet done are carried out from here; the outer call never resumes.
    if (!endStep_[0]) {
        endStep_[0] = true;
        EndOrderQueue();
        if (Busy()) {
            ServeUntil(
                [] {
                    if (!CarThread || CarThread->Ready)
                        return true;
                    CarThread->StopRequest = true;
                    return false;
                },
                5000);
        }
    }
    if (!endStep_[1]) {
        endStep_[1] = true;
        CloseOtherWindows();
    }
    if (!endStep_[2]) {
        endStep_[2] = true;
        SendPostedStops();
        if (CarThread)
            CarThread->StopAndWait(5000, [] { TQtThreadSync::ServeAll(); });
    }
    FormClose();
}

void TVexa3Main::ServeUntil(const std::function<bool()> &until, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!until() && waited.elapsed() < ms) {
        // Without a display only the control thread's calls are served: an event loop
        // would touch the lost connection.
        if (ProgramEnd() == TProgramEnd::NoDisplay) {
            TQtThreadSync::ServeAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
}

void TVexa3Main::SendPostedStops()
{
    // A closed window's stop waits in the control thread's queue; ending the thread now
    // would drop it and leave the device moving.
    ServeUntil([] { return !CarThread || CarThread->QueuedCommands() == 0; }, 3000);
}

bool TVexa3Main::CloseOtherWindows()
{
    // How many windows own this one: a tool window of a set-up window is deeper.
    const auto depth = [](const QWidget *w) {
        int d = 0;
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            d += p->isWindow() ? 1 : 0;
        return d;
    };
    const auto owns = [](const QWidget *owner, const QWidget *w) {
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (p == owner)
                return true;
        return false;
    };
    std::set<QWidget *> refused;
    std::map<QWidget *, int> refusals;
    for (int pass = 0; pass < 200; ++pass) {
        // The top modal window first, and within it the innermost window it owns.
        QWidget *const modal = QApplication::activeModalWidget();
        QWidget *next = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible() || refused.count(w) || (modal && !owns(modal, w)))
                continue;
            if (!next || depth(w) > depth(next))
                next = w;
        }
        if (!next && modal && modal != this && !refused.count(modal))
            next = modal;
        if (!next)
            return refused.empty();
        const QPointer<QWidget> guard(next);
        if (next->close() || !guard || !guard->isVisible())
            continue;
        // Kept open: a person answered so at a question of the window.
        if (!EndingUnattended())
            return false;
        // Or its question was cut short when the end became unattended: asked again, the
        // window closes without asking.
        if (++refusals[next] < 2)
            continue;
        if (SerialLog)
            SerialLog->Write("\nОкно не закрылось при завершении программы: " +
                             guard->objectName().toStdString());
        refused.insert(next);
    }
    return false;
}

void TVexa3Main::closeEvent(QCloseEvent *event)
{
    // The frame's close box is refused like "Выход" while a cargo operation runs:
    // closing then would leave the machinery stopped in the middle of a move.
    if (!closed_ && Busy()) {
        Services.ErrorBox(this, ExitRefusal, "Внимание");
        event->ignore();
        return;
    }
    // A window kept open by its user at its own question keeps the program running; a
    // second click while the close runs changes nothing.
    if (!closed_ && (closing_ || !FormClose())) {
        event->ignore();
        return;
    }
    event->accept();
    Services.Quit();
}

bool TVexa3Main::FormClose()
{
    if (closed_)
        return true;
    // Not again inside itself (its waits serve events), unless the display is gone: then
    // the outer close never resumes.
    if (closing_ && ProgramEnd() != TProgramEnd::NoDisplay)
        return false;
    closing_ = true;
    // The order queue stops first and closes its windows itself: it takes no step while the
    // close waits, and the pallet's work table stays as it is, with what was carried and not
    // yet booked, for "Возобновить выполнение" after the next start.
    EndOrderQueue();
    // The other windows save into the settings file while it exists, and stop what they
    // drive while the control thread runs.
    if (!CloseOtherWindows() && !EndingUnattended()) {
        closing_ = false;
        queueEnded_ = false;
        return false;
    }
    SendPostedStops();
    StartingOrClosing = true;
    Timer1->stop();
    if (DataModule1 && DataModule1->Database1.Connected()) {
        ClearLostPalletNumbers();
        if (SettingsIni)
            SettingsIni->WriteInteger("Main", "PageIndex", PageIndex);
        SaveFormPosition(this);
        SaveSkin();
        StopWarehouse();
    } else if (started_) {
        StopWarehouse();
    }
    delete DataModule1;
    DataModule1 = nullptr;
    SaveSettingsFile();
    SerialLog.reset();
    CloseSettingsFile();
    closed_ = true;
    return true;
}

void TVexa3Main::SaveSettingsFile()
{
    // A file that could not be read was never to be saved, and the operator was told.
    if (!SettingsIni || SettingsIni->LoadFailed() || !SettingsIni->Modified() || SettingsIni->Save())
        return;
    const std::string text = SettingsSaveFailureText(*SettingsIni);
    if (SerialLog)
        SerialLog->Write("\nSETTINGS: " + text);
    Services.ErrorBox(this, text, "Ошибка");
}

void TVexa3Main::ClearLostPalletNumbers()
{
    // Only the workstation that drives the machinery knows where the pallets are;
    // another one would clear numbers of pallets it simply does not see.
    if (!SetupParams.EnableHardware || !DataModule1 || !DataModule1->Exes)
        return;
    TPgTable *exes = DataModule1->Exes;
    if (!exes->Active())
        return;
    exes->First();
    const int n = exes->RecordCount();
    std::vector<int> numbers;
    for (int i = 0; i < n && !exes->Eof(); ++i) {
        TPgField f = exes->FieldByName("exes_pallete_num");
        numbers.push_back(f.IsNull() ? 0 : f.AsInteger());
        exes->Next();
    }
    for (int p : numbers) {
        WHPOS where;
        if (WareHouse.FindCargo(p, where))
            continue;
        if (p == WareHouse.Loading1.Cargo.Number || p == WareHouse.Loading2.Cargo.Number ||
            p == WareHouse.UnpackerPlace.Cargo.Number || p == WareHouse.Gripper.Cargo.Number)
            continue;
        // The warehouse tables keep 0 for "no pallet" (the column refuses NULL).
        if (!DbExecute(&DataModule1->Database1,
                       "UPDATE wms.exes SET exes_pallete_num = 0 WHERE exes_pallete_num = $1;",
                       "Не удалось изменить данные в таблице wms.exes...", this, {DbValue(p)}))
            break;
    }
}

void TVexa3Main::RaiseFromSecondStart()
{
    if (isMinimized())
        showNormal();
    else if (!isVisible())
        show();
    raise();
    activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

// ---------------------------------------------------------------------------
// Status and timers

bool TVexa3Main::Busy() const
{
    return IsOperationBusy(WareHouse);
}

bool TVexa3Main::CanControlHardwareHere()
{
    return CanControlHardware();
}

void TVexa3Main::ApplyStatusIcons(const TStatusIcons &s)
{
    ImageOperationInProgress->setVisible(s.OperationInProgress);
    ImageOperationNone->setVisible(s.OperationNone);
    ImageNoInit->setVisible(s.NoInit);
    ImageInitDone->setVisible(s.InitDone);
    ImageNoAnswer->setVisible(s.NoAnswer);
    ImageAnswer->setVisible(s.Answer);
    ImageQueueOff->setVisible(s.QueueOff);
    ImageQueueOn->setVisible(s.QueueOn);
}

void TVexa3Main::ReplicationCheck()
{
    // The answer is taken from the event loop when it comes: the UI thread, and the control
    // thread's calls it serves, never wait for the server here. One check at a time.
    if (replicationAsked_)
        return;
    replicationAsked_ = DbSelectStringSoon(&DataModule1->Database1, "select client_addr from pg_stat_replication;",
                                           "", nullptr,
                                           [window = QPointer<TVexa3Main>(this)](bool ok, const std::string &addr) {
                                               if (!window)
                                                   return;
                                               window->replicationAsked_ = false;
                                               window->ShowReplication(ok, addr);
                                           });
}

void TVexa3Main::ShowReplication(bool ok, const std::string &addr)
{
    if (!ok) {
        ImageReplOk->hide();
        ImageReplStop->setToolTip(QString::fromUtf8(ReplicationStopHint));
        ImageReplStop->show();
    } else {
        // A listed standby without an address still runs: the server hides the address from
        // a role that may not read other sessions' statistics, and a standby on a local
        // socket has none.
        ImageReplOk->setToolTip(
            QString::fromStdString(ReplicationOkHint(addr.empty() ? ReplicationUnknownAddress : addr)));
        ImageReplOk->show();
        ImageReplStop->hide();
    }
}

void TVexa3Main::ReportLogWriteFailure()
{
    const int err = SerialLog ? SerialLog->TakeWriteFailure() : 0;
    if (err == 0)
        return;
    Services.ErrorBox(this,
                      "Не удалось записать журнал обмена\n" + SerialLog->GetFileName() + "\n(" + std::strerror(err) +
                          ").\nЗаписи хранятся в памяти и будут записаны, когда запись снова станет возможной...",
                      "Ошибка");
}

void TVexa3Main::ReportHistoryFailure()
{
    const std::string failure = WareHouse.TakeHistoryFailure();
    if (failure.empty())
        return;
    Services.ErrorBox(this, "Не удалось записать снимок истории склада\n" + failure + ".", "Ошибка");
}

void TVexa3Main::Timer1Timer()
{
    if (destroying_ || closed_)
        return;
    ReportLogWriteFailure();
    ReportHistoryFailure();
    if (DataModule1 && DataModule1->Database1.Connected() && replication_.Tick())
        ReplicationCheck();
    if (!CarThread)
        return;
    TStatusInputs in;
    in.Busy = IsOperationBusy(WareHouse);
    in.EnableHardware = SetupParams.EnableHardware;
    in.Initialised = WareHouse.Initialised;
    in.ExchangeFailed = CarThread->ExchangeFailed;
    in.HasQueue = static_cast<bool>(QueueState);
    in.QueueState = QueueState ? QueueState() : 0;
    if (in.Busy)
        LabelOperTime->setText(
            QString::fromStdString(OperationTimeText(WareHouse.OperationStart, Services.Now())));
    ApplyStatusIcons(ComputeStatusIcons(in));
}

// ---------------------------------------------------------------------------
// Buttons

void TVexa3Main::sSpeedButtonWareHouseInitClick()
{
    if (!CanControlHardwareHere() || Busy() || !CarThread)
        return;
    StartInitOperation();
}

void TVexa3Main::sSpeedButtonReoderClick()
{
    if (!CanControlHardwareHere() || Busy() || !CarThread)
        return;
    StartReorder();
}

void TVexa3Main::sSpeedButtonStopOperClick()
{
    if (!CanControlHardwareHere() || !Busy())
        return;
    CarThread->StopRequest = true;
}

void TVexa3Main::ImageNoInitDblClick()
{
    if (Busy()) {
        Services.InfoBox(this, WaitRefusal, "Внимание");
        return;
    }
    if (SetupParams.Confirmation &&
        !Services.OkDialog(this, "Отменить автоматическую\nинициализацию склада? Уверены?", "Внимание"))
        return;
    WareHouse.Initialised = true;
}

bool TVexa3Main::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            HelpKey();
            return true;
        }
    }
    if (watched == ImageNoInit && event->type() == QEvent::MouseButtonDblClick) {
        ImageNoInitDblClick();
        return true;
    }
    if (watched == PanelWareHouse && event->type() == QEvent::Resize)
        ResizeView();
    // The live view comes to the front (a cargo operation starts): the picking windows
    // opened meanwhile move off the floor being worked, once the view is laid out.
    if (watched == PanelWareHouse && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] {
            if (PanelWareHouse->isVisible())
                OrderQueue->KeepWindowsClearOf(WorkedFloorView());
        });
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Visibility and pages

bool TVexa3Main::MaySee(const std::string &name) const
{
    return !LogonPanel || LogonPanel->MaySee(name);
}

void TVexa3Main::SetControlVisible(QWidget *control, bool visible)
{
    if (!control)
        return;
    if (LogonPanel)
        ::SetControlVisible(control, visible, LogonPanel->Rights());
    else
        ShowControl(control, visible);
}

bool TVexa3Main::MayReach(const QWidget *control) const
{
    return !LogonPanel || MaySeeControl(control, LogonPanel->Rights());
}

bool TVexa3Main::OpenInnerPage(int mainPage, QTabWidget *tabs, QWidget *page)
{
    if (!MayOpenPage(mainPage) || !MayReach(page)) {
        // Said, not silently ignored: the user asked for the page.
        QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        Services.InfoBox(owner,
                         "Страница \"" + ControlCaption(page).toStdString() +
                             "\" не открыта для пользователя \"" + CurrentUserName + "\".",
                         "Внимание");
        return false;
    }
    ShowPage(mainPage);
    tabs->setCurrentWidget(page);
    return true;
}

void TVexa3Main::GuardInnerPages()
{
    // The main page control has its own guard (GuardPageChange); every tab widget
    // inside the pages keeps to the pages the user may reach.
    for (QTabWidget *tabs : findChildren<QTabWidget *>())
        if (tabs != sPageControl1 && tabs->window() == this)
            TTabGuard::Install(tabs, [this](const QWidget *page) { return MayReach(page); });
}

void TVexa3Main::ApplyFeatureVisibility()
{
    const bool op = SetupParams.UseOperative;
    for (const char *name :
         {"LabelCategoryEX", "DBComboBoxStatesNameEx", "LabelCategoryNP", "DBComboBoxDetailsSource"})
        SetControlVisible(findChild<QWidget *>(name), op);
    if (auto *grid = findChild<QWidget *>("DBGridEh3"))
        if (auto *view = qobject_cast<QAbstractItemView *>(grid);
            view && view->model() && view->model()->columnCount() > 4)
            if (auto *table = qobject_cast<QTableView *>(view))
                table->setColumnHidden(4, !op);
    SetControlVisible(sSpeedButtonReoder, op);
    SetControlVisible(LabelFreeOperative, op);
    pmVisualShowOperative->setVisible(op);

    SetControlVisible(sBitBtnDvZag, SetupParams.MoveZag);
    SetControlVisible(DvZag, SetupParams.MoveZag);

    const bool hw = SetupParams.EnableHardware;
    for (QWidget *b :
         {static_cast<QWidget *>(sSpeedButtonStopOper), static_cast<QWidget *>(sSpeedButtonReoder),
          static_cast<QWidget *>(sSpeedButtonWareHouseInit)})
        b->setEnabled(hw);
    // The queue's buttons act only once an order queue is attached to the window.
    const bool queue = hw && static_cast<bool>(QueueState);
    sBitBtnRestart->setEnabled(queue);
    sBitBtnStop->setEnabled(queue);

    if (SetupParams.UseLoading2) {
        PanelLoading->show();
        SetLoadingItemIndex(WareHouse.UseLoadingPaleta2 ? 1 : 0);
    } else {
        PanelLoading->hide();
        SetLoadingItemIndex(0);
    }
    ApplyPageRights();
}

const char *TVexa3Main::PageTitle(int index)
{
    return index >= 0 && index < PageCount ? Pages[index].title : "";
}

QWidget *TVexa3Main::PageOf(int index) const
{
    const QWidget *const pages[PageCount] = {OperationTabSheet, LogTabSheet,   ReportTabSheet,
                                             DirSheet,          SetupTabSheet, DvZag};
    return index >= 0 && index < PageCount ? const_cast<QWidget *>(pages[index]) : nullptr;
}

QWidget *TVexa3Main::PageButtonOf(int index) const
{
    const QWidget *const buttons[PageCount] = {sBitBtnMainOperation, nullptr, sBitBtnReport,
                                               sBitBtnSpravoch, sBitBtnWareHouseSetup, sBitBtnDvZag};
    return index >= 0 && index < PageCount ? const_cast<QWidget *>(buttons[index]) : nullptr;
}

bool TVexa3Main::MayOpenPage(int index) const
{
    const QWidget *page = PageOf(index);
    if (!page || !MaySee(page->objectName().toStdString()))
        return false;
    // A page whose button the group may not see is as shut as the page itself.
    if (const QWidget *button = PageButtonOf(index); button && !MaySee(button->objectName().toStdString()))
        return false;
    return page != DvZag || SetupParams.MoveZag;
}

void TVexa3Main::ApplyPageRights()
{
    // Both ways: a page the last user's group shut opens again for the next one.
    for (int i = 0; i < PageCount; ++i)
        ShowControl(PageOf(i), MayOpenPage(i));
}

int TVexa3Main::FirstOpenPage(int from) const
{
    for (int i = std::max(0, from); i < PageCount; ++i)
        if (const int tab = sPageControl1->indexOf(PageOf(i)); tab >= 0 && sPageControl1->isTabVisible(tab) &&
                                                               MayOpenPage(i))
            return i;
    return from > 0 ? FirstOpenPage(0) : -1;
}

void TVexa3Main::PageShown(int index)
{
    // The title line names the page in front, however it came there.
    if (!sPageControl1->isVisibleTo(this))
        return;
    PageIndex = index;
    SetTitle(QString::fromUtf8(PageTitle(index)));
}

void TVexa3Main::GuardPageChange(int tab)
{
    QWidget *page = sPageControl1->widget(tab);
    for (int i = 0; i < PageCount; ++i)
        if (PageOf(i) == page) {
            if (MayOpenPage(i)) {
                PageShown(i);
                return;
            }
            break;
        }
    // Reached by a path that should not lead there: back to a page this user may see.
    QSignalBlocker block(sPageControl1);
    if (const int back = FirstOpenPage(MayOpenPage(PageIndex) ? PageIndex : 0); back >= 0) {
        sPageControl1->setCurrentWidget(PageOf(back));
        PageShown(back);
        return;
    }
    ShowWarehouseView();
}

void TVexa3Main::SetTitle(const QString &text)
{
    sLabelTitle->setText(text);
}

void TVexa3Main::ShowBars()
{
    if (!sPanelButtons->isVisibleTo(this)) {
        sPanelButtons->show();
        sPanelInfo->show();
    }
}

void TVexa3Main::ShowPage(int index)
{
    ShowBars();
    // The page itself, not "the n-th visible tab": with an earlier tab hidden that would
    // open the wrong page. A negative index, or a page shut for this user, keeps the page in
    // front when he may see it, else opens the first one he may see; with none, the warehouse.
    int front = -1;
    for (int i = 0; i < PageCount; ++i)
        if (PageOf(i) == sPageControl1->currentWidget())
            front = i;
    int shown = index >= 0 && FirstOpenPage(index) == index ? index : front;
    if (shown < 0 || FirstOpenPage(shown) != shown)
        shown = FirstOpenPage(0);
    if (shown < 0) {
        ShowWarehouseView();
        return;
    }
    sPanelWareHouseCtrl->hide();
    sPanelMainOperation->show();
    ScrollPages->show();
    sPageControl1->show();
    PanelWareHouse->hide();
    sPanelLogon->hide();
    {
        QSignalBlocker block(sPageControl1);
        sPageControl1->setCurrentWidget(PageOf(shown));
    }
    PageShown(shown);
}

void TVexa3Main::ShowWarehouseView()
{
    ShowBars();
    sPanelMainOperation->show();
    sPageControl1->hide();
    ScrollPages->hide();
    PanelWareHouse->show();
    PanelWareHouse->raise();
    sPanelWareHouseCtrl->show();
    SetTitle(QString::fromUtf8("Состояние склада"));
    PageIndex = -1;
    sPanelLogon->hide();
}

void TVexa3Main::OpenSavedPage()
{
    if (PageIndex < 0) {
        ShowWarehouseView();
        return;
    }
    if (PageIndex >= PageCount)
        PageIndex = 0;
    ShowPage(PageIndex);
}

// ---------------------------------------------------------------------------
// Help: F1 opens the local page of the nearest help context.

int TVexa3Main::HelpContextAt(QWidget *w) const
{
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property("helpContext");
        if (v.isValid())
            return v.toInt();
    }
    return 1;
}

void TVexa3Main::OpenHelp(int context)
{
    const QString page =
        QString::fromStdString(Services.ProgramFolder()) + QString("help/%1.html").arg(context);
    if (QFileInfo::exists(page))
        Services.ShellOpen(QUrl::fromLocalFile(page));
}

void TVexa3Main::HelpKey()
{
    // The control with the focus in whichever window is active; the nearest context climbs
    // from it through its window to the window's owner.
    QWidget *f = QApplication::focusWidget();
    if (!f)
        f = QApplication::activeWindow();
    OpenHelp(HelpContextAt(f ? f : this));
}

// ---------------------------------------------------------------------------
// Log-on

void TVexa3Main::MakeLogonPanel()
{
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
        ShowLogonPanel();
    };
    hooks.AfterLogon = [this] { AfterLogon(); };
    hooks.EnableAdministration = [this](bool on) { SetupBar->EnableHardwareButtons(on); };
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
    delete sPanelLogon;
    sPanelLogon = panel;
    LogonPanel = panel;

    UserCard = new TUserCardFrame(TSUsers, DataModule1, DataFolder);
    UserCard->setObjectName("UserCardFrame");
    TSUsers->layout()->addWidget(UserCard);
    Navigators[6] = UserCard->DBNavigatoor7;

    // The groups page: the administrator chooses the group the rights menu acts on.
    UserGroups = new TUserGroupsFrame(sTabSheet7, DataModule1);
    sTabSheet7->layout()->addWidget(UserGroups);
    Navigators[4] = UserGroups->DBNavigatoor5;
    Navigators[5] = UserGroups->DBNavigatoor6;
    for (int n : {5, 6, 7})
        ApplyNavigatorSetup(*Navigators[n - 1], n);
}

void TVexa3Main::ShowLogonPanel()
{
    sPanelLogon->show();
    sPanelInfo->hide();
    sPanelButtons->hide();
    sPanelMainOperation->hide();
    PanelWareHouse->hide();
    sPanelWareHouseCtrl->hide();
}

void TVexa3Main::AfterLogon()
{
    if (LogonPanel) {
        const LOGON_USER &u = LogonPanel->User();
        CurrentUserName = u.Name;
        CurrentUserGroupId = u.GroupId;
        // The supervisor is nobody's row: it keeps no earlier user's id.
        CurrentUserId = u.Supervisor ? 0 : u.Id;
    }
    if (QWidget *newOrder = findChild<QWidget *>("BitBtnNewNar"))
        SetControlVisible(newOrder,
                          !QString::fromStdString(DbGetConfig("OrderTemplate", "")).trimmed().isEmpty());
    sPanelInfo->show();
    sPanelButtons->show();
    PageIndex = SettingsIni ? SettingsIni->ReadInteger("Main", "PageIndex", 0) : 0;
    OpenSavedPage();
    sBitBtnEditReport->hide();
    ApplyFeatureVisibility();
    GuardInnerPages();
}

// ---------------------------------------------------------------------------
// The live view's menus

void TVexa3Main::UpdateViewMenuTicks()
{
    if (!VisualWareHouse)
        return;
    const TVisualWareHouse &v = *VisualWareHouse;
    pmFloorAll->setChecked(v.Type == TVisualWareHouse::LayoutAll);
    pmFloorAll2->setChecked(v.Type == TVisualWareHouse::LayoutTwo);
    pmFloorCur->setChecked(v.Type == TVisualWareHouse::LayoutCarrier);
    pmVisualShowFlags->setChecked(v.ShowFlags);
    pmVisualGradient->setChecked(v.Gradient);
    pmVisualRamka->setChecked(v.Ramka);
    pmVisualShowOperative->setChecked(v.ShowOperative);
    pmVisualShowOperative->setVisible(SetupParams.UseOperative);
    for (int i = 0; i < 5; ++i)
        pmVisualSchema[i]->setChecked(v.Schema == i);
    pmAproximate->setChecked(v.Aproximate);
}

void TVexa3Main::ApplyViewOption(QAction *item)
{
    if (!VisualWareHouse || !item)
        return;
    TVisualWareHouse &v = *VisualWareHouse;
    if (item == pmFloorAll)
        v.SetLayoutType(TVisualWareHouse::LayoutAll);
    else if (item == pmFloorAll2)
        v.SetLayoutType(TVisualWareHouse::LayoutTwo);
    else if (item == pmFloorCur)
        v.SetLayoutType(TVisualWareHouse::LayoutCarrier);
    else if (item == pmVisualShowFlags)
        v.ShowFlags = item->isChecked();
    else if (item == pmVisualGradient)
        v.Gradient = item->isChecked();
    else if (item == pmVisualRamka)
        v.Ramka = item->isChecked();
    else if (item == pmVisualShowOperative)
        v.ShowOperative = item->isChecked();
    else if (item == pmAproximate)
        v.Aproximate = item->isChecked();
    else
        for (int i = 0; i < 5; ++i)
            if (item == pmVisualSchema[i])
                v.Schema = i;
    v.ApplyOptions();
    if (item == pmFloorAll || item == pmFloorAll2 || item == pmFloorCur)
        ResizeView();
    UpdateViewMenuTicks();
    WareHouse.NeedRedraw = true;
}

void TVexa3Main::ResizeView()
{
    if (!VisualWareHouse)
        return;
    const QSize room = PanelWareHouse->size();
    const int bar = ScrollWareHouse->verticalScrollBar()->sizeHint().width();
    const int barHeight = ScrollWareHouse->horizontalScrollBar()->sizeHint().height();
    auto layOut = [&](int width, int height) {
        VisualWareHouse->SetBounds(0, 0, width, height);
        return PanelFloors->childrenRect();
    };
    // Laid out again beside each scroll bar the floors bring: taller than the panel, or
    // wider (a long rack at its smallest scale).
    int width = room.width(), height = room.height();
    QRect extent = layOut(width, height);
    for (int pass = 0; pass < 2; ++pass) {
        const bool tall = extent.bottom() + 1 > height, wide = extent.right() + 1 > width;
        const int w = room.width() - (tall ? bar : 0), h = room.height() - (wide ? barHeight : 0);
        if (w == width && h == height)
            break;
        width = w;
        height = h;
        extent = layOut(width, height);
    }
    PanelFloors->resize(std::max(width, extent.right() + 1), std::max(height, extent.bottom() + 1));
    WareHouse.NeedRedraw = true;
}

void TVexa3Main::FollowCarrier()
{
    // The floor being driven keeps its carrier in sight: when the carrier moves out of what
    // the panel shows, the view scrolls after it.
    if (!VisualWareHouse || !PanelWareHouse->isVisible())
        return;
    for (int i = 0; i < VisualWareHouse->FrameCount(); ++i) {
        TFrameFloor *f = VisualWareHouse->Frame(i);
        const QRect area = f ? f->CarrierArea() : QRect();
        if (area.isEmpty() || area == followed_)
            continue;
        followed_ = area;
        const QRect at = area.translated(f->pos()) & QRect(f->pos(), f->size());
        const QRect shown(-PanelFloors->pos(), ScrollWareHouse->viewport()->size());
        if (!shown.contains(at))
            ScrollWareHouse->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 8,
                                           at.height() / 2 + 8);
        return;
    }
}

QWidget *TVexa3Main::WorkedFloorView() const
{
    if (!VisualWareHouse)
        return nullptr;
    for (int i = 0; i < VisualWareHouse->FrameCount(); ++i)
        if (TFrameFloor *f = VisualWareHouse->Frame(i); f && (f->FollowCarrier() || f->Floor() == 0))
            return f;
    return nullptr;
}

void TVexa3Main::CellPopup(PALETA *place, int x, int y, bool popup)
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const PLACE_MENU m = PlaceMenuFor(place, x, y, origin.x(), origin.y(), WareHouse, SetupParams, Unpacker);
    if (m.menu == PLACE_MENU::Nothing)
        return;
    if (m.menu == PLACE_MENU::ViewMenu) {
        UpdateViewMenuTicks();
        if (popup)
            PopupMenuVisualSetup->popup(QCursor::pos());
        return;
    }
    ContextPlace = place;
    pmGetPaleta->setVisible(m.pmGetPaleta);
    pmPack->setVisible(m.pmPack);
    pmUnpack->setVisible(m.pmUnpack);
    pmContainer->setVisible(m.pmContainer);
    pmPaletaToOperative->setVisible(m.pmPaletaToOperative);
    pmPaletaToNonOperative->setVisible(m.pmPaletaToNonOperative);
    pmPalNoCargo->setVisible(m.cargoItems);
    pmPalHaveCargo->setVisible(m.cargoItems);
    pmPalHaveCargoNum->setVisible(m.cargoItems);
    // Under Wayland the window does not know where it is: open at the pointer.
    if (popup)
        PopupMenuPal->popup(QCursor::pos());
}

void TVexa3Main::Timer2Timer()
{
    VISUAL_TICK t;
    t.destroying = destroying_ || closed_;
    t.panelVisible = PanelWareHouse->isVisible();
    if (refresh_.Tick(VisualWareHouse.get(), t))
        FollowCarrier();
}

// ---------------------------------------------------------------------------
// The planner's host

void TVexa3Main::SetMainOperationText(const std::string &text)
{
    LabelMainOperation->setText(QString::fromStdString(text));
}

void TVexa3Main::SetOperationText(const std::string &text)
{
    LabelOperText->setText(QString::fromStdString(text));
}

void TVexa3Main::SetWarehouseStateText(const std::string &text)
{
    LabelWareHouseState->setText(QString::fromStdString(text));
}

void TVexa3Main::SetSelection(const WHPOS &pos)
{
    // Events of a step still arrive while the warehouse stops, after the view is gone.
    if (VisualWareHouse)
        VisualWareHouse->SetSelection(pos.x, pos.y, pos.z);
}

void TVexa3Main::RedrawRequested()
{
    // Timer2 repaints on the model's NeedRedraw.
}

void TVexa3Main::StopOrderQueue()
{
    if (QueueStop)
        QueueStop();
}

void TVexa3Main::EndOrderQueue()
{
    // The operation window closes without its question here (nobody may be there to answer
    // it, and the quantities are kept either way): the exchange log records them, once.
    if (!queueEnded_ && QueueUnbooked && SerialLog && QueueUnbooked())
        SerialLog->Write("\nEXIT: Обработанные количества не учтены в базе данных: они остаются в рабочей "
                         "таблице паллеты и учитываются после \"Возобновить выполнение\"");
    queueEnded_ = true;
    StopOrderQueue();
}

void TVexa3Main::OperationEnded(bool success)
{
    WareHouse.NeedRedraw = true;
    // The title line names an operation only while it runs.
    LabelMainOperation->clear();
    if (QueueOperationEnded)
        QueueOperationEnded(success);
}

void TVexa3Main::InstallThreadCallbacks()
{
    if (CarThread)
        Planner->InstallThreadCallbacks(*CarThread);
}
