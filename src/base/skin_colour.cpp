/*
 * Keeps an atomic function pointer, loaded once per query so the null test and the call agree.
 */
#include "base/skin_colour.h"

#include <atomic>

namespace
{
std::atomic<SkinColourSource> Source{nullptr};
} // namespace

void SetSkinColourSource(SkinColourSource source)
{
    Source.store(source);
}

QColor SkinColour()
{
    const SkinColourSource source = Source.load();
    return source ? source() : QColor(0xC0, 0xC0, 0xC0);
}
