#pragma once

// What the simulated world's two files (sim_world.cpp, sim_devices.cpp) both use.

#include <cmath>
#include <cstdint>

namespace ctlsim::world_helpers
{

inline int S16be(const uint8_t *p)
{
    return int16_t(uint16_t((p[0] << 8) | p[1]));
}

// The speed word of a drive telegram, in percent of the nominal speed.
inline double TelegramSpeedPct(const uint8_t *t)
{
    return S16be(t + 5) * 100.0 / 16384.0;
}

// Moves `pos` towards `target` by at most `step`; true when it arrived.
inline bool MoveTowards(double &pos, double target, double step)
{
    if (std::fabs(target - pos) <= step) {
        pos = target;
        return true;
    }
    pos += target > pos ? step : -step;
    return false;
}

} // namespace ctlsim::world_helpers
