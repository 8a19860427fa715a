// The description editor: the document built from a content list and read back, pictures
// inserted at the cursor, edits bent around pictures, the content height from size suffixes,
// and typing through the window only while editable.
#include "app/UI/tasks/JTRichTextView.h"
#include "app/UI/tasks/JTDescriptionViewController.h"

#include "tests/support/TestClock.h"

#include "platform/device/Camera.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared start of the picture addresses. Tests append the size suffix they need.
constexpr const char* kLink = "https://files.example/d/a.jpg";

// One picture entry as setContent takes it: a "net" dictionary whose tag is the address with the
// size in its query. The default is 10 by 10.
foundation::Value picture(const std::string& tag = std::string(kLink) + "?h=10.000000&w=10.000000")
{
    return foundation::Value(foundation::Dictionary {
        { "type", foundation::Value("net") }, { "tag", foundation::Value(tag) } });
}

// The document with "#" for each picture.
std::string shown(const RichTextDocument& doc)
{
    // Picture positions count UTF-16 units, so the text is converted before it is indexed. In
    // UTF-8 a single Chinese character would already shift them by two.
    const std::u16string text = foundation::utf8ToUtf16(doc.plainText());
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out += doc.pictures().contains(i) ? u'#' : text[i];
    return foundation::utf16ToUtf8(out);
}

// A document of `notation`, in which each "#" is a picture with its line breaks written out.
RichTextDocument documentOf(const std::string& notation)
{
    // For "ab\n#\ncd" the list becomes "ab\n", a picture, "cd". The break after "#" is skipped,
    // because setContent adds that one itself.
    foundation::Array list;
    std::string run;
    bool afterPicture = false;
    // Going byte by byte is fine for Chinese text and emoji: in UTF-8 neither "#" nor a line break
    // can occur inside a longer character.
    for (char c : notation) {
        if (c == '#') {
            // Text gathered so far goes into the list ahead of the picture to keep the order.
            // Empty runs are not added.
            if (!run.empty())
                list.push_back(foundation::Value(run));
            run.clear();
            list.push_back(picture());
            afterPicture = true;
            continue;
        }
        // The break after a picture is the document's own.
        if (afterPicture && c == '\n' && run.empty()) {
            // Cleared after one break, so a second one in a row counts as text.
            afterPicture = false;
            continue;
        }
        afterPicture = false;
        run += c;
    }
    if (!run.empty())
        list.push_back(foundation::Value(run));
    RichTextDocument doc;
    (void)doc.setContent(list, {});
    // Checks the setup itself: a notation the document cannot hold is reported here and not as a
    // puzzling failure later in the test.
    EXPECT_EQ(shown(doc), notation);
    return doc;
}

TEST(JTRichTextViewDocumentTest, ContentListBecomesLinesOfTextAndPictures)
{
    struct Case {
        foundation::Array content;
        const char* document;
    };
    // A picture gets a break on both sides, even at the very start. Two neighbours share the one
    // between them, and a break already ending the text before is used, not doubled. The number 12
    // is neither text nor picture and is skipped. An empty list gives no breaks at all.
    const Case cases[] = {
        { { picture(), foundation::Value("abc") }, "\n#\nabc" },
        { { picture(), picture() }, "\n#\n#\n" },
        { { foundation::Value("ab"), picture() }, "ab\n#\n" },
        { { foundation::Value("ab\n"), picture(), foundation::Value("cd") }, "ab\n#\ncd" },
        { { foundation::Value(12), foundation::Value("x") }, "x" },
        { {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        RichTextDocument doc;
        (void)doc.setContent(c.content, {});
        EXPECT_EQ(shown(doc), c.document);
    }
}

TEST(JTRichTextViewDocumentTest, ContentReadsBackAndRoundTripsThroughTheCommentFormat)
{
    RichTextDocument doc;
    (void)doc.setContent({ picture(), foundation::Value("abc") }, {});
    const foundation::Array content = doc.content();
    // The text is "\n#\nabc", but the last entry reads "abc": the break after a picture is not
    // reported, since setContent puts it back.
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0].dictionary().get("type").string(), "text");
    EXPECT_EQ(content[0].dictionary().get("content").string(), "\n");
    EXPECT_EQ(content[1].dictionary().get("type").string(), "image");
    EXPECT_EQ(content[1].dictionary().get("content").string(),
        std::string(kLink) + "?h=10.000000&w=10.000000");
    EXPECT_EQ(content[2].dictionary().get("content").string(), "abc");

    // content() gives type and content pairs, while setContent was fed plain strings and tagged
    // dictionaries. The trip through the comment format turns the first shape into one that
    // setContent accepts.
    auto again = JTDescriptionViewController::convertDataFromNet(
        JTDescriptionViewController::commentFromContent(content));
    ASSERT_TRUE(again);
    RichTextDocument copy;
    (void)copy.setContent(*again, {});
    EXPECT_EQ(shown(copy), shown(doc));
    // Compared as well as the shown text, which prints "#" for any picture and would hide a
    // changed address.
    EXPECT_EQ(copy.content(), content);
}

TEST(JTRichTextViewDocumentTest, EditsKeepEveryPictureOnALineOfItsOwn)
{
    struct Case {
        const char* name;
        const char* before;
        // Location and length in UTF-16 units. A length of 0 is a plain cursor.
        foundation::TextRange selection;
        const char* typed;  // nullptr: backspace
        const char* after;
        // Expected location after the edit, in the same units.
        std::size_t cursor;
    };
    // In "x\n#\nY" the picture is at 2, so a backspace at 3 or 4 removes 1 to 3 and leaves the
    // cursor at 1. In "ab\n#\ncd" a backspace at 3 spares the break and takes the "b" before it.
    // Typing at 3 lands ahead of the break, typing at 4 behind the next one. The selection { 1, 3
    // } ends on the picture and takes the following break along, while { 0, 3 } ends before it and
    // the break stays. The emoji fills two units, so its cursor starts at 3.
    const Case cases[] = {
        { "backspace right after a picture", "x\n#\nY", { 3, 0 }, nullptr, "xY", 1 },
        { "backspace at the start of the line below", "x\n#\nY", { 4, 0 }, nullptr, "xY", 1 },
        { "backspace at the start of a picture's line", "ab\n#\ncd", { 3, 0 }, nullptr, "a\n#\ncd",
            1 },
        { "typing right before a picture", "ab\n#\ncd", { 3, 0 }, "X", "abX\n#\ncd", 3 },
        { "typing right after a picture", "ab\n#\ncd", { 4, 0 }, "X", "ab\n#\nXcd", 6 },
        { "the break before a leading picture stays", "\n#\nabc", { 1, 0 }, nullptr, "\n#\nabc",
            1 },
        { "plain backspace", "abc", { 3, 0 }, nullptr, "ab", 2 },
        { "plain typing", "abc", { 1, 0 }, "你", "a你bc", 2 },
        { "a selection ending on a picture takes its breaks", "ab\n#\ncd", { 1, 3 }, nullptr, "acd",
            1 },
        { "typing over text that ends before a picture's line", "ab\n#\ncd", { 0, 3 }, "Z",
            "Z\n#\ncd", 1 },
        { "backspace over a surrogate pair", "a😀", { 3, 0 }, nullptr, "a", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextDocument doc = documentOf(c.before);
        doc.setSelectedRange(c.selection);
        if (c.typed)
            (void)doc.change(doc.selectedRange(), c.typed);
        else
            (void)doc.deleteBackward();
        EXPECT_EQ(shown(doc), c.after);
        EXPECT_EQ(doc.selectedRange().location, c.cursor);
        // Every picture keeps a break on each side.
        const std::u16string text = foundation::utf8ToUtf16(doc.plainText());
        // The two bounds are asserted first because the positions are unsigned: at - 1 would wrap
        // around for a picture at 0.
        for (const auto& [at, a] : doc.pictures()) {
            ASSERT_GT(at, 0u);
            ASSERT_LT(at + 1, text.size());
            EXPECT_EQ(text[at - 1], u'\n');
            EXPECT_EQ(text[at + 1], u'\n');
        }
    }
}

TEST(JTRichTextViewDocumentTest, InsertingAPictureSplitsTheLineAndMovesTheCursorBelow)
{
    struct Case {
        const char* before;
        std::size_t cursor;
        const char* after;
        std::size_t cursorAfter;
    };
    // "abcd" split at 2 gains three units, "\n#\n", so the cursor goes from 2 to 5, the start of
    // "cd". "ab\n" already ends in a break and gains just two. Next to an existing picture the new
    // one does not share its break: each keeps its own pair, and the cursor moves on from 2 to 6
    // or from 1 to 4.
    const Case cases[] = {
        { "abcd", 2, "ab\n#\ncd", 5 },
        { "", 0, "\n#\n", 3 },
        { "ab\n", 3, "ab\n#\n", 5 },
        { "ab", 2, "ab\n#\n", 5 },
        { "\n#\n", 2, "\n#\n\n#\n", 6 },
        { "\n#\nab", 1, "\n#\n\n#\nab", 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " @" + std::to_string(c.cursor));
        RichTextDocument doc = documentOf(c.before);
        doc.setSelectedRange({ c.cursor, 0 });
        foundation::Dictionary param { { "type", foundation::Value("local") },
            { "tag", foundation::Value("1.jpg") } };
        ASSERT_TRUE(doc.insertImage(std::make_shared<ui::Image>(20, 20), param, {}));
        EXPECT_EQ(shown(doc), c.after);
        EXPECT_EQ(doc.selectedRange().location, c.cursorAfter);
    }
    RichTextDocument doc = documentOf("ab");
    // Without an image the insertion is turned down and the text stays as it was.
    EXPECT_FALSE(doc.insertImage(nullptr, {}, {}));
    EXPECT_EQ(shown(doc), "ab");
}

// Swaps the shared clock, screen size and text measurer for fixed ones, so that heights and
// animation times come out the same on each run. TearDown puts the shared state back for the tests
// that follow.
class JTRichTextViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        // Text is measured with a fixed advance, so heights do not depend on the fonts of the
        // machine.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>());
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The window and its views are released while the measurer and the clock are still set.
        window.reset();
        ui::TextMeasurer::setShared(nullptr);
        ui::Application::reset();
        foundation::Clock::setShared(nullptr);
    }
    // Time moves when a test runs this clock, which lets a test stop in the middle of an
    // animation.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(JTRichTextViewTest, ContentHeightCountsPicturesFromTheirSizeSuffixScaledToTheWidth)
{
    // 340 wide: 300 points of text width once the insets and the line padding are off.
    auto plain = JTRichTextView::create({ 0, 0, 340, 1000 });
    // The yardstick: "abc\n\n" has the same lines as "abc\n" followed by a picture, with the
    // picture's own line left empty. What a case adds to this height is the picture alone.
    plain->setContent({ foundation::Value("abc\n\n") });
    const double text = plain->contentHeight();
    // Also what the last part of this test rests on: text above 10 plus a picture of 10 is more
    // than the 20 of the small view.
    ASSERT_GT(text, 10);

    struct Case {
        const char* suffix;
        double picture;
    };
    // A width of 600 is halved to fit 300, so a height of 300 counts as 150, whichever of h and w
    // comes first. 200 wide already fits and keeps its 100. Zero sizes, a width that is no number
    // and a missing suffix each add nothing.
    const Case cases[] = {
        { "?h=300.000000&w=600.000000", 150 },
        { "?w=600&h=300", 150 },
        { "?h=100.000000&w=200.000000", 100 },  // never enlarged
        { "?h=0&w=0", 0 },
        { "?h=10&w=x", 0 },
        { "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        auto view = JTRichTextView::create({ 0, 0, 340, 1000 });
        view->setContent({ foundation::Value("abc\n"), picture(std::string(kLink) + c.suffix) });
        EXPECT_DOUBLE_EQ(view->contentHeight(), text + c.picture);
        // Shrinks the frame from 1000 to the content height.
        view->cutToFit();
        EXPECT_DOUBLE_EQ(view->frame().height(), text + c.picture);
        EXPECT_FALSE(view->contentView()->isUserInteractionEnabled());
    }
    // Never grown.
    auto small = JTRichTextView::create({ 0, 0, 340, 20 });
    small->setContent({ foundation::Value("abc\n"), picture() });
    small->cutToFit();
    EXPECT_EQ(small->frame().height(), 20);
}

TEST_F(JTRichTextViewTest, TypingReachesTheDocumentOnlyWhileEditable)
{
    auto view = JTRichTextView::create({ 0, 0, 375, 667 });
    window->addSubview(view);
    view->setContent({ foundation::Value("ab") });
    window->layoutIfNeeded();
    // While not editable the text refuses focus, so the typing below finds no receiver.
    EXPECT_FALSE(view->contentView()->becomeFirstResponder());
    EXPECT_FALSE(ui::drive::typeText(*window, "x"));
    EXPECT_EQ(view->document().plainText(), "ab");
    // The header waits above the top edge and moves down to 0 once the view is editable.
    EXPECT_TRUE(view->headerView()->frame().y() < 0);

    view->setWillBeEditable(true);
    view->setEditable(true);
    window->layoutIfNeeded();
    EXPECT_EQ(view->headerView()->frame().y(), 0);
    // The tool bar is 50 high and sits on the lower edge: 667 - 50 = 617.
    EXPECT_EQ(view->toolBar()->frame().y(), 667 - 50);
    EXPECT_EQ(view->contentView()->frame().y(), 60);
    // The tap gives the text the focus. Without it the typed characters would have nowhere to go.
    ASSERT_TRUE(ui::drive::tap(*view->contentView()));
    ASSERT_TRUE(ui::drive::typeText(*window, "你好"));
    EXPECT_EQ(view->document().plainText(), "ab你好");
    const auto content = view->content();
    // Typed text joins the text already there, giving one entry and not two.
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].dictionary().get("content").string(), "ab你好");
}

TEST_F(JTRichTextViewTest, TheToolBarRidesOnTheKeyboardAndTheViewRegrowsWhenItGoes)
{
    auto view = JTRichTextView::create({ 0, 0, 375, 667 });
    window->addSubview(view);
    view->setWillBeEditable(true);
    view->setEditable(true);
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(*view->contentView()));
    // Long enough for the keyboard to finish coming up, so the heights below are final ones.
    clock->runFor(1);
    const double keyboard = ui::KeyboardView::heightForWidth(375);
    ASSERT_GT(keyboard, 0);
    EXPECT_EQ(view->frame().height(), 667 - keyboard);
    // The view ends where the keyboard begins, and the bar keeps to the last 50 points above it.
    EXPECT_EQ(view->toolBar()->frame().y(), 667 - keyboard - 50);

    ASSERT_TRUE(ui::drive::tap(*view->btn4HideKeyboard()));
    EXPECT_FALSE(view->contentView()->isFirstResponder());
    // The view keeps its reduced height for the first 0.2 seconds after the tap and has its full
    // height back by 0.3. Growing at once would fail the first check, growing late the second.
    clock->runFor(0.2);
    EXPECT_EQ(view->frame().height(), 667 - keyboard);
    clock->runFor(0.1);
    EXPECT_EQ(view->frame().height(), 667);
    EXPECT_EQ(view->toolBar()->frame().y(), 667 - 50);
}

TEST_F(JTRichTextViewTest, NoCameraShowsTheAlertAndInsertsNothing)
{
    // Leaves no camera set up, which is the state the photo button has to answer with the alert.
    device::Camera::resetShared();
    auto view = JTRichTextView::create({ 0, 0, 375, 667 });
    window->addSubview(view);
    view->setWillBeEditable(true);
    view->setEditable(true);
    view->setContent({ foundation::Value("ab") });
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(*view->btn4Photo()));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "无法开启摄像头");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // Closed before the document is checked, so the result also covers what dismissing the alert
    // does.
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(view->document().pictures().empty());
}

}  // namespace
