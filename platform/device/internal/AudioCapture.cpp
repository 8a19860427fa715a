// The ring holds 8 seconds: the recorder takes every quarter second, so only a main thread
// stalled for seconds loses sound, and then the oldest samples go first. The lock is held for
// a copy of one device buffer (256 samples), so the audio thread never waits long.
#include "platform/device/internal/AudioCapture.h"

#include "platform/device/internal/SdlAudio.h"
#include "platform/foundation/Log.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace device::internal {
namespace {

constexpr int kRingSeconds = 8;
constexpr Uint16 kDeviceBufferSamples = 256;

foundation::Error captureError(std::string message)
{
    return foundation::Error { "AudioCapture", 1, std::move(message),
        foundation::RetryHint::Later };
}

}  // namespace

AudioCapture::AudioCapture(int sampleRate)
    : ring_(std::size_t(sampleRate) * kRingSeconds)
{
}

foundation::Result<std::unique_ptr<AudioCapture>> AudioCapture::open(int sampleRate)
{
    std::lock_guard sdl(sdlAudioMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return captureError(std::string("no SDL audio: ") + SDL_GetError());
    std::unique_ptr<AudioCapture> capture(new AudioCapture(sampleRate));
    SDL_AudioSpec want {};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceBufferSamples;
    want.callback = &AudioCapture::deliver;
    want.userdata = capture.get();
    SDL_AudioSpec have {};
    // No allowed changes: SDL resamples and mixes down whatever the device records.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return captureError("no capture device: " + why);
    }
    capture->device_ = device;
    foundation::logDebug("device.audio",
        std::string("capture from ") + SDL_GetCurrentAudioDriver() + " at "
            + std::to_string(have.freq) + " Hz");
    return capture;
}

AudioCapture::~AudioCapture()
{
    if (device_ == 0)
        return;
    // Closing waits for the audio thread, so no delivery reaches a dead ring.
    std::lock_guard sdl(sdlAudioMutex());
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioCapture::start()
{
    SDL_PauseAudioDevice(device_, 0);
}

void AudioCapture::pause()
{
    SDL_PauseAudioDevice(device_, 1);
}

void AudioCapture::deliver(void* self, std::uint8_t* bytes, int length)
{
    auto* capture = static_cast<AudioCapture*>(self);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes);
    std::size_t n = std::size_t(std::max(length, 0)) / sizeof(std::int16_t);
    std::lock_guard lock(capture->mutex_);
    std::vector<std::int16_t>& ring = capture->ring_;
    for (std::size_t i = 0; i < n; ++i) {
        if (capture->count_ == ring.size()) {
            capture->head_ = (capture->head_ + 1) % ring.size();
            --capture->count_;
            ++capture->dropped_;
        }
        ring[(capture->head_ + capture->count_) % ring.size()] = samples[i];
        ++capture->count_;
    }
}

std::size_t AudioCapture::take(std::vector<std::int16_t>& out)
{
    std::lock_guard lock(mutex_);
    std::size_t n = count_;
    out.reserve(out.size() + n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(ring_[(head_ + i) % ring_.size()]);
    head_ = (head_ + n) % ring_.size();
    count_ = 0;
    return n;
}

std::uint64_t AudioCapture::droppedSamples() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool AudioCapture::isAlive() const
{
    return SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
}

}  // namespace device::internal
