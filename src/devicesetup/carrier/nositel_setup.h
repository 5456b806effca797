#pragma once
// The carrier set-up window: the carrier's stop flags on a one-pixel-a-centimetre
// ruler, its motion profiles as tiles, and the editing of both. The flags and profiles
// live in the settings file while the window is closed; the window loads them after it
// opens and writes them back when it closes. The device half (poll, hand drive,
// writing flags into the controller) is present but disabled.
#include "devicesetup/carrier/nflags.h"
#include "devicesetup/carrier/nprofiles.h"
#include "devicesetup/paint_box.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class WAREHOUSE;
struct ZONE_FLAG;

class TNositelSetup : public QDialog, public INFlagWindow, public INProfileWindow
{
    Q_OBJECT
public:
    // The window message it posts to itself once it is built: load the flags.
    static constexpr int LoadMessage = 1030;

    explicit TNositelSetup(QWidget *owner, WAREHOUSE &warehouse);
    ~TNositelSetup() override;

    // INFlagWindow
    void SelectFlag(TFrameNFlag *flag) override;
    void EditFlag(TFrameNFlag *flag) override;
    void GoToFlag(TFrameNFlag *) override {}
    void CopyFlag(TFrameNFlag *flag) override;
    void DeleteFlag(TFrameNFlag *flag) override;
    void GoToFlashFlag(TFrameNFlag *) override {}
    void RequestFlashCompare(TFrameNFlag *) override {}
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
    // The speed chart lives in a higher layer, which fills this hook.
    std::function<void(TNositelSetup &)> OpenVelocity;

    WAREHOUSE &Warehouse;
    NUPROFILES NProfiles;
    NFLAGS NFlags;
    bool FlagsLoaded = false;
    int MoveStopCountdown = 0;
    int PollInterval = 500;
    int ExactStop = 0;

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
    QStatusBar *StatusBar2;
    QStatusBar *StatusBar1;
    QLabel *StatusTO, *StatusMissing, *StatusLink;

    // Outlive the window for the whole run.
    static int LastFlagPos;
    static int LastProfileIndex;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PaintWarehouse(QPainter &p);
    void PaintRuler(QPainter &p);
    void RepaintAll();
    bool closing_ = false;
};

extern QPointer<TNositelSetup> NositelSetup;

// Draws the ruler: frame, the current flag's search zones, ticks and numbers.
void PaintFlagRuler(QPainter &p, int width, int height, const TFrameNFlag *current,
                    const MOTION_PROFILE *profile);
