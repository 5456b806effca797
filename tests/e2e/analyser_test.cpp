// The protocol analyser on the snapshot that a run against the simulator wrote: the
// decoded state answers convert to the positions the simulator had.
#include "base/data_folder.h"
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "service/analyser/prot_decode.h"
#include "service/history/snapshot_files.h"

#include <QCoreApplication>
#include <QDate>
#include <gtest/gtest.h>

using namespace e2etest;
using mainwindowtest::WaitUntil;

// Drives the simulated warehouse through its init button, polls both machines once more, writes a
// history snapshot and decodes it. The expected centimetres come straight from the simulator,
// while the decoded ones come from codes in the snapshot converted with the car thread's
// calibration, so the two paths meet only in the final comparisons.
TEST_F(ProgramTest, TheAnalyserDecodesTheSnapshotOfARunAndShowsTheSimulatorsPositions)
{
    sim->SetCarrier(700, 0);
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    w.sSpeedButtonWareHouseInitClick();
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 30000));
    ASSERT_TRUE(WareHouse.Initialised);
    // Polls after the moves: the last answers give where the machines stand.
    const double carrierCm = sim->Carrier().positionCm;
    const double gripperCm = sim->Gripper().positionCm;
    // Both flags are raised here and must be false again before the snapshot is written, otherwise
    // it might lack the answers with the final positions.
    CarThread->PollCarrier = true;
    CarThread->PollGripper = true;
    ASSERT_TRUE(WaitUntil([] { return !CarThread->PollCarrier && !CarThread->PollGripper; }, 5000));
    ASSERT_TRUE(WareHouse.WriteHistory("Проверка", WHPOS(-1, -1, -1), 0, 0, false));

    const std::string day = history::DayFolderOf(DataFolder, QDate::currentDate());
    const std::vector<std::string> names = history::ListSnapshotNames(day);
    ASSERT_FALSE(names.empty());
    std::vector<PROT_ROW> rows;
    TProtDecoder decoder{PROT_FILTER{}};
    // The last listed name is taken as the snapshot just written. The folder and the name are
    // joined with no separator, so the folder's path has to end with one.
    ASSERT_EQ(decoder.DecodeFile(day + names.back(), 0, rows), TProtDecoder::FileResult::Read);
    ASSERT_FALSE(rows.empty());

    int carrierCode = 0, gripperCode = 0, commands = 0;
    // Later rows overwrite earlier ones, so the last non-zero code of each machine remains. Zero
    // doubles as "no answer found", which the checks after the loop rely on.
    for (const PROT_ROW &r : rows) {
        commands += r.Answer ? 0 : 1;
        if (r.Answer && r.StateAnswer && r.Device == ProtDevice::Carrier && r.Values[ProtNosCode] != 0)
            carrierCode = r.Values[ProtNosCode];
        if (r.Answer && r.StateAnswer && r.Device == ProtDevice::Gripper && r.Values[ProtZahCode] != 0)
            gripperCode = r.Values[ProtZahCode];
    }
    EXPECT_GT(commands, 0);
    ASSERT_NE(carrierCode, 0);
    ASSERT_NE(gripperCode, 0);
    LT_CALIB x = CarThread->NositelCopy().Lt, y = CarThread->ZahvatCopy().Lt;
    // The tolerance is in centimetres: a carrier standing at 200 may decode to anything from 198.5
    // to 201.5.
    EXPECT_NEAR(x.CodeToPos(carrierCode), carrierCm, 1.5);
    EXPECT_NEAR(y.CodeToPos(gripperCode), gripperCm, 1.5);
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
}
