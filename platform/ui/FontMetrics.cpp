/*
 * Holds one program-wide metrics pointer, borrowed and not deleted here, and a counter that goes
 * up on every SetCurrent, even with the same pointer.
 */
#include "platform/ui/FontMetrics.h"

#include "platform/ui/FixedFontMetrics.h"

namespace Platform {

namespace {
const FontMetrics* installed = nullptr;
std::uint64_t generation = 1;
}

const FontMetrics& FontMetrics::Current()
{
    static const FixedFontMetrics standIn;
    return installed ? *installed : standIn;
}

void FontMetrics::SetCurrent(const FontMetrics* metrics)
{
    installed = metrics;
    ++generation;
}

std::uint64_t FontMetrics::Generation() { return generation; }

}
