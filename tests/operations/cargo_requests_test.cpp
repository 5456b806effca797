// The free functions over the program's globals: the warehouse start and stop, the busy
// rule, and the requests forwarded to the program's planner.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "cargo_host_fixture.h"
#include "control/car_thread.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "operations/cargo_requests.h"
#include "operations/dataset.h"
#include "support/db_report_recorder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace cargotest;

namespace
{

TEST(CargoRequests, WithoutAPlannerEveryRequestRefuses)
{
    ASSERT_EQ(CargoPlanner, nullptr);
    EXPECT_FALSE(StartInitOperation());
    EXPECT_FALSE(StartGetCargo(1, 0));
    EXPECT_FALSE(StartPutCargo(1, 0, 0));
    EXPECT_FALSE(StartReorder());
    WAREHOUSE model;
    EXPECT_FALSE(IsOperationBusy(model));
    ASSERT_TRUE(model.Stack.Push(CARGO_OPERATION(CARGO_OPERATION::CargoInit)));
    EXPECT_TRUE(IsOperationBusy(model));
}

TEST(CargoRequests, TheProgramsPlannerServesTheRequests)
{
    HeadlessPlanner h;
    CargoPlanner = &h.P();
    h.M().Initialised = true;
    EXPECT_FALSE(IsOperationBusy(h.M()));
    EXPECT_TRUE(StartInitOperation());
    EXPECT_TRUE(IsOperationBusy(h.M()));
    EXPECT_FALSE(StartInitOperation());
    CargoPlanner = nullptr;
}

TEST(CargoRequests, WarehouseStartAndStop)
{
    DataFolderScope folder;
    const std::string path = DataFolder + "Vexa.ini";
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[RaspakOperation]\nAdr=2\n");
    }
    OpenSettingsFile("Vexa.ini");
    ASSERT_NE(SettingsIni, nullptr);
    SetupParams.Size = WHPOS(2, 4, 3);
    SetupParams.EnableHardware = false;

    StartWarehouseModel();
    ASSERT_NE(CarThread, nullptr);
    EXPECT_EQ(WareHouse.PlaceCount(), 24);
    EXPECT_EQ(Unpacker.active.box, 2);
    EXPECT_FALSE(CarThread->Finished());

    // The thread runs only once the planner has bound its events.
    HeadlessPlanner h;
    TCargoPlanner planner(h.host);
    CargoPlanner = &planner;
    planner.InstallThreadCallbacks(*CarThread);
    EXPECT_EQ(planner.Thread(), CarThread.get());
    WareHouse.GetPlace(WHPOS(1, 3, 2))->SetCargo(77, 5);

    StopWarehouseModel();
    EXPECT_EQ(CarThread, nullptr);
    EXPECT_EQ(planner.Thread(), nullptr);
    CargoPlanner = nullptr;
    CloseSettingsFile();

    // The state went into the settings file.
    TFastIniFile file(path);

    WAREHOUSE again;
    again.Build(2, 4, 3);
    again.LoadState(file);
    EXPECT_EQ(again.GetCargoNumberAt(1, 3, 2), 77);
}

TEST(CargoRequests, CargoChangedRecordsHistoryAndReportsAFailedRowUpdate)
{
    HeadlessPlanner h;
    vexa3::test::DbReportRecorder reports;
    TPgDatabase down;
    DbConnectParams nowhere;
    nowhere.Host = "127.0.0.1";
    nowhere.Port = 1;
    nowhere.ConnectionTimeout = 1;
    down.SetParams(nowhere);
    TCargoPlanner::Context c;
    c.model = &h.M();
    c.setup = &h.S();
    c.db.Db = &down;
    TCargoPlanner planner(h.host, c);
    PALETA *p = h.M().GetPlace(WHPOS(0, 1, 2));
    p->SetCargo(31, 7);
    planner.CargoChanged(p, CARGO_OPERATION(CARGO_OPERATION::PutCargo, p->Pos));
    EXPECT_TRUE(h.M().NeedRedraw);
    // The snapshot's file is named and written by the writer, after the handler returned.
    planner.FlushHistory();
    EXPECT_FALSE(QDir(QString::fromStdString(DataFolder + "History")).isEmpty());
    // No database here: the update is reported the one way, and nothing else changes.
    ASSERT_EQ(reports.Boxes.size(), 1u);
    EXPECT_EQ(reports.Boxes[0].Text.rfind(
                  "Не удалось обновить данные в таблице грузов wms.cargo в базе данных...\n", 0),
              0u);
    EXPECT_EQ(h.M().GetCargoNumberAt(0, 1, 2), 31);
}

// A take changes the place and the gripper back to back: the second change does not wait
// for the first one's file; both are on disk, in order, once the planner is flushed.
TEST(CargoRequests, TwoCargoChangesBackToBackAreBothWrittenByTheFlush)
{
    HeadlessPlanner h;
    vexa3::test::DbReportRecorder reports;
    TCargoPlanner::Context c;
    c.model = &h.M();
    c.setup = &h.S();
    TCargoPlanner planner(h.host, c);
    PALETA *p = h.M().GetPlace(WHPOS(0, 1, 2));
    p->SetCargo(0, 0);
    h.M().Gripper.SetCargo(31, 7);
    planner.CargoChanged(p, CARGO_OPERATION(CARGO_OPERATION::TakeCargo, p->Pos));
    planner.CargoChanged(&h.M().Gripper, CARGO_OPERATION(CARGO_OPERATION::TakeCargo, p->Pos));
    planner.FlushHistory();
    EXPECT_FALSE(h.M().HistoryPending());
    QStringList files;
    QDirIterator it(QString::fromStdString(DataFolder + "History"), {"*.his"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The second change found nothing new against the first (both were made before it).
    EXPECT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(h.M().History().Equals(h.M()));
    p->SetCargo(31, 7);
    h.M().Gripper.SetCargo(0, 0);
    planner.CargoChanged(&h.M().Gripper, CARGO_OPERATION(CARGO_OPERATION::PutCargo, p->Pos));
    h.M().Gripper.SetCargo(5, 5);
    planner.CargoChanged(&h.M().Gripper, CARGO_OPERATION(CARGO_OPERATION::PutCargo, p->Pos));
    planner.FlushHistory();
    int count = 0;
    for (QDirIterator again(QString::fromStdString(DataFolder + "History"), {"*.his"}, QDir::Files,
                            QDirIterator::Subdirectories);
         again.hasNext(); again.next())
        ++count;
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(h.M().History().Equals(h.M()));
}

} // namespace

// The control thread tells each device's position many times a second while it moves: the
// live view repaints the devices alone for those, the whole rack only for what changed in it.
TEST(CargoRequests, AMovingDeviceAsksForNoWholeRepaintAChangedPlaceDoes)
{
    HeadlessPlanner h;
    CAR_THREAD_EVENTS events;
    h.P().BindThreadEvents(events);
    h.M().NeedRedraw = false;
    events.OnCarrierPosition(520);
    events.OnGripperPosition(80);
    events.OnLiftFloor(2);
    EXPECT_FALSE(h.M().NeedRedraw);
    PALETA *p = h.M().GetPlace(WHPOS(1, 2, 0));
    p->SetCargo(12, 100);
    events.OnCargoChanged(p, CARGO_OPERATION(CARGO_OPERATION::PutCargo, p->Pos));
    EXPECT_TRUE(h.M().NeedRedraw);
    h.P().FlushHistory();
}
