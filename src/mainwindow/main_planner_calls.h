#pragma once
// Interim: the cargo requests the main window calls, until the planner's header lands.
class WAREHOUSE;
bool IsOperationBusy(WAREHOUSE &model);
bool StartInitOperation();
bool StartReorder();
void StartWarehouseModel();
void StopWarehouseModel();
void InstallThreadCallbacks();
