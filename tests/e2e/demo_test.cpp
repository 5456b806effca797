// The demo as run.sh starts it: the settings scripts/demo.sh writes, the simulator's
// machinery and flash from them, an operator's log-on and "Инициализация склада".
#include "control/car_thread.h"
#include "ctlsim/sim_demo.h"
#include "e2e_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"

#include "support/wait_scale.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

using namespace e2etest;
using ctlsim::PlaceKey;
using mainwindowtest::WaitUntil;

// The simulator's stops that the demo's settings give are where the view draws the rows,
// the places and the special places of the demo's plan (the pallet on the gripper over
// its place: the view's own test takes these stops).
TEST_F(ProgramTest, TheDemoStopsAreWhereTheViewDrawsThePlaces)
{
    DemoIni();
    ASSERT_FALSE(HasFailure());
    const std::string file = rig.dir.path() + "demo-Vexa.ini";
    ctlsim::SimOptions o;
    std::string err;
    ASSERT_TRUE(ctlsim::OptionsFromIni(file, o, nullptr, nullptr, &err)) << err;
    ctlsim::DemoMachinery demo;
    ASSERT_TRUE(ctlsim::DemoFromIni(file, o.geometry, demo, &err)) << err;
    const std::map<int, double> places{{0, 36},   {1, 150},  {2, 240},  {3, 330}, {4, 420},
                                       {5, 510},  {6, 600},  {7, 690},  {8, 780}, {9, 870},
                                       {10, 960}, {90, 410}, {91, 260}, {92, 510}};
    EXPECT_EQ(demo.gripperStops, places);
    EXPECT_EQ(demo.carrierStops.at(1), 300);
    EXPECT_EQ(demo.carrierStops.at(3), 580);
    EXPECT_EQ(demo.carrierStops.at(12), 1840);
    EXPECT_GT(o.geometry.gripperMaxCm, 960);
}

TEST_F(ProgramTest, TheDemoInitialisationMovesGripperCarrierAndLiftHome)
{
    const std::string ini = DemoIni();
    ASSERT_FALSE(HasFailure());
    // The demo starts away from home: carrier out on floor 2, gripper reaching out.
    ASSERT_FALSE(sim->Carrier().onLift);
    ASSERT_EQ(sim->Lift().floor, 2);
    const double gripperOut = sim->Gripper().positionCm;
    ASSERT_GT(gripperOut, 100);
    ASSERT_EQ(sim->PalletAt({2, 9, 9}), 57);

    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1280, 820);
    w.show();
    TLogonPanel &logon = *w.LogonPanel;
    logon.DBLookupComboboxEh1->setCurrentIndex(
        logon.DBLookupComboboxEh1->findText(QString::fromUtf8("Администратор")));
    logon.sEdit1->setText("admin");
    ASSERT_EQ(w.CurrentUserName, "Администратор");
    w.ShowWarehouseView();
    ASSERT_EQ(w.VisualWareHouse->Type, TVisualWareHouse::LayoutTwo);
    ASSERT_TRUE(
        WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    QCoreApplication::processEvents();
    const QImage before = w.VisualWareHouse->Render();

    w.sSpeedButtonWareHouseInitClick();
    ASSERT_TRUE(IsOperationBusy(WareHouse));
    ASSERT_TRUE(WaitUntil([&] { return sim->Gripper().positionCm < gripperOut - 20; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().moving; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().positionCm < 1000; }, 20000));
    QCoreApplication::processEvents();
    const QImage moving = w.VisualWareHouse->Render();
    EXPECT_NE(before, moving) << "the view did not follow the carrier";
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 60000));
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    EXPECT_TRUE(WareHouse.Initialised);
    EXPECT_EQ(prompt.History().size(), 0u) << prompt.History().front().text.toStdString();
    // The simulator's truth ends at home: carrier on the lift at floor 0, gripper home.
    EXPECT_TRUE(sim->Carrier().onLift);
    EXPECT_EQ(sim->Lift().floor, 0);
    EXPECT_LT(sim->Gripper().positionCm, 40);
    EXPECT_EQ(sim->PalletAt({2, 9, 9}), 57);
    ASSERT_TRUE(WaitUntil([&] { return w.VisualWareHouse->Render() != moving; }, 3000));
}

// The demo's machinery at the demo's own speed: pallet 57, the farthest of the third floor
// (row 9, place 9), reaches the loading zone in about a minute from the machinery at home.
TEST_F(ProgramTest, ADeliveryFromTheThirdFloorTakesAboutAMinuteAtTheDemosSpeed)
{
    const std::string ini = DemoIni(1.0);
    ASSERT_FALSE(HasFailure());
    // At home, as the initialisation leaves it: the carrier on the lift at the first floor.
    sim->SetLiftFloor(0);
    sim->SetCarrier(sim->Options().geometry.distXOnLift, 0, 0);
    sim->SetGripperPosition(sim->Options().geometry.distYOnNositel);
    ASSERT_EQ(sim->PalletAt({2, 9, 9}), 57);
    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.show();
    ASSERT_TRUE(
        WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    // Machinery known to stand at home: "Да" to the initialisation icon's question marks the
    // warehouse initialised and moves nothing.
    ASSERT_FALSE(WareHouse.Initialised);
    rig.answer = true;
    QTest::mouseDClick(w.ImageNoInit, Qt::LeftButton);
    ASSERT_TRUE(WareHouse.Initialised);
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_FALSE(sim->Carrier().moving);

    const double start = sim->NowMs();
    ASSERT_TRUE(StartGetCargo(57, 0));
    const PlaceKey loading{0, WareHouse.LoadingStopX, WareHouse.LoadingStopY};
    ASSERT_TRUE(WaitUntil([&] { return sim->PalletAt(loading) == 57; }, vexa3::test::ScaledMs(180000)));
    const double seconds = (sim->NowMs() - start) / 1000.0;
    RecordProperty("delivery_seconds", std::to_string(seconds));
    std::printf("pallet 57 from the third floor to the loading zone: %.1f s\n", seconds);
    EXPECT_GE(seconds, 40.0) << "faster than the machinery of a real rack";
    EXPECT_LE(seconds, 90.0 * VEXA3_TEST_SLOWDOWN) << "far more than a minute";
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, vexa3::test::ScaledMs(60000)));
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    EXPECT_EQ(WareHouse.Loading1.Cargo.Number, 57);
}
