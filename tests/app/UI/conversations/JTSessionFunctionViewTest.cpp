/*
 * Exercises a pop-up menu that offers a chat and, if the corp's switches allow it, a conference
 * call: layout, titles, touches, animation and blurred background. The switches are stored in the
 * shared JTProfile before the menu is made, because its items and its picture of the screen are
 * settled at that moment. show() puts the menu on the key window and hide() takes it off after 0.2
 * s, so tests step a test clock before they look. Choices go to a weakly held delegate and are
 * recorded as analytics events.
 */
#include "app/UI/conversations/JTSessionFunctionView.h"

#include "app/account/JTProfile.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/TestClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Eleven characters that differ in the last one alone, the flag that decides whether the menu has
// a conference item.
constexpr const char* kSwitchOn = "00000000001";
constexpr const char* kSwitchOff = "00000000000";

class RecordingMenuDelegate : public JTSessionFunctionViewDelegate {
public:
    std::vector<std::string> calls;
    void createSession() override { calls.push_back("createSession"); }
    void teleconference() override { calls.push_back("teleconference"); }
};

std::vector<std::string> eventNames()
{
    std::vector<std::string> names;
    for (const auto& e : device::Analytics::shared()->events())
        names.push_back(e.name);
    return names;
}

class JTSessionFunctionViewTest : public ::testing::Test {
protected:
    void SetUp() override { setUpScreen({ 375, 667 }); }
    void TearDown() override
    {
        window.reset();
        ui::Application::reset();
        JTProfile::releaseShareInstance();
        device::Analytics::resetShared();
        ui::TextMeasurer::setShared(nullptr);
        ui::Screen::setSize({ 375, 667 });
        foundation::Clock::setShared(nullptr);
    }

    // Separate from SetUp so that the frame tests can pick their own size. The size is set before
    // the window is made, and the page fills that window. The window becomes key after
    // Application::reset, which would otherwise drop it; the menu needs a key window both for its
    // picture and to be shown on.
    void setUpScreen(ui::Size size)
    {
        clock = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock);
        ui::Screen::setSize(size);
        ui::TextMeasurer::setShared(nullptr);
        ui::Application::reset();
        JTProfile::releaseShareInstance();
        device::Analytics::resetShared();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        page = std::make_shared<ui::View>(window->bounds());
        page->setBackgroundColor(ui::Color::white());
        window->addSubview(page);
    }

    std::shared_ptr<JTSessionFunctionView> makeMenu(const std::optional<std::string>& switches,
        const std::shared_ptr<JTSessionFunctionViewDelegate>& delegate = nullptr)
    {
        // The switches go in first, because the menu settles its items while it is being made and
        // a later change does not alter them. The menu does not own the delegate, so the caller
        // has to keep it alive.
        JTProfile::shareInstance()->setcorpSwitches(switches);
        return JTSessionFunctionView::createWithDelegate(delegate);
    }

    // The menu is off the window once its closing has run.
    bool closesWithin(const JTSessionFunctionView& menu, double seconds)
    {
        // This moves the clock, so times add up with earlier steps: 0.1 s run by a test and 0.15 s
        // here together pass the 0.2 s that closing takes.
        clock->runFor(seconds);
        return menu.superviewPtr() == nullptr;
    }

    testsupport::TempHome home_;
    std::shared_ptr<foundation::TestClock> clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> page;
};

// Geometry ----

struct FrameCase {
    const char* name;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
    ui::Size screen;
    ui::Rect chat;
    double conferenceTop;
    // The size at a scale of 1 is 11, so dividing by 11 gives back the screen's scale: 12.144 / 11
    // is 1.104, which is also 414 / 375.
    double fontSize;
};

class JTSessionFunctionViewFrameTest : public JTSessionFunctionViewTest,
                                       public ::testing::WithParamInterface<FrameCase> {
protected:
    // Replaces the base's SetUp and does not call it, so everything is built once, at the case's
    // size.
    void SetUp() override { setUpScreen(GetParam().screen); }
};

TEST_P(JTSessionFunctionViewFrameTest, ItemsSitByTheScreensScaleAndTheMarkDoesNot)
{
    const FrameCase& c = GetParam();
    auto menu = makeMenu(kSwitchOn);
    menu->show();

    EXPECT_EQ(menu->frame(), ui::Screen::bounds());
    auto near = [](const ui::Rect& got, const ui::Rect& want) {
        return std::abs(got.x() - want.x()) < 1e-3 && std::abs(got.y() - want.y()) < 1e-3
            && std::abs(got.width() - want.width()) < 1e-3
            && std::abs(got.height() - want.height()) < 1e-3;
    };
    const ui::Button& chat = *menu->createSessionBtn();
    EXPECT_TRUE(near(chat.frame(), c.chat)) << chat.frame().x() << ", " << chat.frame().y();
    ASSERT_TRUE(menu->teleconferenceBtn());
    const ui::Rect conference = menu->teleconferenceBtn()->frame();
    EXPECT_TRUE(near(conference, { c.chat.x(), c.conferenceTop, c.chat.width(), c.chat.height() }))
        << conference.x() << ", " << conference.y();

    for (const auto& item : { menu->createSessionBtn(), menu->teleconferenceBtn() }) {
        EXPECT_NEAR(item->titleLabel().font().pointSize(), c.fontSize, 1e-3);
        EXPECT_NEAR(item->titleEdgeInsets.top, 100 * c.fontSize / 11, 1e-3);
        EXPECT_EQ(item->titleEdgeInsets.left, 0);
        EXPECT_EQ(item->titleEdgeInsets.bottom, 0);
        EXPECT_EQ(item->titleEdgeInsets.right, 0);
        // The title hangs under the picture, whole, about the centre the insets give it.
        item->layoutIfNeeded();
        const ui::Rect title = item->titleLabel().frame();
        const double s = c.fontSize / 11;
        EXPECT_EQ(title.size, item->titleLabel().sizeThatFits({ 0, 0 }));
        EXPECT_NEAR(title.midX(), c.chat.width() / 2, 1e-3);
        // At a scale of 1 the item is 80 high and the top inset is 100, so the centre of what the
        // insets leave is (100 + 80) / 2 = 90, ten points below the picture's bottom edge.
        EXPECT_NEAR(title.midY(), 90 * s, 1e-3);
        EXPECT_GT(title.minY(), c.chat.height());
        EXPECT_TRUE(ui::drive::isShown(item->titleLabel()));
    }

    // The mark is not scaled: W - 32, 36, 13.5 square, upright while open.
    const ui::ImageView& mark = *menu->cancelImageView();
    EXPECT_EQ(mark.bounds().size, (ui::Size { 13.5, 13.5 }));
    // On a 375-wide screen this is (349.75, 42.75), the point the CloseMark touch case uses. The
    // clock has not run since show(), so the upright position checked next is set at once and does
    // not wait for the animation.
    EXPECT_EQ(mark.center(), (ui::Point { c.screen.width - 32 + 6.75, 36 + 6.75 }));
    EXPECT_TRUE(mark.transform().isIdentity());
}

INSTANTIATE_TEST_SUITE_P(, JTSessionFunctionViewFrameTest,
    ::testing::Values(
        FrameCase { "Screen375x667", { 375, 667 }, { 147.5, 234.8, 80, 80 }, 389.8, 11 },
        FrameCase {
            "Screen414x736", { 414, 736 }, { 162.84, 259.072, 88.32, 88.32 }, 430.192, 12.144 },
        FrameCase { "Screen320x568", { 320, 568 }, { 125.86667, 199.89333, 68.26667, 68.26667 },
            332.16, 9.38667 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTSessionFunctionViewTest, ItemsShowTheirTitlesPicturesAndColours)
{
    auto menu = makeMenu(kSwitchOn);
    const ui::Button& chat = *menu->createSessionBtn();
    const ui::Button& conference = *menu->teleconferenceBtn();
    EXPECT_EQ(chat.titleForState(ui::ControlState::Normal), "发起聊天");
    EXPECT_EQ(conference.titleForState(ui::ControlState::Normal), "电话会议");
    EXPECT_EQ(chat.backgroundImageForState(ui::ControlState::Normal)->name(), "icon_发起聊天");
    EXPECT_EQ(conference.backgroundImageForState(ui::ControlState::Normal)->name(), "msg_telmeet");
    EXPECT_FALSE(chat.backgroundImageForState(ui::ControlState::Normal)->isPlaceholder());
    EXPECT_FALSE(conference.backgroundImageForState(ui::ControlState::Normal)->isPlaceholder());
    EXPECT_EQ(chat.titleColorForState(ui::ControlState::Normal), ui::Color::hex(0x5C9AFE));
    EXPECT_EQ(
        conference.titleColorForState(ui::ControlState::Normal), ui::Color::rgb(255, 122, 115));
    EXPECT_EQ(menu->cancelImageView()->image()->name(), "msg_add_cancel");
    EXPECT_FALSE(menu->cancelImageView()->image()->isPlaceholder());
}

// The corp switch ----

struct SwitchCase {
    const char* name;
    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
    std::optional<std::string> switches;
    bool conference;
};

class JTSessionFunctionViewSwitchTest : public JTSessionFunctionViewTest,
                                        public ::testing::WithParamInterface<SwitchCase> { };

TEST_P(JTSessionFunctionViewSwitchTest, ConferenceItemOnlyWhenTheEleventhFlagIsTrue)
{
    const SwitchCase& c = GetParam();
    // The rule is checked by itself first, then through a menu made from the same value in the
    // profile.
    EXPECT_EQ(JTSessionFunctionView::isTeleconferenceSwitchOn(c.switches), c.conference);

    auto menu = makeMenu(c.switches);
    ASSERT_TRUE(menu->createSessionBtn());
    EXPECT_EQ(menu->createSessionBtn()->superviewPtr(), menu->contentView().get());
    if (c.conference) {
        ASSERT_TRUE(menu->teleconferenceBtn());
        EXPECT_EQ(menu->teleconferenceBtn()->superviewPtr(), menu->contentView().get());
    } else {
        EXPECT_FALSE(menu->teleconferenceBtn());
    }
    EXPECT_EQ(ui::drive::findByText(*menu, "电话会议").size(), c.conference ? 1u : 0u);
}

// The eleventh character alone decides: 1, 9, Y and T in either case turn the item on, while 0, N,
// f, a blank or a text that is too short leave it off. CountedByCharacter has ten Chinese
// characters before its 1; each takes three bytes in UTF-8, so counting bytes would land inside
// the fourth character and miss the flag.
INSTANTIATE_TEST_SUITE_P(, JTSessionFunctionViewSwitchTest,
    ::testing::Values(SwitchCase { "Digit1", "11111111111", true },
        SwitchCase { "TenCharacters", "1111111111", false },
        SwitchCase { "Digit0", "11111111110", false }, SwitchCase { "Digit9", "00000000009", true },
        SwitchCase { "UpperY", "0000000000Y", true }, SwitchCase { "LowerY", "0000000000y", true },
        SwitchCase { "UpperT", "0000000000T", true }, SwitchCase { "LowerT", "0000000000t", true },
        SwitchCase { "UpperN", "1111111111N", false }, SwitchCase { "Blank", "1111111111 ", false },
        SwitchCase { "LowerF", "1111111111f", false },
        SwitchCase { "LongerText", "000000000010000", true },
        SwitchCase { "OnlyTheEleventhCounts", "00000000000111", false },
        SwitchCase { "CountedByCharacter", "开关一二三四五六七八1", true },
        SwitchCase { "Empty", "", false }, SwitchCase { "NoneStored", std::nullopt, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Taps and pans ----

struct TouchCase {
    const char* name;
    friend void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }
    const char* switches;
    ui::Point point;
    bool closes;
    std::vector<std::string> delegateCalls;
    std::vector<std::string> events;
};

class JTSessionFunctionViewTouchTest : public JTSessionFunctionViewTest,
                                       public ::testing::WithParamInterface<TouchCase> { };

TEST_P(JTSessionFunctionViewTouchTest, TapOutsideTheItemsClosesAndOnAnItemChooses)
{
    const TouchCase& c = GetParam();
    auto delegate = std::make_shared<RecordingMenuDelegate>();
    auto menu = makeMenu(c.switches, delegate);
    menu->show();
    clock->runFor(1);
    // Drops whatever opening recorded, so the events below come from the touch alone.
    device::Analytics::resetShared();

    ui::drive::tapAt(*window, c.point);
    clock->runFor(0.1);
    EXPECT_EQ(delegate->calls, c.delegateCalls);
    EXPECT_EQ(eventNames(), c.events);
    // A closing menu is still on the window until its 0.2 s have run.
    EXPECT_EQ(menu->superviewPtr(), window.get());
    // 0.1 s have passed already, so this ends at 0.25 s, beyond the closing time. Choosing an item
    // leaves the menu open and fully visible.
    EXPECT_EQ(closesWithin(*menu, 0.15), c.closes);
    EXPECT_EQ(menu->backImageView()->alpha(), c.closes ? 0 : 1);
}

// The points follow from the 375x667 frames. The chat item spans x 147.5 to 227.5 and y 234.8 to
// 314.8, so x = 228 is half a point outside it and (148, 235.3) half a point inside its corner.
// The conference item starts at y 389.8, which puts 350 between the two and 429.8 at its centre.
INSTANTIATE_TEST_SUITE_P(, JTSessionFunctionViewTouchTest,
    ::testing::Values(TouchCase { "CloseMark", kSwitchOn, { 349.75, 42.75 }, true, {}, {} },
        TouchCase { "EmptyArea", kSwitchOn, { 40, 600 }, true, {}, {} },
        TouchCase { "BetweenTheItems", kSwitchOn, { 187.5, 350 }, true, {}, {} },
        TouchCase { "JustRightOfTheChatItem", kSwitchOn, { 228, 274.8 }, true, {}, {} },
        TouchCase { "ChatItem", kSwitchOn, { 187.5, 274.8 }, false, { "createSession" },
            { "Creat_Session" } },
        TouchCase { "ChatItemCorner", kSwitchOn, { 148, 235.3 }, false, { "createSession" },
            { "Creat_Session" } },
        TouchCase { "ConferenceItem", kSwitchOn, { 187.5, 429.8 }, false, { "teleconference" },
            { "Creat_TeleConference" } },
        TouchCase {
            "WhereTheMissingConferenceItemWouldBe", kSwitchOff, { 187.5, 429.8 }, true, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTSessionFunctionViewTest, PansOutsideTheItemsClose)
{
    struct Case {
        const char* name;
        ui::Point from;
        ui::Point to;
        bool closes;
    };
    // The second pan starts at the centre of the chat item and ends at x = 300, past its right
    // edge at 227.5, and that is enough to close the menu. The third stays within the item from
    // start to end and leaves it open.
    for (const Case& c : { Case { "across the empty area", { 40, 600 }, { 200, 600 }, true },
             Case { "out of the chat item", { 187.5, 274.8 }, { 300, 274.8 }, true },
             Case { "inside the chat item", { 160, 250 }, { 215, 300 }, false } }) {
        SCOPED_TRACE(c.name);
        auto menu = makeMenu(kSwitchOn);
        menu->show();
        clock->runFor(1);
        ui::drive::drag(*window, c.from, c.to, 0.3, 8);
        EXPECT_EQ(closesWithin(*menu, 0.3), c.closes);
        // A menu that stayed open would otherwise still cover the window when the next case
        // starts.
        menu->removeFromSuperview();
    }
}

// Choices ----

TEST_F(JTSessionFunctionViewTest, ChoicesAreRecordedWithoutADelegateAndTheMenuStaysOpen)
{
    struct Case {
        const char* name;
        bool delegateGone;
    };
    for (const Case& c : { Case { "no delegate", false }, Case { "delegate gone", true } }) {
        SCOPED_TRACE(c.name);
        device::Analytics::resetShared();
        auto delegate = std::make_shared<RecordingMenuDelegate>();
        // The delegate is made in both cases but handed over in one, and then released. That it
        // expires at once shows that the menu took no ownership of it.
        auto menu = makeMenu(kSwitchOn, c.delegateGone ? delegate : nullptr);
        auto calls = std::weak_ptr(delegate);
        delegate.reset();
        ASSERT_TRUE(calls.expired());
        menu->show();
        clock->runFor(1);

        EXPECT_TRUE(ui::drive::tap(*menu->createSessionBtn()));
        EXPECT_TRUE(ui::drive::tap(*menu->teleconferenceBtn()));
        EXPECT_EQ(
            eventNames(), (std::vector<std::string> { "Creat_Session", "Creat_TeleConference" }));
        EXPECT_FALSE(closesWithin(*menu, 1));
        menu->removeFromSuperview();
    }
}

TEST_F(JTSessionFunctionViewTest, AnItemThatOutlivesTheMenuDoesNothing)
{
    auto delegate = std::make_shared<RecordingMenuDelegate>();
    auto menu = makeMenu(kSwitchOn, delegate);
    // The button and its parent view are held here, so they survive the menu, which was not put on
    // a window and goes away with the reset below. The delegate is still alive, so a call that got
    // through would be recorded.
    std::shared_ptr<ui::Button> chat = menu->createSessionBtn();
    std::shared_ptr<ui::View> content = menu->contentView();
    menu.reset();

    chat->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(eventNames().empty());
}

// Showing and hiding ----

TEST_F(JTSessionFunctionViewTest, OpeningAndClosingReachTheirEndStatesOnTheClock)
{
    auto menu = makeMenu(kSwitchOn);
    EXPECT_EQ(menu->superviewPtr(), nullptr);  // made off screen
    // The starting pose for the opening animation: the mark turned half round and the items at 0.4
    // of their size. show() brings them to the identity.
    EXPECT_EQ(
        menu->cancelImageView()->transform(), ui::AffineTransform::rotation(std::numbers::pi));
    EXPECT_EQ(menu->createSessionBtn()->transform(), ui::AffineTransform::scale(0.4, 0.4));

    menu->show();
    EXPECT_EQ(menu->superviewPtr(), window.get());
    EXPECT_EQ(window->subviews().back(), menu);
    clock->runFor(0.6);
    EXPECT_EQ(menu->backImageView()->alpha(), 1);
    EXPECT_EQ(menu->contentView()->backgroundColor(), ui::Color::white(1.0, 0.5));
    EXPECT_TRUE(menu->cancelImageView()->transform().isIdentity());
    EXPECT_TRUE(menu->createSessionBtn()->transform().isIdentity());
    EXPECT_TRUE(menu->teleconferenceBtn()->transform().isIdentity());

    menu->hide();
    // The clock has not moved since hide(), so the closed values are set at once; what waits for
    // the clock is the removal from the window.
    EXPECT_EQ(menu->backImageView()->alpha(), 0);
    EXPECT_EQ(menu->contentView()->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(
        menu->cancelImageView()->transform(), ui::AffineTransform::rotation(std::numbers::pi));
    // Closing shrinks the items to 0.001, not to the 0.4 they were made with, so the second
    // showing below starts from a different scale and must still end at the identity.
    for (const auto& item : { menu->createSessionBtn(), menu->teleconferenceBtn() }) {
        EXPECT_EQ(item->transform(), ui::AffineTransform::scale(0.001, 0.001));
    }
    // 0.19 s falls just short of the 0.2 s of closing, and the next 0.02 s carry the clock past
    // it.
    clock->runFor(0.19);
    EXPECT_EQ(menu->superviewPtr(), window.get());
    clock->runFor(0.02);
    EXPECT_EQ(menu->superviewPtr(), nullptr);

    // Shown again from the closed state.
    menu->show();
    clock->runFor(0.6);
    EXPECT_EQ(menu->superviewPtr(), window.get());
    EXPECT_EQ(menu->backImageView()->alpha(), 1);
    EXPECT_TRUE(menu->createSessionBtn()->transform().isIdentity());
    EXPECT_TRUE(menu->cancelImageView()->transform().isIdentity());
}

TEST_F(JTSessionFunctionViewTest, ShowingAgainWhileClosingKeepsTheMenuOnTheWindow)
{
    auto menu = makeMenu(kSwitchOn);
    menu->show();
    clock->runFor(1);
    menu->hide();
    clock->runFor(0.1);
    // The closing begun above is half done and would take the menu off the window 0.1 s from now.
    // Showing it again has to make that pending removal ineffective, which the full second below
    // gives time to prove.
    menu->show();
    clock->runFor(1);
    EXPECT_EQ(menu->superviewPtr(), window.get());
    EXPECT_EQ(menu->backImageView()->alpha(), 1);
}

TEST_F(JTSessionFunctionViewTest, WithoutAKeyWindowThereIsNoPictureAndNothingShows)
{
    // Drops the key window that the fixture made. The window object itself lives on, so its
    // subviews can still be counted at the end: the page is the single one.
    ui::Application::reset();
    auto menu = makeMenu(kSwitchOn);
    EXPECT_EQ(menu->backImageView()->image(), nullptr);
    menu->show();
    EXPECT_EQ(menu->superviewPtr(), nullptr);
    clock->runFor(1);
    EXPECT_EQ(window->subviews().size(), 1u);
}

// The picture ----

TEST_F(JTSessionFunctionViewTest, BackPictureIsTheScreenBlurred)
{
    // Black left half, white right half: the blur softens the edge at x = 187.
    auto black = std::make_shared<ui::View>(ui::Rect { 0, 0, 187, 667 });
    black->setBackgroundColor(ui::Color::black());
    page->addSubview(black);

    // Made after the black half was added, because the picture is taken from the screen as the
    // menu is created, before it is shown.
    auto menu = makeMenu(kSwitchOff);
    auto picture = menu->backImageView()->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 375);
    EXPECT_EQ(picture->pixelHeight(), 667);
    EXPECT_EQ(menu->backImageView()->frame(), ui::Screen::bounds());

    auto grey = [&](int x) { return picture->pixelColor(x, 400).red; };
    EXPECT_LT(grey(20), 0.1);
    EXPECT_GT(grey(350), 0.9);
    // At the edge the 9-pixel box holds about half of each side.
    EXPECT_GT(grey(187), 0.3);
    EXPECT_LT(grey(187), 0.7);
    // Three pixels to either side are still mixed, since a 9-pixel box reaches four pixels each
    // way. By one pass of such a box, 184 takes in two white pixels of nine, about 0.22, and 190
    // one black pixel of nine, about 0.89.
    EXPECT_GT(grey(184), 0.1);
    EXPECT_LT(grey(190), 0.9);
}

TEST_F(JTSessionFunctionViewTest, SecondShowingLiesOverTheFirstPictureWithTheFirstItems)
{
    page->setBackgroundColor(ui::Color::rgb(200, 0, 0));
    auto menu = makeMenu(kSwitchOn);
    auto first = menu->backImageView()->image();
    ASSERT_TRUE(first);
    menu->show();
    clock->runFor(1);
    menu->hide();
    clock->runFor(1);

    // The screen and the corp's switch change before the second press.
    page->setBackgroundColor(ui::Color::rgb(0, 0, 200));
    // Neither change may reach a menu that already exists: it keeps its conference item although
    // the switch is now off.
    JTProfile::shareInstance()->setcorpSwitches(kSwitchOff);
    menu->show();
    clock->runFor(1);

    EXPECT_EQ(menu->backImageView()->image(), first);
    // The page was rgb(200, 0, 0) when the menu was made, so red is about 0.78 and blue near 0; a
    // picture taken anew would have the two the other way round.
    EXPECT_GT(menu->backImageView()->image()->pixelColor(100, 500).red, 0.6);
    EXPECT_LT(menu->backImageView()->image()->pixelColor(100, 500).blue, 0.2);
    ASSERT_TRUE(menu->teleconferenceBtn());
    EXPECT_TRUE(ui::drive::isShown(*menu->teleconferenceBtn()));
}

}  // namespace
