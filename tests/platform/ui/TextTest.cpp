#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Text.h"

namespace Platform::Testing {
namespace {

// Fixed-width metrics that count how often text is measured.
class CountingMetrics : public FontMetrics {
public:
    // Mutable because Measure is const and still has to count.
    mutable int measures { 0 };
    float Measure(std::string_view utf8, float fontSize, FontStyle style) const override
    {
        ++measures;
        return fixed.Measure(utf8, fontSize, style);
    }
    float LineHeight(float fontSize, FontStyle style) const override { return fixed.LineHeight(fontSize, style); }
    // The same ratios as the fixture's metrics.
    FixedFontMetrics fixed { 0.5f, 1.25f };
};

class TextTest : public UiTest {
protected:
    Text* Label(std::string_view content, Rect rect)
    {
        auto* text = At("Label", rect)->AddComponent<Text>();
        text->fontSize = 10; // 5 pixels a character, lines 12.5 high
        text->SetText(content);
        return text;
    }
    // Lays the text out at the given size and cuts out each line. A line holds a start and a
    // length into the text, not a copy.
    std::vector<std::string> Lines(const Text& text, Vec2 size)
    {
        std::vector<std::string> lines;
        for (auto& line : text.LayoutFor(size, metrics).lines)
            lines.push_back(text.GetText().substr(line.start, line.length));
        return lines;
    }
};

TEST_F(TextTest, WrapsAtSpacesAndInsideOverlongWords)
{
    Text* text = Label("zone alpha is held\nsecond", { 0, 0, 50, 100 });
    text->wrap = true;
    // 50 pixels hold ten characters, and "zone alpha" is exactly ten. The space at a break belongs
    // to neither line.
    EXPECT_EQ(Lines(*text, { 50, 100 }), (std::vector<std::string> { "zone alpha", "is held", "second" }));

    text->SetText("abcdefghijklmnop");
    // A word of 16 characters with no space to break at is split into 10 and 6.
    EXPECT_EQ(Lines(*text, { 50, 100 }), (std::vector<std::string> { "abcdefghij", "klmnop" }));

    text->SetText("ééééééé ab"); // wraps by characters, not bytes
    // 20 pixels hold four characters, so seven "é" split into 4 and 3. By bytes only two would fit
    // on a line.
    EXPECT_EQ(Lines(*text, { 20, 100 }), (std::vector<std::string> { "éééé", "ééé", "ab" }));

    text->wrap = false;
    text->SetText("zone alpha is held");
    EXPECT_EQ(Lines(*text, { 50, 100 }).size(), 1u);
}

TEST_F(TextTest, BestFitShrinksUntilTheTextFits)
{
    Text* text = Label("CAPTURING", { 0, 0, 30, 20 });
    text->fontSize = 20;
    text->bestFit = true;
    text->minFontSize = 4;
    // 9 characters at half the size each must fit 30 pixels: size 6.
    EXPECT_FLOAT_EQ(text->LayoutFor({ 30, 20 }, metrics).fontSize, 6);
    EXPECT_FLOAT_EQ(text->LayoutFor({ 300, 200 }, metrics).fontSize, 20) << "never grows past the size";
    text->minFontSize = 8;
    // The text is 36 pixels wide at size 8 and runs over the 30: the minimum wins over fitting.
    EXPECT_FLOAT_EQ(text->LayoutFor({ 30, 20 }, metrics).fontSize, 8) << "stops at the smallest size";
}

TEST_F(TextTest, AlignsLinesInItsRectangle)
{
    Text* text = Label("ab", { 100, 50, 60, 40 });
    struct Case {
        HorizontalAlignment horizontal;
        VerticalAlignment vertical;
        Vec2 origin;
    };
    // The text is 10 by 12.5 in a rectangle of 60 by 40 at (100, 50). Centred, it starts at 100 +
    // (60 - 10) / 2 = 125 and 50 + (40 - 12.5) / 2 = 63.75; at the far corner, at 160 - 10 = 150
    // and 90 - 12.5 = 77.5.
    const Case cases[] = {
        { HorizontalAlignment::Left, VerticalAlignment::Top, { 100, 50 } },
        { HorizontalAlignment::Center, VerticalAlignment::Middle, { 125, 63.75f } },
        { HorizontalAlignment::Right, VerticalAlignment::Bottom, { 150, 77.5f } },
    };
    for (const auto& c : cases) {
        text->horizontalAlignment = c.horizontal;
        text->verticalAlignment = c.vertical;
        RecordingPainter painter;
        text->Draw(painter, { 100, 50, 60, 40 }, 0.5f);
        ASSERT_EQ(painter.calls.size(), 1u);
        EXPECT_EQ((Vec2 { painter.calls[0].rect.x, painter.calls[0].rect.y }), c.origin);
        // The last argument of Draw is an opacity that scales the text's own alpha.
        EXPECT_FLOAT_EQ(painter.calls[0].color.a, text->color.a * 0.5f);
    }
}

TEST_F(TextTest, LayoutIsCachedUntilSomethingItDependsOnChanges)
{
    CountingMetrics counting;
    Text* text = Label("one two three four", { 0, 0, 40, 100 });
    text->wrap = true;
    text->LayoutFor({ 40, 100 }, counting);
    int first = counting.measures;
    // Without any measuring the first time, the equal counts below would prove nothing.
    ASSERT_GT(first, 0);
    text->LayoutFor({ 40, 100 }, counting);
    text->LayoutFor({ 40, 300 }, counting); // the height does not matter without best fit
    EXPECT_EQ(counting.measures, first);

    struct Change {
        const char* name;
        std::function<void()> apply;
        Vec2 size;
    };
    // The changes build on each other, so order matters. "width" changes only the size passed in,
    // and the later rows keep 60 so that their own change is the only new one.
    const Change changes[] = {
        { "text", [&] { text->SetText("five six"); }, { 40, 100 } },
        { "width", [] {}, { 60, 100 } },
        { "font size", [&] { text->fontSize = 12; }, { 60, 100 } },
        { "wrapping", [&] { text->wrap = false; }, { 60, 100 } },
    };
    for (const auto& change : changes) {
        int before = counting.measures;
        change.apply();
        text->LayoutFor(change.size, counting);
        EXPECT_GT(counting.measures, before) << change.name;
    }
}

TEST_F(TextTest, KeepsOnlyValidUtf8)
{
    Text* text = Label("", { 0, 0, 10, 10 });
    // C3 announces a second byte, but 28 is "(" and cannot be one. Only C3 is dropped; the "(" is
    // kept as a character of its own.
    text->SetText("ok\xC3" "\x28" "!");
    EXPECT_EQ(text->GetText(), "ok(!");
}

TEST_F(TextTest, OutlineAndCaretAreDrawn)
{
    Text* text = Label("abc", { 0, 0, 100, 20 });
    text->outline = true;
    text->outlineWidth = 2;
    text->SetCaret(2, { 1, 0, 0, 1 });
    RecordingPainter painter;
    text->Draw(painter, { 0, 0, 100, 20 }, 1);
    auto texts = painter.Of("text");
    // The outline travels with the one text call as a width instead of adding calls.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FLOAT_EQ(texts[0].outlineWidth, 2);
    auto fills = painter.Of("fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].rect.x, 10) << "the caret stands after two characters";
}

TEST_F(TextTest, TheDrawnCaretStandsWhereCaretPositionPutsIt)
{
    // Away from the origin, so that a caret placed without the rectangle's offset would show. Six
    // characters fit in 30 pixels and "one two" has seven, so each word gets a line.
    const Rect rect { 20, 10, 30, 60 };
    Text* text = Label("one two three", rect);
    text->wrap = true;
    text->horizontalAlignment = HorizontalAlignment::Center;
    text->verticalAlignment = VerticalAlignment::Middle;
    ASSERT_EQ(Lines(*text, { rect.width, rect.height }), (std::vector<std::string> { "one", "two", "three" }));
    // Lines start at y 21.25, 33.75 and 46.25. "one" is 15 wide and starts at 20 + (30 - 15) / 2 =
    // 27.5, so caret 2 is at 37.5. Caret 5 is one character into "two", at 32.5. "three" is 25
    // wide and starts at 22.5, so its end is at 47.5.
    struct Case {
        int caret;
        Vec2 expected;
    };
    // Lines are 12.5 high and centred: the block starts at 10 + (60 - 37.5) / 2.
    const Case cases[] = {
        { .caret = 0, .expected = { 27.5f, 21.25f } }, // before "one", centred in 30
        { .caret = 2, .expected = { 37.5f, 21.25f } },
        { .caret = 5, .expected = { 32.5f, 33.75f } }, // inside "two"
        { .caret = 13, .expected = { 47.5f, 46.25f } }, // after "three"
        { .caret = 99, .expected = { 47.5f, 46.25f } }, // past the end: at the end
    };
    for (const auto& c : cases) {
        text->SetCaret(c.caret, { 1, 0, 0, 1 });
        RecordingPainter painter;
        text->Draw(painter, rect, 1);
        auto fills = painter.Of("fill");
        ASSERT_EQ(fills.size(), 1u) << c.caret;
        EXPECT_EQ((Vec2 { fills[0].rect.x, fills[0].rect.y }), c.expected) << "drawn caret at " << c.caret;
        // Checked against the same value as the drawn caret, so the two cannot drift apart.
        EXPECT_EQ(text->CaretPosition(rect, static_cast<std::size_t>(c.caret)), c.expected) << "caret position at " << c.caret;
    }
}

}
}
