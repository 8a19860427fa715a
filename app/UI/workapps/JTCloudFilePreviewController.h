// A cloud document in a web view. Local mode shows a copy that JTCloudFileCache holds, with
// scripts and everything remote switched off, and only from under the cache folder (a text
// file as text/plain in the charset it reads in); a file the engine cannot show (PDF, Office,
// audio, video) ends in the notice. Online mode asks the
// server for a preview page ("path", "follow_redirect", "type", "version"), shows it, and
// offers "下载到本地", which opens the download screen for the same file. The page's title
// replaces the opener's when it has one. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/web/WebView.h"

#include <memory>
#include <optional>
#include <string>

class JTCloudFileModel;

class JTCloudFilePreviewController : public RXBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kNoticeText = "无法打开，暂不支持该文件。";
    static constexpr const char* kDownloadTitle = "下载到本地";
    static constexpr const char* kCannotPreviewText = "该文件无法预览";

    // Local mode: a request for the copy's file URL.
    JTCloudFilePreviewController(ui::WebRequest request, std::string title, bool isAlwaysRefesh);
    // Online mode: the opener then sets fileModel, isOnLine and domainID before the view loads.
    JTCloudFilePreviewController(std::string title, bool isAlwaysRefesh);
    [[nodiscard]] std::string className() const override { return "JTCloudFilePreviewController"; }

    bool isOnLine = false;
    std::shared_ptr<JTCloudFileModel> fileModel;
    std::string domainID;

    // The preview request's parameters for `model`, in the order sent; nullopt without a path
    // or a version.
    [[nodiscard]] static std::optional<foundation::Dictionary> previewParameters(
        const JTCloudFileModel& model);

    // The download button: pushes the download screen with this screen's file and corp.
    void downLoadWebViewData();
    // Called with the preview address (or none); public for screenshots.
    void addressArrived(const std::optional<std::string>& location);

    [[nodiscard]] const ui::WebRequest& request() const { return request_; }
    [[nodiscard]] const std::string& pageTitle() const { return title_; }
    [[nodiscard]] bool isAlwaysRefesh() const { return isAlwaysRefesh_; }
    [[nodiscard]] bool isAskingAddress() const { return askingAddress_; }
    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& noticeLabel() const { return noticeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& downLoadButton() const
    {
        return downLoadButton_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& progressView() const
    {
        return progressView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const
    {
        return activityIndicatorView_;
    }
    // The charset a local text file was handed to the web view in, once it was read.
    [[nodiscard]] const std::optional<std::string>& shownCharset() const { return shownCharset_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of WebViewDelegate:
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const foundation::Error& error) override;

private:
    void loadLocalCopy();
    void showNotice();
    void takeTitle(const std::string& title);

    ui::WebRequest request_;
    std::string title_;
    bool isAlwaysRefesh_ = false;
    bool askingAddress_ = false;
    bool showsOwnDocument_ = false;  // a text file's bytes, at about:blank
    std::optional<std::string> shownCharset_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::Label> noticeLabel_;
    std::shared_ptr<ui::Button> downLoadButton_;
};
