#pragma once

// The order queue's requests answered by a cargo planner: the program's (the
// main window owns it) or a test's own.

#include "operations/cargo_queue.h"

class SETUP_PARAMS;
class TCargoPlanner;
class UNPACKER;

class TPlannerQueueRequests : public ICargoRequests
{
public:
    TPlannerQueueRequests(TCargoPlanner &planner, UNPACKER &unpacker, const SETUP_PARAMS &setup)
        : planner_(planner), unpacker_(unpacker), setup_(setup)
    {
    }

    bool IsOperationBusy() override;
    bool UnpackerRunning() override;
    UNPACKER_OP LastUnpackerOperation() override;
    bool StartGetCargo(int pallet, int destination) override;
    bool StartPutCargo(int pallet, int unpackerBox, int weight) override;
    bool StartUnpackerCycle(int n) override;
    bool StartUnpackerOperation(const UNPACKER_OP &op) override;

private:
    TCargoPlanner &planner_;
    UNPACKER &unpacker_;
    const SETUP_PARAMS &setup_;
};
