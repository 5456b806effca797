/*
 * Registers the opener that builds the lift set-up window over the current control thread,
 * settings and unpacker, then runs it modally. LiftSetup points to the window while it is shown.
 */
#include "mainwindow/setup_lift.h"

#include "base/data_folder.h"
#include "base/prompt.h"
#include "control/car_thread.h"
#include "devicesetup/lift/lift_setup.h"
#include "mainwindow/frame_setup.h"
#include "model/setup_params.h"
#include "model/unpacker.h"

#include <memory>

void RegisterLiftSetupWindow()
{
    SetSetupWindowOpener("sBitBtnLift", [](QWidget *owner) {
        auto window = std::make_unique<TLiftSetup>(owner, CarThread.get(), SettingsIni, &SetupParams, &Unpacker);
        LiftSetup = window.get();
        ExecModal(*window);
        window.reset();
        LiftSetup = nullptr;
    });
}
