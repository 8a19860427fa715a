/*
 * Drives the chat input bar through a window, with typed keys, backspace, return and taps, and
 * checks its text, its frames and what it asks of its delegate. The fixture puts the bar in a host
 * view and gives it a FakeChatScreen, which logs requests and edits the text when an emoticon is
 * tapped. A test calls `makeBar` first, which also gives the text box the focus that keystrokes
 * need, then `setText` to choose text and selection. Positions and lengths count UTF-16 units.
 * Analytics, toasts, user defaults and the notification center are shared between tests, so some
 * steps reset them.
 */
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTVoiceRecordingController.h"

#include "app/common/Alert.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/app/UI/chat/JTChatToolbarSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace chattest {
namespace {

using foundation::TextRange;
// Closes a mention in the text. "@张三 " followed by it is five units long: the at sign, two
// characters, a space and the mark.
constexpr const char* kEnd = "\x1B";
// The chat screen lifts the bar over the keyboard; here it stays above it.
constexpr double kBarTop = 300;

// Owns the bar, the fake screen and the host view. The bar is null until `makeBar` runs, so
// `setText` and `text` must not be called before it.
class JTChatToolbarTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // The analytics log is shared by the process; starting from an empty one lets a test
        // expect an exact number of events.
        device::Analytics::resetShared();
        host = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
        window->addSubview(host);
        screen->host = host;
    }
    void TearDown() override
    {
        // A toast is shared state outside the fixture, so it is dismissed here to keep it from
        // showing up in the next test.
        Alert::dismissLoadingView();
        bar.reset();
        screen.reset();
        host.reset();
        ChatTest::TearDown();
    }
    // The chat screen's bar: full, 60 high, red dot off.
    void makeBar(bool textOnly = false, bool redPoint = false,
        std::shared_ptr<JTSessionInfo> s = session("10003_1001"), double width = 375)
    {
        bar = JTChatToolbar::create(
            { 0, kBarTop, width, 60 }, screen, textOnly, redPoint, std::move(s));
        screen->attach(bar);
        host->addSubview(bar);
        // Type 1 shows the text box and makes it first responder. Without this the keys sent to
        // the window would not reach the bar.
        bar->switchInputType(1);
    }
    // Puts `text` in the bar as a draft would and the cursor at `cursor`.
    void setText(const std::string& text, TextRange selection)
    {
        bar->inputTextView()->setText(text);
        // The selection is set after the text because its offsets refer to the new text.
        bar->inputTextView()->setSelectedRange(selection);
    }
    std::string text() const { return bar->inputTextView()->text(); }
    // Gives an empty string when no toast is up, so tests can compare the text without a null
    // check.
    std::string toast() const
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }

    std::shared_ptr<ui::View> host;
    std::shared_ptr<FakeChatScreen> screen = std::make_shared<FakeChatScreen>();
    std::shared_ptr<JTChatToolbar> bar;
};

TEST_F(JTChatToolbarTest, BuildsTheLayoutOfBothKinds)
{
    struct Case {
        bool textOnly;
        double width;
        ui::Rect back, text, emotion;
    };
    // The width left by the buttons goes to the box. At 375 the full bar has 40 for the plus
    // button, 255 for the box up to 295, then 40 for the emoticon button and 40 more on the right.
    // At 414 the 39 extra points all go to the box: 294. The text-only bar starts its box at 10
    // and ends it at 335, with the emoticon button against the right edge. The text view is inset
    // by 10 on each side of the box.
    const Case cases[] = {
        { false, 375, { 40, 12.5, 255, 35 }, { 50, 17, 235, 26 }, { 295, 10, 40, 40 } },
        { true, 375, { 10, 12.5, 325, 35 }, { 20, 17, 305, 26 }, { 335, 10, 40, 40 } },
        { false, 414, { 40, 12.5, 294, 35 }, { 50, 17, 274, 26 }, { 334, 10, 40, 40 } },
        { false, 320, { 40, 12.5, 200, 35 }, { 50, 17, 180, 26 }, { 240, 10, 40, 40 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.textOnly ? " text only" : " full"));
        makeBar(c.textOnly, false, session("10003_1001"), c.width);
        EXPECT_EQ(bar->inputBackView()->frame(), c.back);
        EXPECT_EQ(bar->inputTextView()->frame(), c.text);
        EXPECT_EQ(bar->emotionBtn()->frame(), c.emotion);
        EXPECT_EQ(bar->bottomLineView()->frame(), (ui::Rect { 0, 59.4, c.width, 0.6 }));
        // A text-only bar has no plus button at all, so neither the button nor its red dot may be
        // asked for a frame.
        EXPECT_EQ(static_cast<bool>(bar->showPadBtn()), !c.textOnly);
        if (!c.textOnly) {
            EXPECT_EQ(bar->showPadBtn()->frame(), (ui::Rect { 0, 10, 40, 40 }));
            EXPECT_EQ(bar->trackPoint()->frame(), (ui::Rect { 26, 16, 8, 8 }));
        }
        EXPECT_EQ(bar->mode(), 1u);
        EXPECT_EQ(bar->inputTextView()->font.pointSize(), 16);
        EXPECT_EQ(bar->inputTextView()->lineSpacing, 5);
        // Wrapped lines of a long message keep their spacing: not justified.
        EXPECT_EQ(bar->inputTextView()->typingAttributes().alignment, ui::TextAlignment::Left);
        EXPECT_EQ(bar->inputTextView()->lineFragmentPadding, 0);
        EXPECT_EQ(bar->inputTextView()->textContainerInset, (ui::EdgeInsets { 4, 0, 4, 0 }));
        EXPECT_EQ(bar->inputBackView()->borderColor(), ui::Color::rgb(102, 102, 102));
        // `makeBar` replaces the fixture's pointer but does not remove the old bar from the host,
        // so each pass takes its own bar out.
        bar->removeFromSuperview();
    }
}

TEST_F(JTChatToolbarTest, BackspaceAtTheCursorTakesTokensWhole)
{
    struct Case {
        const char* name;
        std::string text;
        TextRange selection;
        std::string expected;
        std::size_t cursor;
    };
    // Cursors are worked out from this five-unit mention. In "hi" plus the mention the cursor 7 is
    // right after the end mark, and one backspace removes units 2 to 6 at once, leaving "hi" with
    // the cursor at 2.
    const std::string zs = std::string("@张三 ") + kEnd;
    // A mention goes whole only when the deletion starts at its end mark, and it reaches back to
    // the nearest at sign: "@a@b " loses just "@b ". Inside the name a single character goes.
    // Bracketed text goes whole only if it is a key of the emoticon table, so "[abc]" and "[不是表情]"
    // lose just the closing bracket. An emoji stored as two units is removed as a pair, never by
    // half.
    const Case cases[] = {
        { "MentionAfterPlainText", "hi" + zs, { 7, 0 }, "hi", 2 },
        { "SecondOfTwoMentions", zs + "@李四 " + kEnd, { 10, 0 }, zs, 5 },
        { "LoneEndMark", std::string("ab") + kEnd, { 3, 0 }, "ab", 2 },
        { "NameHoldingAnAt", std::string("@a@b ") + kEnd, { 6, 0 }, "@a", 2 },
        { "InsideTheName", zs, { 3, 0 }, std::string("@张 ") + kEnd, 2 },
        { "SelectionFromAnEndMark", "x" + zs + "yz", { 5, 2 }, "xyz", 1 },
        { "MentionInTheMiddle", "a" + zs + "b", { 6, 0 }, "ab", 1 },
        { "EmoticonKeyAtTheEnd", "ok[微笑]", { 6, 0 }, "ok", 2 },
        { "TwoEmoticonKeys", "[微笑][撇嘴]", { 8, 0 }, "[微笑]", 4 },
        { "FiveCharactersInBrackets", "[一二三四五]", { 7, 0 }, "[一二三四五", 6 },
        { "LatinInBrackets", "[abc]", { 5, 0 }, "[abc", 4 },
        { "NoKeyOfTheTable", "[不是表情]", { 6, 0 }, "[不是表情", 5 },
        { "PlainCharacter", "abc", { 3, 0 }, "ab", 2 },
        { "EmojiPair", "a😀", { 3, 0 }, "a", 1 },
    };
    makeBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(c.text, c.selection);
        ASSERT_TRUE(window->pressBackspace());
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(bar->inputTextView()->selectedRange().location, c.cursor);
        EXPECT_EQ(bar->inputTextView()->selectedRange().length, 0u);
        // `isDelete` has to be set by every backspace; the typed at sign in a later test expects
        // it to be false again.
        EXPECT_TRUE(bar->isDelete());
    }
    EXPECT_TRUE(screen->sent.empty());
    EXPECT_TRUE(screen->members.empty());
}

// The return value of the key press is left unchecked; what counts is that the text stays empty
// and the screen is not bothered.
TEST_F(JTChatToolbarTest, BackspaceInAnEmptyBarChangesNothing)
{
    makeBar();
    window->pressBackspace();
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(screen->calls.empty());
}

TEST_F(JTChatToolbarTest, ReturnSendsTheWholeTextAndInsertsNothing)
{
    const std::string cases[] = { "", "你好", std::string("@张三 ") + kEnd + "晚上见" };
    makeBar();
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        screen->sent.clear();
        // The cursor is put at the start to show that the whole text is sent, not just the part
        // before the cursor. An empty text is handed over as well, so deciding what to do with it
        // is left to the screen.
        setText(c, { 0, 0 });
        ASSERT_TRUE(window->pressReturnKey());
        ASSERT_EQ(screen->sent.size(), 1u);
        EXPECT_EQ(screen->sent[0], c);
        EXPECT_EQ(text(), c);  // the screen empties the bar once it sent
    }
}

TEST_F(JTChatToolbarTest, PastedLineFeedsAndAtsAreText)
{
    makeBar();
    // A paste arrives as one insertion.
    bar->inputTextView()->insertText("第一行\n第二行");
    // The at sign comes as part of a longer string, so no member is asked for; likewise the line
    // feed above did not send the text.
    bar->inputTextView()->insertText("@张三");
    EXPECT_EQ(text(), "第一行\n第二行@张三");
    EXPECT_TRUE(screen->sent.empty());
    EXPECT_TRUE(screen->members.empty());
}

TEST_F(JTChatToolbarTest, TypedAtAsksForAMemberThenGoesIn)
{
    struct Case {
        const char* name;
        TextRange selection;
        bool replacesOne;
        std::string expected;
    };
    // The range handed to the screen is the selection before the at sign goes in. The flag is true
    // just when exactly one character is replaced: {1, 1} over "ab" gives "a@" and true, while {0,
    // 2} gives "@" and false.
    const Case cases[] = {
        { "AtTheEnd", { 2, 0 }, false, "ab@" },
        { "InTheMiddle", { 1, 0 }, false, "a@b" },
        { "OverOneCharacter", { 1, 1 }, true, "a@" },
        { "OverTwoCharacters", { 0, 2 }, false, "@" },
    };
    makeBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar and the screen are shared by the cases, so the list is emptied to let each one
        // expect a single request.
        screen->members.clear();
        setText("ab", c.selection);
        ASSERT_TRUE(window->typeText("@"));
        ASSERT_EQ(screen->members.size(), 1u);
        EXPECT_EQ(screen->members[0].range.location, c.selection.location);
        EXPECT_EQ(screen->members[0].range.length, c.selection.length);
        EXPECT_EQ(screen->members[0].keyBoardType, c.replacesOne);
        EXPECT_EQ(text(), c.expected);
        EXPECT_FALSE(bar->isDelete());
    }
}

TEST_F(JTChatToolbarTest, ToastPastThreeThousandUnitsOnTypingOnly)
{
    makeBar();
    // Starts one unit below the limit: "b" makes 3000, which passes silently, and "c" makes 3001,
    // which brings the toast.
    setText(std::string(2999, 'a'), { 2999, 0 });
    ASSERT_TRUE(window->typeText("b"));
    EXPECT_EQ(toast(), "");  // 3000 units are allowed
    ASSERT_TRUE(window->typeText("c"));
    EXPECT_EQ(toast(), JTChatRules::kTooLongToast);
    EXPECT_EQ(foundation::utf16Length(text()), 3001u);  // not cut
    // The toast goes away after a while on the virtual clock; it has to be gone before the next
    // check can tell a new toast from the old one.
    clock_->runFor(1.5);
    EXPECT_EQ(toast(), "");
    bar->switchInputType(1);  // the toast ended editing; the user taps the box again
    ASSERT_TRUE(window->typeText("d"));  // 3002
    EXPECT_EQ(toast(), JTChatRules::kTooLongToast);
    clock_->runFor(1.5);
    bar->switchInputType(1);
    // The text is still over the limit after this, so an empty toast shows that deletions are
    // exempt from the warning.
    ASSERT_TRUE(window->pressBackspace());  // 3001 by a deletion
    EXPECT_EQ(toast(), "");
    // UTF-16 units count: 1500 pairs are 3000 units, one more character passes the limit.
    std::string pairs;
    for (int i = 0; i < 1500; ++i)
        pairs += "😀";
    setText(pairs, { 3000, 0 });
    bar->switchInputType(1);
    ASSERT_TRUE(window->typeText("x"));
    EXPECT_EQ(toast(), JTChatRules::kTooLongToast);
}

// Fixed advances: a 16-point character is 16 wide and a line 19.2 high; the text view is 235
// wide, so 14 characters fill a line and n lines need n * 19.2 + (n - 1) * 5 + 8.
TEST_F(JTChatToolbarTest, GrowsLineByLineUpToFourThenScrolls)
{
    // The fixed measurer is installed before the bar is built, so the heights do not depend on a
    // real font and can be worked out by hand.
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    // Gives 27.2 for one line, 51.4 for two, 75.6 for three and 99.8 for four.
    auto need = [](int n) { return n * 19.2 + (n - 1) * 5 + 8; };
    makeBar();
    const std::string line(14, 'a');
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(window->typeText(line));
        // One line keeps the built-in height of 26 although it needs 27.2. From two lines on the
        // view takes the needed height, up to that of four lines: two lines give 51.4, so the bar
        // grows by 25.4 to 85.4, and five or six lines stay at 99.8.
        double textHeight = n == 1 ? 26 : need(std::min(n, 4));
        double grown = textHeight - 26;
        EXPECT_NEAR(bar->inputTextView()->frame().height(), textHeight, 1e-9);
        EXPECT_NEAR(bar->inputBackView()->frame().height(), 35 + grown, 1e-9);
        EXPECT_NEAR(bar->frame().height(), 60 + grown, 1e-9);
        EXPECT_NEAR(bar->frame().maxY(), kBarTop + 60, 1e-9);  // grows upwards
        EXPECT_NEAR(bar->bottomLineView()->frame().maxY(), bar->frame().height(), 1e-9);
        EXPECT_NEAR(bar->inputTextView()->frame().y(), 17, 1e-9);
        // The end of the text stays in view, also the few points a line needs over 26.
        EXPECT_NEAR(
            bar->inputTextView()->contentOffsetY(), std::max(0.0, need(n) - textHeight), 1e-9);
    }
    // Back down: five lines keep the four-line bar, three shrink it by one line, one line
    // restores the one-line heights exactly.
    auto deleteLine = [&] {
        for (int i = 0; i < 14; ++i)
            ASSERT_TRUE(window->pressBackspace());
    };
    deleteLine();  // 5
    // Five lines and then four both give 60 + 99.8 - 26 = 133.8; the first line that shrinks the
    // bar is the fourth one deleted, at 109.6.
    EXPECT_NEAR(bar->frame().height(), 60 + need(4) - 26, 1e-9);
    deleteLine();  // 4
    EXPECT_NEAR(bar->frame().height(), 60 + need(4) - 26, 1e-9);
    deleteLine();  // 3
    EXPECT_NEAR(bar->frame().height(), 60 + need(3) - 26, 1e-9);
    deleteLine();  // 2
    deleteLine();  // 1
    // Compared exactly, not within a tolerance: the one-line height has to come back as 26 itself,
    // with no rounding left over from growing and shrinking.
    EXPECT_EQ(bar->inputTextView()->frame().height(), 26);
    EXPECT_EQ(bar->inputBackView()->frame().height(), 35);
    EXPECT_NEAR(bar->frame().y(), kBarTop, 1e-9);
    EXPECT_NEAR(bar->frame().height(), 60, 1e-9);
}

TEST_F(JTChatToolbarTest, EmptiedFromThreeLinesKeepsOneLineOfFitHeight)
{
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    makeBar();
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(window->typeText(std::string(14, 'a')));
    bar->inputTextView()->setText("");  // the screen empties the bar after sending
    // Setting the text in code is followed by an explicit refresh, as the fake screen also does
    // after its edits. The height drops from 75.6 to the 27.2 one line needs, not to 26, so the
    // bar ends at 61.2 and not at the 60 that deleting key by key restores.
    bar->refreshToolbarSize();
    EXPECT_NEAR(bar->inputTextView()->frame().height(), 19.2 + 8, 1e-9);
    EXPECT_NEAR(bar->frame().height(), 60 + 19.2 + 8 - 26, 1e-9);
}

TEST_F(JTChatToolbarTest, GrowsByOneLineWithRealGlyphs)
{
    makeBar();
    double L = bar->inputTextView()->lineHeight();
    ASSERT_TRUE(window->typeText("汉"));
    EXPECT_EQ(bar->frame().height(), 60);
    // The number of glyphs in a line depends on the font, so the loop types until the bar grows.
    // The size limit ends it if the bar never does: the character takes three bytes in UTF-8, so
    // that is at most 100 of them.
    while (bar->frame().height() == 60 && text().size() < 300)
        ASSERT_TRUE(window->typeText("汉"));
    // Two lines need twice the line height, 5 of spacing and 8 of insets, of which 26 were already
    // there. The half point of tolerance allows for rounding of real font metrics.
    EXPECT_NEAR(bar->frame().height(), 60 + 2 * L + 5 + 8 - 26, 0.5);
}

TEST_F(JTChatToolbarTest, EmoticonButtonHandsTheLocationAndThePadInsertsThere)
{
    struct Case {
        const char* name;
        std::size_t cursor;
        std::int64_t location;
        std::string expected;
    };
    // The location is the cursor minus one, so a cursor at the start is handed over as -1 and one
    // after "ab" as 1.
    const Case cases[] = {
        { "AtTheStart", 0, -1, "[微笑]ab" },
        { "InTheMiddle", 1, 0, "a[微笑]b" },
        { "AtTheEnd", 2, 1, "ab[微笑]" },
    };
    makeBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->calls.clear();
        // Each case sets the text anew, which also removes the emoticon the case before it
        // inserted. The pad itself is kept from the first tap on.
        setText("ab", { c.cursor, 0 });
        ASSERT_TRUE(ui::drive::tap(*bar->emotionBtn()));
        ASSERT_EQ(screen->calls.size(), 1u);
        EXPECT_EQ(screen->calls[0], "showEmotionPad " + std::to_string(c.location));
        ASSERT_TRUE(screen->emotionPad);
        std::shared_ptr<JTEmojiButton> smile;
        // The views are found by class name, which makes the static cast valid, and the wanted
        // button is then picked by its key.
        for (const auto& v : ui::drive::findAll(*screen->emotionPad, "JTEmojiButton"))
            if (auto b = std::static_pointer_cast<JTEmojiButton>(v); b->emojiKey == "[微笑]")
                smile = b;
        ASSERT_TRUE(smile);
        ASSERT_TRUE(ui::drive::tap(*smile));
        EXPECT_EQ(text(), c.expected);
    }
    // The pad's delete key takes the trailing key whole.
    for (const auto& v : ui::drive::findAll(*screen->emotionPad, "JTEmojiButton"))
        if (auto b = std::static_pointer_cast<JTEmojiButton>(v); b->emojiKey == "backspace") {
            ASSERT_TRUE(ui::drive::tap(*b));
            break;
        }
    // The last case left "ab[微笑]", so one tap on the delete key must remove all four units of the
    // key.
    EXPECT_EQ(text(), "ab");
}

TEST_F(JTChatToolbarTest, PlusAsksForThePadAndStopsPlayBack)
{
    makeBar();
    int stops = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kAudioMsgEndPlayNtf, [&stops](const foundation::Notification&) { ++stops; });
    // Type 0 hides the text box first, so the later checks show that the plus button brings it
    // back and gives it the focus.
    bar->switchInputType(0);
    EXPECT_TRUE(bar->inputTextView()->isHidden());
    ASSERT_TRUE(ui::drive::tap(*bar->showPadBtn()));
    // The observer refers to the local `stops`, so it is removed before the test ends; a later
    // post would otherwise write to a variable that no longer exists.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(screen->calls, (std::vector<std::string> { "showActionPad" }));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(bar->inputTextView()->isHidden());
    EXPECT_TRUE(bar->inputTextView()->isFirstResponder());
    auto events = device::Analytics::shared()->events();
    // The reset in the set-up makes this an exact count: the tap logs one event and nothing before
    // it did.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "Session_Add");
}

TEST_F(JTChatToolbarTest, KeyboardComesWithTheTextBoxAndTheBorderDarkens)
{
    makeBar();
    bar->switchInputType(0);
    EXPECT_FALSE(bar->inputTextView()->isFirstResponder());
    EXPECT_EQ(bar->inputBackView()->borderColor(), ui::Color::rgb(220, 220, 220));
    clock_->runFor(0.5);
    // Passes both when no keyboard was ever created and when there is one that is not shown.
    EXPECT_FALSE(window->keyboard() && window->keyboard()->isShown());
    bar->switchInputType(1);
    // The keyboard is checked after half a second of virtual time, which leaves room for it to
    // come up.
    clock_->runFor(0.5);
    ASSERT_TRUE(window->keyboard());
    EXPECT_TRUE(window->keyboard()->isShown());
    EXPECT_EQ(bar->inputBackView()->borderColor(), ui::Color::rgb(102, 102, 102));
    bar->switchInputType(7);  // any other value does nothing
    EXPECT_TRUE(bar->inputTextView()->isFirstResponder());
}

TEST_F(JTChatToolbarTest, NoDelegateMeansNoCalls)
{
    // Built by hand because `makeBar` would pass the fake screen as delegate. The fake stays
    // unattached, and its empty log at the end shows that nothing reached it.
    bar = JTChatToolbar::create({ 0, kBarTop, 375, 60 }, {}, false, false, session("10003_1001"));
    host->addSubview(bar);
    bar->switchInputType(1);
    ASSERT_TRUE(window->typeText("a@"));
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_TRUE(ui::drive::tap(*bar->showPadBtn()));
    ASSERT_TRUE(ui::drive::tap(*bar->emotionBtn()));
    // The at sign goes in although nobody can be asked for a member, and the return key adds no
    // line feed even with no one to send to.
    EXPECT_EQ(text(), "a@");
    EXPECT_TRUE(screen->calls.empty());
}

TEST_F(JTChatToolbarTest, BarOutlivedByItsScreenAndScreenByItsBar)
{
    makeBar();
    screen.reset();  // the bar holds its delegate weakly
    // The delegate has expired by now, so the key press must get through without a screen to call.
    ASSERT_TRUE(window->pressReturnKey());
    std::weak_ptr<JTChatToolbar> weak = bar;
    // The host view owns the bar too, so it has to come out of the view tree as well as out of the
    // fixture before the weak pointer can expire. If it did not, something else would be holding
    // the bar.
    bar->removeFromSuperview();
    bar.reset();
    EXPECT_TRUE(weak.expired());
    // A post after the bar died reaches nothing.
    foundation::NotificationCenter::defaultCenter().post(kJMXTrackPointRemoveNtf);
    screen = std::make_shared<FakeChatScreen>();
}

TEST_F(JTChatToolbarTest, RedDotShowsWhileAFeatureOfTheConversationIsUnseen)
{
    // Giving the session the user's own contact id makes it a conversation with oneself, for which
    // the history and location keys are enough to hide the dot.
    auto self = session("10001_1001");
    self->contacterID = kUser;
    struct Case {
        const char* name;
        bool showRedPoint;
        std::shared_ptr<JTSessionInfo> session;
        std::vector<const char*> seen;
        bool shown;
    };
    // The dot needs the flag passed to the bar and at least one unseen key among those that matter
    // for the kind of conversation. One-to-one counts four keys, a group leaves out the voice
    // call, and a chat with oneself counts two. So the same three seen keys show the dot
    // one-to-one and hide it in a group.
    const Case cases[] = {
        { "ChatScreenNeverShowsIt", false, session("10003_1001"), {}, false },
        { "OneToOneAllUnseen", true, session("10003_1001"), {}, true },
        { "OneToOneVoiceCallUnseen", true, session("10003_1001"),
            { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation }, true },
        { "OneToOneAllSeen", true, session("10003_1001"),
            { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation, kNewFeatureVoiceCall },
            false },
        { "GroupNeedsNoVoiceCall", true, session("room@conference", true),
            { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation }, false },
        { "GroupHistoryUnseen", true, session("room@conference", true),
            { kNewFeatureJMX, kNewFeatureLocation }, true },
        { "WithOneselfTwoKeys", true, self, { kNewFeatureHistory, kNewFeatureLocation }, false },
    };
    auto defaults = foundation::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // User defaults outlast a case, so the four keys are removed before the seen ones are set.
        // Both steps come before `makeBar`, because the bar is checked right after it is built,
        // with no notification in between.
        for (const char* key :
            { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation, kNewFeatureVoiceCall })
            defaults->removeObjectForKey(key);
        for (const char* key : c.seen)
            defaults->setObject(foundation::Value("YES"), key);
        makeBar(false, c.showRedPoint, c.session);
        // The dot exists in a full bar even when it is not shown; here hiding is what is tested,
        // not absence.
        ASSERT_TRUE(bar->trackPoint());
        EXPECT_EQ(!bar->trackPoint()->isHidden(), c.shown);
        bar->removeFromSuperview();
    }
}

TEST_F(JTChatToolbarTest, RedDotGoesOnceEveryKeyIsSeen)
{
    auto defaults = foundation::UserDefaults::standard();
    makeBar(false, true);
    ASSERT_FALSE(bar->trackPoint()->isHidden());
    defaults->setObject(foundation::Value("YES"), kNewFeatureJMX);
    // The bar looks at the keys again only when told, so each change to the defaults is followed
    // by this post. With one of the four keys seen the dot has to stay.
    foundation::NotificationCenter::defaultCenter().post(kJMXTrackPointRemoveNtf);
    ASSERT_TRUE(bar->trackPoint());  // three keys still unseen
    for (const char* key : { kNewFeatureHistory, kNewFeatureLocation, kNewFeatureVoiceCall })
        defaults->setObject(foundation::Value("YES"), key);
    foundation::NotificationCenter::defaultCenter().post(kJMXTrackPointRemoveNtf);
    // Once the last key is seen the dot is dropped altogether: the accessor gives null, unlike a
    // bar built with nothing unseen, which has a hidden one.
    EXPECT_FALSE(bar->trackPoint());
}

}  // namespace
}  // namespace chattest
