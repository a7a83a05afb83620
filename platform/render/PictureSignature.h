#pragma once
// A painter that draws nothing and sums up what it was asked to draw in one number.
// Two frames with the same signature show the same picture, so the frame loop
// leaves the window alone (no drawing, no presenting) while the signature holds.
// Everything a picture depends on goes in: each call's kind, rectangles, colours,
// texture identity and version, text and font, clips, and the canvas size.
#include "platform/ui/Painter.h"

#include <cstdint>
#include <string_view>

namespace Platform {

class PictureSignature final : public Painter {
public:
    // Text is laid out with `metrics`, as the real painter lays it out.
    explicit PictureSignature(const FontMetrics& metrics)
        : _metrics(metrics) { }

    void Begin(Vec2 canvasSize, Color background);
    std::uint64_t Value() const { return _hash; }

    void FillRect(const Rect& rect, Color color) override;
    void DrawTexture(const Texture& texture, const Rect& source, const Rect& destination, Color tint, float rotationDegrees = 0) override;
    void DrawText(const TextRun& run) override;
    void PushClip(const Rect& rect) override;
    void PopClip() override;
    const FontMetrics& Metrics() const override { return _metrics; }

private:
    void Mix(const void* bytes, std::size_t count);
    void Mix(std::uint64_t value) { Mix(&value, sizeof value); }
    void Mix(float value) { Mix(&value, sizeof value); }
    void Mix(const Rect& rect);
    void Mix(Color color);
    void Mix(std::string_view text) { Mix(text.data(), text.size()); }

    const FontMetrics& _metrics;
    std::uint64_t _hash { 0 };
};

}
