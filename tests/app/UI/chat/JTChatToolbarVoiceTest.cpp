// The chat input bar's voice side, driven with touches on the window over the recorder and
// player stand-ins on the virtual clock: hold-to-talk handing the delegate its WAV, the short
// tap's hint, the too-short recording, the 60-second limit, leaving the foreground mid-recording,
// the swap of the text box and the hint, the mode-0 touch routing, and pictures of the bar in
// its voice states at the three screen sizes under <build>/test-artifacts/chat-toolbar-voice/.
#include "app/UI/chat/JTChatToolbar.h"

#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/common/Alert.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/app/UI/chat/JTChatToolbarSupport.h"

#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioRecorder.h"
#include "platform/device/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/DiscView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

// Names the conversation in three places that must agree: the folder files() reads, the session
// handed to the bar and the bar's sessionID. With different ids the recordings would land outside
// the folder the tests look in.
constexpr const char* kPeer = "10003_1001";

class JTChatToolbarVoiceTest : public ChatTest {
protected:
    // The base fixture comes first, since makeBar() needs its window and clock. Permission and the
    // input tone are set before a bar exists, so a long press can record at once. The bar is made
    // last, when its folder is there.
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.5));
        JTVoiceWaveShared::reset();
        auto folder = chatbubble::conversationFolder(kPeer);
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the dereference below is reached with a value or not at all.
        ASSERT_TRUE(folder);
        conversationFolder = *folder;
        // directory_iterator throws on a missing folder, and files() is also called where nothing
        // has been recorded, so the folder has to exist from the start.
        std::filesystem::create_directories(conversationFolder);
        makeBar();
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        bar.reset();
        screen.reset();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        JTVoiceWaveShared::reset();
        ChatTest::TearDown();
    }
    // The chat screen's bar at the foot of the screen; as the chat screen does, the session id
    // is set after the bar was made.
    void makeBar()
    {
        // The size is read at every call, so a bar made after Screen::setSize() fits the new
        // screen. At 375 × 667 the bar's frame is (0, 607, 375, 60).
        const ui::Size size = ui::Screen::size();
        bar = JTChatToolbar::create(
            { 0, size.height - 60, size.width, 60 }, screen, false, false, session(kPeer));
        bar->sessionID = kPeer;
        screen->attach(bar);
        window->addSubview(bar);
    }
    [[nodiscard]] ui::Point inWindow(const ui::View& view, ui::Point p) const
    {
        return view.convertPointTo(p, nullptr);
    }
    [[nodiscard]] ui::Point centerOf(const ui::View& view) const
    {
        return inWindow(view, { view.bounds().width() / 2, view.bounds().height() / 2 });
    }
    [[nodiscard]] ui::Point mike() const { return centerOf(*bar->audioBtn()->mikeBtn()); }
    // Presses and lifts one finger on the microphone, moving the virtual clock in between. The
    // long press uses up the first 0.6 s, so hold(0.6 + 2) leaves a recording of 2 s, while
    // hold(0.3) is just a tap.
    void hold(double seconds)
    {
        window->touchDown(1, mike());
        clock_->runFor(seconds);
        window->touchUp(1, mike());
    }
    void tapSend() { ui::drive::tapAt(*window, centerOf(*bar->audioBtn()->sendBtn())); }
    // Without a toast this gives an empty string, so a comparison with "" checks that no message
    // is up.
    [[nodiscard]] std::string toast() const
    {
        auto l = Alert::labelView();
        return l ? l->text() : std::string();
    }
    // Returns a snapshot, so a caller may delete the files while walking the result. The order of
    // directory_iterator is unspecified: sort before comparing more than one name.
    [[nodiscard]] std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(conversationFolder))
            names.push_back(e.path().filename().string());
        return names;
    }
    // A file that can't be opened gives -1, which fails the EXPECT_NEAR checks instead of
    // dereferencing a missing player.
    static double wavSeconds(const std::string& path)
    {
        auto player = device::AudioPlayer::createWithContentsOfFile(path);
        return player ? player.value()->duration() : -1;
    }
    [[nodiscard]] bool textBoxShown() const
    {
        return ui::drive::isShown(*bar->inputTextView())
            && ui::drive::isShown(*bar->inputBackView());
    }

    std::string conversationFolder;
    std::shared_ptr<FakeChatScreen> screen = std::make_shared<FakeChatScreen>();
    // The window holds a reference too, through addSubview. To destroy a bar in mid-test, take it
    // out of its superview and reset this pointer as well.
    std::shared_ptr<JTChatToolbar> bar;
};

// The frames are for the 375-wide screen. The panel's right edge is 223 + 160 = 383 = 353 + 30,
// which is 8 points past the bar, and its top is 100 above it. That is why the bar must not clip.
TEST_F(JTChatToolbarVoiceTest, FullBarCarriesTheHintAndThePanelTextOnlyNeither)
{
    ASSERT_TRUE(bar->audioBtn());
    ASSERT_TRUE(bar->audioView());
    EXPECT_EQ(bar->audioView()->frame(), (ui::Rect { 0, 1, 335, 59 }));
    EXPECT_EQ(bar->audioView()->text(), "轻按住来录音和发送音频");
    EXPECT_TRUE(bar->audioView()->isHidden());
    // 160 × 160 around (353, 30): the disc reaches above the bar; the panel is on top.
    EXPECT_EQ(bar->audioBtn()->frame(), (ui::Rect { 223, -100, 160, 160 }));
    EXPECT_EQ(bar->subviews().back(), bar->audioBtn());
    EXPECT_FALSE(bar->clipsToBounds());
    EXPECT_EQ(bar->audioIndicator(), nullptr);  // made at the first recording

    // The third argument makes the bar text only. It has no panel, hint or recording, so its
    // hitTest must cope with a null panel, and a point above its bounds hits nothing.
    auto textOnly = JTChatToolbar::create({ 0, 0, 375, 60 }, screen, true, false, session(kPeer));
    EXPECT_EQ(textOnly->audioBtn(), nullptr);
    EXPECT_EQ(textOnly->audioView(), nullptr);
    EXPECT_EQ(textOnly->recording(), nullptr);
    EXPECT_EQ(textOnly->mode(), 1U);
    EXPECT_EQ(textOnly->hitTest({ 100, -50 }), nullptr);
}

TEST_F(JTChatToolbarVoiceTest, HoldToTalkHandsTheDelegateTheWavOfWhatWasHeld)
{
    // Collects notifications from here on, so it has to exist before the press. It is not the
    // audio recorder.
    Recorder notes { { chatntf::kAudioMsgEndPlay } };
    // The long press fires after 0.6 s; 3.4 s are recorded after it.
    hold(0.6 + 3.4);
    EXPECT_EQ(bar->mode(), 0U);
    EXPECT_FALSE(textBoxShown());
    auto indicator = bar->audioIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->frame(), (ui::Rect { 0, 10, 375, 50 }));
    EXPECT_EQ(indicator->alpha(), 1);
    // Elapsed time is cut to whole seconds and the seconds are not padded: 3.4 s reads "0:3".
    EXPECT_EQ(indicator->timeLb()->text(), "0:3");
    EXPECT_EQ(notes.posts.size(), 1U);
    EXPECT_TRUE(screen->audios.empty());  // nothing goes before the user sends

    // With a recording under review, a short press on the microphone no longer brings up the hint
    // but switches between playing (status 2) and paused (status 3).
    hold(0.1);  // play
    EXPECT_EQ(bar->audioBtn()->status(), 2U);
    clock_->runFor(0.5);
    hold(0.1);  // pause
    EXPECT_EQ(bar->audioBtn()->status(), 3U);
    tapSend();
    ASSERT_EQ(screen->audios.size(), 1U);
    const auto& [name, path] = screen->audios[0];
    EXPECT_EQ(name, bar->recording()->audioName());
    EXPECT_EQ(path, conversationFolder + "/" + name + ".wav");
    EXPECT_NEAR(wavSeconds(path), 3.4, 1e-3);
    // One file in all: reviewing and sending leave the WAV in place and add nothing beside it.
    EXPECT_EQ(files(), (std::vector<std::string> { name + ".wav" }));
    // Back to typing.
    EXPECT_EQ(bar->mode(), 1U);
    EXPECT_TRUE(textBoxShown());
    EXPECT_EQ(indicator->alpha(), 0);
    EXPECT_EQ(bar->audioBtn()->status(), 0U);
}

TEST_F(JTChatToolbarVoiceTest, ReleasesBeforeOneSecondSendNothing)
{
    struct Case {
        const char* name;
        double held;
        bool hint;  // the press was too short to start: the hint, no file
        const char* toast;
    };
    // The first press ends before the 0.6 s long press fires, so nothing is recorded. The second
    // lasts 1.1 s and records 0.5 s, which is under the one-second minimum.
    const Case cases[] = {
        { "TapShowsTheHint", 0.3, true, "" },
        { "HalfSecondRecordingIsTooShort", 0.6 + 0.5, false, "录音时间太短" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case left, so the file counts below belong to this case alone.
        for (const auto& f : files())
            std::filesystem::remove(conversationFolder + "/" + f);
        hold(c.held);
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(bar->mode(), 1U);
        EXPECT_EQ(bar->audioBtn()->status(), 0U);
        EXPECT_EQ(ui::drive::isShown(*bar->audioView()), c.hint);
        EXPECT_EQ(bar->inputTextView()->isHidden(), c.hint);
        // The microphone is off while the hint shows, so another press can't start a recording
        // until the hint has gone.
        EXPECT_EQ(bar->audioBtn()->mikeBtn()->isEnabled(), !c.hint);
        if (c.hint) {
            EXPECT_TRUE(files().empty());
            // Just inside the hint's 0.8 s. The 1.5 s further down then carries the clock well
            // past its end.
            clock_->runFor(0.79);
            EXPECT_TRUE(ui::drive::isShown(*bar->audioView()));
        } else {
            // The too-short file stays where it was recorded.
            ASSERT_EQ(files().size(), 1U);
            EXPECT_NEAR(wavSeconds(bar->recording()->audioPath()), 0.5, 1e-3);
        }
        clock_->runFor(1.5);
        EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
        EXPECT_TRUE(textBoxShown());
        EXPECT_TRUE(bar->audioBtn()->mikeBtn()->isEnabled());
        EXPECT_TRUE(screen->audios.empty());
    }
}

TEST_F(JTChatToolbarVoiceTest, SixtyOneSecondsHeldStopsAtTheLimitThenSendsSixty)
{
    window->touchDown(1, mike());
    // 59.9 s are recorded by now. The label counts down in whole seconds, 60 - 59 = 1.
    clock_->runFor(0.6 + 59.9);
    EXPECT_EQ(bar->audioIndicator()->timeLb()->text(), "还能录制1秒");
    EXPECT_EQ(toast(), "");
    // Recording time reaches 60.1 s, past the limit. The recorder is let go while the finger is
    // still down, so the lift that follows no longer ends a recording.
    clock_->runFor(0.2);
    EXPECT_EQ(toast(), "最长录制60s");
    EXPECT_EQ(bar->recording()->audioRecorder(), nullptr);
    clock_->runFor(0.9);  // held to 61 s
    window->touchUp(1, mike());
    // The lift plays what was recorded.
    EXPECT_EQ(bar->audioBtn()->status(), 2U);
    ASSERT_NE(bar->recording()->audioPlayer(), nullptr);
    clock_->runFor(2);  // the toast, which takes touches, has gone
    EXPECT_EQ(toast(), "");
    tapSend();
    ASSERT_EQ(screen->audios.size(), 1U);
    EXPECT_NEAR(wavSeconds(screen->audios[0].second), 60, 1e-3);
    EXPECT_NEAR(bar->recording()->time4Audio(), 60, 1e-6);
    EXPECT_EQ(bar->mode(), 1U);
}

TEST_F(JTChatToolbarVoiceTest, LeavingTheForegroundMidRecordingKeepsItForReview)
{
    window->touchDown(1, mike());
    clock_->runFor(0.6 + 2);
    ui::Application::shared().setState(ui::ApplicationState::Background);
    // If the recorder kept going, the WAV would be about 32 s long instead of the 2 s checked at
    // the end.
    clock_->runFor(30);  // nothing more is recorded while away
    ui::Application::shared().setState(ui::ApplicationState::Active);
    // The finger's touch ends as a cancel, not a lift. It must neither throw the recording away
    // nor start playing it, hence status 3 below.
    window->touchCancel(1);
    EXPECT_EQ(bar->mode(), 0U);
    EXPECT_EQ(bar->audioBtn()->status(), 3U);
    EXPECT_FALSE(textBoxShown());
    tapSend();
    ASSERT_EQ(screen->audios.size(), 1U);
    EXPECT_NEAR(wavSeconds(screen->audios[0].second), 2, 1e-3);
}

// The same five points are tried in mode 1, mode 0 and mode 1 again, so the last pass shows that
// the bar's ordinary routing returns once the recording is cancelled.
TEST_F(JTChatToolbarVoiceTest, ModeZeroRoutesEveryTouchToThePanel)
{
    auto panel = bar->audioBtn();
    struct Case {
        const char* name;
        ui::Point point;  // bar coordinates
        std::shared_ptr<ui::View> idle;  // what it hits in mode 1 (null: nothing)
        std::shared_ptr<ui::View> recording;  // and in mode 0
    };
    // A button's centre is in the panel's coordinates, whose origin is (223, -100) in the bar, so
    // it is converted before it goes to the bar's hitTest.
    const ui::Point send = panel->convertPointTo(panel->sendBtn()->center(), bar.get());
    const ui::Point cancel = panel->convertPointTo(panel->cancelBtn()->center(), bar.get());
    // The views are fetched once, and both modes are checked against these same objects. In mode 1
    // the cancel button's point belongs to the text box, so the idle panel must let touches
    // through there.
    const std::vector<Case> cases = {
        { "FarAboveTheBar", { 100, -300 }, nullptr, panel },
        { "OnTheTextBox", { 100, 30 }, bar->inputTextView(), panel },
        { "OnThePlus", { 20, 30 }, bar->showPadBtn(), panel },
        { "OnTheSendButton", send, nullptr, panel->sendBtn() },
        { "OnTheCancelButton", cancel, bar->inputTextView(), panel->cancelBtn() },
    };
    // A hit may be a child of the expected view, so descent is checked, not identity. Where
    // nothing is expected the result must be exactly null.
    auto check = [&](bool recording) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (recording ? " recording" : " idle"));
            auto hit = bar->hitTest(c.point);
            auto expected = recording ? c.recording : c.idle;
            if (!expected)
                EXPECT_EQ(hit, nullptr);
            else
                EXPECT_TRUE(hit && hit->isDescendantOf(expected.get()))
                    << (hit ? hit->className() : "");
        }
    };
    check(false);
    hold(0.6 + 2);
    ASSERT_EQ(bar->mode(), 0U);
    check(true);
    // A tap far above the bar reaches the panel through the window and cancels.
    ui::drive::tapAt(*window, { 100, 100 });
    EXPECT_EQ(bar->mode(), 1U);
    EXPECT_TRUE(screen->audios.empty());
    check(false);
}

TEST_F(JTChatToolbarVoiceTest, TheSwapAndTheButtonsBringTheTextBoxBack)
{
    // The hint's swap: text box and hint change places, the microphone goes off and on.
    bar->inputTypeBtnAction();
    EXPECT_TRUE(bar->inputTextView()->isHidden());
    EXPECT_TRUE(ui::drive::isShown(*bar->audioView()));
    // The swap brings the hint to the front, over the panel that is otherwise the topmost subview.
    EXPECT_EQ(bar->subviews().back(), bar->audioView());
    EXPECT_FALSE(bar->audioBtn()->mikeBtn()->isEnabled());
    bar->inputTypeBtnAction();
    EXPECT_FALSE(bar->inputTextView()->isHidden());
    EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
    EXPECT_TRUE(bar->audioBtn()->mikeBtn()->isEnabled());

    // With the text box switched away, the "+" and the emoticon button bring it back.
    for (auto button : { bar->showPadBtn(), bar->emotionBtn() }) {
        SCOPED_TRACE(button == bar->showPadBtn() ? "plus" : "emoticon");
        // Mode 0 is set directly, without a recording, so what brings the text box back is the
        // button alone.
        bar->switchInputType(0);
        EXPECT_FALSE(textBoxShown());
        ASSERT_TRUE(ui::drive::tap(*button));
        EXPECT_TRUE(textBoxShown());
        EXPECT_TRUE(bar->inputTextView()->isFirstResponder());
    }
}

TEST_F(JTChatToolbarVoiceTest, ThePlusOrTheEmoticonButtonDuringTheHintEndItForGood)
{
    for (auto button : { bar->showPadBtn(), bar->emotionBtn() }) {
        SCOPED_TRACE(button == bar->showPadBtn() ? "plus" : "emoticon");
        hold(0.3);
        ASSERT_TRUE(ui::drive::isShown(*bar->audioView()));
        // The tap below lands 0.3 s into the hint's 0.8 s, with its timer still pending. A
        // leftover timer that swapped once more would hide the text box again during the
        // one-second run that follows.
        clock_->runFor(0.3);
        ASSERT_TRUE(ui::drive::tap(*button));
        EXPECT_TRUE(textBoxShown());
        EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
        EXPECT_TRUE(bar->audioBtn()->mikeBtn()->isEnabled());
        // The hint's time runs out: the text box stays.
        clock_->runFor(1);
        EXPECT_TRUE(textBoxShown());
        EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
        EXPECT_TRUE(bar->audioBtn()->mikeBtn()->isEnabled());
        // And the next tap on the microphone, once the keyboard that came with the text box
        // is down again, shows the hint again for its 0.8 s.
        bar->inputTextView()->resignFirstResponder();
        clock_->runFor(0.5);
        hold(0.3);
        EXPECT_TRUE(ui::drive::isShown(*bar->audioView()));
        clock_->runFor(0.81);
        EXPECT_FALSE(ui::drive::isShown(*bar->audioView()));
        EXPECT_TRUE(textBoxShown());
    }
}

TEST_F(JTChatToolbarVoiceTest, NoDelegateOrNoBarSendsNothing)
{
    // The bar from SetUp has to leave the window first, or it would stay alive there beneath the
    // new one.
    bar->removeFromSuperview();
    bar = JTChatToolbar::create({ 0, 607, 375, 60 }, {}, false, false, session(kPeer));
    bar->sessionID = kPeer;
    window->addSubview(bar);
    // 2 s is long enough to be sent. With no delegate the tap on send still has to bring the bar
    // back to mode 1.
    hold(0.6 + 2);
    tapSend();
    EXPECT_EQ(bar->mode(), 1U);
    EXPECT_TRUE(screen->audios.empty());

    // The bar goes while recording and while the hint waits: the recorder stops, and the
    // hint's timer finds nothing.
    makeBar();
    window->touchDown(1, mike());
    clock_->runFor(1.5);
    // Keeps the recorder alive beyond the bar, so that it can still be asked whether it stopped.
    auto recorder = bar->recording()->audioRecorder();
    ASSERT_NE(recorder, nullptr);
    // Expires only if nothing else, such as a timer or the recorder, still owns the bar.
    std::weak_ptr<JTChatToolbar> weak = bar;
    bar->removeFromSuperview();
    bar.reset();
    window->touchCancel(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(recorder->isRecording());
    makeBar();
    hold(0.3);
    bar->removeFromSuperview();
    bar.reset();
    // Runs past the 0.8 s at which the hint's timer would reach for the destroyed bar.
    clock_->runFor(1);
    EXPECT_TRUE(screen->audios.empty());
}

// Pictures ----------------------------------------------------------------------------------

class JTChatToolbarVoicePictureTest : public JTChatToolbarVoiceTest,
                                      public testing::WithParamInterface<ui::Size> {
protected:
    // The base SetUp has already made a window and a bar for the old size. The new size is set
    // first and both are then replaced. The page goes in before the bar so that it lies behind it.
    void SetUp() override
    {
        JTChatToolbarVoiceTest::SetUp();
        ui::Screen::setSize(GetParam());
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        page = std::make_shared<ui::View>(ui::Rect { 0, 0, GetParam().width, GetParam().height });
        page->setBackgroundColor(ui::Color::rgb(235, 235, 235));
        window->addSubview(page);
        makeBar();
    }
    void TearDown() override
    {
        JTChatToolbarVoiceTest::TearDown();
        // The screen size is shared by all tests, and the frames in the other tests assume 375 ×
        // 667, so it is put back.
        ui::Screen::setSize({ 375, 667 });
    }
    // Checks that the PNG could be written and compares it with nothing; the pictures are for
    // looking at.
    void save(const std::string& state)
    {
        auto dir
            = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "chat-toolbar-voice";
        std::filesystem::create_directories(dir);
        char name[64];
        std::snprintf(name, sizeof name, "%s-%dx%d.png", state.c_str(), int(GetParam().width),
            int(GetParam().height));
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / name));
    }
    std::shared_ptr<ui::View> page;
};

TEST_P(JTChatToolbarVoicePictureTest, IdleHintRecordingWarningAndReview)
{
    const double w = GetParam().width;
    bar->inputTextView()->setText("晚上一起吃饭");
    save("idle");
    hold(0.3);
    save("hint");
    // Waits out the hint's 0.8 s, since the microphone is off until then and the next press would
    // record nothing.
    clock_->runFor(1);
    window->touchDown(1, mike());
    clock_->runFor(0.6 + 5.1);
    EXPECT_EQ(bar->audioIndicator()->frame(), (ui::Rect { 0, 10, w, 50 }));
    EXPECT_EQ(bar->audioBtn()->frame().maxX(), w - 22 + 30);
    EXPECT_EQ(bar->audioIndicator()->timeLb()->text(), "0:5");
    save("recording");
    // 5.1 + 47 = 52.1 s are recorded, and the countdown label shows 60 - 52 = 8.
    clock_->runFor(47);
    EXPECT_EQ(bar->audioIndicator()->timeLb()->text(), "还能录制8秒");
    save("warning");
    window->touchUp(1, mike());
    EXPECT_EQ(bar->audioBtn()->status(), 3U);
    clock_->runFor(1.1);
    save("review");
}

INSTANTIATE_TEST_SUITE_P(, JTChatToolbarVoicePictureTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) {
        // GoogleTest accepts just letters, digits and underscores in these names and needs them
        // unique; "375x667" meets both.
        return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
    });

}  // namespace
}  // namespace chattest
