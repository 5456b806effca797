/*
 * Runs the lift set-up dialog: clicks become numbered commands or inverter telegrams handed to the
 * car thread, and the lift's answers come back through ShowLiftState, ShowDriveAnswer and
 * OnSpeedsRead. One timer carries everything periodic: it requests the next poll, counts down the
 * dead-man of a direct move and steps the inverter job. The countdown, the job's state and the
 * last known lift state together decide whether the lift counts as stopped. Command arguments go
 * into the thread's Args before the command is posted. Closing the dialog stops a running move or
 * job first, then saves the settings.
 */
#include "devicesetup/lift/lift_setup.h"
#include "devicesetup/lift/lift_setup_look.h"

#include "base/error_catalogue.h"
#include "base/helpers.h"
#include "base/message_box.h"
#include "base/ini_file.h"
#include "base/ok_dialog.h"
#include "base/pictures.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "base/sig_box.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "control/adam_protocol.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "control/form_log.h"
#include "control/sew_telegram.h"
#include "control/unpacker_control.h"
#include "devicesetup/lift/lift_sensors.h"
#include "devicesetup/key_preview.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/refusal_note.h"
#include "devicesetup/status_panels.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "platform/ticks.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// Null while no set-up window exists.
QPointer<TLiftSetup> LiftSetup;

using namespace liftsetup;

namespace {

// The job's progress window: one per job, a new job closes the old one.
class JobView final : public ILiftDriveJobView
{
public:
    explicit JobView(QWidget *owner) : owner_(owner) {}
    // The window is also a Qt child of the owner. If Qt has deleted it already, the QPointer is
    // null and the delete does nothing.
    ~JobView() override { delete window_.data(); }
    void Open(int rows) override
    {
        if (window_)
            window_->close();
        window_ = new TFormProgress(owner_);
        FormProgress = window_;
        window_->setWindowTitle(U("Работа с преобразователем частоты"));
        // The range is the number of parameter rows, so SetPosition takes a row count and not a
        // percentage.
        window_->ProgressBar1->setRange(0, rows);
        window_->ProgressBar1->setValue(0);
        window_->show();
    }
    // Turns false when the window object is destroyed; a window that is merely hidden still
    // exists.
    bool Exists() const override { return !window_.isNull(); }
    bool BreakRequested() const override { return window_ && window_->Break; }
    void SetLabel1(const std::string &t) override
    {
        if (window_)
            window_->Label1->setText(QString::fromStdString(t));
    }
    void SetLabel2(const std::string &t) override
    {
        if (window_)
            window_->Label2->setText(QString::fromStdString(t));
    }
    void SetPosition(int p) override
    {
        if (window_)
            window_->ProgressBar1->setValue(p);
    }
    void Finish(const std::string &label1, const std::string &label2, bool good) override
    {
        // The window may be gone by the time the job ends; the verdict is then not shown here.
        if (!window_)
            return;
        window_->ProgressBar1->setValue(window_->ProgressBar1->maximum());
        window_->SetFinished();
        window_->Label1->setText(QString::fromStdString(label1));
        QFont f = window_->Label2->font();
        f.setBold(true);
        window_->Label2->setFont(f);
        window_->Label2->setStyleSheet(good ? "color: rgb(0,128,0)" : "color: rgb(255,0,0)");
        window_->Label2->setText(QString::fromStdString(label2));
    }
    // Null once the window has been destroyed, so the result must be tested before use.
    TFormProgress *Window() const { return window_; }

private:
    QWidget *owner_;
    QPointer<TFormProgress> window_;
};

} // namespace

std::string LiftErrorCodeText(int code)
{
    return GetErrorHeader(code);
}

// Knows two states only, on and off. The grey for a lost link is painted by SetLampNoLink.
void SetLiftLamp(TShape *lamp, bool on)
{
    lamp->SetBrushColor(on ? Lime : Silver);
}

// The thread, the settings, the set-up and the unpacker are borrowed and may be null, and those
// given must outlive the window. BuildWindow has to come first, since the hooks and the loading
// below use the widgets it makes.
TLiftSetup::TLiftSetup(QWidget *owner, TCarThread *thread, TFastIniFile *settings, SETUP_PARAMS *setup,
                       UNPACKER *unpacker)
    : QDialog(owner), thread_(thread), settings_(settings), setup_(setup), unpacker_(unpacker)
{
    setObjectName("LiftSetup");
    setWindowTitle(U("Настройка и проверка подъёмника"));
    setProperty("helpContext", 340);
    Clock = [] { return TickCountMs(); };
    ChooseFirmwareFile = [](QWidget *parent, const QString &start) {
        return QFileDialog::getOpenFileName(parent, QString(), start, U("Файл прошивки (*.EXE *.exe)"));
    };
    BuildWindow();
    jobView_ = std::make_unique<JobView>(this);
    DriveJob.View = jobView_.get();
    // Calls the window's Clock anew each time instead of copying it, so replacing Clock later
    // moves the job and the dead-man countdown together.
    DriveJob.Clock = [this] { return Clock(); };
    DriveJob.Send = [this](const std::string &hex) { PostMotor(hex); };
    DriveJob.Log = [this](const std::string &line) { ListBox1->addItem(QString::fromStdString(line)); };
    DriveJob.ClearLog = [this] { ListBox1->clear(); };
    // A stop asked for by the job takes the same path as the button, so it also ends a running
    // countdown.
    DriveJob.StopDrive = [this] { BitBtnMotorStopClick(); };

    // FormCreate
    new TKeyPreview(this, [this](QKeyEvent &e) { return WindowKey(e); });
    // Designed to show the signals, the shaft and its sensors whole; a smaller screen
    // scrolls them, with room for the title bar.
    ResizeToFitScreen(this, QSize(1000, 860));
    // Comes after the default size, which would otherwise overwrite the restored placement.
    RestoreFormPosition(this);
    if (thread_)
        thread_->Reconnect();
    LabelF->setText(SpeedText(TrackBar1->value()));
    LabelTemp->setText(RampText(TrackBarTemp->value()));
    LoadSettings();
    sPageControl1->setCurrentIndex(0);
    // The order must match signalsOf in ShowLiftState, which fills the strips by the same index.
    const char *strips[8] = {"Готовность", "Старт", "Выгрузка", "Контейнер", "Адрес 0", "Адрес 1", "Питание", "Авария"};
    for (int i = 0; i < 8; ++i)
        SigBoxes[i]->Name->setText(U(strips[i]));
    // Without an unpacker, inputs 11 and 12 are captioned as the safety sensors of floors 3 and 1.
    // With no set-up given the captions stay as built.
    if (setup_ && !setup_->UseRaspak) {
        InputCaption[11]->setText(U("Датчик безопасности эт.3"));
        InputCaption[12]->setText(U("Датчик безопасности эт.1"));
    }
    // Registered only now, with widgets and settings in place, because from here on the window can
    // be reached through the thread's window list.
    if (thread_)
        registration_ = std::make_unique<WindowRegistration<ILiftSetupWindow>>(thread_->Windows().LiftSetup, this);
    Timer1->start(PollInterval);
}

// The registration goes first, while the widgets it gives access to are still alive.
TLiftSetup::~TLiftSetup()
{
    registration_.reset();
    // The tool windows die with this window; their QPointers clear themselves.
    if (LiftSetup == this)
        LiftSetup = nullptr;
}
// ---- settings ----

void TLiftSetup::LoadSettings()
{
    // Without a settings file both readers return the default. The speed defaults are the same
    // numbers that ButtonUstStandartClick sets.
    auto read = [this](const char *key, double def) {
        return settings_ ? settings_->ReadFloat(Section, key, def) : def;
    };
    auto readInt = [this](const char *key, int def) { return settings_ ? settings_->ReadInteger(Section, key, def) : def; };
    RadioGroupUnload->SetItemIndex(readInt("RUnload", 0));
    RadioGroupMk->SetItemIndex(readInt("RMk", 0));
    RadioGroupAdr->SetItemIndex(readInt("RAdr", 0));
    SetSpeed(groups_[0], read("MoveFastF", 100.0), readInt("MoveFastTemp", 2000));
    SetSpeed(groups_[1], read("MoveSlowF", 5.0), readInt("MoveSlowTemp", 500));
    SetSpeed(groups_[2], read("MoveUltraSlowF", 2.0), readInt("MoveUltraSlowTemp", 100));
    // SetSpeed refreshes a label only when its slider moves, and turns the lamp red when it does.
    // This pass fills the labels in any case and sets the lamps to silver: values loaded from the
    // settings have not been compared with the lift.
    for (SpeedGroup &g : groups_) {
        g.speedLabel->setText(SpeedText(g.speed->value()));
        g.rampLabel->setText(RampText(g.ramp->value()));
        g.lamp->SetBrushColor(Silver);
    }
    if (settings_)
        EditUpdateName->setText(QString::fromStdString(settings_->ReadString(Section, "UpdateName", "")));
}

void TLiftSetup::SaveSettings()
{
    // The window position is saved even when there is no settings object.
    SaveFormPosition(this);
    if (!settings_)
        return;
    // The lock is held until the method returns, so the values are written as one group.
    auto hold = settings_->Lock();
    // The slider counts tenths of a percent: 55 is stored as 5.5, and SetSpeed multiplies by 10
    // again on loading.
    settings_->WriteFloat(Section, "MoveFastF", TrackBarFastF->value() * 0.1);
    settings_->WriteInteger(Section, "MoveFastTemp", TrackBarFastTemp->value());
    settings_->WriteFloat(Section, "MoveSlowF", TrackBarSlowF->value() * 0.1);
    settings_->WriteInteger(Section, "MoveSlowTemp", TrackBarSlowTemp->value());
    settings_->WriteFloat(Section, "MoveUltraSlowF", TrackBarUltraSlowF->value() * 0.1);
    settings_->WriteInteger(Section, "MoveUltraSlowTemp", TrackBarUltraSlowTemp->value());
    settings_->WriteString(Section, "UpdateName", EditUpdateName->text().toStdString());
    settings_->WriteInteger(Section, "RUnload", RadioGroupUnload->ItemIndex());
    settings_->WriteInteger(Section, "RMk", RadioGroupMk->ItemIndex());
    settings_->WriteInteger(Section, "RAdr", RadioGroupAdr->ItemIndex());
}

// closing_ makes the stop and the saving run once, even if done is called again.
void TLiftSetup::done(int result)
{
    if (!closing_) {
        closing_ = true;
        // A direct move or an inverter job never outlives the window that drives it.
        if (MoveStopRunning() || DriveJob.Running()) {
            // The job is dropped by clearing its state, not through its Finish, so no verdict is
            // written from here. The stop telegram that follows covers both a direct move and a
            // job.
            DriveJob.State = 0;
            BitBtnMotorStopClick();
        }
        SaveSettings();
        Timer1->stop();
    }
    QDialog::done(result);
}

// Ctrl+V and Ctrl+U make two tabs visible; pressing them again does not hide them. True means the
// key is used up. Both the key preview and keyPressEvent ask this method.
bool TLiftSetup::WindowKey(const QKeyEvent &event)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    if (event.key() == Qt::Key_V) {
        sPageControl1->setTabVisible(sPageControl1->indexOf(TabSheetVvod), true);
        return true;
    }
    if (event.key() == Qt::Key_U) {
        sPageControl1->setTabVisible(sPageControl1->indexOf(TabSheetUpdate), true);
        return true;
    }
    return false;
}

void TLiftSetup::keyPressEvent(QKeyEvent *event)
{
    // Keys not taken here go on to QDialog, which for example closes the window on Escape.
    if (!WindowKey(*event))
        QDialog::keyPressEvent(event);
}

// ---- posting ----

void TLiftSetup::Post(int command)
{
    // With no thread a command is dropped silently. Callers need their own test only when they
    // also touch the thread's Args.
    if (thread_)
        thread_->RunCommand(command);
}

void TLiftSetup::PostMotor(const std::string &hex)
{
    if (thread_)
        PostLiftMotorCommand(*thread_, hex);
}

void TLiftSetup::PostActWrite(const QString &text)
{
    if (thread_)
        PostLiftActWrite(*thread_, text.toStdString());
}

void TLiftSetup::PostActuators(const char *text)
{
    if (thread_)
        PostLiftActuatorsCommand(*thread_, text);
}

QString TLiftSetup::ActuatorPrefix() const
{
    switch (RadioGroupAct->ItemIndex()) {
    case 0: return "ACT1";
    case 1: return "ACT2";
    // Any other index, including no choice at all, gives the bare prefix without a number.
    default: return "ACT";
    }
}

// ---- tick ----

void TLiftSetup::Timer1Timer()
{
    // Integer division cuts the fraction off: a rate of 987 shows as 98 %.
    const int quality = thread_ ? thread_->LiftAnswerRate.Load() / 10 : 0;
    SB1[2]->setText(U("Качество связи: ") + QString::number(quality) + " %");
    // While the quality window is open its interval is taken over on each tick; the limit of 20 ms
    // below still applies, so 5 becomes 20.
    if (FormQ) {
        FormQ->SetQuality(quality);
        if (FormQ->GetInterval() != PollInterval)
            PollInterval = FormQ->GetInterval();
    }
    const bool failed = thread_ && thread_->LinkFailed.Load();
    // ShowLiftState turns this lamp lime on a good answer and the next tick takes it back to
    // silver, so it blinks with the traffic. Red stays as long as the link is marked as failed.
    ShapeLed->SetBrushColor(failed ? QColor(Qt::red) : Silver);
    // The tick only raises a request flag, and only when the thread can take a command; the
    // polling itself is not done in the window.
    if (thread_ && thread_->CanRunCommand())
        thread_->PollLift = true;
    PollInterval = std::max(PollInterval, 20);
    Timer1->setInterval(PollInterval);
    if (thread_)
        SB2[2]->setText(QString::fromStdString(thread_->GetCommandResult()));
    if (!PanelError->isHidden()) {
        // The colour flips once per tick, so the blinking speed follows the poll interval.
        errorBlink_ = !errorBlink_;
        QPalette p = LabelError->palette();
        p.setColor(QPalette::WindowText, errorBlink_ ? QColor(Qt::red) : DarkRed);
        LabelError->setPalette(p);
    }
    // The dead-man counts in time, also while a job runs: a direct move started before a
    // job must stop all the same.
    if (MoveStopRunning()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512.
        const uint32_t elapsed = Clock() - moveStopStart_;
        if (elapsed >= static_cast<uint32_t>(moveStopSpan_)) {
            // The stop also sets the span to 0 through StartMoveStopCountdown, so one expired
            // countdown sends one stop.
            BitBtnMotorStopClick();
            ProgressBarMotor->hide();
        } else {
            ProgressBarMotor->show();
            ProgressBarMotor->setValue(static_cast<int>(elapsed));
        }
    }
    // While the job waits for an answer, EndChecks is skipped as well; a break or a closed
    // progress window is therefore noticed only on a later tick.
    if (!DriveJob.Tick())
        return;
    DriveJob.EndChecks();
}

// Replaces any countdown still running. Zero or less cancels it and hides the bar; it sends
// nothing to the drive, so a caller that needs a stop must post one itself.
void TLiftSetup::StartMoveStopCountdown(int ms)
{
    moveStopSpan_ = std::max(ms, 0);
    moveStopStart_ = Clock();
    // The range must not become 0..0, which QProgressBar shows as an endless busy bar.
    ProgressBarMotor->setRange(0, ms > 0 ? ms : DirectMoveMs);
    ProgressBarMotor->setValue(0);
    ProgressBarMotor->setVisible(ms > 0);
}

// A span of 500 ms with 200 ms gone leaves 300. An expired span gives 0 even before the tick has
// acted on it.
int TLiftSetup::MoveStopLeftMs() const
{
    if (!MoveStopRunning())
        return 0;
    const uint32_t elapsed = Clock() - moveStopStart_;
    return elapsed >= static_cast<uint32_t>(moveStopSpan_) ? 0 : moveStopSpan_ - static_cast<int>(elapsed);
}

// ---- lift state ----

void TLiftSetup::ShowErrorText(int code)
{
    if (code != 0) {
        const QString text = QString::fromStdString(LiftErrorCodeText(code));
        SB2[1]->setText(U("Ошибка подъёмника: ") + text);
        LabelError->setText(text);
        // The visible panel is also what makes Timer1Timer blink the text, and a double click on
        // it resets the error.
        PanelError->show();
    } else {
        SB2[1]->setText(U("Нет ошибки"));
        LabelError->setText(U("Нет ошибки"));
        PanelError->hide();
    }
}

void TLiftSetup::ShowShaft()
{
    // Asks isHidden, not isVisible: isVisible is also false when merely the tab or the window is
    // not on screen, and the cabin would vanish from the drawing. The value -1 stands for no
    // cabin.
    const int top = ImageLift->isHidden() ? -1 : ImageLift->y();
    // The picture is drawn again only when the cabin's place has changed, as this runs on every
    // state answer.
    if (top == shaftCabinTop_)
        return;
    shaftCabinTop_ = top;
    ImageShaft->setPixmap(LiftShaftPicture(ImageShaft->size(), ShaftRect, LevelHeight, shaftLevels_, top));
}

void TLiftSetup::ShowLiftPosition(const LIFT_STATE &state)
{
    // The extreme positions are tested before the floor, so they win if the state also names one.
    // Floor() counts from 0, so 2 is floor 3; any other number leaves the cabin at the unknown
    // level.
    TShape *level = ShapeLevelUnknown;
    if (state.IsPosCode(3))
        level = ShapeLevelOverUp;
    else if (state.IsAtDockingFlag())
        level = ShapeLevelOverDown;
    else
        switch (state.Floor()) {
        case 0: level = ShapeLevelFloor1; break;
        case 1: level = ShapeLevelFloor2; break;
        case 2: level = ShapeLevelFloor3; break;
        default: break;
        }
    // The cabin has to be moved and shown before ShowShaft, which reads its y and its hidden flag.
    ImageLift->move(ImageLift->x(), level->y() + 2);
    ImageLift->show();
    ShowShaft();
}

// Covers the lamps fed by the lift's input and output words. The inverter's status lamps are left
// alone, since they come from the drive's own answers.
void TLiftSetup::SetLampNoLink()
{
    for (TShape *l : InputLamp)
        l->SetBrushColor(Grey);
    for (TShape *l : OutputLamp)
        l->SetBrushColor(Grey);
    for (TShape *l : FrameLiftSensors->Lamps())
        l->SetBrushColor(Grey);
    for (TShape *l : {Shape1Begin, Shape1End, Shape2Begin, Shape2End, ShapeMotor1, ShapeMotor2})
        l->SetBrushColor(Grey);
}

void TLiftSetup::ShowLiftState(bool ok, const LIFT_STATE &state)
{
    if (!ok) {
        // With no answer the state is unknown, and unknown must not pass for stopped: LiftStopped
        // then refuses a firmware update.
        liftStopped_ = false;
        ShapeLed->SetBrushColor(Qt::red);
        SB1[1]->setText(U("Подъёмник недоступен..."));
        SB2[1]->setText("?");
        SB1[0]->setText("?");
        ImageLift->hide();
        ShowShaft();
        SetLampNoLink();
        ImageActLeft->hide();
        ImageActRight->hide();
        return;
    }
    const uint32_t st = state.State;
    // Only state 0 and DoneState count as stopped; the position and the outputs play no part.
    liftStopped_ = st == 0 || st == LIFT_STATE::DoneState;
    ShapeLed->SetBrushColor(Lime);
    SB1[1]->setText(U("Подъёмник на связи..."));
    ShowErrorText(state.Error);
    const uint16_t in = state.Inputs;
    const uint8_t out = state.Outputs;
    for (int bit = 0; bit < 16; ++bit) {
        const bool on = (in >> bit) & 1u;
        // One input bit colours its lamp in the list and all its lamps in the shaft frame.
        // SetLiftLamp is used for both, so a clear bit has the same silver everywhere in this
        // window.
        SetLiftLamp(InputLamp[bit], on);
        for (TShape *l : FrameLiftSensors->LampsOfBit(bit))
            SetLiftLamp(l, on);
    }
    SetLiftLamp(Shape1Begin, in & 0x01);
    SetLiftLamp(Shape1End, in & 0x02);
    SetLiftLamp(Shape2Begin, in & 0x04);
    SetLiftLamp(Shape2End, in & 0x08);
    for (int bit = 0; bit < 8; ++bit)
        SetLiftLamp(OutputLamp[bit], (out >> bit) & 1u);
    SetLiftLamp(ShapeMotor1, out & 0x40);
    SetLiftLamp(ShapeMotor2, out & 0x80);
    // Output bits 6 and 7 are the two motors and bit 5 is the direction. 0x60 shows the right
    // arrow, 0x40 the left one, and 0x20 alone neither, because no motor runs.
    const bool motor = out & 0xC0;
    ImageActRight->setVisible(motor && (out & 0x20));
    ImageActLeft->setVisible(motor && !(out & 0x20));
    SB2[0]->setText(U("Состояние: ") + QString::fromStdString(state.StateText()));
    SB1[0]->setText(U("Положение: ") + QString::fromStdString(state.PosText()));
    ShowLiftPosition(state);
    // The column is read once, before the loop moves the cursors on. All eight strips are written
    // at the first one's column, which keeps one moment in one vertical line.
    const int c = SigBoxes[0]->Cursor;
    const bool signalsOf[8] = {bool(in & 0x0200), bool(out & 0x01), bool(out & 0x08), bool(out & 0x10),
                               bool(out & 0x02),  bool(out & 0x04), bool(in & 0x0800), bool(in & 0x0400)};
    for (int i = 0; i < 8; ++i) {
        SigBoxes[i]->SetCell(c, signalsOf[i] ? 1 : 0);
        SigBoxes[i]->NextPosition();
    }
}

bool TLiftSetup::LiftStopped() const
{
    // All three must agree: the last state received from the lift, no direct move or register
    // access counting down, and no inverter job.
    return liftStopped_ && !MoveStopRunning() && !DriveJob.Running();
}

// ---- floors, flags, stops ----

void TLiftSetup::ButtonGoClick()
{
    StartMoveStopCountdown(0);
    const int pos = UpDownFloor->value();
    if (pos < 1 || pos > 3 || !thread_)
        return;
    // The field shows floors 1..3 and the command takes 0..2. The argument must be in place before
    // the command is posted.
    thread_->Args.TargetFloor = pos - 1;
    Post(32);
}

void TLiftSetup::ButtonStopClick()
{
    StartMoveStopCountdown(0);
    Post(28);
}

// Also reached by a double click on the error panel or its text.
void TLiftSetup::ButtonResetClick()
{
    StartMoveStopCountdown(0);
    Post(29);
}

void TLiftSetup::BitBtUpFlagClick()
{
    StartMoveStopCountdown(0);
    Post(37);
}

void TLiftSetup::BitBtnDownFlagClick()
{
    StartMoveStopCountdown(0);
    Post(38);
}

void TLiftSetup::BitBtnStopFlagClick()
{
    Post(28);
    StartMoveStopCountdown(0);
}

void TLiftSetup::BitBtnExtremStopClick()
{
    Post(20);
    StartMoveStopCountdown(0);
}

// ---- direct drive ----

void TLiftSetup::SendMotorRun(double percent, int rampMs)
{
    // The sign of the percentage carries the direction: the up button passes it positive, the down
    // button negative.
    SEW_PD pd(0);
    pd.Set(percent, rampMs);
    PostMotor(pd.ToHex());
}

void TLiftSetup::BitBtnMotorUpClick()
{
    // The slider holds tenths of a percent, so 250 sends 25.0. Each further press sends the
    // telegram again and restarts the full countdown.
    SendMotorRun(TrackBar1->value() * 0.1, TrackBarTemp->value());
    // With the focus on the stop button, the space bar stops the drive at once.
    BitBtnMotorStop->setFocus();
    LabelMotorAnswer->clear();
    StartMoveStopCountdown(DirectMoveMs);
}

void TLiftSetup::BitBtnMotorDownClick()
{
    SendMotorRun(-TrackBar1->value() * 0.1, TrackBarTemp->value());
    BitBtnMotorStop->setFocus();
    LabelMotorAnswer->clear();
    StartMoveStopCountdown(DirectMoveMs);
}

// The common stop for the button, the expired countdown, the job's hook, the closing window and a
// finished register read. It ramps down with the time set on the slider and ends the countdown.
void TLiftSetup::BitBtnMotorStopClick()
{
    SEW_PD pd(0);
    pd.Stop(0, TrackBarTemp->value());
    PostMotor(pd.ToHex());
    LabelMotorAnswer->clear();
    StartMoveStopCountdown(0);
}

// Shows the raw answer, then tells the two kinds of telegram apart by their length. Text that is
// not a telegram of either size is shown and otherwise ignored.
void TLiftSetup::ShowDriveAnswer(const std::string &answer)
{
    // An empty answer is not passed to the job, which keeps its own time limit through Tick.
    if (answer.empty()) {
        LabelMotorAnswer->setText(U("Нет ответа..."));
        return;
    }
    LabelMotorAnswer->setText(U("Ответ: ") + QString::fromStdString(answer));
    uint8_t b[64] = {};
    const int n = HexTextToBytes(answer.c_str(), b, 64);
    if (n <= 0)
        return;
    // The answers are taken whichever tab is shown: a job must not time out because the
    // engineer looked at another tab.
    if (n == SEW_PARAM::Size) {
        SEW_PARAM p;
        std::copy(b, b + SEW_PARAM::Size, p.bytes);
        // A damaged telegram must reach neither the job nor the manual read and write.
        if (!p.IsValid())
            return;
        // The index is three bytes and the value four, both with the high byte first: 00 21 92
        // gives 0x2192, that is 8594.
        const uint32_t index = (uint32_t(b[4]) << 16) | (uint32_t(b[5]) << 8) | b[6];
        const uint32_t value = (uint32_t(b[7]) << 24) | (uint32_t(b[8]) << 16) | (uint32_t(b[9]) << 8) | b[10];
        ListBox1->addItem("Reg[" + QString::number(static_cast<int32_t>(index)) + "]=" +
                          QString::number(static_cast<int32_t>(value)));
        EditReg->setText(QString::number(index));
        EditRegValue->setText(QString::number(value));
        const uint8_t mgmt = b[3];
        // The job receives the low 16 bits of the index, without the byte from b[4]; the manual
        // comparisons below use all 24 bits.
        DriveJob.Answer(mgmt, index & 0xFFFF, static_cast<int32_t>(value));
        // A confirmed manual write is followed by a read of the same register, so the field ends
        // up with what the inverter really holds. The mark is cleared first, and the index is put
        // in EditReg because the read takes it from there.
        if (ManualWriteIndex != 0 && mgmt == TLiftDriveJob::MgmtWrite && index == uint32_t(ManualWriteIndex)) {
            EditReg->setText(QString::number(index));
            ManualWriteIndex = 0;
            sButtonReadClick();
        }
        // The awaited read has arrived. The stop telegram closes the access and ends the countdown
        // that sButtonReadClick started.
        if (ManualReadIndex != 0 && mgmt == TLiftDriveJob::MgmtRead && index == uint32_t(ManualReadIndex)) {
            EditReg->setText(QString::number(index));
            ManualReadIndex = 0;
            BitBtnMotorStopClick();
        }
        return;
    }
    if (n == SEW_PD::Size) {
        SEW_PD pd;
        std::copy(b, b + SEW_PD::Size, pd.bytes);
        // Only a reply carries actual values; other telegrams of this size would put wrong figures
        // on the lamps and labels.
        if (!pd.IsReply())
            return;
        SetLiftLamp(ShapeOutputStageEnable, b[4] & 0x01);
        SetLiftLamp(ShapeInverterReady, b[4] & 0x02);
        SetLiftLamp(ShapePO, b[4] & 0x04);
        SetLiftLamp(ShapeFault, b[4] & 0x20);
        LabelRealF->setText(U("Скорость: ") + QString::fromStdString(FloatToStrTenths(pd.ActualSpeed())) + U(" об/мин"));
        LabelRealCur->setText(U("Ток: ") + QString::fromStdString(FloatToStrTenths(pd.ActualCurrent())) + " %");
    }
}

// ---- registers ----

void TLiftSetup::ComboBoxRegClick(int index)
{
    if (index < 0)
        return;
    const std::string item = ComboBoxReg->itemText(index).toStdString();
    // The register number is cut from the item's text: up to five bytes starting at the fifth. The
    // text is UTF-8 here, so a Cyrillic letter before the number would count as two.
    const int reg = AnsiToInt(item.size() > 4 ? item.substr(4, 5) : std::string());
    EditReg->setText(QString::number(reg));
    EditRegValue->clear();
    EditRegNewValue->clear();
    sButtonReadClick();
}

void TLiftSetup::sButtonReadClick()
{
    const int index = AnsiToInt(EditReg->text().toStdString());
    if (index < 8000)
        return;
    SEW_PARAM p(0, TLiftDriveJob::MgmtRead);
    p.SetIndex(static_cast<uint32_t>(index));
    // The check has to be computed after the last field is set, or it would not match the
    // telegram.
    p.UpdateCheck();
    PostMotor(p.ToHex());
    // Remembered so that ShowDriveAnswer can tell this answer from the others. If none comes, the
    // countdown expires and sends a stop.
    ManualReadIndex = index;
    StartMoveStopCountdown(RegisterAccessMs);
}

void TLiftSetup::sButtonWriteClick()
{
    const int index = AnsiToInt(EditReg->text().toStdString());
    if (index < 8000)
        return;
    const int value = AnsiToInt(EditRegNewValue->text().toStdString());
    SEW_PARAM p(0, TLiftDriveJob::MgmtWrite);
    p.SetIndex(static_cast<uint32_t>(index));
    // A negative value is sent as its two's complement: -1 becomes 0xFFFFFFFF.
    p.SetData(static_cast<uint32_t>(value));
    p.UpdateCheck();
    ManualWriteIndex = index;
    StartMoveStopCountdown(RegisterAccessMs);
    PostMotor(p.ToHex());
}

// ---- jobs ----

void TLiftSetup::sButtonPrivodCheckClick()
{
    if (DriveJob.Running())
        return;
    // A manual write still waiting would take the job's answer for the same index as its own and
    // start a read in the middle of the job.
    ManualWriteIndex = 0;
    DriveJob.Start(TLiftDriveJob::Check);
}

void TLiftSetup::sButton2Click()
{
    // Unlike the other two jobs, the reset is not refused while a job runs; it takes that job's
    // place.
    if (!ShowOkDialog(this, "Действительно выполнить\nсброс на заводские настройки...?\nУверены?...", "Внимание"))
        return;
    ManualWriteIndex = 0;
    DriveJob.Start(TLiftDriveJob::Reset);
}

void TLiftSetup::sButton3Click()
{
    // Tested before the question, so the user is not asked to confirm something that cannot start.
    if (DriveJob.Running())
        return;
    if (!ShowOkDialog(this, "Действительно выполнить\nнастройку преобразователя...?\nУверены?...", "Внимание"))
        return;
    ManualWriteIndex = 0;
    DriveJob.Start(TLiftDriveJob::Commission);
}

void TLiftSetup::sButton4Click()
{
    // The panel's state decides for both, so the list follows the panel even if the two had
    // differed.
    const bool show = PanelManual->isHidden();
    PanelManual->setVisible(show);
    ListBox1->setVisible(show);
}

// ---- speeds ----

void TLiftSetup::SetSpeed(SpeedGroup &g, double percent, int rampMs)
{
    // Rounds to the nearest tenth, so 4.99 read back from the lift becomes 50 and not 49.
    const int pos = static_cast<int>(std::lround(percent * 10));
    // The lamp turns red only on a real change; an equal value leaves it as it was. The label is
    // filled from the slider, which may have limited the value to its range.
    if (pos != g.speed->value()) {
        g.speed->setValue(pos);
        g.speedLabel->setText(SpeedText(g.speed->value()));
        g.lamp->SetBrushColor(Qt::red);
    }
    if (rampMs != g.ramp->value()) {
        g.ramp->setValue(rampMs);
        g.rampLabel->setText(RampText(g.ramp->value()));
        g.lamp->SetBrushColor(Qt::red);
    }
}

void TLiftSetup::SetFastSpeed(double percent, int rampMs)
{
    SetSpeed(groups_[0], percent, rampMs);
}

void TLiftSetup::SetSlowSpeed(double percent, int rampMs)
{
    SetSpeed(groups_[1], percent, rampMs);
}

void TLiftSetup::SetUltraSlowSpeed(double percent, int rampMs)
{
    SetSpeed(groups_[2], percent, rampMs);
}

void TLiftSetup::ButtonUstStandartClick()
{
    // Moves the sliders only. The lift gets these values when ButtonWriteLiftClick is pressed.
    SetFastSpeed(100.0, 2000);
    SetSlowSpeed(5.0, 500);
    SetUltraSlowSpeed(2.0, 100);
}

void TLiftSetup::ShowSafetyRefusal(const std::string &reason)
{
    refusal_->Show(QString::fromStdString(reason));
}

void TLiftSetup::MarkSpeedsInSync()
{
    for (SpeedGroup &g : groups_)
        g.lamp->SetBrushColor(Lime);
}

void TLiftSetup::OnSpeedsRead(const SEW_PD &fast, const SEW_PD &slow, const SEW_PD &ultraSlow)
{
    // The lamps are marked last, because SetSpeed turns red each one whose value differs from what
    // was shown.
    SetFastSpeed(fast.SpeedPercent(), fast.Ramp());
    SetSlowSpeed(slow.SpeedPercent(), slow.Ramp());
    SetUltraSlowSpeed(ultraSlow.SpeedPercent(), ultraSlow.Ramp());
    MarkSpeedsInSync();
}

void TLiftSetup::ButtonWriteLiftClick()
{
    // An open progress window means a transfer is still under way; a second one is not started,
    // and the window is brought to the front.
    if (FormToAdam) {
        FormToAdam->raise();
        return;
    }
    if (!thread_)
        return;
    // The telegrams travel as the command's own arguments, so a read of the speeds still
    // running can never mix into the write.
    auto make = [](const SpeedGroup &g) {
        SEW_PD pd(0);
        pd.Set(g.speed->value() * 0.1, g.ramp->value());
        return pd;
    };
    // The three telegrams must be complete before the command is posted at the end, and the
    // progress window must exist by then too.
    thread_->Args.Fast = make(groups_[0]);
    thread_->Args.Slow = make(groups_[1]);
    thread_->Args.UltraSlow = make(groups_[2]);
    auto *w = new TFormToAdam(this);
    FormToAdam = w;
    w->LabelInfo->setText(U("Запись скоростей движения..."));
    w->ProgressBar1->setMaximum(3);
    w->ImageDrive->show();
    w->show();
    w->setWindowTitle(U("Запись настроек в подъёмник"));
    Post(36);
}

void TLiftSetup::sButton1Click()
{
    Post(40);
}

// The factor converts between the slider's unit and the one typed in: 10 for tenths of a percent,
// 1000 for ramps held in milliseconds and typed in seconds. A typed 0.5 s becomes 500.
void TLiftSetup::InputValue(QSlider *slider, QLabel *label, double min, double max, int factor)
{
    TFormInFloat dialog(this);
    dialog.setWindowTitle(label->property("clickCaption").toString());
    dialog.Min = min;
    dialog.Max = max;
    const double current = slider->value() / double(factor);
    dialog.SetValue(current);
    QWidget *group = label->parentWidget();
    dialog.move(x() + group->x() + label->x() - 64, y() + group->y() + label->y() + 50);
    // On cancel the current value goes through the same conversion and leaves the slider where it
    // was.
    const double value = ExecModal(dialog) == QDialog::Accepted ? dialog.GetValue() : current;
    // A small margin keeps a typed 0.3 from becoming 2.999... tenths.
    slider->setValue(static_cast<int>(std::trunc(value * factor + 1e-6)));
}

// ---- unpacker ----

void TLiftSetup::ButtonStartRaspakClick()
{
    if (!thread_ || !unpacker_)
        return;
    const UNPACKER_OP op(RadioGroupUnload->ItemIndex() != 0, RadioGroupMk->ItemIndex() != 0,
                         RadioGroupAdr->ItemIndex() & 0xFF);
    UnpackerStart(*unpacker_, *thread_, op, true);
}

void TLiftSetup::ButtonResetRaspakClick()
{
    if (thread_)
        thread_->PostPack("RESET");
}

void TLiftSetup::ButtonMonitorClearClick()
{
    // All strips are cleared together, since ShowLiftState writes them all at the first one's
    // cursor.
    for (TSigBox *s : SigBoxes)
        s->Clear();
}

// ---- tool windows ----

void TLiftSetup::mQClick()
{
    if (!FormQ)
        FormQ = new TFormQ(this);
    // The window must start with the interval in use, because the next tick copies its interval
    // back into PollInterval.
    FormQ->SetInterval(PollInterval);
    FormQ->show();
}

void TLiftSetup::mResetCounterClick()
{
    // A window still open is used again; it is shown before the command is posted, so it is there
    // when the result comes.
    if (!FormResetCounter)
        FormResetCounter = new TFormResetCounter(this);
    FormResetCounter->setWindowTitle(U("Количество перезапусков подъёмника"));
    FormResetCounter->show();
    Post(43);
}

void TLiftSetup::mVersionClick()
{
    if (!FormVersion)
        FormVersion = new TFormVersion(this);
    FormVersion->setWindowTitle(U("Версия ПО подъёмника..."));
    FormVersion->show();
    Post(44);
}

// ---- firmware ----

void TLiftSetup::ButtonSelUpdateClick()
{
    const QString current = EditUpdateName->text();
    // The dialog starts at the current file only if that still exists. An empty answer means
    // cancel and keeps the old name.
    const QString chosen = ChooseFirmwareFile(this, QFileInfo::exists(current) ? current : QString());
    if (!chosen.isEmpty())
        EditUpdateName->setText(chosen);
}

void TLiftSetup::ButtonUpdatePOClick()
{
    // One update at a time: the progress window's existence is the mark that one is running.
    if (FormProgressUpdate || !thread_)
        return;
    const QString name = EditUpdateName->text();
    const QFileInfo info(name);
    // A name whose file has disappeared is cleared from the field, and the update ends without a
    // message.
    if (name.isEmpty() || !info.exists()) {
        EditUpdateName->clear();
        return;
    }
    // An empty or unreadable file would leave the lift with no program at all.
    if (!info.isFile() || !info.isReadable() || info.size() == 0) {
        ShowErrorBox(this, U("Файл обновления пуст или не читается:\n") + name, U("Ошибка"));
        return;
    }
    // Also refuses when the lift does not answer, since the state then counts as not stopped.
    if (!LiftStopped()) {
        ShowErrorBox(this, U("Обновление ПО возможно только\nпри остановленном подъёмнике..."), U("Ошибка"));
        return;
    }
    if (!ShowOkDialog(this,
                      U("Обновить ПО подъёмника из файла\n") + info.fileName() + " (" + QString::number(info.size()) +
                          U(" байт)?"),
                      "Внимание"))
        return;
    auto *w = new TFormProgressUpdate(this);
    FormProgressUpdate = w;
    w->show();
    // The file name travels in Args, so it must be set before the command is posted.
    thread_->Args.FirmwareFile = name.toStdString();
    Post(39);
}

bool TLiftSetup::eventFilter(QObject *watched, QEvent *event)
{
    // The double click is consumed here; the mouse releases below do their work and still reach
    // the dialog's own handling.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == PanelError || watched == LabelError)) {
        ButtonResetClick();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        for (SpeedGroup &g : groups_) {
            // A click on a speed or ramp label opens the number entry for its slider. Ramp limits
            // come from the label's own properties, since the groups may differ.
            if (watched == g.speedLabel)
                InputValue(g.speed, g.speedLabel, 0.0, 100.0, 10);
            else if (watched == g.rampLabel)
                InputValue(g.ramp, g.rampLabel, g.rampLabel->property("clickMin").toDouble(),
                           g.rampLabel->property("clickMax").toDouble(), 1000);
        }
        // The direct-drive labels have fixed limits: 0 to 100 %, and 0.1 to 5.0 s, which is 100 to
        // 5000 on the ramp slider.
        if (watched == LabelF)
            InputValue(TrackBar1, LabelF, 0.0, 100.0, 10);
        else if (watched == LabelTemp)
            InputValue(TrackBarTemp, LabelTemp, 0.1, 5.0, 1000);
    }
    return QDialog::eventFilter(watched, event);
}
