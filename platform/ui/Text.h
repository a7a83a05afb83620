#pragma once
// A text label: UTF-8 text in one font size and colour, aligned in its rectangle,
// optionally wrapped at word boundaries, shrunk to fit (best fit) and outlined
// for legibility over maps.
//
// A line never breaks inside a word: a word wider than the line ends in "…"
// instead. Best fit shrinks the text until it fits with every word whole; what
// still does not fit at the smallest size is cut short with "…" (the last line
// that fits, or the one line).
//
// The layout (line breaks, the fitted size, line widths) is cached and redone
// only when the text, the size settings, the rectangle's size or the font
// metrics change, so drawing an unchanged label allocates nothing.
#include "platform/ui/Graphic.h"
#include "platform/ui/TextRun.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class FontMetrics;

enum class HorizontalAlignment { Left,
    Center,
    Right };
enum class VerticalAlignment { Top,
    Middle,
    Bottom };

class Text : public Graphic {
    PLATFORM_COMPONENT(Text)

public:
    struct Line {
        std::size_t start; // byte offset into the text
        std::size_t length; // bytes, without the break
        float width; // with the ellipsis, when the line has one
        bool ellipsis { false }; // the line is cut short and ends in "…"
    };
    struct Layout {
        std::vector<Line> lines;
        float fontSize { 0 };
        float lineHeight { 0 };
        float width { 0 }; // the widest line
        float height { 0 }; // lines times line height
        bool cut { false }; // some of the text is not shown
    };

    Text();

    const std::string& GetText() const { return _text; }
    // Invalid UTF-8 is dropped, so the label always holds valid text.
    void SetText(std::string_view text);

    float fontSize { 14 };
    FontStyle fontStyle { FontStyle::Regular };
    HorizontalAlignment horizontalAlignment { HorizontalAlignment::Left };
    VerticalAlignment verticalAlignment { VerticalAlignment::Top };
    // Breaks lines at spaces; a word longer than the width ends in "…".
    bool wrap { false };
    // Shrinks the font size, one pixel at a time, down to minFontSize until the
    // text fits the rectangle; never grows it beyond fontSize.
    bool bestFit { false };
    float minFontSize { 8 };
    bool outline { false };
    Color outlineColor { 0, 0, 0, 1 };
    float outlineWidth { 1 };

    // The layout for a rectangle of this size, from the cache when still valid.
    const Layout& LayoutFor(Vec2 size, const FontMetrics& metrics) const;
    // The layout for the object's current rectangle with the current metrics.
    const Layout& CurrentLayout() const;

    // A caret drawn before the byte `index` of the text (text fields set it);
    // -1 hides it.
    void SetCaret(int index, Color caretColor);
    int Caret() const { return _caret; }
    // A highlight behind the bytes [start, end) of the text (a text field's
    // selection); equal ends hide it.
    void SetSelection(std::size_t start, std::size_t end, Color color);
    bool HasSelection() const { return _selectionStart < _selectionEnd; }
    // The screen position of the top of the caret at byte `index` of line text,
    // for the given rectangle.
    Vec2 CaretPosition(const Rect& rect, std::size_t index) const;
    // Shifts the drawn text left by this many pixels and clips it to the rectangle
    // (a single-line text field keeps its caret in view with it).
    void SetScrollX(float scroll) { _scrollX = scroll; }
    float ScrollX() const { return _scrollX; }

    void Draw(Painter& painter, const Rect& rect, float opacity) override;
    void Describe(SettingVisitor& settings) override;

private:
    void Relayout(Vec2 size, const FontMetrics& metrics) const;
    void BreakLines(float fontSize, float maxWidth, const FontMetrics& metrics) const;
    // The line from `start`, cut to end in "…" within `maxWidth` (at least one
    // character before it).
    Line Shortened(std::size_t start, std::size_t end, float maxWidth, const FontMetrics& metrics) const;
    // Cuts the laid-out lines to the rectangle: the lines beyond its height go and
    // the last one left, or a line wider than it, ends in "…".
    void CutToFit(Vec2 size, const FontMetrics& metrics) const;
    Vec2 LineOrigin(const Rect& rect, const Line& line, std::size_t lineIndex) const;
    // CaretPosition with the layout already made for `rect` with these metrics.
    Vec2 LaidOutCaretPosition(const Rect& rect, std::size_t index, const FontMetrics& metrics) const;

    std::string _text;
    int _caret { -1 };
    Color _caretColor { 0, 0, 0, 1 };
    std::size_t _selectionStart { 0 };
    std::size_t _selectionEnd { 0 };
    Color _selectionColor {};
    float _scrollX { 0 };
    // A line cut short with its ellipsis, kept between frames so that drawing it
    // again allocates nothing.
    std::string _shortened;

    // The cache and what it was made for.
    mutable Layout _layout;
    mutable bool _layoutValid { false };
    mutable Vec2 _layoutSize {};
    mutable std::uint64_t _layoutGeneration { 0 };
    mutable const FontMetrics* _layoutMetrics { nullptr };
    mutable float _layoutFontSize { 0 };
    mutable float _layoutMinFontSize { 0 };
    mutable bool _layoutWrap { false };
    mutable bool _layoutBestFit { false };
    mutable FontStyle _layoutStyle { FontStyle::Regular };
};

}
