// Plays a local video or sound file. The file is decoded in a process of its own
// (orbalt-media-helper, found the way the web engine's module is: $ORBALT_MEDIA_HELPER, next to
// the executable, or this build tree's copy), which runs GStreamer's playbin confined to the file:
// a decoder that crashes, stalls or eats memory on a crafted file ends that process, and the
// player fails as for a damaged file. The helper opens no sound device: it sends the sound it
// decodes, which a thread of the app plays on an output of the app's own, and its pictures
// follow the sound the app played. Frames come back through shared memory, and that thread
// copies each and hands the latest to the main queue, one wake-up at a time, so a slow main
// thread skips frames instead of queueing them. Every delegate call and every method is for the
// main thread.
#pragma once

#include "platform/ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace media {

namespace internal {
class MediaPlayerTestApi;
class PlayerProcess;
struct PlayerEvent;
}  // namespace internal

class MediaPlayer;

class MediaPlayerDelegate {
public:
    virtual ~MediaPlayerDelegate() = default;
    // The file decoded far enough to know its streams and duration; a video's first frame is in.
    virtual void mediaPlayerDidBecomeReady(MediaPlayer& player) { }
    // latestFrame() changed.
    virtual void mediaPlayerDidShowFrame(MediaPlayer& player) { }
    virtual void mediaPlayerDidReachEnd(MediaPlayer& player) { }
    // The first sound went to the app's output (once; not for a silent file).
    virtual void mediaPlayerDidStartSound(MediaPlayer& player) { }
    // No codec reads the file, it is cut short or damaged, or the helper process ended, stopped
    // answering, sent more than the player takes or passed its memory bound. (No sound device
    // is no failure: the pictures keep the sound's time without one.)
    virtual void mediaPlayerDidFail(MediaPlayer& player, const std::string& reason) { }
};

enum class PlaybackState { Loading, Paused, Playing, Ended, Failed };

// Where the app plays the sound: the desktop's default output (through SDL audio), or nowhere
// (it is still decoded and timed). Read from ORBALT_AUDIO_OUTPUT ("default" or "silence")
// unless set here.
enum class AudioOutput { Default, Silence };

class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    // A file that has neither decoded nor failed after this many seconds (foundation::Clock)
    // fails: the demuxer can stop silently on some cut-off files.
    static constexpr double kOpenSeconds = 10;
    // The widest and tallest picture a stream may have, in pixels: a file whose pictures pass
    // it fails before a frame of that size is allocated (8192 × 8192 BGRA is 256 MB), and the
    // app takes no larger frame from the helper whatever it says.
    static constexpr int kMaxPictureSide = 8192;
    // A command (play, pause, seek) the helper has not answered after this many seconds
    // (foundation::Clock) fails the player: the helper is stuck.
    static constexpr double kAnswerSeconds = 10;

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
    // position() says the new place at once.
    bool seek(double seconds);

    [[nodiscard]] PlaybackState state() const { return state_; }
    // Seconds, as the helper last said (ten times a second while playing, with each frame and
    // each answer); 0 while unknown.
    [[nodiscard]] double position() const;
    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] bool hasVideo() const { return hasVideo_; }
    [[nodiscard]] bool hasAudio() const { return hasAudio_; }
    [[nodiscard]] const std::string& failureReason() const { return failure_; }
    // The newest decoded frame (scale 1, opaque), or null before the first.
    [[nodiscard]] const std::shared_ptr<ui::Image>& latestFrame() const { return frame_; }
    // Frames handed to the main thread so far (skipped ones are not counted).
    [[nodiscard]] std::uint64_t framesShown() const { return framesShown_; }

    // Ends every helper process the players started, the one started ahead for the next player
    // included, and reaps them, waiting kEndHelpersSeconds at most: for the app's quit, so that
    // no helper outlives it (one that cleared its death signal would). Players still open hear
    // nothing more; a player made afterwards starts a helper again. Main thread.
    static void endHelpers();
    static constexpr double kEndHelpersSeconds = 2;

    static void setAudioOutput(AudioOutput output);
    [[nodiscard]] static AudioOutput audioOutput();
    // Off: the sound is taken as it comes and the pictures do not wait for it, so a file plays
    // as fast as it decodes (tests and benchmarks). On by default.
    static void setSyncToClock(bool sync);

    struct Inbox;
    friend class internal::MediaPlayerTestApi;

private:
    MediaPlayer() = default;
    void start(const std::filesystem::path& path);
    void takeEvents();
    void handle(internal::PlayerEvent& event);
    void send(int kind, double seconds = 0);
    // Sends a Seek, and drops the sound of the old place at once.
    void seekTo(double seconds);
    void playSound(bool playing);
    void fail(const std::string& reason);
    void stopOpenTimer();
    void stopAnswerTimer();
    // Starts the helper for the next player, once this one's file is open, failed or dropped.
    void startSpareOnce();

    std::weak_ptr<MediaPlayerDelegate> delegate_;
    std::shared_ptr<Inbox> inbox_;
    std::unique_ptr<internal::PlayerProcess> process_;
    PlaybackState state_ = PlaybackState::Loading;
    bool wantsPlay_ = false;
    double duration_ = 0;
    double position_ = 0;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    std::string failure_;
    std::shared_ptr<ui::Image> frame_;
    std::uint64_t framesShown_ = 0;
    std::uint64_t openTimer_ = 0;
    std::uint64_t answerTimer_ = 0;
    // Commands sent, and answered as the helper last said; positions the helper sent before it
    // carried out the latest seek (or play from the end) are stale.
    std::uint32_t sent_ = 0;
    std::uint32_t answered_ = 0;
    std::uint32_t placeCommand_ = 0;
    bool wantsSpare_ = false;
};

}  // namespace media
