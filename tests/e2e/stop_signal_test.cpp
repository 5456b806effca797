// A stop signal in the middle of a cargo operation: the program stops the step the way
// "Остановить операцию" does and closes once the machinery stands still.
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"

#include <gtest/gtest.h>

using namespace e2etest;
using mainwindowtest::WaitUntil;

TEST_F(ProgramTest, AStopSignalDuringAnOperationClosesOnlyAfterTheStoppedStep)
{
    sim->SetCarrier(1500, 0); // the initialisation drives the carrier a long way
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; },
                          10000));
    bool movingAtClose = true;
    int quits = 0;
    w.Services.Quit = [&] {
        movingAtClose = sim->Carrier().moving || sim->Gripper().moving;
        ++quits;
    };
    w.sSpeedButtonWareHouseInitClick();
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().moving; }, 10000));

    w.CloseOnSignal();
    EXPECT_FALSE(w.Closed()) << "closed in the middle of a move";
    ASSERT_TRUE(WaitUntil([&] { return w.Closed(); }, 30000));
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(movingAtClose);
    EXPECT_GT(sim->Carrier().positionCm, 600) << "the carrier was not stopped";
    EXPECT_EQ(CarThread, nullptr);
    EXPECT_NE(rig.ReadIni().find("[CarThread]"), std::string::npos);
}
