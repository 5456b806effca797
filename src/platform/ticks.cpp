/*
 * Reads the monotonic clock in whole milliseconds; the 32-bit count is the low half of the 64-bit
 * one.
 */
#include "platform/ticks.h"

#include <time.h>

std::uint64_t TickCount64Ms()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t TickCountMs()
{
    return static_cast<std::uint32_t>(TickCount64Ms());
}
