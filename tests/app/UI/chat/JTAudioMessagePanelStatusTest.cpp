// The hold-to-talk panel's status machine on the virtual clock, without views: the long press,
// releases, taps on send and cancel, drags past or inside the threshold, and taps outside the
// quarter disc, each checked against what the delegate heard and what the panel showed.
#include "app/UI/chat/JTAudioMessagePanelStatus.h"

#include "tests/support/TestClock.h"

#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Status = JTAudioMessagePanelStatus;
namespace geometry = JTAudioMessagePanelGeometry;

// Short names let a whole sequence of calls be compared as a list of strings. The final return is
// reached only by a value outside the enum.
std::string nameOf(JTAudioPanelEvent e)
{
    switch (e) {
    case JTAudioPanelEvent::TriggerFailure:
        return "triggerFailure";
    case JTAudioPanelEvent::DidStart:
        return "didStart";
    case JTAudioPanelEvent::DidFinish:
        return "didFinish";
    case JTAudioPanelEvent::WillSend:
        return "willSend";
    case JTAudioPanelEvent::WillCancel:
        return "willCancel";
    case JTAudioPanelEvent::DidChangeAreaSize:
        return "area";
    case JTAudioPanelEvent::DidPlay:
        return "didPlay";
    case JTAudioPanelEvent::DidPause:
        return "didPause";
    }
    return "?";
}

// The prefix keeps looks apart from events when both stand in the same list.
std::string nameOf(JTAudioPanelLook look)
{
    switch (look) {
    case JTAudioPanelLook::Idle:
        return "look:idle";
    case JTAudioPanelLook::Recording:
        return "look:recording";
    case JTAudioPanelLook::Playing:
        return "look:playing";
    case JTAudioPanelLook::ReadyToPlay:
        return "look:ready";
    }
    return "?";
}

// Records every call of the machine in order; events bare, looks and the rest prefixed.
class FakeHost : public Status::Host {
public:
    // The answer to shouldBeginTrack(); with false a press on the microphone does not arm the long
    // press.
    bool begin = true;
    bool refused = false;
    // Holds the events too, mixed with looks, highlights and size changes, so a test can check
    // whether the look changed before or after the delegate heard.
    std::vector<std::string> calls;
    std::vector<std::string> events;  // the delegate's part only
    bool expanded = false;

    bool shouldBeginTrack() override { return begin; }
    void report(JTAudioPanelEvent e) override
    {
        calls.push_back(nameOf(e));
        events.push_back(nameOf(e));
    }
    bool isMicrophoneRefused() override { return refused; }
    void showPermissionAlert() override { calls.push_back("alert"); }
    void showLook(JTAudioPanelLook look) override { calls.push_back(nameOf(look)); }
    void setHighlighted(JTAudioPanelButton b, bool on) override
    {
        // Indexed by the enum's integer value, so this order must match JTAudioPanelButton;
        // reordering the enum would mislabel the highlights or read past the array.
        const char* names[] = { "none", "mike", "send", "cancel" };
        calls.push_back(std::string(on ? "light:" : "dim:") + names[int(b)]);
    }
    void setExpanded(bool e) override
    {
        // Keeps the last state asked for, so that a test can tell that a drag ended shrunk without
        // searching the calls.
        expanded = e;
        calls.push_back(e ? "expand" : "shrink");
    }
};

// Drives the machine through its touch and pan methods and moves time by hand. The virtual clock
// must be the shared one before the first touch, because the long press runs on it, and it is
// taken out again after each test.
class JTAudioMessagePanelStatusTest : public testing::Test {
protected:
    void SetUp() override { foundation::Clock::setShared(clock); }
    void TearDown() override { foundation::Clock::setShared(nullptr); }

    // Holds the microphone past the long press: recording.
    void startRecording()
    {
        machine.touchDownMike();
        clock->runFor(0.61);
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in that test may just follow from this one.
        ASSERT_EQ(machine.status(), Status::kRecording);
        // Drops the "look:recording" and "didStart" of the start, so that tests compare only what
        // follows.
        host.calls.clear();
        host.events.clear();
    }
    // The finger at (dx, dy) from the bottom-right corner of the 160 × 160 panel.
    static ui::Point fromCorner(double dx, double dy) { return { 160 - dx, 160 - dy }; }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    FakeHost host;
    // Declared after the host because it is constructed with it; members die in reverse order, so
    // the machine goes first and its host is still there.
    Status machine { host, { 160, 160 } };
};

// frame() puts the disc centre (130, 130) on the given point: 353 - 130 = 223 and 30 - 130 = -100.
// The true argument moves the cancel and send centres 10 points outwards, from 55 to 45. Of the
// points outside the disc, (5, 5) is about 219 from the bottom-right corner, farther than the side
// of 160, while (170, 150) is close to that corner but past the right edge.
TEST_F(JTAudioMessagePanelStatusTest, GeometryOfTheChatsPanel)
{
    const ui::Size size { 160, 160 };
    EXPECT_EQ(geometry::frame(size, { 353, 30 }), (ui::Rect { 223, -100, 160, 160 }));
    EXPECT_EQ(geometry::mikeFrame(size), (ui::Rect { 108, 108, 45, 45 }));
    EXPECT_EQ(geometry::cancelFrame(size), (ui::Rect { 40, 116, 30, 30 }));
    EXPECT_EQ(geometry::sendFrame(size), (ui::Rect { 116, 40, 30, 30 }));
    EXPECT_EQ(geometry::originRadius(size), 100);
    EXPECT_EQ(geometry::discCenter(size), (ui::Point { 130, 130 }));
    EXPECT_EQ(geometry::cancelCenterX(false), 55);
    EXPECT_EQ(geometry::cancelCenterX(true), 45);
    EXPECT_EQ(geometry::sendCenterY(true), 45);
    EXPECT_TRUE(geometry::isInQuarterDisc(size, { 10, 150 }));
    EXPECT_FALSE(geometry::isInQuarterDisc(size, { 5, 5 }));
    EXPECT_FALSE(geometry::isInQuarterDisc(size, { 170, 150 }));
}

// The two runs bracket the threshold: at 0.59 seconds the press is still pending, at 0.61 it has
// fired.
TEST_F(JTAudioMessagePanelStatusTest, LongPressStartsTheRecordingAfterSixTenths)
{
    machine.touchDownMike();
    EXPECT_EQ(machine.latestButton(), JTAudioPanelButton::Mike);
    clock->runFor(0.59);
    EXPECT_EQ(machine.status(), Status::kIdle);
    EXPECT_TRUE(machine.isLongPressPending());
    clock->runFor(0.02);
    EXPECT_EQ(machine.status(), Status::kRecording);
    EXPECT_TRUE(machine.isBegin());
    EXPECT_FALSE(machine.isLongPressPending());
    EXPECT_EQ(host.calls, (std::vector<std::string> { "look:recording", "didStart" }));
    // The repeating timer was invalidated at its first firing: nothing more later.
    clock->runFor(5);
    EXPECT_EQ(host.events, (std::vector<std::string> { "didStart" }));
}

TEST_F(JTAudioMessagePanelStatusTest, ShortPressIsATriggerFailure)
{
    machine.touchDownMike();
    clock->runFor(0.3);
    machine.touchUpMike();
    // Runs well past the 0.6 seconds to show that the release disarmed the long press as well as
    // reporting the failure.
    clock->runFor(2);
    EXPECT_EQ(host.events, (std::vector<std::string> { "triggerFailure" }));
    EXPECT_EQ(machine.status(), Status::kIdle);
    EXPECT_EQ(machine.latestButton(), JTAudioPanelButton::None);
}

// Moving the finger disarms the pending long press. As no recording began, the drag then lights
// nothing, and its end reports neither a trigger failure nor a cancel.
TEST_F(JTAudioMessagePanelStatusTest, PressThatMovesFirstStartsNothing)
{
    machine.touchDownMike();
    clock->runFor(0.2);
    machine.panChanged(fromCorner(40, 60));
    clock->runFor(1);
    machine.panEnded(fromCorner(40, 80));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(machine.status(), Status::kIdle);
}

// The two refusals differ. When the host declines the press, no timer is armed and nothing is
// called; when the microphone is refused, the alert takes the place of the recording look and
// "didStart", and the machine stays idle.
TEST_F(JTAudioMessagePanelStatusTest, RefusedPressAndRefusedMicrophone)
{
    host.begin = false;
    machine.touchDownMike();
    clock->runFor(1);
    EXPECT_FALSE(machine.isLongPressPending());
    EXPECT_TRUE(host.calls.empty());

    host.begin = true;
    host.refused = true;
    machine.touchDownMike();
    clock->runFor(1);
    EXPECT_EQ(host.calls, (std::vector<std::string> { "alert" }));
    EXPECT_EQ(machine.status(), Status::kIdle);
    EXPECT_FALSE(machine.isBegin());
}

// The release acts on the status it finds: recording becomes recorded, recorded becomes playing,
// and playing goes back to recorded. Touching down changes none of these.
TEST_F(JTAudioMessagePanelStatusTest, ReleaseThenTapsPlayPauseAndPlay)
{
    startRecording();
    machine.touchUpMike();
    EXPECT_EQ(machine.status(), Status::kRecorded);
    machine.touchDownMike();
    machine.touchUpMike();
    EXPECT_EQ(machine.status(), Status::kPlaying);
    machine.touchDownMike();
    machine.touchUpMike();
    EXPECT_EQ(machine.status(), Status::kRecorded);
    machine.touchDownMike();
    machine.touchUpMike();
    EXPECT_EQ(
        host.events, (std::vector<std::string> { "didFinish", "didPlay", "didPause", "didPlay" }));
    // The look changes before the delegate hears of it: "look:ready" precedes "didFinish", and
    // "didPlay" is the very last call.
    EXPECT_EQ(host.calls.front(), "look:ready");
    EXPECT_EQ(host.calls.back(), "didPlay");
    // Each tap's touch-down re-arms the long press; its release disarms it before it fires.
    clock->runFor(2);
    EXPECT_EQ(host.events.size(), 4U);
}

// Drags from the microphone: first inside the threshold, then to the end point.
struct DragCase {
    const char* name;
    double dx, dy;  // the end point, from the bottom-right corner
    bool recorded;  // released once before the drag (status 3) rather than still recording
    // Events only, without looks or highlights. Each "area" stands for one change between shrunk
    // and expanded, or a shrink asked for again.
    std::vector<std::string> events;
    // The status after the drag: 0 idle, 2 playing, 3 recorded.
    unsigned status;
};

class JTAudioMessagePanelDragTest : public JTAudioMessagePanelStatusTest,
                                    public testing::WithParamInterface<DragCase> { };

// A drag out reports three area changes: the shrink at the inside point, the expand on crossing
// the threshold and the shrink at the end. A drag that stays inside skips the expand and so
// reports two.
TEST_P(JTAudioMessagePanelDragTest, EndOfTheDragDecides)
{
    const DragCase& c = GetParam();
    startRecording();
    if (c.recorded) {
        machine.touchUpMike();
        // Removes the "didFinish" of the early release, which is set-up here and not part of the
        // drag.
        host.events.clear();
    }
    // About 42 points from the corner, so well inside the threshold of 90.
    machine.panChanged(fromCorner(30, 30));
    machine.panChanged(fromCorner(c.dx, c.dy));
    machine.panEnded(fromCorner(c.dx, c.dy));
    EXPECT_EQ(host.events, c.events);
    EXPECT_EQ(machine.status(), c.status);
    EXPECT_FALSE(host.expanded);
    EXPECT_EQ(machine.latestButton(), JTAudioPanelButton::None);
}

// The distance from the corner decides whether the drag is out, and then dx < dy picks send. (54,
// 71) is about 89.2 away and stays in; (54, 72) is exactly 90 and counts as out. (70, 70) is about
// 99 away with dx equal to dy, so the tie goes to cancel.
INSTANTIATE_TEST_SUITE_P(, JTAudioMessagePanelDragTest,
    testing::Values(
        // 100 above and 20 left of the corner: D 101.98 ≥ 90 and dx < dy.
        DragCase { "UpLeftSends", 20, 100, false, { "area", "area", "area", "willSend" }, 0 },
        DragCase { "LeftCancels", 100, 20, false, { "area", "area", "area", "willCancel" }, 0 },
        DragCase { "DiagonalCancels", 70, 70, false, { "area", "area", "area", "willCancel" }, 0 },
        // 60 points from the corner: inside the threshold, the recording stops.
        DragCase {
            "SixtyFromTheCornerFinishes", 36, 48, false, { "area", "area", "didFinish" }, 3 },
        // Released before: nothing was lit, so only the end's shrink reports.
        DragCase { "InsideWhenRecordedPlays", 36, 48, true, { "area", "didPlay" }, 2 },
        DragCase { "JustShortOfNinetyStays", 54, 71, false, { "area", "area", "didFinish" }, 3 },
        DragCase {
            "NinetyExactlyIsOut", 54, 72, false, { "area", "area", "area", "willSend" }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Going from one target to the other only swaps the highlight. The panel is already expanded by
// then, so the last move adds "dim:send" and "light:cancel" but no size change.
TEST_F(JTAudioMessagePanelStatusTest, DragHighlightsTheTargetAndExpandsOnce)
{
    startRecording();
    machine.panChanged(fromCorner(30, 30));  // inside: shrink from the microphone
    machine.panChanged(fromCorner(20, 100));  // out towards send: expand
    EXPECT_TRUE(host.expanded);
    EXPECT_EQ(machine.latestButton(), JTAudioPanelButton::Send);
    machine.panChanged(fromCorner(100, 20));  // over to cancel: no second expand
    EXPECT_EQ(machine.latestButton(), JTAudioPanelButton::Cancel);
    EXPECT_EQ(host.calls,
        (std::vector<std::string> { "dim:mike", "shrink", "area", "light:send", "expand", "area",
            "dim:send", "light:cancel" }));
}

// Here the idle look comes before the event, the opposite of a touch that ends outside the disc.
// Both rounds use the same machine, so the second also shows that a new recording can start after
// a send.
TEST_F(JTAudioMessagePanelStatusTest, SendAndCancelButtonsEndFirst)
{
    struct Case {
        const char* name;
        void (Status::*tap)();
        std::string event;
    };
    for (const Case& c : { Case { "send", &Status::touchUpSend, "willSend" },
             Case { "cancel", &Status::touchUpCancel, "willCancel" } }) {
        SCOPED_TRACE(c.name);
        startRecording();
        (machine.*c.tap)();
        EXPECT_EQ(host.calls, (std::vector<std::string> { "look:idle", c.event }));
        EXPECT_EQ(machine.status(), Status::kIdle);
        EXPECT_FALSE(machine.isBegin());
    }
    // Not begun: nothing.
    host.calls.clear();
    machine.touchUpSend();
    machine.touchUpCancel();
    EXPECT_TRUE(host.calls.empty());
}

// The point (5, 5) lies within the square panel but outside the disc, and still cancels. (100,
// 100) is about 85 points from the corner, inside the disc, and leaves the recording running. On a
// cancel the delegate hears first and the look follows.
TEST_F(JTAudioMessagePanelStatusTest, TouchEndingOutsideTheQuarterDiscCancels)
{
    struct Case {
        const char* name;
        ui::Point at;
        bool cancels;
    };
    for (const Case& c : { Case { "AboveThePanel", { 50, -200 }, true },
             Case { "InTheTopLeftCorner", { 5, 5 }, true },
             Case { "InsideTheQuarterDisc", { 100, 100 }, false } }) {
        SCOPED_TRACE(c.name);
        startRecording();
        machine.touchEndedOnPanel(c.at);
        if (c.cancels) {
            EXPECT_EQ(host.calls, (std::vector<std::string> { "willCancel", "look:idle" }));
            EXPECT_EQ(machine.status(), Status::kIdle);
        } else {
            EXPECT_TRUE(host.calls.empty());
            EXPECT_EQ(machine.status(), Status::kRecording);
            machine.end();
        }
    }
}

// finishPlaying() during a recording moves to recorded without a "didFinish". The finger is still
// down, so its release then counts as a tap on a finished recording and plays it.
TEST_F(JTAudioMessagePanelStatusTest, TimeLimitWhileHeldThenReleasePlays)
{
    startRecording();
    machine.finishPlaying();  // the owner's time limit
    EXPECT_EQ(machine.status(), Status::kRecorded);
    machine.touchUpMike();
    EXPECT_EQ(host.events, (std::vector<std::string> { "didPlay" }));
}

// Acts only while recording, so a second call cannot report "didFinish" twice. Unlike
// finishPlaying() in the test above, it does tell the delegate.
TEST_F(JTAudioMessagePanelStatusTest, FinishRecordingActsLikeARelease)
{
    machine.finishRecording();  // idle: nothing
    EXPECT_TRUE(host.calls.empty());
    startRecording();
    machine.finishRecording();
    EXPECT_EQ(host.calls, (std::vector<std::string> { "look:ready", "didFinish" }));
    EXPECT_EQ(machine.status(), Status::kRecorded);
    machine.finishRecording();  // already recorded: nothing more
    EXPECT_EQ(host.events.size(), 1U);
}

TEST_F(JTAudioMessagePanelStatusTest, DyingMachineLeavesNoTimerBehind)
{
    // Declared outside the inner scope so that it is still alive to record a call made after the
    // machine is gone.
    FakeHost outliving;
    {
        Status shortLived(outliving, { 160, 160 });
        // Arms the long press; the scope closes before the clock moves, so the machine dies with
        // the press still pending.
        shortLived.touchDownMike();
    }
    clock->runFor(2);
    // A long press fired after the machine died would have started a recording here.
    EXPECT_TRUE(outliving.calls.empty());
}

}  // namespace
