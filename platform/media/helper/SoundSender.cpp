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

// Whole seconds apart, so that a stream's time of days (or a hostile file's of centuries) does
// not overflow.
std::int64_t nanosecondsOf(std::uint64_t frames)
{
    const auto whole = static_cast<std::int64_t>(frames / kSoundRate);
    const auto rest = static_cast<std::int64_t>(frames % kSoundRate);
    return whole * kSecond + rest * kSecond / kSoundRate;
}

std::uint64_t framesIn(std::int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return 0;
    return static_cast<std::uint64_t>(nanoseconds / kSecond) * kSoundRate
        + static_cast<std::uint64_t>(nanoseconds % kSecond * kSoundRate / kSecond);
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

SoundSender::~SoundSender()
{
    if (segment_)
        gst_segment_free(segment_);
}

bool SoundSender::takeNext(Pipeline& pipeline)
{
    GstMiniObject* next = pipeline.takeSound();
    if (!next)
        return false;
    if (GST_IS_SAMPLE(next))
        takeSample(GST_SAMPLE_CAST(next));
    else if (GST_IS_EVENT(next))
        takeEvent(GST_EVENT_CAST(next));
    gst_mini_object_unref(next);
    return true;
}

void SoundSender::takeEvent(GstEvent* event)
{
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        if (!segment_)
            segment_ = gst_segment_new();
        gst_event_copy_segment(event, segment_);
        return;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_GAP || !segment_ || segment_->format != GST_FORMAT_TIME)
        return;
    // No sound for a while (a stream that ended before the others, or starts after them):
    // silence to the gap's end, so that the heard time goes on and the pictures with it.
    GstClockTime at = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    gst_event_parse_gap(event, &at, &duration);
    if (!GST_CLOCK_TIME_IS_VALID(at))
        return;
    constexpr guint64 kLongest = static_cast<guint64>(internal::wire::kMaxSeconds) * GST_SECOND;
    const guint64 end = at + (GST_CLOCK_TIME_IS_VALID(duration) ? std::min(duration, kLongest) : 0);
    const guint64 running
        = gst_segment_to_running_time(segment_, GST_FORMAT_TIME, std::min(end, kLongest));
    if (!GST_CLOCK_TIME_IS_VALID(running) || running > kLongest
        || static_cast<std::int64_t>(running) <= takenUntil_)
        return;
    if (marks_.empty()) {
        const guint64 stream = gst_segment_to_stream_time(segment_, GST_FORMAT_TIME,
            gst_segment_to_position(segment_, GST_FORMAT_TIME, static_cast<guint64>(takenUntil_)));
        marks_.push_back(Mark { sent_, takenUntil_,
            GST_CLOCK_TIME_IS_VALID(stream) ? static_cast<std::int64_t>(stream) : 0 });
    }
    // From where the gap begins, the pictures do not wait for the sound: the stream's next gap
    // comes only as the other streams go on.
    if (!gapFrom_)
        gapFrom_ = sent_ + silence_;
    silence_ += framesIn(static_cast<std::int64_t>(running) - takenUntil_);
    takenUntil_ = static_cast<std::int64_t>(running);
}

void SoundSender::takeSample(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !isWireSound(sample) || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    gapFrom_.reset();
    std::uint64_t frames = map.size / internal::wire::kSoundFrameBytes;
    std::uint64_t skipped = 0;
    const auto times = Pipeline::timesOf(sample);
    std::int64_t running = times ? times->running : takenUntil_;
    std::int64_t stream = times ? times->stream : 0;
    if (times && running < takenUntil_) {
        // Sent already (the sample a paused sink waited on, again once playing), whole or in
        // part.
        skipped = std::min(frames, framesIn(takenUntil_ - running + kContinuous / 2));
        running += nanosecondsOf(skipped);
        stream += nanosecondsOf(skipped);
    }
    if (skipped < frames) {
        // From the start of the place too: sound that starts later than the pictures.
        if (times && running > takenUntil_ + kGapNanoseconds)
            silence_ = framesIn(running - takenUntil_);
        const std::int64_t expected = takenUntil_ + nanosecondsOf(silence_);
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
    // Once the sound ended and all of it was heard, the pictures go on by the clock alone (a
    // video whose sound is shorter than its pictures).
    const bool allHeard = frames == sent_ && isIdle() && pipeline.soundEnded();
    const bool inGap = gapFrom_ && frames >= *gapFrom_;
    leads_ = !marks_.empty() && !allHeard && !inGap;
    if (follow && leads_)
        pipeline.followHeard(timeOf(frames).running, report.atNanoseconds);
    pump(pipeline);
}

void SoundSender::restart(std::uint32_t generation)
{
    generation_ = generation;
    sent_ = 0;
    allowed_ = internal::wire::kSoundAheadFrames;
    takenUntil_ = 0;
    marks_.clear();
    silence_ = 0;
    gapFrom_.reset();
    leads_ = false;
    // The new place's segment comes with its sound.
    if (segment_)
        gst_segment_free(segment_);
    segment_ = nullptr;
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
    if (!lastHeard_ || marks_.empty() || !leads_)
        return std::nullopt;
    const auto [frames, at] = *lastHeard_;
    const std::int64_t until = playing_ ? nowNanoseconds : pausedAt_;
    const std::uint64_t since = std::min(framesIn(until - at), sent_ - frames);
    return static_cast<double>(timeOf(frames + since).stream) / kSecond;
}

}  // namespace media::helper
