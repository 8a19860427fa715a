// One SDL audio device per output, fed from a queue of ours by SDL's audio thread, which takes the
// queue's lock for one device buffer's copy; no audio thread ever calls into a player. Opening and
// closing run on one thread of this file's own, in order, each holding the SDL audio lock (SDL
// keeps its device list and reference counts without one): a job holds its output's shared state
// alive until SDL has let go of it. Lock order: the pause lock, then the queue's lock (never held
// across an SDL call); SDL's own device lock, which its audio thread holds around our callback,
// comes before the queue's lock.
#include "platform/device/AudioOutput.h"

#include "platform/device/internal/SdlAudio.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace device {

struct AudioOutput::Shared {
    int sampleRate = 0;
    int channels = 0;
    std::mutex pauseMutex;  // orders what the device is told of playing
    std::mutex mutex;
    std::vector<std::int16_t> queue;  // under mutex
    std::size_t head = 0;  // first sample not yet taken, under mutex
    bool playing = false;  // under mutex
    bool closing = false;  // under mutex
    std::uint64_t taken = 0;  // under mutex
    TimePoint lastPull {};  // under mutex
    std::uint64_t heard = 0;  // the most said so far, under mutex
    int deviceFrames = kDeviceBufferFrames;  // under mutex
    std::atomic<std::uint32_t> device { 0 };
    std::atomic<State> state { State::Opening };

    static void pull(void* self, std::uint8_t* bytes, int length);
};

namespace {

// Taken samples are dropped from the front of the queue once this many have gathered.
constexpr std::size_t kCompactSamples = 1 << 16;

// The thread that opens and closes devices, one job after another. Never destroyed: a thread a
// stalled sound server holds in SDL at the quit is left running its job.
class AudioThread {
public:
    static AudioThread& shared()
    {
        static auto* thread = new AudioThread();
        return *thread;
    }

    void post(std::function<void()> job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable())
            thread_ = std::thread([this, generation = generation_] {
                foundation::nameOwnThread("audio-out");
                run(generation);
            });
        changed_.notify_all();
    }

    // True when every job was done within `seconds` and the thread ended; else it is left to
    // finish the job it is in and end then.
    bool end(double seconds)
    {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable())
            return true;
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
        const bool done
            = changed_.wait_until(lock, deadline, [&] { return jobs_.empty() && !busy_; });
        ++generation_;
        changed_.notify_all();
        std::thread thread = std::move(thread_);
        lock.unlock();
        if (!done) {
            thread.detach();
            return false;
        }
        thread.join();
        return true;
    }

private:
    void run(std::uint64_t generation)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return generation != generation_ || !jobs_.empty(); });
            if (generation != generation_) {
                // SDL keeps each thread's error text in storage it frees only when asked.
                SDL_TLSCleanup();
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool busy_ = false;
    std::uint64_t generation_ = 0;  // a thread of an older one ends
};

void openDevice(const std::shared_ptr<AudioOutput::Shared>& shared)
{
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec have {};
    {
        std::lock_guard sdl(internal::sdlAudioMutex());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            foundation::logDebug("device.audio", std::string("no SDL audio: ") + SDL_GetError());
            shared->state = AudioOutput::State::Failed;
            return;
        }
        SDL_AudioSpec want {};
        want.freq = shared->sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = std::uint8_t(shared->channels);
        want.samples = AudioOutput::kDeviceBufferFrames;
        want.callback = &AudioOutput::Shared::pull;
        want.userdata = shared.get();
        // No allowed changes: SDL converts to whatever the device plays.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            foundation::logDebug("device.audio", std::string("no audio device: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            shared->state = AudioOutput::State::Failed;
            return;
        }
    }
    std::lock_guard order(shared->pauseMutex);
    bool playing = false;
    bool closing = false;
    {
        std::lock_guard lock(shared->mutex);
        closing = shared->closing;
        if (!closing) {
            shared->deviceFrames = std::max<int>(have.samples, 1);
            shared->device = device;
            shared->state = AudioOutput::State::Open;
            playing = shared->playing;
        }
    }
    if (closing) {
        // Let go of while it opened.
        std::lock_guard sdl(internal::sdlAudioMutex());
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device, playing ? 0 : 1);
}

}  // namespace

AudioOutput::AudioOutput(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared))
{
}

std::unique_ptr<AudioOutput> AudioOutput::open(int sampleRate, int channels)
{
    if (sampleRate < 1 || channels < 1 || channels > 8)
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->sampleRate = sampleRate;
    shared->channels = channels;
    AudioThread::shared().post([shared] { openDevice(shared); });
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(shared)));
}

AudioOutput::~AudioOutput()
{
    std::uint32_t device = 0;
    {
        std::lock_guard order(shared_->pauseMutex);
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closing = true;
            shared_->playing = false;
            shared_->queue.clear();
            shared_->head = 0;
            device = shared_->device;
        }
        // Silent at once; SDL's device lock is free while its thread waits on a server.
        if (device != 0)
            SDL_PauseAudioDevice(device, 1);
    }
    if (device == 0)
        return;  // still opening: the opening closes it
    AudioThread::shared().post([shared = shared_, device] {
        std::lock_guard sdl(internal::sdlAudioMutex());
        // Closing waits for the audio thread: no pull reaches a dead queue.
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
}

bool AudioOutput::endAll(double seconds)
{
    if (AudioThread::shared().end(seconds))
        return true;
    foundation::logWarning(
        "device.audio", "a sound device did not open or close in time: left to the exit");
    return false;
}

void AudioOutput::Shared::pull(void* self, std::uint8_t* bytes, int length)
{
    auto* output = static_cast<Shared*>(self);
    const std::size_t channels = std::size_t(output->channels);
    const std::size_t wanted = std::size_t(std::max(length, 0)) / sizeof(std::int16_t);
    std::lock_guard lock(output->mutex);
    const std::size_t available = output->queue.size() - output->head;
    const std::size_t given = std::min(wanted, available) / channels * channels;
    std::memcpy(bytes, output->queue.data() + output->head, given * sizeof(std::int16_t));
    std::memset(bytes + given * sizeof(std::int16_t), 0, (wanted - given) * sizeof(std::int16_t));
    output->head += given;
    output->taken += given / channels;
    // A pull of silence alone (nothing queued) leaves what was taken to drain into the air.
    if (given > 0)
        output->lastPull = std::chrono::steady_clock::now();
    if (output->head >= kCompactSamples && output->head * 2 >= output->queue.size()) {
        output->queue.erase(
            output->queue.begin(), output->queue.begin() + std::ptrdiff_t(output->head));
        output->head = 0;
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
    const std::size_t channels = std::size_t(shared_->channels);
    const std::size_t whole = samples.size() / channels * channels;
    std::lock_guard lock(shared_->mutex);
    shared_->queue.insert(
        shared_->queue.end(), samples.begin(), samples.begin() + std::ptrdiff_t(whole));
}

void AudioOutput::setPlaying(bool playing)
{
    std::lock_guard order(shared_->pauseMutex);
    std::uint32_t device = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->playing == playing)
            return;
        if (!playing)
            // The device plays out what it took: counted as heard from now.
            shared_->heard = std::max(shared_->heard, shared_->taken);
        shared_->playing = playing;
        shared_->lastPull = std::chrono::steady_clock::now();
        device = shared_->device;
    }
    if (device != 0)
        SDL_PauseAudioDevice(device, playing ? 0 : 1);
}

void AudioOutput::clear()
{
    std::lock_guard lock(shared_->mutex);
    shared_->queue.clear();
    shared_->head = 0;
}

void AudioOutput::skip(std::uint64_t frames)
{
    std::lock_guard lock(shared_->mutex);
    const std::size_t available = (shared_->queue.size() - shared_->head) / shared_->channels;
    shared_->head += std::size_t(std::min<std::uint64_t>(frames, available)) * shared_->channels;
}

AudioOutput::State AudioOutput::state() const
{
    const State now = shared_->state;
    if (now == State::Open && SDL_GetAudioDeviceStatus(shared_->device) == SDL_AUDIO_STOPPED)
        return State::Lost;
    return now;
}

std::uint64_t AudioOutput::queuedFrames() const
{
    std::lock_guard lock(shared_->mutex);
    return (shared_->queue.size() - shared_->head) / std::size_t(shared_->channels);
}

std::uint64_t AudioOutput::takenFrames() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->taken;
}

std::uint64_t AudioOutput::heardFrames(TimePoint at)
{
    std::lock_guard lock(shared_->mutex);
    if (!shared_->playing) {
        shared_->heard = std::max(shared_->heard, shared_->taken);
        return shared_->heard;
    }
    // The last pull's frames wait behind about one device buffer, and drain at the rate.
    const double since
        = std::max(0.0, std::chrono::duration<double>(at - shared_->lastPull).count());
    const double estimate
        = double(shared_->taken) - 2.0 * shared_->deviceFrames + since * shared_->sampleRate;
    const auto heard = std::uint64_t(std::clamp(estimate, 0.0, double(shared_->taken)));
    shared_->heard = std::max(shared_->heard, heard);
    return shared_->heard;
}

int AudioOutput::sampleRate() const
{
    return shared_->sampleRate;
}

int AudioOutput::channels() const
{
    return shared_->channels;
}

}  // namespace device
