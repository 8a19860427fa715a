// The app's side of a player's sound. The helper decodes it and sends it as PCM (PlayerWire's
// Sound); it is played here, on an output of the app's own (device::AudioOutput, opened at the
// first sound, off this thread), or, until that opened, without a device or with
// AudioOutput::Silence, by a stand-in that takes it at its rate in real time; unsynced (tests,
// benchmarks) it is taken as it comes. What was heard goes
// back to the helper (SoundHeard): its credit to send more, and the clock its pictures follow.
//
// The helper is a stranger: sound of a seek older than the latest is dropped, and a helper that
// sends more than its credit (kSoundAheadFrames past what was heard, of the latest seek's sound
// or of each older one) is told to be cut off, so what the app holds unplayed stays bounded.
//
// Threads: take(), report(), drained() and takeStarted() are the reader thread's; setPlaying()
// and restart() the player's (main) thread's. The destructor closes the output at once.
#pragma once

#include "platform/media/internal/PlayerWire.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace device {
class AudioOutput;
}

namespace media::internal {

class SoundPlayback {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class Mode {
        Device,  // the desktop's default output, else in real time without one
        Silence,  // nowhere, in real time
        Unsynced,  // nowhere, taken as it comes
    };
    enum class Taken {
        Queued,
        Stale,  // of a seek older than the latest: dropped
        Flood,  // past the helper's credit: the helper is to be cut off
    };
    // How often a playing output's progress is told to the helper.
    static constexpr int kReportMilliseconds = 40;

    explicit SoundPlayback(Mode mode);
    ~SoundPlayback();
    SoundPlayback(const SoundPlayback&) = delete;
    SoundPlayback& operator=(const SoundPlayback&) = delete;

    // Reader thread ----------------------------------------------------------------------------
    // Sound the helper sent after carrying out `answered` commands: whole frames of the wire's
    // format (PlayerWire checked them).
    [[nodiscard]] Taken take(std::uint32_t answered, std::span<const std::int16_t> samples);
    // What to tell the helper now, when there is something new to tell: never while held (no
    // time passes for the sound then).
    [[nodiscard]] std::optional<wire::Command> report(TimePoint now);
    // Whether everything taken since the latest seek was heard.
    [[nodiscard]] bool drained(TimePoint now);
    // Frames of the latest seek's sound heard by `now`. Any thread.
    [[nodiscard]] std::uint64_t heard(TimePoint now);
    // True once, when the first sound was heard.
    [[nodiscard]] bool takeStarted();
    // The latest seek's number, which sound and an End must reach to be current.
    [[nodiscard]] std::uint32_t generation() const;
    // Whether the output plays now (its reports are due every kReportMilliseconds).
    [[nodiscard]] bool isPlaying() const;
    // Whether the desktop's output was opened (Device mode, after the first sound).
    [[nodiscard]] bool hasDevice() const;
    [[nodiscard]] Mode mode() const { return mode_; }

    // Player's thread --------------------------------------------------------------------------
    void setPlaying(bool playing);
    // The output takes nothing while held, as a device that stalls: time goes on and is told,
    // the sound heard does not (for the tests).
    void setHeld(bool held);
    // A seek numbered `generation`: what is queued goes at once, and only its sound is taken.
    void restart(std::uint32_t generation);

private:
    // Frames heard of the current generation by `now` (under mutex_, as all below).
    std::uint64_t heardLocked(TimePoint now);
    // The real-time stand-in's count.
    std::uint64_t timedHeardLocked(TimePoint now);
    // The device takes over from the stand-in once it has opened (what the stand-in played is
    // skipped); one that failed to open or went away is let go, and the stand-in keeps the
    // sound's time from where it was heard.
    void settleOutputLocked(TimePoint now);

    const Mode mode_;
    mutable std::mutex mutex_;
    // The desktop's output (Device mode, from the first sound), opening or playing.
    std::unique_ptr<device::AudioOutput> output_;
    bool usingDevice_ = false;  // it took over from the stand-in
    bool triedOutput_ = false;
    bool playing_ = false;
    bool held_ = false;
    std::uint32_t generation_ = 0;
    // Of the current generation: frames taken from the helper; frames heard before the device
    // took over; and where the device's own count stood when it did, or the generation began.
    std::uint64_t queued_ = 0;
    std::uint64_t heardBefore_ = 0;
    std::uint64_t outputBase_ = 0;
    // Of an older generation since the latest seek (the helper had sent them before it saw
    // it): the commands it had carried out when it sent them, and the frames sent so.
    std::uint32_t staleAnswered_ = 0;
    std::uint64_t stale_ = 0;
    // The real-time stand-in: frames played before the last start, and when it started.
    std::uint64_t timedBefore_ = 0;
    TimePoint timedSince_ {};
    std::uint64_t reportedFrames_ = 0;
    bool reportedAny_ = false;
    bool startTold_ = false;
};

}  // namespace media::internal
