#pragma once
// The emergency manual control panel "Пульт аварийного управления": the carrier, the gripper
// and the lift driven by hand on three tabs, each device's state, sensors and rangefinder
// distance shown from the control thread's callbacks. Every action posts a manual command;
// the moves, chains and stops themselves are TPultDrive's.

#include "control/window_callbacks.h"
#include "service/pult/pult_drive.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class SETUP_PARAMS;
class TCarThread;
class TRefusalNote;
class TShape;

class TFormPult : public QDialog, public IManualPanel
{
    Q_OBJECT
public:
    // thread and windows: the program's control thread and slots unless given.
    explicit TFormPult(QWidget *owner = nullptr, std::function<TCarThread *()> thread = {},
                       CAR_THREAD_WINDOWS *windows = nullptr, SETUP_PARAMS *setup = nullptr);
    ~TFormPult() override;

    // IManualPanel
    void ShowCarrierState(bool ok, const CARRIER_STATE &state) override;
    void ShowGripperState(bool ok, const GRIPPER_STATE &state) override;
    void ShowLiftState(bool ok, const LIFT_STATE &state) override;
    void ShowSafetyRefusal(const std::string &reason) override;

    TPultDrive &Drive() { return drive_; }
    int &MoveStopCountdown() { return drive_.MoveStopCountdown; }
    int &ChainStopCountdown() { return drive_.ChainStopCountdown; }

    void ButtonIUnderstandClick();
    void SendMove(double speedPercent, int rampMs);
    void GoToFloor(int floorIndex);
    void ShowLiftInputs(uint16_t inputs, const LIFT_STATE &state);
    void ShowErrorCaption(int code);
    void Timer1Timer();
    void Timer2Timer();
    // The distance text of a rangefinder: "  ?  " for no code, else " <d> см ".
    static QString DistanceText(double positionCm, int rawCode, int onBaseCm);
    static void SetSensorLamp(TShape *lamp, bool on, bool link);
    static void SetInputLamp(TShape *lamp, bool on);

    QWidget *PanelInfo;
    QPushButton *ButtonIUnderstand;
    QTabWidget *PageControl1;
    QWidget *TabSheetNositel, *TabSheetZahvat, *TabSheetLift;
    QLabel *ImageNositel, *ImageZahvat, *ImageLift;
    QLabel *StaticTextLtX, *StaticTextLtY, *LabelFloor;
    TShape *SensorTO, *SensorZahvat;
    TShape *SensorHorizontal, *SensorVertical, *SensorRight, *SensorLeft;
    QPushButton *BitBtnNRight, *BitBtnNLeft, *BitBtnNositStop;
    QPushButton *BitBtnZUp, *BitBtnDown, *BitBtnZahvatStop;
    QPushButton *BitBtnChainLeft, *BitBtnChainRight, *BitBtnStopChain, *ButtonZahvatReset, *ButtonBack;
    TShape *ShapeAct1Begin, *ShapeAct1End, *ShapeAct2Begin, *ShapeAct2End, *ShapeWay, *ShapeFloor;
    TShape *ShapeSlowDown, *ShapeSlowUp, *ShapeHighBox, *ShapeOverUp, *ShapeOverDown, *ShapeRevision;
    QLabel *LabelA1In, *LabelA1Out, *LabelA2In, *LabelA2Out;
    TShape *ShapeInp;
    int ShapeInpTag = 0;
    QPushButton *sButtonActuatorsOut, *sButtonActuatorsIn, *sButtonActuatorsStop;
    QWidget *PanelFloorCtrl;
    QPushButton *sButtonFloor1, *sButtonFloor2, *sButtonFloor3, *ButtonGoUpFlag, *sButtonGoDownFlag;
    QPushButton *sButtonLiftStop, *sButtonLiftRes;
    TShape *ShapeLed;
    // A stop the thread has not taken yet (shown until it is).
    QLabel *LabelStopPending;
    // Why the thread refused a move for safety (shown until the next action).
    QLabel *LabelRefusal;
    QPushButton *Button1;
    QTimer *Timer1, *Timer2;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TCarThread *Thread() const;
    void Post(int command);
    // The link lamp and the answer text of a carrier or gripper poll ("Носитель", "Захватчик").
    QString ShowDeviceAnswer(bool ok, const char *device, const std::string &stateText, int error,
                             const std::string &errorText);
    void FormClose();
    void StopSelectedDevice();

    std::function<TCarThread *()> thread_;
    SETUP_PARAMS &setup_;
    TPultDrive drive_;
    TRefusalNote *refusal_;
    std::unique_ptr<WindowRegistration<IManualPanel>> registration_;
    bool closed_ = false;
};

extern QPointer<TFormPult> FormPult;
