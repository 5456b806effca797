// The device half of the gripper set-up window: its controls, the poll, the hand drive
// and the chains with their dead-man counts, the manual commands, going to flags, the
// controller's queries and writing all flags. Every request goes through the control
// thread's argument fields and manual commands; the thread answers through the window's
// IGripperSetupWindow calls in the UI thread.
#include "base/color_line.h"
#include "base/progress.h"
#include "base/shape.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "control/lt_kalib.h"
#include "control/setpoint.h"
#include "base/pictures.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "devicesetup/countdown_bar.h"
#include "devicesetup/device_poll.h"
#include "devicesetup/gripper/zahvat_writing.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/paint_box.h"
#include "devicesetup/refusal_note.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
QString U(const char *text)
{
    return QString::fromUtf8(text);
}
QString U(const std::string &text)
{
    return QString::fromStdString(text);
}

const QColor Lime(0, 255, 0);
const QColor Silver(192, 192, 192);
const QColor Grey(128, 128, 128);
// Full scale of the chain bar. A run may be set to as many as 100 counts, so Timer1Timer caps what
// it shows: at count 35 the bar stays at 20.
constexpr int ChainBarMax = 20;
// Values compare as typed: a value that is not a number equals another such.
bool SameValue(double a, double b)
{
    // NaN is unequal to itself. Without the second half a refused flag holding such a value would
    // never match its remembered copy, and its go buttons would come back although nothing was
    // edited.
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool SamePoint(const PROFILE_POINT &a, const PROFILE_POINT &b)
{
    return SameValue(a.Pos, b.Pos) && SameValue(a.F, b.F) && a.Temp == b.Temp;
}

bool SameHalf(const PROFILE_HALF &a, const PROFILE_HALF &b)
{
    return SamePoint(a.Start, b.Start) && SamePoint(a.Temp, b.Temp) && SamePoint(a.Slow, b.Slow) &&
           SamePoint(a.Stop, b.Stop);
}

// Covers the same four parts that RecordOf copies, so an edit of the stop, the position or a
// profile point makes a refused flag count as changed.
bool SameFlag(const ZFLAG_RECORD &a, const ZFLAG_RECORD &b)
{
    return a.Stop == b.Stop && a.Pos == b.Pos && SameHalf(a.Get.Right, b.Get.Right) &&
           SameHalf(a.Get.Left, b.Get.Left) && SameHalf(a.Put.Right, b.Put.Right) && SameHalf(a.Put.Left, b.Put.Left);
}

ZFLAG_RECORD RecordOf(const TFrameZFlag &flag)
{
    return {flag.Stop, flag.Pos, flag.GetProfile, flag.PutProfile};
}

} // namespace

// The name is put into the thread's arguments before command 27 is posted; the other way round the
// thread could start on the name of an earlier query. The result is that of RunCommand.
bool PostGripperReadQuery(TCarThread &thread, const std::string &name)
{
    thread.Args.ReadName = name;
    return thread.RunCommand(27);
}

// Expects the three panels and the go, write and close buttons to exist already, since it only
// puts them into layouts and connects them. The timers and the registration with the control
// thread come last, when the widgets their handlers write to have been made.
void TZahvatSetup::BuildDeviceControls()
{
    // Two rows: the hand drive and the chains above, the commands below.
    auto *rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto *ctrl = new QHBoxLayout;
    auto *commands = new QHBoxLayout;
    rows->addLayout(ctrl);
    rows->addLayout(commands);
    refusal_ = new TRefusalNote(this, Panel1);
    LabelRefusal = refusal_->Label();
    rows->addWidget(LabelRefusal);
    auto *label1 = new QLabel(U("Управление захватчиком"), Panel1);
    label1->setObjectName("Label1");
    ctrl->addWidget(label1);
    // The helper below captures this pointer by reference. Setting it to the second row further
    // down sends the buttons made after that point there, so the order of the calls decides where
    // a button lands.
    QHBoxLayout *row = ctrl;
    auto button = [this, &row](const char *name, const char *text, const char *hint, void (TZahvatSetup::*slot)()) {
        auto *b = new QPushButton(U(text), Panel1);
        b->setObjectName(name);
        if (hint != nullptr)
            b->setToolTip(U(hint));
        // The slots take no argument; the lambda drops the checked flag that the clicked signal
        // carries.
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        row->addWidget(b);
        return b;
    };
    BitBtnLeft = button("BitBtnLeft", "<<", "Движение к носителю", &TZahvatSetup::BitBtnLeftClick);
    BitBtnZStop = button("BitBtnZStop", "СТОП", "Остановка моторов", &TZahvatSetup::BitBtnZStopClick);
    BitBtnRight = button("BitBtnRight", ">>", "Движение от носителя", &TZahvatSetup::BitBtnRightClick);
    for (QPushButton *b : {BitBtnLeft, BitBtnRight}) {
        b->setText(QString());
        b->setIcon(DirectionPicture(b == BitBtnRight));
        b->setIconSize(QSize(32, 16));
    }
    auto *drive = new QVBoxLayout;
    ProgressBarMotor = MakeCountdownBar(Panel1, "ProgressBarMotor", THandDrive::Ticks);
    ProgressBarMotor->setFixedHeight(8);
    drive->addWidget(ProgressBarMotor);
    TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setToolTip(U("Скорость движения захватчика"));
    // The slider counts tenths of a percent: 10 to 100 stand for 1 to 10%, and the start value 20
    // for 2%.
    TrackBar1->setRange(10, 100);
    TrackBar1->setPageStep(20);
    TrackBar1->setValue(20);
    TrackBar1->setMinimumWidth(100);
    connect(TrackBar1, &QSlider::valueChanged, this, &TZahvatSetup::TrackBar1Change);
    drive->addWidget(TrackBar1);
    ctrl->addLayout(drive);
    LabelF = new QLabel(U("0,0%"), Panel1);
    LabelF->setObjectName("LabelF");
    ctrl->addWidget(LabelF);
    // Called by hand, because the slider got its start value before its signal was connected;
    // otherwise the label would go on showing zero until the slider is moved.
    TrackBar1Change(TrackBar1->value());
    ShapeLed = new TShape(TShape::Circle, Panel1);
    ShapeLed->setObjectName("ShapeLed");
    ShapeLed->setFixedSize(17, 17);
    ShapeLed->SetBrushColor(Silver);
    ctrl->addWidget(ShapeLed);

    sLabel1 = new QLabel(U("Цепи"), Panel1);
    sLabel1->setObjectName("sLabel1");
    // A QLabel has no click signal, so the window has to watch the label's events through its own
    // filter.
    sLabel1->installEventFilter(this);
    ctrl->addWidget(sLabel1);
    ImageChainTime = new QLabel(Panel1);
    ImageChainTime->setPixmap(ClockPicture());
    ImageChainTime->setObjectName("ImageChainTime");
    ImageChainTime->setToolTip(U("Задать время работы цепей"));
    ImageChainTime->installEventFilter(this);
    ctrl->addWidget(ImageChainTime);
    BitBtnChainLeft =
        button("BitBtnChainLeft", "<", "Включить цепи ВЗЯТЬ ГРУЗ", &TZahvatSetup::BitBtnChainLeftClick);
    BitBtnStopChain = button("BitBtnStopChain", "■", "Остановить цепи", &TZahvatSetup::BitBtnStopChainClick);
    BitBtnChainRight =
        button("BitBtnChainRight", ">", "Включить цепи СБРОСИТЬ ГРУЗ", &TZahvatSetup::BitBtnChainRightClick);
    struct ChainButton {
        QPushButton *b;
        QPixmap pm;
    };
    for (const ChainButton &c : {ChainButton{BitBtnChainLeft, ChainRunPicture(true)},
                                 ChainButton{BitBtnStopChain, ChainPicture(false)},
                                 ChainButton{BitBtnChainRight, ChainRunPicture(false)}}) {
        c.b->setText(QString());
        c.b->setIcon(c.pm);
        c.b->setIconSize(c.pm.size());
    }
    ProgressBarChain = MakeCountdownBar(Panel1, "ProgressBarChain", ChainBarMax);
    ProgressBarChain->setFixedSize(40, 8);
    ctrl->addWidget(ProgressBarChain);
    ctrl->addStretch();
    row = commands;

    // The go buttons and the write were made with the editing half; they join the panel.
    BitBtnGoToFlagPut->setText(U("Положить груз"));
    BitBtnGoToFlagGet->setText(U("Взять груз"));
    connect(BitBtnGoToFlagPut, &QPushButton::clicked, this, &TZahvatSetup::BitBtnGoToFlagPutClick);
    connect(BitBtnGoToFlagGet, &QPushButton::clicked, this, &TZahvatSetup::BitBtnGoToFlagGetClick);
    commands->addWidget(BitBtnGoToFlagPut);
    commands->addWidget(BitBtnGoToFlagGet);
    BitBtnStop = button("BitBtnStop", "Остановить", "Остановить движение захватчика\nКнопка F2",
                        &TZahvatSetup::BitBtnStopClick);
    BitBtnReset = button("BitBtnReset", "Сброс ошибок", "Сбросить ошибки захватчика\nКнопка F4",
                         &TZahvatSetup::BitBtnResetClick);
    BitBtnResume = button("BitBtnResume", "Возобновить", "Возобновить движение захватчика\nпосле ошибки...",
                          &TZahvatSetup::mResumeClick);
    BitBtnBack = button("BitBtnBack", "Возврат", "Вернуть захватчик на носитель\nКнопка F3",
                        &TZahvatSetup::BitBtnBackClick);
    BitBtnWrite->setText(U("Записать настройки\nв захватчик"));
    BitBtnWrite->setToolTip(U("Записать все флаги в захватчик\nКнопка F12"));
    connect(BitBtnWrite, &QPushButton::clicked, this, &TZahvatSetup::BitBtnWriteClick);
    commands->addWidget(BitBtnWrite);
    commands->addStretch();
    commands->addWidget(BitBtnClose);

    auto *err = new QHBoxLayout(PanelError);
    err->setContentsMargins(4, 2, 4, 2);
    LabelError = new QLabel(U("Нет ошибки..."), PanelError);
    LabelError->setObjectName("LabelError");
    LabelError->installEventFilter(this);
    PanelError->installEventFilter(this);
    err->addWidget(LabelError, 1);
    sBitBtn1 = new QPushButton(U("Сброс ошибок"), PanelError);
    sBitBtn1->setObjectName("sBitBtn1");
    connect(sBitBtn1, &QPushButton::clicked, this, &TZahvatSetup::BitBtnResetClick);
    err->addWidget(sBitBtn1);

    auto *sens = new QHBoxLayout(PanelSensors);
    sens->setContentsMargins(4, 2, 4, 2);
    auto lamp = [this, sens](const char *name, const char *label, const char *hint) {
        auto *s = new TShape(TShape::Circle, PanelSensors);
        s->setObjectName(name);
        s->setFixedSize(17, 17);
        s->setToolTip(U(hint));
        s->SetBrushColor(Grey);
        sens->addWidget(s);
        sens->addWidget(new QLabel(U(label), PanelSensors));
        return s;
    };
    LedOnNositel = lamp("LedOnNositel", "На носителе", "Оптический датчик нахождения на носителе");
    LedVertical = lamp("LedVertical", "Передний вертик.",
                       "Оптический вертикальный датчик груза\nв передней части захватчика");
    LedHorizontal =
        lamp("LedHorizontal", "Горизонт.", "Датчик груза, расположенный в задней\nцентральной части захватчика");
    LedUzLeft = lamp("LedUzLeft", "УЗ левый", "Левый ультразвуковой датчик груза");
    LedUzRight = lamp("LedUzRight", "УЗ правый", "Правый ультразвуковой датчик груза");
    LedLtIsValid = lamp("LedLtIsValid", "Дальномер", "Датчик работоспособности дальномера захватчика");
    LedDrum = lamp("LedDrum", "Барабан", "Датчик вращения барабана захватчика");
    LedChain = lamp("LedChain", "Цепи", "Датчик вращения захватных цепей");
    sens->addStretch();

    StatusBar2 = MakeStatusBar("StatusBar2", StatusState, StatusError, StatusResult);
    StatusResult->setObjectName("StatusResult");
    StatusBar2->installEventFilter(this);
    StatusLink->setObjectName("StatusLink");
    StatusQuality->setObjectName("StatusQuality");

    Timer1 = new QTimer(this);
    // The beat on which the hand drive and the chains count. ChainRunTime is kept in units of the
    // same 100 ms, so the two have to be changed together.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TZahvatSetup::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(PollInterval);
    connect(Timer2, &QTimer::timeout, this, &TZahvatSetup::Timer2Timer);
    Timer1->start();
    Timer2->start();
    if (Car != nullptr) {
        registration_ =
            std::make_unique<WindowRegistration<IGripperSetupWindow>>(Car->Windows().ZahvatSetup, this);
        // A link that failed before is tried again for this window.
        Car->Reconnect();
    }
    UpdateDeviceButtons();
}

void TZahvatSetup::ShowSafetyRefusal(const std::string &reason)
{
    refusal_->Show(QString::fromStdString(reason));
}

// Places everything from the bottom edge upwards. In a window 600 high with a control panel of
// 100, that panel starts at 600 - 44 - 100 = 456, a shown error panel at 423 and the sensor panel
// above it at 393.
void TZahvatSetup::LayoutDeviceControls()
{
    const int w = width(), h = height();
    StatusBar1->setGeometry(0, h - 22, w, 22);
    StatusBar2->setGeometry(0, h - 44, w, 22);
    const int panel = Panel1->sizeHint().height();
    int top = h - 44 - panel;
    Panel1->setGeometry(0, top, w, panel);
    // The panels over the control panel stack up from it; a hidden one takes no room.
    if (PanelError->isVisibleTo(this)) {
        top -= 33;
        PanelError->setGeometry(0, top, w, 33);
    }
    // isVisibleTo rather than isVisible: it is also true for a panel that is not hidden itself
    // while the window is not on the screen yet, so a layout made before showing leaves room for
    // it.
    if (PanelSensors->isVisibleTo(this)) {
        top -= 30;
        PanelSensors->setGeometry(0, top, w, 30);
    }
    // The window is as tall as what it shows needs: the profile boxes, then the panels shown
    // right under them (taller, it would open an empty band over its panels). A panel shown
    // later makes it taller by the panel's height, a panel hidden shorter.
    const int fit = ContentBottom + (h - top);
    // With a height of 600 and top at 393 the panels take 207; a ContentBottom of 400 then gives a
    // fit of 607 and the window grows to it. A window taller than the fit needs no resize of its
    // own, as Qt shrinks a widget to its new maximum.
    if (maximumHeight() != fit)
        setMaximumHeight(fit);
    if (h < fit)
        resize(w, fit);
}

// Works out every enabled state afresh from the selection, the running write and the remembered
// refusal, so it can be called at any moment. Timer2Timer repeats it on each tick, which catches
// edits that do not call it themselves.
void TZahvatSetup::UpdateDeviceButtons()
{
    const TFrameZFlag *flag = ZFlags.GetSelected();
    const bool selected = flag != nullptr;
    const bool free = !Writing();
    // A refusal holds only for the same flag with the same values. Moving the refused flag from
    // 120 to 125 frees its go buttons at the next update; moving it back blocks them again, as
    // long as no other refusal has been remembered since.
    const bool refused = selected && flag->Id() == refusedFlag_ && SameFlag(RecordOf(*flag), refusedRecord_);
    BitBtnGoToFlagPut->setEnabled(selected && free && Car != nullptr && !refused);
    BitBtnGoToFlagGet->setEnabled(selected && free && Car != nullptr && !refused);
    ButtonEditPut->setEnabled(selected && free);
    ButtonEditGet->setEnabled(selected && free);
    for (QPushButton *b : {BitBtnLeft, BitBtnRight})
        b->setEnabled(free);
    // Stays enabled during a write on purpose of its handler: pressed then, it brings the open
    // progress window to the front and starts nothing.
    BitBtnWrite->setEnabled(Car != nullptr);
}

// FormToAdam is one pointer for the whole program, so its parent tells whose write is running. A
// write started from another set-up window leaves this one's controls free.
bool TZahvatSetup::Writing() const
{
    return !FormToAdam.isNull() && FormToAdam->parent() == this;
}

// True means that the key was taken here, whether or not its command could be run; false leaves
// the key to the caller.
bool TZahvatSetup::DeviceKey(int key)
{
    switch (key) {
    case Qt::Key_F2:
        // While the hand drive is counting, F2 brings it to rest with the drive's own ramp;
        // otherwise it posts the general stop, command 14.
        if (Drive.Countdown != 0)
            StopManualMove(THandDrive::StopRamp);
        else
            BitBtnStopClick();
        return true;
    case Qt::Key_F3:
        BitBtnBackClick();
        return true;
    case Qt::Key_F4:
        BitBtnResetClick();
        return true;
    case Qt::Key_F12:
        BitBtnWriteClick();
        return true;
    default:
        return false;
    }
}

// ---- poll ----

void TZahvatSetup::Timer2Timer()
{
    // The request is no more than a flag set for the control thread, so the tick does not wait for
    // the gripper; the answer comes later through ShowGripperState. An outstanding stop of the
    // drive or the chains is passed along with the shortest and the normal poll interval.
    DevicePollTick(Car, Car != nullptr ? static_cast<int>(Car->GripperAnswerRate) : 0,
                   [this] { Car->PollGripper = true; }, Drive.Stopping() || Chains.StopPending, MinPollInterval,
                   PollInterval, errorBlink_, {StatusQuality, ShapeLed, Timer2, StatusResult, PanelError, LabelError});
    // The drum chart is fed by the counter's reads.
    if (Car != nullptr && Car->Windows().FormDrumGraph.Get() != nullptr)
        PostGripperReadQuery(*Car, "DRUMCNT");
    UpdateDeviceButtons();
}

// Grey stands for no answer, lime for a set bit and the given colour for a clear one. The caller
// passes the masked value, such as 0x80, and not 0 or 1, so it must be tested against zero.
void TZahvatSetup::SetSensorLamp(TShape *lamp, uint16_t bit, bool answered, const QColor &clear) const
{
    lamp->SetBrushColor(!answered ? Grey : bit != 0 ? Lime : clear);
}

// Spreads the outcome of one poll over lamps, texts and panels. When ok is false, flags becomes 0
// and each lamp turns grey, so bits left in the state are not shown as readings in this window.
void TZahvatSetup::ShowGripperState(bool ok, const GRIPPER_STATE &state)
{
    // Told about failed polls as well; whether the drive stands is judged by HandDriveStands from
    // ok and the state together.
    Drive.DeviceReported(HandDriveStands(ok, state));
    const uint16_t flags = ok ? static_cast<uint16_t>(state.Flags) : 0;
    if (ok) {
        ShapeLed->SetBrushColor(Lime);
        // Through uint16_t the raw code arrives as 0 to 65535 even if the record holds it signed:
        // -1 would come out as 65535.
        UpdateLaserReading(static_cast<uint16_t>(state.Lt.rawCode), state.Lt.positionCm, state.Lt.speed);
        ShowLinkText(U("Захватчик на связи..."));
        const int e = state.Error;
        ShowErrorText(e);
        if (!FormZahInputs.isNull())
            FormZahInputs->ShowSensors(flags, true);
        ShowStateText(state.StateText());
        if (e != 0) {
            // An error opens the panel only while mShowPanelError is checked. The text is set in
            // either case, so it is right if the panel is shown later.
            PanelError->setVisible(mShowPanelError->isChecked());
            LabelError->setText(U(GripperErrorCodeText(e)));
        } else {
            PanelError->hide();
            LabelError->setText(U("Нет ошибки..."));
        }
    } else {
        ShapeLed->SetBrushColor(Qt::red);
        ShowLinkText(U("Захватчик недоступен..."));
        StatusError->setText(U("?"));
        if (!FormZahInputs.isNull())
            FormZahInputs->ShowSensors(state.Flags, false);
        // Without an answer it is unknown whether there is an error, so the panel closes and the
        // status bar shows a question mark instead of the last error.
        PanelError->hide();
    }
    SetSensorLamp(LedOnNositel, flags & 0x80, ok, Silver);
    SetSensorLamp(LedVertical, flags & 0x04, ok, Silver);
    SetSensorLamp(LedHorizontal, flags & 0x01, ok, Silver);
    SetSensorLamp(LedUzLeft, flags & 0x02, ok, Silver);
    SetSensorLamp(LedUzRight, flags & 0x40, ok, Silver);
    // A set bit means that the rangefinder works, so a clear one is shown red, where the other
    // lamps turn silver.
    SetSensorLamp(LedLtIsValid, flags & 0x10, ok, Qt::red);
    SetSensorLamp(LedDrum, flags & 0x08, ok, Silver);
    SetSensorLamp(LedChain, flags & 0x20, ok, Silver);
}

void TZahvatSetup::UpdateLaserReading(int rawCode, double position, double speed)
{
    // The fraction is cut off towards zero: 123.9 is shown as 123 cm, and 0.9 becomes 0, which
    // hides the laser lines.
    ShowLaserPosition(static_cast<int>(std::trunc(position)));
    if (TLtKalib *k = calibration_.Window(); k != nullptr) {
        // A raw code of 0 counts as no reading, and an open calibration window is told so instead
        // of being given the value.
        if (rawCode != 0)
            k->SetLiveReading(static_cast<uint16_t>(rawCode));
        else
            k->SetNoLiveReading();
    }
    // Nothing is passed on while no receiver is set; a speed of 150 goes out as 1.5.
    if (FeedVelocity)
        FeedVelocity(speed * 0.01);
}

// The two lines are made at the first reading and only moved, shown or hidden afterwards. One
// pixel stands for one centimetre, counted from x = 50, so 120 cm ends the bar at x = 170. At 0
// the lines are hidden, but the text still says 0.
void TZahvatSetup::ShowLaserPosition(int cm)
{
    if (LaserBar == nullptr) {
        LaserBar = new TColorLine(this);
        LaserBar->SetColor(Qt::red);
        LaserBar->SetPenWidth(3);
        LaserMark = new TColorLine(this);
        LaserMark->SetColor(Qt::red);
        LaserMark->SetPenWidth(1);
    }
    const int top = PaintBox1->y();
    if (cm != 0) {
        LaserBar->Set(50, top + 30, cm + 50, top + 30);
        LaserMark->Set(cm + 50, top + 1, cm + 50, top + 34);
        LaserBar->show();
        // The bar goes beneath the window's other widgets and the mark above them. This is done at
        // every reading, because a widget created later would otherwise lie over the mark.
        LaserBar->lower();
        LaserMark->show();
        LaserMark->raise();
    } else {
        LaserBar->hide();
        LaserMark->hide();
    }
    const QString text = QString::number(cm) + U(" см");
    LabelLaserPos->setText(text);
    LabelLaserPos->adjustSize();
    if (!FormZahInputs.isNull())
        FormZahInputs->FrameZahvatSensors->SetPosText(text);
}

void TZahvatSetup::ShowLinkText(const QString &text)
{
    StatusLink->setText(text);
}

void TZahvatSetup::ShowStateText(const std::string &text)
{
    StatusState->setText(U("Состояние захватчика: ") + U(text));
}

void TZahvatSetup::ShowErrorText(int code)
{
    StatusError->setText(code == 0 ? U("Нет ошибки") : U("Ошибка захватчика: ") + U(GripperErrorCodeText(code)));
}

// ---- hand drive and chains ----

void TZahvatSetup::TrackBar1Change(int position)
{
    LabelF->setText(QLocale().toString(position * 0.1, 'f', 1) + U("%"));
}

void TZahvatSetup::BitBtnRightClick()
{
    StartManualMove(TrackBar1->value() * 0.1, 1000);
}

void TZahvatSetup::BitBtnLeftClick()
{
    StartManualMove(-(TrackBar1->value() * 0.1), 1000);
}

void TZahvatSetup::StartManualMove(double speed, int rampMs)
{
    if (Writing())
        return;
    Drive.Move(speed, rampMs);
    // With the focus on the stop button, the space bar is enough to stop the drive.
    BitBtnZStop->setFocus();
}

void TZahvatSetup::StopManualMove(int rampMs)
{
    Drive.Stop(rampMs);
    // A stop still pending right after Stop was not taken by the thread, and its reason goes into
    // the status bar. The progress bar is hidden either way.
    if (Drive.StopPending && Car != nullptr)
        StatusResult->setText(U("Команда остановки не принята: ") + U(Car->GetCommandResult()));
    ProgressBarMotor->hide();
}

void TZahvatSetup::BitBtnZStopClick()
{
    StopManualMove(THandDrive::StopRamp);
}

void TZahvatSetup::Timer1Timer()
{
    // Tick moves the count on and returns how far the run has come; a negative result means that
    // there is nothing to show. Calling it from a second place would make the count run too fast.
    const int elapsed = Drive.Tick();
    ProgressBarMotor->setVisible(elapsed >= 0);
    if (elapsed >= 0)
        ProgressBarMotor->setValue(elapsed);
    const int chain = Chains.Tick();
    ProgressBarChain->setVisible(chain >= 0);
    if (chain >= 0)
        ProgressBarChain->setValue(std::min(chain, ChainBarMax));
}

// Command 22 sets the chains going, and Chains.Start opens the count that bounds the run: a
// ChainRunTime of 30 stands for 3 s. The opposite direction differs only in its command, 24.
void TZahvatSetup::BitBtnChainLeftClick()
{
    if (Car != nullptr)
        Car->RunCommand(22);
    Chains.Start(ChainRunTime);
}

void TZahvatSetup::BitBtnChainRightClick()
{
    if (Car != nullptr)
        Car->RunCommand(24);
    Chains.Start(ChainRunTime);
}

void TZahvatSetup::BitBtnStopChainClick()
{
    Chains.Stop();
    ProgressBarChain->hide();
}

// The time is offered in milliseconds but kept in hundreds of them, so 30 appears as 3000.
// Cancelling the box leaves the run time as it was.
void TZahvatSetup::sLabel1DblClick()
{
    std::string text = std::to_string(ChainRunTime * 100);
    if (InputText(this, "Время работы цепей", "Введите значение [мс]", text))
        SetChainRunTimeText(text);
}

void TZahvatSetup::SetChainRunTimeText(const std::string &text)
{
    // The division drops the remainder and the clamp keeps the result between 0.1 and 10 s: 2550
    // gives 25, 50 gives 0 and so 1, 20000 gives 100. A run time of zero cannot arise here.
    ChainRunTime = std::clamp(AnsiToInt(text) / 100, 1, 100);
}

// ---- manual commands ----

void TZahvatSetup::BitBtnStopClick()
{
    // The hand drive's count is cleared only when the thread has taken the stop. If the command is
    // refused, the count and its bar go on as before.
    if (Car != nullptr && Car->RunCommand(14)) {
        Drive.Countdown = 0;
        ProgressBarMotor->hide();
    }
}

void TZahvatSetup::BitBtnResetClick()
{
    if (Car != nullptr)
        Car->RunCommand(19);
}

void TZahvatSetup::BitBtnBackClick()
{
    if (Car != nullptr)
        Car->RunCommand(21);
}

void TZahvatSetup::mResumeClick()
{
    if (Car != nullptr)
        Car->RunCommand(26);
}

// Prefers the control thread's calibration; without a thread it takes the one in the gripper's
// record, and a default one when there is no record either.
LT_CALIB TZahvatSetup::ThreadCalibration() const
{
    if (Car == nullptr)
        return Gripper != nullptr ? Gripper->Lt : LT_CALIB();
    // The thread's records are locked while the calibration is copied. The return value is made
    // before hold is destroyed, so the caller gets a copy of its own and needs no lock to use it.
    auto hold = Car->RecordsLock();
    return Car->Zahvat.Lt;
}

void TZahvatSetup::OpenCalibration(bool fromMenu)
{
    // The test for a thread must come first, because Open is handed the thread and its
    // calibration. The caption is given only when the call comes from the menu.
    if (Car == nullptr ||
        !calibration_.Open(this, *Car, Car->Zahvat.Lt, fromMenu ? "Калибровка лазерного дальномера захватчика" : nullptr))
        return;
    if (fromMenu)
        RepaintAll();
}

// Fetches the calibration at each call, so a setpoint built after a new calibration already uses
// it. False means that the flag gives no setpoint; GoToFlag treats that as a refusal.
bool TZahvatSetup::BuildFlagSetpoint(const ZFLAG_RECORD &flag, SETPOINT_RECORD &record, bool get,
                                     int &position) const
{
    return BuildZFlagSetpoint(flag, get, ThreadCalibration(), record, position);
}

void TZahvatSetup::GoToFlag(bool get)
{
    const TFrameZFlag *flag = ZFlags.GetSelected();
    if (flag == nullptr) {
        BitBtnGoToFlagPut->setEnabled(false);
        BitBtnGoToFlagGet->setEnabled(false);
        return;
    }
    // Asked before anything is built, since BuildFlagSetpoint writes straight into the thread's
    // argument fields, which a command still under way may be using.
    if (Writing() || Car == nullptr || !Car->CanRunCommand())
        return;
    // The values tried are copied once, so that what is remembered after a refusal is exactly what
    // was refused.
    const ZFLAG_RECORD one = RecordOf(*flag);
    if (BuildFlagSetpoint(one, Car->Args.Setpoint, get, Car->Args.SetpointFlagPos)) {
        Car->RunCommand(16);
        return;
    }
    // No command is posted for a refused flag. Its id and values are kept, and UpdateDeviceButtons
    // then disables the go buttons until the flag is edited or another one is selected.
    refusedFlag_ = flag->Id();
    refusedRecord_ = one;
    UpdateDeviceButtons();
}

void TZahvatSetup::BitBtnGoToFlagPutClick()
{
    GoToFlag(false);
}

void TZahvatSetup::BitBtnGoToFlagGetClick()
{
    GoToFlag(true);
}

// ---- the controller's queries ----

void TZahvatSetup::mResetCountClick()
{
    // A window that still exists is used again; the pointer is null once it has been deleted. It
    // is shown before command 23 goes out, so there is a window for the answer.
    if (FormResetCounter.isNull())
        FormResetCounter = new TFormResetCounter(this);
    FormResetCounter->setWindowTitle(U("Количество перезапусков захватчика"));
    FormResetCounter->show();
    if (Car != nullptr)
        Car->RunCommand(23);
}

namespace
{
// Three queries share this one window, so the caption has to say which value is meant. Callers
// show it first and post their query afterwards.
void ShowVersionWindow(QWidget *owner, const char *caption)
{
    if (FormVersion.isNull())
        FormVersion = new TFormVersion(owner);
    FormVersion->setWindowTitle(U(caption));
    FormVersion->show();
}
} // namespace

void TZahvatSetup::mVerClick()
{
    ShowVersionWindow(this, "Версия ПО захватчика...");
    if (Car != nullptr)
        Car->RunCommand(25);
}

void TZahvatSetup::mReadDrumPorogClick()
{
    ShowVersionWindow(this, "Интервал проверки барабана...");
    if (Car != nullptr)
        PostGripperReadQuery(*Car, "DRUMPOROG");
}

void TZahvatSetup::mReadDrumCntClick()
{
    ShowVersionWindow(this, "Счётчик вращения барабана...");
    if (Car != nullptr)
        PostGripperReadQuery(*Car, "DRUMCNT");
}

void TZahvatSetup::mQClick()
{
    if (FormQ.isNull())
        FormQ = new TFormQ(this);
    FormQ->SetInterval(PollInterval);
    FormQ->show();
}

// ---- writing all flags ----

void TZahvatSetup::BitBtnWriteClick()
{
    if (RaiseOpenWriteProgress())
        return;
    // Taken once, before the checks: the set that the questions are asked about is the very set
    // that gets written.
    std::vector<ZFLAG_RECORD> set = ZFlagRecords(ZFlags);
    if (!ConfirmWriteChecks(this, GripperWriteChecks(Warehouse, set), "Сообщение"))
        return;
    // Read now, because set is moved from further down and its size cannot be relied on after
    // that, while the count is needed once more for the thread.
    const int count = static_cast<int>(set.size());
    TFormToAdam *progress = OpenWriteProgress(this, "Запись флагов в захватчик...", "Запись настроек в захватчик",
                                              count, &TFormToAdam::ImageZahvat);
    // Editing and the drive wait for the write; they are free again once its window is gone.
    connect(progress, &QDialog::finished, this, [this] { QTimer::singleShot(0, this, [this] { UpdateDeviceButtons(); }); });
    // Covers a window deleted without being closed as a dialog. The update after finished is put
    // off by a zero timer, because during that signal FormToAdam may still point to the window and
    // Writing() would still say true.
    connect(progress, &QObject::destroyed, this, [this] { UpdateDeviceButtons(); });
    // The gripper and the database get this set, whatever is edited while the write runs.
    WriteSet = std::move(set);
    // Has to follow OpenWriteProgress: only with the progress window in place does Writing() hold,
    // and the go, edit and drive buttons are disabled.
    UpdateDeviceButtons();
    if (Car == nullptr)
        return;
    // Set before command 17 is posted, so that the thread finds the number of flags when it
    // starts.
    Car->Args.ProgressMax = count;
    if (!Car->RunCommand(17))
        StatusResult->setText(U(Car->GetCommandResult()));
}

// Serves the write from WriteSet and not from the strip, so edits made meanwhile do not get in.
// With three flags, indexes 0 to 2 return 1 and index 3 returns 0. The result tells only whether
// the index lies in the set.
int TZahvatSetup::GetFlagSetpoint(int index, SETPOINT_RECORD &record, bool get, int &flagPosCm)
{
    // Both outputs are reset first, so a call past the end does not leave the values of an earlier
    // flag behind.
    ClearSetpoint(record);
    flagPosCm = -1;
    if (index < 0 || index >= static_cast<int>(WriteSet.size()))
        return 0;
    BuildFlagSetpoint(WriteSet[static_cast<size_t>(index)], record, get, flagPosCm);
    return 1;
}

void TZahvatSetup::OnFlagsWritten()
{
    // One time stamp goes to the strip and to the export, so the two agree. The set exported is
    // the one that was written, which may differ by now from what the strip shows.
    const QDateTime now = QDateTime::currentDateTime();
    ZFlags.MTime = now;
    ExportZFlagsToDb(Db, WriteSet, now, nullptr);
}
