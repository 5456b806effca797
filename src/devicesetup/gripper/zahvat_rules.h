#pragma once
// The rules of the gripper set-up window that need no window: the stops every warehouse
// needs a gripper flag for, the position proposed for a stop, and the flags the
// create-all wizard makes from its readings.
#include "devicesetup/carrier/nositel_rules.h"

#include <functional>
#include <vector>

class WAREHOUSE;

// The stops that need a gripper flag, each once, in the flag dialog's order: 0 (the
// return onto the carrier), loading 1, loading 2 and the unpacker when in use, then floor
// by floor and place by place the place stops.
std::vector<int> RequiredZStops(const WAREHOUSE &warehouse);
// Those no flag has, in the same order.
std::vector<int> MissingZStops(const WAREHOUSE &warehouse, const std::function<bool(int)> &hasStop);

// The position proposed for a stop: the carrier, the special places (in use or not),
// else the first place with that stop; DistY1 when none has it.
int DefaultZPosForStop(const WAREHOUSE &warehouse, int stop);

// The wizard's readings.
struct ZWIZARD_INPUT {
    int OnNositel = 0, Loading1 = 0, Loading2 = 0, Raspak = 0, First = 0, Step = 0;
};
// The first place's reading the wizard proposes: the cargo centred on the place.
int ProposedZFirst(const WAREHOUSE &warehouse);
// The flags made after the wizard's OK, in creation order: stop 0, every place stop not
// yet planned, then loading 1, loading 2 and the unpacker when in use.
std::vector<PLANNED_FLAG> PlanAllZFlags(const WAREHOUSE &warehouse, const ZWIZARD_INPUT &input);
