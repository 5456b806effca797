/*
 * Supplies the control thread's table of waits and try counts, either as one shared set of
 * defaults or as a shortened copy.
 */
#include "control/timing.h"

#include <algorithm>
#include <cmath>

namespace {
int ScaleMs(int ms, double factor)
{
    // With factor 300, 1000 ms becomes 3; with factor 50, 10 ms becomes 0.2, rounds to 0 and is
    // raised to 1.
    return std::max(1, static_cast<int>(std::lround(ms / factor)));
}
} // namespace

CONTROL_TIMING CONTROL_TIMING::Scaled(double factor) const
{
    // NaN fails this comparison too and gives an unscaled copy.
    if (!(factor > 0))
        return *this;
    CONTROL_TIMING t = *this;
    // A wait shrinks only if it is listed here; PassSleepMs and AnswerPollMs are not and keep
    // their value.
    for (int *ms : {&t.ReplyWaitMs, &t.LinkGraceMs, &t.IdleLiftPollMs, &t.QuickLiftPollMs, &t.UnpackerLiftPollMs,
                    &t.WaitLoopLiftPollMs, &t.FirstLiftPollAgeMs, &t.CommandSleepMs, &t.HardwareOffSleepMs,
                    &t.UnpackerWaitMs, &t.WaitPollMs, &t.DockingPollMs, &t.HomeCheckMs,
                    &t.MovePauseMs, &t.MoveLimitMs, &t.StopGraceMs})
        *ms = ScaleMs(*ms, factor);
    return t;
}

const CONTROL_TIMING &DefaultControlTiming()
{
    static const CONTROL_TIMING defaults;
    return defaults;
}
