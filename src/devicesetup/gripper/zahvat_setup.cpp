/*
 * Runs the gripper's setup window, where stop flags are placed along a centimetre ruler and the
 * two motion profiles of the selected flag are edited. ZFlags holds the flags and the selection;
 * editing methods give up while Writing() is true, change the flags, then refresh the view through
 * RepaintAll or ShowSelectedProfile. Profile points change by dragging, which eventFilter steers
 * through GrabPoint, MovePoint and DropPoint, or through the EditPoint and EditProfile dialogs.
 * The flags load once after the first show, and closing passes through done(), which stops motion
 * and saves the settings.
 */
#include "devicesetup/gripper/zahvat_setup.h"

#include "base/canvas_rect.h"
#include "base/fit_text.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "control/device_states.h"
#include "control/car_thread.h"
#include "control/form_log.h"
#include "base/pictures.h"
#include "devicesetup/gripper/zahvat_rules.h"
#include "devicesetup/key_preview.h"
#include "devicesetup/status_panels.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/gripper/zflag_dialogs.h"
#include "devicesetup/flag_writing.h"
#include "devicesetup/gripper/zflag_exchange.h"
#include "devicesetup/gripper/zprofile_frame.h"
#include "devicesetup/gripper/zprofile_rules.h"
#include "devicesetup/gripper/zprofile_windows.h"
#include "devicesetup/paint_box.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/db_helpers.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

QPointer<TZahvatSetup> ZahvatSetup;
// Static, so the last position accepted in the flag dialog survives the window and still serves as
// the base for the next proposal.
int TZahvatSetup::LastFlagPos = 0;

namespace
{
QString U(const char *t)
{
    return QString::fromUtf8(t);
}
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// One pixel stands for one centimetre, so position 250 lies at window x 300. The ruler and profile
// boxes start at this x, which makes an x inside them a position without conversion.
constexpr int Origin = 50; // x of position 0 cm
// A profile point's readout: its design width, and the slot of the box it stands in.
constexpr int PointLabelWidth = 92, PointLabelSlot = 100;
// Indexed by box number, a convention used throughout: boxes 0 and 1 belong to the PUT profile, 2
// and 3 to GET; even boxes show the right half (from the carrier), odd ones the left half (towards
// it).
constexpr int BoxTops[4] = {244, 292, 367, 414};
const QColor Green(0, 128, 0);

// The twelve point labels: box, point (0 Start, 1 Temp, 2 Slow) and the point editor's caption.
struct PointLabel {
    const char *name;
    int box, point;
    const char *caption;
};
// The index in this table is also the index in StaticTexts and the label's "tag" property, through
// which a click finds its point again.
const PointLabel Labels[12] = {
    {"StaticTextRightPutStart", 0, 0, "Стартовая скорость от носителя \"ПОЛОЖИТЬ ГРУЗ\""},
    {"StaticTextRightPutTemp", 0, 1, "Темповая скорость от носителя \"ПОЛОЖИТЬ ГРУЗ\""},
    {"StaticTextRightPutSlow", 0, 2, "Скорость торможения от носителя \"ПОЛОЖИТЬ ГРУЗ\""},
    {"StaticTextLeftPutStart", 1, 0, "Стартовая скорость к носителю \"ПОЛОЖИТЬ ГРУЗ\""},
    {"StaticTextLeftPutTemp", 1, 1, "Темповая скорость к носителю \"ПОЛОЖИТЬ ГРУЗ\""},
    {"StaticTextLeftPutSlow", 1, 2, "Скорость торможения к носителю \"ПОЛОЖИТЬ ГРУЗ\""},
    {"StaticTextRightGetStart", 2, 0, "Стартовая скорость от носителя \"ВЗЯТЬ ГРУЗ\""},
    {"StaticTextRightGetTemp", 2, 1, "Темповая скорость от носителя \"ВЗЯТЬ ГРУЗ\""},
    {"StaticTextRightGetSlow", 2, 2, "Скорость торможения от носителя \"ВЗЯТЬ ГРУЗ\""},
    {"StaticTextLeftGetStart", 3, 0, "Стартовая скорость к носителю \"ВЗЯТЬ ГРУЗ\""},
    {"StaticTextLeftGetTemp", 3, 1, "Темповая скорость к носителю \"ВЗЯТЬ ГРУЗ\""},
    {"StaticTextLeftGetSlow", 3, 2, "Скорость торможения к носителю \"ВЗЯТЬ ГРУЗ\""},
};

// The hint of a point label: which point of which half and profile it shows.
QString PointHint(const PointLabel &l)
{
    static const char *const points[3] = {"стартовой скорости движения", "темповой скорости движения",
                                          "скорости торможения"};
    const bool right = l.box % 2 == 0;
    return QString::fromUtf8("Настройки %1\r%2 профиля \"%3\"")
        .arg(QString::fromUtf8(points[l.point]), QString::fromUtf8(right ? "от носителя" : "к носителю"),
             QString::fromUtf8(l.box < 2 ? "Положить груз" : "Взять груз"));
}

// Returns a reference into the half, so callers can change the point in place. A number other than
// 0 or 1 gives Slow.
PROFILE_POINT &PointOf(PROFILE_HALF &h, int point)
{
    return point == 0 ? h.Start : point == 1 ? h.Temp : h.Slow;
}

void ClearBox(QPainter &p, const QRect &r)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // A 1 px outline is drawn one pixel beyond the rectangle's width and height, hence the
    // reduction: in a box 21 px high the lines fall on rows 0 and 20 and the lower edge stays
    // visible.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void DrawRuler(QPainter &p, int width, int height)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // Marks stand 10 cm apart: at 100 a full line with its number, at 150 a tick of 8 px, at 130
    // one of 3 px.
    for (int x = 0; x < width; x += 10) {
        if (x % 100 == 0) {
            p.drawLine(x, 0, x, height);
            p.drawText(x + 2, 6 + p.fontMetrics().ascent() / 2, QString::number(x));
        } else {
            p.drawLine(x, 0, x, x % 50 == 0 ? 8 : 3);
        }
    }
}
} // namespace

// Settings, gripper and thread may be null. Without settings nothing is loaded or saved there,
// without a gripper the extra settings are disabled, and without a thread calibration is disabled
// while drive and chain commands count as sent. The warehouse is captured by reference, so it must
// outlive this window.
TZahvatSetup::TZahvatSetup(QWidget *owner, WAREHOUSE &warehouse, TFastIniFile *settings,
                           GRIPPER_STATE *gripper, TCarThread *thread)
    : QDialog(owner), Warehouse(warehouse), Settings(settings), Gripper(gripper),
      ZFlags(settings, [&warehouse] { return static_cast<int>(warehouse.Setup().DistYOnNositel); }),
      Car(thread),
      Drive(GripperDrive,
            [this](const std::string &hex) { return Car == nullptr || PostGripperMotorCommand(*Car, hex); }),
      Chains([this] { return Car == nullptr || Car->RunCommand(18); })
{
    setObjectName("ZahvatSetup");
    setWindowTitle(U("Настройка захватчика"));
    setProperty("helpContext", 1040);
    resize(1222, DesignHeight);
    ZFlags.Window = this;

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setProperty("helpContext", 1110);
    MainMenu1->setObjectName("MainMenu1");
    QMenu *file = MainMenu1->addMenu(U("Файл"));
    QAction *calib = file->addAction(U("&Калибровка дальномера..."), this, [this] { OpenCalibration(true); });
    calib->setObjectName("mLt3Calib");
    calib->setShortcut(Qt::Key_F5);
    calib->setEnabled(thread != nullptr);
    mAddSetup =
        file->addAction(U("Дополнительные настройки захватчика..."), this, [this] { OpenExtraSettings(); });
    mAddSetup->setObjectName("mAddSetup");
    mAddSetup->setEnabled(Gripper != nullptr);
    file->addAction(U("&Создать все флаги..."), this, [this] { CreateAllFlags(); })
        ->setObjectName("mCreateAll");
    file->addAction(U("&Удалить все флаги"), this, [this] { DeleteAllFlags(); })->setObjectName("mDeleteAll");
    file->addAction(U("Создать ф&лаг остановки..."), this, [this] { EditOrCreateFlag(nullptr, -1); })
        ->setObjectName("pmCreateFlag");
    QMenu *files = file->addMenu(U("&Файл"));
    files->addAction(U("Экспорт флагов в файл..."), this, [this] { ExportToFile(); })
        ->setObjectName("mExport");
    files->addAction(U("Импорт флагов из файла..."), this, [this] { ImportFromFile(); })
        ->setObjectName("mImport");
    QMenu *base = file->addMenu(U("&База данных"));
    base->addAction(U("Экспорт флагов в базу данных"), this, [this] { ExportToDatabase(true); })
        ->setObjectName("mExportBD");
    base->addAction(U("Импорт флагов из базы данных"), this, [this] { ImportFromDatabase(); })
        ->setObjectName("mImportBD");
    file->addAction(U("Выход"), this, [this] { close(); })->setObjectName("mClose");
    QMenu *view = MainMenu1->addMenu(U("Вид"));
    mPanelSensors = view->addAction(U("&Панель датчиков"));
    mPanelSensors->setObjectName("mPanelSensors");
    mPanelSensors->setCheckable(true);
    mShowPanelError = view->addAction(U("Показывать панель ошибки"));
    mShowPanelError->setObjectName("mShowPanelError");
    mShowPanelError->setCheckable(true);
    // The sensor window is reused while it is open. It deletes itself on close, which empties the
    // QPointer, and the next call builds a new one with this window as owner.
    QAction *sensors = view->addAction(U("Окно \"&Датчики\"..."), this, [this] {
        if (FormZahInputs.isNull())
            FormZahInputs = new TFormZahInputs(this);
        FormZahInputs->show();
    });
    sensors->setObjectName("mSensors");
    sensors->setShortcut(Qt::Key_F6);
    QAction *q = view->addAction(U("Окно \"К&ачество связи\"..."), this, [this] { mQClick(); });
    q->setObjectName("mQ");
    q->setShortcut(Qt::Key_F7);
    // OpenVelocity is a replaceable hook, as is OpenDrumGraph below; the menu entry does nothing
    // while it is unset.
    QAction *velocity = view->addAction(U("Окно \"Ск&орость\"..."), this, [this] {
        if (OpenVelocity)
            OpenVelocity(*this);
    });
    velocity->setObjectName("mVelocity");
    velocity->setShortcut(Qt::Key_F8);
    view->addAction(U("Количество перезапусков контроллера..."), this, [this] { mResetCountClick(); })
        ->setObjectName("mResetCount");
    view->addAction(U("Версия ПО контроллера..."), this, [this] { mVerClick(); })->setObjectName("mVer");
    view->addAction(U("Окно \"Датчик барабана\"..."), this, [this] {
        if (OpenDrumGraph)
            OpenDrumGraph(*this);
    })->setObjectName("mDrumGraph");
    QMenu *action = MainMenu1->addMenu(U("Действие"));
    action->addAction(U("Остановить"), this, [this] { BitBtnStopClick(); })->setObjectName("mStopOperation");
    action->addAction(U("Сбросить ошибку"), this, [this] { BitBtnResetClick(); })->setObjectName("mReset");
    action->addAction(U("Возобновить операцию"), this, [this] { mResumeClick(); })->setObjectName("mResume");
    action->addAction(U("Возврат"), this, [this] { BitBtnBackClick(); })->setObjectName("mBack");
    action->addAction(U("Прочитать настройку проверки барабана..."), this, [this] { mReadDrumPorogClick(); })
        ->setObjectName("mReadDrumPorog");
    action->addAction(U("Прочитать счётчик барабана..."), this, [this] { mReadDrumCntClick(); })
        ->setObjectName("mReadDrumCnt");

    PaintBoxWh = new TPaintBox(this);
    PaintBoxWh->setObjectName("PaintBoxWh");
    PaintBoxWh->OnPaint = [this](QPainter &p) { PaintWarehouse(p); };
    PaintBox1 = new TPaintBox(this);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->OnPaint = [this](QPainter &p) {
        ClearBox(p, PaintBox1->rect());
        DrawRuler(p, PaintBox1->width(), PaintBox1->height());
    };
    // The ruler begins at position 0, so the x of the press is the proposed flag position: a press
    // at 340 offers 340 in the dialog.
    PaintBox1->OnMouseDown = [this](QMouseEvent *e) {
        EditOrCreateFlag(nullptr, static_cast<int>(e->position().x()));
    };
    // The rangefinder's symbol in front of the ruler: a press opens its calibration.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 160, 46, 28);
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(RangefinderPicture(QSize(42, 24)));
    Image1->setToolTip(U("Дальномер захватчика.\nЩёлкните мышкой для калибровки..."));
    Image1->installEventFilter(this);
    LabelLaserPos = new QLabel(U("000"), this);
    LabelLaserPos->setObjectName("LabelLaserPos");
    LabelLaserPos->move(4, 210);
    auto *caption = new QLabel(U("Дальномер"), this);
    caption->setObjectName("sLabelFX1");
    caption->move(4, 190);
    (new QLabel(U("Положить груз"), this))->move(Origin, 226);
    (new QLabel(U("Взять груз"), this))->move(Origin, 349);
    const char *boxNames[4] = {"PaintBoxPutRight", "PaintBoxPutLeft", "PaintBoxGetRight", "PaintBoxGetLeft"};
    for (int b = 0; b < 4; ++b) {
        auto *box = new TPaintBox(this);
        box->setObjectName(boxNames[b]);
        // Without tracking, Qt reports moves only while a button is held, and the cursor could not
        // change when it hovers over a point that can be dragged.
        box->setMouseTracking(true);
        box->installEventFilter(this);
        box->OnPaint = [this, b](QPainter &p) { PaintBoxOf(b, p); };
        Boxes[b] = box;
    }
    for (int b = 0; b < 4; ++b) {
        auto *symbol = new QLabel(this);
        // Numbered from 2, because Image1 is the rangefinder's symbol.
        symbol->setObjectName(QString("Image%1").arg(b + 2));
        symbol->setPixmap(DirectionPicture(b % 2 == 0));
        symbol->setGeometry(16, BoxTops[b] + 2, 32, 16);
    }
    // Beside the PUT left half and the GET right half: the chains that drop or take the load.
    const struct {
        const char *name, *hint;
        bool run;
        int box;
    } chains[4] = {{"ImageChainStart", "Включить цепи СБРОСИТЬ ГРУЗ", true, 1},
                   {"ImageChainStop", "Остановить цепи", false, 1},
                   {"ImageChainStart1", "Включить цепи ВЗЯТЬ ГРУЗ", true, 2},
                   {"ImageChainStop1", "Остановить цепи", false, 2}};
    for (int i = 0; i < 4; ++i) {
        auto *chain = new QLabel(this);
        chain->setObjectName(chains[i].name);
        chain->setToolTip(U(chains[i].hint));
        chain->setPixmap(ChainPicture(chains[i].run));
        // The chains take the slot after the three point labels, at x 360 and 380. For box 1 they
        // stand at y 316, just below the box.
        chain->setGeometry(Origin + 10 + 3 * 100 + (i % 2) * 20, BoxTops[chains[i].box] + 24, 16, 16);
        chain->hide();
        ChainImages[i] = chain;
    }
    // Indexed by point. The tints are close to those of the zones in PaintBoxOf, where yellow
    // starts at Temp and green at Slow.
    static const QColor fills[3] = {Qt::white, QColor(255, 255, 170), QColor(187, 255, 187)};
    for (int i = 0; i < 12; ++i) {
        auto *l = new QLabel(U(" 000,0%  2,0 c "), this);
        l->setObjectName(Labels[i].name);
        // eventFilter recognises a point label by this property and passes its value to EditPoint,
        // so another filtered QLabel must not carry a "tag".
        l->setProperty("tag", i);
        l->setToolTip(PointHint(Labels[i]));
        l->setFixedSize(PointLabelWidth, 18);
        l->setStyleSheet(QString("background: %1; border: 1px solid black; color: black;")
                             .arg(fills[Labels[i].point].name()));
        l->installEventFilter(this);
        l->hide();
        StaticTexts[i] = l;
    }
    // The marker that follows a dragged profile point, and its position readout.
    ImageMove = new QLabel(this);
    ImageMove->setObjectName("ImageMove");
    ImageMove->setPixmap(DragMarkerPicture());
    ImageMove->setFixedSize(16, 16);
    ImageMove->hide();
    StaticTextMove = new QLabel(U("0000"), this);
    StaticTextMove->setObjectName("StaticTextMove");
    StaticTextMove->setStyleSheet("background: white; border: 1px solid black; color: black;");
    StaticTextMove->hide();
    ButtonEditPut = new QPushButton(U("Редактор"), this);
    ButtonEditPut->setObjectName("ButtonEditPut");
    ButtonEditPut->setToolTip(U("Редактор профиля \"ПОЛОЖИТЬ ГРУЗ\""));
    ButtonEditGet = new QPushButton(U("Редактор"), this);
    ButtonEditGet->setObjectName("ButtonEditGet");
    ButtonEditGet->setToolTip(U("Редактор профиля \"ВЗЯТЬ ГРУЗ\""));
    connect(ButtonEditPut, &QPushButton::clicked, this, [this] { EditProfile(false); });
    connect(ButtonEditGet, &QPushButton::clicked, this, [this] { EditProfile(true); });

    PanelSensors = new QWidget(this);
    PanelSensors->setObjectName("PanelSensors");
    PanelSensors->hide();
    PanelError = new QWidget(this);
    PanelError->setObjectName("PanelError");
    PanelError->hide();
    // Shown or hidden, either changes the stack over the control panel.
    PanelSensors->installEventFilter(this);
    PanelError->installEventFilter(this);
    Panel1 = new QWidget(this);
    Panel1->setProperty("helpContext", 1100);
    Panel1->setObjectName("Panel1");
    auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(U(text), Panel1);
        b->setObjectName(name);
        return b;
    };
    BitBtnGoToFlagPut = button("BitBtnGoToFlagPut", "К флагу (положить)");
    BitBtnGoToFlagGet = button("BitBtnGoToFlagGet", "К флагу (взять)");
    BitBtnWrite = button("BitBtnWrite", "Записать флаги");
    BitBtnClose = button("BitBtnClose", "Закрыть");
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { close(); });
    pmShowLog = new QAction(U("Показать протокол обмена"), Panel1);
    pmShowLog->setObjectName("pmShowLog");
    Panel1->addAction(pmShowLog);
    Panel1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(pmShowLog, &QAction::triggered, this, &TZahvatSetup::pmShowLogClick);

    StatusBar1 = MakeStatusBar("StatusBar1", StatusMissing, StatusLink, StatusQuality);

    if (Settings != nullptr) {
        // The lock covers both reads and is released at the end of this block, before the rest of
        // the window is built.
        auto hold = Settings->Lock();
        mPanelSensors->setChecked(Settings->ReadBool(objectName().toStdString(), "Sensors", true));
        mShowPanelError->setChecked(Settings->ReadBool(objectName().toStdString(), "ShowPanelError", true));
    }
    // Connected after the ticks were restored, so restoring them does not reach the panel through
    // the signal; the next line sets the first visibility directly, also when there are no
    // settings.
    connect(mPanelSensors, &QAction::toggled, PanelSensors, &QWidget::setVisible);
    PanelSensors->setVisible(mPanelSensors->isChecked());
    BuildDeviceControls();
    new TKeyPreview(this, [this](QKeyEvent &e) { return WindowKey(e); });
    RestoreFormPosition(this);
}

// The labels come back through the reference arguments, so the caller's members are set by the
// time the bar is returned.
QStatusBar *TZahvatSetup::MakeStatusBar(const char *name, QLabel *&panel0, QLabel *&panel1, QLabel *&panel2)
{
    QLabel *panels[3];
    QStatusBar *bar = MakeStatusPanels(this, name, {400, 300, 50}, panels);
    panel0 = panels[0];
    panel1 = panels[1];
    panel2 = panels[2];
    return bar;
}

TZahvatSetup::~TZahvatSetup()
{
    // With this set, a done() that still arrives skips the calibration check, the stopping of
    // motion and the save.
    closing_ = true;
    registration_.reset();
    // The calibration window works on a member of this window: it goes first.
    calibration_.Close();
    // Windows this one owns may still be open (the write's progress window stays after the
    // write). Qt frees them after this destructor, when no member may be used any more:
    // none of their last signals reaches this window.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
    ZFlags.Clear();
    // Another setup window may have registered itself meanwhile; its pointer is left alone.
    if (ZahvatSetup == this)
        ZahvatSetup = nullptr;
}

void TZahvatSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event comes again whenever the window is hidden and shown, so the flag posts the load
    // just once. The timer is bound to this window and does not fire if the window is destroyed
    // first.
    if (!loadPosted_) {
        loadPosted_ = true;
        // The flags load once the window is on the screen.
        QTimer::singleShot(0, this, [this] { LoadFlags(); });
    }
}

void TZahvatSetup::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    MainMenu1->setGeometry(0, 0, w, 22);
    PaintBoxWh->setGeometry(0, 24, w, 93);
    PaintBox1->setGeometry(Origin, 160, w - Origin - 8, 21);
    for (int b = 0; b < 4; ++b) {
        Boxes[b]->setGeometry(Origin, BoxTops[b], w - Origin - 8, 21);
        for (int i = 0; i < 12; ++i) {
            if (Labels[i].box != b)
                continue;
            const bool right = b % 2 == 0;
            // In the boxes towards the carrier the motion runs from right to left, so the labels
            // are mirrored. Label 3 (box 1, Start) gets slot 2 and x 260, label 5 (box 1, Slow)
            // gets slot 0 and x 60.
            const int slot = right ? Labels[i].point : 2 - Labels[i].point;
            StaticTexts[i]->move(Origin + 10 + slot * 100, BoxTops[b] + 23);
        }
    }
    ButtonEditPut->move(w - 110, 226 - 4);
    ButtonEditGet->move(w - 110, 349 - 4);
    LayoutDeviceControls();
}

// ---- flags

void TZahvatSetup::SelectFlag(TFrameZFlag *flag)
{
    // The selection must change first, since ShowSelectedProfile takes the flag to display from
    // ZFlags.
    ZFlags.Select(flag);
    ShowSelectedProfile();
    UpdateDeviceButtons();
}

void TZahvatSetup::EditFlag(TFrameZFlag *flag)
{
    EditOrCreateFlag(flag, -1);
}

void TZahvatSetup::ArrangeFlags()
{
    ZFlags.Arrange();
}

int TZahvatSetup::DefaultPosForStop(int stop) const
{
    return DefaultZPosForStop(Warehouse, stop);
}

int TZahvatSetup::ListMissingStops() const
{
    // Counted anew on each call by asking ZFlags about the stops of the warehouse, so there is no
    // stored count to keep in step with the flags.
    return static_cast<int>(MissingZStops(Warehouse, [this](int s) { return ZFlags.HasStop(s); }).size());
}

void TZahvatSetup::ShowMissingFlagCount()
{
    StatusMissing->setText(Q(MissingFlagText(ListMissingStops())));
}

// To be called after flags were added, removed or renumbered: the strip's text colours, the
// missing count, the flag layout and the profile labels depend on the flag list. update() merely
// queues a repaint, so the boxes are painted after the steps below are done.
void TZahvatSetup::RepaintAll()
{
    PaintBoxWh->update();
    PaintBox1->update();
    ShowMissingFlagCount();
    ArrangeFlags();
    ShowSelectedProfile();
}

// A null flag means a new one, and a negative position means that the caller has none to offer, as
// from the menu.
void TZahvatSetup::EditOrCreateFlag(TFrameZFlag *flag, int position)
{
    // The flags and their profiles wait while a write runs.
    if (Writing())
        return;
    FormEditZFlag = new TFormEditZFlag(this);
    TFormEditZFlag &d = *FormEditZFlag;
    for (int s : MissingZStops(Warehouse, [this](int s) { return ZFlags.HasStop(s); }))
        d.AddStop(s);
    if (flag != nullptr) {
        d.EditStop->setText(QString::number(flag->Stop));
        d.EditPos->setText(QString::number(flag->Pos));
    } else {
        d.setWindowTitle(U("Добавить флаг остановки"));
        // A new flag starts with the first stop still without a flag. A position from the ruler
        // wins over that stop's default position, and both may be corrected in the dialog.
        if (d.ListBoxFlags->count() > 0) {
            d.EditStop->setText(d.ListBoxFlags->item(0)->text());
            if (position < 0)
                position = DefaultPosForStop(AnsiToInt(d.ListBoxFlags->item(0)->text().toStdString()));
        }
        // If there is neither a given nor a default position, the flag is proposed one pallet size
        // after the last one: with the last at 300 and a size of 120 the dialog shows 420.
        d.EditPos->setText(
            QString::number(position >= 0 ? position : LastFlagPos + Warehouse.Setup().PaletaSize.y));
    }
    const bool ok = ExecModal(d) == QDialog::Accepted;
    if (ok) {
        LastFlagPos = AnsiToInt(d.EditPos->text().toStdString());
        const int stop = AnsiToInt(d.EditStop->text().toStdString());
        if (flag != nullptr) {
            // The old position must be pushed before SetPos overwrites it. An unchanged position
            // is not recorded, so no undo step is without effect; a new stop number is not
            // recorded either.
            if (LastFlagPos != flag->Pos)
                ZFlags.MoveStack.Push(flag->Id(), flag->Pos);
        } else {
            flag = ZFlags.CreateFlag(this);
            flag->SetPos(LastFlagPos);
            flag->SetDefaultProfiles();
            flag->show();
        }
        flag->SetStop(stop);
        flag->SetPos(LastFlagPos);
    }
    // The fields were read above, while the dialog still existed. A cancelled dialog leaves the
    // flags and LastFlagPos as they were.
    delete FormEditZFlag.data();
    if (ok)
        RepaintAll();
}

void TZahvatSetup::CopyFlag(TFrameZFlag *flag)
{
    if (Writing())
        return;
    QString text = QString::number(flag->Stop);
    if (!InputText(this, "Новый флаг", "Введите номер остановки ...", text))
        return;
    TFrameZFlag *copy = ZFlags.CreateFlag(this);
    copy->SetPos(flag->Pos);
    // Keeps the x and puts the flag back on the base row; RepaintAll then arranges the flags, as
    // the copy shares its position with the source.
    copy->move(copy->x(), TFrameZFlag::BaseTop);
    copy->SetStop(AnsiToInt(text.toStdString()));
    // A copy carries the source's profiles, not the defaults of some other position.
    copy->GetProfile = flag->GetProfile;
    copy->PutProfile = flag->PutProfile;
    copy->show();
    RepaintAll();
}

void TZahvatSetup::DeleteFlag(TFrameZFlag *flag)
{
    if (Writing())
        return;
    // A flag that is not in the list is ignored before a question is asked.
    const int index = ZFlags.IndexOf(flag);
    if (index < 0)
        return;
    if (!ShowOkDialog(this, "Удалить флаг остановки\nдля захватчика...\nУверены?...", "Внимание"))
        return;
    ZFlags.Delete(index);
    RepaintAll();
}

void TZahvatSetup::DeleteAllFlags()
{
    if (Writing())
        return;
    if (!ShowOkDialog(this, "Удалить все флаги\nостановки для захватчика...\nУверены ?...", "Внимание"))
        return;
    ZFlags.Clear();
    RepaintAll();
}

// Replaces the whole flag set by one planned from the wizard's distances. The fields are filled
// from the warehouse setup, so accepting them unchanged plans with the current values.
void TZahvatSetup::CreateAllFlags()
{
    if (Writing())
        return;
    const SETUP_PARAMS &setup = Warehouse.Setup();
    ZahMaster = new TZahMaster(this, Settings);
    TZahMaster &m = *ZahMaster;
    if (setup.UseLoading2) {
        m.SetUseLoading2(true);
        m.EditLoadingArea2->setText(QString::number(setup.DistYLoading2));
    }
    m.EditOnNositel->setText(QString::number(setup.DistYOnNositel));
    m.EditLoadingArea1->setText(QString::number(setup.DistYLoading));
    m.EditRaspakArea->setText(QString::number(setup.DistYRaspakArea));
    m.EditFirst->setText(QString::number(ProposedZFirst(Warehouse)));
    m.EditSizeY->setText(QString::number(setup.PaletaSize.y));
    if (ExecModal(m) != QDialog::Accepted) {
        delete ZahMaster.data();
        return;
    }
    auto read = [](QLineEdit *e) { return AnsiToInt(e->text().toStdString()); };
    // The six numbers are copied out before the dialog is deleted. Loading area 2 is read whether
    // or not the setup uses it.
    const ZWIZARD_INPUT in{read(m.EditOnNositel),  read(m.EditLoadingArea1), read(m.EditLoadingArea2),
                           read(m.EditRaspakArea), read(m.EditFirst),        read(m.EditSizeY)};
    delete ZahMaster.data();
    // The old flags go only now, after the wizard was accepted; cancelling it returned earlier and
    // kept them.
    ZFlags.Clear();
    for (const PLANNED_FLAG &p : PlanAllZFlags(Warehouse, in)) {
        TFrameZFlag *f = ZFlags.CreateFlag(this);
        f->SetPos(p.Pos);
        f->SetStop(p.Stop);
        f->SetDefaultProfiles();
        f->move(f->x(), TFrameZFlag::BaseTop);
        f->show();
    }
    RepaintAll();
}

void TZahvatSetup::OpenExtraSettings()
{
    if (Writing())
        return;
    if (Gripper == nullptr)
        return;
    FormZAdd = new TFormZAdd(this);
    FormZAdd->UpDownZMin->setValue(Gripper->ZatagMin);
    FormZAdd->UpDownZMax->setValue(Gripper->ZatagMax);
    FormZAdd->UpDownDrumSm->setValue(Gripper->DrumPorogValueSm);
    if (ExecModal(*FormZAdd) == QDialog::Accepted) {
        // The gripper's fields hold 16 bits, so the dialog's ranges have to stay within 0 to
        // 65535; a larger value would wrap, 65537 becoming 1. Cancelling writes none of the three.
        Gripper->ZatagMin = static_cast<std::uint16_t>(FormZAdd->UpDownZMin->value());
        Gripper->ZatagMax = static_cast<std::uint16_t>(FormZAdd->UpDownZMax->value());
        Gripper->DrumPorogValueSm = static_cast<std::uint16_t>(FormZAdd->UpDownDrumSm->value());
    }
    delete FormZAdd.data();
}

void TZahvatSetup::Undo()
{
    if (Writing())
        return;
    // Undo works on positions: MoveStack was given a flag's id and its old position. The flags are
    // arranged anew because a moved flag may now lie beside or over others.
    ZFlags.UndoMove();
    ZFlags.Arrange();
}

void TZahvatSetup::Redo()
{
    if (Writing())
        return;
    ZFlags.RedoMove();
    ZFlags.Arrange();
}

// ---- life cycle

void TZahvatSetup::LoadFlags()
{
    if (FlagsLoaded || Settings == nullptr)
        return;
    // Set before loading, because the message boxes below run their own event loop and a second
    // call arriving meanwhile must not load again. Without settings the mark stays unset.
    FlagsLoaded = true;
    FlagLoadProblems problems;
    ZFlags.LoadFromIni(*Settings, this, &problems);
    for (int i = 0; i < ZFlags.Count(); ++i)
        ZFlags.Get(i)->show();
    // A flag that cannot be read does not stop the load: the flags that were read stay, and the
    // problems are shown together in one message.
    if (!problems.empty()) {
        std::string text = "Часть флагов не прочитана:";
        for (const std::string &line : problems)
            text += "\n" + line;
        ShowErrorBox(this, text, "Внимание");
    }
    // With no flags at all the database is offered as a source. ImportFromDatabase may give up or
    // fail, so the repaint after it runs in either case and shows the missing count.
    if (ZFlags.Count() == 0 &&
        ShowOkDialog(this,
                     "Не найдены флаги остановок захватчика...\nПопробовать получить из базы данных?...",
                     "Внимание"))
        ImportFromDatabase();
    RepaintAll();
}

void TZahvatSetup::SaveToSettings()
{
    // Without settings the window position is not saved either.
    if (Settings == nullptr)
        return;
    SaveFormPosition(this);
    // The control thread writes the calibration: a copy under its lock, taken first.
    const LT_CALIB calibration = ThreadCalibration();
    // One hold of the lock: the control thread never reads half the flags.
    auto hold = Settings->Lock();
    ZFlags.SaveToIni(*Settings);
    Settings->WriteInteger("ZSetup", "Dist1", 100);
    if (Gripper != nullptr)
        calibration.Save(*Settings, "LtY");
    // The same section and keys that the constructor reads back, with the window's object name as
    // the section.
    Settings->WriteBool(objectName().toStdString(), "Sensors", mPanelSensors->isChecked());
    Settings->WriteBool(objectName().toStdString(), "ShowPanelError", mShowPanelError->isChecked());
}

void TZahvatSetup::done(int result)
{
    // Points typed into an open calibration window are taken, not lost; points it refuses
    // keep both windows open.
    if (!closing_ && !calibration_.CloseKeeping())
        return;
    // done() can be called more than once, so the mark limits stopping and saving to the first
    // pass. It is set after the calibration check, which lets a refused close be tried again in
    // full.
    if (!closing_) {
        closing_ = true;
        // A hand move or a chain run never outlives the window that started it.
        if (Drive.Active())
            StopManualMove(THandDrive::StopRamp);
        if (Chains.Active())
            BitBtnStopChainClick();
        SaveToSettings();
    }
    QDialog::done(result);
}

// Returns true when the key was used. Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo. Both the key
// preview and keyPressEvent come here, so the shortcuts are defined in one place.
bool TZahvatSetup::WindowKey(const QKeyEvent &event)
{
    // Virtual keys Z and Y, whatever the keyboard layout.
    const quint32 vk = event.nativeVirtualKey();
    const bool z = event.key() == Qt::Key_Z || vk == 'Z' || vk == 'z';
    const bool y = event.key() == Qt::Key_Y || vk == 'Y' || vk == 'y';
    const auto mods = event.modifiers();
    if ((mods & Qt::ControlModifier) && z && !(mods & Qt::ShiftModifier)) {
        Undo();
        return true;
    }
    if ((mods & Qt::ControlModifier) && (y || (z && (mods & Qt::ShiftModifier)))) {
        Redo();
        return true;
    }
    // Device keys count only without a modifier. Qt marks keys of the numeric keypad with
    // KeypadModifier, so they do not get through here.
    return mods == Qt::NoModifier && DeviceKey(event.key());
}

void TZahvatSetup::keyPressEvent(QKeyEvent *event)
{
    // Keys the window does not use go on to QDialog, which rejects the dialog on Escape.
    if (!WindowKey(*event))
        QDialog::keyPressEvent(event);
}

// ---- exchange

void TZahvatSetup::ExportToFile(const QString &fileName)
{
    // A name given by the caller skips the choice; otherwise the hook is asked if it is set, else
    // the file dialog. An empty name after that means cancelled. There is no Writing() check,
    // since exporting only reads the flags.
    QString name = fileName;
    if (name.isEmpty())
        name = ChooseExportFile ? ChooseExportFile()
                                : QFileDialog::getSaveFileName(this, {}, {}, U("Настройки захватчика (*.zflag)"));
    if (name.isEmpty())
        return;
    // A name typed without the ending gets it: "flags" becomes "flags.zflag".
    if (!name.endsWith(".zflag"))
        name += ".zflag";
    // Without a gripper the file receives a default-constructed calibration; with one, a copy
    // obtained through ThreadCalibration.
    LT_CALIB calib;
    if (Gripper != nullptr)
        calib.CopyCalibration(ThreadCalibration());
    std::string why;
    if (!ExportZFlagFile(ZFlags, calib, name.toStdString(), why))
        TellFlagFileNotWritten(this, name.toStdString(), why);
}

void TZahvatSetup::ImportFromFile(const QString &fileName)
{
    if (Writing())
        return;
    // The question comes before the file is chosen, and only if there are flags to lose.
    if (ZFlags.Count() > 0 &&
        !ShowOkDialog(this, "Текущие флаги\nбудут удалены...\nПродолжить ?...", "Внимание"))
        return;
    QString name = fileName;
    if (name.isEmpty())
        name = ChooseImportFile ? ChooseImportFile()
                                : QFileDialog::getOpenFileName(this, {}, {}, U("Настройки захватчика (*.zflag)"));
    if (name.isEmpty())
        return;
    std::vector<ZFLAG_RECORD> records;
    std::string why;
    // The file is read completely into records before the flags are touched, so an unreadable file
    // leaves the current set in place.
    if (!ReadZFlagFile(name.toStdString(), records, why)) {
        ShowErrorBox(this, why, "Ошибка");
        return;
    }
    ReplaceZFlags(ZFlags, this, records);
    // Child widgets created after their parent is on the screen stay hidden until they are shown
    // explicitly.
    for (int i = 0; i < ZFlags.Count(); ++i)
        ZFlags.Get(i)->show();
    RepaintAll();
}

// Returns true after a finished export. Without a connection it returns false and says nothing;
// with withMessages false it passes no parent window and omits the success box.
bool TZahvatSetup::ExportToDatabase(bool withMessages)
{
    if (!DbIsConnected(Db))
        return false;
    if (!ExportZFlagsToDb(Db, ZFlagRecords(ZFlags), ZFlags.MTime, withMessages ? this : nullptr))
        return false;
    if (withMessages)
        ShowInfoBox(this, ZFlagsExported, "ОК");
    return true;
}

void TZahvatSetup::ImportFromDatabase()
{
    if (Writing())
        return;
    if (!DbIsConnected(Db))
        return;
    std::vector<ZFLAG_RECORD> records;
    if (!ReadZFlagsFromDb(Db, records, this))
        return;
    // An empty table is reported as an error and the current flags are kept, so importing it
    // cannot wipe them.
    if (records.empty()) {
        ShowErrorBox(this, ZFlagsTableEmpty, "Ошибка");
        return;
    }
    // Asked after the read succeeded, and skipped when there are no flags, so the offer in
    // LoadFlags does not lead to a second question.
    if (ZFlags.Count() > 0 &&
        !ShowOkDialog(this, "Текущие флаги\nбудут удалены...\nПродолжить ?...", "Внимание"))
        return;
    ReplaceZFlags(ZFlags, this, records);
    for (int i = 0; i < ZFlags.Count(); ++i)
        ZFlags.Get(i)->show();
    RepaintAll();
}

// ---- drawing

void TZahvatSetup::PaintWarehouse(QPainter &p)
{
    const SETUP_PARAMS &setup = Warehouse.Setup();
    // The lowest 20 px are kept for the special zones: with the strip 93 px high, the storage
    // places fill y 0 to 73 and the zones y 72 to 89.
    const int h = PaintBoxWh->height(), b = h - 20, w = setup.PaletaSize.y;
    // The texts stand 14 px apart over the cargo, and a zone's text in its 17 px box:
    // the strip's font is one whose lines fit that pitch, whatever the window's font.
    p.setFont(FontForLineHeight(PaintBoxWh->font(), 14));
    // The boxes as the canvas draws them: right and bottom edges exclusive, so a zone's
    // box meets the cargo above it on one shared line instead of covering its edge.
    auto box = [&](int x1, int y1, int x2, int y2, const QColor &line, const QColor &fill) {
        FloorRect(p, x1, y1, x2, y2, fill, line, 1);
    };
    // Green when a flag exists for the stop, red when it is missing, so the strip shows at a
    // glance which flags are still to be made.
    auto stopText = [&](int x, int y, const QString &text, int stop) {
        p.setPen(ZFlags.HasStop(stop) ? Green : QColor(Qt::red));
        p.drawText(x, y + p.fontMetrics().ascent(), text + QString::number(stop));
    };
    int x = setup.DistY1 + Origin;
    // Ends at the last place or at the right edge of the window, whichever comes first; places
    // further right would not be visible.
    for (int c = 0; c < Warehouse.Size.y && x < width(); ++c, x += w) {
        box(x, 0, x + w, b, QColor(128, 128, 128), QColor(230, 230, 230));
        // Centres the cargo in its place: with a pitch of 120 and a cargo of 100, 10 px stay free
        // on either side.
        const int d = (w - setup.CargoHeight) / 2;
        box(x + d, 62, x + w - d, b, Qt::black, QColor(216, 216, 216));
        p.setPen(Qt::black);
        p.drawText(x + 4, 2 + p.fontMetrics().ascent(), U("Место ") + QString::number(c + 1));
        // The three stops of a place, numbered 0 to 2 in GetStopY, are stacked upwards from the
        // bottom: with b at 73 their texts start at y 47, 33 and 19.
        stopText(x + 4, b - 26, U("Э1: "), Warehouse.GetStopY(c, 0));
        stopText(x + 4, b - 40, U("Э2: "), Warehouse.GetStopY(c, 1));
        stopText(x + 4, b - 54, U("Э3: "), Warehouse.GetStopY(c, 2));
    }
    box(Origin, 0, Origin + setup.DistY1, b, Qt::black, QColor(230, 230, 230));
    // Stop 0 is the carrier, which stands in front of the first storage place. EditProfile treats
    // the same number as the emergency return.
    stopText(54, b - 16, U("Носитель: "), 0);
    // Draws a zone below the places, one pallet size wide, starting at its position. Its stop text
    // is coloured by the same rule as the others.
    auto special = [&](int pos, const QString &text, int stop) {
        const int sx = pos + Origin;
        box(sx, b - 1, sx + w, h - 4, Qt::black, QColor(216, 216, 216));
        stopText(sx + 4, b, text, stop);
    };
    special(setup.DistYLoading, U(setup.UseLoading2 ? "Погрузка 1: " : "Погрузка: "), Warehouse.LoadingStopY);
    if (setup.UseLoading2)
        special(setup.DistYLoading2, U("Погрузка 2: "), Warehouse.Loading2StopY);
    if (setup.UseRaspak)
        special(setup.DistYRaspakArea, U("Распак: "), Warehouse.RaspakStopY);
}

// Null without a selected flag, so callers must check. The pointer leads into the flag's own
// profile: writing through it changes the flag, and it is valid only as long as that flag exists.
// Box 3 gives GetProfile.Left.
PROFILE_HALF *TZahvatSetup::HalfOfBox(int box) const
{
    TFrameZFlag *g = ZFlags.GetSelected();
    if (g == nullptr)
        return nullptr;
    MOTION_PROFILE &p = box < 2 ? g->PutProfile : g->GetProfile;
    return box % 2 == 0 ? &p.Right : &p.Left;
}

void TZahvatSetup::PaintBoxOf(int box, QPainter &p)
{
    TPaintBox *b = Boxes[box];
    ClearBox(p, b->rect());
    if (PROFILE_HALF *h = HalfOfBox(box)) {
        const int hh = b->height();
        auto zone = [&](double from, double to, const QColor &fill) {
            p.setPen(Qt::black);
            p.setBrush(fill);
            p.drawRect(QRect(QPoint(static_cast<int>(std::trunc(from)), 0),
                             QPoint(static_cast<int>(std::trunc(to)), hh - 1)));
        };
        const QColor yellow(255, 255, 159), green(179, 255, 179);
        // The halves store their points differently. On the right they are distances before the
        // flag: with the flag at 500, Temp 100 and Slow 40, the yellow zone lies between x 400 and
        // 461. On the left they are positions themselves, so the same numbers put yellow between
        // 40 and 101.
        if (box % 2 == 0) {
            const int P = ZFlags.GetSelected()->Pos;
            zone(P - h->Slow.Pos + 1, P - h->Temp.Pos, yellow);
            zone(P - h->Stop.Pos + 1, P - h->Slow.Pos, green);
        } else {
            zone(h->Slow.Pos, h->Temp.Pos + 1, yellow);
            zone(h->Stop.Pos, h->Slow.Pos + 1, green);
        }
    }
    // Drawn last, so that the ticks and numbers stay visible over the coloured zones.
    DrawRuler(p, b->width(), b->height());
}

void TZahvatSetup::ShowSelectedProfile()
{
    for (TPaintBox *b : Boxes)
        b->update();
    // Without a selection the labels and chain pictures are hidden. The same test guards HalfOfBox
    // below, whose result is dereferenced unchecked.
    const bool selected = ZFlags.GetSelected() != nullptr;
    for (int i = 0; i < 12; ++i) {
        StaticTexts[i]->setVisible(selected);
        if (i < 4)
            ChainImages[i]->setVisible(selected);
        if (selected)
            ShowPointText(StaticTexts[i], Q(ProfilePointText(PointOf(*HalfOfBox(Labels[i].box), Labels[i].point))));
    }
}

void TZahvatSetup::ShowPointText(QLabel *label, const QString &text)
{
    // Its unit is never cut off: the readout grows into its slot as far as the text needs,
    // and only a text wider still is written smaller.
    label->setText(text);
    // Goes back to the window's font first, because an earlier, longer text may have left a
    // smaller one on the label and the width must be measured at normal size.
    label->setFont(font());
    const int frame = label->width() - label->contentsRect().width() + 2 * label->margin();
    const int need = label->fontMetrics().horizontalAdvance(text) + frame;
    // The width stays between 92 and 98 px, which leaves 2 px to the next slot. A text needing 96
    // gets 96; one needing 110 gets 98 and is then written smaller.
    label->setFixedWidth(std::clamp(need, PointLabelWidth, PointLabelSlot - 2));
    FitTextToWidth(label);
}

// Starts a drag if x is near the Slow or Temp point of the selected flag's half, and returns
// whether it did. It records the target, the half and the flag position for DropPoint; the profile
// itself does not change yet.
bool TZahvatSetup::GrabPoint(int box, int x)
{
    PointDragMode = 0;
    if (Writing())
        return false;
    PointDragTarget = nullptr;
    PROFILE_HALF *h = HalfOfBox(box);
    if (h == nullptr)
        return false;
    const int P = ZFlags.GetSelected()->Pos;
    // DropPoint calculates with the flag position remembered here, not with the position at the
    // moment of the drop.
    PointDragFlagPos = P;
    const bool right = box % 2 == 0;
    const int xs =
        right ? static_cast<int>(std::trunc(P - h->Slow.Pos + 1)) : static_cast<int>(std::trunc(h->Slow.Pos));
    const int xt = right ? static_cast<int>(std::trunc(P - h->Temp.Pos + 1))
                         : static_cast<int>(std::trunc(h->Temp.Pos + 1));
    // The limits are exclusive, so a point at 461 is caught from 458 to 464. Slow is tested first
    // and wins where both points lie close together.
    if (xs - 4 < x && x < xs + 4) {
        PointDragStart = xs;
        PointDragTarget = &h->Slow.Pos;
    } else if (xt - 4 < x && x < xt + 4) {
        PointDragStart = xt;
        PointDragTarget = &h->Temp.Pos;
    } else {
        return false;
    }
    // 1 stands for the right half with distances from the flag, 2 for the left half with plain
    // positions; 0 means that no drag is running.
    PointDragMode = right ? 1 : 2;
    PointDragHalf = h;
    // Kept so that DropPoint asks about the order of the points only in a half that this stop
    // uses.
    PointDragHalfUsed = ProfileHalfUsed(ZFlags.GetSelected()->Stop, box >= 2, right);
    // The marker is 16 px wide, so 8 px to the left centres it on the point. It is a child of the
    // window, hence the box's own offset is added.
    ImageMove->move(Boxes[box]->x() + PointDragStart - 8, Boxes[box]->y() + 2);
    ImageMove->raise();
    StaticTextMove->raise();
    ImageMove->show();
    return true;
}

void TZahvatSetup::MovePoint(int box, int x)
{
    if (PointDragMode == 0)
        return;
    // The x of the box becomes a window x for the marker and the readout, while the readout shows
    // the x itself, because that is the position in centimetres. The profile stays untouched until
    // the drop.
    const int windowX = Boxes[box]->x() + x;
    ImageMove->move(windowX - 8, ImageMove->y());
    StaticTextMove->setText(QString(" %1 ").arg(x));
    StaticTextMove->adjustSize();
    StaticTextMove->move(windowX - StaticTextMove->width() / 2, ImageMove->y() - StaticTextMove->height() - 1);
    StaticTextMove->show();
}

void TZahvatSetup::DropPoint(int c)
{
    if (PointDragTarget != nullptr) {
        const double before = *PointDragTarget;
        // On the right half the distance to the flag is stored: a drop at 440 with the flag at 500
        // gives 60. A drop on or beyond the flag is ignored.
        if (PointDragMode == 1) {
            const int d = PointDragFlagPos - c;
            if (d > 0)
                *PointDragTarget = d;
        } else if (PointDragMode == 2) {
            // On the left half the position is stored as it is and must lie strictly between 0 and
            // the flag. For a flag below 20 that range is so narrow that the check is waived.
            if (PointDragFlagPos < 20 || (0 < c && c < PointDragFlagPos))
                *PointDragTarget = c;
        }
        // Points dropped out of order stay only when the engineer says so.
        if (*PointDragTarget != before && PointDragHalf != nullptr && PointDragHalfUsed &&
            TempPastSlow(*PointDragHalf) && !ShowOkDialog(this, TempPastSlowQuestion, "Внимание"))
            *PointDragTarget = before;
    }
    // The drag ends here whether the new value was taken, refused or out of range; the boxes and
    // labels are then redrawn from the profile.
    PointDragHalf = nullptr;
    PointDragMode = 0;
    PointDragTarget = nullptr;
    ImageMove->hide();
    StaticTextMove->hide();
    ShowSelectedProfile();
}

void TZahvatSetup::pmShowLogClick()
{
    // The exchange log belongs to the main window and outlives this one.
    ShowFormLog(parentWidget() != nullptr ? parentWidget()->window() : nullptr);
}

// tag is the index into Labels. The speed and time shown come from the selected flag, and on
// acceptance they go to the flags ticked in the list.
void TZahvatSetup::EditPoint(int tag)
{
    if (Writing())
        return;
    TFrameZFlag *g = ZFlags.GetSelected();
    if (g == nullptr)
        return;
    FormEditF = new TFormEditF(this);
    TFormEditF &f = *FormEditF;
    // Row i of the list stands for flag i in ZFlags; writing back relies on this order. The
    // selected flag starts ticked, and unticking it leaves it unchanged.
    for (int i = 0; i < ZFlags.Count(); ++i) {
        auto *item = new QListWidgetItem(QString::number(ZFlags.Get(i)->Stop), f.CheckListBox1);
        item->setCheckState(ZFlags.Get(i) == g ? Qt::Checked : Qt::Unchecked);
    }
    const PointLabel &l = Labels[tag];
    f.setWindowTitle(U(l.caption));
    const PROFILE_POINT &point = PointOf(*HalfOfBox(l.box), l.point);
    f.SetSpeed(point.F);
    f.SetTime(point.Temp);
    if (ExecModal(f) == QDialog::Accepted) {
        for (int i = 0; i < f.CheckListBox1->count() && i < ZFlags.Count(); ++i) {
            if (f.CheckListBox1->item(i)->checkState() != Qt::Checked)
                continue;
            TFrameZFlag *flag = ZFlags.Get(i);
            MOTION_PROFILE &p = l.box < 2 ? flag->PutProfile : flag->GetProfile;
            PROFILE_POINT &target = PointOf(l.box % 2 == 0 ? p.Right : p.Left, l.point);
            // Speed and time are written, the point's position is not: it belongs to the single
            // flag and is changed by dragging or in the profile editor.
            target.F = f.GetSpeed();
            target.Temp = f.GetTime();
        }
    }
    delete FormEditF.data();
    ShowSelectedProfile();
}

void TZahvatSetup::EditProfile(bool get)
{
    if (Writing())
        return;
    TFrameZFlag *g = ZFlags.GetSelected();
    if (g == nullptr)
        return;
    ZUstEdit = new TZUstEdit(this);
    TZUstEdit &e = *ZUstEdit;
    e.SetFlagNumber(g->Stop);
    QString caption = U(get ? "Профиль движения захватчика \"ВЗЯТЬ ГРУЗ\""
                            : "Профиль движения захватчика \"ПОЛОЖИТЬ ГРУЗ\"");
    // For stop 0 the right half is marked as not used in both profiles, and the left half as well
    // for PUT. That leaves the left GET half, the return to the carrier.
    if (g->Stop == 0) {
        caption += U(" (Аварийный возврат на носитель)");
        e.FrameZProfileR->LabelNotUsed->show();
        if (!get)
            e.FrameZProfileL->LabelNotUsed->show();
    }
    e.setWindowTitle(caption);
    MOTION_PROFILE &profile = get ? g->GetProfile : g->PutProfile;
    for (TFrameZProfile *f : {e.FrameZProfileR, e.FrameZProfileL}) {
        f->Scene = ZProfileSceneOf(Warehouse.Setup(), Warehouse);
        f->FlagPos = g->Pos;
        f->FlagStop = g->Stop;
        f->IsGet = get;
    }
    // The frames work on copies of the halves, so cancelling the editor leaves the flag as it was;
    // both halves are copied back together after acceptance.
    e.FrameZProfileR->Half = profile.Right;
    e.FrameZProfileL->Half = profile.Left;
    // The chain picture replaces the one at Slow of the right half for GET and at Temp of the left
    // half for PUT, in line with the chain symbols beside boxes 2 and 1.
    if (get)
        e.FrameZProfileR->ImageSlow->setPixmap(e.FrameZProfileR->ImageSlowChain->pixmap());
    else
        e.FrameZProfileL->ImageTemp->setPixmap(e.FrameZProfileL->ImageTempChain->pixmap());
    // Comes after the scene, flag data and halves are set, because the view is built from them.
    e.FrameZProfileR->UpdateView();
    e.FrameZProfileL->UpdateView();
    if (ExecModal(e) == QDialog::Accepted) {
        profile.Right = e.FrameZProfileR->Half;
        profile.Left = e.FrameZProfileL->Half;
    }
    delete ZUstEdit.data();
    ShowSelectedProfile();
}

// Returning true keeps an event from the watched widget. Branches that merely observe fall through
// to the base class, so the widget still handles the event itself.
bool TZahvatSetup::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    // No return here: the panel must still receive its show or hide event.
    if ((watched == PanelSensors || watched == PanelError) && (type == QEvent::Show || type == QEvent::Hide))
        LayoutDeviceControls();
    if ((watched == sLabel1 && type == QEvent::MouseButtonDblClick) ||
        (watched == ImageChainTime && type == QEvent::MouseButtonPress)) {
        sLabel1DblClick();
        return true;
    }
    if ((watched == PanelError || watched == LabelError) && type == QEvent::MouseButtonDblClick) {
        BitBtnResetClick();
        return true;
    }
    if (watched == Image1 && type == QEvent::MouseButtonPress) {
        OpenCalibration(false);
        return true;
    }
    // A press on this status bar restarts the link statistics, provided there is a control thread;
    // the bar gets the press as well.
    if (watched == StatusBar2 && type == QEvent::MouseButtonPress && Car != nullptr)
        Car->ResetLinkStats();
    if (auto *l = qobject_cast<QLabel *>(watched); l != nullptr && l->property("tag").isValid()) {
        if (type == QEvent::MouseButtonPress) {
            EditPoint(l->property("tag").toInt());
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    for (int b = 0; b < 4; ++b) {
        if (watched != Boxes[b])
            continue;
        // Only mouse events are looked at: the box gets every other kind too.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            continue;
        auto *me = static_cast<QMouseEvent *>(event);
        const int x = static_cast<int>(me->position().x());
        // A left press on a box is consumed whether or not GrabPoint caught a point there.
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            GrabPoint(b, x);
            return true;
        }
        // While the button is held, Qt sends the moves to the box that was pressed, so b remains
        // the box of the drag even if the pointer leaves it.
        if (type == QEvent::MouseMove && PointDragMode != 0)
            MovePoint(b, x);
        if (type == QEvent::MouseMove && PointDragMode == 0) {
            PROFILE_HALF *h = HalfOfBox(b);
            bool near = false;
            if (h != nullptr) {
                const int P = ZFlags.GetSelected()->Pos;
                const bool right = b % 2 == 0;
                // The same formulas and the same reach of 4 px as in GrabPoint. They must be
                // changed together, or the resize cursor would promise a grab where a press finds
                // no point.
                const int xs = static_cast<int>(std::trunc(right ? P - h->Slow.Pos + 1 : h->Slow.Pos));
                const int xt = static_cast<int>(std::trunc(right ? P - h->Temp.Pos + 1 : h->Temp.Pos + 1));
                near = std::abs(x - xs) < 4 || std::abs(x - xt) < 4;
            }
            Boxes[b]->setCursor(near ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        if (type == QEvent::MouseButtonRelease && PointDragMode != 0) {
            DropPoint(x);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
