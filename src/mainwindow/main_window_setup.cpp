// The set-up page of the main window: the set-up bar and what it applies, the
// answer to a skin change, and the video archive of the data pages' video grids.
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/main_window.h"
#include "mainwindow/setup_carrier.h"
#include "mainwindow/setup_gripper.h"
#include "mainwindow/setup_history.h"
#include "mainwindow/setup_lift.h"
#include "mainwindow/setup_service.h"
#include "mainwindow/setup_warehouse.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/db_module.h"
#include "operations/form_video.h"

#include <QFrame>
#include <QLayout>

void TVexa3Main::MakeSetupBar()
{
    TSetupBarHost host;
    host.CanControlHardware = [] { return CanControlHardware(); };
    host.ShowWarehouseView = [this] { ShowWarehouseView(); };
    host.SaveSettingsFile = [this] { SaveSettingsFile(); };
    host.DbSetupDialog = [this](DB_SETTINGS &db) { return Services.DbSetupDialog(db); };
    host.WarehouseSetupTarget = [this] {
        WAREHOUSE_SETUP_TARGET t;
        t.Setup = &SetupParams;
        t.Model = &WareHouse;
        t.Settings = SettingsIni;
        t.Db = DataModule1 ? &DataModule1->Database1 : nullptr;
        t.Scratch = DataModule1 ? DataModule1->SqlQueryEi : nullptr;
        t.Owner = this;
        t.Busy = [] { return IsOperationBusy(WareHouse); };
        t.ApplyFeatureVisibility = [this] { ApplyFeatureVisibility(); };
        t.AfterSizeChange = [this] {
            // The floors of the view and a place menu's place belong to the old rack.
            ContextPlace = nullptr;
            if (VisualWareHouse)
                VisualWareHouse->SetLayoutType(VisualWareHouse->Type);
        };
        t.ErrorBox = [this](const std::string &text, const std::string &caption) {
            Services.ErrorBox(this, text, caption);
        };
        return t;
    };
    host.Skins = sSkinManager1;
    SetupBar = new TFrameSetup(SetupTabSheet, std::move(host));
    SetupTabSheet->layout()->addWidget(SetupBar);
    OrderQueue->ServiceWindowOpen = [] { return HardwareSetupWindowOpen(); };
    connect(sSkinManager1, &TSkinManager::AfterChange, this, &TVexa3Main::sSkinManager1AfterChange);
    // The device set-up and service windows register their openers with
    // SetSetupWindowOpener / SetWarehouseSetupWindow; the bar shows their buttons then.
    RegisterWarehouseSetupWindow();
    RegisterCarrierSetupWindow();
    RegisterLiftSetupWindow();
    RegisterHistoryBrowser();
    RegisterServiceWindows(this);
    RegisterGripperSetupWindow();
}

void TVexa3Main::sSkinManager1AfterChange()
{
    ApplyGridFontColor();
    SaveSkin();
    QPalette pal = PanelWareHouse->palette();
    pal.setColor(QPalette::Window, GetSkinColor());
    PanelWareHouse->setPalette(pal);
    WareHouse.NeedRedraw = true;
    RepaintAllWindows();
}

void TVexa3Main::ApplyGridFontColor()
{
    ::ApplyGridFontColor(this, sSkinManager1->FontColour());
}

void TVexa3Main::Video_Search()
{
    if (DataModule1 && DataModule1->Video)
        ::Video_Search(this, *DataModule1->Video, nullptr, Services.ShellOpen);
}
