// The input bar's recording controller over the recorder and player stand-ins, on the virtual
// clock: hold-to-talk with playback of the recorder's tone, the too-short press and recording,
// the 60-second limit, a refused or undecided microphone, leaving the foreground mid-recording,
// recordings cut short or broken on disk, unsafe conversation ids, and the bar's touch routing.
// The panel is driven through its buttons' actions on the chat's input bar; the screen test
// drives it with touches.
#include "app/UI/chat/JTVoiceRecordingController.h"

#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/common/Alert.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/app/UI/chat/JTChatToolbarSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace chattest {
namespace {

constexpr const char* kPeer = "10003_1001";
// A fraction of full scale. A sine of this height has a root mean square of 0.5 / sqrt(2), about
// 0.354, which is what the sink should measure.
constexpr double kToneAmplitude = 0.5;

// Every sample the players play, as a user would hear it.
class Heard : public device::AudioSink {
public:
    // Appends the samples and counts the calls. The sink expects one call for each unbroken run of
    // playing, so play, pause and resume to the end make two stretches.
    void audioPlayerDidPlay(const device::AudioPlayer&, std::span<const std::int16_t> samples,
        int sampleRate, int channels) override
    {
        rate = sampleRate;
        this->channels = channels;
        played.insert(played.end(), samples.begin(), samples.end());
        ++stretches;
    }
    // Samples of all channels are counted together, so this is the playing time for one-channel
    // sound. The rate stays 0 until something has played, and the check then gives 0 instead of
    // dividing by it.
    [[nodiscard]] double seconds() const { return rate ? double(played.size()) / rate : 0; }
    // Root mean square as a fraction of full scale.
    [[nodiscard]] double rms() const
    {
        // Summed as double because the squares are large: one full-scale sample gives about
        // 1.07e9, so a few of them would overflow a 32-bit integer.
        double sum = 0;
        for (auto s : played)
            sum += double(s) * double(s);
        return played.empty() ? 0 : std::sqrt(sum / double(played.size())) / 32768.0;
    }
    std::vector<std::int16_t> played;
    int rate = 0;
    int channels = 0;
    int stretches = 0;
};

// Puts a real input bar with its controller and panel on a fake chat screen. Permission, recorder
// input, player sink and wave levels are shared by the whole process, so SetUp gives them known
// values and TearDown takes them back.
class JTVoiceRecordingControllerTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        device::AudioSession::resetShared();
        // The usual case is a granted microphone; the tests about refusal and the open question
        // set their own permission before they press.
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, kToneAmplitude));
        device::Analytics::resetShared();
        device::AudioPlayer::setSink(heard);
        JTVoiceWaveShared::reset();
        auto folder = chatbubble::conversationFolder(kPeer);
        ASSERT_TRUE(folder);
        conversationFolder = *folder;
        // Made beforehand so that the folder exists and an empty listing means that no recording
        // was written.
        std::filesystem::create_directories(conversationFolder);
        bar = JTChatToolbar::create({ 0, 607, 375, 60 }, screen, false, false, session(kPeer));
        // The recording's folder follows from this id. The test with unsafe ids changes it on the
        // finished bar and expects the next press to obey the new one.
        bar->sessionID = kPeer;
        window->addSubview(bar);
        // The bar owns the wiring between these two, so the tests take them from it instead of
        // building their own pair.
        controller = bar->recording();
        panel = bar->audioBtn();
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        // An alert left open by a test would still be the current one for the next test, so it is
        // closed here with its first button.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        // The objects under test are let go before the shared devices are reset, so that none of
        // them is still held by the fixture while its sink, input and session are replaced.
        controller.reset();
        panel.reset();
        bar.reset();
        screen.reset();
        device::AudioPlayer::setSink({});
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        device::Analytics::resetShared();
        JTVoiceWaveShared::reset();
        ChatTest::TearDown();
    }

    // A finger down on the microphone for `seconds`, lifted on it.
    void press(double seconds)
    {
        // Recording begins 0.6 s after the touch, so a press of 3.4 s records 2.8 s and one of 1.1
        // s records 0.5 s. A press that ends before 0.6 s records nothing.
        panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
        clock_->runFor(seconds);
        panel->mikeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    }
    // Moves the clock by 0.1 s, which counts towards whatever is playing or recording at the time.
    void tapMike() { press(0.1); }
    [[nodiscard]] std::string toast() const
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }
    [[nodiscard]] std::vector<std::string> wavFiles() const
    {
        std::vector<std::string> names;
        // A missing folder counts as no files, because directory_iterator would throw on it.
        if (!std::filesystem::exists(conversationFolder))
            return names;
        // The order of the listing is unspecified, so a test that expects several files would have
        // to sort the names first.
        for (const auto& e : std::filesystem::directory_iterator(conversationFolder))
            names.push_back(e.path().filename().string());
        return names;
    }
    static double wavSeconds(const std::string& path)
    {
        // Opens the file afresh, so the length comes from what is on disk and not from the
        // controller's own count. A file that cannot be opened gives -1, which no expected length
        // comes near.
        auto player = device::AudioPlayer::createWithContentsOfFile(path);
        return player ? player.value()->duration() : -1;
    }
    [[nodiscard]] std::vector<std::string> analytics() const
    {
        std::vector<std::string> names;
        for (const auto& e : device::Analytics::shared()->events())
            names.push_back(e.name);
        return names;
    }

    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::string conversationFolder;
    std::shared_ptr<FakeChatScreen> screen = std::make_shared<FakeChatScreen>();
    std::shared_ptr<JTChatToolbar> bar;
    std::shared_ptr<JTVoiceRecordingController> controller;
    std::shared_ptr<JTAudioMessagePanel> panel;
};

TEST_F(JTVoiceRecordingControllerTest, HoldToTalkRecordsThenPlaysPausesAndResumesTheTone)
{
    // Must listen before the press: the notification is posted during it, once, although nothing
    // has been played yet.
    Recorder notes { { kAudioMsgEndPlayNtf } };
    press(3.4);  // the recording runs from 0.6 s to 3.4 s
    // Mode 0 lasts from the recording through its review, until it is sent, cancelled or refused;
    // mode 1 is the ordinary text bar. Panel status 0 is idle, 2 playing and 3 ready to play.
    EXPECT_EQ(controller->mode(), 0U);
    EXPECT_NEAR(controller->time4Audio(), 2.8, 1e-6);
    EXPECT_EQ(panel->status(), 3U);
    EXPECT_EQ(controller->audioRecorder(), nullptr);
    EXPECT_EQ(analytics(), (std::vector<std::string> { "Send_AudioMES" }));
    EXPECT_EQ(notes.posts.size(), 1U);
    // One WAV named by a fresh upper-case UUID in the conversation's folder, 2.8 s long.
    EXPECT_TRUE(std::regex_match(controller->audioName(),
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_EQ(controller->audioPath(), conversationFolder + "/" + controller->audioName() + ".wav");
    EXPECT_EQ(wavFiles(), (std::vector<std::string> { controller->audioName() + ".wav" }));
    EXPECT_NEAR(wavSeconds(controller->audioPath()), 2.8, 1e-3);
    // The indicator took the text box's place and shows the recording's length.
    auto indicator = bar->audioIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(bar->inputTextView()->isHidden());
    EXPECT_EQ(indicator->alpha(), 1);
    // The 2.8 s are cut to whole seconds, not rounded, and the seconds carry no leading zero.
    EXPECT_EQ(indicator->timeLb()->text(), "0:2");

    tapMike();  // play
    auto player = controller->audioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(indicator->voiceIndicator()->isRunning());
    clock_->runFor(1.0);
    tapMike();  // pause
    EXPECT_EQ(panel->status(), 3U);
    EXPECT_FALSE(player->isPlaying());
    // Remembered to show that a second of waiting does not move a paused player.
    const double pausedAt = player->currentTime();
    EXPECT_NEAR(pausedAt, 1.1, 0.01);  // the pause tap itself lasts 0.1 s
    clock_->runFor(1.0);
    EXPECT_NEAR(player->currentTime(), pausedAt, 1e-9);
    tapMike();  // play again: the same player goes on
    EXPECT_EQ(controller->audioPlayer(), player);
    EXPECT_TRUE(player->isPlaying());
    // About 1.7 s are left to play, so 3 s run safely past the end.
    clock_->runFor(3);
    // Played to its end: ready to play again, the wave stopped.
    EXPECT_EQ(panel->status(), 3U);
    EXPECT_FALSE(indicator->voiceIndicator()->isRunning());
    // What the user heard is the whole recording of the tone, in two stretches.
    EXPECT_EQ(heard->stretches, 2);
    // The two stretches add up to the recorded length, so the pause neither lost samples nor
    // played some twice.
    EXPECT_NEAR(heard->seconds(), 2.8, 1e-3);
    EXPECT_NEAR(heard->rms(), kToneAmplitude / std::sqrt(2.0), 0.01);

    panel->sendBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(screen->audios.size(), 1U);
    EXPECT_EQ(screen->audios[0].first, controller->audioName());
    EXPECT_EQ(screen->audios[0].second, controller->audioPath());
    EXPECT_EQ(controller->mode(), 1U);
    EXPECT_EQ(controller->audioPlayer(), nullptr);
    // Sending ends the review: the player is dropped, the text box comes back, and the indicator
    // is kept but made transparent.
    EXPECT_FALSE(bar->inputTextView()->isHidden());
    EXPECT_EQ(indicator->alpha(), 0);
    EXPECT_EQ(panel->status(), 0U);
}

TEST_F(JTVoiceRecordingControllerTest, LevelComesFromTheRecorderThenThePlayer)
{
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    // The first 0.6 s pass before recording starts, so the recorder has been running for about one
    // second when its level is read.
    clock_->runFor(1.61);
    // A 440 Hz tone at half of full scale meters at about -9 dB; silence would be -160.
    auto indicator = bar->audioIndicator();
    ASSERT_NE(indicator, nullptr);
    // The levels are kept in a ring shared by the waves; the indicator's tail is the slot to read
    // in it.
    const auto level = JTVoiceWaveShared::ring()[std::size_t(indicator->voiceIndicator()->tail())];
    EXPECT_GE(level, -10);
    EXPECT_LE(level, -7);
    auto now = controller->voicePowerNow();
    ASSERT_TRUE(now);
    EXPECT_GE(*now, -10);
    EXPECT_LE(*now, -7);
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // With neither a recorder nor a playing player the answer is the largest 64-bit number, not an
    // empty optional, so a caller must tell it from a level.
    EXPECT_EQ(controller->voicePowerNow(), std::numeric_limits<std::int64_t>::max());
    tapMike();
    clock_->runFor(0.3);
    auto played = controller->voicePowerNow();
    ASSERT_TRUE(played);
    EXPECT_GE(*played, -10);
    EXPECT_LE(*played, -7);
}

TEST_F(JTVoiceRecordingControllerTest, ShortTapShowsTheHintForEightTenths)
{
    Recorder notes { { kAudioMsgEndPlayNtf } };
    // Shorter than the 0.6 s before recording starts, so no file is made and the indicator is not
    // even created.
    press(0.3);
    EXPECT_EQ(panel->status(), 0U);
    EXPECT_TRUE(wavFiles().empty());
    EXPECT_EQ(bar->audioIndicator(), nullptr);
    EXPECT_EQ(analytics(), (std::vector<std::string> { "Try_Send_AudioMES" }));
    EXPECT_EQ(notes.posts.size(), 1U);
    EXPECT_FALSE(bar->audioView()->isHidden());
    EXPECT_TRUE(bar->inputTextView()->isHidden());
    EXPECT_FALSE(panel->mikeBtn()->isEnabled());
    // The time runs from the lift. Checks at 0.79 s and 0.81 s close in on the 0.8 s from both
    // sides.
    clock_->runFor(0.79);
    EXPECT_FALSE(bar->audioView()->isHidden());
    clock_->runFor(0.02);
    EXPECT_TRUE(bar->audioView()->isHidden());
    EXPECT_FALSE(bar->inputTextView()->isHidden());
    EXPECT_TRUE(panel->mikeBtn()->isEnabled());
}

TEST_F(JTVoiceRecordingControllerTest, TwoShortPressesSwapFourTimes)
{
    // Called directly because the microphone button is disabled while the hint shows, so the
    // second failure would not come from a press on it.
    controller->audioPanelTriggerFailure(*panel);
    clock_->runFor(0.4);
    controller->audioPanelTriggerFailure(*panel);  // swaps back at once
    EXPECT_TRUE(bar->audioView()->isHidden());
    EXPECT_TRUE(panel->mikeBtn()->isEnabled());
    // With failures at 0 and 0.4 s, the delayed swaps fall at 0.8 and 1.2 s. The checks at 0.81
    // and 1.21 s see the hint return and then leave for good. Each swap turns over the present
    // state, so an even number of them ends at the text box.
    clock_->runFor(0.41);  // the first press's swap
    EXPECT_FALSE(bar->audioView()->isHidden());
    clock_->runFor(0.4);  // the second press's swap
    EXPECT_TRUE(bar->audioView()->isHidden());
    EXPECT_FALSE(bar->inputTextView()->isHidden());
    EXPECT_TRUE(panel->mikeBtn()->isEnabled());
}

TEST_F(JTVoiceRecordingControllerTest, HalfSecondRecordingIsTooShortAndNothingIsSent)
{
    // Long enough to start recording but leaving only 0.5 s of sound, so this takes the path
    // through the too-short notice and not the hint for a short tap.
    press(1.1);
    EXPECT_EQ(toast(), JTVoiceRecordingController::kTooShortText);
    EXPECT_EQ(controller->mode(), 1U);
    EXPECT_EQ(panel->status(), 0U);
    EXPECT_FALSE(panel->isBegin());
    EXPECT_FALSE(bar->inputTextView()->isHidden());
    // The indicator exists here, unlike after a short tap, because recording did begin; it is only
    // made transparent.
    EXPECT_EQ(bar->audioIndicator()->alpha(), 0);
    EXPECT_TRUE(screen->audios.empty());
    // The file stays where it was recorded.
    EXPECT_NEAR(wavSeconds(controller->audioPath()), 0.5, 1e-3);
}

TEST_F(JTVoiceRecordingControllerTest, SixtyOneSecondsHeldStopsAtTheLimitThenPlaysAndSends)
{
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    // The first 0.6 s are the wait before recording. With 59.9 s recorded and 0.1 s left, the
    // label still speaks of one second.
    clock_->runFor(0.6 + 59.9);
    EXPECT_NE(controller->audioRecorder(), nullptr);
    EXPECT_EQ(bar->audioIndicator()->timeLb()->text(), "还能录制1秒");
    // Crosses the 60 s limit while the finger is still down, so the recording must end without a
    // lift.
    clock_->runFor(0.2);
    EXPECT_EQ(toast(), JTVoiceRecordingController::kLimitText);
    EXPECT_EQ(controller->audioRecorder(), nullptr);
    // At the limit the length is held here. After sending, time4Audio gives the 60 s and this
    // value is back at 0.
    EXPECT_NEAR(controller->maxTime4Audio(), 60, 1e-6);
    EXPECT_EQ(panel->status(), 3U);
    clock_->runFor(0.9);  // held to 61 s
    // The panel is already in status 3, where a lift on the microphone means play, so the end of
    // this long press starts playback.
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // The lift plays what was recorded.
    ASSERT_NE(controller->audioPlayer(), nullptr);
    EXPECT_TRUE(controller->audioPlayer()->isPlaying());
    EXPECT_EQ(panel->status(), 2U);
    EXPECT_EQ(controller->mode(), 0U);
    EXPECT_NEAR(wavSeconds(controller->audioPath()), 60, 1e-3);
    // Sent while it still plays; sending does not need playback to have stopped.
    panel->sendBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(screen->audios.size(), 1U);
    EXPECT_EQ(screen->audios[0].second, controller->audioPath());
    EXPECT_NEAR(controller->time4Audio(), 60, 1e-6);
    EXPECT_EQ(controller->maxTime4Audio(), 0);
}

TEST_F(JTVoiceRecordingControllerTest, RefusedMicrophoneShowsTheAlertAndRecordsNothing)
{
    device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Denied);
    // With permission this press would record 1.4 s, so the empty folder is due to the refusal and
    // not to a short press.
    press(2);
    auto alert = ui::AlertView::current();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "请到\"设置->隐私->麦克风\"功能中，找到应用程序\"Orbalt\"开启权限");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(panel->status(), 0U);
    EXPECT_EQ(controller->mode(), 1U);
    EXPECT_EQ(controller->audioRecorder(), nullptr);
    EXPECT_TRUE(wavFiles().empty());
    // Lifting the finger after the refusal is a press that started nothing.
    EXPECT_EQ(analytics(), (std::vector<std::string> { "Try_Send_AudioMES" }));
}

TEST_F(JTVoiceRecordingControllerTest, UndecidedMicrophoneStartsButTheRecorderDecides)
{
    auto session = device::AudioSession::shared();
    session->setRecordPermission(device::RecordPermission::Undetermined);
    // Without an automatic answer the question stays open until answerPrompt, so the whole press
    // passes undecided.
    session->setPromptAutoAnswer(std::nullopt);
    press(2);
    EXPECT_TRUE(session->isPromptShowing());
    EXPECT_EQ(session->promptCount(), 1);
    // No recorder without the permission: the release finds nothing recorded.
    EXPECT_EQ(toast(), JTVoiceRecordingController::kTooShortText);
    EXPECT_EQ(panel->status(), 0U);
    EXPECT_TRUE(wavFiles().empty());
    session->answerPrompt(true);
    // Lets work queued by the answer finish before the next press relies on the permission.
    clock_->runUntilIdle();
    press(2.6);
    EXPECT_NEAR(controller->time4Audio(), 2, 1e-6);
}

TEST_F(JTVoiceRecordingControllerTest, LeavingTheForegroundMidRecordingKeepsItForReview)
{
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    clock_->runFor(0.6 + 2);
    // No lift is sent: leaving the foreground alone must stop the recorder, close the file and put
    // the panel in review.
    ui::Application::shared().setState(ui::ApplicationState::Background);
    EXPECT_EQ(controller->audioRecorder(), nullptr);
    EXPECT_EQ(panel->status(), 3U);
    EXPECT_EQ(controller->mode(), 0U);
    EXPECT_NEAR(controller->time4Audio(), 2, 1e-6);
    EXPECT_NEAR(wavSeconds(controller->audioPath()), 2, 1e-3);
    // Nothing more is recorded while away.
    clock_->runFor(30);
    // The length is read from the file again after 30 s, which would show a recorder still writing
    // behind the dropped pointer.
    EXPECT_NEAR(wavSeconds(controller->audioPath()), 2, 1e-3);
    ui::Application::shared().setState(ui::ApplicationState::Active);
    panel->sendBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(screen->audios.size(), 1U);
    // Leaving while idle or reviewing changes nothing.
    ui::Application::shared().setState(ui::ApplicationState::Background);
    EXPECT_EQ(panel->status(), 0U);
}

// A recording whose file was damaged after it was made.
struct DamageCase {
    const char* name;
    std::function<void(const std::string& path)> damage;
    bool plays;  // a short but valid file (even an empty one) still makes a player
};

// Found by GoogleTest when it prints a parameter, so a failure shows the case's name instead of
// the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// A fixture of its own, so that the plain tests above need no parameter while these cases share
// the same setup.
class JTVoiceRecordingDamageTest : public JTVoiceRecordingControllerTest,
                                   public testing::WithParamInterface<DamageCase> { };

TEST_P(JTVoiceRecordingDamageTest, PlayDoesNothingWrongAndSendIsRefusedAsTooShort)
{
    const DamageCase& c = GetParam();
    // Records 3 s, well over the minimum. The file is damaged only afterwards, so a refusal has to
    // come from the file's state when sending and not from the length counted while recording.
    press(3.6);
    ASSERT_NEAR(controller->time4Audio(), 3, 1e-6);
    c.damage(controller->audioPath());
    tapMike();
    auto indicator = bar->audioIndicator();
    if (c.plays) {
        EXPECT_NE(controller->audioPlayer(), nullptr);
    } else {
        EXPECT_EQ(controller->audioPlayer(), nullptr);
        // The panel offers play again rather than a pause over silence.
        EXPECT_EQ(panel->status(), 3U);
        EXPECT_FALSE(indicator->voiceIndicator()->isRunning());
        EXPECT_EQ(heard->stretches, 0);
    }
    panel->sendBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // Expected for the playable cases too: the cut file holds 0.5 s and the bare header none, both
    // below the minimum.
    EXPECT_EQ(toast(), JTVoiceRecordingController::kTooShortText);
    EXPECT_TRUE(screen->audios.empty());
    EXPECT_EQ(controller->mode(), 1U);
}

// The fixture's WAV maker, reachable from the case table.
struct Wav : ChatTest {
    using ChatTest::wav;
};

foundation::Data readAll(const std::string& path)
{
    // Takes the value without a check, so the file must exist; it is called only after a recording
    // was made.
    return foundation::FileManager::defaultManager().contents(path).value();
}

void write(const std::string& path, const foundation::Data& data)
{
    // A fatal assertion needs a function that returns void, and it leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(path, data).ok());
}

INSTANTIATE_TEST_SUITE_P(, JTVoiceRecordingDamageTest,
    testing::Values(
        DamageCase { "NotAWav",
            [](const std::string& path) {
                write(path, foundation::Data { 'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v' });
            },
            false },
        DamageCase { "Empty", [](const std::string& path) { write(path, {}); }, false },
        DamageCase {
            "Gone", [](const std::string& path) { std::filesystem::remove(path); }, false },
        DamageCase { "CutToHalfASecond",
            [](const std::string& path) {
                // The same recording with only its first 0.5 s of samples left.
                write(path, Wav::wav(0.5));
            },
            true },
        DamageCase { "HeaderOnly",
            [](const std::string& path) {
                auto data = readAll(path);
                // 44 bytes are the length of a plain PCM WAV header, so the header stays and all
                // samples go.
                data.resize(44);
                write(path, data);
            },
            true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTVoiceRecordingControllerTest, UnsafeConversationIdsRecordNothing)
{
    const std::string imCache = std::filesystem::path(conversationFolder).parent_path().string();
    // Names that would lead out of the conversation's folder, into another one or to a hidden
    // entry, and the empty name. Both kinds of slash are covered.
    for (const char* id : { "..", ".", ".hidden", "a/b", "a\\b", "" }) {
        SCOPED_TRACE(id);
        bar->sessionID = id;
        // Would record 2 s under a usable id, so the empty path and the notice come from the id.
        press(2.6);
        EXPECT_EQ(controller->audioPath(), "");
        EXPECT_EQ(controller->audioRecorder(), nullptr);
        EXPECT_EQ(toast(), JTVoiceRecordingController::kTooShortText);
        // This looks in the usual conversation's folder; the loop below searches the cache above
        // it, where a path built from ".." could have ended.
        EXPECT_TRUE(wavFiles().empty());
        // Nothing was written beside the conversations either.
        for (const auto& e : std::filesystem::recursive_directory_iterator(
                 std::filesystem::path(imCache).parent_path()))
            EXPECT_NE(e.path().extension(), ".wav") << e.path();
    }
}

TEST_F(JTVoiceRecordingControllerTest, CancelAfterPlaybackStopsAndDropsThePlayer)
{
    press(2.6);
    tapMike();
    // Kept by the test so that the player can still be asked whether it stopped after the
    // controller has let go of it.
    auto player = controller->audioPlayer();
    ASSERT_NE(player, nullptr);
    panel->cancelBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(controller->audioPlayer(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(controller->mode(), 1U);
    EXPECT_TRUE(screen->audios.empty());
    // The cancelled file stays.
    EXPECT_EQ(wavFiles().size(), 1U);
}

TEST_F(JTVoiceRecordingControllerTest, ModeZeroRoutesEveryTouchToThePanel)
{
    // Bar coordinates: above the bar, on the text box, on the send button's rest place.
    const ui::Point above { 100, -300 };
    const ui::Point textBox { 100, 30 };
    // The button's centre is in the panel's coordinates, while hitTest on the bar expects the
    // bar's own.
    const ui::Point sendButton = panel->convertPointTo(panel->sendBtn()->center(), bar.get());

    // No value means that the controller leaves the touch to the bar's ordinary hit test, which
    // finds nothing above its bounds.
    EXPECT_EQ(controller->routeTouch(*bar, above), std::nullopt);
    EXPECT_EQ(bar->hitTest(above), nullptr);
    EXPECT_TRUE(bar->hitTest(textBox)->isDescendantOf(bar->inputTextView().get()));

    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    clock_->runFor(1);
    ASSERT_EQ(controller->mode(), 0U);
    // The point lies 300 points above the bar and still reaches the panel, so touches on the chat
    // above do not get through during a recording.
    EXPECT_EQ(bar->hitTest(above), panel);
    EXPECT_EQ(bar->hitTest(textBox), panel);
    // The panel takes the touch only where none of its own buttons lies, or sending could not be
    // tapped.
    EXPECT_EQ(bar->hitTest(sendButton), panel->sendBtn());

    panel->cancelBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(bar->hitTest(above), nullptr);
}

TEST_F(JTVoiceRecordingControllerTest, ExpandingThePanelNarrowsTheIndicator)
{
    panel->mikeBtn()->sendActions(ui::ControlEvent::TouchDown);
    clock_->runFor(1);
    auto indicator = bar->audioIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->frame(), (ui::Rect { 0, 10, 375, 50 }));
    EXPECT_EQ(panel->xAreaSize(), 130);
    // The boundary is the indicator's width less the panel's area: 375 - 130 = 245, and 375 - 140
    // = 235 once the panel grows.
    EXPECT_EQ(indicator->xBoundary4Content(), 245);
    controller->audioPanelDidChangeAreaSize(*panel, { 140, 140 });
    EXPECT_EQ(indicator->xBoundary4Content(), 235);
    // Shrinking back must restore the first boundary, so it is worked out from the width each time
    // and not reduced step by step.
    controller->audioPanelDidChangeAreaSize(*panel, { 130, 130 });
    EXPECT_EQ(indicator->xBoundary4Content(), 245);
}

}  // namespace
}  // namespace chattest
