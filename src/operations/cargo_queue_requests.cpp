/*
 * Passes the order queue's requests on to the planner and the unpacker it holds by reference,
 * keeping no state of its own, so both of them and the settings must outlive it.
 */
#include "operations/cargo_queue_requests.h"

#include "model/setup_params.h"
#include "model/unpacker.h"
#include "operations/cargo_planner.h"

bool TPlannerQueueRequests::IsOperationBusy()
{
    return planner_.IsBusy();
}

bool TPlannerQueueRequests::UnpackerRunning()
{
    // UseRaspak is read at each call, so a changed setting counts from the next one.
    return unpacker_.IsRunning(setup_.UseRaspak);
}

UNPACKER_OP TPlannerQueueRequests::LastUnpackerOperation()
{
    return unpacker_.done;
}

bool TPlannerQueueRequests::StartGetCargo(int pallet, int destination)
{
    return planner_.StartGetCargo(pallet, destination);
}

bool TPlannerQueueRequests::StartPutCargo(int pallet, int unpackerBox, int weight)
{
    return planner_.StartPutCargo(pallet, unpackerBox, weight);
}

bool TPlannerQueueRequests::StartUnpackerCycle(int n)
{
    return planner_.StartUnpackerCycle(n);
}

bool TPlannerQueueRequests::StartUnpackerOperation(const UNPACKER_OP &op)
{
    return planner_.StartUnpackerOperation(op);
}
