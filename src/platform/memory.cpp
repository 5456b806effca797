/*
 * Rounds a buffer inward to 2 MiB boundaries and hints that range to madvise.
 */
#include "platform/memory.h"

#include <cstdint>
#include <sys/mman.h>

void AdviseLargeBuffer(void *data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // A buffer spanning 1 MiB to 5 MiB yields 2 MiB to 4 MiB.
    const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLarge - 1);
    if (data && last > first)
        (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
