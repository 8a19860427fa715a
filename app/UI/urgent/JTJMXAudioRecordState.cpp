// The voice panel's states and clock. The clock counts 0.2-second ticks as integers, so 51 and
// 60 seconds come on the 255th and 300th tick and the length handed over is exact to the tick.
#include "app/UI/urgent/JTJMXAudioRecordState.h"

#include "app/Categories/NSUtilVoice.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

namespace {

constexpr const char* kTag = "urgent";

}  // namespace

// The object must be owned by a shared_ptr, because its timers and the player's callback use
// weak_from_this.
std::shared_ptr<JTJMXAudioRecordState> JTJMXAudioRecordState::create(
    Host& host, std::filesystem::path folder, double screenWidth)
{
    return std::make_shared<JTJMXAudioRecordState>(host, std::move(folder), screenWidth);
}

JTJMXAudioRecordState::JTJMXAudioRecordState(
    Host& host, std::filesystem::path folder, double screenWidth)
    : host_(host)
    , folder_(std::move(folder))
    , screenWidth_(screenWidth)
{
}

JTJMXAudioRecordState::~JTJMXAudioRecordState()
{
    // Destruction stops the devices but calls no host method and leaves the recording file on
    // disk.
    stopTimers();
    if (recorder_)
        recorder_->stop();
    if (player_)
        player_->stop();
}

std::string JTJMXAudioRecordState::clockText(std::int64_t seconds)
{
    // Minutes are not folded into hours: 75 gives "01:15" and 3600 gives "60:00".
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
        static_cast<long long>(seconds % 60));
    return text;
}

std::string JTJMXAudioRecordState::newName()
{
    static thread_local std::mt19937_64 random { std::random_device {}() };
    // The digits take the form of a random version 4 UUID: the literal 4 is the version, and
    // 0x8000 with 14 random bits sets the variant. The text has 36 characters, so it fits the
    // buffer with its terminator.
    std::uint64_t a = random(), b = random();
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-%04llX-4%03llX-%04llX-%012llX",
        static_cast<unsigned long long>(a >> 32),
        static_cast<unsigned long long>((a >> 16) & 0xFFFF),
        static_cast<unsigned long long>(a & 0xFFF),
        static_cast<unsigned long long>(0x8000 | ((b >> 48) & 0x3FFF)),
        static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

JTJMXAudioRecordState::Dot JTJMXAudioRecordState::dotLooks(std::int64_t c)
{
    Dot dot;
    // Size and opacity repeat every four dots: large full, large half, small full, small half.
    switch (c % 4) {
    case 0:
        dot.radius = 5, dot.opacity = 1;
        break;
    case 1:
        dot.radius = 5, dot.opacity = 0.5;
        break;
    case 2:
        dot.radius = 2.5, dot.opacity = 1;
        break;
    default:
        dot.radius = 2.5, dot.opacity = 0.5;
        break;
    }
    return dot;
}

// Taps ------------------------------------------------------------------------------------------

void JTJMXAudioRecordState::bigButtonTapped()
{
    // The states go idle, recording, recorded, then back and forth between playing and recorded.
    // In the last three cases state_ is set before the audio call, because audioStopRecord can
    // fall back to idle and audioBeginPlay to recorded; setting it afterwards would overwrite
    // that.
    switch (state_) {
    case kIdle:
        // Here the order is reversed: the panel leaves idle only once a recorder is running.
        if (!audioBeginRecord())
            return;
        host_.showIcon(Icon::Stop);
        state_ = kRecording;
        break;
    case kRecording:
        host_.showIcon(Icon::Play);
        state_ = kRecorded;
        host_.setControlsShown(true);
        audioStopRecord();
        break;
    case kPlaying:
        host_.showIcon(Icon::Play);
        state_ = kRecorded;
        audioStopPlay();
        break;
    case kRecorded:
        host_.showIcon(Icon::Stop);
        state_ = kPlaying;
        audioBeginPlay();
        break;
    }
}

void JTJMXAudioRecordState::deleteTapped()
{
    host_.showIcon(Icon::Microphone);
    state_ = kIdle;
    host_.setControlsShown(false);
    // Runs while the player still exists, to pause it, end the timers and clear the ripple and
    // ring. It also writes the clock from ticks_, which is why the clock is zeroed last.
    audioStopPlay();
    if (recorder_) {
        recorder_->stop();
        recorder_.reset();
    }
    if (player_) {
        player_->stop();
        player_.reset();
    }
    // The file is removed after the recorder and the player have been stopped and released.
    removeRecordingFile();
    ticks_ = recordTicks_ = 0;
    setClock(clockText(0), false);
}

void JTJMXAudioRecordState::sendTapped()
{
    if (state_ != kRecorded && state_ != kPlaying)
        return;  // the button shows only with a recording of at least a second
    if (state_ == kPlaying) {
        host_.showIcon(Icon::Play);
        state_ = kRecorded;
    }
    audioStopPlay();
    // Disabled before the hand-over, so a second tap cannot send again until setSendButtonStatus
    // enables the button.
    host_.setSendEnabled(false);
    char length[64];
    // The format writes six decimals: 12.4 seconds becomes "12.400000".
    std::snprintf(length, sizeof length, "%f", recordTime());
    host_.send(audioPath_, audioName_, length);
}

void JTJMXAudioRecordState::stopFromOutside()
{
    // Goes through the button's own transitions, so a recording stopped this way is kept, or
    // dropped as too short, just as after a tap.
    if (state_ == kRecording || state_ == kPlaying)
        bigButtonTapped();
}

void JTJMXAudioRecordState::close()
{
    stopFromOutside();
    stopTimers();
}

void JTJMXAudioRecordState::setSendButtonStatus(bool enabled)
{
    host_.setSendEnabled(enabled);
}

void JTJMXAudioRecordState::discardRecording()
{
    // Closing first ends a running recording properly; deleteTapped then removes what it left.
    close();
    deleteTapped();
}

// Recording and playing -------------------------------------------------------------------------

bool JTJMXAudioRecordState::audioBeginRecord()
{
    // Name and path stay local until the recorder runs, so a refused start leaves the fields and
    // the old player unchanged.
    std::string name = newName();
    std::string path = (folder_ / (name + ".wav")).string();
    auto recorder = NSUtil::recordingAudioToPath(path);
    // A recorder that was created but is not recording counts as refused too.
    if (!recorder || !recorder->isRecording()) {
        // Without the microphone nothing is recorded: no clock, no empty file to send.
        if (recorder)
            recorder->stop();
        (void)foundation::FileManager::defaultManager().removeItem(path);
        host_.showRefusedAlert();
        return false;
    }
    host_.startRipple();
    // The zero makes the call to voiceWaveTick below lay out a whole row of dots, and recorder_
    // must already be set for it to read a level.
    levelTicks_ = 0;
    recorder_ = std::move(recorder);
    voiceWaveTick();
    // The timer's first step comes one interval later, which is why the ripple was started once by
    // hand above.
    rippleTimer_ = repeating(kRecordingRippleInterval, &JTJMXAudioRecordState::startRipple);
    host_.setHaloShown(false);
    levelTimer_ = repeating(kLevelInterval, &JTJMXAudioRecordState::voiceWaveTick);
    ticks_ = recordTicks_ = 0;
    audioName_ = std::move(name);
    audioPath_ = std::move(path);
    // A new recording replaces the old one's player.
    player_.reset();
    timer_ = repeating(kTick, &JTJMXAudioRecordState::timerUpdate);
    return true;
}

void JTJMXAudioRecordState::startRipple()
{
    host_.startRipple();
}

void JTJMXAudioRecordState::audioStopRecord()
{
    host_.setHaloShown(true);
    if (rippleTimer_)
        rippleTimer_->invalidate();
    rippleTimer_.reset();
    host_.removeAnimations();
    // The length moves to recordTicks_ and ticks_ returns to 0, ready to count the playback.
    recordTicks_ = ticks_;
    ticks_ = 0;
    // Whole seconds are shown, rounded down: 62 ticks are 12.4 seconds and read "00:12".
    setClock(clockText(recordTicks_ / 5), false);
    stopTimers();
    levelTicks_ = 0;
    (void)NSUtil::stopRecordingAudioWithRecorder(recorder_);
    recorder_.reset();
    // Fewer than 5 ticks is under a second. This takes back the recorded state and the controls
    // that bigButtonTapped has just set, and deletes the file, which the recorder has let go of by
    // now.
    if (recordTicks_ < 5) {
        host_.toast(kTooShortText);
        host_.showIcon(Icon::Microphone);
        state_ = kIdle;
        host_.setControlsShown(false);
        player_.reset();
        removeRecordingFile();
    }
}

void JTJMXAudioRecordState::audioBeginPlay()
{
    // The player is made at the first playback and kept, so a later tap continues where
    // audioStopPlay paused it.
    if (!player_) {
        auto bytes = foundation::FileManager::defaultManager().contents(audioPath_);
        std::optional<foundation::Data> data;
        if (bytes)
            data = std::move(bytes).value();
        // If the file could not be read, data is empty; a missing player is handled below. The
        // weak reference passed here receives audioPlayerDidFinishPlaying.
        player_ = NSUtil::playAudioWithData(data, weak_from_this());
    } else {
        player_->play();
    }
    if (!player_) {
        foundation::logWarning(kTag, "the recording cannot be played");
        // bigButtonTapped has already switched to playing, so the icon and the state are put back.
        host_.showIcon(Icon::Play);
        state_ = kRecorded;
        return;
    }
    host_.startRipple();
    rippleTimer_ = repeating(kPlayingRippleInterval, &JTJMXAudioRecordState::startRipple);
    host_.setHaloShown(false);
    host_.setRingShown(true);
    host_.setRingProgress(0);
    timer_ = repeating(kTick, &JTJMXAudioRecordState::timerUpdate);
}

void JTJMXAudioRecordState::audioStopPlay()
{
    // Paused, not stopped, and ticks_ is left alone, so sound and clock resume from the same
    // place.
    if (player_)
        player_->pause();
    if (rippleTimer_)
        rippleTimer_->invalidate();
    rippleTimer_.reset();
    host_.removeAnimations();
    host_.setHaloShown(true);
    host_.setRingShown(false);
    setClock(clockText(ticks_ / 5), false);
    stopTimers();
}

void JTJMXAudioRecordState::audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool)
{
    // A late callback from a player already replaced or released is ignored.
    if (&player != player_.get())
        return;
    NSUtil::stopAudioWithPalyer(player_);
    // The transition runs audioStopPlay, which writes the playback time to the clock; the steps
    // after it rewind ticks_ and show the full length instead.
    if (state_ == kPlaying)
        bigButtonTapped();
    stopTimers();
    host_.removeAnimations();
    host_.setHaloShown(true);
    host_.setRingShown(false);
    ticks_ = 0;
    setClock(clockText(recordTicks_ / 5), false);
}

// Clock and voice level -------------------------------------------------------------------------

void JTJMXAudioRecordState::timerUpdate()
{
    // The duration is tested first because it is the divisor.
    if (state_ == kPlaying && player_ && player_->duration() > 0)
        host_.setRingProgress(player_->currentTime() / player_->duration());
    ++ticks_;
    updateTimeLabel(ticks_ / 5);
}

void JTJMXAudioRecordState::updateTimeLabel(std::int64_t seconds)
{
    std::int64_t r = seconds % 60;
    // While recording, the last seconds count down in red: 51 shows 9 left and 59 shows 1. At 60
    // the remainder is 0, so the plain clock returns.
    if (r >= 51 && state_ == kRecording) {
        char text[64];
        std::snprintf(text, sizeof text, "还能录制%lld秒", static_cast<long long>(60 - r));
        setClock(text, true);
    } else {
        setClock(clockText(seconds), clockRed_);
    }
    // Reaching the limit acts as a tap on the big button, which ends the recording or playback
    // together with the timer that led here.
    if (seconds >= kMaxSeconds && seconds < 2 * kMaxSeconds)
        bigButtonTapped();
}

void JTJMXAudioRecordState::voiceWaveTick()
{
    // Stands for silence when there is neither a recorder nor a player.
    int level = -160;
    if (recorder_) {
        recorder_->updateMeters();
        level = static_cast<int>(recorder_->averagePower(0));
    } else if (player_) {
        player_->updateMeters();
        level = static_cast<int>(player_->averagePower(0));
    }
    std::vector<Dot> dots;
    if (levelTicks_ == 0) {
        // The first tick fills the width at once, with one dot per 20 points. A width of 375 gives
        // 18 dots, at x 5 to 345, with durations falling from 10 to 1.5; later ticks add a single
        // dot at x 5.
        auto k = static_cast<std::int64_t>(screenWidth_ * 0.05);
        for (std::int64_t i = 0; i < k; ++i) {
            Dot dot = dotLooks(i);
            dot.duration = 10 - 0.5 * double(i);
            dot.position = { 5 + 20 * double(i), 100 };
            dots.push_back(dot);
        }
    } else {
        Dot dot = dotLooks(levelTicks_);
        dot.duration = 10;
        // A louder voice sits lower: 0 dB at 100, silence 96 points higher.
        dot.position = { 5, 100 + double(static_cast<int>(level * 0.6)) };
        dots.push_back(dot);
    }
    host_.addDots(dots);
    ++levelTicks_;
}

// Helpers ---------------------------------------------------------------------------------------

void JTJMXAudioRecordState::setClock(const std::string& text, bool red)
{
    // Remembered because updateTimeLabel passes the current colour on with each plain clock text.
    clockRed_ = red;
    host_.setClock(text, red);
}

void JTJMXAudioRecordState::stopTimers()
{
    for (auto* timer : { &timer_, &rippleTimer_, &levelTimer_ }) {
        if (*timer)
            (*timer)->invalidate();
        // Each pointer is emptied as well, so repeated calls, which several paths make, find
        // nothing left to do.
        timer->reset();
    }
}

void JTJMXAudioRecordState::removeRecordingFile()
{
    if (!audioPath_.empty()) {
        auto removed = foundation::FileManager::defaultManager().removeItem(audioPath_);
        if (!removed)
            foundation::logInfo(kTag, "删除文件失败");
    }
    // Name and path are forgotten even if the removal failed; the failure is just logged.
    audioPath_.clear();
    audioName_.clear();
}

std::shared_ptr<foundation::Timer> JTJMXAudioRecordState::repeating(
    double interval, void (JTJMXAudioRecordState::*step)())
{
    // The timer holds the object weakly and ends itself once the object is gone. During a step,
    // self keeps the object alive, even if a host call made by that step releases the last other
    // reference.
    std::weak_ptr<JTJMXAudioRecordState> weak = weak_from_this();
    return foundation::Timer::scheduled(interval, true, [weak, step](foundation::Timer& t) {
        auto self = weak.lock();
        if (!self) {
            t.invalidate();
            return;
        }
        ((*self).*step)();
    });
}
