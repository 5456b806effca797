#pragma once

// The cargo operation requests as the rest of the program calls them: free functions over
// the program's planner (`CargoPlanner`, owned by the main window), model and control
// thread. Without a planner every request refuses. The busy rule is IsOperationBusy.

#include "model/operation_stack.h"

class TCargoPlanner;
class WAREHOUSE;
struct CARGO_LOAD_REPORT;
struct UNPACKER_OP;

// The program's planner; the main window sets it while it exists.
extern TCargoPlanner *CargoPlanner;

// True while a step runs (the control thread is not ready), the model's stack holds a step,
// or a window of the planner is open.
bool IsOperationBusy(const WAREHOUSE &model);

bool StartPutCargo(int cargoNumber, int unpackerBox, int weight);
bool StartGetCargo(int cargoNumber, int destination);
bool StartInitOperation();
bool StartReorder();
bool StartSingleOperation(const CARGO_OPERATION &step, bool byHand = false);
bool StartUnpackerCycle(int n);
bool StartUnpackerOperation(const UNPACKER_OP &operation);
bool StartCargoOperation(const CARGO_OPERATION &mainStep);

// Warehouse start: builds WareHouse from SetupParams' sizes, loads it and the unpacker's
// operation from SettingsIni, and creates CarThread, not yet started, with the operation
// steps installed. The planner's InstallThreadCallbacks binds and starts it. `report`,
// when given, receives what the state's load found wrong.
void StartWarehouseModel(CARGO_LOAD_REPORT *report = nullptr);
// Shut-down: saves the settings record, the warehouse state and the unpacker's operation
// into SettingsIni, then stops the control thread while serving its synchronised calls,
// frees it and clears CarThread (and the planner's thread). False when the settings
// record could not be saved whole (the state is saved all the same).
bool StopWarehouseModel();
