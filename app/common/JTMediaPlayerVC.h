// A full-screen player for a local audio or video file. The file plays in an HTML5 <video> or
// <audio> element of a local page, so the web engine's media back end does the decoding; page
// scripts are off, and the app's own script reports the element's errors. AMR recordings are
// converted to WAV first. When the element reports an error, or without a display (the engine
// cannot start), the screen shows the file name with "无法播放此文件". Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/web/WebView.h"

#include <memory>
#include <string>

class JTMediaPlayerVC : public RXBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kCannotPlayText = "无法播放此文件";
    static constexpr const char* kCloseTitle = "关闭";

    // Playing: the file decoded and plays (or waits for the play button).
    enum class State { Loading, Playing, Failed };

    // `path` is the local file, `fileName` what the user knows it by (its extension chooses
    // audio or video).
    JTMediaPlayerVC(std::string path, std::string fileName);
    [[nodiscard]] std::string className() const override { return "JTMediaPlayerVC"; }

    // The page text handed to the web view (empty when nothing could be loaded).
    [[nodiscard]] static std::string pageFor(const std::string& mediaFileName, bool isVideo);

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }
    // The file the element plays (the WAV beside an AMR recording).
    [[nodiscard]] const std::string& playedPath() const { return playedPath_; }
    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileNameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }

    void close();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of WebViewDelegate: only the player's own page loads.
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;
    void didFailLoad(ui::WebView& view, const foundation::Error& error) override;

private:
    void fail(const std::string& why);
    void mediaEvent(const std::string& event);

    std::string path_;
    std::string fileName_;
    std::string playedPath_;
    State state_ = State::Loading;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Button> closeButton_;
};
