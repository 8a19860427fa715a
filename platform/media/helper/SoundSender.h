// The helper's sound goes to the app as PCM (PlayerWire's Sound), which the app plays on its own
// output: this process opens no sound device or server. The app gives credit with each SoundHeard
// (kSoundAheadFrames past what it heard), and the sender sends no frame beyond it; what it holds
// meanwhile waits in the pipeline's sound sink, which holds up the stream. What the app heard is
// mapped back to the time of the sound through marks kept as it was sent, and moves the
// pipeline's clock so the pictures show with the sound; it also gives the position the player
// shows.
//
// Sound starts over at each seek (a generation, numbered by the seek's command), and the
// sample a paused sink waits on comes again as the first once playing: what was sent already is
// not sent twice. Where the sound's time leaves a gap (more than kGapNanoseconds, or a gap its
// stream says it has: one that ended before the pictures), silence fills it, as a sound sink
// plays samples at their time; and while the app hears a gap the stream said it has, the
// pictures go on by the clock, since the stream's next word of it comes only as they go on.
// The serving thread only.
#pragma once

#include "platform/media/helper/Pipeline.h"
#include "platform/media/internal/PlayerWire.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

using GstEvent = struct _GstEvent;
using GstSegment = struct _GstSegment;

namespace media::helper {

class SoundSender {
public:
    // Sends one Sound packet of whole frames (its `answered` set by the caller's channel).
    using Send = std::function<void(std::span<const std::int16_t> samples)>;
    // The most marks kept: a file of tiny samples with gaps between them cannot grow the list.
    static constexpr std::size_t kMaxMarks = 512;
    // A gap shorter than this is played through (a decoder's rounding); a longer one is silence.
    static constexpr std::int64_t kGapNanoseconds = 40000000;

    explicit SoundSender(Send send);
    ~SoundSender();
    SoundSender(const SoundSender&) = delete;
    SoundSender& operator=(const SoundSender&) = delete;

    // Sends what the sink holds, as far as the credit goes.
    void pump(Pipeline& pipeline);
    // The app's SoundHeard: more credit, and (`follow`) the clock moved to the sound heard.
    void heard(const internal::wire::Command& report, Pipeline& pipeline, bool follow);
    // A seek numbered `generation` was carried out: the sound sent and held so far is the old
    // place's.
    void restart(std::uint32_t generation);
    // Playing or paused as of `nowNanoseconds` (CLOCK_MONOTONIC): the heard position moves on
    // only while playing.
    void setPlaying(bool playing, std::int64_t nowNanoseconds);
    // Seconds of the stream heard at `nowNanoseconds`, once the app said what it heard of this
    // generation and while the sound leads (not in a gap, not over); never past what was sent.
    [[nodiscard]] std::optional<double> heardPosition(std::int64_t nowNanoseconds) const;
    // Nothing taken from the sink waits to be sent.
    [[nodiscard]] bool isIdle() const { return pending_.empty() && silence_ == 0; }
    [[nodiscard]] std::uint64_t sentFrames() const { return sent_; }

private:
    struct Mark {
        std::uint64_t frame = 0;  // frames of the generation sent before it
        std::int64_t running = 0;  // ns
        std::int64_t stream = 0;  // ns
    };
    // Frames of the generation → running and stream time.
    [[nodiscard]] Mark timeOf(std::uint64_t frame) const;
    // Takes the next thing the sink holds: a sample into pending_ (less what was sent of it
    // already), a gap as silence; false when it holds none.
    bool takeNext(Pipeline& pipeline);
    void takeSample(GstSample* sample);
    void takeEvent(GstEvent* event);

    Send send_;
    std::uint32_t generation_ = 0;
    std::uint64_t sent_ = 0;
    std::uint64_t allowed_ = internal::wire::kSoundAheadFrames;
    // The running time just after the last frame taken (the place's start before the first).
    std::int64_t takenUntil_ = 0;
    std::deque<Mark> marks_;
    // Silence owed before the sample taken (frames), then what of that sample is not yet sent.
    std::uint64_t silence_ = 0;
    std::vector<std::int16_t> pending_;
    // Where a gap in the sound began (frames of the generation), until sound comes again.
    std::optional<std::uint64_t> gapFrom_;
    // The stream's latest segment, for the times of its gaps (null before the first).
    GstSegment* segment_ = nullptr;
    std::size_t pendingAt_ = 0;  // frames of it sent
    // What the app last heard of this generation: frames, and when (ns).
    std::optional<std::pair<std::uint64_t, std::int64_t>> lastHeard_;
    bool playing_ = false;
    std::int64_t pausedAt_ = 0;
    // The sound heard leads the pictures (as of the last report): not in a gap, not all heard
    // after its end.
    bool leads_ = false;
};

}  // namespace media::helper
