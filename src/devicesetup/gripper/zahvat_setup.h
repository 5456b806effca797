#pragma once
// The gripper set-up window: the warehouse strip, the gripper's stop flags on a
// one-pixel-a-centimetre ruler (position 0 at x 50), the selected flag's PUT and GET
// profiles as four boxes, and the editing of both. The flags live in the settings file
// while the window is closed; it loads them once it is on the screen and writes them
// back when it closes. The device half polls the gripper, drives its motor and chains
// by hand, sends it to flags and has all flags written into its controller, always
// through the control thread's commands and callbacks.
#include "control/lt_calib.h"
#include "control/window_callbacks.h"
#include "devicesetup/calibration_edit.h"
#include "devicesetup/gripper/zflag_exchange.h"
#include "devicesetup/gripper/zflags.h"
#include "devicesetup/hand_drive.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class TCarThread;
class TColorLine;
class TShape;
class QMenuBar;
class QPushButton;
class QStatusBar;
class TFastIniFile;
class TPgDatabase;
class TPaintBox;
class WAREHOUSE;
struct GRIPPER_STATE;

// Command 27: a READ of the gripper ("DRUMPOROG", "DRUMCNT"); false when the thread refused.
bool PostGripperReadQuery(TCarThread &thread, const std::string &name);

class TZahvatSetup : public QDialog, public IZFlagWindow, public IGripperSetupWindow
{
    Q_OBJECT
public:
    // The window message it posts to itself once it is built: load the flags.
    static constexpr int LoadMessage = 1030;

    static constexpr int MinPollInterval = 20;
    // The gripper's inverter answers at drive address 2.
    static constexpr int GripperDrive = 2;
    // The client height at design size, and the bottom of what stands over the panels (the
    // last profile box with its speed and time labels, and a margin).
    static constexpr int DesignHeight = 654;
    static constexpr int ContentBottom = 464;

    // gripper: the control thread's gripper record (extra settings, rangefinder
    // calibration); null when there is none. thread: the control thread the window works
    // through (null: no device control).
    TZahvatSetup(QWidget *owner, WAREHOUSE &warehouse, TFastIniFile *settings, GRIPPER_STATE *gripper,
                 TCarThread *thread = nullptr);
    ~TZahvatSetup() override;

    // IZFlagWindow
    void SelectFlag(TFrameZFlag *flag) override;
    void EditFlag(TFrameZFlag *flag) override;
    void CopyFlag(TFrameZFlag *flag) override;
    void DeleteFlag(TFrameZFlag *flag) override;
    void ArrangeFlags() override;
    void ShowSelectedProfile() override;
    bool FlagsLocked() const override { return Writing(); }

    void EditOrCreateFlag(TFrameZFlag *flag, int position);
    int ListMissingStops() const;
    void ShowMissingFlagCount();
    int DefaultPosForStop(int stop) const;
    void CreateAllFlags();
    void DeleteAllFlags();
    void OpenExtraSettings();
    void LoadFlags();
    void SaveToSettings();
    void Undo();
    void Redo();

    // The exchanges; file names come from the file dialogs unless given.
    void ExportToFile(const QString &fileName = {});
    // The file dialogs of the exchanges; tests give the file.
    std::function<QString()> ChooseExportFile, ChooseImportFile;
    void ImportFromFile(const QString &fileName = {});
    bool ExportToDatabase(bool withMessages);
    void ImportFromDatabase();

    // The profile boxes: box 0 PUT right, 1 PUT left, 2 GET right, 3 GET left.
    PROFILE_HALF *HalfOfBox(int box) const;
    // A press at x of a box grabs the Slow or Temp point near it; a release at x drops it.
    bool GrabPoint(int box, int x);
    void DropPoint(int x);
    // While a point is dragged the marker follows the mouse at x of the box.
    void MovePoint(int box, int x);
    // The exchange-log window of the main window.
    void pmShowLogClick();
    // The point editor of label tag 0..11 over several flags; the profile editor.
    void EditPoint(int tag);
    void EditProfile(bool get);

    // IGripperSetupWindow (the control thread's synchronised calls)
    void ShowGripperState(bool ok, const GRIPPER_STATE &state) override;
    int GetFlagSetpoint(int index, SETPOINT_RECORD &record, bool get, int &flagPosCm) override;
    void OnFlagsWritten() override;
    void ShowSafetyRefusal(const std::string &reason) override;

    // Device control.
    void Timer1Timer();
    void Timer2Timer();
    void TrackBar1Change(int position);
    void StartManualMove(double speed, int rampMs);
    void StopManualMove(int rampMs);
    void BitBtnLeftClick();
    void BitBtnRightClick();
    void BitBtnZStopClick();
    void BitBtnChainLeftClick();
    void BitBtnChainRightClick();
    void BitBtnStopChainClick();
    // Asks the chains' running time; text given: as if entered (tests).
    void sLabel1DblClick();
    void SetChainRunTimeText(const std::string &text);
    void BitBtnGoToFlagPutClick();
    void BitBtnGoToFlagGetClick();
    void BitBtnStopClick();
    void BitBtnResetClick();
    void BitBtnBackClick();
    void mResumeClick();
    void BitBtnWriteClick();
    void mResetCountClick();
    void mVerClick();
    void mReadDrumPorogClick();
    void mReadDrumCntClick();
    void mQClick();
    void SetSensorLamp(TShape *lamp, uint16_t bit, bool answered, const QColor &clear) const;
    void UpdateLaserReading(int rawCode, double position, double speed);
    void ShowLaserPosition(int cm);
    void ShowLinkText(const QString &text);
    void ShowStateText(const std::string &text);
    void ShowErrorText(int code);
    bool BuildFlagSetpoint(const ZFLAG_RECORD &flag, SETPOINT_RECORD &record, bool get, int &position) const;
    // The calibration window on a copy of the thread's gripper calibration; the copy goes
    // back under the thread's lock when the window closes.
    void OpenCalibration(bool fromMenu);
    // The thread's gripper calibration, read under its lock.
    LT_CALIB ThreadCalibration() const;
    // A write of all flags runs (its progress window is open): editing, going to a flag and
    // the hand drive wait until it ends.
    bool Writing() const;
    // The speed and drum charts live in a higher layer, which fills these hooks.
    std::function<void(TZahvatSetup &)> OpenVelocity, OpenDrumGraph;
    std::function<void(double metresPerSecond)> FeedVelocity;

    WAREHOUSE &Warehouse;
    TFastIniFile *Settings;
    GRIPPER_STATE *Gripper;
    ZFLAGS ZFlags;
    TCarThread *Car;
    // The database of the exchanges and of the export after a write (null: the data module's).
    TPgDatabase *Db = nullptr;
    // The gripper's motor by hand and the chains, each with its dead-man count.
    THandDrive Drive;
    TDeadMan Chains;
    // What the running (or last) write works from: taken when it was asked.
    std::vector<ZFLAG_RECORD> WriteSet;
    bool FlagsLoaded = false;
    int ChainRunTime = 20;
    int PollInterval = 500;
    int PointDragMode = 0;
    int PointDragStart = 0;
    int PointDragFlagPos = 0;
    double *PointDragTarget = nullptr;
    // The half the dragged point belongs to, and whether the flag runs it.
    PROFILE_HALF *PointDragHalf = nullptr;
    bool PointDragHalfUsed = false;

    QMenuBar *MainMenu1;
    QAction *mPanelSensors, *mShowPanelError, *mAddSetup;
    TPaintBox *PaintBoxWh, *PaintBox1;
    TPaintBox *Boxes[4];
    QLabel *StaticTexts[12];
    // ImageChainStart, ImageChainStop, ImageChainStart1, ImageChainStop1: shown with the labels.
    QLabel *ChainImages[4];
    QLabel *LabelLaserPos;
    QLabel *LabelRefusal = nullptr; // a gripper move the control thread refused, and why
    QLabel *Image1, *ImageMove, *StaticTextMove;
    QAction *pmShowLog;
    QPushButton *ButtonEditPut, *ButtonEditGet;
    QPushButton *BitBtnGoToFlagPut, *BitBtnGoToFlagGet, *BitBtnWrite, *BitBtnClose;
    QWidget *PanelSensors, *PanelError, *Panel1;
    QStatusBar *StatusBar1;
    QLabel *StatusMissing, *StatusLink, *StatusQuality;
    QStatusBar *StatusBar2;
    QLabel *StatusState, *StatusError, *StatusResult;
    QPushButton *BitBtnLeft, *BitBtnZStop, *BitBtnRight, *BitBtnChainLeft, *BitBtnStopChain, *BitBtnChainRight;
    QPushButton *BitBtnStop, *BitBtnReset, *BitBtnResume, *BitBtnBack, *sBitBtn1;
    QSlider *TrackBar1;
    QLabel *LabelF, *LabelError, *sLabel1, *ImageChainTime;
    QProgressBar *ProgressBarMotor, *ProgressBarChain;
    TShape *ShapeLed;
    TShape *LedOnNositel, *LedVertical, *LedHorizontal, *LedUzLeft, *LedUzRight, *LedLtIsValid, *LedDrum,
        *LedChain;
    TColorLine *LaserBar = nullptr, *LaserMark = nullptr;
    QTimer *Timer1, *Timer2;

    // Outlives the window for the whole run: the position last confirmed in the dialog.
    static int LastFlagPos;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The window's keys, seen before its controls': true when taken.
    bool WindowKey(const QKeyEvent &event);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // Shows a profile point's text in its readout, whole.
    void ShowPointText(QLabel *label, const QString &text);
    // A status bar at the bottom with three panels of 400, 300 and the rest.
    QStatusBar *MakeStatusBar(const char *name, QLabel *&panel0, QLabel *&panel1, QLabel *&panel2);
    void BuildDeviceControls();
    void LayoutDeviceControls();
    bool DeviceKey(int key);
    void GoToFlag(bool get);
    void UpdateDeviceButtons();
    std::unique_ptr<WindowRegistration<IGripperSetupWindow>> registration_;
    class TRefusalNote *refusal_ = nullptr;
    // The flag whose setpoint could not be built, as it was then: its go buttons stay off
    // until it is changed or another flag is chosen.
    int refusedFlag_ = -1;
    ZFLAG_RECORD refusedRecord_;
    bool errorBlink_ = false;
    TCalibrationEdit calibration_;
    void PaintWarehouse(QPainter &p);
    void PaintBoxOf(int box, QPainter &p);
    void RepaintAll();
    bool loadPosted_ = false;
    bool closing_ = false;
};

extern QPointer<TZahvatSetup> ZahvatSetup;
