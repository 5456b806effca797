// The device half of the carrier set-up window: its controls, the poll, the hand drive,
// going to flags, writing all flags and the comparison with the controller's copy. Every
// request goes through the control thread's argument fields and manual commands; the
// thread answers through the window's ICarrierSetupWindow calls in the UI thread.
#include "base/fit_text.h"
#include "base/pictures.h"
#include "base/color_line.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/progress.h"
#include "base/shape.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "control/form_log.h"
#include "control/lt_kalib.h"
#include "control/setpoint.h"
#include "devicesetup/carrier/nosit_sensors.h"
#include "devicesetup/carrier/nositel_rules.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/carrier/nositel_writing.h"
#include "devicesetup/countdown_bar.h"
#include "devicesetup/device_poll.h"
#include "devicesetup/flag_writing.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/refusal_note.h"
#include "devicesetup/status_panels.h"
#include "model/warehouse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace
{
// The literals here hold UTF-8 Russian text, so they must go through this and not through a
// Latin-1 conversion.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}
QString U(const std::string &text)
{
    return QString::fromStdString(text);
}

constexpr int CarrierDrive = 1;
const QColor Lime(0, 255, 0);
const QColor Silver(192, 192, 192);
const QColor Grey(128, 128, 128);

// A sensor lamp with its name beside it (the name is also the lamp's hint).
TShape *Lamp(QWidget *parent, QBoxLayout *layout, const char *name, const char *caption)
{
    auto *s = new TShape(TShape::Circle, parent);
    s->setObjectName(name);
    s->setFixedSize(25, 25);
    s->setToolTip(U(caption));
    // Grey is also the colour ShowCarrierState gives without link, so the lamp claims nothing
    // before the first answer.
    s->SetBrushColor(Grey);
    layout->addWidget(s);
    auto *label = new QLabel(U(caption), parent);
    label->setObjectName(QString::fromLatin1(name) + "Caption");
    layout->addWidget(label);
    layout->addSpacing(12);
    return s;
}
} // namespace

// Needs PanelMain to exist already, since the rangefinder picture and its lines are placed on it.
// The rows join root in the order they appear in the window: error, sensors, controls, refusal
// note and the two status bars.
void TNositelSetup::BuildDeviceControls(QVBoxLayout *root)
{
    // The rangefinder over the ruler: its picture, its reading and the four lines.
    Image1 = new QLabel(PanelMain);
    Image1->setObjectName("Image1");
    Image1->setGeometry(2, 160, 48, 48);
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(RangefinderPicture(QSize(44, 44)));
    Image1->setToolTip(U("Дальномер носителя\nЩёлкните мышкой для калибровки..."));
    // A label has no click signal; the press is handled in DeviceEvent.
    Image1->installEventFilter(this);
    auto *caption = new QLabel(U("Дальномер"), PanelMain);
    caption->setObjectName("sLabelFX1");
    caption->setGeometry(2, 142, 60, 16);
    FitTextToWidth(caption);
    // ShowLaserPosition addresses the lines by index, so keep the order: red beam, red end mark,
    // magenta bar, magenta end mark.
    const struct {
        QColor colour;
        int width;
    } lines[4] = {{Qt::red, 3}, {Qt::red, 1}, {Qt::magenta, 3}, {Qt::magenta, 1}};
    for (int i = 0; i < 4; ++i) {
        LaserLines[i] = new TColorLine(PanelMain);
        LaserLines[i]->SetColor(lines[i].colour);
        LaserLines[i]->SetPenWidth(lines[i].width);
        LaserLines[i]->hide();
    }

    PanelError = new QWidget(this);
    PanelError->setObjectName("PanelError");
    PanelError->setFixedHeight(33);
    auto *err = new QHBoxLayout(PanelError);
    err->setContentsMargins(4, 2, 4, 2);
    LabelError = new QLabel(U("Нет ошибки..."), PanelError);
    LabelError->setObjectName("LabelError");
    err->addWidget(LabelError, 1);
    sBitBtn1 = new QPushButton(U("Сброс ошибок"), PanelError);
    sBitBtn1->setObjectName("sBitBtn1");
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { BitBtnResetClick(); });
    err->addWidget(sBitBtn1);
    // Both are watched because the label covers much of the panel, and a double click reaches the
    // widget under the mouse first.
    PanelError->installEventFilter(this);
    LabelError->installEventFilter(this);
    PanelError->hide();
    root->addWidget(PanelError);

    PanelSensors = new QWidget(this);
    PanelSensors->setObjectName("PanelSensors");
    PanelSensors->setFixedHeight(43);
    auto *sens = new QHBoxLayout(PanelSensors);
    ShapeSensorTO = Lamp(PanelSensors, sens, "ShapeSensorTO", "Датчик точной остановки");
    ShapeZahvat = Lamp(PanelSensors, sens, "ShapeZahvat", "Датчик нахождения захватчика на носителе");
    ShapeLiftOnFloor = Lamp(PanelSensors, sens, "ShapeLiftOnFloor", "Датчик наличия платформы подъёмника");
    ShapeLtIsOK = Lamp(PanelSensors, sens, "ShapeLtIsOK", "Дальномер в порядке");
    sens->addStretch();
    root->addWidget(PanelSensors);

    PanelCtrl = new QWidget(this);
    PanelCtrl->setObjectName("PanelCtrl");
    PanelCtrl->setFixedHeight(81);
    // Without this Qt would not paint the palette's Window colour on a child widget.
    PanelCtrl->setAutoFillBackground(true);
    QPalette pal = PanelCtrl->palette();
    pal.setColor(QPalette::Window, Silver);
    PanelCtrl->setPalette(pal);
    PopupMenu1 = new QMenu(this);
    pmShowLog = PopupMenu1->addAction(U("Показать протокол обмена"), this, [this] {
        ShowFormLog(window()->parentWidget() ? window()->parentWidget()->window() : nullptr);
    });
    pmVelocity = PopupMenu1->addAction(U("Скорость"), this, [this] {
        if (OpenVelocity)
            OpenVelocity(*this);
    });
    PanelCtrl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelCtrl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(PanelCtrl->mapToGlobal(at)); });
    auto *ctrl = new QHBoxLayout(PanelCtrl);
    auto *label1 = new QLabel(U("Управление носителем"), PanelCtrl);
    label1->setObjectName("Label1");
    ctrl->addWidget(label1);
    // Makes a control panel button and ties its click to a member function; a null hint means no
    // tooltip. The button is added to the row at once, so the order of the calls is the order on
    // screen.
    auto button = [this, ctrl](const char *name, const char *text, const char *hint,
                               void (TNositelSetup::*slot)()) {
        auto *b = new QPushButton(U(text), PanelCtrl);
        b->setObjectName(name);
        if (hint != nullptr)
            b->setToolTip(U(hint));
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        ctrl->addWidget(b);
        return b;
    };
    BitBtnLeft = button("BitBtnLeft", "<<", "Прямое управление моторами\nДвижение носителя к подъёмнику",
                        &TNositelSetup::BitBtnLeftClick);
    BitBtnNosStop = button("BitBtnNosStop", "СТОП", nullptr, &TNositelSetup::BitBtnNosStopClick);
    BitBtnRight = button("BitBtnRight", ">>", "Прямое управление моторами\nДвижение носителя от подъёмника",
                         &TNositelSetup::BitBtnRightClick);
    for (QPushButton *b : {BitBtnLeft, BitBtnRight}) {
        b->setText(QString());
        b->setIcon(DirectionPicture(b == BitBtnRight));
        b->setIconSize(QSize(32, 16));
    }
    auto *drive = new QVBoxLayout;
    ProgressBarMotor = MakeCountdownBar(PanelCtrl, "ProgressBarMotor", HandMoveTicks);
    ProgressBarMotor->setFixedHeight(8);
    drive->addWidget(ProgressBarMotor);
    TrackBar1 = new QSlider(Qt::Horizontal, PanelCtrl);
    TrackBar1->setObjectName("TrackBar1");
    // The slider counts tenths of a percent: 10 to 100 stands for 1.0% to 10.0%, and the starting
    // 20 for 2.0%.
    TrackBar1->setRange(10, 100);
    TrackBar1->setPageStep(20);
    TrackBar1->setTickInterval(10);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setValue(20);
    TrackBar1->setMinimumWidth(120);
    connect(TrackBar1, &QSlider::valueChanged, this, &TNositelSetup::TrackBar1Change);
    drive->addWidget(TrackBar1);
    ctrl->addLayout(drive);
    LabelF = new QLabel(U("0,0%"), PanelCtrl);
    LabelF->setObjectName("LabelF");
    ctrl->addWidget(LabelF);
    // Called by hand because setValue ran before the signal was connected, when LabelF did not
    // exist yet.
    TrackBar1Change(TrackBar1->value());
    ShapeLed = new TShape(TShape::Circle, PanelCtrl);
    ShapeLed->setObjectName("ShapeLed");
    ShapeLed->setFixedSize(17, 17);
    ShapeLed->SetBrushColor(Silver);
    ctrl->addWidget(ShapeLed);
    BitBtnGo = button("BitBtnGo", "  Поехали к флагу", nullptr, &TNositelSetup::BitBtnGoClick);
    // Disabled until a flag can be driven to; BitBtnGoClick disables it again when no flag is
    // selected or no setpoint can be built.
    BitBtnGo->setEnabled(false);
    BitBtnStopNosit =
        button("BitBtnStopNosit", "     Остановить", nullptr, &TNositelSetup::BitBtnStopNositClick);
    BitBtnReset = button("BitBtnReset", "  Сброс ошибок", nullptr, &TNositelSetup::BitBtnResetClick);
    ButtonWrite =
        button("ButtonWrite", "Записать настройки\nв носитель", nullptr, &TNositelSetup::ButtonWriteClick);
    ctrl->addStretch();
    ButtonClose = new QPushButton(U("Закрыть"), PanelCtrl);
    ButtonClose->setObjectName("ButtonClose");
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    ctrl->addWidget(ButtonClose);
    root->addWidget(PanelCtrl);

    refusal_ = new TRefusalNote(this, this);
    LabelRefusal = refusal_->Label();
    root->addWidget(LabelRefusal);

    // MakeStatusPanels hands the panels back through these arrays, so their sizes must match the
    // number of widths passed: three and four.
    QLabel *state[3], *link[4];
    StatusBar2 = MakeStatusPanels(this, "StatusBar2", {400, 300, 50}, state);
    StatusState = state[0];
    StatusError = state[1];
    StatusResult = state[2];
    StatusResult->setObjectName("StatusResult");
    StatusBar2->installEventFilter(this);
    root->addWidget(StatusBar2);
    StatusBar1 = MakeStatusPanels(this, "StatusBar1", {100, 300, 300, 50}, link);
    StatusTO = link[0];
    StatusTO->setText(U("ТО: "));
    StatusMissing = link[1];
    StatusMissing->setObjectName("StatusMissing");
    StatusLink = link[2];
    StatusLink->setObjectName("StatusLink");
    StatusQuality = link[3];
    StatusQuality->setObjectName("StatusQuality");
    root->addWidget(StatusBar1);

    // Timer1 advances the hand drive and its countdown bar every 100 ms; Timer2 asks for the
    // carrier's state. Their handlers use the widgets and the control thread pointer, which may be
    // null.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TNositelSetup::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(PollInterval);
    connect(Timer2, &QTimer::timeout, this, &TNositelSetup::Timer2Timer);
    Timer1->start();
    Timer2->start();
}

// True means the event is consumed. A press on the status bar resets the link statistics but still
// returns false, so the bar handles the press as usual.
bool TNositelSetup::DeviceEvent(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == PanelError || watched == LabelError)) {
        BitBtnResetClick();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == Image1) {
            OpenCalibration(false);
            return true;
        }
        if (watched == StatusBar2 && Car != nullptr)
            Car->ResetLinkStats();
    }
    return false;
}

// True tells the caller that the key belongs to this window, even when nothing could be done, for
// example without a control thread.
bool TNositelSetup::DeviceKey(int key)
{
    switch (key) {
    case Qt::Key_F2:
        // During a hand move F2 ramps the motor down through Drive, which tracks the stop;
        // otherwise it sends the same command 2 as the stop button of the flag run.
        if (Drive.Countdown != 0)
            StopManualMove(THandDrive::StopRamp);
        else if (Car != nullptr)
            Car->RunCommand(2);
        return true;
    case Qt::Key_F3:
        // The handler is called directly, which would bypass a disabled button, so its state is
        // tested here.
        if (BitBtnGo->isEnabled())
            BitBtnGoClick();
        return true;
    case Qt::Key_F4:
        if (Car != nullptr)
            Car->RunCommand(6);
        return true;
    case Qt::Key_F12:
        ButtonWriteClick();
        return true;
    default:
        return false;
    }
}

// ---- poll ----

void TNositelSetup::Timer2Timer()
{
    // The tick raises PollCarrier and does not wait; the answer comes later through
    // ShowCarrierState.
    DevicePollTick(Car, Car != nullptr ? static_cast<int>(Car->CarrierAnswerRate) : 0,
                   [this] { Car->PollCarrier = true; }, Drive.Stopping(), MinPollInterval, PollInterval,
                   errorBlink_, {StatusQuality, ShapeLed, Timer2, StatusResult, PanelError, LabelError});
}

// Takes the result of one poll. The hand drive is told first and also on a failed poll, with
// HandDriveStands judging from ok and the state whether the carrier stands. After a good answer
// everything is shown from state; after a failed one the readings are cleared and the lamps turn
// grey.
void TNositelSetup::ShowCarrierState(bool ok, const CARRIER_STATE &state)
{
    Drive.DeviceReported(HandDriveStands(ok, state));
    const uint8_t flags = state.Flags;
    if (ok) {
        ShapeLed->SetBrushColor(Lime);
        // The cast keeps the code within 0 to 65535 before it widens to int, so it cannot arrive
        // negative.
        UpdateLaserReading(static_cast<uint16_t>(state.Lt.rawCode), flags & CARRIER_STATE::FlagRangefinderOk,
                           state.Lt.positionCm, state.Lt.speed);
        ShowLinkText(U("Носитель на связи..."));
        const int e = state.Error;
        ShowErrorText(e);
        ShowStateText(state.StateText());
        // Off is plain silver for the exact stop, while the other three sensors turn red when off.
        ShapeSensorTO->SetBrushColor(flags & CARRIER_STATE::FlagExactStop ? Lime : Silver);
        ShapeZahvat->SetBrushColor(flags & CARRIER_STATE::FlagGripperHome ? Lime : QColor(Qt::red));
        ShapeLiftOnFloor->SetBrushColor(flags & CARRIER_STATE::FlagLiftPresent ? Lime : QColor(Qt::red));
        ShapeLtIsOK->SetBrushColor(flags & CARRIER_STATE::FlagRangefinderOk ? Lime : QColor(Qt::red));
        if (!FormNosInputs.isNull())
            FormNosInputs->ShowSensors(flags, true);
        if (e != 0) {
            PanelError->show();
            LabelError->setText(U(CarrierErrorCodeText(e)));
        } else {
            PanelError->hide();
            LabelError->setText(U("Нет ошибки..."));
        }
        return;
    }
    ShapeLed->SetBrushColor(Qt::red);
    // Zeros hide the laser lines, clear the live reading of an open calibration window and feed a
    // speed of 0.
    UpdateLaserReading(0, false, 0, 0);
    ShowLinkText(U("Носитель недоступен..."));
    StatusError->setText(U("?"));
    for (TShape *lamp : {ShapeSensorTO, ShapeZahvat, ShapeLiftOnFloor, ShapeLtIsOK})
        lamp->SetBrushColor(Grey);
    // The flags go along with link = false, so the window shows no sensor state from them and
    // keeps its last bits for the beep.
    if (!FormNosInputs.isNull())
        FormNosInputs->ShowSensors(flags, false);
    PanelError->hide();
}

// Position and raw code are judged separately: valid decides whether a distance is shown, while
// the calibration window gets any raw code but 0, even when valid is false.
void TNositelSetup::UpdateLaserReading(int rawCode, bool valid, double position, double speed)
{
    // Truncates to whole centimetres, so 123.9 gives 123. An invalid reading becomes 0, which
    // ShowLaserPosition takes as none; a valid 0.7 also ends up as 0.
    ShowLaserPosition(valid ? static_cast<int>(std::trunc(position)) : 0);
    if (TLtKalib *k = calibration_.Window(); k != nullptr) {
        if (rawCode != 0)
            k->SetLiveReading(static_cast<uint16_t>(rawCode));
        else
            k->SetNoLiveReading();
    }
    // The callback may be unset. It receives a hundredth of the reported speed: 150 becomes 1.5.
    if (FeedVelocity)
        FeedVelocity(speed * 0.01);
}

// Draws one pixel per centimetre, with the zero point at x = 50. For d = 200 the red beam runs
// from 50 to 250 and ends in a mark at 250; the magenta bar runs from 251 to 286 with its mark
// there. With d = 0 the lines and the exact stop label are hidden and ExactStop keeps its previous
// value.
void TNositelSetup::ShowLaserPosition(int d)
{
    const int top = PaintBox1->y();
    if (d != 0) {
        LaserLines[0]->Set(50, top + 30, d + 50, top + 30);
        LaserLines[1]->Set(d + 50, top + 1, d + 50, top + 34);
        LaserLines[2]->Set(d + 51, top + 30, d + 86, top + 30);
        LaserLines[3]->Set(d + 86, top + 1, d + 86, top + 34);
        for (TColorLine *line : LaserLines) {
            line->show();
            // Raised on each update so that the lines stay above sibling widgets on the panel.
            line->raise();
        }
        // The exact stop lies a fixed offset from the measured distance; both the ruler label and
        // the status bar show this sum.
        ExactStop = d + ExactStopOffset;
        StaticTexTO->setText(U(" ") + QString::number(ExactStop));
        StaticTexTO->adjustSize();
        StaticTexTO->move(d + 90, top + 22);
        StaticTexTO->show();
        StaticTexTO->raise();
        StatusTO->setText(U("ТО: ") + QString::number(ExactStop) + U(" см"));
    } else {
        for (TColorLine *line : LaserLines)
            line->hide();
        StaticTexTO->hide();
        StatusTO->setText(U("ТО: "));
    }
    const QString text = U(" ") + QString::number(d) + U(" см");
    LabelLaserPos->setText(text);
    if (!FormNosInputs.isNull())
        FormNosInputs->FrameNositSensors->SetPosText(text);
}

void TNositelSetup::ShowLinkText(const QString &text)
{
    StatusLink->setText(text);
}

void TNositelSetup::ShowStateText(const std::string &text)
{
    StatusState->setText(U("Состояние носителя: ") + U(text));
}

void TNositelSetup::ShowErrorText(int code)
{
    StatusError->setText(code == 0 ? U("Нет ошибки")
                                   : U("Ошибка носителя: ") + U(CarrierErrorCodeText(code)));
}

// ---- hand drive ----

void TNositelSetup::TrackBar1Change(int position)
{
    QLocale locale;
    // One decimal in the user's locale: 35 becomes 3.5%, with a comma where the locale uses one.
    LabelF->setText(locale.toString(position * 0.1, 'f', 1) + U("%"));
}

void TNositelSetup::BitBtnRightClick()
{
    // Positive speed drives away from the lift, negative towards it. Slider 20 gives 2.0 here and
    // -2.0 in BitBtnLeftClick.
    StartManualMove(TrackBar1->value() * 0.1, 1000);
}

void TNositelSetup::BitBtnLeftClick()
{
    StartManualMove(-(TrackBar1->value() * 0.1), 1000);
}

void TNositelSetup::StartManualMove(double speed, int rampMs)
{
    Drive.Move(speed, rampMs);
    // With the focus on the stop button, the space bar stops the carrier at once.
    BitBtnNosStop->setFocus();
}

void TNositelSetup::StopManualMove(int rampMs)
{
    Drive.Stop(rampMs);
    // StopPending still set after Stop means the command was not accepted, and the thread's reason
    // is shown. The bar is hidden either way.
    if (Drive.StopPending && Car != nullptr)
        StatusResult->setText(U("Команда остановки не принята: ") + U(Car->GetCommandResult()));
    ProgressBarMotor->hide();
}

void TNositelSetup::Timer1Timer()
{
    // A negative result means there is no hand move to show, which hides the bar.
    const int elapsed = Drive.Tick();
    ProgressBarMotor->setVisible(elapsed >= 0);
    if (elapsed >= 0)
        ProgressBarMotor->setValue(elapsed);
}

void TNositelSetup::BitBtnNosStopClick()
{
    StopManualMove(1500);
}

void TNositelSetup::BitBtnStopNositClick()
{
    // The countdown is cleared only when the command is accepted, so a refused stop leaves the
    // hand move tracked by Drive.
    if (Car != nullptr && Car->RunCommand(2)) {
        Drive.Countdown = 0;
        ProgressBarMotor->hide();
    }
}

void TNositelSetup::BitBtnResetClick()
{
    if (Car != nullptr)
        Car->RunCommand(6);
    Drive.Countdown = 0;
    ProgressBarMotor->hide();
}

// ---- going to flags ----

bool TNositelSetup::BuildFlagSetpoint(const TFrameNFlag *flag, SETPOINT_RECORD &record, int &position) const
{
    // The outputs are put into a defined state before the first return, so on a null flag or
    // thread the caller finds position -1 and a cleared record that holds just the drive address.
    ClearSetpoint(record);
    position = -1;
    SetSetpointDriveAddress(record, CarrierDrive);
    if (flag == nullptr || Car == nullptr)
        return false;
    // The flag is passed by itself, so the set needs just the profiles, taken from the window as
    // they are now, with unsaved edits.
    CARRIER_FLAG_SET set;
    set.Profiles = NProfiles.Snapshot();
    // The leading :: is needed because this member hides the free function of the same name.
    return ::BuildFlagSetpoint({flag->StopX, flag->Pos, flag->ProfileName}, set, ThreadCalibration(), record,
                               position);
}

void TNositelSetup::BitBtnGoClick()
{
    TFrameNFlag *flag = NFlags.GetSelected();
    if (flag == nullptr) {
        BitBtnGo->setEnabled(false);
        return;
    }
    // Checked before anything is built, because the setpoint is written straight into the argument
    // fields that the control thread reads for a command.
    if (Car == nullptr || !Car->CanRunCommand())
        return;
    // Command 4 goes out once the arguments are complete; a flag without a usable setpoint
    // disables the button instead.
    if (BuildFlagSetpoint(flag, Car->Args.Setpoint, Car->Args.SetpointFlagPos))
        Car->RunCommand(4);
    else
        BitBtnGo->setEnabled(false);
}

// Clears the mark first, so SelectFlag meets the flag unselected whether or not it was current
// before.
void TNositelSetup::SelectOnly(TFrameNFlag *flag)
{
    flag->Selected = false;
    flag->UpdateView();
    SelectFlag(flag);
}

void TNositelSetup::GoToFlag(TFrameNFlag *flag)
{
    // The list is asked before the frame is touched, so a pointer to a flag that has left the list
    // is not followed.
    if (flag == nullptr || !NFlags.Contains(flag))
        return;
    SelectOnly(flag);
    BitBtnGoClick();
}

void TNositelSetup::GoToFlashFlag(TFrameNFlag *flag)
{
    if (flag == nullptr || !NFlags.Contains(flag))
        return;
    SelectOnly(flag);
    if (Car == nullptr)
        return;
    // Unlike GoToFlag, this passes the stop number and builds no setpoint, so edits in this window
    // do not affect the run. The argument must be set before the command starts.
    Car->Args.FlagNo = flag->StopX;
    Car->RunCommand(9);
}

void TNositelSetup::RequestFlashCompare(TFrameNFlag *flag)
{
    if (flag == nullptr || !NFlags.Contains(flag))
        return;
    SelectOnly(flag);
    // Remembered so that CompareWithFlash can tell the answer to this request from one for another
    // stop.
    CompareStop = flag->StopX;
    if (Car == nullptr)
        return;
    Car->Args.FlagNo = flag->StopX;
    Car->RunCommand(10);
}

// Receives the flag read back from the controller. It is dropped when no comparison was requested
// or the stop differs: after a request for stop 12, an answer for 7 is ignored.
void TNositelSetup::CompareWithFlash(int flagNo, const SETPOINT_RECORD &readBack)
{
    if (CompareStop < 0 || flagNo != CompareStop)
        return;
    // By stop number: a flag deleted since the request is simply not found.
    const TFrameNFlag *flag = NFlags.FindByStop(flagNo);
    // Built from the flag as it is now, so edits made since the request take part in the
    // comparison.
    SETPOINT_RECORD mine;
    int position = -1;
    if (flag == nullptr || !BuildFlagSetpoint(flag, mine, position))
        return;
    // Empty when both setpoints agree. The text is captured by value because the box opens after
    // this function has returned; with the window as context, Qt drops the call if the window is
    // destroyed first.
    const std::string lines = SetpointDifferences(mine, readBack);
    // The box waits for the engineer; the control thread need not.
    QMetaObject::invokeMethod(
        this,
        [this, lines] {
            if (lines.empty())
                ShowInfoBox(this, "Флаг совпадает с флагом во FLASH..", "Сравнение флагов");
            else
                ShowErrorBox(this, lines, "Сравнение флагов");
        },
        Qt::QueuedConnection);
}

// ---- writing all flags ----

void TNositelSetup::ButtonWriteClick()
{
    // A write still open is brought forward instead of starting a second one, which would replace
    // WriteSet under the running write.
    if (RaiseOpenWriteProgress())
        return;
    // One copy is taken up front, so the checks, the confirmation and the write concern the same
    // flags. If the engineer declines, WriteSet stays as it was.
    CARRIER_FLAG_SET set = TakeFlagSet();
    const WRITE_CHECKS checks =
        FlagWriteChecks(Warehouse, set, FindSearchZoneClash(ZoneFlags(), Warehouse.Size.z));
    if (!ConfirmWriteChecks(this, checks, "Проверка"))
        return;
    // Counted before set is moved into WriteSet, after which its size can no longer be relied on.
    const int count = static_cast<int>(set.Flags.size());
    OpenWriteProgress(this, "Запись флагов в носитель...", "Запись настроек в носитель", count,
                      &TFormToAdam::ImageNositel);
    // The set the controller receives and the database then stores, whatever is edited
    // while the write runs.
    WriteSet = std::move(set);
    if (Car == nullptr)
        return;
    // The maximum is set before command 5 starts, and WriteSet is already filled, since
    // GetFlagSetpoint and GetFlagFrame serve the flags from it.
    Car->Args.ProgressMax = count;
    Car->RunCommand(5);
}

// Gives flag index of the set being written, with the profiles of that same set and not those now
// in the window. Returns 1 on success and 0 otherwise; an index outside 0 to count - 1 leaves a
// cleared record and position -1.
int TNositelSetup::GetFlagSetpoint(int index, SETPOINT_RECORD &record, int &flagPosCm)
{
    ClearSetpoint(record);
    flagPosCm = -1;
    if (index < 0 || index >= static_cast<int>(WriteSet.Flags.size()) || Car == nullptr)
        return 0;
    return ::BuildFlagSetpoint(WriteSet.Flags[static_cast<size_t>(index)], WriteSet, ThreadCalibration(),
                               record, flagPosCm)
               ? 1
               : 0;
}

// On false both outputs keep their old values, so the result must be tested first.
bool TNositelSetup::GetFlagFrame(int index, int &stop, std::string &profileName)
{
    if (index < 0 || index >= static_cast<int>(WriteSet.Flags.size()))
        return false;
    stop = WriteSet.Flags[static_cast<size_t>(index)].Stop;
    profileName = WriteSet.Flags[static_cast<size_t>(index)].ProfileName;
    return true;
}

void TNositelSetup::ShowSafetyRefusal(const std::string &reason)
{
    refusal_->Show(QString::fromStdString(reason));
}

void TNositelSetup::OnFlagsWritten()
{
    // The time is read once, so the live list and the written set carry the same stamp. The
    // database gets WriteSet, not the list, which may have been edited during the write.
    const QDateTime now = QDateTime::currentDateTime();
    NFlags.MTime = now;
    WriteSet.MTime = now;
    ExportSetToDatabase(WriteSet, false);
}

// ---- calibration ----

LT_CALIB TNositelSetup::ThreadCalibration() const
{
    // Without a thread the calibration is a default one. Otherwise it is copied while the records
    // lock is held, as the lock is released after the return value has been made, so the caller
    // works on its own copy.
    if (Car == nullptr)
        return LT_CALIB();
    auto hold = Car->RecordsLock();
    return Car->Nositel.Lt;
}

// A click on the rangefinder picture passes no title and redraws nothing afterwards. From the
// menu, a successful Open is followed by a repaint, a new count of missing flags and a fresh
// layout. Car is tested first because the other arguments dereference it.
void TNositelSetup::OpenCalibration(bool fromMenu)
{
    if (Car == nullptr ||
        !calibration_.Open(this, *Car, Car->Nositel.Lt, fromMenu ? "Калибровка лазерного дальномера носителя" : nullptr))
        return;
    if (fromMenu) {
        RepaintAll();
        ShowMissingFlagCount();
        ArrangeFlags();
    }
}
