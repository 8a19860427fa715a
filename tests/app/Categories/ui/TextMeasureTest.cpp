/*
 * Checks text measuring, splitting and drawing, mostly with a fixed-advance measurer so that
 * expected sizes are plain arithmetic. The fixture installs that measurer before each test and
 * restores the default afterwards, because it is shared by the whole process. Splitting by width
 * goes by measured size and splitting by length goes by UTF-8 bytes, so each has its own cases for
 * Chinese text.
 */
#include "app/Categories/ui/TextMeasure.h"

#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class TextMeasureTest : public testing::Test {
protected:
    // 10-point font: every character 10 wide and 12 high.
    void SetUp() override
    {
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    }
    void TearDown() override { ui::TextMeasurer::setShared(nullptr); }
    ui::Font font = ui::Font::system(10);
};

TEST_F(TextMeasureTest, EmptyTextMeasuresZero)
{
    EXPECT_EQ(textmeasure::textSize("", font), (ui::Size { 0, 0 }));
    EXPECT_EQ(textmeasure::mulitilineTextSize("", font, { 100, 100 }, ui::LineBreakMode::WordWrap),
        (ui::Size { 0, 0 }));
    EXPECT_EQ(textmeasure::textSize("abc", font), (ui::Size { 30, 12 }));
    // Six characters wrap as four and two at a width of 40: two lines of 12.
    EXPECT_EQ(textmeasure::sizeWithFontSize("abcdef", font, { 40, 1000 }), (ui::Size { 40, 24 }));
}

// Missing text or zero width gives no value, but a width too small for one character gives an
// empty list.
TEST_F(TextMeasureTest, SplitsIntoLinesOfTheWidth)
{
    struct Case {
        const char* name;
        std::optional<std::string> text;
        int width;
        std::optional<Lines> lines;
    };
    for (const auto& c :
        std::vector<Case> { { "Narrow text is one line", "abc", 50, Lines { "abc" } },
            { "Longest fitting prefixes", "abcdefgh", 30, Lines { "abc", "def", "gh" } },
            { "Blanks trimmed after the first line", "ab  cd\te", 20, Lines { "ab", "cd", "e" } },
            { "Line breaks kept", "abcd\nef", 30, Lines { "abc", "d\nef" } },
            { "Chinese by character", "企业通讯录", 20, Lines { "企业", "通讯", "录" } },
            { "Width below one character", "abc", 5, Lines {} },
            { "Zero width", "abc", 0, std::nullopt },
            { "Missing text", std::nullopt, 30, std::nullopt } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textmeasure::splitStringForWidth(c.text, c.width, font), c.lines);
    }
}

// The limit counts UTF-8 bytes, and a Chinese character here takes three. "abcde" plus one such
// character is 8, over 6, so the piece closes at 5 bytes instead of splitting the character.
TEST_F(TextMeasureTest, SplitsIntoPiecesOfAByteLength)
{
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::size_t limit;
        std::optional<Lines> pieces;
    };
    for (const auto& c : std::vector<Case> {
             { "Exact fill closes the piece", "abcdef汉字", 6, Lines { "abcdef", "汉字" } },
             { "Character that would overflow starts the next", "abcde汉", 6,
                 Lines { "abcde", "汉" } },
             { "Remainder appended", "abcdefg", 3, Lines { "abc", "def", "g" } },
             { "Empty text", "", 4, Lines {} },
             { "Missing text", std::nullopt, 4, std::nullopt } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textmeasure::splitStringForLength(c.text, c.limit), c.pieces);
    }
    // A character longer than the limit stays whole and in order.
    auto odd = textmeasure::splitStringForLength(std::string("a汉b"), 2);
    // Only the joined text is checked, which leaves open where the cuts fall when a three-byte
    // character meets a limit of 2.
    ASSERT_TRUE(odd);
    std::string joined;
    for (auto& p : *odd)
        joined += p;
    EXPECT_EQ(joined, "a汉b");
}

TEST_F(TextMeasureTest, SpacesForAWidth)
{
    // Only whole spaces count: 35 / 10 gives three. A negative width must give none rather than
    // turn into a huge count.
    EXPECT_EQ(textmeasure::spacesForFont(font, 35), "   ");
    EXPECT_EQ(textmeasure::spacesForFont(font, 9), "");
    EXPECT_EQ(textmeasure::spacesForFont(font, -5), "");
}

TEST_F(TextMeasureTest, DrawingTheEmptyTextDrawsNothing)
{
    ui::TextMeasurer::setShared(nullptr);
    // At scale 1 a point is one pixel, so the loops below cover the whole image.
    ui::ImageContext ctx({ 40, 20 }, 1.0);
    textmeasure::drawAtPoint("", ctx.context(), { 0, 0 }, font);
    textmeasure::drawInRect("", ctx.context(), { 0, 0, 40, 20 }, font);
    auto blank = ctx.makeImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(blank->pixelColor(x, y).alpha, 0);
    // The same context then draws a real character, which proves that the blank image above did
    // not come from a context that can't draw.
    textmeasure::drawAtPoint("汉", ctx.context(), { 0, 0 }, ui::Font::system(16));
    auto drawn = ctx.makeImage();
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            inked += drawn->pixelColor(x, y).alpha > 0;
    // A loose minimum, since the exact number of inked pixels depends on the font.
    EXPECT_GT(inked, 10);
}

}  // namespace
