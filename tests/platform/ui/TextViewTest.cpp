/*
 * Sends keys through the window to a focused TextView and checks the text, the selection in UTF-16
 * units and what the delegate is asked before an edit. Views from makeView in one test share a
 * single recording delegate, so counts carry over unless a test clears them or takes a baseline.
 * The size and scrolling tests install a fixed-advance measurer so that heights can be worked out
 * by hand, and rely on the fixture to clear it afterwards. The escape-character tests run without
 * the fixture, so they clear the shared measurer themselves before they measure or draw.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

using foundation::TextRange;

// Records what it is asked and refuses what it is told to refuse.
class RecordingDelegate : public TextViewDelegate {
public:
    // Records the question before answering, so a refused edit is counted too. Only an exact match
    // with `refuse` gives false; the empty optional states no opinion, and the key cases show that
    // the edit then goes ahead.
    std::optional<bool> shouldChangeText(
        TextView&, TextRange range, const std::string& replacement) override
    {
        asked.push_back({ range, replacement });
        if (replacement == refuse)
            return false;
        return std::nullopt;
    }
    void textViewDidChange(TextView&) override { ++changes; }

    struct Ask {
        TextRange range;
        std::string replacement;
    };
    std::vector<Ask> asked;
    // No test here types this character, so nothing is refused until a test sets another string.
    std::string refuse = "\x01";
    int changes = 0;
};

class TextViewTest : public testing::UiTest {
protected:
    // The view joins the window before it becomes first responder, because the window's key
    // helpers reach it through focus. The fixture owns the delegate, which therefore outlives the
    // window dropped in TearDown.
    std::shared_ptr<TextView> makeView()
    {
        auto v = std::make_shared<TextView>(Rect { 10, 100, 200, 40 });
        window->addSubview(v);
        v->setDelegate(delegate);
        EXPECT_TRUE(window->makeFirstResponder(v.get()));
        return v;
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(TextViewTest, KeysEditAtTheSelection)
{
    enum class Key { Type, Backspace, Return };
    // Ranges are a location and a length in UTF-16 units. `askedRange` is what the delegate should
    // hear, which for a backspace at a bare caret is the character before it and not the
    // selection.
    struct Case {
        const char* name;
        std::string text;
        TextRange selection;
        Key key;
        std::string typed;
        TextRange askedRange;
        std::string expected;
        TextRange expectedSelection;
    };
    // In "a😀b" the emoji takes units 1 and 2, so a backspace at 3 asks for { 1, 2 } and leaves the
    // caret at 1; removing one unit would split the surrogate pair. After typing, the caret is the
    // start of the replaced range plus the typed length: "bc" over { 1, 2 } ends at 3.
    const Case cases[] = {
        { "TypeAtEnd", "ab", { 2, 0 }, Key::Type, "c", { 2, 0 }, "abc", { 3, 0 } },
        { "TypeInMiddle", "ac", { 1, 0 }, Key::Type, "b", { 1, 0 }, "abc", { 2, 0 } },
        { "TypeOverSelection", "axxd", { 1, 2 }, Key::Type, "bc", { 1, 2 }, "abcd", { 3, 0 } },
        { "TypeAtStart", "bc", { 0, 0 }, Key::Type, "a", { 0, 0 }, "abc", { 1, 0 } },
        { "CountsUtf16", "汉😀字", { 3, 0 }, Key::Type, "x", { 3, 0 }, "汉😀x字", { 4, 0 } },
        { "BackspaceInMiddle", "abc", { 2, 0 }, Key::Backspace, "", { 1, 1 }, "ac", { 1, 0 } },
        { "BackspaceWholePair", "a😀b", { 3, 0 }, Key::Backspace, "", { 1, 2 }, "ab", { 1, 0 } },
        { "BackspaceSelection", "abcd", { 1, 2 }, Key::Backspace, "", { 1, 2 }, "ad", { 1, 0 } },
        { "BackspaceEscape", "a\x1B", { 2, 0 }, Key::Backspace, "", { 1, 1 }, "a", { 1, 0 } },
        { "ReturnIsALineFeed", "ab", { 1, 0 }, Key::Return, "", { 1, 0 }, "a\nb", { 2, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate is shared by all the cases, and each case expects exactly one question.
        delegate->asked.clear();
        auto v = makeView();
        v->setText(c.text);
        // Must follow setText, which moves the selection to the end of the text.
        v->setSelectedRange(c.selection);
        if (c.key == Key::Type)
            ASSERT_TRUE(window->typeText(c.typed));
        else if (c.key == Key::Backspace)
            ASSERT_TRUE(window->pressBackspace());
        else
            ASSERT_TRUE(window->pressReturnKey());
        // A count of one also shows that setText and setSelectedRange did not ask the delegate.
        ASSERT_EQ(delegate->asked.size(), 1u);
        EXPECT_EQ(delegate->asked[0].range.location, c.askedRange.location);
        EXPECT_EQ(delegate->asked[0].range.length, c.askedRange.length);
        // The row's `typed` is empty for Return, so the line feed is checked here instead of
        // through the table.
        if (c.key == Key::Return) {
            EXPECT_EQ(delegate->asked[0].replacement, "\n");
        }
        EXPECT_EQ(v->text(), c.expected);
        EXPECT_EQ(v->selectedRange().location, c.expectedSelection.location);
        EXPECT_EQ(v->selectedRange().length, c.expectedSelection.length);
        v->removeFromSuperview();
    }
}

// A refused key still counts as handled: pressReturnKey gives true although nothing is edited. The
// zero change count also covers setText, which is called with the delegate already attached and
// reports nothing.
TEST_F(TextViewTest, RefusedReturnLeavesTextAndSelection)
{
    auto v = makeView();
    v->setText("ab");
    v->setSelectedRange({ 1, 0 });
    delegate->refuse = "\n";
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0].replacement, "\n");
    EXPECT_EQ(v->text(), "ab");
    EXPECT_EQ(v->selectedRange().location, 1u);
    EXPECT_EQ(delegate->changes, 0);
}

// With a bare caret at 0 there is no character to remove, so the delegate must not be asked about
// an empty range. The result of pressBackspace is deliberately not part of the check.
TEST_F(TextViewTest, BackspaceAtStartAsksNothing)
{
    auto v = makeView();
    v->setText("ab");
    v->setSelectedRange({ 0, 0 });
    window->pressBackspace();
    EXPECT_TRUE(delegate->asked.empty());
    EXPECT_EQ(v->text(), "ab");
}

// The text is two units long. { 5, 3 } starts past the end and becomes { 2, 0 }, while { 1, 9 }
// keeps its start and is cut to 2 - 1 = 1 unit.
TEST_F(TextViewTest, SelectionIsClampedAndSetTextMovesItToTheEnd)
{
    TextView v({ 0, 0, 100, 30 });
    v.setText("汉字");
    EXPECT_EQ(v.selectedRange().location, 2u);
    v.setSelectedRange({ 5, 3 });
    EXPECT_EQ(v.selectedRange().location, 2u);
    EXPECT_EQ(v.selectedRange().length, 0u);
    v.setSelectedRange({ 1, 9 });
    EXPECT_EQ(v.selectedRange().length, 1u);
}

// Font, alignment and line spacing arrive in the view's own fields; the colour is read back
// through typingAttributes().
TEST_F(TextViewTest, TypingAttributesSetTheLook)
{
    TextView v({ 0, 0, 100, 30 });
    v.setTypingAttributes(
        { Font::system(16), Color { 0.4, 0.4, 0.4, 1 }, TextAlignment::Justified, 5 });
    EXPECT_EQ(v.font.pointSize(), 16);
    EXPECT_EQ(v.textAlignment, TextAlignment::Justified);
    EXPECT_EQ(v.lineSpacing, 5);
    EXPECT_EQ(v.typingAttributes().color.red, 0.4);
}

// Fixed advances: a 10-point character is 10 wide, a line 12 high. The text box is 100 wide
// with insets (4, 0, 4, 0) and no line padding, so ten characters fill a line.
TEST_F(TextViewTest, SizeThatFitsCountsLinesSpacingAndInsets)
{
    // Both arguments are multiples of the point size: at 10 points, 1.0 gives the width of 10 and
    // 1.2 the height of 12.
    TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.2));
    struct Case {
        const char* name;
        std::string text;
        double padding;
        double expected;
    };
    // The height is n * 12 + (n - 1) * 5 + 8: spacing goes between lines only, and 8 is the top
    // and bottom inset together. Padding counts on both sides, so 5 leaves 100 - 10 = 90 points,
    // nine characters, and the tenth wraps: 24 + 5 + 8 = 37.
    const Case cases[] = {
        { "EmptyIsOneLine", "", 0, 12 + 8 },
        { "OneLine", "abcdefghij", 0, 12 + 8 },
        { "TwoLines", "abcdefghijk", 0, 2 * 12 + 5 + 8 },
        { "FourLines", std::string(40, 'a'), 0, 4 * 12 + 3 * 5 + 8 },
        { "SixLines", std::string(55, 'a'), 0, 6 * 12 + 5 * 5 + 8 },
        { "TrailingLineFeedStartsALine", "ab\n", 0, 2 * 12 + 5 + 8 },
        { "EscapeTakesNoRoom", std::string(10, 'a') + "\x1B", 0, 12 + 8 },
        { "PaddingNarrowsTheLine", "abcdefghij", 5, 2 * 12 + 5 + 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextView v({ 0, 0, 100, 26 });
        v.font = Font::system(10);
        v.lineSpacing = 5;
        v.textContainerInset = { 4, 0, 4, 0 };
        v.lineFragmentPadding = c.padding;
        v.setText(c.text);
        // The frame's height of 26 plays no part; the expected heights run from 20 to 105.
        Size s = v.sizeThatFits({ 100, kUnlimited });
        EXPECT_DOUBLE_EQ(s.width, 100);
        EXPECT_DOUBLE_EQ(s.height, c.expected);
        EXPECT_DOUBLE_EQ(v.lineHeight(), 12);
    }
}

TEST_F(TextViewTest, ScrollRangeToVisibleShowsTheLineOfTheRangeEnd)
{
    TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.2));
    TextView v({ 0, 0, 100, 76 });  // four lines: 4 * 12 + 3 * 5 + 8 = 71 fit
    v.font = Font::system(10);
    v.lineSpacing = 5;
    v.textContainerInset = { 4, 0, 4, 0 };
    v.setText(std::string(60, 'a'));  // six lines, 6 * 12 + 5 * 5 + 8 = 105 high
    // This range reaches one unit past the 60 in the text and must still scroll to the last line,
    // no further than the content's end.
    v.scrollRangeToVisible({ 60, 1 });
    EXPECT_DOUBLE_EQ(v.contentOffsetY(), 105 - 76);
    v.scrollRangeToVisible({ 0, 0 });
    EXPECT_DOUBLE_EQ(v.contentOffsetY(), 0);
    // One line needs 12 + 8 = 20 of the 76 points, so the offset has to stay at 0 and not turn
    // negative.
    v.setText("short");
    v.scrollRangeToVisible({ 5, 1 });
    EXPECT_DOUBLE_EQ(v.contentOffsetY(), 0);
}

// An input method's composition is heard as a change but stays out of text() until it is
// committed, which a delegate that counts the text needs to tell apart.
TEST_F(TextViewTest, MarkedTextIsHeardAndKeptOutOfTheTextUntilCommitted)
{
    auto v = makeView();
    v->insertText("周会");
    // Taken after the first insertText, so the counts below cover the composition alone.
    const int changesBefore = delegate->changes;
    ASSERT_EQ(v->text(), "周会");
    EXPECT_FALSE(v->hasMarkedText());
    EXPECT_EQ(v->markedTextRange().length, 0u);

    v->setMarkedText("san");
    v->setMarkedText("san");  // no change, no news
    EXPECT_TRUE(v->hasMarkedText());
    EXPECT_EQ(v->markedText(), "san");
    // The marked range is { 2, 3 } while text() is only two units long, so it must not be used to
    // index text().
    EXPECT_EQ(v->markedTextRange().location, 2u);
    EXPECT_EQ(v->markedTextRange().length, 3u);
    EXPECT_EQ(v->text(), "周会");
    EXPECT_EQ(delegate->changes, changesBefore + 1);

    // Committing replaces the composition: "san" disappears, and the whole step is heard as one
    // change.
    v->insertText("三");
    EXPECT_FALSE(v->hasMarkedText());
    EXPECT_EQ(v->text(), "周会三");
    EXPECT_EQ(delegate->changes, changesBefore + 2);
}

TEST_F(TextViewTest, InputModeLanguageFollowsTheKeyboard)
{
    auto v = makeView();
    EXPECT_EQ(v->textInputMode().primaryLanguage, "zh-Hans");
    setCurrentTextInputMode({ "en-US" });
    EXPECT_EQ(v->textInputMode().primaryLanguage, "en-US");
    // An empty mode falls back to zh-Hans, and ending on it leaves no en-US behind for later
    // tests.
    setCurrentTextInputMode({});
    EXPECT_EQ(v->textInputMode().primaryLanguage, "zh-Hans");
}

TEST(EscapeCharacterTest, MeasuresAsNothingInPango)
{
    TextMeasurer::setShared(nullptr);
    Font f = Font::system(16);
    Size plain = TextMeasurer::shared().measure("@张三 ", f);
    Size marked = TextMeasurer::shared().measure("@张三 \x1B", f);
    EXPECT_DOUBLE_EQ(marked.width, plain.width);
    EXPECT_DOUBLE_EQ(marked.height, plain.height);
    // The literal is split because c and d are hex digits: written in one piece, \x1Bcd would be
    // read as a single escape.
    AttributedString a("ab\x1B"
                       "cd",
        f);
    EXPECT_DOUBLE_EQ(TextMeasurer::shared().measure(a, f).width,
        TextMeasurer::shared().measure(AttributedString("abcd", f), f).width);
}

// Counts pixels that are visible and not bright in red, so transparent and white ones are left
// out. A pure red drawing would count as no ink, which makes this fit for dark text only.
int inkPixels(View& view)
{
    auto img = Renderer::renderImage(view, 2.0);
    int ink = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x) {
            Color c = img->pixelColor(x, y);
            ink += c.alpha > 0.1 && c.red < 0.9;
        }
    return ink;
}

TEST(EscapeCharacterTest, DrawsNothingInLabelsAndTextViews)
{
    TextMeasurer::setShared(nullptr);
    for (const char* text : { "\x1B", "\x1B\x1B\x1B" }) {
        // Prints the number of escapes because the character itself would not be readable in a
        // failure message.
        SCOPED_TRACE(std::string("escapes: ") + std::to_string(std::string(text).size()));
        Label label({ 0, 0, 80, 30 });
        label.setFont(Font::system(16));
        label.setText(text);
        EXPECT_EQ(inkPixels(label), 0);
        TextView view({ 0, 0, 80, 30 });
        view.font = Font::system(16);
        view.setText(text);
        EXPECT_EQ(inkPixels(view), 0);
        view.setText("a");
        EXPECT_GT(inkPixels(view), 0);  // the check sees ink when there is some
    }
}

}  // namespace
}  // namespace ui
