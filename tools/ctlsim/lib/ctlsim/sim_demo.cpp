// The demo's machinery and flash records (see sim_demo.h).

#include "ctlsim/sim_demo.h"

#include "ctlsim/controller_sim.h"

#include <algorithm>
#include <cmath>

namespace ctlsim
{

// A negative percentage gives a negative speed word, which is how the left-hand blocks ask for the
// opposite direction.
std::vector<uint8_t> SetpointBlock(int stopCode, int tempCode, int slowCode, double startPct, double tempPct,
                                   double slowPct, int drive, int rampMs)
{
    std::vector<uint8_t> b;
    for (int code : {stopCode, tempCode, slowCode}) {
        // Codes go low byte first, while the speed and ramp in the telegrams below go high byte
        // first.
        b.push_back(uint8_t(code & 0xFF));
        b.push_back(uint8_t(code >> 8));
    }
    for (double pct : {startPct, tempPct, slowPct}) {
        // 100 % is 16384 (0x4000); 35 % gives 5734.4, rounded to 5734 (0x1666), and -8 % gives
        // -1311, sent as 0xFAE1.
        const int w = int(std::nearbyint(pct * 16384.0 / 100.0));
        std::vector<uint8_t> t{0x02,
                               uint8_t(drive),
                               0x05,
                               0x00,
                               0x06,
                               uint8_t((w >> 8) & 0xFF),
                               uint8_t(w & 0xFF),
                               uint8_t(rampMs >> 8),
                               uint8_t(rampMs & 0xFF),
                               0};
        // The last byte is the XOR of the nine before it.
        for (int i = 0; i < 9; ++i)
            t[9] ^= t[size_t(i)];
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

namespace
{

// Builds the 90-byte record: name from 0, right block from 16, left block from 52, get flag at 88,
// low byte first. Nothing checks the sizes: a name must fit in 16 bytes and each block must be 36
// bytes long, or the parts overwrite each other.
std::vector<uint8_t> Record(const std::string &name, const std::vector<uint8_t> &right,
                            const std::vector<uint8_t> &left, uint16_t get)
{
    std::vector<uint8_t> r(90, 0);
    std::copy(name.begin(), name.end(), r.begin());
    std::copy(right.begin(), right.end(), r.begin() + 16);
    std::copy(left.begin(), left.end(), r.begin() + 52);
    r[88] = uint8_t(get & 0xFF);
    r[89] = uint8_t(get >> 8);
    return r;
}

} // namespace

// The records equal what the set-up windows write for the demo's flags and profiles
// (scripts/demo.sh): the carrier at full speed, 35 % from 300 cm before its flag, 8 % for
// the last 40 cm, ramping over 3000 ms; the gripper at full speed, 30 % from 100 cm before
// its stop, 8 % for the last 20 cm, ramping over 2000 ms.
std::vector<uint8_t> DemoCarrierRecord(const Calibration &cal, int stop, double atCm)
{
    // No code is made for less than 21 cm. For a stop at 300 cm the right block gets 21 (not 0),
    // 260 and 350 cm for slow-down, creep and stop; the left block gets 600, 340 and 250.
    auto code = [&](double cm) { return cal.CmToCode(std::max(21.0, cm)); };
    return Record("X" + std::to_string(stop),
                  SetpointBlock(code(atCm + 50), code(atCm - 300), code(atCm - 40), 100, 35, 8, 1, 3000),
                  SetpointBlock(code(atCm - 50), code(atCm + 300), code(atCm + 40), -100, -35, -8, 1, 3000), 0);
}

std::vector<uint8_t> DemoGripperRecord(const Calibration &cal, int stop, bool take, double outCm,
                                       double homeCm)
{
    // For a reach of 86 cm the slow-down point would be -14 and becomes 0, so the way out starts
    // at the second speed; creep begins at 66 cm.
    auto code = [&](double cm) { return cal.CmToCode(std::max(0.0, cm)); };
    return Record("Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                  SetpointBlock(code(outCm), code(outCm - 100), code(outCm - 20), 100, 30, 8, 2, 2000),
                  SetpointBlock(code(homeCm), code(homeCm + 100), code(homeCm + 20), -100, -30, -8, 2, 2000),
                  take ? 1 : 0);
}

// Stores the records first, then places the lift, the carrier and the gripper. The at() lookups
// throw std::out_of_range for an unknown stop, so even the home stop 0 needs an entry in
// gripperStops.
void ApplyDemo(ControllerSim &sim, const DemoMachinery &demo)
{
    if (!demo.present)
        return;
    const Geometry &g = sim.Options().geometry;
    for (const auto &[stop, cm] : demo.carrierStops)
        sim.StoreFlashRecord(Device::Carrier, "X" + std::to_string(stop),
                             DemoCarrierRecord(g.carrierLt, stop, cm));
    for (const auto &[stop, cm] : demo.gripperStops)
        for (bool take : {true, false})
            sim.StoreFlashRecord(Device::Gripper, "Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                                 DemoGripperRecord(g.gripperLt, stop, take, cm, g.distYOnNositel));
    sim.SetLiftFloor(demo.liftFloor);
    // A negative floor means the carrier rides the lift and takes the lift's floor and stop
    // number.
    if (demo.carrierFloor >= 0)
        sim.SetCarrier(demo.carrierStops.at(demo.carrierStop), demo.carrierFloor, demo.carrierStop);
    else
        sim.SetCarrier(g.distXOnLift, demo.liftFloor, demo.liftStopX);
    sim.SetGripperPosition(demo.gripperStops.at(demo.gripperStop));
}

} // namespace ctlsim
