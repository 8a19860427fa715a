// The voice panel's machine on the virtual clock over the recorder and player stand-ins: the
// four states, the clock and its warnings, the recording's file and what is handed over.
#include "app/UI/urgent/JTJMXAudioRecordState.h"

#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/AudioSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace urgenttest {
namespace {

using State = JTJMXAudioRecordState;

// Stands in for the voice panel's view. Setters overwrite, so icon, clock, ring and the like hold
// the last value the machine asked for; toasts, alerts, sent and dotBatches collect, so a test can
// also tell how often something happened. A test that reuses one host must clear what it collected
// before measuring again.
struct RecordingHost : JTJMXAudioRecordState::Host {
    State::Icon icon = State::Icon::Microphone;
    bool controls = false;
    std::string clock = "00:00";
    bool red = false;
    bool halo = true;
    bool ring = false;
    double progress = 0;
    bool sendEnabled = true;
    int ripples = 0;
    int dots = 0;
    int removals = 0;
    int alerts = 0;
    std::vector<std::string> toasts;
    std::vector<std::vector<State::Dot>> dotBatches;
    struct Sent {
        std::string path, name, length;
    };
    std::vector<Sent> sent;

    void showIcon(State::Icon i) override { icon = i; }
    void setControlsShown(bool shown) override { controls = shown; }
    void setClock(const std::string& text, bool isRed) override
    {
        clock = text;
        red = isRed;
    }
    void setHaloShown(bool shown) override { halo = shown; }
    void startRipple() override { ++ripples; }
    void addDots(const std::vector<State::Dot>& batch) override
    {
        // Counts the dots added since the last removeAnimations(), while dotBatches keeps each
        // tick's batch. A test can therefore see zero dots on screen after a stop and still
        // inspect what an earlier tick produced.
        dots += int(batch.size());
        dotBatches.push_back(batch);
    }
    void removeAnimations() override
    {
        ++removals;
        dots = 0;
        ripples = 0;
    }
    void setRingShown(bool shown) override { ring = shown; }
    void setRingProgress(double p) override { progress = p; }
    void toast(const std::string& text) override { toasts.push_back(text); }
    void showRefusedAlert() override { ++alerts; }
    void setSendEnabled(bool enabled) override { sendEnabled = enabled; }
    void send(const std::string& path, const std::string& name, const std::string& length) override
    {
        sent.push_back({ path, name, length });
    }
};

class JTJMXAudioRecordStateTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the folder lies under its home_. Permission and
        // input are process-wide settings: granted access and a steady tone let a plain tap start
        // a recording with real sound in it.
        chattest::ChatTest::SetUp();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.3));
        folder = home_.path() / "voice";
        std::filesystem::create_directories(folder);
        machine = State::create(host, folder, 375);
    }
    void TearDown() override
    {
        // The machine goes first, while the session, the input and the base fixture it works with
        // are still in place. The tone and the permission are then reset so that neither leaks
        // into the next test.
        machine.reset();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        chattest::ChatTest::TearDown();
    }
    // Records `seconds` on the clock (0.2-s steps) and stops with the big button.
    void record(double seconds)
    {
        // Needs an idle machine: with a recording already held, this tap would start playback and
        // the assertion would fail. A failed ASSERT leaves this helper alone, not the calling
        // test.
        machine->bigButtonTapped();
        ASSERT_EQ(machine->state(), State::kRecording);
        // The extra 0.01 s carries the clock past the last 0.2-s step, so rounding can't drop it:
        // record(1.0) gets its fifth step and counts as a whole second.
        clock_->runFor(seconds + 0.01);
        machine->bigButtonTapped();
        clock_->runUntilIdle();
    }
    [[nodiscard]] std::size_t wavFiles() const
    {
        std::size_t n = 0;
        // The comparison adds 0 or 1 for each entry directly in the folder, so files with another
        // extension don't count.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            n += entry.path().extension() == ".wav";
        return n;
    }

    RecordingHost host;
    std::filesystem::path folder;
    // Declared after host and so destroyed before it; the machine was created on that host and
    // must not outlive it.
    std::shared_ptr<State> machine;
};

TEST_F(JTJMXAudioRecordStateTest, ClockTextsAndDotLooks)
{
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // The values sit on both sides of the two places where the text changes shape: 10, where the
    // padding zero of the seconds goes, and 60, where a minute carries over.
    for (const Case& c : { Case { 0, "00:00" }, Case { 5, "00:05" }, Case { 10, "00:10" },
             Case { 59, "00:59" }, Case { 60, "01:00" }, Case { 61, "01:01" } }) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(State::clockText(c.seconds), c.text);
    }
    // The looks repeat with a period of four. Running c to 7 meets each row twice: c = 5 gives row
    // 1, radius 5 at opacity 0.5.
    const double looks[4][2] = { { 5, 1 }, { 5, 0.5 }, { 2.5, 1 }, { 2.5, 0.5 } };
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(State::dotLooks(c).radius, looks[c % 4][0]);
        EXPECT_EQ(State::dotLooks(c).opacity, looks[c % 4][1]);
    }
}

TEST_F(JTJMXAudioRecordStateTest, RecordingStopsIntoTheRecordedState)
{
    machine->bigButtonTapped();
    EXPECT_EQ(machine->state(), State::kRecording);
    EXPECT_EQ(host.icon, State::Icon::Stop);
    EXPECT_FALSE(host.halo);
    EXPECT_FALSE(host.controls);
    ASSERT_EQ(host.dotBatches.size(), 1u);
    // The first tick comes with the tap itself, before the clock moves. 375 × 0.05 is 18.75, and
    // the fraction is dropped, which leaves 18.
    EXPECT_EQ(host.dotBatches[0].size(), 18u) << "375 × 0.05 dots on the first tick";
    EXPECT_DOUBLE_EQ(host.dotBatches[0][3].duration, 8.5);
    EXPECT_DOUBLE_EQ(host.dotBatches[0][3].position.x, 65);
    std::string path = machine->audioPath();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(path).filename(), machine->audioName() + ".wav");

    // 5.41 s holds 27 steps of 0.2 s, so the recorded time is 5.4 while the clock text drops the
    // fraction and shows 5.
    clock_->runFor(5.41);
    EXPECT_EQ(host.clock, "00:05");
    // One tick at the start and ten more from 0.5 to 5.0 s make 11; the next would be due at 5.5.
    EXPECT_EQ(machine->levelTicks(), 11) << "a voice-level tick every 0.5 s";
    // The first tick fills the width with 18 dots; a later one adds a single dot at x 5.
    EXPECT_EQ(host.dotBatches.back().size(), 1u);
    EXPECT_DOUBLE_EQ(host.dotBatches.back()[0].position.x, 5);
    EXPECT_LE(host.dotBatches.back()[0].position.y, 100) << "a tone is louder than silence";
    machine->bigButtonTapped();
    EXPECT_EQ(machine->state(), State::kRecorded);
    EXPECT_EQ(host.icon, State::Icon::Play);
    EXPECT_TRUE(host.controls);
    EXPECT_TRUE(host.halo);
    EXPECT_EQ(host.dots, 0) << "every dot and ripple went";
    EXPECT_DOUBLE_EQ(machine->recordTime(), 5.4);
    EXPECT_EQ(host.clock, "00:05");
    EXPECT_FALSE(machine->isTimerRunning());
    EXPECT_FALSE(machine->recorder());
    // A plain WAV header takes 44 bytes, so a larger file holds samples too.
    EXPECT_TRUE(std::filesystem::file_size(path) > 44) << "the tone was written";
}

TEST_F(JTJMXAudioRecordStateTest, UnderASecondIsTooShortAndLeavesNoFile)
{
    // Four steps make 0.8 s, under the one-second limit. The stop then goes back to idle instead
    // of recorded, and takes the path and the file with it.
    record(0.8);
    EXPECT_EQ(host.toasts, std::vector<std::string> { State::kTooShortText });
    EXPECT_EQ(machine->state(), State::kIdle);
    EXPECT_EQ(host.icon, State::Icon::Microphone);
    EXPECT_FALSE(host.controls);
    EXPECT_EQ(machine->audioPath(), "");
    EXPECT_EQ(wavFiles(), 0u);

    // The host still holds the first toast; without clearing it the next check would see the old
    // one.
    host.toasts.clear();
    record(1.0);
    EXPECT_TRUE(host.toasts.empty()) << "a whole second is enough";
    EXPECT_EQ(machine->state(), State::kRecorded);
}

TEST_F(JTJMXAudioRecordStateTest, TheLastTenSecondsCountDownThenSixtyStops)
{
    machine->bigButtonTapped();
    // At 50.99 s the last step was at 50.8, so the plain clock still shows 50. The next 0.02 s
    // brings the step at 51.0, where the text turns red and counts 60 − 51 = 9. The countdown
    // therefore starts at nine seconds left, not ten.
    clock_->runFor(50.99);
    EXPECT_EQ(host.clock, "00:50");
    EXPECT_FALSE(host.red);
    clock_->runFor(0.02);
    EXPECT_EQ(host.clock, "还能录制9秒");
    EXPECT_TRUE(host.red);
    clock_->runFor(8);
    EXPECT_EQ(host.clock, "还能录制1秒");
    EXPECT_EQ(machine->state(), State::kRecording);
    // Passes 60 s with no second tap: the machine stops itself, and the red countdown gives way to
    // the plain length.
    clock_->runFor(1);
    EXPECT_EQ(machine->state(), State::kRecorded) << "60 s ends the recording";
    EXPECT_EQ(host.clock, "01:00");
    EXPECT_FALSE(host.red);
    EXPECT_DOUBLE_EQ(machine->recordTime(), 60);
    EXPECT_TRUE(host.controls);
}

TEST_F(JTJMXAudioRecordStateTest, PlaybackPausesResumesAndEnds)
{
    record(3.0);
    machine->bigButtonTapped();
    EXPECT_EQ(machine->state(), State::kPlaying);
    EXPECT_EQ(host.icon, State::Icon::Stop);
    EXPECT_TRUE(host.ring);
    EXPECT_FALSE(host.halo);
    ASSERT_TRUE(machine->player());
    clock_->runFor(1.01);
    EXPECT_EQ(host.clock, "00:01");
    // Progress is the played share of the recording, 1 s of 3. The tolerance allows for the
    // position moving in steps.
    EXPECT_NEAR(host.progress, 1.0 / 3, 0.05);

    machine->bigButtonTapped();  // pause
    // A pause has no state of its own. The machine returns to kRecorded, and the kept position is
    // what makes the next tap resume instead of starting over.
    EXPECT_EQ(machine->state(), State::kRecorded);
    EXPECT_FALSE(host.ring);
    EXPECT_TRUE(host.halo);
    clock_->runFor(5);
    EXPECT_EQ(host.clock, "00:01") << "paused, the clock waits";

    machine->bigButtonTapped();  // resume from the pause
    clock_->runFor(1.01);
    EXPECT_EQ(host.clock, "00:02") << "the clock counts on";
    // Played so far: 1.01 + 1.01 + 1.2 = 3.22 s, past the 3 s recorded, so the sound ends by
    // itself. The position then returns to 0, unlike after a pause.
    clock_->runFor(1.2);
    EXPECT_EQ(machine->state(), State::kRecorded) << "the end of the sound";
    EXPECT_EQ(host.clock, "00:03") << "the recording's length again";
    EXPECT_DOUBLE_EQ(machine->performTime(), 0);
    EXPECT_FALSE(host.ring);
    EXPECT_FALSE(machine->isTimerRunning());
}

TEST_F(JTJMXAudioRecordStateTest, SendHandsOverTheClocksLength)
{
    record(5.4);
    machine->sendTapped();
    ASSERT_EQ(host.sent.size(), 1u);
    // The length travels as text with six decimals, the form std::to_string gives a double, and
    // keeps the fraction that the clock text drops.
    EXPECT_EQ(host.sent[0].length, "5.400000");
    EXPECT_EQ(host.sent[0].name, machine->audioName());
    EXPECT_EQ(host.sent[0].path, machine->audioPath());
    // Sending turns the button off at once; it comes back when the outside calls
    // setSendButtonStatus(true).
    EXPECT_FALSE(host.sendEnabled);
    machine->setSendButtonStatus(true);
    EXPECT_TRUE(host.sendEnabled);
}

TEST_F(JTJMXAudioRecordStateTest, DeleteForgetsAndRemovesAndTheNextGetsANewName)
{
    record(2);
    std::string first = machine->audioName();
    ASSERT_FALSE(first.empty());
    // Deleting in the middle of playback is the harder case: the player has to go as well as the
    // file, the path and the controls.
    machine->bigButtonTapped();  // playing
    machine->deleteTapped();
    EXPECT_EQ(machine->state(), State::kIdle);
    EXPECT_EQ(host.icon, State::Icon::Microphone);
    EXPECT_EQ(host.clock, "00:00");
    EXPECT_FALSE(host.controls);
    EXPECT_FALSE(machine->player());
    EXPECT_EQ(machine->audioPath(), "");
    EXPECT_EQ(wavFiles(), 0u);
    record(2);
    // The name is also the file name in the shared folder, so a reused one would make two
    // recordings claim the same file.
    EXPECT_NE(machine->audioName(), first);
    EXPECT_EQ(machine->audioName().size(), 36u);
}

TEST_F(JTJMXAudioRecordStateTest, WithoutAMicrophoneItStaysIdleAndAsks)
{
    // A permission not yet decided counts like a refusal: one alert, and no recording starts.
    for (auto permission :
        { device::RecordPermission::Denied, device::RecordPermission::Undetermined }) {
        SCOPED_TRACE(int(permission));
        // The session is replaced after the machine was created, so the machine has to look the
        // permission up at the tap. The alert count is cleared because both passes share one host.
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(permission);
        host.alerts = 0;
        machine->bigButtonTapped();
        EXPECT_EQ(host.alerts, 1);
        EXPECT_EQ(machine->state(), State::kIdle);
        EXPECT_EQ(host.icon, State::Icon::Microphone);
        clock_->runFor(3);
        EXPECT_EQ(host.clock, "00:00") << "no clock runs";
        EXPECT_EQ(machine->audioPath(), "");
        EXPECT_EQ(wavFiles(), 0u);
    }
}

TEST_F(JTJMXAudioRecordStateTest, StoppingFromOutsideKeepsARecordingAndPausesAPlayback)
{
    struct Case {
        const char* name;
        double seconds;  // recorded before; negative: nothing
        bool playing;
        State::State after;
    };
    const Case cases[] = {
        { "Idle", -1, false, State::kIdle },
        { "RecordingKept", 2, false, State::kRecorded },
        { "RecordingTooShort", 0.6, false, State::kIdle },
        { "PlayingPauses", 2, true, State::kRecorded },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A host of its own for each case, declared before the machine so that it outlives it.
        RecordingHost fresh;
        auto m = State::create(fresh, folder, 375);
        if (c.seconds >= 0) {
            m->bigButtonTapped();
            clock_->runFor(c.seconds + 0.01);
            // The first tap stops the recording, the second starts playing it.
            if (c.playing) {
                m->bigButtonTapped();
                m->bigButtonTapped();
                ASSERT_EQ(m->state(), State::kPlaying);
            }
        }
        m->stopFromOutside();
        EXPECT_EQ(m->state(), c.after);
        EXPECT_FALSE(m->isTimerRunning());
        EXPECT_TRUE(fresh.sent.empty());
        // Runs in all four cases, also where no recording is left, so the count after the loop
        // shows that none of them leaves a file behind.
        m->discardRecording();
    }
    EXPECT_EQ(wavFiles(), 0u) << "discarding removes each recording";
}

}  // namespace
}  // namespace urgenttest
