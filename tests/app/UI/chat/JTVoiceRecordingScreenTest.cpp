// The recording screen (`orbalt --open chat-recording`) driven with touches on the window, as a
// user would: holds, releases, drags towards send and cancel, taps elsewhere; the indicator's
// label and colour along a long recording; and pictures of the recording, warning and review
// states at the three screen sizes under <build>/test-artifacts/chat-recording/.
#include "app/UI/chat/JTVoiceRecordingScreen.h"

#include "app/UI/chat/ChatScreens.h"
#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/common/Alert.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/DiscView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace chattest {
namespace {

// Drives the recording screen by touching its window while a virtual clock supplies the time, so a
// minute-long recording costs no real minute. The fixture prepares the shared audio session, input
// tone and wave state, then opens the screen. Its helpers turn panel points into window points and
// play out presses and drags there. Tests read the outcome from the panel's status, the recording
// controller's mode and the screen's list of sent recordings. One parameterised suite repeats a
// drag to different end points; another rebuilds the window at several sizes and saves pictures.
const ui::Color kRed = ui::Color::rgb(255, 0, 0);

class JTVoiceRecordingScreenTest : public ChatTest {
protected:
    // The session is reset before the permission is set, so the grant lands on the instance the
    // screen will use. open() comes last because the screen must find session, input and wave
    // state ready. A fatal failure inside it makes gtest skip the test body, so tests can use bar
    // without checking it.
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(330, 0.3));
        JTVoiceWaveShared::reset();
        open();
    }
    // Drops the fixture's own references to the screen and bar before resetting the shared audio
    // and wave state, and leaves the base class for last, the reverse of SetUp.
    void TearDown() override
    {
        Alert::dismissLoadingView();
        screen.reset();
        bar.reset();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        JTVoiceWaveShared::reset();
        ChatTest::TearDown();
    }
    void open()
    {
        screen = std::make_shared<JTVoiceRecordingViewController>();
        window->setRootViewController(screen);
        // Layout is forced here because the helpers convert panel points through the views'
        // frames, which must be in place before the first touch.
        window->layoutIfNeeded();
        bar = screen->bar();
        ASSERT_NE(bar, nullptr);
    }
    // A point of the panel (its coordinates) in the window.
    [[nodiscard]] ui::Point inWindow(ui::Point panelPoint) const
    {
        // A null target means window coordinates, the ones the window's touch calls take.
        return bar->audioBtn()->convertPointTo(panelPoint, nullptr);
    }
    [[nodiscard]] ui::Point mike() const { return inWindow(bar->audioBtn()->mikeBtn()->center()); }
    // (dx, dy) from the panel's bottom-right corner, in the window.
    [[nodiscard]] ui::Point fromCorner(double dx, double dy) const
    {
        // The panel's corner is taken at (160, 160) in its own coordinates, and dx and dy count
        // left and up from it. fromCorner(20, 100) is therefore the panel point (140, 60).
        return inWindow({ 160 - dx, 160 - dy });
    }
    // The length of the press decides its meaning. The first 0.6 seconds go to the long press, so
    // hold(3.4) records 2.8 seconds, while hold(0.1) counts as a plain press on the microphone.
    void hold(double seconds)
    {
        window->touchDown(1, mike());
        clock_->runFor(seconds);
        window->touchUp(1, mike());
    }
    // Moves the held finger to `to` in steps, the pan seeing each.
    void dragTo(ui::Point to, int steps = 6)
    {
        // The start is read once, before the first move, because the panel can change size under
        // the finger and a fresh reading would bend the path.
        ui::Point from = mike();
        for (int i = 1; i <= steps; ++i) {
            // The last step has t = 1 and so ends on the target itself. Six steps of 0.02 seconds
            // also add 0.12 seconds to a running recording.
            double t = double(i) / steps;
            window->touchMove(1, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
            clock_->runFor(0.02);
        }
    }
    // Gives an empty string while there is no indicator, which is the case until a recording has
    // started.
    [[nodiscard]] std::string label() const
    {
        auto indicator = bar->audioIndicator();
        return indicator ? indicator->timeLb()->text() : std::string();
    }
    [[nodiscard]] std::string toast() const
    {
        auto l = Alert::labelView();
        return l ? l->text() : std::string();
    }

    std::shared_ptr<JTVoiceRecordingViewController> screen;
    std::shared_ptr<JTChatToolbar> bar;
};

TEST_F(JTVoiceRecordingScreenTest, RegisteredToOpenOnItsOwn)
{
    ScreenRegistry registry;
    registerChatScreens(registry);
    const ScreenEntry* entry = registry.find("chat-recording");
    ASSERT_NE(entry, nullptr);
    // A second window is used because the fixture's own already shows this screen and would pass
    // the check without the registry doing anything.
    auto other = std::make_shared<ui::Window>();
    entry->open(*other);
    ASSERT_NE(
        std::dynamic_pointer_cast<JTVoiceRecordingViewController>(other->rootViewController()),
        nullptr);
}

TEST_F(JTVoiceRecordingScreenTest, HoldReleasePlayAndSendWithTouches)
{
    hold(3.4);
    auto controller = bar->recording();
    // 3.4 seconds held less the 0.6 of the long press leaves 2.8 recorded.
    EXPECT_NEAR(controller->time4Audio(), 2.8, 1e-6);
    EXPECT_EQ(bar->audioBtn()->status(), 3U);
    EXPECT_FALSE(bar->audioBtn()->backLayer()->isHidden());
    // In review, short presses on the same button switch between playing (status 2) and paused
    // (status 3). About 0.7 seconds pass from the first press to the end of the second, well
    // inside the 2.8-second clip, so status 3 here comes from the pause and not from reaching the
    // end.
    hold(0.1);  // play
    EXPECT_EQ(bar->audioBtn()->status(), 2U);
    ASSERT_NE(controller->audioPlayer(), nullptr);
    clock_->runFor(0.5);
    hold(0.1);  // pause
    EXPECT_EQ(bar->audioBtn()->status(), 3U);
    EXPECT_FALSE(controller->audioPlayer()->isPlaying());
    hold(0.1);  // play on
    EXPECT_TRUE(controller->audioPlayer()->isPlaying());
    // The send button lies on the disc, inside the quarter disc.
    auto send = bar->audioBtn()->sendBtn();
    const ui::Point sendAt = send->convertPointTo(
        { send->bounds().width() / 2, send->bounds().height() / 2 }, nullptr);
    ui::drive::tapAt(*window, sendAt);
    ASSERT_EQ(screen->sent().size(), 1U);
    // Mode 1 means the controller is idle again. It is 0 while a recording is under way or waiting
    // for review.
    EXPECT_EQ(bar->recording()->mode(), 1U);
    EXPECT_TRUE(bar->audioBtn()->backLayer()->isHidden());
}

struct DragCase {
    const char* name;
    // Distances left and up from the panel's bottom-right corner, as fromCorner() takes them.
    double dx, dy;
    bool released;  // a finger lifted before, so the drag starts from review
    unsigned status;  // the panel after the drag
    std::size_t sent;
    // The controller afterwards: 1 when the drag sent or cancelled the recording, 0 when it is
    // still there to review or play.
    unsigned mode;
};

// gtest finds this overload by argument lookup and prints the case's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class JTVoiceRecordingDragTest : public JTVoiceRecordingScreenTest,
                                 public testing::WithParamInterface<DragCase> { };

TEST_P(JTVoiceRecordingDragTest, DragFromTheMicrophone)
{
    const DragCase& c = GetParam();
    // From review, the second press lasts 0.1 seconds plus 0.12 of dragging, too short for another
    // long press. Otherwise the finger stays down from the start and 2.0 of the 2.6 seconds are
    // recorded before the drag.
    if (c.released) {
        hold(2.6);
        window->touchDown(1, mike());
        clock_->runFor(0.1);
    } else {
        window->touchDown(1, mike());
        clock_->runFor(2.6);
    }
    dragTo(fromCorner(c.dx, c.dy));
    // The finger lifts where the drag ended, since the place of release decides between sending,
    // cancelling and staying in review.
    window->touchUp(1, fromCorner(c.dx, c.dy));
    EXPECT_EQ(bar->audioBtn()->status(), c.status);
    EXPECT_EQ(screen->sent().size(), c.sent);
    EXPECT_EQ(bar->recording()->mode(), c.mode);
    // Every drag ends shrunk: the indicator back at 375 − 130.
    EXPECT_EQ(bar->audioIndicator()->xBoundary4Content(), 245);
}

// (20, 100) and (100, 20) mirror each other about 102 points from the corner, so direction alone
// separates sending from cancelling. (36, 48) is exactly 60 away, as 36² + 48² = 60², and there a
// release counts as an ordinary one: it finishes a running recording or plays one in review.
INSTANTIATE_TEST_SUITE_P(, JTVoiceRecordingDragTest,
    testing::Values(DragCase { "UpLeftSends", 20, 100, false, 0, 1, 1 },
        DragCase { "LeftCancels", 100, 20, false, 0, 0, 1 },
        DragCase { "SixtyFromTheCornerFinishes", 36, 48, false, 3, 0, 0 },
        DragCase { "SixtyFromTheCornerInReviewPlays", 36, 48, true, 2, 0, 0 },
        DragCase { "UpLeftInReviewSends", 20, 100, true, 0, 1, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTVoiceRecordingScreenTest, MoveBeforeTheLongPressStartsNothing)
{
    window->touchDown(1, mike());
    // 0.2 seconds is short of the 0.6 the long press needs, so the move makes it fail. Staying
    // down for two more seconds must not revive it, and the release must not bring up the tap hint
    // either.
    clock_->runFor(0.2);
    dragTo(fromCorner(20, 100));
    clock_->runFor(2);
    window->touchUp(1, fromCorner(20, 100));
    clock_->runFor(1);
    EXPECT_EQ(bar->audioBtn()->status(), 0U);
    EXPECT_EQ(bar->audioIndicator(), nullptr);
    EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
    EXPECT_TRUE(screen->sent().empty());
}

TEST_F(JTVoiceRecordingScreenTest, DraggingOutExpandsThenShrinksOnTheWay)
{
    window->touchDown(1, mike());
    clock_->runFor(2);
    dragTo(fromCorner(20, 100));
    auto panel = bar->audioBtn();
    EXPECT_TRUE(panel->sendBtn()->isHighlighted());
    EXPECT_EQ(panel->xAreaSize(), 140);
    EXPECT_EQ(panel->sendBtn()->center().y, 45);
    // The panel's area and the indicator's content share the 375-point width: 140 + 235 when
    // expanded, 130 + 245 at rest. The disc's radius grows by the same 10 points.
    EXPECT_EQ(bar->audioIndicator()->xBoundary4Content(), 235);
    EXPECT_EQ(panel->backLayer()->radius(), 110);
    // One move back to about 42 points from the corner undoes the expansion while the finger is
    // still down, and lifting there leads to review instead of sending.
    window->touchMove(1, fromCorner(30, 30));
    EXPECT_FALSE(panel->sendBtn()->isHighlighted());
    EXPECT_EQ(panel->xAreaSize(), 130);
    EXPECT_EQ(panel->backLayer()->radius(), 100);
    window->touchUp(1, fromCorner(30, 30));
    EXPECT_EQ(panel->status(), 3U);
}

TEST_F(JTVoiceRecordingScreenTest, TapElsewhereWhileReviewingCancels)
{
    hold(2.6);
    ASSERT_EQ(bar->recording()->mode(), 0U);
    ui::drive::tapAt(*window, { 100, 200 });
    EXPECT_EQ(bar->recording()->mode(), 1U);
    EXPECT_EQ(bar->audioBtn()->status(), 0U);
    EXPECT_TRUE(screen->sent().empty());
    // Idle again: a tap on the page no longer reaches the panel.
    ui::drive::tapAt(*window, { 100, 200 });
    EXPECT_EQ(bar->audioBtn()->status(), 0U);
}

TEST_F(JTVoiceRecordingScreenTest, TapOnTheMicrophoneShowsTheHint)
{
    // 0.3 seconds ends before the long press fires, so the press counts as a tap and brings up the
    // hint.
    hold(0.3);
    EXPECT_TRUE(ui::drive::isShown(*bar->audioView()));
    EXPECT_EQ(bar->audioView()->text(), "轻按住来录音和发送音频");
    // The microphone is off while the hint shows: a second press does nothing.
    hold(0.3);
    EXPECT_TRUE(ui::drive::isShown(*bar->audioView()));
    clock_->runFor(0.8);
    EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
    EXPECT_TRUE(bar->audioBtn()->mikeBtn()->isEnabled());
}

TEST_F(JTVoiceRecordingScreenTest, LabelAndWarningAlongALongRecording)
{
    window->touchDown(1, mike());
    // Uses up the long press, so that the times below count recorded seconds.
    clock_->runFor(0.6);
    struct Step {
        double until;
        std::string text;
        bool red;
    };
    double now = 0;
    // Elapsed time is cut to whole seconds without padding, so 49.99 shows 0:49. From 50 seconds
    // the label turns red and counts down rounded up: at 50.01 there are 9.99 left, shown as 10,
    // and at 59.99 the last 0.01 still shows as 1.
    for (const Step& s : std::vector<Step> { { 7.01, "0:7", false }, { 49.99, "0:49", false },
             { 50.01, "还能录制10秒", true }, { 59.99, "还能录制1秒", true } }) {
        SCOPED_TRACE(s.text);
        clock_->runFor(s.until - now);
        now = s.until;
        EXPECT_EQ(label(), s.text);
        EXPECT_EQ(bar->audioIndicator()->timeLb()->textColor() == kRed, s.red);
    }
    // Reaches 60.01 seconds, past the limit, with the finger still down. The recording has already
    // finished by then, so the release acts as a press in review and starts playing, hence status
    // 2 and not 3.
    clock_->runFor(0.02);
    EXPECT_EQ(toast(), "最长录制60s");
    window->touchUp(1, mike());
    EXPECT_EQ(bar->audioBtn()->status(), 2U);
}

// Pictures ----------------------------------------------------------------------------------

class JTVoiceRecordingPictureTest : public JTVoiceRecordingScreenTest,
                                    public testing::WithParamInterface<ui::Size> {
protected:
    // Repeats the parent's steps instead of calling its SetUp, which would open the screen before
    // the size is set. The size must come first, then a new window, then open(). A step added to
    // the parent's SetUp has to be added here too.
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(330, 0.3));
        JTVoiceWaveShared::reset();
        ui::Screen::setSize(GetParam());
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        open();
    }
    void TearDown() override
    {
        // The screen size is shared and outlives the test. Other tests count on 375 points, for
        // instance in 375 − 130 = 245.
        ui::Screen::setSize({ 375, 667 });
        JTVoiceRecordingScreenTest::TearDown();
    }
    // Writes a file such as idle-375x667.png and checks only that rendering reports success; the
    // picture is not compared with anything.
    void save(const std::string& state)
    {
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "chat-recording";
        std::filesystem::create_directories(dir);
        char name[64];
        std::snprintf(name, sizeof name, "%s-%dx%d.png", state.c_str(), int(GetParam().width),
            int(GetParam().height));
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / name));
    }
};

TEST_P(JTVoiceRecordingPictureTest, IdleRecordingWarningAndReview)
{
    const double w = GetParam().width;
    save("idle");
    window->touchDown(1, mike());
    // 5.7 seconds less the long press is 5.1 recorded, which the label shows as 0:5.
    clock_->runFor(5.7);
    // The panel hangs from the bar's right, its disc reaching above the bar.
    auto panel = bar->audioBtn();
    // The panel reaches 8 points past the right edge of the screen, to 383 on a 375-point one.
    EXPECT_EQ(panel->frame().maxX(), w - 22 + 30);
    EXPECT_EQ(bar->audioIndicator()->frame(), (ui::Rect { 0, 10, w, 50 }));
    EXPECT_EQ(label(), "0:5");
    save("recording");
    // Now 52.1 seconds are recorded and 7.9 remain, rounded up to 8. The limit is not reached, so
    // the release below leads to review (status 3).
    clock_->runFor(47);
    EXPECT_EQ(label(), "还能录制8秒");
    save("warning");
    window->touchUp(1, mike());
    EXPECT_EQ(panel->status(), 3U);
    clock_->runFor(1.1);  // the toast of nothing has gone; the wave rests
    save("review");
}

INSTANTIATE_TEST_SUITE_P(, JTVoiceRecordingPictureTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) {
        return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
    });

}  // namespace
}  // namespace chattest
