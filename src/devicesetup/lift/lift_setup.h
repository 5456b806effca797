#pragma once
// The lift's commissioning and test window: inputs, outputs, state, position and error;
// moves to a floor or a docking sensor; the motor driven directly through its inverter with
// a dead-man; the three speed groups written into the controller and read back; the
// actuators; the unpacker test; single inverter registers and the commissioning jobs; the
// controller's firmware update. It never talks to the lift itself: every action posts a
// manual command to the control thread, and the answers come back through the window
// callbacks.
#include "base/pictures.h"
#include "control/window_callbacks.h"
#include "devicesetup/lift/lift_drive_job.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class TCarThread;
class TFastIniFile;
class TFormProgress;
class TFrameLiftSensors;
class TShape;
class TSigBox;
class UNPACKER;
class SETUP_PARAMS;

// The header of the error catalogue's entry, "Номер ошибки: <n>" for an unknown code.
std::string LiftErrorCodeText(int code);

// A group of radio buttons with an item index, as the window's option groups are.
class TRadioGroup : public QWidget
{
    Q_OBJECT
public:
    TRadioGroup(const char *name, const char *caption, const std::vector<const char *> &items, QWidget *parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::vector<QRadioButton *> Items;
};

class TLiftSetup : public QDialog, public ILiftSetupWindow
{
    Q_OBJECT
public:
    // The dead-man times: a direct move, a manual register access.
    static constexpr int DirectMoveMs = 10000;
    static constexpr int RegisterAccessMs = 5000;

    // thread and settings may be null (no action reaches a controller, nothing is stored).
    TLiftSetup(QWidget *owner, TCarThread *thread, TFastIniFile *settings, SETUP_PARAMS *setup, UNPACKER *unpacker);
    ~TLiftSetup() override;

    // ILiftSetupWindow
    void ShowLiftState(bool ok, const LIFT_STATE &state) override;
    void ShowDriveAnswer(const std::string &answer) override;
    void OnSpeedsRead(const SEW_PD &fast, const SEW_PD &slow, const SEW_PD &ultraSlow) override;
    void MarkSpeedsInSync() override;
    void ShowSafetyRefusal(const std::string &reason) override;

    void Timer1Timer();
    void ShowErrorText(int code);
    void ShowLiftPosition(const LIFT_STATE &state);
    QString ActuatorPrefix() const;

    // Dead-man: ms until the lift drive gets its stop telegram; 0 cancels.
    void StartMoveStopCountdown(int ms);
    int MoveStopLeftMs() const;
    bool MoveStopRunning() const { return moveStopSpan_ > 0; }

    void SendMotorRun(double percent, int rampMs);
    void SetFastSpeed(double percent, int rampMs);
    void SetSlowSpeed(double percent, int rampMs);
    void SetUltraSlowSpeed(double percent, int rampMs);

    // Handlers bound to the controls.
    void ButtonGoClick();
    void ButtonStopClick();
    void ButtonResetClick();
    void BitBtUpFlagClick();
    void BitBtnDownFlagClick();
    void BitBtnStopFlagClick();
    void BitBtnExtremStopClick();
    void BitBtnMotorUpClick();
    void BitBtnMotorDownClick();
    void BitBtnMotorStopClick();
    void ButtonWriteLiftClick();
    void sButton1Click();
    void ButtonUstStandartClick();
    void ButtonStartRaspakClick();
    void ButtonResetRaspakClick();
    void ButtonMonitorClearClick();
    void ComboBoxRegClick(int index);
    void sButtonReadClick();
    void sButtonWriteClick();
    void sButtonPrivodCheckClick();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void ButtonSelUpdateClick();
    void ButtonUpdatePOClick();
    void mQClick();
    void mResetCounterClick();
    void mVersionClick();

    int PollInterval = 500;
    int ManualWriteIndex = 0;
    int ManualReadIndex = 0;
    TLiftDriveJob DriveJob;
    // The tick count in ms; tests may set their own clock.
    std::function<uint32_t()> Clock;
    // The file dialog of the firmware update; tests give the file.
    std::function<QString(QWidget *, const QString &start)> ChooseFirmwareFile;

    // Components, named as the rights table and the tests know them.
    QMenuBar *MainMenu;
    QAction *mQ, *mResetCounter, *mVersion, *mExit, *mAdr0, *mAdr254, *pmShowLog;
    QStatusBar *StatusBar1, *StatusBar2;
    QLabel *SB1[3], *SB2[3];
    // Why the thread refused a lift move for safety (shown until the next action).
    QLabel *LabelRefusal;
    TShape *ShapeLed;
    QPushButton *ButtonOk;
    QWidget *PanelError;
    QLabel *LabelError;
    QPushButton *sBitBtn1;
    QLabel *InputCaption[16];
    TShape *InputLamp[16];
    TShape *OutputLamp[8];
    QTabWidget *sPageControl1;
    QWidget *sTabSheet1, *sTabSheet2, *sTabSheetDirectMotor, *sTabSheet3, *sTabSheet4, *TabSheetVvod, *TabSheetUpdate;
    // Floor picture.
    TShape *ShapeLevelOverUp, *ShapeLevelFloor3, *ShapeLevelFloor2, *ShapeLevelFloor1, *ShapeLevelOverDown,
        *ShapeLevelUnknown;
    QLabel *ImageLift;
    QLabel *ImageShaft;
    TFrameLiftSensors *FrameLiftSensors;
    QSpinBox *UpDownFloor;
    QPushButton *ButtonGo, *ButtonStop, *ButtonReset, *BitBtUpFlag, *BitBtnDownFlag, *BitBtnStopFlag;
    // Speeds.
    QSlider *TrackBarFastF, *TrackBarFastTemp, *TrackBarSlowF, *TrackBarSlowTemp, *TrackBarUltraSlowF,
        *TrackBarUltraSlowTemp;
    QLabel *LabelFastF, *LabelFastTemp, *LabelSlowF, *LabelSlowTemp, *LabelUltraSlowF, *LabelUltraSlowTemp;
    TShape *ShapeMoveFast, *ShapeMoveSlow, *ShapeMoveUltraSlow;
    QPushButton *ButtonWriteLift, *sButton1, *ButtonUstStandart;
    // Direct drive.
    QPushButton *BitBtnExtremStop, *BitBtnMotorUp, *BitBtnMotorStop, *BitBtnMotorDown;
    QSlider *TrackBar1, *TrackBarTemp;
    QLabel *LabelF, *LabelTemp, *LabelMotorAnswer, *LabelRealF, *LabelRealCur;
    QProgressBar *ProgressBarMotor;
    TShape *ShapeOutputStageEnable, *ShapeInverterReady, *ShapePO, *ShapeFault;
    // Actuators.
    TRadioGroup *RadioGroupAct;
    QPushButton *ButtonActOut, *ButtonActIn, *ButtonActStop, *sButtonActuatorsOut, *sButtonActuatorsIn,
        *sButtonActuatorsStop;
    TShape *Shape1Begin, *Shape1End, *Shape2Begin, *Shape2End, *ShapeMotor1, *ShapeMotor2;
    QLabel *ImageActLeft, *ImageActRight;
    // Unpacker.
    TRadioGroup *RadioGroupUnload, *RadioGroupMk, *RadioGroupAdr;
    QPushButton *ButtonStartRaspak, *ButtonResetRaspak, *ButtonMonitorClear;
    TSigBox *SigBoxes[8];
    // Commissioning and registers.
    QPushButton *sButtonPrivodCheck, *sButton2, *sButton3, *sButton4;
    QListWidget *ListBox1;
    QWidget *PanelManual;
    QLineEdit *EditReg, *EditRegValue, *EditRegNewValue;
    QPushButton *sButtonRead, *sButtonWrite;
    QComboBox *ComboBoxReg;
    // Firmware.
    QLineEdit *EditUpdateName;
    QPushButton *ButtonSelUpdate, *ButtonUpdatePO;
    QTimer *Timer1;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The window's keys, seen before its controls': true when taken.
    bool WindowKey(const QKeyEvent &event);
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SpeedGroup;
    void BuildWindow();
    QWidget *BuildFloorTab();
    QWidget *BuildSpeedTab();
    QWidget *BuildMotorTab();
    QWidget *BuildActuatorTab();
    QWidget *BuildUnpackerTab();
    QWidget *BuildVvodTab();
    QWidget *BuildUpdateTab();
    void LoadSettings();
    void SaveSettings();
    void SetSpeed(SpeedGroup &g, double percent, int rampMs);
    // The number dialog of a label; factor turns the value into the trackbar's position.
    void InputValue(QSlider *slider, QLabel *label, double min, double max, int factor);
    void PostMotor(const std::string &hex);
    void Post(int command);
    void PostActWrite(const QString &text);
    void PostActuators(const char *text);
    void SetLampNoLink();
    bool LiftStopped() const;
    // The shaft's picture with the ropes down to the cabin where it is shown.
    void ShowShaft();

    TCarThread *thread_;
    TFastIniFile *settings_;
    SETUP_PARAMS *setup_;
    UNPACKER *unpacker_;
    std::unique_ptr<WindowRegistration<ILiftSetupWindow>> registration_;
    std::unique_ptr<ILiftDriveJobView> jobView_;
    std::vector<SpeedGroup> groups_;
    uint32_t moveStopStart_ = 0;
    int moveStopSpan_ = 0;
    bool errorBlink_ = false;
    class TRefusalNote *refusal_ = nullptr;
    bool closing_ = false;
    bool liftStopped_ = false;
    std::vector<LiftShaftLevel> shaftLevels_;
    int shaftCabinTop_ = -2;
};

extern QPointer<TLiftSetup> LiftSetup;

// Sets the lift lamp's colour: lime when on, silver when off.
void SetLiftLamp(TShape *lamp, bool on);
