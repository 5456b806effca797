// "Основные настройки" with the real settings window: the button shows once the
// window is registered, and what is typed and accepted reaches the record.
#include "base/prompt.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/setup_warehouse.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "service/settings/wh_setup.h"

#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

// Works on a local record and model, which the host hands to the bar by pointer; they are declared
// before the bar and so outlive it.
TEST(SetupWarehouse, TheBarOpensFillsAndAppliesTheSettingsWindow)
{
    SETUP_PARAMS setup;
    setup.SetDefaults();
    setup.Size = WHPOS(2, 3, 1);
    WAREHOUSE model(&setup);
    model.Build(2, 3, 1);
    TSetupBarHost host;
    host.WarehouseSetupTarget = [&] {
        WAREHOUSE_SETUP_TARGET t;
        t.Setup = &setup;
        t.Model = &model;
        return t;
    };
    QWidget page;
    TFrameSetup bar(&page, std::move(host));
    // Clearing the registration first makes the hidden state independent of what ran earlier. The
    // page is never shown, hence isVisibleTo instead of isVisible.
    SetWarehouseSetupWindow({});
    EXPECT_FALSE(bar.sBitBtnMainSetup->isVisibleTo(&bar));
    RegisterWarehouseSetupWindow();
    EXPECT_TRUE(bar.sBitBtnMainSetup->isVisibleTo(&bar));

    TScriptedPrompt prompt;
    bool open = false;
    // Queued before the click, because the handler answers the dialog while the click is still
    // running.
    prompt.Push([&](QDialog &d) {
        open = WhSetup == &d;
        auto *edit = d.findChild<QLineEdit *>("EditDistanceX");
        edit->setText("345");
        d.findChild<QAbstractButton *>("ButtonOk")->click();
        return d.result();
    });
    bar.sBitBtnMainSetup->click();
    EXPECT_TRUE(open);
    EXPECT_EQ(bar.LastSetupResult, WarehouseSetupResult::Applied);
    EXPECT_EQ(setup.DistanceX, 345);
    EXPECT_TRUE(WhSetup.isNull());
    // The registration outlives this test's objects, so it is emptied again.
    SetWarehouseSetupWindow({});
}
