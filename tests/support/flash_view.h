#pragma once

// A setpoint record as the controller reads it from its flash, taken apart by the
// simulator's own decoder into what the drive is asked to do: where each stage begins
// in centimetres (by the rangefinder calibration given), its speed in per cent and its
// ramp in milliseconds. Tests compare it with the flags as the engineer entered them.

#include "control/motion_profile.h"
#include "ctlsim/sim_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vexa3::test
{

// Stop, Temp and Slow codes as centimetres; Start, Temp and Slow telegrams as speed
// and ramp.
struct STAGES {
    std::array<double, 3> Cm{};
    std::array<double, 3> F{};
    std::array<int, 3> Ms{};
};

struct FLASH_VIEW {
    std::string Name;
    STAGES Right, Left;
    int Get = -1;
    int Address = -1; // of all six telegrams, -1 when they differ
};

inline FLASH_VIEW ViewFlashRecord(const std::vector<uint8_t> &bytes, const ctlsim::Calibration &cal)
{
    FLASH_VIEW out;
    ctlsim::SetpointRecord r;
    if (!ctlsim::SetpointRecord::FromBytes(bytes, r))
        return out;
    out.Name = r.name;
    out.Get = r.get;
    auto stages = [&](const std::array<uint8_t, 36> &block, STAGES &s) {
        const ctlsim::BlockView v = ctlsim::BlockView::Of(block);
        const int codes[3] = {v.stopCode, v.tempCode, v.slowCode};
        for (int i = 0; i < 3; ++i) {
            s.Cm[i] = cal.CodeToCm(codes[i]);
            s.F[i] = v.speedPct[i];
            s.Ms[i] = v.rampMs[i];
        }
        return v.address;
    };
    const int right = stages(r.right, out.Right);
    const int left = stages(r.left, out.Left);
    out.Address = right == left ? right : -1;
    return out;
}

// A half entered point by point: Start at the flag, Stop with neither speed nor a ramp of its own.
inline PROFILE_HALF Half(double startF, int startMs, double tempPos, double tempF, int tempMs,
                         double slowPos, double slowF, int slowMs, double stopPos)
{
    PROFILE_HALF h;
    SetProfilePoint(h.Start, 0, startF, startMs);
    SetProfilePoint(h.Temp, tempPos, tempF, tempMs);
    SetProfilePoint(h.Slow, slowPos, slowF, slowMs);
    SetProfilePoint(h.Stop, stopPos, 0, 1000);
    return h;
}

// Equal within a rangefinder code (about 0.05 cm) and a speed step (0.006 %).
inline ::testing::AssertionResult StagesAre(const STAGES &seen, const STAGES &entered)
{
    std::ostringstream why;
    const char *names[3] = {"Stop/Start", "Temp", "Slow"};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(seen.Cm[i] - entered.Cm[i]) > 0.1)
            why << names[i] << " at " << seen.Cm[i] << " cm, entered " << entered.Cm[i] << "; ";
        if (std::abs(seen.F[i] - entered.F[i]) > 0.01)
            why << names[i] << " speed " << seen.F[i] << " %, entered " << entered.F[i] << "; ";
        if (seen.Ms[i] != entered.Ms[i])
            why << names[i] << " ramp " << seen.Ms[i] << " ms, entered " << entered.Ms[i] << "; ";
    }
    if (why.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why.str();
}

} // namespace vexa3::test
