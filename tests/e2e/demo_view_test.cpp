// The demo's live view draws the carrier where the simulator's carrier stands: on the lift
// while the lift takes it between floors, and brought to the loading stop at the far end of
// floor 1's lane, inside floor 1's frame. The bottom bar keeps the initialisation's result
// and drops the progress of the steps once the operation is done.
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "mainwindow/frame_floor.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace e2etest;
using mainwindowtest::WaitUntil;

namespace
{

// The frame's right border: the rightmost column drawn black over most of the picture's
// height (the frame the view draws around a floor's plan).
int FrameRight(const QImage &image)
{
    for (int x = image.width() - 1; x >= 0; --x) {
        int black = 0;
        for (int y = 0; y < image.height(); ++y)
            black += image.pixelColor(x, y) == QColor(Qt::black);
        if (black > image.height() * 8 / 10)
            return x;
    }
    return -1;
}

// The rightmost column where the two pictures differ, -1 when they are equal.
int RightmostChange(const QImage &a, const QImage &b)
{
    for (int x = a.width() - 1; x >= 0; --x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y))
                return x;
    return -1;
}

TEST_F(ProgramTest, TheDemoViewDrawsTheCarrierAtTheLoadingStopInsideFloorOne)
{
    // Without the rulers beside the plan, which show the devices' reach to their own length.
    std::string ini = DemoIni();
    ASSERT_FALSE(HasFailure());
    const size_t flags = ini.find("ShowFlags=1");
    ASSERT_NE(flags, std::string::npos);
    ini.replace(flags, 11, "ShowFlags=0");
    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1280, 820);
    w.show();
    mainwindowtest::LogOn(w, "Администратор", "admin");
    w.ShowWarehouseView();
    ASSERT_TRUE(
        WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    std::vector<TFrameFloor *> floors(3, nullptr);
    for (int i = 0; i < w.VisualWareHouse->FrameCount(); ++i)
        floors.at(size_t(w.VisualWareHouse->Frame(i)->Floor())) = w.VisualWareHouse->Frame(i);
    for (TFrameFloor *f : floors)
        ASSERT_NE(f, nullptr);
    TFrameFloor *floor1 = floors[0];
    QTest::mouseClick(w.sSpeedButtonWareHouseInit, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return IsOperationBusy(WareHouse); }, 5000));
    // The initialisation takes the carrier on the lift from floor 3 down to floor 1. Between
    // the floors it is drawn on the lift of a floor it passes, and on none of them after.
    std::vector<std::pair<QImage, QImage>> between; // floors 2 and 3 while the lift moves
    auto betweenFloors = [&] { return sim->Carrier().onLift && sim->Lift().moving && sim->Lift().floor < 0; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (betweenFloors() && between.size() < 20)
                between.emplace_back(floors[1]->Render().copy(), floors[2]->Render().copy());
            return !IsOperationBusy(WareHouse);
        },
        60000));
    ASSERT_FALSE(between.empty()) << "the lift was never seen between floors";
    ASSERT_TRUE(sim->Carrier().onLift);
    ASSERT_EQ(sim->Lift().floor, 0);
    // The bottom bar keeps the initialisation's result.
    EXPECT_EQ(w.LabelWareHouseState->text().toStdString(), "Инициализация успешно завершена");
    WaitUntil([] { return false; }, 300);
    const int shaft = FrameRight(floors[0]->Render()) / 8; // the lift's end of the lane
    const QImage after2 = floors[1]->Render().copy(0, 0, shaft, between.front().first.height());
    const QImage after3 = floors[2]->Render().copy(0, 0, shaft, between.front().second.height());
    for (const auto &[f2, f3] : between)
        EXPECT_TRUE(f2.copy(0, 0, shaft, f2.height()) != after2 || f3.copy(0, 0, shaft, f3.height()) != after3)
            << "the carrier on the moving lift is drawn nowhere";
    const QImage home = floor1->Render().copy();

    // Pallet 1 (floor 1, row 3) brought to the loading zone: the carrier ends at its stop.
    ASSERT_TRUE(StartGetCargo(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 90000));
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    ASSERT_EQ(sim->Lift().floor, 0);
    ASSERT_FALSE(sim->Carrier().onLift);
    ASSERT_NEAR(sim->Carrier().positionCm, 1960, 5);
    // The operation is done: no step's progress is left in the bottom bar.
    EXPECT_EQ(w.LabelOperText->text().toStdString(), "");
    EXPECT_EQ(w.LabelWareHouseState->text().toStdString(), "");
    WaitUntil([] { return false; }, 300);
    const QImage loading = floor1->Render().copy();
    ASSERT_EQ(loading.size(), home.size());
    const int right = FrameRight(loading);
    ASSERT_GT(right, loading.width() / 2);
    const int changed = RightmostChange(home, loading);
    // The carrier is drawn at the far end of the lane, and not beyond the floor's frame.
    EXPECT_GT(changed, right * 9 / 10);
    EXPECT_LT(changed, right);
}

} // namespace
