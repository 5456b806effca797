#pragma once
// The gripper set-up window: the warehouse strip, the gripper's stop flags on a
// one-pixel-a-centimetre ruler (position 0 at x 50), the selected flag's PUT and GET
// profiles as four boxes, and the editing of both. The flags live in the settings file
// while the window is closed; it loads them once it is on the screen and writes them
// back when it closes. The device half (poll, hand drive, writing flags into the
// gripper) is present but disabled.
#include "devicesetup/gripper/zflags.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;
class TFastIniFile;
class TPaintBox;
class WAREHOUSE;
struct GRIPPER_STATE;

class TZahvatSetup : public QDialog, public IZFlagWindow
{
    Q_OBJECT
public:
    // The window message it posts to itself once it is built: load the flags.
    static constexpr int LoadMessage = 1030;

    // gripper: the control thread's gripper record (extra settings, rangefinder
    // calibration); null when there is none.
    TZahvatSetup(QWidget *owner, WAREHOUSE &warehouse, TFastIniFile *settings, GRIPPER_STATE *gripper);
    ~TZahvatSetup() override;

    // IZFlagWindow
    void SelectFlag(TFrameZFlag *flag) override;
    void EditFlag(TFrameZFlag *flag) override;
    void CopyFlag(TFrameZFlag *flag) override;
    void DeleteFlag(TFrameZFlag *flag) override;
    void ArrangeFlags() override;
    void ShowSelectedProfile() override;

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
    void ImportFromFile(const QString &fileName = {});
    bool ExportToDatabase(bool withMessages);
    void ImportFromDatabase();

    // The profile boxes: box 0 PUT right, 1 PUT left, 2 GET right, 3 GET left.
    PROFILE_HALF *HalfOfBox(int box) const;
    // A press at x of a box grabs the Slow or Temp point near it; a release at x drops it.
    bool GrabPoint(int box, int x);
    void DropPoint(int x);
    // The point editor of label tag 0..11 over several flags; the profile editor.
    void EditPoint(int tag);
    void EditProfile(bool get);

    WAREHOUSE &Warehouse;
    TFastIniFile *Settings;
    GRIPPER_STATE *Gripper;
    ZFLAGS ZFlags;
    bool FlagsLoaded = false;
    int ChainRunTime = 20;
    int PollInterval = 500;
    int PointDragMode = 0;
    int PointDragStart = 0;
    int PointDragFlagPos = 0;
    double *PointDragTarget = nullptr;

    QMenuBar *MainMenu1;
    QAction *mPanelSensors, *mShowPanelError, *mAddSetup;
    TPaintBox *PaintBoxWh, *PaintBox1;
    TPaintBox *Boxes[4];
    QLabel *StaticTexts[12];
    QLabel *LabelLaserPos;
    QPushButton *ButtonEditPut, *ButtonEditGet;
    QPushButton *BitBtnGoToFlagPut, *BitBtnGoToFlagGet, *BitBtnWrite, *BitBtnClose;
    QWidget *PanelSensors, *PanelError, *Panel1;
    QStatusBar *StatusBar1;
    QLabel *StatusMissing, *StatusLink, *StatusQuality;

    // Outlives the window for the whole run: the position last confirmed in the dialog.
    static int LastFlagPos;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void PaintWarehouse(QPainter &p);
    void PaintBoxOf(int box, QPainter &p);
    void RepaintAll();
    bool loadPosted_ = false;
    bool closing_ = false;
};

extern QPointer<TZahvatSetup> ZahvatSetup;
