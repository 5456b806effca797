// The set-up bar's gripper button opens the gripper set-up window modally, asks for the
// machinery first and saves the settings file afterwards; its speed chart has the
// gripper's axis.
#include "base/prompt.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/setup_gripper.h"

#include "service/charts/chart_windows.h"

#include <QAction>
#include <QToolButton>
#include <QValueAxis>
#include <gtest/gtest.h>

TEST(GripperSetupButton, OpensTheWindowModally)
{
    RegisterGripperSetupWindow();
    std::vector<std::string> calls;
    TSetupBarHost host;
    host.CanControlHardware = [&] {
        calls.push_back("hardware?");
        return true;
    };
    host.SaveSettingsFile = [&] { calls.push_back("save"); };
    QWidget page;
    TFrameSetup bar(&page, std::move(host));
    EXPECT_TRUE(bar.sBitBtnZahvat->isVisibleTo(&bar));
    TScriptedPrompt prompt;
    bool seen = false;
    prompt.Push([&](QDialog &d) {
        seen = d.objectName() == "ZahvatSetup" && ZahvatSetup == &d;
        // The speed chart of the gripper: its caption, and the narrower left axis.
        d.findChild<QAction *>("mVelocity")->trigger();
        EXPECT_FALSE(FormVelocity.isNull());
        if (!FormVelocity.isNull()) {
            EXPECT_EQ(FormVelocity->windowTitle(), QString::fromUtf8("Скорость движения захватчика"));
            EXPECT_DOUBLE_EQ(FormVelocity->AxisLeft->min(), -1.5);
            EXPECT_DOUBLE_EQ(FormVelocity->AxisLeft->max(), 1.5);
        }
        return int(QDialog::Rejected);
    });
    bar.sBitBtnZahvat->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ZahvatSetup.isNull());
    EXPECT_EQ(calls, (std::vector<std::string>{"hardware?", "save"}));
    SetSetupWindowOpener("sBitBtnZahvat", {});
}
