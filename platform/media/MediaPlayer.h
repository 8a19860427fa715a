// Plays a local video or sound file through GStreamer's playbin. Decoding and the sound run on
// GStreamer's own threads; video frames land in an app sink, which keeps only the latest one and
// posts one wake-up at a time to the main queue, so a slow main thread skips frames instead of
// queueing them. Every delegate call and every method is for the main thread.
#pragma once

#include "platform/ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace media {

class MediaPlayer;

class MediaPlayerDelegate {
public:
    virtual ~MediaPlayerDelegate() = default;
    // The file decoded far enough to know its streams and duration; a video's first frame is in.
    virtual void mediaPlayerDidBecomeReady(MediaPlayer& player) { }
    // latestFrame() changed.
    virtual void mediaPlayerDidShowFrame(MediaPlayer& player) { }
    virtual void mediaPlayerDidReachEnd(MediaPlayer& player) { }
    // No codec reads the file, it is cut short or damaged, or the output cannot start.
    virtual void mediaPlayerDidFail(MediaPlayer& player, const std::string& reason) { }
};

enum class PlaybackState { Loading, Paused, Playing, Ended, Failed };

// Where the sound goes: the desktop's default output, or nowhere (it is still decoded and
// timed). Read from ORBALT_AUDIO_OUTPUT ("default" or "silence") unless set here.
enum class AudioOutput { Default, Silence };

class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    // A file that has neither decoded nor failed after this many seconds (foundation::Clock)
    // fails: the demuxer can stop silently on some cut-off files.
    static constexpr double kOpenSeconds = 10;
    // The widest and tallest picture a stream may have, in pixels: a file whose pictures pass
    // it fails before a frame of that size is allocated (8192 × 8192 BGRA is 256 MB).
    static constexpr int kMaxPictureSide = 8192;

    // Starts decoding the file (paused at its start); the delegate hears when it is ready.
    [[nodiscard]] static std::shared_ptr<MediaPlayer> create(
        const std::filesystem::path& path, std::weak_ptr<MediaPlayerDelegate> delegate = {});
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    void setDelegate(std::weak_ptr<MediaPlayerDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // After the end, play starts again from the beginning.
    void play();
    void pause();
    // Seconds from the start, clamped to the duration; false before ready or after a failure.
    bool seek(double seconds);

    [[nodiscard]] PlaybackState state() const { return state_; }
    // Seconds; 0 while unknown.
    [[nodiscard]] double position() const;
    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] bool hasVideo() const { return hasVideo_; }
    [[nodiscard]] bool hasAudio() const { return hasAudio_; }
    [[nodiscard]] const std::string& failureReason() const { return failure_; }
    // The newest decoded frame (scale 1, opaque), or null before the first.
    [[nodiscard]] const std::shared_ptr<ui::Image>& latestFrame() const { return frame_; }
    // Frames handed to the main thread so far (skipped ones are not counted).
    [[nodiscard]] std::uint64_t framesShown() const { return framesShown_; }

    static void setAudioOutput(AudioOutput output);
    [[nodiscard]] static AudioOutput audioOutput();
    // Off: the sinks do not wait for the clock, so a file plays as fast as it decodes (tests
    // and benchmarks). On by default.
    static void setSyncToClock(bool sync);

    struct Pipeline;

private:
    MediaPlayer() = default;
    void start(const std::filesystem::path& path);
    void busMessage(int kind, std::string text);
    void frameArrived();
    void fail(const std::string& reason);
    void refreshDuration();
    void stopOpenTimer();

    std::weak_ptr<MediaPlayerDelegate> delegate_;
    std::shared_ptr<Pipeline> pipeline_;
    PlaybackState state_ = PlaybackState::Loading;
    bool wantsPlay_ = false;
    double duration_ = 0;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    std::string failure_;
    std::shared_ptr<ui::Image> frame_;
    std::uint64_t framesShown_ = 0;
    std::uint64_t openTimer_ = 0;
};

}  // namespace media
