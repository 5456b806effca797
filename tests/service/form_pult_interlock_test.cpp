// Every move the manual control panel sends, pressed in the panel, in every situation the
// machinery's rules name: it goes only where the rules let it, the simulator's oracle stays
// silent, and a refusal says its rule whole in the panel. A refusal's note moves no other
// control, so a stop pressed at human speed right after it is never lost.

#include "base/shape.h"
#include "control/manual_commands.h"
#include "devicesetup/label_whole.h"
#include "devicesetup/window_rows.h"
#include "control/manual_rig.h"
#include "panel_rig.h"
#include "service/pult/form_pult.h"
#include "support/wait_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

using manualtest::Put;
using manualtest::Situation;
using servicetest::LiveRig;
using servicetest::Panel;

namespace
{

std::string Move(int address, double percent)
{
    return "&" + std::to_string(address) + ":MOTORCMD:" + DriveMoveTelegram(address, percent, 1000);
}

const char *const ActuatorsNeeded = "Необходимо выпустить актуаторы...";
const char *const CarrierLiftAway =
    "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...";
const char *const CarrierGripperOut = "Захватчик не на носителе: движение носителя запрещено...";
const char *const LiftWayBlocked = "Носитель в зоне подъёмника: движение подъёмника запрещено...";
const char *const GripperLiftAway = "Подъёмник не состыкован с этажом: движение захватчика запрещено...";
const char *const Goes = nullptr;

const Situation Situations[] = {
    {"clear, the lift at another floor", 300, 2, 36, false},
    {"on the platform, the lift between floors", 36, -1, 36, false},
    {"the gripper out in a rack place", 1420, 0, 420, false},
    {"on the platform, actuators in", 36, 0, 36, false},
    {"on the platform, actuators out", 36, 0, 36, true},
    {"at the platform's edge, actuators in", 46, 0, 36, false},
    {"in the lift's way", 100, 0, 36, false},
    {"in the lift's way, the lift at another floor", 100, 2, 36, false},
    {"clear", 300, 0, 36, false},
};
constexpr int SituationCount = sizeof(Situations) / sizeof(Situations[0]);

// A command as the panel sends it: its tab and button, the frame that shows it went out, the
// button that stops it, and what each situation above answers (null: it goes).
struct Command {
    const char *name;
    int tab;
    QPushButton *TFormPult::*button;
    std::string sent;
    QPushButton *TFormPult::*stop;
    const char *answers[SituationCount];
};

} // namespace

TEST(ManualPanelInterlock, EveryMoveInEverySituationGoesOnlyWhereTheRulesLetIt)
{
    Panel p("127.0.91.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    const Command commands[] = {
        {"carrier towards the lift", 0, &TFormPult::BitBtnNLeft, Move(1, -1.0), &TFormPult::BitBtnNositStop,
         {Goes, CarrierLiftAway, CarrierGripperOut, ActuatorsNeeded, Goes, ActuatorsNeeded, Goes, CarrierLiftAway,
          Goes}},
        {"carrier away from the lift", 0, &TFormPult::BitBtnNRight, Move(1, 1.0), &TFormPult::BitBtnNositStop,
         {Goes, CarrierLiftAway, CarrierGripperOut, ActuatorsNeeded, Goes, ActuatorsNeeded, Goes, CarrierLiftAway,
          Goes}},
        {"gripper out", 1, &TFormPult::BitBtnZUp, Move(2, 1.0), &TFormPult::BitBtnZahvatStop,
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        {"gripper home", 1, &TFormPult::BitBtnDown, Move(2, -1.0), &TFormPult::BitBtnZahvatStop,
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        {"chains", 1, &TFormPult::BitBtnChainLeft, "&2:WRITE:CHAIN=1", &TFormPult::BitBtnStopChain,
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        {"gripper back", 1, &TFormPult::ButtonBack, "&2:BACK:Y", &TFormPult::BitBtnZahvatStop,
         {Goes, GripperLiftAway, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
        // At the platform's edge the carrier stands on the floor's rails too: the lift waits.
        {"lift to floor 2", 2, &TFormPult::sButtonFloor2, "&3:GO:F=1", &TFormPult::sButtonLiftStop,
         {Goes, Goes, Goes, Goes, Goes, LiftWayBlocked, LiftWayBlocked, LiftWayBlocked, Goes}},
        {"lift to the flag above", 2, &TFormPult::ButtonGoUpFlag, "&3:GO:UPFLAG", &TFormPult::sButtonLiftStop,
         {Goes, Goes, Goes, Goes, Goes, LiftWayBlocked, LiftWayBlocked, LiftWayBlocked, Goes}},
        {"actuators in", 2, &TFormPult::sButtonActuatorsIn, "&3:ACTUATORS:IN", &TFormPult::sButtonActuatorsStop,
         {Goes, Goes, Goes, Goes, Goes, Goes, Goes, Goes, Goes}},
    };
    for (const Command &c : commands) {
        for (int s = 0; s < SituationCount; ++s) {
            const Situation &at = Situations[s];
            const std::string name = std::string(c.name) + ", " + at.name;
            SCOPED_TRACE(name);
            ASSERT_TRUE(p.Idle());
            ctlsim::ControllerSim &sim = p.live.sim;
            Put(sim, at);
            sim.ClearViolations();
            p.w->PageControl1->setCurrentIndex(c.tab);
            const int sent = p.live.Count(c.sent[1] - '0', c.sent);
            QTest::mouseClick(p.w.get()->*c.button, Qt::LeftButton);
            const char *refusal = c.answers[s];
            if (refusal) {
                ASSERT_TRUE(p.live.Serve([&] { return p.w->LabelRefusal->isVisible(); }))
                    << p.live.T().GetCommandResult();
                EXPECT_EQ(p.w->LabelRefusal->text(), QString::fromUtf8(refusal));
                EXPECT_TRUE(devicesetuptest::ShownWhole(p.w->LabelRefusal));
                ASSERT_TRUE(p.Idle());
                EXPECT_EQ(p.live.Count(c.sent[1] - '0', c.sent), sent) << "sent although refused";
                EXPECT_FALSE(sim.Carrier().moving);
                EXPECT_FALSE(sim.Gripper().moving);
                EXPECT_FALSE(sim.Lift().moving);
            } else {
                ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(c.sent[1] - '0', c.sent) == sent + 1; }))
                    << p.live.T().GetCommandResult();
                EXPECT_FALSE(p.w->LabelRefusal->isVisible()) << p.w->LabelRefusal->text().toStdString();
            }
            QTest::mouseClick(p.w.get()->*c.stop, Qt::LeftButton);
            ASSERT_TRUE(p.Idle());
            ASSERT_TRUE(p.live.Serve([&] { return !sim.Carrier().moving && !sim.Lift().moving; }));
            threadtest::ExpectNoOracleFlags(sim, name);
            sim.ClearViolations();
        }
    }
}

// "Движение к подъёмнику..." pressed again and again with the lift at another floor, then with
// the actuators out there too: the carrier never enters the lift's way.
TEST(ManualPanelInterlock, TheCarrierNeverEntersTheLiftsWayWhileTheLiftIsAtAnotherFloor)
{
    Panel p("127.0.92.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    sim.SetCarrier(264, 0);
    p.w->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(p.w->sButtonFloor3, Qt::LeftButton);
    ASSERT_TRUE(p.live.Serve([&] { return sim.Lift().docked && sim.Lift().floor == 2 && !sim.Lift().moving; },
                             30000))
        << "the lift at " << sim.Lift().heightCm;
    // What is judged from here is the guard's margin (two looks and the stop's ramp at the speed
    // the move has), so the devices move only twice as fast as the machinery: a look a busy
    // machine makes late by a few tens of milliseconds is then the lateness the margin is made
    // for, not a second of the machinery's motion, and the carrier is watched over many looks
    // on its way.
    sim.SetSpeed(2);
    p.w->PageControl1->setCurrentIndex(0);
    for (int press = 0; press < 5; ++press) {
        QTest::mouseClick(p.w->BitBtnNLeft, Qt::LeftButton);
        ASSERT_TRUE(p.Idle());
        ASSERT_TRUE(p.live.Serve([&] { return !sim.Carrier().moving; })) << "press " << press;
    }
    p.w->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(p.w->sButtonActuatorsOut, Qt::LeftButton);
    ASSERT_TRUE(p.live.Serve([&] { return sim.Lift().actuatorsOut; })) << p.live.T().GetCommandResult();
    p.w->PageControl1->setCurrentIndex(0);
    for (int press = 0; press < 5; ++press) {
        QTest::mouseClick(p.w->BitBtnNLeft, Qt::LeftButton);
        ASSERT_TRUE(p.Idle());
        ASSERT_TRUE(p.live.Serve([&] { return !sim.Carrier().moving; })) << "press " << press;
    }
    EXPECT_GE(sim.Carrier().positionCm, 260.0);
    EXPECT_EQ(p.w->LabelRefusal->text(), QString::fromUtf8(CarrierLiftAway));
    threadtest::ExpectNoOracleFlags(sim, "towards the lift at another floor");
}

// A floor button and at once "Движение от носителя...": the gripper stays home while the lift
// travels with the carrier on its platform.
TEST(ManualPanelInterlock, TheGripperStaysHomeWhileTheLiftTravels)
{
    Panel p("127.0.93.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    ASSERT_TRUE(sim.Carrier().onLift);
    p.w->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(p.w->sButtonFloor3, Qt::LeftButton);
    p.w->PageControl1->setCurrentIndex(1);
    QTest::mouseClick(p.w->BitBtnZUp, Qt::LeftButton);
    ASSERT_TRUE(p.Idle());
    ASSERT_TRUE(p.live.Serve([&] { return !sim.Lift().moving; }, 30000));
    EXPECT_TRUE(sim.Gripper().home) << sim.Gripper().positionCm;
    EXPECT_EQ(p.live.Count(2, Move(2, 1.0)), 0);
    EXPECT_EQ(p.w->LabelRefusal->text(), QString::fromUtf8(GripperLiftAway));
    threadtest::ExpectNoOracleFlags(sim, "the gripper while the lift travels");
}

// Hand moves towards an end position end there: the carrier on the lift's flag, the gripper home.
// The gripper answers slowly, so each carrier press is judged for a while before its run goes
// out: the gripper is put out only once the last press has ended, and no carrier move follows.
TEST(ManualPanelInterlock, HandMovesTowardsAnEndPositionEndThere)
{
    // The devices move only twice as fast as the machinery: the stop goes when the move is due
    // at its end, and a wake-up a busy machine makes late by a few tens of milliseconds would
    // carry a device twenty times as fast centimetres past the end, not within one step of it.
    Panel p("127.0.94.", 2, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    sim.SetActuatorsOut(true);
    sim.SetCarrier(40, 0);
    p.w->PageControl1->setCurrentIndex(0);
    const int slowGripper = sim.AddFault(ctlsim::FaultRule{ctlsim::Device::Gripper, ctlsim::FaultRule::Kind::Delay,
                                                           "STATE", -1, vexa3::test::ScaledMs(100), ""});
    for (int press = 0; press < 3; ++press) {
        QTest::mouseClick(p.w->BitBtnNLeft, Qt::LeftButton);
        ASSERT_TRUE(p.Idle());
        ASSERT_TRUE(p.live.Serve([&] { return !sim.Carrier().moving; }));
    }
    sim.RemoveFault(slowGripper);
    EXPECT_GE(sim.Carrier().positionCm, 35.0); // the lift's flag at 36, a rangefinder step below it
    EXPECT_LT(sim.Carrier().positionCm, 39.0);  // it did move
    sim.SetGripperPosition(40);
    // The engineer sees the gripper out on the carrier's lamp before turning to it.
    ASSERT_TRUE(p.live.Serve([&] { return p.w->SensorZahvat->BrushColor() == QColor(128, 128, 128); })) // grey: off
        << p.w->SensorZahvat->BrushColor().name().toStdString();
    p.w->PageControl1->setCurrentIndex(1);
    for (int press = 0; press < 3; ++press) {
        QTest::mouseClick(p.w->BitBtnDown, Qt::LeftButton);
        ASSERT_TRUE(p.Idle());
        ASSERT_TRUE(p.live.Serve([&] { return !sim.Gripper().moving; }));
    }
    EXPECT_GE(sim.Gripper().positionCm, 35.0); // home at 36
    EXPECT_LT(sim.Gripper().positionCm, 39.0);
    threadtest::ExpectNoOracleFlags(sim, "towards an end position");
}

// The warning answered, the panel shows its pages in the warning's place: the window keeps its
// size, so nothing the engineer aims at next moves while the window manager resizes it.
TEST(ManualPanelInterlock, AnsweringTheWarningKeepsTheWindowsSize)
{
    LiveRig live("127.0.96.");
    ASSERT_TRUE(live.Start());
    TFormPult w(nullptr, [&] { return &live.T(); }, &live.rig->windows, &live.rig->setup);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    const QSize hint = w.sizeHint();
    const QSize size = w.size();
    QTest::mouseClick(w.ButtonIUnderstand, Qt::LeftButton);
    ASSERT_TRUE(live.Serve([&] { return w.PageControl1->isVisible(); }));
    EXPECT_EQ(w.sizeHint(), hint);
    EXPECT_EQ(w.size(), size);
}

// Right after a refusal, each stop of the panel pressed as a hand presses it (down, 200 ms,
// up) goes out: the note took its own room, so the button stays under the pointer between
// press and release.
TEST(ManualPanelInterlock, AStopPressedAtHumanSpeedRightAfterARefusalGoesOut)
{
    Panel p("127.0.95.", 20, threadtest::InterlockTiming());
    ASSERT_TRUE(p.Open(true));
    ctlsim::ControllerSim &sim = p.live.sim;
    const struct {
        const char *name;
        double carrierCm;
        int liftFloor; // -1: between two floors
        int tab;
        QPushButton *TFormPult::*refused;
        QPushButton *TFormPult::*stop;
        int address;
        std::string stopFrame;
    } rows[] = {
        {"the carrier's stop", 36, 0, 0, &TFormPult::BitBtnNLeft, &TFormPult::BitBtnNositStop, 1,
         "&1:MOTORCMD:" + DriveStopTelegram(1, 1500)},
        {"the gripper's stop", 36, -1, 1, &TFormPult::BitBtnZUp, &TFormPult::BitBtnZahvatStop, 2,
         "&2:MOTORCMD:" + DriveStopTelegram(2, 1500)},
        {"the chains' stop", 36, -1, 1, &TFormPult::BitBtnChainRight, &TFormPult::BitBtnStopChain, 2,
         "&2:WRITE:CHAIN=0"},
        {"the lift's stop", 100, 0, 2, &TFormPult::sButtonFloor2, &TFormPult::sButtonLiftStop, 3, "&3:STOP:Y"},
        {"the actuators' stop", 100, 0, 2, &TFormPult::ButtonGoUpFlag, &TFormPult::sButtonActuatorsStop, 3,
         "&3:ACTUATORS:STOP"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(p.Idle());
        sim.SetActuatorsOut(false);
        if (row.liftFloor >= 0)
            sim.SetLiftFloor(row.liftFloor);
        else
            sim.SetLiftHeight(150);
        sim.SetCarrier(row.carrierCm, 0);
        p.w->PageControl1->setCurrentIndex(row.tab);
        QPushButton *stop = p.w.get()->*row.stop;
        const QPoint before = stop->mapTo(p.w.get(), stop->rect().center());
        QTest::mouseClick(p.w.get()->*row.refused, Qt::LeftButton);
        ASSERT_TRUE(p.live.Serve([&] { return p.w->LabelRefusal->isVisible(); })) << p.live.T().GetCommandResult();
        EXPECT_EQ(stop->mapTo(p.w.get(), stop->rect().center()), before) << "the note moved the stop";
        ASSERT_TRUE(p.Idle());
        const int stops = p.live.Count(row.address, row.stopFrame);
        // Down where the stop is, 200 ms, up where the pointer still is in the window.
        const QPoint global = stop->mapToGlobal(stop->rect().center());
        QTest::mousePress(stop, Qt::LeftButton, {}, stop->mapFromGlobal(global));
        QTest::qWait(200);
        QTest::mouseRelease(stop, Qt::LeftButton, {}, stop->mapFromGlobal(global));
        EXPECT_EQ(stop->mapTo(p.w.get(), stop->rect().center()), before) << "the note's going moved the stop";
        ASSERT_TRUE(p.live.Serve([&] { return p.live.Count(row.address, row.stopFrame) > stops; }))
            << "the stop pressed after the refusal never went out";
        EXPECT_FALSE(p.w->LabelRefusal->isVisible());
    }
}
