// The lift's hand moves pressed in the manual control panel are watched while the lift moves:
// the lift is stopped when a rule it started by stops holding on its way (the gripper starts
// out of home, the carrier heads into the lift's way, each driven from its own device panel),
// while a press on the gripper or the carrier meanwhile is judged at once, and the lift's stop
// acts at once. The simulator's oracle stays silent throughout.

#include "control/manual_rig.h"
#include "panel_rig.h"
#include "service/pult/form_pult.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <functional>
#include <string>

using servicetest::Panel;

namespace
{

const char *const LiftWayBlocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
const char *const LiftGripperOut = "Захватчик не на носителе: движение подъёмника запрещено...";
const char *const GripperLiftAway = "Подъёмник не состыкован с этажом: движение захватчика запрещено...";
const char *const CarrierLiftAway =
    "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...";

constexpr int LiftTab = 2;
constexpr double Floor3Cm = 600; // the simulator's third floor

// "3" pressed with the carrier on the platform and the gripper home: true once the lift is on
// its way, slowed down so that the whole way takes about 6 s.
bool LiftOnItsWayToFloor3(Panel &p)
{
    ctlsim::ControllerSim &sim = p.live.sim;
    sim.SetSpeed(20);
    sim.SetLiftFloor(0);
    sim.SetCarrier(36, 0);
    sim.SetGripperPosition(36);
    sim.SetSpeed(1);
    p.w->PageControl1->setCurrentIndex(LiftTab);
    QTest::mouseClick(p.w->sButtonFloor3, Qt::LeftButton);
    return p.live.Serve([&] { return sim.Lift().moving && sim.Lift().heightCm > 5; });
}

// The lift stopped on its way keeps its stop's error until the engineer resets it.
bool ResetLift(Panel &p)
{
    p.w->PageControl1->setCurrentIndex(LiftTab);
    QTest::mouseClick(p.w->sButtonLiftRes, Qt::LeftButton);
    return p.live.Serve([&] { return p.live.sim.Lift().error == 0; }) && p.Idle();
}

} // namespace

// Each row: where the devices stand, the lift's button, and what the other device's own panel
// does once the lift is on its way. The lift stands before the rule is broken, and the panel
// says which rule stopped it.
TEST(ManualPanelLiftWatch, ALiftHandMoveStopsWhenARuleStopsHoldingOnItsWay)
{
    Panel p("127.0.97.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    const struct {
        const char *name;
        double carrierCm;
        QPushButton *TFormPult::*button;
        ctlsim::Device other;
        double percent; // the other device's drive, from its own panel
        const char *reason;
        std::function<bool(const ctlsim::SimView &)> broken; // the rule broken: the lift must stand by then
    } rows[] = {
        {"floor 3, the gripper driven out on the platform", 36, &TFormPult::sButtonFloor3, ctlsim::Device::Gripper,
         1.0, LiftGripperOut, [](const ctlsim::SimView &v) { return v.gripper.positionCm > 37.5; }},
        {"the flag above, the carrier driven towards the lift's way", 285, &TFormPult::ButtonGoUpFlag,
         ctlsim::Device::Carrier, -5.0, LiftWayBlocked,
         [](const ctlsim::SimView &v) { return v.carrier.positionCm < 260.5; }},
    };
    std::atomic<bool> liftMovedAtTheEdge{false};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(p.Idle());
        sim.SetSpeed(20);
        sim.SetActuatorsOut(false);
        sim.SetLiftFloor(0);
        sim.SetCarrier(row.carrierCm, 0);
        sim.SetGripperPosition(36);
        sim.ClearTriggers();
        sim.SetSpeed(2);
        ctlsim::Trigger drive;
        drive.when = [](const ctlsim::SimView &v) { return v.lift.moving && v.lift.heightCm > 5; };
        const ctlsim::Device other = row.other;
        const double percent = row.percent;
        drive.act = [other, percent](ctlsim::ControllerSim &s) { s.DriveLocally(other, percent); };
        const int driven = sim.AddTrigger(drive);
        // At the rule's edge the device's operator lets go; the lift's state then is recorded.
        liftMovedAtTheEdge = false;
        ctlsim::Trigger edge;
        edge.when = row.broken;
        edge.act = [&liftMovedAtTheEdge, other](ctlsim::ControllerSim &s) {
            liftMovedAtTheEdge = s.Lift().moving;
            s.DriveLocally(other, 0);
        };
        const int reached = sim.AddTrigger(edge);
        p.w->PageControl1->setCurrentIndex(LiftTab);
        QTest::mouseClick(p.w.get()->*row.button, Qt::LeftButton);
        ASSERT_TRUE(p.live.Serve([&] { return sim.Fired(driven); }))
            << "the lift never left floor 1: state " << sim.Lift().state << ", error " << sim.Lift().error
            << ", at " << sim.Lift().heightCm << "; " << p.live.T().GetCommandResult();
        ASSERT_TRUE(p.live.Serve([&] { return sim.Fired(reached); }, 20000))
            << "the other device never reached the rule's edge";
        EXPECT_FALSE(liftMovedAtTheEdge) << "the lift still moved when the rule broke";
        EXPECT_TRUE(p.live.Serve([&] { return p.w->LabelRefusal->isVisible(); }))
            << "no refusal shown; the lift at " << sim.Lift().heightCm;
        EXPECT_EQ(p.w->LabelRefusal->text(), QString::fromUtf8(row.reason));
        EXPECT_FALSE(sim.Lift().moving);
        EXPECT_LT(sim.Lift().heightCm, Floor3Cm);
        sim.ClearTriggers();
        sim.SetSpeed(20);
        p.w->PageControl1->setCurrentIndex(LiftTab);
        QTest::mouseClick(p.w->sButtonLiftStop, Qt::LeftButton); // whatever still moves
        ASSERT_TRUE(p.live.Serve([&] { return !sim.Lift().moving; }));
        ASSERT_TRUE(ResetLift(p));
        threadtest::ExpectNoOracleFlags(sim, row.name);
        sim.ClearViolations();
    }
}

// The lift on its way to floor 3 with the carrier on its platform: "Движение от носителя..."
// and "Движение к подъёмнику..." are refused at once, each with its rule, long before the
// lift's move would end, and the lift travels on.
TEST(ManualPanelLiftWatch, APressDuringALiftHandMoveIsRefusedAtOnce)
{
    Panel p("127.0.98.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    const struct {
        const char *name;
        int tab;
        QPushButton *TFormPult::*button;
        const char *reason;
        int address;
        std::string move;
    } rows[] = {
        {"the gripper out", 1, &TFormPult::BitBtnZUp, GripperLiftAway, 2, "&2:MOTORCMD:"},
        {"the carrier towards the lift", 0, &TFormPult::BitBtnNLeft, CarrierLiftAway, 1, "&1:MOTORCMD:"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(p.Idle());
        ASSERT_TRUE(LiftOnItsWayToFloor3(p)) << p.live.T().GetCommandResult();
        ASSERT_FALSE(p.w->LabelRefusal->isVisible());
        const int moves = p.live.Count(row.address, row.move);
        p.w->PageControl1->setCurrentIndex(row.tab);
        QTest::mouseClick(p.w.get()->*row.button, Qt::LeftButton);
        ASSERT_TRUE(p.live.Serve([&] { return p.w->LabelRefusal->isVisible(); }, 30000))
            << p.live.T().GetCommandResult();
        EXPECT_TRUE(sim.Lift().moving) << "refused only once the lift stood, at " << sim.Lift().heightCm;
        EXPECT_LT(sim.Lift().heightCm, Floor3Cm / 2) << "refused late";
        EXPECT_EQ(p.w->LabelRefusal->text(), QString::fromUtf8(row.reason));
        EXPECT_EQ(p.live.Count(row.address, row.move), moves) << "sent although refused";
        p.w->PageControl1->setCurrentIndex(LiftTab);
        QTest::mouseClick(p.w->sButtonLiftStop, Qt::LeftButton);
        ASSERT_TRUE(p.live.Serve([&] { return !sim.Lift().moving; }));
        sim.SetSpeed(20);
        ASSERT_TRUE(ResetLift(p));
        threadtest::ExpectNoOracleFlags(sim, row.name);
        sim.ClearViolations();
    }
}

// The lift on its way to floor 3, watched: its stop pressed as a hand presses it (down,
// 200 ms, up) stops it at once, and the watch ends without a move or a refusal of its own.
TEST(ManualPanelLiftWatch, TheLiftsStopActsAtOnceDuringTheWatch)
{
    Panel p("127.0.99.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    ASSERT_TRUE(LiftOnItsWayToFloor3(p)) << p.live.T().GetCommandResult();
    QPushButton *stop = p.w->sButtonLiftStop;
    QTest::mousePress(stop, Qt::LeftButton, {}, stop->rect().center());
    QTest::qWait(200);
    QTest::mouseRelease(stop, Qt::LeftButton, {}, stop->rect().center());
    ASSERT_TRUE(p.live.Serve([&] { return !sim.Lift().moving; }, 2000))
        << "the lift still moves at " << sim.Lift().heightCm;
    EXPECT_LT(sim.Lift().heightCm, Floor3Cm / 2);
    EXPECT_EQ(p.live.Count(3, "&3:STOP:Y"), 1);
    // The watch has ended: nothing goes to the lift but its polls.
    sim.ClearFrames();
    ASSERT_TRUE(p.Idle());
    QTest::qWait(300);
    for (const std::string &request : {"&3:STOP", "&3:GO", "&3:MOTORCMD"})
        EXPECT_EQ(p.live.Count(3, request), 0) << request;
    EXPECT_FALSE(p.w->LabelRefusal->isVisible()) << p.w->LabelRefusal->text().toStdString();
    sim.SetSpeed(20);
}
