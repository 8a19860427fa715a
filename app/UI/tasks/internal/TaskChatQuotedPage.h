// The page of a quoted mail, opened from a task's header. Only an http(s) address opens; the
// page is fetched by the app and shown with scripts off: a content security policy that allows
// no script goes in front of the document, and navigation leaves http(s) never. Main only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/web/WebView.h"

#include <memory>
#include <string>
#include <string_view>

class TaskChatQuotedPage : public RXBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr std::size_t kMaxPageBytes = 4 * 1024 * 1024;

    // nullptr for an address that is not http(s) (file:, javascript:, custom schemes, none).
    [[nodiscard]] static std::shared_ptr<TaskChatQuotedPage> create(const std::string& address);
    explicit TaskChatQuotedPage(std::string address);
    [[nodiscard]] std::string className() const override { return "TaskChatQuotedPage"; }

    [[nodiscard]] const std::string& address() const { return address_; }
    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    // The document as handed to the web view; empty until it came.
    [[nodiscard]] const std::string& shownDocument() const { return shown_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of WebViewDelegate: only http(s) addresses (and the document itself) load.
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;

private:
    std::string address_;
    std::shared_ptr<ui::WebView> webView_;
    std::string shown_;
};
