// Playback is a position plus a start time on the clock: nothing runs while a sound plays but
// one finish timer, and currentTime is computed when asked. Loops count passes of the whole
// sound. The SDL output, when there is one, is fed the rest of the sound at each start; it opens
// off the main thread, and plays what it was fed once it has.
#include "platform/device/AudioPlayer.h"

#include "platform/device/AudioOutput.h"
#include "platform/device/internal/AudioWav.h"
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace device {

namespace {
constexpr double kMeterWindowSeconds = 0.5;
constexpr int kMaxQueuedPasses = 8;  // a forever-looping sound feeds SDL this many passes

std::weak_ptr<AudioSink>& sinkSlot()
{
    static std::weak_ptr<AudioSink> sink;
    return sink;
}
}  // namespace

void AudioPlayer::setSink(std::weak_ptr<AudioSink> sink)
{
    sinkSlot() = std::move(sink);
}

foundation::Result<std::shared_ptr<AudioPlayer>> AudioPlayer::createWithContentsOfFile(
    const std::filesystem::path& path)
{
    auto bytes = foundation::FileManager::defaultManager().contents(path);
    if (!bytes)
        return bytes.error();
    auto audio = internal::decodeWav(*bytes);
    if (!audio)
        return audio.error();
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(
        std::make_shared<const internal::PcmAudio>(std::move(audio).value()), path));
}

foundation::Result<std::shared_ptr<AudioPlayer>> AudioPlayer::createWithData(
    const foundation::Data& bytes)
{
    auto audio = internal::decodeWav(bytes);
    if (!audio)
        return audio.error();
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(
        std::make_shared<const internal::PcmAudio>(std::move(audio).value()), std::nullopt));
}

AudioPlayer::AudioPlayer(
    std::shared_ptr<const internal::PcmAudio> audio, std::optional<std::filesystem::path> url)
    : audio_(std::move(audio))
    , url_(std::move(url))
    , clock_(foundation::Clock::shared())
    , levels_(
          std::size_t(audio_->channels), Levels { internal::kSilentPower, internal::kSilentPower })
{
}

AudioPlayer::~AudioPlayer()
{
    cancelFinish();
}

// Transport ---------------------------------------------------------------------------------------

bool AudioPlayer::play()
{
    if (playing_)
        return true;
    if (!inPlayback_) {
        passesLeft_ = numberOfLoops_;
        inPlayback_ = true;
        route_ = AudioSession::shared()->outputRoute();
    }
    playing_ = true;
    startedAt_ = clock_->monotonic();
    meterFrame_ = currentFrame();
    sinkFrame_ = meterFrame_;
    scheduleFinish();
    feedOutput();
    return true;
}

void AudioPlayer::pause()
{
    if (!playing_)
        return;
    double t = playedSincePassStart();
    int done = passesDoneSinceStart();
    {
        // Whole passes plus the part of this one, less where the stretch began.
        auto frames = std::size_t(done) * audio_->frameCount() + currentFrame();
        handToSink(frames > sinkFrame_ ? frames - sinkFrame_ : 0);
    }
    position_ = std::clamp(t - done * duration(), 0.0, duration());
    if (passesLeft_ >= 0)
        passesLeft_ = std::max(0, passesLeft_ - done);
    playing_ = false;
    cancelFinish();
    if (output_)
        output_->pause();
}

void AudioPlayer::stop()
{
    pause();
    inPlayback_ = false;
    output_.reset();
}

double AudioPlayer::playedSincePassStart() const
{
    return position_ + (playing_ ? std::max(0.0, clock_->monotonic() - startedAt_) : 0.0);
}

int AudioPlayer::passesDoneSinceStart() const
{
    double d = duration();
    if (d <= 0)
        return 0;
    int done = int(std::floor(playedSincePassStart() / d));
    // The finish timer ends the last pass; until it fires the position rests at the end.
    if (passesLeft_ >= 0)
        done = std::min(done, passesLeft_);
    return done;
}

double AudioPlayer::currentTime() const
{
    if (!playing_)
        return position_;
    return std::clamp(
        playedSincePassStart() - passesDoneSinceStart() * duration(), 0.0, duration());
}

void AudioPlayer::setCurrentTime(double seconds)
{
    bool wasPlaying = playing_;
    if (wasPlaying)
        pause();
    position_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
    if (wasPlaying)
        play();
}

double AudioPlayer::duration() const
{
    return audio_->duration();
}

int AudioPlayer::numberOfChannels() const
{
    return audio_->channels;
}

std::size_t AudioPlayer::currentFrame() const
{
    auto frame = std::size_t(std::llround(currentTime() * audio_->sampleRate));
    return std::min(frame, audio_->frameCount());
}

void AudioPlayer::scheduleFinish()
{
    cancelFinish();
    if (passesLeft_ < 0)
        return;  // loops until stopped
    double remaining = duration() * (passesLeft_ + 1) - position_;
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    finishTimer_ = clock_->after(remaining, [weak] {
        if (auto self = weak.lock())
            self->finish();
    });
}

void AudioPlayer::cancelFinish()
{
    if (finishTimer_)
        clock_->cancel(*finishTimer_);
    finishTimer_.reset();
}

void AudioPlayer::finish()
{
    finishTimer_.reset();
    // The finish timer fires after every pass left: the stretch runs to the sound's end.
    handToSink(std::size_t(std::max(0, passesLeft_)) * audio_->frameCount() + audio_->frameCount()
        - std::min(sinkFrame_, audio_->frameCount()));
    playing_ = false;
    inPlayback_ = false;
    position_ = 0;
    meterFrame_ = 0;
    output_.reset();
    // The delegate may drop its last reference to this player from inside the call.
    auto keepAlive = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->audioPlayerDidFinishPlaying(*this, true);
}

bool AudioPlayer::isAudible() const
{
    return output_ && output_->isAlive();
}

void AudioPlayer::feedOutput()
{
    if (route_ == AudioOutputRoute::None)
        return;
    // A device that failed to open or went away is tried afresh at each start.
    if (!output_ || !output_->isAlive())
        output_ = AudioOutput::open(audio_->sampleRate, audio_->channels);
    if (!output_)
        return;
    std::size_t channels = std::size_t(audio_->channels);
    std::vector<std::int16_t> samples(
        audio_->samples.begin() + std::ptrdiff_t(currentFrame() * channels), audio_->samples.end());
    int passes = passesLeft_ < 0 ? kMaxQueuedPasses : std::min(passesLeft_, kMaxQueuedPasses);
    for (int i = 0; i < passes; ++i)
        samples.insert(samples.end(), audio_->samples.begin(), audio_->samples.end());
    output_->replaceQueued(samples);
}

void AudioPlayer::handToSink(std::size_t frames)
{
    auto sink = sinkSlot().lock();
    std::size_t total = audio_->frameCount();
    if (!sink || frames == 0 || total == 0)
        return;
    std::size_t channels = std::size_t(audio_->channels);
    std::vector<std::int16_t> played;
    played.reserve(frames * channels);
    std::size_t frame = std::min(sinkFrame_, total) % total;
    while (frames > 0) {
        std::size_t run = std::min(frames, total - frame);
        auto from = audio_->samples.begin() + std::ptrdiff_t(frame * channels);
        played.insert(played.end(), from, from + std::ptrdiff_t(run * channels));
        frames -= run;
        frame = 0;
    }
    sink->audioPlayerDidPlay(*this, played, audio_->sampleRate, audio_->channels);
}

// Metering ----------------------------------------------------------------------------------------

void AudioPlayer::updateMeters()
{
    std::fill(
        levels_.begin(), levels_.end(), Levels { internal::kSilentPower, internal::kSilentPower });
    if (!meteringEnabled_)
        return;
    std::size_t now = currentFrame();
    auto window = std::size_t(kMeterWindowSeconds * audio_->sampleRate);
    // A loop or a seek moves the position back: measure what led up to it.
    std::size_t from = now >= meterFrame_ ? meterFrame_ : 0;
    from = std::max(from, now > window ? now - window : 0);
    meterFrame_ = now;
    if (now <= from)
        return;
    std::size_t channels = std::size_t(audio_->channels);
    std::span<const std::int16_t> samples(
        audio_->samples.data() + from * channels, (now - from) * channels);
    for (int c = 0; c < audio_->channels; ++c) {
        auto measured = internal::measurePower(samples, audio_->channels, c);
        levels_[std::size_t(c)] = Levels { measured.average, measured.peak };
    }
}

float AudioPlayer::averagePower(int channel) const
{
    if (channel < 0 || std::size_t(channel) >= levels_.size())
        return internal::kSilentPower;
    return levels_[std::size_t(channel)].average;
}

float AudioPlayer::peakPower(int channel) const
{
    if (channel < 0 || std::size_t(channel) >= levels_.size())
        return internal::kSilentPower;
    return levels_[std::size_t(channel)].peak;
}

}  // namespace device
