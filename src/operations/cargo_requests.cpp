/*
 * Gives the rest of the program plain functions that forward to the global planner, and brings the
 * warehouse model and its control thread up and down. The start builds the places, loads the saved
 * state into them and creates the thread last; the stop saves first and then takes the thread down
 * before the step routines it calls.
 */
#include "operations/cargo_requests.h"

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "control/car_thread.h"
#include "control/operation_steps.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"

#include <memory>

TCargoPlanner *CargoPlanner = nullptr;

namespace
{
// The step routines live as long as the thread that calls them.
std::shared_ptr<TOperationSteps> ProgramSteps;
} // namespace

bool IsOperationBusy(const WAREHOUSE &model)
{
    // The planner answers only for its own model, compared by address. For another model the
    // thread and that model's stack decide.
    if (CargoPlanner && &CargoPlanner->Model() == &model)
        return CargoPlanner->IsBusy();
    // A missing thread counts as ready here.
    return (CarThread && !CarThread->Ready) || !model.Stack.IsEmpty();
}

bool StartPutCargo(int cargoNumber, int unpackerBox, int weight)
{
    return CargoPlanner && CargoPlanner->StartPutCargo(cargoNumber, unpackerBox, weight);
}

bool StartGetCargo(int cargoNumber, int destination)
{
    return CargoPlanner && CargoPlanner->StartGetCargo(cargoNumber, destination);
}

bool StartInitOperation()
{
    return CargoPlanner && CargoPlanner->StartInitOperation();
}

bool StartReorder()
{
    return CargoPlanner && CargoPlanner->StartReorder();
}

bool StartSingleOperation(const CARGO_OPERATION &step, bool byHand)
{
    return CargoPlanner && CargoPlanner->StartSingleOperation(step, byHand);
}

bool StartUnpackerCycle(int n)
{
    return CargoPlanner && CargoPlanner->StartUnpackerCycle(n);
}

bool StartUnpackerOperation(const UNPACKER_OP &operation)
{
    return CargoPlanner && CargoPlanner->StartUnpackerOperation(operation);
}

bool StartCargoOperation(const CARGO_OPERATION &mainStep)
{
    return CargoPlanner && CargoPlanner->StartCargoOperation(mainStep);
}

void StartWarehouseModel(CARGO_LOAD_REPORT *report)
{
    // The places must exist before LoadState fills them. Without SettingsIni the model stays as
    // built and report is left untouched.
    WareHouse.Build(SetupParams.Size.x, SetupParams.Size.y, SetupParams.Size.z);
    if (SettingsIni) {
        WareHouse.LoadState(*SettingsIni, report);
        Unpacker.LoadOperation(*SettingsIni);
    }
    CarThread = std::make_unique<TCarThread>();
    ProgramSteps = InstallOperationSteps(*CarThread);
}

bool StopWarehouseModel()
{
    bool saved = true;
    if (SettingsIni) {
        saved = SetupParams.Save(*SettingsIni);
        WareHouse.SaveState(*SettingsIni);
        Unpacker.SaveOperation(*SettingsIni);
    }
    // The thread goes first: it calls the routines that ProgramSteps keeps alive.
    DestroyCarThread();
    ProgramSteps.reset();
    if (CargoPlanner)
        CargoPlanner->SetThread(nullptr);
    return saved;
}
