#include "mainwindow/setup_gripper.h"

#include "base/data_folder.h"
#include "base/prompt.h"
#include "control/car_thread.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "mainwindow/frame_setup.h"
#include "model/warehouse.h"

void RegisterGripperSetupWindow()
{
    SetSetupWindowOpener("sBitBtnZahvat", [](QWidget *owner) {
        // Modal; the bar saves the settings file once the window is gone.
        TZahvatSetup window(owner, WareHouse, SettingsIni, CarThread ? &CarThread->Zahvat : nullptr);
        ZahvatSetup = &window;
        ExecModal(window);
        ZahvatSetup = nullptr;
    });
}
