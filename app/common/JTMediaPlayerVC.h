// A full-screen player for a local audio or video file. WAV files (and AMR recordings,
// converted to WAV first) play through the device's audio player; every other format plays
// through the media player (GStreamer), whose video frames are drawn into the screen's picture
// view and whose sound goes to the default output. The screen offers play and pause, the
// position against the duration, and a bar that seeks where it is tapped. When no codec reads
// the file, when it is cut short or damaged, or when it has not decoded within kLoadSeconds,
// the screen shows the file name with "无法播放此文件". Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/device/AudioPlayer.h"
#include "platform/foundation/Clock.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"

#include <memory>
#include <string>

class JTMediaPlayerVC : public RXBaseViewController,
                        public media::MediaPlayerDelegate,
                        public device::AudioPlayerDelegate {
public:
    static constexpr const char* kCannotPlayText = "无法播放此文件";
    static constexpr const char* kCloseTitle = "关闭";
    static constexpr const char* kPlayTitle = "播放";
    static constexpr const char* kPauseTitle = "暂停";
    // The file must have decoded within this many seconds (foundation::Clock).
    static constexpr double kLoadSeconds = media::MediaPlayer::kOpenSeconds;
    // How often the position shows anew while playing (foundation::Clock).
    static constexpr double kTickSeconds = 0.25;

    enum class State { Loading, Playing, Paused, Ended, Failed };

    // `path` is the local file, `fileName` what the user knows it by (its extension chooses
    // the way it plays).
    JTMediaPlayerVC(std::string path, std::string fileName);
    ~JTMediaPlayerVC() override;
    [[nodiscard]] std::string className() const override { return "JTMediaPlayerVC"; }

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }
    // The file that plays (the WAV copy of an AMR recording).
    [[nodiscard]] const std::string& playedPath() const { return playedPath_; }
    // Null when the device plays the file.
    [[nodiscard]] const std::shared_ptr<media::MediaPlayer>& mediaPlayer() const
    {
        return mediaPlayer_;
    }
    // Null when the media player plays the file.
    [[nodiscard]] const std::shared_ptr<device::AudioPlayer>& audioPlayer() const
    {
        return audioPlayer_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& pictureView() const { return pictureView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileNameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    // "mm:ss / mm:ss": the position and the duration.
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& seekBar() const { return seekBar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

    [[nodiscard]] static std::string timeText(double position, double duration);

    void togglePlay();
    // Seeks to `fraction` (0…1) of the duration; what a tap on the bar at that place does.
    void seekToFraction(double fraction);
    void close();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of MediaPlayerDelegate:
    void mediaPlayerDidBecomeReady(media::MediaPlayer& player) override;
    void mediaPlayerDidShowFrame(media::MediaPlayer& player) override;
    void mediaPlayerDidReachEnd(media::MediaPlayer& player) override;
    void mediaPlayerDidFail(media::MediaPlayer& player, const std::string& reason) override;

    // Overrides of AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    void buildControls();
    void playWithDevice();
    void playWithMediaPlayer();
    void fail(const std::string& why);
    void showTime();
    void tick();
    void stopTicking();

    std::string path_;
    std::string fileName_;
    std::string playedPath_;
    State state_ = State::Loading;
    std::shared_ptr<media::MediaPlayer> mediaPlayer_;
    std::shared_ptr<device::AudioPlayer> audioPlayer_;
    std::shared_ptr<ui::ImageView> pictureView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ProgressView> seekBar_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<ui::Button> closeButton_;
    foundation::TimerID ticker_ = 0;
};
