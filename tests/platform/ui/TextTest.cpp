/*
 * Checks how a text component breaks, shrinks, aligns, caches and draws its lines. Fixed-width
 * metrics make every width a matter of counting characters, so the expected values can be worked
 * out by hand. Most tests ask LayoutFor for a layout at a given size, and the helper turns its
 * lines into strings to compare. The drawing tests hand a recording painter to Draw and look at
 * the calls it kept, where text and caret arrive as separate kinds.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Text.h"

#include <algorithm>

namespace Platform::Testing {
namespace {

// Fixed-width metrics that count how often text is measured.
class CountingMetrics : public FontMetrics {
public:
    // Mutable because Measure is const in the interface yet has to count. Line height queries are
    // not counted, so only measuring text shows up as layout work.
    mutable int measures { 0 };
    float Measure(std::string_view utf8, float fontSize, FontStyle style) const override
    {
        ++measures;
        return fixed.Measure(utf8, fontSize, style);
    }
    float LineHeight(float fontSize, FontStyle style) const override { return fixed.LineHeight(fontSize, style); }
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
    // Lines hold a start and a length in bytes of the stored text. The ellipsis is only a flag on
    // the line and never part of that text, so it is added here for the comparison.
    std::vector<std::string> Lines(const Text& text, Vec2 size)
    {
        std::vector<std::string> lines;
        for (auto& line : text.LayoutFor(size, metrics).lines)
            lines.push_back(text.GetText().substr(line.start, line.length) + (line.ellipsis ? "…" : ""));
        return lines;
    }
};

// Characters are 5 pixels wide at size 10, "…" too.
TEST_F(TextTest, WrapsAtSpacesAndNeverInsideAWord)
{
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    // A width of 50 holds ten characters. "zone alpha" fills it exactly, and the space at the
    // break belongs to neither line. A longer word keeps nine letters plus "…" and loses the rest,
    // and the next word starts a new line. At 20 there is room for three letters and "…".
    const Case cases[] = {
        { "zone alpha is held\nsecond", 50, { "zone alpha", "is held", "second" } },
        { "abcdefghijklmnop", 50, { "abcdefghi…" } }, // a word wider than the line ends in "…"
        { "Demonstration match", 50, { "Demonstra…", "match" } },
        { "ééééééé ab", 20, { "ééé…", "ab" } }, // characters, not bytes
    };
    for (const auto& c : cases) {
        Text* text = Label(c.text, { 0, 0, c.width, 100 });
        text->wrap = true;
        EXPECT_EQ(Lines(*text, { c.width, 100 }), c.lines) << c.text;
        // The layout must report a cut exactly when some expected line ends in "…"; plain wrapping
        // does not count as one.
        bool shortened = std::any_of(c.lines.begin(), c.lines.end(), [](const std::string& line) { return line.ends_with("…"); });
        EXPECT_EQ(text->LayoutFor({ c.width, 100 }, metrics).cut, shortened) << c.text;
        EXPECT_LE(text->LayoutFor({ c.width, 100 }, metrics).width, c.width) << c.text;
        text->Owner().SetActive(false);
    }

    // Wrapping is not switched on here, so 18 characters, 90 pixels wide, stay on one line
    // although only 50 are given.
    Text* single = Label("zone alpha is held", { 0, 0, 50, 100 });
    EXPECT_EQ(Lines(*single, { 50, 100 }).size(), 1u) << "without wrapping, one line";
}

// A long name shrinks until every word is whole, and what still does not fit at
// the smallest size ends in "…".
TEST_F(TextTest, BestFitKeepsWordsWholeAndCutsWhatStillDoesNotFit)
{
    struct Case {
        const char* text;
        bool wrap;
        Vec2 size;
        float minFontSize;
        float fontSize;
        std::vector<std::string> lines;
    };
    // At size 8 the 13 letters of "Demonstration" need 52 pixels, at 7 only 45.5, so 7 is chosen.
    // With 9 as the smallest size, 50 pixels hold eleven characters of 4.5, ten letters and "…".
    // In the last case a height of 13 takes one line of 12.5, so that line gets the "…" for the
    // words dropped after it.
    const Case cases[] = {
        { "Demonstration match", true, { 50, 25 }, 4, 7, { "Demonstration", "match" } },
        { "Demonstration match", true, { 50, 25 }, 9, 9, { "Demonstrat…", "match" } },
        { "Night Raid at the quarry", false, { 50, 20 }, 10, 10, { "Night Rai…" } },
        { "one two three four", true, { 30, 13 }, 10, 10, { "one…" } }, // lines beyond the height go
    };
    for (const auto& c : cases) {
        Text* text = Label(c.text, { 0, 0, c.size.x, c.size.y });
        text->wrap = c.wrap;
        text->bestFit = true;
        text->minFontSize = c.minFontSize;
        EXPECT_EQ(Lines(*text, c.size), c.lines) << c.text;
        EXPECT_FLOAT_EQ(text->LayoutFor(c.size, metrics).fontSize, c.fontSize) << c.text;
        // The small margin allows for float rounding in the summed widths.
        EXPECT_LE(text->LayoutFor(c.size, metrics).width, c.size.x + 0.01f) << c.text;
        text->Owner().SetActive(false);
    }
}

TEST_F(TextTest, BestFitShrinksUntilTheTextFits)
{
    // Size 7 would need 9 × 3.5 = 31.5 pixels, while size 6 needs 27.
    Text* text = Label("CAPTURING", { 0, 0, 30, 20 });
    text->fontSize = 20;
    text->bestFit = true;
    text->minFontSize = 4;
    // 9 characters at half the size each must fit 30 pixels: size 6.
    EXPECT_FLOAT_EQ(text->LayoutFor({ 30, 20 }, metrics).fontSize, 6);
    EXPECT_FLOAT_EQ(text->LayoutFor({ 300, 200 }, metrics).fontSize, 20) << "never grows past the size";
    // At size 8 the word is 36 pixels wide and still too long for 30, but the lower bound wins
    // over fitting.
    text->minFontSize = 8;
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
    // "ab" is 10 wide and 12.5 high in a rectangle of 60 by 40. Centred, it starts at 100 + 50 / 2
    // and 50 + 27.5 / 2; at the right and bottom the whole spare room of 50 and 27.5 goes before
    // it.
    const Case cases[] = {
        { HorizontalAlignment::Left, VerticalAlignment::Top, { 100, 50 } },
        { HorizontalAlignment::Center, VerticalAlignment::Middle, { 125, 63.75f } },
        { HorizontalAlignment::Right, VerticalAlignment::Bottom, { 150, 77.5f } },
    };
    for (const auto& c : cases) {
        text->horizontalAlignment = c.horizontal;
        text->verticalAlignment = c.vertical;
        RecordingPainter painter;
        // The last argument is an opacity that scales the text's own alpha. With no caret or
        // selection, one line makes exactly one painter call.
        text->Draw(painter, { 100, 50, 60, 40 }, 0.5f);
        ASSERT_EQ(painter.calls.size(), 1u);
        EXPECT_EQ((Vec2 { painter.calls[0].rect.x, painter.calls[0].rect.y }), c.origin);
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
    // Without this check the comparison below would also pass if nothing were ever measured.
    ASSERT_GT(first, 0);
    text->LayoutFor({ 40, 100 }, counting);
    text->LayoutFor({ 40, 300 }, counting); // the height does not matter without best fit
    EXPECT_EQ(counting.measures, first);

    // The changes build on each other, so their order matters: the width stays 60 after the second
    // case, which leaves the font size and then the wrapping as the only difference in the cases
    // that follow.
    struct Change {
        const char* name;
        std::function<void()> apply;
        Vec2 size;
    };
    const Change changes[] = {
        { "text", [&] { text->SetText("five six"); }, { 40, 100 } },
        { "width", [] {}, { 60, 100 } },
        { "font size", [&] { text->fontSize = 12; }, { 60, 100 } },
        { "wrapping", [&] { text->wrap = false; }, { 60, 100 } },
    };
    for (const auto& change : changes) {
        int before = counting.measures;
        // Font size and wrapping are plain assignments with no call to announce them, so the next
        // LayoutFor has to notice the new values itself.
        change.apply();
        text->LayoutFor(change.size, counting);
        EXPECT_GT(counting.measures, before) << change.name;
    }
}

TEST_F(TextTest, KeepsOnlyValidUtf8)
{
    Text* text = Label("", { 0, 0, 10, 10 });
    // The first byte announces a two-byte character, but "(" cannot continue it. Only the broken
    // byte is dropped, and the "(" stays as a character of its own.
    text->SetText("ok\xC3"
                  "\x28"
                  "!");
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
    // The outline travels with the single text call as a width instead of adding calls, and the
    // caret is the only fill.
    auto texts = painter.Of("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FLOAT_EQ(texts[0].outlineWidth, 2);
    auto fills = painter.Of("fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].rect.x, 10) << "the caret stands after two characters";
}

TEST_F(TextTest, TheDrawnCaretStandsWhereCaretPositionPutsIt)
{
    const Rect rect { 20, 10, 30, 60 };
    Text* text = Label("one two three", rect);
    text->wrap = true;
    text->horizontalAlignment = HorizontalAlignment::Center;
    text->verticalAlignment = VerticalAlignment::Middle;
    // The positions below hold only for this break into lines. Six characters fit in 30 pixels and
    // "one two" has seven, so each word stands alone.
    ASSERT_EQ(Lines(*text, { rect.width, rect.height }), (std::vector<std::string> { "one", "two", "three" }));
    // Caret 5 is one character into "two", which begins at 4: 20 + 7.5 + 5 = 32.5, one line down
    // at 33.75. "three" is 25 wide and starts at 22.5, so its end lies at 47.5.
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
        // The same index goes through drawing and through CaretPosition, and both must give the
        // same point, so code that places something at the caret agrees with what is seen.
        text->SetCaret(c.caret, { 1, 0, 0, 1 });
        RecordingPainter painter;
        text->Draw(painter, rect, 1);
        auto fills = painter.Of("fill");
        ASSERT_EQ(fills.size(), 1u) << c.caret;
        EXPECT_EQ((Vec2 { fills[0].rect.x, fills[0].rect.y }), c.expected) << "drawn caret at " << c.caret;
        EXPECT_EQ(text->CaretPosition(rect, static_cast<std::size_t>(c.caret)), c.expected) << "caret position at " << c.caret;
    }
}

}
}
