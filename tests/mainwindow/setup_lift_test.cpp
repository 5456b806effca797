// The set-up bar's lift button: its window is shown modally, known by its pointer while open
// and freed when it closes.
#include "base/prompt.h"
#include "devicesetup/lift/lift_setup.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/setup_lift.h"

#include <QDialog>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class RecordingPrompt : public TPrompt
{
public:
    int Answer(QDialog &dialog) override
    {
        seen = dialog.objectName();
        open = LiftSetup.data() == &dialog;
        return QDialog::Rejected;
    }
    QString seen; // the window is freed once it returns
    bool open = false;
};

} // namespace

TEST(SetupLift, TheLiftButtonOpensTheLiftSetupWindowModally)
{
    RegisterLiftSetupWindow();
    ASSERT_TRUE(HasSetupWindowOpener("sBitBtnLift"));
    RecordingPrompt prompt;
    TPrompt *previous = SetPrompt(&prompt);
    QWidget page;
    TSetupBarHost host;
    host.CanControlHardware = [] { return true; };
    host.ShowWarehouseView = [] {};
    TFrameSetup bar(&page, std::move(host));
    EXPECT_TRUE(bar.sBitBtnLift->isVisibleTo(&bar));
    bar.sBitBtnLift->click();
    SetPrompt(previous);
    EXPECT_EQ(prompt.seen, "LiftSetup");
    EXPECT_TRUE(prompt.open);
    EXPECT_TRUE(LiftSetup.isNull());
    SetSetupWindowOpener("sBitBtnLift", {});
}
