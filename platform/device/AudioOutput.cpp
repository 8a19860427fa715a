// One SDL audio device per player, fed from a queue of ours by SDL's audio thread, which takes
// the lock for one device buffer's copy; no audio thread ever calls into a player. The audio
// subsystem is reference-counted by SDL (each open device holds one reference), and its start,
// stop, opening and closing are kept to one thread at a time: players open theirs on threads
// of their own.
#include "platform/device/AudioOutput.h"

#include "platform/device/internal/SdlAudio.h"
#include "platform/foundation/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace device {
namespace {

// Taken samples are dropped from the front of the queue once this many have gathered.
constexpr std::size_t kCompactSamples = 1 << 16;

}  // namespace

AudioOutput::AudioOutput(int sampleRate, int channels)
    : sampleRate_(sampleRate)
    , channels_(channels)
{
}

std::unique_ptr<AudioOutput> AudioOutput::open(int sampleRate, int channels)
{
    if (sampleRate < 1 || channels < 1 || channels > 8)
        return nullptr;
    std::unique_ptr<AudioOutput> output(new AudioOutput(sampleRate, channels));
    std::lock_guard sdl(internal::sdlAudioMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        foundation::logDebug("device.audio", std::string("no SDL audio: ") + SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want {};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = std::uint8_t(channels);
    want.samples = kDeviceBufferFrames;
    want.callback = &AudioOutput::pull;
    want.userdata = output.get();
    SDL_AudioSpec have {};
    // No allowed changes: SDL converts to whatever the device plays.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        foundation::logDebug("device.audio", std::string("no audio device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->device_ = device;
    output->deviceFrames_ = std::max<int>(have.samples, 1);
    return output;
}

AudioOutput::~AudioOutput()
{
    std::lock_guard sdl(internal::sdlAudioMutex());
    // Closing waits for the audio thread: no pull reaches a dead queue.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::pull(void* self, std::uint8_t* bytes, int length)
{
    auto* output = static_cast<AudioOutput*>(self);
    const std::size_t channels = std::size_t(output->channels_);
    const std::size_t wanted = std::size_t(std::max(length, 0)) / sizeof(std::int16_t);
    std::lock_guard lock(output->mutex_);
    const std::size_t available = output->queue_.size() - output->head_;
    const std::size_t given = std::min(wanted, available) / channels * channels;
    std::memcpy(bytes, output->queue_.data() + output->head_, given * sizeof(std::int16_t));
    std::memset(bytes + given * sizeof(std::int16_t), 0, (wanted - given) * sizeof(std::int16_t));
    output->head_ += given;
    output->taken_ += given / channels;
    // A pull of silence alone (nothing queued) leaves what was taken to drain into the air.
    if (given > 0)
        output->lastPull_ = std::chrono::steady_clock::now();
    if (output->head_ >= kCompactSamples && output->head_ * 2 >= output->queue_.size()) {
        output->queue_.erase(
            output->queue_.begin(), output->queue_.begin() + std::ptrdiff_t(output->head_));
        output->head_ = 0;
    }
}

void AudioOutput::replaceQueued(std::span<const std::int16_t> samples)
{
    setPlaying(false);
    clear();
    append(samples);
    setPlaying(!samples.empty());
}

void AudioOutput::pause()
{
    setPlaying(false);
    clear();
}

void AudioOutput::append(std::span<const std::int16_t> samples)
{
    const std::size_t whole = samples.size() / std::size_t(channels_) * std::size_t(channels_);
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), samples.begin(), samples.begin() + std::ptrdiff_t(whole));
}

void AudioOutput::setPlaying(bool playing)
{
    {
        std::lock_guard lock(mutex_);
        if (playing_ == playing)
            return;
        if (!playing)
            // The device plays out what it took: counted as heard from now.
            heard_ = std::max(heard_, taken_);
        playing_ = playing;
        lastPull_ = std::chrono::steady_clock::now();
    }
    SDL_PauseAudioDevice(device_, playing ? 0 : 1);
}

void AudioOutput::clear()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
    head_ = 0;
}

bool AudioOutput::isAlive() const
{
    return SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
}

std::uint64_t AudioOutput::queuedFrames() const
{
    std::lock_guard lock(mutex_);
    return (queue_.size() - head_) / std::size_t(channels_);
}

std::uint64_t AudioOutput::takenFrames() const
{
    std::lock_guard lock(mutex_);
    return taken_;
}

std::uint64_t AudioOutput::heardFrames(TimePoint at)
{
    std::lock_guard lock(mutex_);
    if (!playing_) {
        heard_ = std::max(heard_, taken_);
        return heard_;
    }
    // The last pull's frames wait behind about one device buffer, and drain at the rate.
    const double since = std::max(0.0, std::chrono::duration<double>(at - lastPull_).count());
    const double estimate = double(taken_) - 2.0 * deviceFrames_ + since * sampleRate_;
    const auto heard = std::uint64_t(std::clamp(estimate, 0.0, double(taken_)));
    heard_ = std::max(heard_, heard);
    return heard_;
}

}  // namespace device
