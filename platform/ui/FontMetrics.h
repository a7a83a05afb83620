#pragma once
// How wide text is: the widgets lay out text with these measures, and the renderer
// draws with the same font, so what the layout promises is what is drawn.
//
// The renderer installs its font's metrics with SetCurrent; until then (and in
// headless tests that install nothing) a fixed-width stand-in is used, so layout
// never depends on a window.
#include "platform/ui/TextRun.h"

#include <cstdint>
#include <string_view>

namespace Platform {

class FontMetrics {
public:
    virtual ~FontMetrics() = default;

    // The advance width of a UTF-8 string (one line) at a font size, in logical pixels.
    virtual float Measure(std::string_view utf8, float fontSize, FontStyle style = FontStyle::Regular) const = 0;
    // The distance from one line's top to the next line's top.
    virtual float LineHeight(float fontSize, FontStyle style = FontStyle::Regular) const = 0;

    // The metrics in force; never null.
    static const FontMetrics& Current();
    // Installs metrics (nullptr restores the stand-in). The caller keeps them alive
    // while they are current. Text layouts made with other metrics are redone.
    static void SetCurrent(const FontMetrics* metrics);
    // Changes whenever SetCurrent is called; layout caches compare it.
    static std::uint64_t Generation();
};

}
