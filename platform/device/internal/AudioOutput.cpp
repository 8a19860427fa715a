// One SDL audio device per playing player, fed by SDL's queue rather than a callback, so no
// audio thread ever calls into the player. The audio subsystem is reference-counted by SDL:
// each open device holds one reference.
#include "platform/device/internal/AudioOutput.h"

#include "platform/foundation/Log.h"

#include <SDL.h>

#include <string>

namespace device::internal {

std::unique_ptr<AudioOutput> AudioOutput::open(int sampleRate, int channels)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        foundation::logDebug("device.audio", std::string("no SDL audio: ") + SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want {};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = std::uint8_t(channels);
    want.samples = 1024;
    SDL_AudioSpec have {};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        foundation::logDebug("device.audio", std::string("no audio device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<AudioOutput>(new AudioOutput(device));
}

AudioOutput::~AudioOutput()
{
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::replaceQueued(std::span<const std::int16_t> samples)
{
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
    if (!samples.empty()
        && SDL_QueueAudio(device_, samples.data(), Uint32(samples.size_bytes())) != 0) {
        foundation::logDebug("device.audio", std::string("audio queue: ") + SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

void AudioOutput::pause()
{
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
}

}  // namespace device::internal
