#include "platform/ui/EmoticonLabel.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ui {
namespace {

std::shared_ptr<Image> smilePicture(const std::string& token)
{
    if (token == "[微笑]" || token == "[ok]")
        return std::make_shared<Image>(10, 10);
    return nullptr;
}

class EmoticonLabelTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Every character 10 wide, lines 12 high at font 10.
        TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.2));
        label = std::make_shared<EmoticonLabel>();
        label->setFont(Font::system(10));
        label->setPictureLookup(smilePicture);
    }
    std::shared_ptr<EmoticonLabel> label;
};

TEST_F(EmoticonLabelTest, NamedTokensBecomeOnePictureEach)
{
    struct Case {
        const char* text;
        std::size_t pictures;
        std::size_t shownLength;
    };
    for (const Case& c : std::vector<Case> {
             { "a[微笑]b", 1, 3 },
             { "[微笑][ok]", 2, 2 },
             { "[不认识]", 0, 5 },  // not in the table: stays as typed
             { "[微 笑]", 0, 5 },  // a blank never forms a token
             { "[ok!]", 0, 5 },  // nor does punctuation
             { "[]", 0, 2 },
             { "[[ok]]", 1, 3 },
         }) {
        SCOPED_TRACE(c.text);
        label->setEmoticonText(c.text);
        EXPECT_EQ(label->pictureCount(), c.pictures);
        ASSERT_TRUE(label->attributedText());
        EXPECT_EQ(label->attributedText()->length(), c.shownLength);
    }
}

TEST_F(EmoticonLabelTest, DetectsEachKindOnlyWhenSwitchedOn)
{
    struct Case {
        const char* name;
        bool web, email, phone;
        std::vector<std::pair<std::string, EmoticonLinkType>> links;
    };
    const std::string text = "see www.example.com, mail a.b@example.org or call 13812345678.";
    for (const Case& c : std::vector<Case> {
             { "all", true, true, true,
                 { { "www.example.com", EmoticonLinkType::WebAddress },
                     { "a.b@example.org", EmoticonLinkType::EmailAddress },
                     { "13812345678", EmoticonLinkType::PhoneNumber } } },
             { "webOnly", true, false, false,
                 { { "www.example.com", EmoticonLinkType::WebAddress } } },
             { "noEmailStillNoHostInside", true, false, true,
                 { { "www.example.com", EmoticonLinkType::WebAddress },
                     { "13812345678", EmoticonLinkType::PhoneNumber } } },
             { "none", false, false, false, {} },
         }) {
        SCOPED_TRACE(c.name);
        label->setDetectsWebAddresses(c.web);
        label->setDetectsEmailAddresses(c.email);
        label->setDetectsPhoneNumbers(c.phone);
        label->setEmoticonText(text);
        std::vector<std::pair<std::string, EmoticonLinkType>> got;
        for (const auto& l : label->links())
            got.emplace_back(l.text, l.type);
        EXPECT_EQ(got, c.links);
        EXPECT_EQ(label->isUserInteractionEnabled(), !c.links.empty());
    }
}

TEST_F(EmoticonLabelTest, LinkRangesCountPicturesAndWideCharactersBeforeThem)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, foundation::TextRange>> links;
    };
    for (const Case& c : std::vector<Case> {
             { "[微笑]见 www.a.com", { { "www.a.com", { 3, 9 } } } },
             { "电话13812345678[ok]邮件a@b.cn[微笑]",
                 { { "13812345678", { 2, 11 } }, { "a@b.cn", { 16, 6 } } } },
             { "[ok][微笑]a@b.cn", { { "a@b.cn", { 2, 6 } } } },
             { "😀 www.a.com[ok]", { { "www.a.com", { 3, 9 } } } },  // a pair of units
             { "[不认识]www.a.com", { { "www.a.com", { 5, 9 } } } },
         }) {
        SCOPED_TRACE(c.text);
        label->setEmoticonText(c.text);
        std::vector<std::pair<std::string, foundation::TextRange>> got;
        for (const auto& l : label->links())
            got.emplace_back(l.text, l.range);
        EXPECT_EQ(got, c.links);
    }
}

TEST_F(EmoticonLabelTest, WebDetectionLeavesOtherSchemesAndShortNumbersAlone)
{
    struct Case {
        const char* text;
        std::vector<std::string> links;
    };
    for (const Case& c : std::vector<Case> {
             { "https://a.example.com/x?y=1", { "https://a.example.com/x?y=1" } },
             { "ftp://files.example.com", {} },
             { "room 1205-3", {} },
             { "+86 138-1234-5678", { "+86 138-1234-5678" } },
             { "版本1.2不是地址", {} },
         }) {
        SCOPED_TRACE(c.text);
        label->setEmoticonText(c.text);
        std::vector<std::string> got;
        for (const auto& l : label->links())
            got.push_back(l.text);
        EXPECT_EQ(got, c.links);
    }
}

TEST_F(EmoticonLabelTest, PreferredSizeAndLastLineFollowTheMeasurer)
{
    struct Case {
        const char* text;
        double maxWidth;
        Size size;
        double lastLine;
    };
    for (const Case& c : std::vector<Case> {
             { "abc", 200, { 30, 12 }, 30 },
             { "abcdefghijklmnopqrstuvwxy", 200, { 200, 24 }, 50 },  // 25 chars: 20 + 5
             { "[微笑]x", 200, { 20, 12 }, 20 },  // the picture takes one character's room
             { "", 200, { 0, 0 }, 0 },
         }) {
        SCOPED_TRACE(c.text);
        label->setEmoticonText(c.text);
        Size s = label->preferredSizeWithMaxWidth(c.maxWidth);
        EXPECT_DOUBLE_EQ(s.width, c.size.width);
        EXPECT_DOUBLE_EQ(s.height, c.size.height);
        EXPECT_DOUBLE_EQ(label->lastLineWidth(c.maxWidth), c.lastLine);
    }
}

struct RecordingDelegate : EmoticonLabelDelegate {
    std::vector<std::pair<std::string, EmoticonLinkType>> taps;
    std::vector<double> lastLines;
    void emoticonLabelDidSelectLink(
        EmoticonLabel&, const std::string& link, EmoticonLinkType type) override
    {
        taps.emplace_back(link, type);
    }
    void emoticonLabelLastLineWidth(EmoticonLabel&, double width) override
    {
        lastLines.push_back(width);
    }
};

TEST_F(EmoticonLabelTest, TapsReachTheDelegateOnlyOnALink)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    label->setDelegate(delegate);
    // Line 1: "call 13812345678 x" is 18 chars; at width 100 it wraps after 10 characters.
    label->setEmoticonText("abcdefghi 13812345678");
    label->setFrame({ 0, 0, 100, 36 });
    window->addSubview(label);
    // The first line holds "abcdefghi " (plain): a tap there does nothing.
    drive::tapAt(*window, { 15, 6 });
    EXPECT_TRUE(delegate->taps.empty());
    // The number wraps onto lines 2 and 3.
    drive::tapAt(*window, { 25, 18 });
    ASSERT_EQ(delegate->taps.size(), 1u);
    EXPECT_EQ(delegate->taps[0].first, "13812345678");
    EXPECT_EQ(delegate->taps[0].second, EmoticonLinkType::PhoneNumber);
}

TEST_F(EmoticonLabelTest, ReportsTheLastLineOnlyWhenAsked)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    label->setDelegate(delegate);
    label->setEmoticonText("abcdefghijklmnopqrstuvwxy");
    (void)label->preferredSizeWithMaxWidth(200);
    EXPECT_TRUE(delegate->lastLines.empty());
    label->reportsLastLineWidth = true;
    (void)label->preferredSizeWithMaxWidth(200);
    EXPECT_EQ(delegate->lastLines, std::vector<double> { 50 });
}

TEST_F(EmoticonLabelTest, DrawsPicturesOverTheirRoom)
{
    TextMeasurer::setShared(nullptr);
    label->setFont(Font::system(15));
    label->setEmoticonText("hi [微笑] www.example.com");
    Size s = label->preferredSizeWithMaxWidth(200);
    label->setFrame({ 0, 0, s.width, s.height });
    label->setBackgroundColor(Color::white());
    saveArtifact(*label, "emoticon-label");
    EXPECT_EQ(label->pictureCount(), 1u);
}

// A picture the size of the label's font, red, so its drawn columns can be found.
std::shared_ptr<Image> redPicture(const std::string& token)
{
    if (token != "[微笑]")
        return nullptr;
    auto picture = std::make_shared<Image>(15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            std::uint32_t red = 0xFFFF0000;
            std::memcpy(picture->pixels() + y * picture->stride() + x * 4, &red, 4);
        }
    return picture;
}

// Under pango the placeholder character's own advance is narrower than a picture; the layout
// must reserve the picture's width, so that it is drawn after the text before it and inside
// the measured size.
TEST_F(EmoticonLabelTest, APictureTakesItsOwnRoomInTheLine)
{
    TextMeasurer::setShared(nullptr);
    struct Case {
        const char* text;
        const char* before;  // the text left of the picture
    };
    for (const Case& c : std::vector<Case> {
             { "ab[微笑]", "ab" },
             { "你好[微笑]", "你好" },
             { "好的[微笑]再见", "好的" },
             { "[微笑]", "" },
         }) {
        SCOPED_TRACE(c.text);
        label->setPictureLookup(redPicture);
        label->setFont(Font::system(15));
        label->setEmoticonText(c.text);
        ASSERT_EQ(label->pictureCount(), 1u);
        Size size = label->preferredSizeWithMaxWidth(300);
        label->setFrame({ 0, 0, size.width, size.height });
        label->setBackgroundColor(Color::white());
        auto image = Renderer::renderImage(*label, 1);
        int first = -1, last = -1;
        for (int x = 0; x < image->pixelWidth(); ++x)
            for (int y = 0; y < image->pixelHeight(); ++y) {
                Color p = image->pixelColor(x, y);
                if (p.red > 0.9 && p.green < 0.1 && p.blue < 0.1) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        ASSERT_GE(first, 0) << "the picture is drawn";
        double textBefore
            = TextMeasurer::shared().measure(std::string(c.before), label->font()).width;
        EXPECT_GE(first, std::floor(textBefore)) << "the picture covers the glyph before it";
        EXPECT_LE(last + 1, std::ceil(size.width)) << "the measured width leaves the picture out";
        EXPECT_GE(last + 1 - first, 14) << "the picture is drawn whole";
    }
}

// Pictures on wrapped lines are placed from the whole text's layout: drawing a label the first
// time lays out its text once more at most (not a search over prefixes per picture, which made
// a feed row coming into view miss a frame), a second drawing lays out nothing, and every
// picture is drawn whole.
TEST_F(EmoticonLabelTest, PicturesOnWrappedLinesCostOneLayoutAndAreAllDrawn)
{
    TextMeasurer::setShared(nullptr);
    label->setPictureLookup(redPicture);
    label->setFont(Font::system(15));
    label->setEmoticonText("[微笑]ab[微笑]cd[微笑]ef [微笑]gh[微笑]ij [微笑]");
    ASSERT_EQ(label->pictureCount(), 6u);
    clearTextCache();
    Size size = label->preferredSizeWithMaxWidth(70);
    ASSERT_GT(size.height, 2 * TextMeasurer::shared().lineHeight(label->font()))
        << "the text wraps onto three lines or more";
    label->setFrame({ 0, 0, 70, size.height });
    label->setBackgroundColor(Color::white());
    const std::size_t before = textCacheStats().misses;
    auto image = Renderer::renderImage(*label, 1);
    const std::size_t firstDrawing = textCacheStats().misses - before;
    EXPECT_LE(firstDrawing, 2u);
    (void)Renderer::renderImage(*label, 1);
    EXPECT_EQ(textCacheStats().misses - before, firstDrawing);

    int red = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            Color p = image->pixelColor(x, y);
            red += p.red > 0.9 && p.green < 0.1 && p.blue < 0.1;
        }
    EXPECT_GE(red, 6 * 14 * 14) << "six pictures drawn whole";
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// The owner finds its own addresses (by a pattern of its own) and adds them over UTF-16 ranges
// of the shown text, where a picture counts one unit; they report the address, win over what
// the label found itself, and go with the text.
TEST_F(EmoticonLabelTest, AddedLinksReportTheirAddressOverTheOwnersRange)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    label->setDelegate(delegate);
    label->setEmoticonText("[微笑]见www.example.com");
    ASSERT_EQ(label->shownText(), std::string(kAttachmentCharacter) + "见www.example.com");
    ASSERT_EQ(label->links().size(), 1u);  // found by the label
    label->addLink({ 2, 15 }, "www.example.com");
    label->addLink({ 40, 3 }, "beyond the text");  // dropped
    ASSERT_EQ(label->links().size(), 2u);
    EXPECT_EQ(label->links()[0].type, EmoticonLinkType::Added);
    EXPECT_EQ(label->links()[0].range.location, 2u);
    EXPECT_EQ(label->attributedText()->colorAt(5), Color::rgb(0, 122, 255));

    label->setFrame({ 0, 0, 300, 12 });
    window->addSubview(label);
    drive::tapAt(*window, { 55, 6 });  // over "example"
    ASSERT_EQ(delegate->taps.size(), 1u);
    EXPECT_EQ(delegate->taps[0].first, "www.example.com");
    EXPECT_EQ(delegate->taps[0].second, EmoticonLinkType::Added);

    label->setFont(Font::system(10));  // a rebuild keeps them
    EXPECT_EQ(label->links().size(), 2u);
    label->setEmoticonText("plain");
    EXPECT_TRUE(label->links().empty());
}

TEST_F(EmoticonLabelTest, FontAndColourOnASubstringAreMeasuredAndKeptUntilANewText)
{
    label->setEmoticonText("abcd");
    label->addFont(Font::system(20), { 0, 2 });
    label->addColor(Color::rgb(255, 0, 0), { 2, 2 });
    // Two characters at 20 and two at 10.
    EXPECT_DOUBLE_EQ(label->preferredSizeWithMaxWidth(300).width, 60);
    EXPECT_EQ(label->attributedText()->colorAt(3), Color::rgb(255, 0, 0));
    EXPECT_EQ(label->attributedText()->fontAt(0)->pointSize(), 20);
    label->setLinkColor(Color::rgb(0, 0, 255));  // rebuilds
    EXPECT_EQ(label->attributedText()->colorAt(2), Color::rgb(255, 0, 0));
    label->setEmoticonText("abcd!");
    EXPECT_FALSE(label->attributedText()->colorAt(3).has_value());
    EXPECT_DOUBLE_EQ(label->preferredSizeWithMaxWidth(300).width, 50);
}

// Six lines at most, the last one cut with "…": the height, the last line's width and the
// links under a point all stop at the limit.
TEST_F(EmoticonLabelTest, ALineLimitCutsMeasuringAndTaps)
{
    std::string text(90, 'a');  // nine lines of ten at width 100
    text += " 13812345678";
    label->setEmoticonText(text);
    EXPECT_DOUBLE_EQ(label->preferredSizeWithMaxWidth(100).height, 12 * 11);
    EXPECT_FALSE(label->isTruncatedAtWidth(100));

    label->setLineLimit(6);
    EXPECT_EQ(label->lineLimit(), 6);
    EXPECT_TRUE(label->isTruncatedAtWidth(100));
    Size s = label->preferredSizeWithMaxWidth(100);
    EXPECT_DOUBLE_EQ(s.height, 72);
    EXPECT_DOUBLE_EQ(s.width, 100);
    EXPECT_DOUBLE_EQ(label->lastLineWidth(100), 100);
    // The number lies on lines 10 and 11: not shown, not tappable even in a taller frame.
    label->setFrame({ 0, 0, 100, 200 });
    EXPECT_FALSE(label->linkAtPoint({ 20, 120 }).has_value());

    label->setEmoticonText("short");
    EXPECT_FALSE(label->isTruncatedAtWidth(100));
    EXPECT_DOUBLE_EQ(label->preferredSizeWithMaxWidth(100).height, 12);
}

// Under pango the cut label is six lines high and draws the ellipsis on its last line.
TEST_F(EmoticonLabelTest, ALineLimitUnderPangoEndsInAnEllipsis)
{
    TextMeasurer::setShared(nullptr);
    label->setFont(Font::system(15));
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "周会改到三点[微笑]";
    label->setEmoticonText(text);
    const double line = TextMeasurer::shared().lineHeight(Font::system(15));
    const double full = label->preferredSizeWithMaxWidth(300).height;
    label->setLineLimit(6);
    Size s = label->preferredSizeWithMaxWidth(300);
    EXPECT_GT(full, s.height);
    // Six lines (a CJK line under the fallback font is a little taller than the font's own).
    EXPECT_GT(s.height, 5.5 * line);
    EXPECT_LT(s.height, 6.5 * line);
    label->setFrame({ 0, 0, 300, s.height });
    label->setBackgroundColor(Color::white());
    auto image = Renderer::renderImage(*label, 1);
    // Ink on the last line: the text and its "…" are drawn there.
    EXPECT_GT(testing::pixelsUnlike(*image, { 0, s.height - line, 300, line }, Color::white()), 0);
    saveArtifact(*label, "emoticon-label-six-lines");
}

}  // namespace
}  // namespace ui
