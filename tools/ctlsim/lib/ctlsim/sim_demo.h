#pragma once

// The demo's machinery: where the simulated carrier, gripper and lift stand when
// the simulator starts, and the stop records in the controllers' flash that the
// system's initialisation and operations read. Taken from the [Simulator]
// section of the system's settings file (the program keeps sections it does not
// know), with the warehouse's size and stop numbers from [Setup], [Warehouse]
// and [StopZ<z>]:
//
//   [Simulator]
//   Carrier=2,9        floor and row stop the carrier stands at, off the lift;
//                      "lift" (or no key) puts it on the lift
//   Gripper=4          place stop the gripper reaches out to; 0 = home
//   Lift=0             floor of the lift when the carrier is on it (off the
//                      lift the lift stands at the carrier's floor: it could
//                      not have left otherwise)
//   RowStops=300,140   the first row's flag and the distance between rows (cm)
//   PlaceStops=86,50   the first place's reach and the distance between places (cm)
//   LoadingStops=1960,136   loading zone 1: the carrier's flag and the gripper's reach
//                           (cm); the unpacker shares the carrier's flag
//   Loading2Stops=1960,236  loading zone 2, the same
//   RaspakStop=186     the unpacker: the gripper's reach (cm)
//   GripperReach=600   the end of the gripper's travel (cm)
//   Speeds=150,100,100 the carrier's, the gripper's and the lift's speed at 100 % (cm/s)
// Missing keys take the values shown for the stops, the special places and the reach.

#include "ctlsim/sim_types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ctlsim
{

class ControllerSim;

struct DemoMachinery {
    bool present = false;  // the file has a [Simulator] section
    int carrierFloor = -1; // -1: on the lift
    int carrierStop = -1;  // the row stop it stands at
    int gripperStop = 0;   // 0: home
    int liftFloor = 0;
    int liftStopX = 0;                  // the carrier's stop on the lift
    std::map<int, double> carrierStops; // stop number -> rangefinder cm
    std::map<int, double> gripperStops; // stop number -> reach cm (0 = home)
};

// Reads the demo's machinery; false (with a reason) when the file cannot be read or
// a value lies outside the warehouse. A file without [Simulator] gives present=false.
bool DemoFromIni(const std::string &path, const Geometry &geometry, DemoMachinery &out,
                 std::string *error = nullptr);

// The setpoint records of one stop, as the set-up writes them: the carrier's
// drives to `atCm` from either side, the gripper's reach to `outCm` and back home.
std::vector<uint8_t> DemoCarrierRecord(const Calibration &cal, int stop, double atCm);
std::vector<uint8_t> DemoGripperRecord(const Calibration &cal, int stop, bool take, double outCm,
                                       double homeCm);

// Stores every record in the flash and puts the machinery where `demo` says.
void ApplyDemo(ControllerSim &sim, const DemoMachinery &demo);

// The 36-byte setpoint block of one flash record side: stop, slow-down and creep
// codes (little-endian), then three drive telegrams of the given speeds (percent
// of nominal) for drive address `drive`, each ramping over `rampMs` milliseconds.
std::vector<uint8_t> SetpointBlock(int stopCode, int tempCode, int slowCode, double startPct, double tempPct,
                                   double slowPct, int drive, int rampMs);

} // namespace ctlsim
