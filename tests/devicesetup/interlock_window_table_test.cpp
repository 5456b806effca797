// The moves only the set-up windows send, each pressed in the window the engineer presses it
// in, in every situation the rules name, on the simulator with its oracle watching: the
// carrier window's "go to the flag", the gripper window's operation to a flag, its resume and
// its chains, the lift window's drive and its flag search. A refused move sends nothing that
// moves and its window says which rule, whole.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "control/manual_rig.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "devicesetup/interlock_bench.h"
#include "devicesetup/label_whole.h"
#include "devicesetup/lift/lift_setup.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using devicesetuptest::Bench;
using manualtest::SetUpSituationCount;
using manualtest::SetUpSituations;
using manualtest::Situation;

namespace
{

const char *const CarrierLiftAway =
    "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...";
const char *const CarrierGripperOut = "Захватчик не на носителе: движение носителя запрещено...";
const char *const ActuatorsNeeded = "Необходимо выпустить актуаторы...";
const char *const LiftWayBlocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
const char *const LiftGripperOut = "Захватчик не на носителе: движение подъёмника запрещено...";
const char *const GripperLiftAway = "Подъёмник не состыкован с этажом: движение захватчика запрещено...";
const char *const Goes = nullptr;


// Whatever moved stops: the stops of every device and their resets, as the windows' own stop
// buttons send them.
bool StopAll(Bench &b)
{
    for (int n : {2, 14, 18, 28, 6, 19, 29})
        b.T().RunCommand(n, MANUAL_COMMAND_ARGS{});
    return QTest::qWaitFor(
        [&] {
            return b.T().QueuedCommands() == 0 && !b.sim.Carrier().moving && !b.sim.Gripper().moving &&
                   !b.sim.Lift().moving;
        },
        vexa3::test::ScaledMs(10000));
}

// One moving command as a window sends it: the press that sends it, the request that moves,
// the window's refusal note, and its answer in each situation.
struct Row {
    const char *name;
    std::function<void()> press;
    const char *moves;
    int address;
    QLabel *note;
    const char *answers[SetUpSituationCount];
};

void RunRows(Bench &b, const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        for (int s = 0; s < SetUpSituationCount; ++s) {
            const std::string name = std::string(row.name) + ", " + SetUpSituations[s].name;
            SCOPED_TRACE(name);
            manualtest::Put(b.sim, SetUpSituations[s]);
            b.sim.ClearFrames();
            b.sim.ClearViolations();
            row.press();
            const char *refusal = row.answers[s];
            if (refusal) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return row.note->isVisible(); }, vexa3::test::ScaledMs(10000)))
                    << "no refusal shown; the thread says " << b.T().GetCommandResult();
                EXPECT_EQ(row.note->text(), QString::fromUtf8(refusal));
                EXPECT_TRUE(devicesetuptest::ShownWhole(row.note));
                ASSERT_TRUE(QTest::qWaitFor([&] { return b.T().QueuedCommands() == 0; }, vexa3::test::ScaledMs(10000)));
                EXPECT_EQ(threadtest::CountIn(b.sim, row.address, row.moves), 0);
            } else {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return threadtest::CountIn(b.sim, row.address, row.moves) == 1; }, vexa3::test::ScaledMs(10000)))
                    << "the move never went out; the thread says " << b.T().GetCommandResult();
                EXPECT_FALSE(row.note->isVisible()) << row.note->text().toStdString();
            }
            ASSERT_TRUE(StopAll(b));
            threadtest::ExpectNoOracleFlags(b.sim, name);
            b.sim.ClearViolations();
        }
    }
}

} // namespace

// "Поехали к флагу" of the carrier window, to a flag far from the lift (only a way from the
// platform crosses its edge) and to one whose way, missed, reaches the platform.
TEST(InterlockWindowTable, TheCarrierWindowGoesToAFlagOnlyWhereTheRulesLetIt)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.rig->setup.UseActuators = true;
    auto w = std::make_unique<TNositelSetup>(nullptr, b.rig->model, b.rig->thread.get());
    w->resize(1200, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000));
    w->Timer1->stop(); // no dead-man tick: the stops seen are the table's own
    w->CreateProfile();
    const std::string profile = w->NProfiles.GetProfile(0)->Profile.Name;
    TFrameNFlag *far = w->NFlags.CreateFlag(w->PanelMain);
    far->SetPos(1000);
    far->SetStop(7);
    far->SetProfileName(profile);
    TFrameNFlag *near = w->NFlags.CreateFlag(w->PanelMain);
    near->SetPos(110);
    near->SetStop(8);
    near->SetProfileName(profile);
    w->ArrangeFlags();
    const auto goTo = [&](TFrameNFlag *flag) {
        return [&, flag] {
            if (w->NFlags.GetSelected() != flag)
                vexa3::test::ClickOn(flag->LabelName, Qt::LeftButton);
            ASSERT_EQ(w->NFlags.GetSelected(), flag);
            ASSERT_TRUE(w->BitBtnGo->isEnabled());
            vexa3::test::ClickOn(w->BitBtnGo, Qt::LeftButton);
        };
    };
    RunRows(b, {
                   {"to a flag far off", goTo(far), "&1:GO:X", 1, w->LabelRefusal,
                    {Goes, CarrierLiftAway, CarrierGripperOut, ActuatorsNeeded, Goes, Goes, CarrierLiftAway, Goes,
                     CarrierGripperOut}},
                   {"to a flag near the lift", goTo(near), "&1:GO:X", 1, w->LabelRefusal,
                    {CarrierLiftAway, CarrierLiftAway, CarrierGripperOut, ActuatorsNeeded, Goes, ActuatorsNeeded,
                     CarrierLiftAway, ActuatorsNeeded, CarrierGripperOut}},
               });
    w->reject();
}

// The gripper window's operation to a flag ("Взять груз"), "Возобновить" and the chains
// towards the drop.
TEST(InterlockWindowTable, TheGripperWindowsMovesGoOnlyWhereTheRulesLetThem)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.rig->setup.UseActuators = true;
    auto w = std::make_unique<TZahvatSetup>(nullptr, b.rig->model, b.ini.get(), &b.T().Zahvat, &b.T());
    w->resize(1200, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000));
    w->Timer1->stop();
    TFrameZFlag *flag = w->ZFlags.CreateFlag(w.get());
    flag->SetPos(300);
    flag->SetStop(3);
    flag->SetDefaultProfiles();
    flag->show();
    w->ArrangeFlags();
    const auto click = [](QPushButton *button) {
        return [button] {
            ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
            vexa3::test::ClickOn(button, Qt::LeftButton);
        };
    };
    const auto take = [&] {
        if (w->ZFlags.GetSelected() != flag)
            vexa3::test::ClickOn(flag->LabelStop, Qt::LeftButton);
        ASSERT_EQ(w->ZFlags.GetSelected(), flag);
        click(w->BitBtnGoToFlagGet)();
    };
    RunRows(b, {
                   {"the gripper's operation", take, "&2:GO:Y", 2, w->LabelRefusal,
                    {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
                   {"the gripper's resume", click(w->BitBtnResume), "&2:RESUME:Y", 2, w->LabelRefusal,
                    {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
                   {"the chains to the right", click(w->BitBtnChainRight), "&2:WRITE:CHAIN=2", 2, w->LabelRefusal,
                    {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
               });
    w->reject();
}

// The lift window's drive ("▲" on "Управление мотором") and its search of the flag below.
TEST(InterlockWindowTable, TheLiftWindowsMovesGoOnlyWhereTheRulesLetThem)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.rig->setup.UseActuators = true;
    b.rig->windows.FormProgressUpdate.Bind([] { return ThreadWindows().FormProgressUpdate.Get(); });
    auto w = std::make_unique<TLiftSetup>(nullptr, b.rig->thread.get(), nullptr, &b.rig->setup, &b.rig->unpacker);
    w->Timer1->stop();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    QTabBar *tabs = w->sPageControl1->tabBar();
    const auto onTab = [&](int index) {
        if (w->sPageControl1->currentIndex() != index)
            vexa3::test::ClickOn(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        ASSERT_EQ(w->sPageControl1->currentIndex(), index);
    };
    const auto press = [&](int tab, QPushButton *button) {
        return [&, tab, button] {
            onTab(tab);
            vexa3::test::ClickOn(button, Qt::LeftButton);
        };
    };
    RunRows(b, {
                   {"the lift's drive", press(2, w->BitBtnMotorUp), "&3:MOTORCMD:0200050006", 3, w->LabelRefusal,
                    {Goes, Goes, Goes, Goes, Goes, LiftWayBlocked, LiftWayBlocked, Goes, LiftGripperOut}},
                   {"the lift to the flag below", press(0, w->BitBtnDownFlag), "&3:GO:DOWNFLAG", 3,
                    w->LabelRefusal,
                    {Goes, Goes, Goes, Goes, Goes, LiftWayBlocked, LiftWayBlocked, Goes, LiftGripperOut}},
               });
    w->reject();
}

// The lift window's drive ("▲") runs with the carrier on the platform, and the gripper's own
// panel starts the gripper out on the way: the lift is stopped while the gripper is still home
// (its controller's STOP and the drive's stop telegram), and the window says why.
TEST(InterlockWindowTable, TheLiftWindowsDriveStopsWhenTheGripperStartsOutOnItsWay)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.rig->setup.UseActuators = true;
    auto w = std::make_unique<TLiftSetup>(nullptr, b.rig->thread.get(), nullptr, &b.rig->setup, &b.rig->unpacker);
    w->Timer1->stop(); // the window's own countdown stops nothing here: the watch does
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    manualtest::Put(b.sim, {"on the platform", 36, 0, 36, false});
    b.sim.SetSpeed(2);
    ctlsim::Trigger out;
    out.when = [](const ctlsim::SimView &v) { return v.lift.moving && v.lift.heightCm > 5; };
    out.act = [](ctlsim::ControllerSim &s) { s.DriveLocally(ctlsim::Device::Gripper, 1.0); };
    const int started = b.sim.AddTrigger(out);
    std::atomic<bool> liftMovedAtTheEdge{false};
    ctlsim::Trigger edge; // the gripper's operator lets go short of leaving home
    edge.when = [](const ctlsim::SimView &v) { return v.gripper.positionCm > 37.5; };
    edge.act = [&liftMovedAtTheEdge](ctlsim::ControllerSim &s) {
        liftMovedAtTheEdge = s.Lift().moving;
        s.DriveLocally(ctlsim::Device::Gripper, 0);
    };
    const int reached = b.sim.AddTrigger(edge);
    b.sim.ClearFrames();
    QTabBar *tabs = w->sPageControl1->tabBar();
    vexa3::test::ClickOn(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    ASSERT_EQ(w->sPageControl1->currentIndex(), 2);
    vexa3::test::ClickOn(w->BitBtnMotorUp, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.Fired(started); }, vexa3::test::ScaledMs(10000)))
        << "the lift's drive never ran; " << b.T().GetCommandResult();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.Fired(reached); }, 20000))
        << "the gripper never reached the edge of home";
    EXPECT_FALSE(liftMovedAtTheEdge) << "the lift still moved as the gripper left home";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelRefusal->isVisible(); }, vexa3::test::ScaledMs(10000)))
        << "no refusal shown; the lift at " << b.sim.Lift().heightCm;
    EXPECT_EQ(w->LabelRefusal->text(), QString::fromUtf8(LiftGripperOut));
    EXPECT_FALSE(b.sim.Lift().moving);
    EXPECT_EQ(threadtest::CountIn(b.sim, 3, "&3:STOP:Y"), 1);
    EXPECT_EQ(threadtest::CountIn(b.sim, 3, "&3:MOTORCMD:0200050002"), 1) << "no stop telegram for the drive";
    b.sim.ClearTriggers();
    b.sim.SetSpeed(20);
    ASSERT_TRUE(StopAll(b));
    w->reject();
}
