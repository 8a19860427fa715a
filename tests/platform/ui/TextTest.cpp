/*
 * Checks how text is measured, styled and drawn. The fixed-advance measurer gives sizes that can
 * be worked out by hand and compared exactly, while the shared measurer uses real fonts, so its
 * results are mostly held to tolerances or to the height of one line. The attributed string tests
 * cover ranges in UTF-16 units, clamping, and which run wins where several overlap. The last test
 * draws into an image and counts pixels. The shared measurer and the text cache outlive a single
 * test, so the fixture resets the first and the cache test clears the second.
 */
#include "platform/ui/Text.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

struct FixedCase {
    // Becomes the end of the test's name, so it must be unique and made of characters GoogleTest
    // allows there.
    const char* name;
    std::string text;
    // Size to fit into, then the line limit, where 0 means none, then the break mode.
    TextLayoutOptions options;
    Size expected;
};

class FixedAdvanceTest : public ::testing::TestWithParam<FixedCase> { };

TEST_P(FixedAdvanceTest, Measures)
{
    const FixedCase& c = GetParam();
    FixedAdvanceMeasurer m(1.0, 1.25);  // 10-point font: 10 per character, 12.5 per line
    Size s = m.measure(c.text, Font::system(10), c.options);
    EXPECT_DOUBLE_EQ(s.width, c.expected.width);
    EXPECT_DOUBLE_EQ(s.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(, FixedAdvanceTest,
    ::testing::Values(FixedCase { "Empty", "", {}, { 0, 0 } },
        FixedCase { "OneLine", "abcd", {}, { 40, 12.5 } },
        FixedCase { "ChineseCountsCharactersNotBytes", "汉字测试", {}, { 40, 12.5 } },
        FixedCase { "SurrogatePairIsOneCharacter", "a😀", {}, { 20, 12.5 } },
        FixedCase { "EscapeHasNoAdvance",
            "a\x1B"
            "b",
            {}, { 20, 12.5 } },
        FixedCase { "WrapsAtWidth", "abcdefg", { { 30, kUnlimited }, 0, LineBreakMode::WordWrap },
            { 30, 37.5 } },
        FixedCase { "LineLimit", "abcdefg", { { 30, kUnlimited }, 2, LineBreakMode::WordWrap },
            { 30, 25 } },
        FixedCase { "HeightLimitKeepsWholeLines", "abcdefg",
            { { 30, 30 }, 0, LineBreakMode::WordWrap }, { 30, 25 } },
        FixedCase { "LineBreaks", "ab\n\ncde", {}, { 30, 37.5 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontTest, AppFaceResolvesToInstalledCjkFamily)
{
    // family() reports the family the request resolved to, not the face name that was asked for.
    EXPECT_EQ(Font::named("SourceHanSansCN-Normal", 16).family(), "Noto Sans CJK SC");
    EXPECT_EQ(Font::system(16).family(), "Noto Sans CJK SC");
    EXPECT_EQ(Font::boldSystem(16).weight(), Font::Weight::Bold);
    // An unknown face falls back instead of failing.
    EXPECT_EQ(Font::named("NoSuchFace-Regular", 12).family(), "Noto Sans CJK SC");
}

class PangoMeasureTest : public ::testing::Test {
protected:
    // Drops any measurer set earlier, so that shared() gives the one working with real fonts.
    void SetUp() override { TextMeasurer::setShared(nullptr); }
};

TEST_F(PangoMeasureTest, EmptyTextIsZero)
{
    // Empty text has no height either, not the height of one blank line; the plain and attributed
    // overloads must agree.
    EXPECT_EQ(TextMeasurer::shared().measure("", Font::system(16)), (Size { 0, 0 }));
    EXPECT_EQ(
        TextMeasurer::shared().measure(AttributedString(""), Font::system(16)), (Size { 0, 0 }));
}

TEST_F(PangoMeasureTest, ChineseGlyphsAreAboutOneEmWide)
{
    Size s = TextMeasurer::shared().measure("企业通讯", Font::named("SourceHanSansCN-Normal", 16));
    // Four characters of 16 points make 64. The height is only bounded, since it depends on the
    // font's line spacing.
    EXPECT_NEAR(s.width, 64, 1.0);
    EXPECT_GT(s.height, 16);
    EXPECT_LT(s.height, 26);
}

TEST_F(PangoMeasureTest, WrapsWithinWidthAndCutsAtLineLimit)
{
    Font f = Font::named("SourceHanSansCN-Normal", 16);
    std::string text = "这是一段需要在窄的宽度里换行显示的中文文字内容";
    // One line's height in the same font is the unit for the checks below, so they need no fixed
    // font metrics.
    double line = TextMeasurer::shared().measure("汉", f).height;
    TextLayoutOptions wrap { { 100, kUnlimited }, 0, LineBreakMode::WordWrap };
    Size s = TextMeasurer::shared().measure(text, f, wrap);
    EXPECT_LE(s.width, 100);
    // Six characters, 96 points, fit in a line, so 23 break as 6 + 6 + 6 + 5.
    EXPECT_NEAR(s.height, line * 4, 1.0);  // 23 characters of 16 points in 100-point lines
    TextLayoutOptions two { { 100, kUnlimited }, 2, LineBreakMode::WordWrap };
    EXPECT_NEAR(TextMeasurer::shared().measure(text, f, two).height, line * 2, 0.5);
    // Room for two and a half lines keeps two; a line that does not fit whole is left out.
    TextLayoutOptions tall { { 100, line * 2.5 }, 0, LineBreakMode::WordWrap };
    EXPECT_NEAR(TextMeasurer::shared().measure(text, f, tall).height, line * 2, 0.5);
}

TEST_F(PangoMeasureTest, AttributedRunsChangeTheSize)
{
    Font small = Font::system(12);
    AttributedString s("abc大字");
    Size plain = TextMeasurer::shared().measure(s, small);
    // Covers the two Chinese characters after "abc". They grow from about 24 to 60 points wide, a
    // gain of 36, which leaves some slack over the 30 checked. The line grows by about 30 / 12 =
    // 2.5 times.
    s.addFont(Font::system(30), { 3, 2 });
    Size mixed = TextMeasurer::shared().measure(s, small);
    EXPECT_GT(mixed.width, plain.width + 30);
    EXPECT_GT(mixed.height, plain.height * 2);
}

TEST_F(PangoMeasureTest, RepeatedMeasureHitsTheCache)
{
    clearTextCache();
    Font f = Font::system(15);
    Size first = TextMeasurer::shared().measure("缓存测试文本", f);
    // Taken after the first call, so its miss is already counted and the difference belongs to the
    // second call alone.
    TextCacheStats before = textCacheStats();
    Size second = TextMeasurer::shared().measure("缓存测试文本", f);
    TextCacheStats after = textCacheStats();
    EXPECT_EQ(first, second);
    EXPECT_EQ(after.hits, before.hits + 1);
    EXPECT_EQ(after.misses, before.misses);
}

TEST(AttributedStringTest, RunsAreClampedAndLaterRunsWin)
{
    AttributedString s("hello");
    s.addColor(Color::black(), { 0, 100 });
    // Overlaps the black run at index 2 only, so index 3 must still be black.
    s.addColor(Color::white(), { 2, 1 });
    EXPECT_EQ(s.runs()[0].range.length, 5u);
    EXPECT_EQ(s.colorAt(2), Color::white());
    EXPECT_EQ(s.colorAt(3), Color::black());
    // Colour runs supply no font; an empty result means that no run set one.
    EXPECT_FALSE(s.fontAt(0).has_value());
    AttributedString tail(" world", Font::system(9));
    s.append(tail);
    EXPECT_EQ(s.string(), "hello world");
    // The tail's run moves along by the 5 units before it, so index 6, the "w", has the tail's
    // font.
    EXPECT_EQ(s.fontAt(6)->pointSize(), 9);
}

TEST(AttributedStringTest, LengthCountsUtf16UnitsThroughAppends)
{
    // "汉" is one unit, "😀" two; a run added after appends is clamped to the whole text.
    AttributedString s("a汉");
    EXPECT_EQ(s.length(), 2u);
    s.append(AttributedString("😀"));
    s.append(AttributedString::withAttachment(std::make_shared<TextAttachment>()));
    s.append(AttributedString());
    // 2 units for "a汉", 2 for the emoji, 1 for the attachment and none for the empty string.
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.length(), foundation::utf16Length(s.string()));
    // Unit 3 is the second half of the emoji. The run still starts there and is only cut at the
    // end, to 5 - 3 = 2 units.
    s.addColor(Color::black(), { 3, 100 });
    EXPECT_EQ(s.runs().back().range.location, 3u);
    EXPECT_EQ(s.runs().back().range.length, 2u);
    EXPECT_EQ(s.runs()[0].range.location, 4u);  // the attachment's, moved past what came before
    AttributedString copy = s;
    EXPECT_EQ(copy, s);
    EXPECT_EQ(copy.length(), 5u);
}

TEST(AttributedStringTest, UnderlineAndBackgroundCoverTheirRanges)
{
    AttributedString s("abcdef");
    // Start and length, so this covers indexes 1 and 2 and stops before 3.
    s.addUnderline({ 1, 2 });
    s.addBackgroundColor(Color::black(), { 2, 10 });
    // Laid over the black run, which is cut to indexes 2 to 5, so black shows again at 5.
    s.addBackgroundColor(Color::white(), { 4, 1 });
    EXPECT_FALSE(s.isUnderlinedAt(0));
    EXPECT_TRUE(s.isUnderlinedAt(1));
    EXPECT_TRUE(s.isUnderlinedAt(2));
    EXPECT_FALSE(s.isUnderlinedAt(3));
    EXPECT_FALSE(s.backgroundColorAt(1).has_value());
    EXPECT_EQ(s.backgroundColorAt(3), Color::black());
    EXPECT_EQ(s.backgroundColorAt(4), Color::white());
    EXPECT_EQ(s.backgroundColorAt(5), Color::black());  // clamped to the text's end
    // Underline and background are kept apart from text colour and font, which stay unset.
    EXPECT_FALSE(s.colorAt(3).has_value());
    EXPECT_FALSE(s.fontAt(3).has_value());
}

// Blank text draws nothing of its own, so any ink comes from the underline or the background.
TEST(AttributedStringTest, UnderlineAndBackgroundAreDrawn)
{
    struct Case {
        const char* name;
        bool underline;
        bool background;
    };
    for (const Case& c : { Case { "Plain", false, false }, Case { "Underline", true, false },
             Case { "Background", false, true } }) {
        SCOPED_TRACE(c.name);
        AttributedString s("      ");
        if (c.underline)
            s.addUnderline({ 0, 6 });
        if (c.background)
            s.addBackgroundColor(Color::rgb(255, 0, 0), { 0, 6 });
        ImageContext image({ 100, 40 });
        image.context().drawText(s, { 0, 0, 100, 40 }, Font::system(20), Color::black());
        const Image& bitmap = image.bitmap();
        int inked = 0, red = 0;
        for (int y = 0; y < bitmap.pixelHeight(); ++y) {
            // A single pixel column is enough: it crosses the underline and the background from
            // top to bottom.
            Color p = bitmap.pixelColor(10, y);
            // Faint pixels, such as the soft edges of a line, are not counted as ink.
            if (p.alpha > 0.5) {
                ++inked;
                if (p.red > 0.9 && p.green < 0.1)
                    ++red;
            }
        }
        EXPECT_EQ(inked > 0, c.underline || c.background);
        // The underline is not red, so only the background can give red rows, and it must fill
        // more than 10 of them.
        EXPECT_EQ(red > 10, c.background);
        if (c.underline) {
            EXPECT_LT(inked, 5);  // a line, not a box
        }
    }
}

}  // namespace
}  // namespace ui
