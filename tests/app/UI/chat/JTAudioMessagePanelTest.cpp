// The hold-to-talk panel as a view: its frames around the anchor, the pictures of each state
// (all drawn, none a placeholder), the hit-test rule that lets touches pass while idle and
// catches every touch outside the quarter disc while recording, and its delegate calls.
#include "app/UI/chat/JTAudioMessagePanel.h"

#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/DiscView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chattest {
namespace {

// Writes each call into `calls` under a short name, so a test can compare the whole sequence at
// once, order and repeats included.
class Owner : public AudioPanelDelegate {
public:
    std::optional<bool> audioPanelShouldBeginTrack(JTAudioMessagePanel&) override
    {
        calls.push_back("shouldBegin");
        return answer;
    }
    void audioPanelTriggerFailure(JTAudioMessagePanel&) override { calls.push_back("failure"); }
    void audioPanelDidStart(JTAudioMessagePanel&) override { calls.push_back("start"); }
    void audioPanelDidFinish(JTAudioMessagePanel&) override { calls.push_back("finish"); }
    void audioPanelWillSend(JTAudioMessagePanel&) override { calls.push_back("send"); }
    void audioPanelWillCancel(JTAudioMessagePanel&) override { calls.push_back("cancel"); }
    void audioPanelDidChangeAreaSize(JTAudioMessagePanel&, ui::Size size) override
    {
        calls.push_back(
            "area:" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    }
    void audioPanelDidPlay(JTAudioMessagePanel&) override { calls.push_back("play"); }
    void audioPanelDidPause(JTAudioMessagePanel&) override { calls.push_back("pause"); }

    std::optional<bool> answer;
    std::vector<std::string> calls;
};

// Every test starts from an idle panel at the anchor (353, 30), with recording already permitted,
// so no permission question stands between a press and a recording.
class JTAudioMessagePanelTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        panel = JTAudioMessagePanel::create({ 160, 160 }, { 353, 30 });
        panel->setDelegate(owner);
    }
    void TearDown() override
    {
        // A test may end while the panel still records, as the dimming test does, so the panel
        // goes first, before the audio session and the base fixture are torn down.
        panel.reset();
        device::AudioSession::resetShared();
        ChatTest::TearDown();
    }
    // Brings the panel from idle into recording. The touch alone is not enough: a long press on
    // the test clock starts it, and 0.7 seconds is past its delay. A failed ASSERT leaves only
    // this helper, not the calling test.
    void startRecording()
    {
        panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
        clock_->runFor(0.7);
        ASSERT_TRUE(panel->isBegin());
    }
    [[nodiscard]] std::pair<std::string, std::string> mikeImages() const
    {
        auto& mike = *panel->mikeBtn();
        return { mike.imageForState(ui::ControlState::Normal)->name(),
            mike.imageForState(ui::ControlState::Highlighted)->name() };
    }

    // The panel does not keep its delegate alive; DelegateCallsAndRefusal drops this pointer to
    // leave the panel without one.
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<JTAudioMessagePanel> panel;
};

TEST_F(JTAudioMessagePanelTest, LaidOutAroundTheAnchor)
{
    // The disc centre, (130, 130) in the panel, lies on the anchor, so the origin is the anchor
    // less 130 on each axis: 353 - 130 = 223 and 30 - 130 = -100. That puts 100 of the 160 points
    // above the parent's top edge.
    EXPECT_EQ(panel->frame(), (ui::Rect { 223, -100, 160, 160 }));
    EXPECT_EQ(panel->originFrame(), panel->frame());
    EXPECT_TRUE(panel->clipsToBounds());
    EXPECT_EQ(panel->mikeBtn()->frame(), (ui::Rect { 108, 108, 45, 45 }));
    EXPECT_EQ(panel->cancelBtn()->frame(), (ui::Rect { 40, 116, 30, 30 }));
    EXPECT_EQ(panel->sendBtn()->frame(), (ui::Rect { 116, 40, 30, 30 }));
    EXPECT_EQ(panel->backLayer()->discCenter(), (ui::Point { 130, 130 }));
    EXPECT_EQ(panel->backLayer()->radius(), 100);
    EXPECT_EQ(panel->xAreaSize(), 130);
    EXPECT_EQ(panel->yAreaSize(), 130);
    EXPECT_TRUE(panel->backLayer()->isHidden());
    EXPECT_TRUE(panel->cancelBtn()->isHidden());
    EXPECT_TRUE(panel->sendBtn()->isHidden());

    panel->setAnchor({ 300, 40 });
    // A new anchor moves the frame by the same rule (300 - 130 = 170, 40 - 130 = -90), while
    // originFrame keeps the frame from creation.
    EXPECT_EQ(panel->frame(), (ui::Rect { 170, -90, 160, 160 }));
    EXPECT_EQ(panel->originFrame(), (ui::Rect { 223, -100, 160, 160 }));
}

TEST_F(JTAudioMessagePanelTest, PicturesOfEachState)
{
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(mikeImages(), (Pair { "icon_voice", "voice_press" }));
    // From here one recording goes through its states in order: recording, recorded, playing, then
    // idle again through end(). Each picture check rests on the events before it, so the steps
    // cannot be swapped.
    startRecording();
    // No pressed picture while recording: the stop picture stays.
    EXPECT_EQ(mikeImages(), (Pair { "停止按钮", "停止按钮" }));
    EXPECT_FALSE(panel->backLayer()->isHidden());
    EXPECT_FALSE(panel->sendBtn()->isHidden());
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(mikeImages(), (Pair { "voice_play_nm", "voice_play_pre" }));
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(mikeImages(), (Pair { "暂停", "暂停press" }));
    panel->end();
    EXPECT_EQ(mikeImages(), (Pair { "icon_voice", "voice_press" }));
    EXPECT_TRUE(panel->backLayer()->isHidden());
    // Every picture of the panel is drawn, none is the placeholder.
    for (const char* name : { "icon_voice", "voice_press", "停止按钮", "暂停", "暂停press",
             "voice_play_nm", "voice_play_pre", "voice_delete_nm", "voice_delete_pre",
             "voice_send_nm", "voice_send_pre" }) {
        SCOPED_TRACE(name);
        EXPECT_NE(ui::Image::namedIfExists(name), nullptr);
    }
}

// Held while recording, the stop button (it has no pressed picture) dims its round picture
// only: the disc around the picture, inside the button's square, keeps its colour.
TEST_F(JTAudioMessagePanelTest, HeldStopButtonDimsItsPictureNotItsSquare)
{
    startRecording();
    auto& mike = *panel->mikeBtn();
    const ui::Rect f = mike.frame();
    // Sets the highlight itself before it draws, so no call depends on the one before and the two
    // sides of a comparison may be evaluated in either order. Points are doubled to pixels because
    // the panel is drawn at scale 2.
    auto pixel = [&](bool held, ui::Point p) {
        mike.setHighlighted(held);
        auto picture = ui::Renderer::renderImage(*panel, 2.0);
        return picture->pixelColor(int(p.x * 2), int(p.y * 2));
    };
    // One point inside the button's top left corner, (109, 109) in the panel. That is about 30
    // points from the disc centre, well within the radius of 100, so the disc lies under it.
    const ui::Point corner { f.x() + 1, f.y() + 1 };
    const ui::Point centre { f.midX(), f.midY() };
    EXPECT_EQ(pixel(true, corner), pixel(false, corner));
    EXPECT_NE(pixel(true, centre), pixel(false, centre));
}

TEST_F(JTAudioMessagePanelTest, HitTestPassesThroughWhileIdleAndCatchesAllWhileRecording)
{
    struct Case {
        const char* name;
        ui::Point at;  // panel coordinates
        std::string idle;  // "", "mike", "panel", "send", "cancel"
        std::string recording;
    };
    // The button points are the centres of their frames: {116, 40, 30, 30} gives (131, 55). (100,
    // 100) is about 42 points from the disc centre, on the disc but off the buttons; (3, 3) is
    // about 180 away, past the radius of 100. The last two lie outside the panel's 160 x 160
    // bounds, where a plain bounds check would miss them.
    const std::vector<Case> cases = {
        { "OnTheMicrophone", { 130, 130 }, "mike", "mike" },
        { "OnTheSendButton", { 131, 55 }, "", "send" },
        { "OnTheCancelButton", { 55, 131 }, "", "cancel" },
        { "OnTheDiscElsewhere", { 100, 100 }, "", "panel" },
        { "TopLeftCornerOutsideTheQuarterDisc", { 3, 3 }, "", "panel" },
        { "FarAboveThePanel", { 50, -400 }, "", "panel" },
        { "LeftOfThePanel", { -200, 150 }, "", "panel" },
    };
    // A hit on a view inside a button counts as that button. "other" matches no expectation, so an
    // unexpected subview fails the case instead of passing as the panel.
    auto nameOf = [this](const std::shared_ptr<ui::View>& v) -> std::string {
        if (!v)
            return "";
        if (v == panel->mikeBtn() || v->isDescendantOf(panel->mikeBtn().get()))
            return "mike";
        if (v == panel->sendBtn() || v->isDescendantOf(panel->sendBtn().get()))
            return "send";
        if (v == panel->cancelBtn() || v->isDescendantOf(panel->cancelBtn().get()))
            return "cancel";
        return v == panel ? "panel" : "other";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameOf(panel->hitTest(c.at)), c.idle);
    }
    startRecording();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameOf(panel->hitTest(c.at)), c.recording);
    }
}

TEST_F(JTAudioMessagePanelTest, DelegateCallsAndRefusal)
{
    owner->answer = false;
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    clock_->runFor(1);
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "shouldBegin" }));
    EXPECT_FALSE(panel->isBegin());

    owner->calls.clear();
    owner->answer = std::nullopt;  // not answered: the press goes on
    startRecording();
    panel->cancelBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // Cancelling is reported by the cancel call alone, with neither finish nor send beside it.
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "shouldBegin", "start", "cancel" }));

    // A panel whose owner is gone reports to no one and still works.
    owner.reset();
    startRecording();
    panel->sendBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(panel->isBegin());
}

// The owner is asked at touch down, so its one call is already noted when the panel goes. The long
// press is still pending on the clock at that moment; running past its delay must not report a
// start.
TEST_F(JTAudioMessagePanelTest, DeadPanelLeavesTheLongPressUnfired)
{
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    panel.reset();
    clock_->runFor(1);
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "shouldBegin" }));
}

}  // namespace
}  // namespace chattest
