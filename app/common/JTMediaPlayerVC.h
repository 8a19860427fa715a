// A full-screen player for a local audio or video file. WAV files (and AMR recordings,
// converted to WAV first) play through the device's audio player. Every other format plays in
// an HTML5 <video> or <audio> element of a page of the app, so the web engine's media back end
// does the decoding (the file is read whole into memory when the element asks for it); page
// scripts are off, and the app's own script reports the element's events. When the file cannot
// be decoded, when the element reports an error or shows nothing within kLoadSeconds, or
// without a display (the engine cannot start), the screen shows the file name with
// "无法播放此文件". Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/device/AudioPlayer.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/web/WebView.h"

#include <memory>
#include <string>

class JTMediaPlayerVC : public RXBaseViewController,
                        public ui::WebViewDelegate,
                        public device::AudioPlayerDelegate {
public:
    static constexpr const char* kCannotPlayText = "无法播放此文件";
    static constexpr const char* kCloseTitle = "关闭";
    static constexpr const char* kPlayTitle = "播放";
    static constexpr const char* kPauseTitle = "暂停";
    // The element must have decoded the file within this many seconds (foundation::Clock).
    static constexpr double kLoadSeconds = 10;

    // Playing: the file decoded and plays (or waits for its play button).
    enum class State { Loading, Playing, Failed };

    // `path` is the local file, `fileName` what the user knows it by (its extension chooses
    // the way it plays).
    JTMediaPlayerVC(std::string path, std::string fileName);
    ~JTMediaPlayerVC() override;
    [[nodiscard]] std::string className() const override { return "JTMediaPlayerVC"; }

    // The page text handed to the web view: the element and the policy, nothing of the file.
    [[nodiscard]] static std::string pageFor(bool isVideo);

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }
    // The file that plays (the WAV copy of an AMR recording).
    [[nodiscard]] const std::string& playedPath() const { return playedPath_; }
    // Null when the device plays the file.
    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    // Null when the web view plays the file.
    [[nodiscard]] const std::shared_ptr<device::AudioPlayer>& audioPlayer() const
    {
        return audioPlayer_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileNameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

    void togglePlay();
    void close();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of WebViewDelegate: only the player's own page loads.
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;
    void didFailLoad(ui::WebView& view, const foundation::Error& error) override;

    // Overrides of AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    void playWithDevice();
    void playInPage(std::uint32_t fileType);
    void fail(const std::string& why);
    void mediaEvent(const std::string& event);

    std::string path_;
    std::string fileName_;
    std::string playedPath_;
    State state_ = State::Loading;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<device::AudioPlayer> audioPlayer_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<ui::Button> closeButton_;
    foundation::TimerID deadline_ = 0;
};
