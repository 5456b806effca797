#pragma once

// The 36-byte setpoint block that simulator tests load into a controller: three
// stop codes (little-endian) and three process telegrams of the given speeds for
// drive address `drive`, each ramping over `ramp` milliseconds.

#include <cmath>
#include <cstdint>
#include <vector>

namespace vexa3::test
{

inline std::vector<uint8_t> SetpointBlock(int stopCode, int tempCode, int slowCode, double startPct,
                                          double tempPct, double slowPct, int drive, int ramp)
{
    std::vector<uint8_t> b;
    for (int code : {stopCode, tempCode, slowCode}) {
        b.push_back(uint8_t(code & 0xFF));
        b.push_back(uint8_t(code >> 8));
    }
    for (double pct : {startPct, tempPct, slowPct}) {
        const int w = int(std::nearbyint(pct * 16384.0 / 100.0));
        std::vector<uint8_t> t{0x02,
                               uint8_t(drive),
                               0x05,
                               0x00,
                               0x06,
                               uint8_t((w >> 8) & 0xFF),
                               uint8_t(w & 0xFF),
                               uint8_t(ramp >> 8),
                               uint8_t(ramp & 0xFF),
                               0};
        for (int i = 0; i < 9; ++i)
            t[9] ^= t[size_t(i)];
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

} // namespace vexa3::test
