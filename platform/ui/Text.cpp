/*
 * Breaks a label's text into lines, shortens what does not fit and draws the result with selection
 * and caret. One layout is cached: LayoutFor compares the inputs it was made from and calls
 * Relayout when one differs; BreakLines fills in the lines and, when best fit finds no size,
 * CutToFit trims them. Lines hold byte offsets into the text rather than copies, so a change of
 * text has to clear _layoutValid. LineOrigin and LaidOutCaretPosition read the cached layout as it
 * stands and must run after LayoutFor with the same size.
 */
#include "platform/ui/Text.h"

#include "platform/core/Utf8.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform {

Text::Text() { color = { 0.2f, 0.2f, 0.2f, 1 }; }

void Text::SetText(std::string_view text)
{
    if (text == _text)
        return;
    if (Utf8::IsValid(text))
        _text.assign(text);
    else
        _text = Utf8::Sanitize(text);
    // LayoutFor does not compare the text, so this flag is the only sign that it changed.
    _layoutValid = false;
}

void Text::SetCaret(int index, Color caretColor)
{
    _caret = index;
    _caretColor = caretColor;
}

const Text::Layout& Text::CurrentLayout() const
{
    Vec2 size { 0, 0 };
    if (auto* owner = GetViewObject()) {
        Rect rect = owner->WorldRect();
        size = { rect.width, rect.height };
    }
    return LayoutFor(size, FontMetrics::Current());
}

const Text::Layout& Text::LayoutFor(Vec2 size, const FontMetrics& metrics) const
{
    // Only what the layout depends on is compared: the height matters only to
    // best fit, the width only to wrapping and best fit.
    bool widthMatters = wrap || bestFit;
    // Alignment and scroll are left out because LineOrigin applies them later. There is room for
    // one layout only, so a call with other metrics or a size that matters overwrites what an
    // earlier returned reference shows.
    bool same = _layoutValid && _layoutMetrics == &metrics && _layoutGeneration == FontMetrics::Generation()
        && _layoutFontSize == fontSize && _layoutMinFontSize == minFontSize && _layoutWrap == wrap
        && _layoutBestFit == bestFit && _layoutStyle == fontStyle && (!widthMatters || _layoutSize.x == size.x)
        && (!bestFit || _layoutSize.y == size.y);
    if (!same)
        Relayout(size, metrics);
    return _layout;
}

void Text::Relayout(Vec2 size, const FontMetrics& metrics) const
{
    float maxWidth = wrap ? std::max(0.0f, size.x) : std::numeric_limits<float>::infinity();
    if (bestFit) {
        float start = std::floor(fontSize);
        // A minimum above the font size is lowered to it, so at least one size is tried. With
        // fontSize 24.5 and minFontSize 10 the candidates are 24, 23 and so on down to 10.
        float smallest = std::min(start, std::max(1.0f, std::floor(minFontSize)));
        bool fits = false;
        for (float candidate = start; candidate >= smallest && !fits; candidate -= 1) {
            BreakLines(candidate, maxWidth, metrics);
            // A shortened word counts as not fitting, so a smaller size is preferred to an
            // ellipsis. The 0.01 leaves room for rounding.
            fits = !_layout.cut && _layout.width <= size.x + 0.01f && _layout.height <= size.y + 0.01f;
        }
        if (!fits)
            CutToFit(size, metrics);
    } else {
        BreakLines(fontSize, maxWidth, metrics);
    }
    _layoutValid = true;
    _layoutSize = size;
    _layoutMetrics = &metrics;
    _layoutGeneration = FontMetrics::Generation();
    _layoutFontSize = fontSize;
    _layoutMinFontSize = minFontSize;
    _layoutWrap = wrap;
    _layoutBestFit = bestFit;
    _layoutStyle = fontStyle;
}

namespace {
constexpr std::string_view ellipsis = "\xE2\x80\xA6";
}

Text::Line Text::Shortened(std::size_t start, std::size_t end, float maxWidth, const FontMetrics& metrics) const
{
    std::string_view text = _text;
    // With 10 pixels for each character and for the ellipsis, a maxWidth of 50 leaves room for 40,
    // and "Settings" becomes "Sett…".
    float room = maxWidth - metrics.Measure(ellipsis, _layout.fontSize, fontStyle);
    std::size_t cut = Utf8::Following(text, start);
    while (cut < end) {
        std::size_t next = Utf8::Following(text, cut);
        if (metrics.Measure(text.substr(start, next - start), _layout.fontSize, fontStyle) > room)
            break;
        cut = next;
    }
    // A cut that leaves a space before the ellipsis drops it.
    std::size_t shown = cut;
    while (shown > start + 1 && text[shown - 1] == ' ')
        --shown;
    std::string line(text.substr(start, shown - start));
    line += ellipsis;
    return { start, shown - start, metrics.Measure(line, _layout.fontSize, fontStyle), true };
}

void Text::CutToFit(Vec2 size, const FontMetrics& metrics) const
{
    if (_layout.lines.empty() || _layout.lineHeight <= 0)
        return;
    // At least one line stays, however low the rectangle: with lines of 20, a height of 50 keeps
    // two and a height of 10 keeps one.
    auto fitting = static_cast<std::size_t>(std::max(1.0f, std::floor((size.y + 0.01f) / _layout.lineHeight)));
    bool dropped = fitting < _layout.lines.size();
    if (dropped)
        _layout.lines.resize(fitting);
    _layout.width = 0;
    for (std::size_t i = 0; i < _layout.lines.size(); ++i) {
        Line& line = _layout.lines[i];
        bool last = i + 1 == _layout.lines.size();
        float withEllipsis = line.width + metrics.Measure(ellipsis, _layout.fontSize, fontStyle);
        // The last kept line has to show that text was dropped. The ellipsis is simply added if it
        // fits; otherwise characters make way for it.
        if (last && dropped && !line.ellipsis && withEllipsis <= size.x + 0.01f)
            line = { line.start, line.length, withEllipsis, true };
        else if (line.width > size.x + 0.01f || (last && dropped && !line.ellipsis))
            line = Shortened(line.start, line.start + line.length, size.x, metrics);
        _layout.width = std::max(_layout.width, line.width);
    }
    _layout.cut = _layout.cut || dropped;
    _layout.height = static_cast<float>(_layout.lines.size()) * _layout.lineHeight;
}

void Text::BreakLines(float size, float maxWidth, const FontMetrics& metrics) const
{
    _layout.lines.clear();
    _layout.cut = false;
    _layout.fontSize = size;
    _layout.lineHeight = metrics.LineHeight(size, fontStyle);
    _layout.width = 0;
    std::string_view text = _text;
    auto measure = [&](std::size_t from, std::size_t to) { return metrics.Measure(text.substr(from, to - from), size, fontStyle); };
    auto emit = [&](std::size_t from, std::size_t to) {
        float width = measure(from, to);
        _layout.lines.push_back({ from, to - from, width });
        _layout.width = std::max(_layout.width, width);
    };

    std::size_t paragraph = 0;
    // Runs at least once, so empty text still yields one empty line for the caret to stand on;
    // text ending in a line break yields an empty last line.
    while (true) {
        std::size_t paragraphEnd = text.find('\n', paragraph);
        if (paragraphEnd == std::string_view::npos)
            paragraphEnd = text.size();
        if (!wrap || measure(paragraph, paragraphEnd) <= maxWidth) {
            emit(paragraph, paragraphEnd);
        } else {
            std::size_t lineStart = paragraph;
            std::size_t lastBreak = std::string_view::npos;
            std::size_t position = paragraph;
            // Grows the line word by word and goes back to the last space that fitted. At 10
            // pixels a character and a maxWidth of 80, "one two three" fits up to "two" (70),
            // fails at 130, and becomes "one two" and "three".
            while (lineStart < paragraphEnd) {
                std::size_t wordEnd = text.find(' ', position);
                if (wordEnd == std::string_view::npos || wordEnd > paragraphEnd)
                    wordEnd = paragraphEnd;
                if (measure(lineStart, wordEnd) <= maxWidth) {
                    if (wordEnd == paragraphEnd) {
                        emit(lineStart, wordEnd);
                        break;
                    }
                    lastBreak = wordEnd;
                    position = wordEnd + 1;
                } else if (lastBreak != std::string_view::npos) {
                    emit(lineStart, lastBreak);
                    // The space at the break belongs to neither line, and the word that did not
                    // fit is measured again from the new start.
                    lineStart = lastBreak + 1;
                    position = lineStart;
                    // Left set, it would lie before lineStart, and a word too wide for the new
                    // line would emit a range that ends before it starts.
                    lastBreak = std::string_view::npos;
                } else {
                    // One word wider than the line: it ends in "…" and the line
                    // goes on after it.
                    Line line = Shortened(lineStart, wordEnd, maxWidth, metrics);
                    _layout.lines.push_back(line);
                    _layout.width = std::max(_layout.width, line.width);
                    _layout.cut = true;
                    if (wordEnd >= paragraphEnd)
                        break;
                    lineStart = wordEnd + 1;
                    position = lineStart;
                }
            }
        }
        if (paragraphEnd == text.size())
            break;
        paragraph = paragraphEnd + 1;
    }
    _layout.height = static_cast<float>(_layout.lines.size()) * _layout.lineHeight;
}

Vec2 Text::LineOrigin(const Rect& rect, const Line& line, std::size_t lineIndex) const
{
    float top = rect.y;
    // Text taller than the rectangle sticks out on both sides: 60 pixels in a height of 40 start
    // 10 above it.
    if (verticalAlignment == VerticalAlignment::Middle)
        top = rect.y + (rect.height - _layout.height) * 0.5f;
    else if (verticalAlignment == VerticalAlignment::Bottom)
        top = rect.Bottom() - _layout.height;
    float left = rect.x;
    if (horizontalAlignment == HorizontalAlignment::Center)
        left = rect.x + (rect.width - line.width) * 0.5f;
    else if (horizontalAlignment == HorizontalAlignment::Right)
        left = rect.Right() - line.width;
    return { left - _scrollX, top + static_cast<float>(lineIndex) * _layout.lineHeight };
}

void Text::SetSelection(std::size_t start, std::size_t end, Color color)
{
    _selectionStart = std::min(start, _text.size());
    // The start is clamped first because it is the lower bound here; an end before the start gives
    // an empty selection.
    _selectionEnd = std::clamp(end, _selectionStart, _text.size());
    _selectionColor = color;
}

Vec2 Text::CaretPosition(const Rect& rect, std::size_t index) const
{
    const auto& metrics = FontMetrics::Current();
    LayoutFor({ rect.width, rect.height }, metrics);
    return LaidOutCaretPosition(rect, index, metrics);
}

// Expects _layout to be made with `metrics` and to hold a line. Draw calls it directly because
// CaretPosition lays out with the current metrics, which could replace the painter's layout
// halfway through the drawing.
Vec2 Text::LaidOutCaretPosition(const Rect& rect, std::size_t index, const FontMetrics& metrics) const
{
    std::size_t lineIndex = 0;
    // Takes the last line that starts at or before the index. With "one two" at 0 and "three" at
    // 8, index 7 is the end of the first line and 8 the start of the second.
    for (std::size_t i = 0; i < _layout.lines.size(); ++i)
        if (_layout.lines[i].start <= index)
            lineIndex = i;
    const Line& line = _layout.lines[lineIndex];
    Vec2 origin = LineOrigin(rect, line, lineIndex);
    std::size_t end = std::min(index, line.start + line.length);
    float advance = metrics.Measure(std::string_view(_text).substr(line.start, end - line.start), _layout.fontSize, fontStyle);
    return { origin.x + advance, origin.y };
}

void Text::Draw(Painter& painter, const Rect& rect, float opacity)
{
    const auto& metrics = painter.Metrics();
    LayoutFor({ rect.width, rect.height }, metrics);
    bool clip = _scrollX != 0;
    if (clip)
        painter.PushClip(rect);
    TextRun run;
    run.fontSize = _layout.fontSize;
    run.style = fontStyle;
    run.color = DrawColor(opacity);
    run.outlineWidth = outline ? outlineWidth : 0;
    run.outlineColor = outlineColor.WithAlpha(outlineColor.a * opacity);
    std::string_view text = _text;
    // Selection first, then text, then caret, since each is painted over the one before.
    for (std::size_t i = 0; i < _layout.lines.size() && HasSelection(); ++i) {
        const Line& line = _layout.lines[i];
        std::size_t from = std::max(_selectionStart, line.start);
        std::size_t to = std::min(_selectionEnd, line.start + line.length);
        if (from >= to)
            continue;
        Vec2 origin = LineOrigin(rect, line, i);
        float left = origin.x + metrics.Measure(text.substr(line.start, from - line.start), _layout.fontSize, fontStyle);
        float right = origin.x + metrics.Measure(text.substr(line.start, to - line.start), _layout.fontSize, fontStyle);
        painter.FillRect({ left, origin.y, right - left, _layout.lineHeight }, _selectionColor.WithAlpha(_selectionColor.a * opacity));
    }
    for (std::size_t i = 0; i < _layout.lines.size(); ++i) {
        const Line& line = _layout.lines[i];
        if (line.length == 0 && !line.ellipsis)
            continue;
        run.text = text.substr(line.start, line.length);
        if (line.ellipsis) {
            // A member rather than a local, so its buffer is reused from one frame to the next.
            _shortened.assign(run.text);
            _shortened += ellipsis;
            run.text = _shortened;
        }
        run.origin = LineOrigin(rect, line, i);
        painter.DrawText(run);
    }
    // A negative caret is not drawn; one past the end stands at the end of the text, which may
    // have become shorter since SetCaret.
    if (_caret >= 0 && !_layout.lines.empty()) {
        Vec2 caret = LaidOutCaretPosition(rect, std::min(static_cast<std::size_t>(_caret), _text.size()), metrics);
        // One pixel at least: size 24 gives 1.92, rounded to 2, and size 10 gives 0.8, rounded to
        // 1.
        float width = std::max(1.0f, std::round(_layout.fontSize * 0.08f));
        painter.FillRect({ caret.x, caret.y, width, _layout.lineHeight }, _caretColor.WithAlpha(_caretColor.a * opacity));
    }
    if (clip)
        painter.PopClip();
}

void Text::Describe(SettingVisitor& settings)
{
    Graphic::Describe(settings);
    settings.Field("text", _text);
    settings.Field("fontSize", fontSize);
    settings.Enum("fontStyle", fontStyle, { { "Regular", FontStyle::Regular }, { "Bold", FontStyle::Bold } });
    settings.Enum("horizontalAlignment", horizontalAlignment,
        { { "Left", HorizontalAlignment::Left }, { "Center", HorizontalAlignment::Center }, { "Right", HorizontalAlignment::Right } });
    settings.Enum("verticalAlignment", verticalAlignment,
        { { "Top", VerticalAlignment::Top }, { "Middle", VerticalAlignment::Middle }, { "Bottom", VerticalAlignment::Bottom } });
    settings.Field("wrap", wrap);
    settings.Field("bestFit", bestFit);
    settings.Field("minFontSize", minFontSize);
    settings.Field("outline", outline);
    settings.Field("outlineColor", outlineColor);
    settings.Field("outlineWidth", outlineWidth);
    // A layout may hold anything; the label keeps only valid text.
    if (!Utf8::IsValid(_text))
        _text = Utf8::Sanitize(_text);
    // The text was handed to the visitor without passing through SetText, so the cached layout has
    // to be dropped here too.
    _layoutValid = false;
}

}
