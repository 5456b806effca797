#pragma once

// The set-up bar of the page "Настройка": twelve large buttons, each the door to
// one set-up, service or information window. The windows of the device set-up and
// the service tools are not part of the main window: each registers an opener under
// its button's name (SetSetupWindowOpener), and a button whose window has not
// registered stays hidden. The hardware buttons ask CanControlHardware first and
// bring the warehouse view to the front before their window opens.

#include "operations/warehouse_setup_apply.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QToolButton;
class TSkinManager;
struct DB_SETTINGS;

// Opens a window for its button: a modal one is shown and freed before it returns.
// `owner` is the set-up page (the bar itself for the history browser).
using TSetupWindowOpener = std::function<void(QWidget *owner)>;

// Registers (an empty opener removes) the window of a button: "sBitBtnLift",
// "sBitBtnNositel", "sBitBtnZahvat", "sBitBtnRaspak", "sBitBtnPult",
// "sBitBtnRevision", "sBitBtnHist", "sBitBtnAlg". Bars that exist show or hide it.
void SetSetupWindowOpener(const std::string &button, TSetupWindowOpener opener);
bool HasSetupWindowOpener(const std::string &button);
// The warehouse set-up window behind "Основные настройки" (empty removes it).
void SetWarehouseSetupWindow(TWarehouseSetupFactory factory);
// True while a window of the machinery (lift, carrier, gripper, unpacker, manual panel,
// revision) opened from a bar is open: the order queue takes no step then.
bool HardwareSetupWindowOpen();

// What the bar needs of the program; the main window fills it.
struct TSetupBarHost {
    std::function<bool()> CanControlHardware;
    std::function<void()> ShowWarehouseView;
    // TFastIniFile::Save of the settings file.
    std::function<void()> SaveSettingsFile;
    // TFormDbSetup modally on the block.
    std::function<bool(DB_SETTINGS &db)> DbSetupDialog;
    // What an accepted warehouse set-up is applied to.
    std::function<WAREHOUSE_SETUP_TARGET()> WarehouseSetupTarget;
    TSkinManager *Skins = nullptr;          // null: GetSkinManager()
    std::vector<std::string> SkinFallbacks; // empty: DefaultSkinFallbacks()
};

class TFrameSetup : public QFrame
{
    Q_OBJECT
public:
    TFrameSetup(QWidget *owner, TSetupBarHost host);
    ~TFrameSetup() override;

    // The buttons of the machinery and the main settings, after each log-on.
    void EnableHardwareButtons(bool enabled);
    // Shows each button whose window is there, hides the others.
    void UpdateButtons();

    static void SetOrderCounter(IWarehouseSetupWindow &w, int number) { ::SetOrderCounter(w, number); }
    static void SetOrderTemplate(IWarehouseSetupWindow &w, const std::string &t) { ::SetOrderTemplate(w, t); }
    static int GetOrderCounter(const IWarehouseSetupWindow &w) { return ::GetOrderCounter(w); }
    static std::string GetOrderTemplate(const IWarehouseSetupWindow &w) { return ::GetOrderTemplate(w); }

    QFrame *sPanel1;
    QToolButton *sBitBtnMainSetup, *sBitBtnDb, *sBitBtnSkin, *sBitBtnAbout;
    QToolButton *sBitBtnLift, *sBitBtnNositel, *sBitBtnZahvat, *sBitBtnRaspak;
    QToolButton *sBitBtnPult, *sBitBtnRevision, *sBitBtnHist, *sBitBtnAlg;

    // The result of the last "Основные настройки" (tests).
    WarehouseSetupResult LastSetupResult = WarehouseSetupResult::Cancelled;

public slots:
    void sBitBtnMainSetupClick();
    void sBitBtnDbClick();
    void sBitBtnSkinClick();
    void sBitBtnAboutClick();

private:
    void OpenRegistered(const char *button, bool hardware, bool saveAfter, QWidget *owner);
    QToolButton *AddButton(const char *name, const char *caption, int column, int row);

    TSetupBarHost host_;
};
