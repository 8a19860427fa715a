// The screen that shows a web page or a local document inside the app, with a thin progress
// bar and a spinner until the first page has loaded. Browser mode (isAlwaysRefesh) navigates
// inside the screen with its own back button; one-page mode opens every other web address as a
// new screen. What is followed is decided by webnavigation::decide; a file from an untrusted
// sender follows nothing by itself (isUntrustedContent). Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class JTWebViewController : public RXBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kNoticeText = "无法打开，暂不支持该文件。";
    // In place of the web engine's own (English) error page, when a page cannot be loaded.
    static constexpr const char* kPageFailedText = "无法打开网页，请稍后重试";
    static constexpr const char* kDownloadTitle = "下载到本地";

    // Makes the cloud disk's download screen for a file and the corp id; the cloud disk
    // installs it at start-up. Without one the download button does nothing.
    using DownloadScreenFactory = std::function<std::shared_ptr<ui::ViewController>(
        const std::shared_ptr<foundation::Object>& fileModel, const std::string& domainID)>;
    static void installDownloadScreenFactory(DownloadScreenFactory factory);

    // Nothing loads before the view does.
    JTWebViewController(
        ui::WebRequest request, std::optional<std::string> title, bool isAlwaysRefesh);

    [[nodiscard]] std::string className() const override { return "JTWebViewController"; }

    // Set before the view loads: offer the download button for `fileModel`.
    bool isShow = false;
    std::shared_ptr<foundation::Object> fileModel;
    // Set before the view loads, for files from untrusted senders (mail attachments): nothing
    // remote is fetched, an HTML file is shown from its text behind the no-script policy, and
    // the page never navigates by itself: only the file loads here, once, and a link the user
    // clicks opens a web address in a new browser-mode page, as a mail body's links do.
    bool isUntrustedContent = false;
    // Set before the view loads, for a local file whose sender declared its type (a mail
    // attachment): a text file is shown as `declaredMimeType` in `declaredCharset` (when that
    // is empty: UTF-8 if it reads so, else the engine's default), read off the main queue.
    std::string declaredMimeType;
    std::string declaredCharset;

    [[nodiscard]] const ui::WebRequest& request() const { return request_; }
    [[nodiscard]] bool isAlwaysRefesh() const { return isAlwaysRefesh_; }
    [[nodiscard]] const std::string& pageTitle() const { return title_; }
    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    // The text handed to the web view for an untrusted HTML file; empty otherwise.
    [[nodiscard]] const std::string& shownDocument() const { return shownDocument_; }
    // The charset a declared text file was handed to the web view in, once it was read.
    [[nodiscard]] const std::optional<std::string>& shownCharset() const { return shownCharset_; }
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& progressView() const
    {
        return progressView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const
    {
        return activityIndicatorView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& noticeLabel() const { return noticeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& downLoadButton() const
    {
        return downLoadButton_;
    }
    // The browser-mode back button; null in one-page mode.
    [[nodiscard]] const std::shared_ptr<ui::Button>& goBackButton() const { return goBackButton_; }

    void goBackBtnAction();
    void downLoadWebViewData();
    void webViewProgress(double progress);

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of WebViewDelegate:
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const foundation::Error& error) override;

private:
    void takePageTitle(ui::WebView& view);
    // shouldStartLoad for untrusted content.
    bool shouldStartUntrustedLoad(const ui::WebRequest& request, ui::WebNavigationType type);
    // Loads an untrusted HTML file from its text; false when the request is no such file.
    bool loadUntrustedHtmlFile();
    // Loads a local text file as its declared type; false when the request is no such file.
    bool loadDeclaredTextFile();

    ui::WebRequest request_;
    std::string title_;
    bool isAlwaysRefesh_ = false;
    std::string shownDocument_;
    std::optional<std::string> shownCharset_;
    bool showsOwnDocument_ = false;  // the page is a document handed over, at about:blank
    bool ownDocumentStarted_ = false;  // untrusted content: its one load was let through
    std::shared_ptr<ui::Button> goBackButton_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::Label> noticeLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::Button> downLoadButton_;
};
