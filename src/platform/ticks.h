#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock since an arbitrary start. The 32-bit form
// wraps after 49.7 days like the tick count it stands for: compare with
// unsigned differences (now - then), never with "<".
std::uint32_t TickCountMs();
std::uint64_t TickCount64Ms();
