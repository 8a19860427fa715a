// Times are nanoseconds. A mark is kept where the sound's time does not follow on from the frames
// before it (the first sample, a gap the decoder left); between marks a frame is 1/kSoundRate s.
#include "platform/media/helper/SoundSender.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace media::helper {
namespace {

using internal::wire::kSoundChannels;
using internal::wire::kSoundRate;

constexpr std::int64_t kSecond = 1000000000;
// A sample that starts within this of where the last ended follows on from it.
constexpr std::int64_t kContinuous = 1000000;

std::int64_t nanosecondsOf(std::uint64_t frames)
{
    return static_cast<std::int64_t>(frames) * kSecond / kSoundRate;
}

std::uint64_t framesIn(std::int64_t nanoseconds)
{
    return nanoseconds <= 0 ? 0 : static_cast<std::uint64_t>(nanoseconds * kSoundRate / kSecond);
}

// Whether the sample is sound in the one format the sink was told to take.
bool isWireSound(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstAudioInfo info;
    return caps && gst_audio_info_from_caps(&info, caps)
        && GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE
        && GST_AUDIO_INFO_RATE(&info) == kSoundRate
        && GST_AUDIO_INFO_CHANNELS(&info) == kSoundChannels
        && GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED;
}

}  // namespace

SoundSender::SoundSender(Send send)
    : send_(std::move(send))
{
}

SoundSender::~SoundSender() = default;

bool SoundSender::takeNext(Pipeline& pipeline)
{
    GstSample* sample = pipeline.takeSound();
    if (!sample)
        return false;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !isWireSound(sample) || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return true;
    }
    std::uint64_t frames = map.size / internal::wire::kSoundFrameBytes;
    std::uint64_t skipped = 0;
    const auto times = Pipeline::timesOf(sample);
    std::int64_t running = times ? times->running : takenUntil_.value_or(0);
    std::int64_t stream = times ? times->stream : 0;
    if (times && takenUntil_ && running < *takenUntil_) {
        // Sent already (the sample a paused sink waited on, again once playing), whole or in
        // part.
        skipped = std::min(frames, framesIn(*takenUntil_ - running + kContinuous / 2));
        running += nanosecondsOf(skipped);
        stream += nanosecondsOf(skipped);
    }
    if (skipped < frames) {
        if (times && takenUntil_ && running > *takenUntil_ + kGapNanoseconds)
            silence_ = framesIn(running - *takenUntil_);
        const std::int64_t expected = takenUntil_.value_or(running) + nanosecondsOf(silence_);
        const bool follows = running > expected - kContinuous && running < expected + kContinuous;
        if (marks_.empty() || (times && !follows)) {
            marks_.push_back(Mark { sent_ + silence_, running, stream });
            while (marks_.size() > kMaxMarks)
                marks_.pop_front();
        }
        const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
        pending_.insert(
            pending_.end(), samples + skipped * kSoundChannels, samples + frames * kSoundChannels);
        takenUntil_ = running + nanosecondsOf(frames - skipped);
    }
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    return true;
}

void SoundSender::pump(Pipeline& pipeline)
{
    for (;;) {
        if (sent_ >= allowed_)
            return;
        if (silence_ > 0) {
            static const std::vector<std::int16_t> zeros(
                internal::wire::kMaxSoundFrames * kSoundChannels, 0);
            const std::uint64_t frames = std::min(
                { silence_, allowed_ - sent_, std::uint64_t(internal::wire::kMaxSoundFrames) });
            send_(std::span(zeros.data(), frames * kSoundChannels));
            sent_ += frames;
            silence_ -= frames;
            continue;
        }
        if (pending_.empty()) {
            pendingAt_ = 0;
            if (!takeNext(pipeline))
                return;
            continue;
        }
        const std::uint64_t left = pending_.size() / kSoundChannels - pendingAt_;
        const std::uint64_t frames
            = std::min({ left, allowed_ - sent_, std::uint64_t(internal::wire::kMaxSoundFrames) });
        send_(std::span(pending_.data() + pendingAt_ * kSoundChannels, frames * kSoundChannels));
        sent_ += frames;
        pendingAt_ += frames;
        if (pendingAt_ * kSoundChannels == pending_.size()) {
            pending_.clear();
            pendingAt_ = 0;
        }
    }
}

SoundSender::Mark SoundSender::timeOf(std::uint64_t frame) const
{
    if (marks_.empty())
        return Mark { frame, 0, 0 };
    // The last mark at or before the frame (the first, for one before every mark).
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), frame,
        [](std::uint64_t f, const Mark& m) { return f < m.frame; });
    const Mark& from = mark == marks_.begin() ? marks_.front() : *std::prev(mark);
    const std::int64_t after = frame >= from.frame ? nanosecondsOf(frame - from.frame) : 0;
    return Mark { frame, from.running + after, from.stream + after };
}

void SoundSender::heard(const internal::wire::Command& report, Pipeline& pipeline, bool follow)
{
    if (report.generation != generation_)
        return;
    const std::uint64_t frames = std::min(report.frames, sent_);
    allowed_ = std::max(allowed_, frames + internal::wire::kSoundAheadFrames);
    lastHeard_ = { frames, report.atNanoseconds };
    // Marks behind what was heard are not needed again (but the one it lies after).
    while (marks_.size() > 1 && marks_[1].frame <= frames)
        marks_.pop_front();
    if (follow && !marks_.empty())
        pipeline.followHeard(timeOf(frames).running, report.atNanoseconds);
    pump(pipeline);
}

void SoundSender::restart(std::uint32_t generation)
{
    generation_ = generation;
    sent_ = 0;
    allowed_ = internal::wire::kSoundAheadFrames;
    takenUntil_.reset();
    marks_.clear();
    silence_ = 0;
    pending_.clear();
    pendingAt_ = 0;
    lastHeard_.reset();
}

void SoundSender::setPlaying(bool playing, std::int64_t nowNanoseconds)
{
    if (playing_ && !playing)
        pausedAt_ = nowNanoseconds;
    playing_ = playing;
}

std::optional<double> SoundSender::heardPosition(std::int64_t nowNanoseconds) const
{
    if (!lastHeard_ || marks_.empty())
        return std::nullopt;
    const auto [frames, at] = *lastHeard_;
    const std::int64_t until = playing_ ? nowNanoseconds : pausedAt_;
    const std::uint64_t since = std::min(framesIn(until - at), sent_ - frames);
    return static_cast<double>(timeOf(frames + since).stream) / kSecond;
}

}  // namespace media::helper
