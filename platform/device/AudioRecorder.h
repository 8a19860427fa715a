// Records 16-bit linear PCM to a WAV file, in the shape of the platform's audio recorder. What
// the recorder hears is an AudioInput set per recorder or for the whole process: the desktop's
// default capture device (through SDL audio), or a tone, a WAV file or silence for tests and
// for machines without a microphone. A stand-in input is rendered on foundation::Clock's time:
// the file holds exactly the samples of the recorded time. The microphone's file holds what the
// device captured. The meters measure the samples written. Recording needs the shared audio
// session's record permission. Main queue only; the delegate is called there.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace device {

namespace internal {
class AudioCapture;
struct PcmAudio;
}  // namespace internal

inline constexpr const char* kAudioRecorderErrorDomain = "AudioRecorder";

enum class AudioRecorderError : int {
    InvalidPath = 1,  // empty path
    UnsupportedFormat,  // not 16-bit mono or stereo PCM at a sane rate
    PermissionDenied,  // the user has not granted the microphone
    DeviceLost,  // the capture device went away while recording
};

struct AudioRecorderSettings {
    int sampleRate = 8000;
    int channels = 1;
    int bitsPerSample = 16;  // only 16 is supported
    bool meteringEnabled = false;
};

// What the recorder hears. Copies share their samples.
class AudioInput {
public:
    // Silence.
    AudioInput() = default;
    // The desktop's default capture device. A recorder that cannot open it when it prepares
    // hears kFallbackTone instead.
    [[nodiscard]] static AudioInput microphone();
    // A sine of `frequency` Hz at `amplitude` (0 to 1 of full scale).
    [[nodiscard]] static AudioInput tone(double frequency, double amplitude);
    // The file's sound once from the start of each recording, then silence. Fails when the
    // file cannot be read or decoded.
    [[nodiscard]] static foundation::Result<AudioInput> fromWavFile(
        const std::filesystem::path& path);

    // The input the setting ORBALT_AUDIO_INPUT names: "microphone" (also when unset or empty),
    // "tone" (kFallbackTone), "silence", or the path of a WAV file. An unknown word or a file
    // that cannot be read gives the tone, with a warning.
    [[nodiscard]] static AudioInput fromSettings();

    [[nodiscard]] bool isMicrophone() const { return microphone_; }
    // Mono samples [first, first + out.size()) of the input heard at `sampleRate`; silence
    // for the microphone, which is not rendered.
    void render(std::int64_t first, int sampleRate, std::span<std::int16_t> out) const;

private:
    bool microphone_ = false;
    double frequency_ = 0;
    double amplitude_ = 0;
    std::shared_ptr<const internal::PcmAudio> file_;
};

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // After stop() of a recording that started; false when the file could not be written.
    virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) { }
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    // A recorder for `path` (the file is made by prepareToRecord). Fails for an empty path and
    // for settings other than 16-bit PCM with 1 or 2 channels at 1 to 192000 Hz.
    [[nodiscard]] static foundation::Result<std::shared_ptr<AudioRecorder>> create(
        const std::filesystem::path& path, const AudioRecorderSettings& settings);

    // What a recorder hears when no capture device opens: 330 Hz at 0.3 of full scale.
    static constexpr double kFallbackToneHz = 330;
    static constexpr double kFallbackToneAmplitude = 0.3;

    // The input new recorders hear: AudioInput::fromSettings() until set. Tests set it.
    static void setDefaultInput(AudioInput input);
    [[nodiscard]] static AudioInput defaultInput();

    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    void setInput(AudioInput input) { input_ = std::move(input); }
    // Held weakly; a delegate gone by the time the recording ends is skipped.
    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const std::filesystem::path& url() const { return path_; }
    [[nodiscard]] const AudioRecorderSettings& settings() const { return settings_; }

    // Transport --------------------------------------------------------------------------------
    // Creates (or empties) the file and, for the microphone, opens the capture device (paused).
    // False, with lastError(), without the record permission or when the file cannot be
    // written.
    [[nodiscard]] bool prepareToRecord();
    // Starts or resumes; prepares first when needed. False when preparing fails.
    bool record();
    // Holds the recording; record() goes on in the same file.
    void pause();
    // Ends the file and tells the delegate (unsuccessfully when a write failed or the capture
    // device went away); currentTime is 0 afterwards.
    void stop();
    [[nodiscard]] bool isRecording() const { return recording_; }
    // Seconds recorded so far (paused time excluded); 0 when stopped.
    [[nodiscard]] double currentTime() const;
    [[nodiscard]] const std::optional<foundation::Error>& lastError() const { return lastError_; }

    // Metering ---------------------------------------------------------------------------------
    void setMeteringEnabled(bool enabled) { settings_.meteringEnabled = enabled; }
    [[nodiscard]] bool isMeteringEnabled() const { return settings_.meteringEnabled; }
    // Measures the samples recorded since the last call (at most the last 0.5 s).
    void updateMeters();
    // In dB of full scale, -160 to 0; -160 without metering or before updateMeters().
    [[nodiscard]] float averagePower(int channel = 0) const;
    [[nodiscard]] float peakPower(int channel = 0) const;

    // Whether the recording hears the capture device (false for a stand-in or the fallback).
    [[nodiscard]] bool isCapturing() const { return capture_ != nullptr; }
    // Frames in the file so far. The microphone's grow as its samples are taken in (every
    // quarter second of the clock, and at pause, stop and updateMeters).
    [[nodiscard]] std::int64_t framesRecorded() const { return framesWritten_; }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    AudioRecorder(std::filesystem::path path, AudioRecorderSettings settings);
    [[nodiscard]] std::int64_t recordedFrames() const;
    // Appends the samples of the time recorded so far (the microphone: what it captured);
    // false on a write error.
    bool writeUpTo(std::int64_t frames);
    bool writeSamples(std::span<const std::int16_t> mono);
    // Opens the capture device for a microphone input, or falls back to the tone.
    void openCapture();
    // Takes what the device captured into the file; stops the recording when it went away.
    void drainCapture();
    void scheduleDrain();
    void cancelDrain();
    // Writes the final sizes and closes the file; false on a write error.
    bool closeFile();
    void fail(foundation::Error error);

    std::filesystem::path path_;
    AudioRecorderSettings settings_;
    AudioInput input_;
    std::shared_ptr<foundation::Clock> clock_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::unique_ptr<internal::AudioCapture> capture_;
    std::optional<foundation::TimerID> drainTimer_;
    std::vector<std::int16_t> meterSamples_;  // captured since the last updateMeters()
    std::optional<foundation::Error> lastError_;

    bool recording_ = false;
    bool started_ = false;  // record() ran since prepareToRecord()
    bool writeFailed_ = false;
    double accumulated_ = 0;  // seconds recorded before the last resume
    double resumedAt_ = 0;  // clock monotonic time of the last resume
    std::int64_t framesWritten_ = 0;
    std::int64_t meterFrame_ = 0;
    float averagePower_;
    float peakPower_;
};

}  // namespace device
