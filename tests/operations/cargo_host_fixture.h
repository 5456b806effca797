#pragma once

// A recording main window for the cargo planner, and a planner on a model and a control
// thread of its own that is never started: steps posted stay in the thread's slot, and the
// test plays the thread's part by calling the planner's handlers.

#include "base/data_folder.h"
#include "control/car_thread.h"
#include "control/thread_test_support.h"
#include "model/warehouse.h"
#include "operations/cargo_host.h"
#include "operations/cargo_planner.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace cargotest
{

struct RecordingHost : TCargoHost {
    std::vector<bool> ended; // success of each ended operation, in order
    int queueStops = 0;
    int warehouseViews = 0;
    std::string mainOperation, operationText, stateText;
    WHPOS selection;
    std::vector<std::pair<bool, int>> videoEvents;
    std::function<void(bool)> onEnded;

    QWidget *DialogOwner() override { return nullptr; }
    void ShowWarehouseView() override { ++warehouseViews; }
    void SetMainOperationText(const std::string &t) override { mainOperation = t; }
    void SetOperationText(const std::string &t) override { operationText = t; }
    void SetWarehouseStateText(const std::string &t) override { stateText = t; }
    void SetSelection(const WHPOS &pos) override { selection = pos; }
    void RedrawRequested() override {}
    void StopOrderQueue() override { ++queueStops; }
    void OperationEnded(bool success) override
    {
        ended.push_back(success);
        if (onEnded)
            onEnded(success);
    }
    void RegisterVideoEvent(bool zone2, int pallet) override { videoEvents.emplace_back(zone2, pallet); }
    std::string UserName() override { return "Оператор"; }
};

// Steps of a stack from the bottom, for comparisons.
inline std::vector<CARGO_OPERATION> StackOf(const WAREHOUSE &m)
{
    std::vector<CARGO_OPERATION> v;
    for (int i = 0; i < m.Stack.Count(); ++i)
        v.push_back(m.Stack.Item(i));
    return v;
}

inline std::string StepsText(const std::vector<CARGO_OPERATION> &steps)
{
    std::string s;
    for (const CARGO_OPERATION &op : steps)
        s += "(" + std::to_string(op.Code) + " " + std::to_string(op.Pos.x) + "," + std::to_string(op.Pos.y) +
             "," + std::to_string(op.Pos.z) + ")";
    return s;
}

// History snapshots go to a folder of the test's own.
struct DataFolderScope {
    vexa3::test::TempDir dir;
    std::string saved = DataFolder;
    DataFolderScope() { DataFolder = dir.path(); }
    ~DataFolderScope() { DataFolder = saved; }
};

// Two rows of three places on three floors; the thread is never started.
struct HeadlessPlanner {
    DataFolderScope folder;
    threadtest::Rig rig{"127.0.39.", 9};
    RecordingHost host;
    std::unique_ptr<TCargoPlanner> planner;

    HeadlessPlanner()
    {
        rig.setup.UseRaspak = false;
        rig.setup.UseOperative = false;
        rig.model.Build(2, 3, 3);
        TCargoPlanner::Context c;
        c.model = &rig.model;
        c.setup = &rig.setup;
        c.unpacker = &rig.unpacker;
        planner = std::make_unique<TCargoPlanner>(host, c);
        planner->SetThread(rig.thread.get());
    }
    WAREHOUSE &M() { return rig.model; }
    SETUP_PARAMS &S() { return rig.setup; }
    TCarThread &T() { return *rig.thread; }
    TCargoPlanner &P() { return *planner; }
    void Place(const WHPOS &pos, int number) { M().GetPlace(pos)->SetCargo(number, 100); }
};

} // namespace cargotest
