/*
 * Checks the textcontrol helpers for attributed text, buttons, labels, fonts and web page snippets
 * against literal expected values. Small builders join text and picture runs into one attributed
 * string, and describe() flattens the resulting items into a plain string, so a whole list is
 * compared at once. Several tests lean on state shared by the process: the button touch-area rule,
 * the shared text measurer and the remembered application font. Each of those tests puts that
 * state where it needs it before it measures or asks anything.
 */
#include "app/Categories/ui/TextControlEX.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using textcontrol::ImageTextAttachment;

std::shared_ptr<ImageTextAttachment> picture(const char* tag)
{
    auto a = std::make_shared<ImageTextAttachment>();
    // A null tag leaves imageParam without a "tag" entry, which is how the untagged picture of the
    // content test is made.
    if (tag)
        a->imageParam.set("tag", tag);
    return a;
}

ui::AttributedString text(const std::string& s)
{
    return ui::AttributedString(s);
}
ui::AttributedString pic(const char* tag)
{
    return ui::AttributedString::withAttachment(picture(tag));
}
ui::AttributedString join(std::initializer_list<ui::AttributedString> parts)
{
    ui::AttributedString out;
    for (const auto& p : parts)
        out.append(p);
    return out;
}

// Order, number and content of the items all show in the one string; an empty array gives "".
std::string describe(const foundation::Array& items)
{
    std::string out;
    for (const auto& i : items)
        out += i["type"].string() + ":" + i["content"].string() + "|";
    return out;
}

// A picture is expected to have a text item in front of it, empty if nothing was typed there,
// while no empty text item follows the last picture. One line break right after a picture is
// dropped: p1, p2 and "\nx" give an empty text, p1, another empty text, p2 and "x".
TEST(PlainContentTest, TextAndPicturesInOrder)
{
    struct Case {
        const char* name;
        ui::AttributedString input;
        const char* expected;
    };
    for (const auto& c : std::vector<Case> { { "Plain text", text("你好"), "text:你好|" },
             { "Empty text", text(""), "" },
             { "Starts with a picture", join({ pic("p1"), text("\n说明") }),
                 "text:|image:p1|text:说明|" },
             { "Ends with a picture", join({ text("看图"), pic("p2") }), "text:看图|image:p2|" },
             { "Picture then its line break", join({ text("a"), pic("p1"), text("\nb") }),
                 "text:a|image:p1|text:b|" },
             // Text typed right after a picture keeps its first character.
             { "Character after a picture that is no line break",
                 join({ text("a"), pic("p1"), text("bc") }), "text:a|image:p1|text:bc|" },
             { "Two pictures in a row", join({ pic("p1"), pic("p2"), text("\nx") }),
                 "text:|image:p1|text:|image:p2|text:x|" },
             { "Picture without a tag", join({ pic(nullptr), text("\n") }), "text:|image:|" } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(textcontrol::plainContent(c.input)), c.expected);
    }
}

TEST(PlainContentTest, FindingPictures)
{
    auto s = join({ text("ab"), pic("p1"), text("\ncd"), pic("p2") });  // pictures at 2 and 6
    // Each picture counts as one character: 2 + 1 + 3 + 1 = 7. The positions below depend on it,
    // hence the assert.
    ASSERT_EQ(s.length(), 7u);
    EXPECT_TRUE(textcontrol::hasImageAtLocation(s, 2));
    EXPECT_FALSE(textcontrol::hasImageAtLocation(s, 3));
    // Index 7 is one past the last character; it and the negative index must answer false rather
    // than fail.
    EXPECT_FALSE(textcontrol::hasImageAtLocation(s, 7));
    EXPECT_FALSE(textcontrol::hasImageAtLocation(s, -1));
    // A range is start and length, so this one covers 3 to 6, and the answer is an index into the
    // whole string, not into the range.
    EXPECT_EQ(textcontrol::firstImageInRange(s, { 3, 4 }), 6u);
    EXPECT_EQ(textcontrol::firstImageInRange(s, { 3, 2 }), textcontrol::kNotFound);
    EXPECT_EQ(textcontrol::firstImageInRange(s, { 3, 5 }), textcontrol::kNotFound);  // past the end
    // The start is the largest size_t, so start + length wraps to 0 and would pass a bounds check
    // made by plain addition.
    EXPECT_EQ(textcontrol::firstImageInRange(s, { static_cast<std::size_t>(-1), 1 }),
        textcontrol::kNotFound);
    auto all = textcontrol::imagesInRange(s, { 0, 7 });
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1]->imageParam["tag"].string(), "p2");
    // A range that leaves the string gives no value at all, while a valid range without pictures
    // gives an empty list.
    EXPECT_FALSE(textcontrol::imagesInRange(s, { 0, 8 }));
    EXPECT_TRUE(textcontrol::imagesInRange(s, { 3, 2 })->empty());
}

class ButtonTouchAreaTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        // The rule is static on ui::Button and would otherwise stay in force for the tests that
        // follow.
        ui::Button::setTouchAreaRule(nullptr);
        UiTest::TearDown();
    }
};

// A width of 30 gains (44 - 30) / 2 = 7 on both sides, so -6.9 hits and -7.1 misses. The 60 by 20
// button is expected to gain no height, and the 30 by 60 one gains width only.
TEST_F(ButtonTouchAreaTest, SmallButtonsGrowToFortyFourPoints)
{
    struct Case {
        ui::Rect bounds;
        ui::Point p;
        bool inside;
    };
    for (auto c : { Case { { 0, 0, 30, 30 }, { -6.9, -6.9 }, true },
             Case { { 0, 0, 30, 30 }, { -7.1, 15 }, false },
             Case { { 0, 0, 30, 30 }, { 36.9, 36.9 }, true },
             Case { { 0, 0, 60, 20 }, { 30, -1 }, false },
             Case { { 0, 0, 60, 20 }, { 30, 19 }, true },
             Case { { 0, 0, 30, 60 }, { -6.9, 30 }, true },
             Case { { 0, 0, 30, 60 }, { 15, -1 }, false } }) {
        SCOPED_TRACE(::testing::Message()
            << c.bounds.width() << "x" << c.bounds.height() << " @" << c.p.x << "," << c.p.y);
        EXPECT_EQ(textcontrol::buttonTouchAreaContains(c.bounds, c.p), c.inside);
    }
}

TEST_F(ButtonTouchAreaTest, InstalledRuleLetsATapNextToASmallButtonHitIt)
{
    auto b = std::make_shared<ui::Button>(ui::Rect { 100, 100, 30, 30 });
    int presses = 0;
    b->addAction([&](ui::Control&) { ++presses; }, ui::ControlEvent::TouchUpInside);
    window->addSubview(b);
    // The point lies 5 outside the button's corner, within the margin of 7. Tapping it before and
    // after the rule is installed shows that the rule alone makes the difference.
    ui::drive::tapAt(*window, { 95, 95 });
    EXPECT_EQ(presses, 0);
    textcontrol::installButtonTouchArea();
    ui::drive::tapAt(*window, { 95, 95 });
    EXPECT_EQ(presses, 1);
}

TEST_F(ButtonTouchAreaTest, AlertHandlerGetsTheIndex)
{
    auto alert = std::make_shared<ui::AlertView>("", "删除这条消息？",
        std::weak_ptr<ui::AlertViewDelegate>(), "取消", std::vector<std::string> { "删除" });
    // Starts at a value no button has, so a handler that never ran can't pass; the first button
    // after the cancel button is number 1.
    long pressed = -1;
    textcontrol::showAlertViewWithHandler(alert, [&](ui::AlertView&, long i) { pressed = i; });
    ASSERT_TRUE(ui::drive::tapButton(*window, "删除"));
    EXPECT_EQ(pressed, 1);
}

TEST_F(ButtonTouchAreaTest, LabelAutoResize)
{
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    ui::Label label({ 5, 5, 40, 10 });
    label.setFont(ui::Font::system(10));
    label.setText("abcdefgh");
    textcontrol::autoResizeHeight(label);
    EXPECT_EQ(label.frame(), (ui::Rect { 5, 5, 40, 24 }));
    // Widening to the full 80 leaves the height of 24 from the step before.
    textcontrol::autoResizeWidth(label);
    EXPECT_EQ(label.frame(), (ui::Rect { 5, 5, 80, 24 }));
}

TEST_F(ButtonTouchAreaTest, LineSpacingGrowsTheLabel)
{
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    auto label = textcontrol::labelWithFont(ui::Font::system(10), ui::Color::gray());
    EXPECT_EQ(label->textColor(), ui::Color::gray());
    // Zero sets no limit on lines, so all three count in the height; the width of 20 is two
    // characters.
    label->setNumberOfLines(0);
    textcontrol::addAttributedStringWithLineSpacing(*label, ui::AttributedString("ab\ncd\nef"), 5);
    EXPECT_EQ(label->frame().size, (ui::Size { 20, 46 }));  // 3 × 12 + 2 × 5
    EXPECT_EQ(label->attributedText()->lineSpacing(), 5);
    // Null brings back the default measurer, so spacing is checked with it too.
    ui::TextMeasurer::setShared(nullptr);
    ui::AttributedString tight("一\n二\n三", ui::Font::system(14));
    ui::AttributedString loose = tight;
    loose.setLineSpacing(10);
    double a = ui::TextMeasurer::shared().measure(tight, ui::Font::system(14)).height;
    double b = ui::TextMeasurer::shared().measure(loose, ui::Font::system(14)).height;
    // Three lines have two gaps of 10. Taking the difference cancels the font's own line height,
    // which this test doesn't know.
    EXPECT_NEAR(b - a, 20, 0.5);
}

TEST(TextControlEXTest, ApplicationFontFallsBackOnceAndForAll)
{
    // The outcome of the font lookup is remembered between calls, so it is cleared first to make
    // the result independent of earlier tests.
    textcontrol::resetApplicationFontState();
    ui::Font f = textcontrol::applicationFontOfSize(15);
    EXPECT_EQ(f, ui::Font::system(15));  // the face is not installed here
    EXPECT_EQ(textcontrol::boldApplicationFontOfSize(15), ui::Font::boldSystem(15));
    EXPECT_EQ(textcontrol::applicationFontOfSize(20), ui::Font::system(20));
}

TEST(TextControlEXTest, ViewportScaleAndWrapper)
{
    struct Case {
        std::optional<std::string> content;
        float scale;
    };
    // A repeated key takes its last value, and a key without a value leaves the scale at 1. In the
    // fourth case the key follows a blank after the comma and is not taken.
    for (const auto& c : std::vector<Case> { { std::nullopt, 1 }, { "", 1 },
             { "initial-scale=2,width=device-width", 2 },
             { "width=device-width, initial-scale=2", 1 },
             { "initial-scale=0.5,initial-scale=3", 3 }, { "initial-scale", 1 } }) {
        SCOPED_TRACE(c.content.value_or("(nil)"));
        EXPECT_EQ(textcontrol::viewportScaleFromContent(c.content), c.scale);
    }
    // The script has two branches, one changing a viewport tag that exists and one creating and
    // appending it; both must carry the given width.
    std::string script = textcontrol::viewportScript("320");
    EXPECT_NE(script.find("viewport.setAttribute( 'content' , 'width=320, user-scalable=no' );"),
        std::string::npos);
    EXPECT_NE(script.find("meta.setAttribute( 'content' , 'width=320, user-scalable=no' ); "
                          "document_head.appendChild( meta );}"),
        std::string::npos);
    // Without content the whole page still comes back, closing tags included, with a default
    // viewport and an empty body.
    EXPECT_EQ(textcontrol::wrapperHead(std::nullopt),
        "<!doctype html>\n<html>\n<head>\n<meta content=\"width=device-width\" "
        "id=\"viewport\" name=\"viewport\"/>\n</head>\n<body>\n\n</body>\n</html>");
}

}  // namespace
