// The set-up bar's gripper button opens the gripper set-up window modally, asks for the
// machinery first and saves the settings file afterwards.
#include "base/prompt.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/setup_gripper.h"

#include <QToolButton>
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
        return int(QDialog::Rejected);
    });
    bar.sBitBtnZahvat->click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ZahvatSetup.isNull());
    EXPECT_EQ(calls, (std::vector<std::string>{"hardware?", "save"}));
    SetSetupWindowOpener("sBitBtnZahvat", {});
}
