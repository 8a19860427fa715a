// Counts are in frames of the wire's one format. The real-time stand-in plays what it was given
// at the rate while playing and stops where it runs dry, as a device that starves does; the
// device's own counts start at its opening, so each seek notes where they stood. Nothing here
// waits for a device: it opens and closes on its own thread.
#include "platform/media/internal/SoundPlayback.h"

#include "platform/device/AudioOutput.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace media::internal {
namespace {

std::int64_t nanosecondsOf(SoundPlayback::TimePoint at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

SoundPlayback::SoundPlayback(Mode mode)
    : mode_(mode)
    , timedSince_(std::chrono::steady_clock::now())
{
}

SoundPlayback::~SoundPlayback() = default;

void SoundPlayback::settleOutputLocked(TimePoint now)
{
    if (!output_)
        return;
    const auto state = output_->state();
    if (!usingDevice_ && state == device::AudioOutput::State::Open) {
        // What the stand-in played meanwhile is not played again.
        heardBefore_ = timedHeardLocked(now);
        output_->skip(heardBefore_);
        outputBase_ = output_->takenFrames();
        usingDevice_ = true;
        output_->setPlaying(playing_ && !held_);
        return;
    }
    if (output_->isAlive())
        return;
    if (usingDevice_) {
        // What it took but did not play is played by the stand-in, in time.
        timedBefore_ = heardLocked(now);
        timedSince_ = now;
        foundation::logWarning(
            "media", "the sound device went away: the player keeps the sound's time without");
    } else {
        // Pictures still follow the sound's time: the stand-in keeps it.
        foundation::logInfo("media", "no sound device: the player keeps the sound's time without");
    }
    // Its closing runs on the audio thread: nothing here waits for a sound server.
    output_.reset();
    usingDevice_ = false;
}

std::uint64_t SoundPlayback::timedHeardLocked(TimePoint now)
{
    std::uint64_t played = timedBefore_;
    if (playing_ && !held_) {
        const double since
            = std::max(0.0, std::chrono::duration<double>(now - timedSince_).count());
        played += static_cast<std::uint64_t>(since * wire::kSoundRate);
    }
    if (played > queued_) {
        // Run dry: it goes on from here when more comes.
        timedBefore_ = queued_;
        timedSince_ = now;
        played = queued_;
    }
    return played;
}

std::uint64_t SoundPlayback::heardLocked(TimePoint now)
{
    if (mode_ == Mode::Unsynced)
        return queued_;
    if (output_ && usingDevice_) {
        const std::uint64_t heard = output_->heardFrames(now);
        return std::min(heardBefore_ + (heard > outputBase_ ? heard - outputBase_ : 0), queued_);
    }
    return timedHeardLocked(now);
}

SoundPlayback::Taken SoundPlayback::take(
    std::uint32_t answered, std::span<const std::int16_t> samples)
{
    const std::uint64_t frames = samples.size() / wire::kSoundChannels;
    std::lock_guard lock(mutex_);
    const TimePoint now = std::chrono::steady_clock::now();
    if (mode_ == Mode::Device && !triedOutput_) {
        triedOutput_ = true;
        // Opens on the audio thread, paused, while the stand-in keeps the time.
        output_ = device::AudioOutput::open(wire::kSoundRate, wire::kSoundChannels);
    }
    settleOutputLocked(now);
    // Whole packets may overshoot the credit by less than one.
    constexpr std::uint64_t kAllowed = wire::kSoundAheadFrames + wire::kMaxSoundFrames;
    if (answered < generation_) {
        // Each place the helper left had a credit of its own, and it may send that much of each
        // before it hears of the next seek (seeks faster than it carries them out). Its count of
        // commands never goes back.
        if (answered != staleAnswered_) {
            if (answered < staleAnswered_)
                return Taken::Flood;
            staleAnswered_ = answered;
            stale_ = 0;
        }
        stale_ += frames;
        return stale_ > kAllowed ? Taken::Flood : Taken::Stale;
    }
    const std::uint64_t heard = heardLocked(now);
    if (queued_ + frames > heard + kAllowed)
        return Taken::Flood;
    queued_ += frames;
    if (output_)
        output_->append(samples);
    return Taken::Queued;
}

std::optional<wire::Command> SoundPlayback::report(TimePoint now)
{
    std::lock_guard lock(mutex_);
    settleOutputLocked(now);
    if (mode_ != Mode::Unsynced && !playing_)
        return std::nullopt;
    const std::uint64_t heard = heardLocked(now);
    // Unsynced, only new credit matters; playing, the time of each report too (a sound that
    // starves holds the pictures).
    if (mode_ == Mode::Unsynced && heard == reportedFrames_)
        return std::nullopt;
    reportedAny_ = true;
    reportedFrames_ = heard;
    wire::Command command;
    command.kind = wire::CommandKind::SoundHeard;
    command.generation = generation_;
    command.frames = heard;
    command.atNanoseconds = nanosecondsOf(now);
    return command;
}

bool SoundPlayback::drained(TimePoint now)
{
    std::lock_guard lock(mutex_);
    return heardLocked(now) >= queued_;
}

std::uint64_t SoundPlayback::heard(TimePoint now)
{
    std::lock_guard lock(mutex_);
    return heardLocked(now);
}

bool SoundPlayback::takeStarted()
{
    std::lock_guard lock(mutex_);
    if (startTold_ || !playing_)
        return false;
    // Handed to the output: the device took it, or (without one) the stand-in was given it. A
    // device still opening has not started.
    settleOutputLocked(std::chrono::steady_clock::now());
    if (output_ && !usingDevice_)
        return false;
    const bool started
        = output_ && usingDevice_ ? output_->takenFrames() > outputBase_ : queued_ > 0;
    startTold_ = started;
    return started;
}

std::uint32_t SoundPlayback::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool SoundPlayback::isPlaying() const
{
    std::lock_guard lock(mutex_);
    return playing_;
}

bool SoundPlayback::hasDevice() const
{
    std::lock_guard lock(mutex_);
    return output_ && usingDevice_;
}

void SoundPlayback::setPlaying(bool playing)
{
    std::lock_guard lock(mutex_);
    if (playing_ == playing)
        return;
    const TimePoint now = std::chrono::steady_clock::now();
    if (!usingDevice_ && mode_ != Mode::Unsynced) {
        timedBefore_ = timedHeardLocked(now);
        timedSince_ = now;
    }
    playing_ = playing;
    if (usingDevice_)
        output_->setPlaying(playing_ && !held_);
}

void SoundPlayback::setHeld(bool held)
{
    std::lock_guard lock(mutex_);
    if (held_ == held)
        return;
    const TimePoint now = std::chrono::steady_clock::now();
    if (!usingDevice_) {
        timedBefore_ = timedHeardLocked(now);
        timedSince_ = now;
    }
    held_ = held;
    if (usingDevice_)
        output_->setPlaying(playing_ && !held_);
}

void SoundPlayback::restart(std::uint32_t generation)
{
    std::lock_guard lock(mutex_);
    generation_ = generation;
    queued_ = 0;
    stale_ = 0;
    heardBefore_ = 0;
    if (output_) {
        output_->clear();
        // What the device took already was the old place's.
        outputBase_ = output_->takenFrames();
    }
    timedBefore_ = 0;
    timedSince_ = std::chrono::steady_clock::now();
    reportedAny_ = false;
    reportedFrames_ = 0;
}

}  // namespace media::internal
