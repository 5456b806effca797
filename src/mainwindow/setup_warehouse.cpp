#include "mainwindow/setup_warehouse.h"

#include "mainwindow/frame_setup.h"
#include "mainwindow/main_window.h"
#include "model/warehouse.h"
#include "operations/db_module.h"
#include "service/settings/wh_setup.h"

void RegisterWarehouseSetupWindow()
{
    // The bar frees the window when it has applied it; WhSetup is a QPointer and
    // clears itself then.
    SetWarehouseSetupWindow([](QWidget *owner) -> std::unique_ptr<IWarehouseSetupWindow> {
        auto window = std::make_unique<TWhSetup>(owner, WareHouse);
        window->SettingsInForce = &SetupParams;
        window->Db = DataModule1 ? &DataModule1->Database1 : nullptr;
        if (Vexa3Main && Vexa3Main->OrderQueue)
            window->Terminal = &Vexa3Main->OrderQueue->Terminal();
        WhSetup = window.get();
        return window;
    });
}
