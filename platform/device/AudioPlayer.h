// Plays one WAV sound, in the shape of the platform's audio player. Time is foundation::Clock's:
// currentTime moves as the clock moves and the end of the sound is a timer on the clock, so a
// test's TestClock::runFor() plays a file to its end. Sound also goes to an SDL audio device
// when one opens (best effort; silent otherwise), and to the process's AudioSink when one is
// set. Main queue only: create, control and destroy a player there; the delegate and the sink
// are called there.
#pragma once

#include "platform/device/AudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace device {

namespace internal {
struct PcmAudio;
}  // namespace internal

class AudioOutput;

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // The sound played to its end (after every loop). Not called for stop() or pause().
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) { }
};

// Takes what players play, as the clock plays it: one call per stretch of playback, from a
// play() to the pause(), stop() or end that halts it, with the samples of that stretch in
// order (interleaved 16-bit, loops unrolled). Lets a test hear what a user would.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void audioPlayerDidPlay(const AudioPlayer& player,
        std::span<const std::int16_t> samples, int sampleRate, int channels)
        = 0;
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // A player for a WAV file (integer PCM, 8 to 32 bits, 1 to 8 channels, any rate). A file
    // that cannot be read or decoded gives an error and no player.
    [[nodiscard]] static foundation::Result<std::shared_ptr<AudioPlayer>> createWithContentsOfFile(
        const std::filesystem::path& path);
    [[nodiscard]] static foundation::Result<std::shared_ptr<AudioPlayer>> createWithData(
        const foundation::Data& bytes);

    // Every player of the process hands its stretches to `sink` (held weakly; none by
    // default). Main queue only.
    static void setSink(std::weak_ptr<AudioSink> sink);

    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Held weakly; a delegate gone by the end of the sound is skipped.
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const std::optional<std::filesystem::path>& url() const { return url_; }

    // Transport --------------------------------------------------------------------------------
    // Always succeeds for a decoded sound; kept for the platform's call order.
    bool prepareToPlay() { return true; }
    // Starts or resumes at currentTime. The output route is taken from the shared audio
    // session now and kept until the sound stops.
    bool play();
    // Holds the position; play() resumes there.
    void pause();
    // Stops without a delegate call; the position stays, as on the platform.
    void stop();
    [[nodiscard]] bool isPlaying() const { return playing_; }

    // Seconds into the sound (within the current loop); settable while playing or not.
    [[nodiscard]] double currentTime() const;
    void setCurrentTime(double seconds);
    [[nodiscard]] double duration() const;
    [[nodiscard]] int numberOfChannels() const;
    // Extra passes after the first: 0 plays once, a negative number loops until stopped.
    void setNumberOfLoops(int loops) { numberOfLoops_ = loops; }
    [[nodiscard]] int numberOfLoops() const { return numberOfLoops_; }
    // The route of the current or last playback (None before the first play()).
    [[nodiscard]] AudioOutputRoute route() const { return route_; }
    // Whether the current playback reaches an SDL audio device (or one still opening).
    [[nodiscard]] bool isAudible() const;

    // Metering ---------------------------------------------------------------------------------
    void setMeteringEnabled(bool enabled) { meteringEnabled_ = enabled; }
    [[nodiscard]] bool isMeteringEnabled() const { return meteringEnabled_; }
    // Measures the samples played since the last call (at most the last 0.5 s).
    void updateMeters();
    // In dB of full scale, -160 to 0; -160 without metering or before updateMeters().
    [[nodiscard]] float averagePower(int channel = 0) const;
    [[nodiscard]] float peakPower(int channel = 0) const;

private:
    struct Levels {
        float average;
        float peak;
    };
    AudioPlayer(
        std::shared_ptr<const internal::PcmAudio> audio, std::optional<std::filesystem::path> url);
    // Seconds since the start of the current pass, counting passes done since the last start.
    [[nodiscard]] double playedSincePassStart() const;
    [[nodiscard]] int passesDoneSinceStart() const;
    [[nodiscard]] std::size_t currentFrame() const;
    void scheduleFinish();
    void cancelFinish();
    void finish();
    void feedOutput();
    // Hands the sink the `frames` played since the stretch began at sinkFrame_.
    void handToSink(std::size_t frames);

    std::shared_ptr<const internal::PcmAudio> audio_;
    std::optional<std::filesystem::path> url_;
    std::shared_ptr<foundation::Clock> clock_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;

    bool playing_ = false;
    double position_ = 0;  // seconds into the current pass when playback (re)started
    double startedAt_ = 0;  // clock monotonic time of that (re)start
    int passesLeft_ = 0;  // passes after the current one (negative: forever)
    bool inPlayback_ = false;  // between play() and stop() or the end, paused or not
    int numberOfLoops_ = 0;
    std::optional<foundation::TimerID> finishTimer_;
    AudioOutputRoute route_ = AudioOutputRoute::None;
    std::unique_ptr<AudioOutput> output_;

    bool meteringEnabled_ = false;
    std::size_t meterFrame_ = 0;
    std::size_t sinkFrame_ = 0;  // where the current stretch began
    std::vector<Levels> levels_;
};

}  // namespace device
