#pragma once
// The carrier set-up window: the carrier's stop flags on a one-pixel-a-centimetre
// ruler, its motion profiles as tiles, and the editing of both. The flags and profiles
// live in the settings file while the window is closed; the window loads them after it
// opens and writes them back when it closes. The device half polls the carrier, drives
// it by hand, sends it to flags and has all flags written into its controller, always
// through the control thread's commands and callbacks.
#include "control/lt_calib.h"
#include "control/window_callbacks.h"
#include "devicesetup/carrier/nflag_exchange.h"
#include "devicesetup/carrier/nflags.h"
#include "devicesetup/calibration_edit.h"
#include "devicesetup/carrier/nprofiles.h"
#include "devicesetup/hand_drive.h"
#include "devicesetup/paint_box.h"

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
class TLtKalib;
class TPgDatabase;
class TShape;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class WAREHOUSE;
struct ZONE_FLAG;

// The program's control thread (null while the warehouse is stopped).
TCarThread *ProgramCarThread();

class TNositelSetup : public QDialog, public INFlagWindow, public INProfileWindow, public ICarrierSetupWindow
{
    Q_OBJECT
public:
    // The window message it posts to itself once it is built: load the flags.
    static constexpr int LoadMessage = 1030;
    // Timer1 ticks a hand move lasts unless pressed again.
    static constexpr int HandMoveTicks = THandDrive::Ticks;
    static constexpr int MinPollInterval = 20;
    // The exact-stop sensor stands this far beyond the rangefinder's reading (cm).
    static constexpr int ExactStopOffset = 36;
    // The stop lines of the warehouse picture stand this many pixels apart.
    static constexpr int WarehouseLinePitch = 16;

    // thread: the control thread the window works through (null: no device control).
    TNositelSetup(QWidget *owner, WAREHOUSE &warehouse, TCarThread *thread = ProgramCarThread());
    ~TNositelSetup() override;

    // INFlagWindow
    void SelectFlag(TFrameNFlag *flag) override;
    void EditFlag(TFrameNFlag *flag) override;
    void GoToFlag(TFrameNFlag *flag) override;
    void CopyFlag(TFrameNFlag *flag) override;
    void DeleteFlag(TFrameNFlag *flag) override;
    void GoToFlashFlag(TFrameNFlag *flag) override;
    void RequestFlashCompare(TFrameNFlag *flag) override;
    void FlagsMoved() override;
    // INProfileWindow
    void SelectProfile(TFrameNProfile *tile) override;
    void EditProfile(TFrameNProfile *tile) override;
    void RenameProfile(TFrameNProfile *tile) override;
    void DeleteProfile(TFrameNProfile *tile) override;
    void AssignProfileToCurrentFlag(TFrameNProfile *tile) override;

    void EditOrCreateFlag(TFrameNFlag *flag, int pos);
    void ArrangeFlags();
    void RefreshFlagColors();
    void BuildCurrentFlagMenu();
    void SyncCurrentFlagMenu();
    void UpdateScrollRange();
    // The right edge of the warehouse picture's last row on the flag panel.
    int WarehouseRightEdge() const;
    void ReplaceLostProfiles();
    void ShowMissingFlagCount();
    void LoadFlags();
    void LayoutProfiles();
    // The flags as the search-zone check sees them.
    std::vector<ZONE_FLAG> ZoneFlags() const;
    bool GetSearchZones(const TFrameNFlag &flag, struct SEARCH_ZONE &left, struct SEARCH_ZONE &right) const;
    // True when no two flags of a floor share search-zone points, or when asked and
    // the engineer chose to go on.
    bool CheckSearchZones(bool ask);
    void CreateAllFlags();
    void DeleteAllFlags();
    void CreateProfile();
    // The exact-stop sensor's distance (the reading + 36); the device half sets it.
    void SetExactStopDistance(int t);
    void SnapFlagsToExactStop();
    void MoveCurrentFlagToExactStop();
    void OpenExtraSettings();
    // Writes placement, profiles then flags into the settings file.
    void SaveToSettings();

    // F11: an open table is freed, a new one shown.
    void ShowFlagsTable();
    // The speed chart lives in a higher layer, which fills these hooks: open a new chart,
    // and give the open one a point (m/s).
    std::function<void(TNositelSetup &)> OpenVelocity;
    std::function<void(double metresPerSecond)> FeedVelocity;

    // ICarrierSetupWindow (the control thread's synchronised calls)
    void ShowCarrierState(bool ok, const CARRIER_STATE &state) override;
    int GetFlagSetpoint(int index, SETPOINT_RECORD &record, int &flagPosCm) override;
    bool GetFlagFrame(int index, int &stop, std::string &profileName) override;
    void CompareWithFlash(int flagNo, const SETPOINT_RECORD &readBack) override;
    void OnFlagsWritten() override;

    // Device control.
    void Timer1Timer();
    void Timer2Timer();
    void TrackBar1Change(int position);
    void StartManualMove(double speed, int rampMs);
    void StopManualMove(int rampMs);
    void BitBtnLeftClick();
    void BitBtnRightClick();
    void BitBtnNosStopClick();
    void BitBtnStopNositClick();
    void BitBtnResetClick();
    void BitBtnGoClick();
    void ButtonWriteClick();
    void ShowLaserPosition(int d);
    void UpdateLaserReading(int rawCode, bool valid, double position, double speed);
    void ShowLinkText(const QString &text);
    void ShowStateText(const std::string &text);
    void ShowErrorText(int code);
    bool BuildFlagSetpoint(const TFrameNFlag *flag, SETPOINT_RECORD &record, int &position) const;
    // The calibration window on a copy of the thread's carrier calibration; the copy goes
    // back under the thread's lock when the window closes.
    void OpenCalibration(bool fromMenu);
    // The thread's carrier calibration, read under its lock.
    LT_CALIB ThreadCalibration() const;

    // Exchange.
    CARRIER_FLAG_SET TakeFlagSet() const;
    void ApplyFlagSet(const CARRIER_FLAG_SET &set);
    void mExportClick();
    void mImportClick();
    bool ExportToDatabase(bool withMessages);
    void mImportBDClick();
    // File choosers (an empty name cancels); dialogs unless replaced.
    std::function<QString()> ChooseExportFile, ChooseImportFile;
    // The database the exchange uses (null: the data module's).
    TPgDatabase *Db = nullptr;

    WAREHOUSE &Warehouse;
    NUPROFILES NProfiles;
    NFLAGS NFlags;
    bool FlagsLoaded = false;
    // The carrier's motor by hand, with its dead-man count.
    THandDrive Drive;
    int PollInterval = 500;
    int ExactStop = 0;
    // The stop of the flag last sent for comparison; -1 none.
    int CompareStop = -1;
    // What the running (or last) write of all flags works from: taken when it was asked, so
    // the controller and the database get the same set whatever is edited meanwhile.
    CARRIER_FLAG_SET WriteSet;
    TCarThread *Car;

    QMenuBar *MainMenu1;
    QMenu *PopupMenuMain;
    QMenu *pmFlags;
    QAction *pmCurFlagToLtPos, *pmEditCurFlag, *mCreateAll, *mDeleteAll, *mCreateProfile, *pmCreateFlag;
    QWidget *PanelProfiles;
    QScrollArea *ScrollMain;
    QWidget *PanelMain;
    TPaintBox *PaintBoxWh;
    TPaintBox *PaintBox1;
    QLabel *StaticTexTO;
    QLabel *LabelLaserPos;
    QWidget *PanelCtrl;
    QPushButton *BitBtnGo;
    QPushButton *ButtonWrite;
    QPushButton *ButtonClose;
    QPushButton *BitBtnLeft, *BitBtnNosStop, *BitBtnRight, *BitBtnStopNosit, *BitBtnReset, *sBitBtn1;
    QProgressBar *ProgressBarMotor;
    QSlider *TrackBar1;
    QLabel *LabelF, *LabelError, *Image1;
    TShape *ShapeLed, *ShapeSensorTO, *ShapeZahvat, *ShapeLiftOnFloor, *ShapeLtIsOK;
    QWidget *PanelError, *PanelSensors;
    TColorLine *LaserLines[4];
    QTimer *Timer1, *Timer2;
    QMenu *PopupMenu1;
    QAction *mLt3Calib, *mExport, *mImport, *mExportBD, *mImportBD, *mQ, *mResetCount, *pmVersion;
    QAction *pmShowLog, *pmVelocity;
    QStatusBar *StatusBar2;
    QStatusBar *StatusBar1;
    QLabel *StatusTO, *StatusMissing, *StatusLink, *StatusQuality;
    QLabel *StatusState, *StatusError, *StatusResult;

    // Outlive the window for the whole run.
    static int LastFlagPos;
    static int LastProfileIndex;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The window's keys, seen before its controls': true when taken.
    bool WindowKey(const QKeyEvent &event);
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildDeviceControls(class QVBoxLayout *root);
    void SelectOnly(TFrameNFlag *flag);
    void AfterFlagSetChanged();
    bool DeviceEvent(QObject *watched, QEvent *event);
    bool DeviceKey(int key);
    bool ExportSetToDatabase(const CARRIER_FLAG_SET &set, bool withMessages);
    std::unique_ptr<WindowRegistration<ICarrierSetupWindow>> registration_;
    bool errorBlink_ = false;
    TCalibrationEdit calibration_;
    void PaintWarehouse(QPainter &p);
    void PaintRuler(QPainter &p);
    void RepaintAll();
    bool closing_ = false;
};

extern QPointer<TNositelSetup> NositelSetup;

// Draws the ruler: frame, the current flag's search zones, ticks and numbers.
void PaintFlagRuler(QPainter &p, int width, int height, const TFrameNFlag *current,
                    const MOTION_PROFILE *profile);
