// A stand-in input is rendered lazily: the samples of the recorded time are produced and
// appended whenever the time is read for the file (pause, stop, updateMeters), so a recording
// costs nothing while the clock runs. The microphone's samples arrive on SDL's audio thread;
// the main queue takes them into the file every quarter second and at pause, stop and
// updateMeters. Call order: prepareToRecord (optional) → record ⇄ pause → stop. The WAV header
// is written with zero sizes first and completed by stop().
#include "platform/device/AudioRecorder.h"

#include "platform/device/AudioSession.h"
#include "platform/device/internal/AudioCapture.h"
#include "platform/device/internal/AudioWav.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string_view>
#include <vector>

namespace device {
namespace {

constexpr double kMeterWindowSeconds = 0.5;
constexpr std::int64_t kChunkFrames = 4096;
// closeFile() relies on wavHeader() using the plain 44-byte layout, where the data chunk's size is
// the last field, at byte 40.
constexpr long kDataSizeOffset = 40;
// Often enough that the capture ring (8 s) never fills while the main queue runs.
constexpr double kDrainSeconds = 0.25;

std::mutex defaultInputMutex;
// Call with defaultInputMutex held, since the returned reference is unguarded. An empty optional
// means that no input has been chosen yet.
std::optional<AudioInput>& defaultInputStorage()
{
    static std::optional<AudioInput> input;
    return input;
}

AudioInput fallbackTone()
{
    return AudioInput::tone(AudioRecorder::kFallbackToneHz, AudioRecorder::kFallbackToneAmplitude);
}

foundation::Error recorderError(AudioRecorderError code, std::string message)
{
    return foundation::Error { kAudioRecorderErrorDomain, static_cast<int>(code),
        std::move(message), foundation::RetryHint::Never };
}

// Shifts the lowest byte out first, so the result does not depend on the machine's byte order:
// 16036 (0x3EA4) becomes A4 3E 00 00.
void putLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

// Input
// ---------------------------------------------------------------------------------------------

AudioInput AudioInput::tone(double frequency, double amplitude)
{
    AudioInput input;
    input.frequency_ = frequency;
    // The clamp keeps render() inside 16 bits: at amplitude 1 the peak is 32767, while anything
    // larger would not fit the cast.
    input.amplitude_ = std::clamp(amplitude, 0.0, 1.0);
    return input;
}

AudioInput AudioInput::microphone()
{
    AudioInput input;
    input.microphone_ = true;
    return input;
}

AudioInput AudioInput::fromSettings()
{
    const char* value = std::getenv("ORBALT_AUDIO_INPUT");
    // string_view must not be built from a null pointer, which getenv returns for an unset
    // variable.
    std::string_view setting = value ? value : "";
    if (setting.empty() || setting == "microphone")
        return microphone();
    if (setting == "tone")
        return fallbackTone();
    if (setting == "silence")
        return {};
    // A name with neither a slash nor a .wav ending is taken for an unknown word, so a file called
    // take1 has to be given as ./take1.
    if (setting.find('/') != std::string_view::npos || setting.ends_with(".wav")) {
        auto file = fromWavFile(std::filesystem::path(setting));
        if (file)
            return std::move(file).value();
        foundation::logWarning("device.audio",
            "ORBALT_AUDIO_INPUT: " + file.error().description() + "; recording a tone");
        return fallbackTone();
    }
    foundation::logWarning("device.audio",
        "ORBALT_AUDIO_INPUT names no input (" + std::string(setting) + "); recording a tone");
    return fallbackTone();
}

foundation::Result<AudioInput> AudioInput::fromWavFile(const std::filesystem::path& path)
{
    auto bytes = foundation::FileManager::defaultManager().contents(path);
    if (!bytes)
        return bytes.error();
    auto audio = internal::decodeWav(*bytes);
    if (!audio)
        return audio.error();
    AudioInput input;
    // Decoded once and held as const behind a shared pointer, so copies of the input can read the
    // same samples without copying them.
    input.file_ = std::make_shared<const internal::PcmAudio>(std::move(audio).value());
    return input;
}

void AudioInput::render(std::int64_t first, int sampleRate, std::span<std::int16_t> out) const
{
    if (microphone_) {
        std::fill(out.begin(), out.end(), std::int16_t(0));
        return;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int64_t n = first + std::int64_t(i);
        // The cast drops the fraction: sample 3 of an 8000 Hz recording from a 44100 Hz file falls
        // at 16.54 and reads frame 16.
        if (file_) {
            // Nearest sample of the file at its own rate, its channels mixed down.
            auto frame = std::int64_t(double(n) * file_->sampleRate / sampleRate);
            if (frame < 0 || std::size_t(frame) >= file_->frameCount()) {
                out[i] = 0;
                continue;
            }
            // Summed as int because two loud channels exceed 16 bits: 32767 + 32767 = 65534, which
            // the division brings back to 32767.
            int sum = 0;
            for (int c = 0; c < file_->channels; ++c)
                sum += file_->samples[std::size_t(frame) * std::size_t(file_->channels)
                    + std::size_t(c)];
            out[i] = std::int16_t(sum / file_->channels);
        } else {
            // The phase comes from the absolute sample index, not from a running state, so
            // consecutive chunks join without a click and updateMeters() can render the same
            // stretch again with the same result. A default input has amplitude 0 and so yields
            // zeros here.
            double phase = 2 * std::numbers::pi * frequency_ * double(n) / sampleRate;
            out[i] = std::int16_t(std::lround(amplitude_ * 32767.0 * std::sin(phase)));
        }
    }
}

void AudioRecorder::setDefaultInput(AudioInput input)
{
    std::lock_guard lock(defaultInputMutex);
    defaultInputStorage() = std::move(input);
}

AudioInput AudioRecorder::defaultInput()
{
    std::lock_guard lock(defaultInputMutex);
    // The settings are read on the first call only; the choice is then kept for the process, and a
    // value set earlier by setDefaultInput() means they are not read at all.
    auto& input = defaultInputStorage();
    if (!input)
        input = AudioInput::fromSettings();
    return *input;
}

// Life
// ----------------------------------------------------------------------------------------------

foundation::Result<std::shared_ptr<AudioRecorder>> AudioRecorder::create(
    const std::filesystem::path& path, const AudioRecorderSettings& settings)
{
    if (path.empty())
        return recorderError(AudioRecorderError::InvalidPath, "no file path to record to");
    if (settings.bitsPerSample != 16 || settings.channels < 1 || settings.channels > 2
        || settings.sampleRate < 1 || settings.sampleRate > 192000)
        return recorderError(AudioRecorderError::UnsupportedFormat,
            "only 16-bit PCM with 1 or 2 channels at 1 to 192000 Hz can be recorded");
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required
    // because stop() and scheduleDrain() call weak_from_this().
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(path, settings));
}

// The default input is copied here, so a later setDefaultInput() affects only recorders made after
// it.
AudioRecorder::AudioRecorder(std::filesystem::path path, AudioRecorderSettings settings)
    : path_(std::move(path))
    , settings_(settings)
    , input_(defaultInput())
    , clock_(foundation::Clock::shared())
    , averagePower_(internal::kSilentPower)
    , peakPower_(internal::kSilentPower)
{
}

// Does the work of stop() without telling the delegate. The device is paused before the last
// drain, and closeFile() runs even when writing failed, so the header still matches the frames
// that were written.
AudioRecorder::~AudioRecorder()
{
    cancelDrain();
    if (capture_)
        capture_->pause();
    // A recorder dropped while recording still leaves a complete file behind.
    if (file_) {
        (void)writeUpTo(recordedFrames());
        (void)closeFile();
    }
}

void AudioRecorder::fail(foundation::Error error)
{
    foundation::logWarning("device.audio", "recorder: " + error.description());
    lastError_ = std::move(error);
}

// Transport
// -----------------------------------------------------------------------------------------

bool AudioRecorder::prepareToRecord()
{
    // A paused recording also counts as prepared; going on would reopen its file with "wb" and
    // erase what it holds.
    if (recording_ || started_)
        return true;
    if (AudioSession::shared()->recordPermission() != RecordPermission::Granted) {
        fail(recorderError(
            AudioRecorderError::PermissionDenied, "microphone permission not granted"));
        return false;
    }
    // Closes a file left from an earlier prepare that was never started, before the same path is
    // opened again.
    file_.reset();
    // Held locally until the header is written, so each failing return closes it and leaves file_
    // null, which makes record() try again.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path_.c_str(), "wb"));
    if (!file) {
        fail(foundation::Error::posix(errno, "open " + path_.string()));
        return false;
    }
    foundation::Data header = internal::wavHeader(settings_.sampleRate, settings_.channels, 0);
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) {
        fail(foundation::Error::posix(errno, "write " + path_.string()));
        return false;
    }
    file_ = std::move(file);
    framesWritten_ = 0;
    meterFrame_ = 0;
    meterSamples_.clear();
    accumulated_ = 0;
    writeFailed_ = false;
    lastError_.reset();
    if (input_.isMicrophone() && !capture_)
        openCapture();
    return true;
}

void AudioRecorder::openCapture()
{
    auto opened = internal::AudioCapture::open(settings_.sampleRate);
    if (opened) {
        capture_ = std::move(opened).value();
        return;
    }
    // Said once at info level: every later recording of the process falls back the same way.
    static std::once_flag told;
    std::call_once(told, [&] {
        foundation::logInfo("device.audio",
            "no microphone (" + opened.error().message + "): recordings hear a tone");
    });
    // Replaces the input of this recorder for good: its later recordings hear the tone too, unless
    // setInput() is called again.
    input_ = fallbackTone();
}

bool AudioRecorder::record()
{
    if (recording_)
        return true;
    // stop() leaves file_ null, so recording again after it prepares anew and overwrites the same
    // path; after pause() the open file is continued.
    if (!file_ && !prepareToRecord())
        return false;
    recording_ = true;
    started_ = true;
    resumedAt_ = clock_->monotonic();
    if (capture_) {
        capture_->start();
        scheduleDrain();
    }
    return true;
}

void AudioRecorder::pause()
{
    if (!recording_)
        return;
    if (capture_) {
        // Paused before the final drain, so that writeUpTo() below collects everything captured up
        // to this point.
        capture_->pause();
        cancelDrain();
    }
    // Must precede clearing recording_, because currentTime() adds the running stretch only while
    // recording. With 2 s accumulated, a resume at 10.0 and a pause at 11.5, this stores 3.5 s, or
    // 28000 frames at 8000 Hz.
    accumulated_ = currentTime();
    recording_ = false;
    if (!writeUpTo(recordedFrames()))
        writeFailed_ = true;
}

void AudioRecorder::stop()
{
    if (!file_)
        return;
    // Does nothing when already paused or when the device was lost; in both cases the samples were
    // written earlier.
    pause();
    bool wasStarted = started_;
    bool ok = !writeFailed_;
    if (!closeFile())
        ok = false;
    capture_.reset();
    started_ = false;
    accumulated_ = 0;
    // A file that was prepared but never recorded into is closed as an empty WAV, and the delegate
    // hears nothing.
    if (!wasStarted)
        return;
    std::weak_ptr<AudioRecorderDelegate> delegate = delegate_;
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    // Delivered from the queue after stop() has returned, so the delegate sees a recorder already
    // at rest and may start it again. Both pointers are weak, so a pending call keeps neither
    // object alive.
    foundation::DispatchQueue::main()->async([delegate, weak, ok] {
        auto self = weak.lock();
        auto target = delegate.lock();
        if (self && target)
            target->audioRecorderDidFinishRecording(*self, ok);
    });
}

double AudioRecorder::currentTime() const
{
    if (!recording_)
        return started_ ? accumulated_ : 0.0;
    return accumulated_ + std::max(0.0, clock_->monotonic() - resumedAt_);
}

std::int64_t AudioRecorder::recordedFrames() const
{
    // The small addition absorbs rounding in the product: 0.29 s at 100 Hz multiplies to
    // 28.999999999999996, which would otherwise lose frame 29.
    return std::int64_t(std::floor(currentTime() * settings_.sampleRate + 1e-6));
}

bool AudioRecorder::writeUpTo(std::int64_t frames)
{
    if (!file_ || writeFailed_)
        return false;
    // For the microphone the frame count is ignored: the file grows by what the device delivered,
    // not by the clock.
    if (capture_) {
        drainCapture();
        return !writeFailed_;
    }
    std::vector<std::int16_t> mono;
    // Continues where the last write ended, so repeated calls neither skip nor duplicate samples.
    // Going from 0 to 10000 frames takes chunks of 4096, 4096 and 1808.
    while (framesWritten_ < frames) {
        std::int64_t count = std::min(kChunkFrames, frames - framesWritten_);
        mono.resize(std::size_t(count));
        input_.render(framesWritten_, settings_.sampleRate, mono);
        if (!writeSamples(mono))
            return false;
    }
    return true;
}

bool AudioRecorder::writeSamples(std::span<const std::int16_t> mono)
{
    std::size_t channels = std::size_t(settings_.channels);
    // Each mono sample is repeated for every channel: a, b becomes a, a, b, b in stereo.
    std::vector<std::int16_t> interleaved(mono.size() * channels);
    for (std::size_t i = 0; i < mono.size(); ++i)
        std::fill_n(interleaved.begin() + std::ptrdiff_t(i * channels), channels, mono[i]);
    // WAV is little-endian, as this machine is.
    std::size_t bytes = interleaved.size() * sizeof(std::int16_t);
    if (std::fwrite(interleaved.data(), 1, bytes, file_.get()) != bytes) {
        fail(foundation::Error::posix(errno, "write " + path_.string()));
        // Latched so that no later samples are appended after a gap. framesWritten_ is left as it
        // was, so the header will not count the partial block.
        writeFailed_ = true;
        return false;
    }
    framesWritten_ += std::int64_t(mono.size());
    return true;
}

// Capture
// -------------------------------------------------------------------------------------------

void AudioRecorder::drainCapture()
{
    if (!capture_ || !file_ || writeFailed_)
        return;
    std::vector<std::int16_t> taken;
    capture_->take(taken);
    if (!taken.empty()) {
        meterSamples_.insert(meterSamples_.end(), taken.begin(), taken.end());
        auto window = std::size_t(kMeterWindowSeconds * settings_.sampleRate);
        // Bounds the memory when nobody reads the meters. At 8000 Hz the window is 4000 samples,
        // so 3000 held plus 2000 taken drops the oldest 1000.
        if (meterSamples_.size() > window)
            meterSamples_.erase(
                meterSamples_.begin(), meterSamples_.end() - std::ptrdiff_t(window));
        (void)writeSamples(taken);
    }
    // Checked after the samples are taken, so the last ones from a vanishing device still reach
    // the file. The file stays open, and a later stop() finishes it and reports failure through
    // writeFailed_.
    if (recording_ && !capture_->isAlive()) {
        fail(recorderError(AudioRecorderError::DeviceLost, "the microphone went away"));
        accumulated_ = currentTime();
        recording_ = false;
        writeFailed_ = true;
        cancelDrain();
    }
}

void AudioRecorder::scheduleDrain()
{
    cancelDrain();
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    // Each timer arms the next one, and the weak pointer lets the recorder be destroyed between
    // two drains.
    drainTimer_ = clock_->after(kDrainSeconds, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // This timer has fired, so its id is forgotten before anything below could try to cancel
        // it.
        self->drainTimer_.reset();
        self->drainCapture();
        // drainCapture() may just have ended the recording because the device was lost; then no
        // further timer is set.
        if (self->recording_)
            self->scheduleDrain();
    });
}

void AudioRecorder::cancelDrain()
{
    if (drainTimer_)
        clock_->cancel(*drainTimer_);
    drainTimer_.reset();
}

bool AudioRecorder::closeFile()
{
    std::FILE* f = file_.get();
    // Two bytes per 16-bit sample: one second of mono at 8000 Hz is 16000 data bytes. The RIFF
    // size adds the 36 header bytes that follow its own field, giving 16036.
    auto dataBytes = std::uint32_t(framesWritten_ * settings_.channels * 2);
    std::uint8_t riffSize[4];
    std::uint8_t dataSize[4];
    putLE32(riffSize, dataBytes + 36);
    putLE32(dataSize, dataBytes);
    bool ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(riffSize, 1, 4, f) == 4
        && std::fseek(f, kDataSizeOffset, SEEK_SET) == 0 && std::fwrite(dataSize, 1, 4, f) == 4
        && std::fflush(f) == 0;
    // release() hands over the pointer so that the deleter does not close it a second time. The
    // result of fclose counts because buffered data can still fail to be written there.
    int closeResult = std::fclose(file_.release());
    if (!ok || closeResult != 0) {
        fail(foundation::Error::posix(errno, "finish " + path_.string()));
        return false;
    }
    return true;
}

// Metering
// ------------------------------------------------------------------------------------------

void AudioRecorder::updateMeters()
{
    // Reset first, so disabled metering or a call with nothing new since the last one reads as
    // silence instead of an old level.
    averagePower_ = peakPower_ = internal::kSilentPower;
    if (!settings_.meteringEnabled)
        return;
    if (capture_) {
        drainCapture();
        auto levels = internal::measurePower(meterSamples_, 1, 0);
        // Emptied after measuring, so the next call covers only newer samples.
        meterSamples_.clear();
        averagePower_ = levels.average;
        peakPower_ = levels.peak;
        return;
    }
    std::int64_t now = recordedFrames();
    auto window = std::int64_t(kMeterWindowSeconds * settings_.sampleRate);
    // With the last reading at frame 1000 and the recording at 9000, an 8000 Hz window of 4000
    // starts at 5000, and the frames before it are never measured.
    std::int64_t from = std::max(meterFrame_, now - window);
    meterFrame_ = now;
    if (now <= from)
        return;
    std::vector<std::int16_t> samples(std::size_t(now - from));
    input_.render(from, settings_.sampleRate, samples);
    auto levels = internal::measurePower(samples, 1, 0);
    averagePower_ = levels.average;
    peakPower_ = levels.peak;
}

// The input is mono, so one measured value answers for every channel of the recording; a channel
// number out of range reads as silence.
float AudioRecorder::averagePower(int channel) const
{
    return channel >= 0 && channel < settings_.channels ? averagePower_ : internal::kSilentPower;
}

float AudioRecorder::peakPower(int channel) const
{
    return channel >= 0 && channel < settings_.channels ? peakPower_ : internal::kSilentPower;
}

}  // namespace device
