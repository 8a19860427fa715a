// The approval web app in a web view joined to the app by ui::WebPageBridge. The page asks for
// an approver with "addApproval" (answered at once); the app presents JTApproverSelectVC and
// calls the page's "sendApproval" with {"approveid": phone, "approvename": name} after a pick.
// Only pages of the first request's origin, read as the engine reads the address
// (ui::WebAddress), reach the bridge, and the page loads that reading of it; an address whose
// origin cannot be read is not loaded at all (the failure text shows). about:blank is never
// loaded; the back button walks back through the page's history before it leaves. Addresses are
// logged with their token redacted. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/web/WebPageBridge.h"
#include "platform/ui/web/WebView.h"

#include <memory>
#include <string>

class JTApproverSelectVC;
class JTContacter;

class JTApproveWebViewVC : public RXBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kFailureText = "无法打开网页，请稍后重试";
    // What the page's "addApproval" call and its messages without a handler name receive.
    static constexpr const char* kAddApprovalAnswer = "addApproval received";
    static constexpr const char* kDefaultAnswer = "message received";

    // Nothing loads before the view does.
    JTApproveWebViewVC(ui::WebRequest request, std::string title);
    [[nodiscard]] std::string className() const override { return "JTApproveWebViewVC"; }

    [[nodiscard]] const ui::WebRequest& request() const { return request_; }
    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    [[nodiscard]] const std::shared_ptr<ui::WebPageBridge>& bridge() const { return bridge_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& failureLabel() const { return failureLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& spinner() const
    {
        return spinner_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& progressView() const
    {
        return progressView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& goBackButton() const { return goBackButton_; }
    // The picker presented for the page's last "addApproval", while it is shown.
    [[nodiscard]] std::shared_ptr<JTApproverSelectVC> presentedPicker() const
    {
        return picker_.lock();
    }

    void goBackBtnAction();
    // The page asked for an approver.
    void addApproval(const foundation::Value& data, const ui::WebPageBridge::Responder& respond);

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of WebViewDelegate:
    bool shouldStartLoad(
        ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type) override;
    void didFinishLoad(ui::WebView& view) override;
    void didFailLoad(ui::WebView& view, const foundation::Error& error) override;

private:
    void approverPicked(const std::shared_ptr<JTContacter>& contact);

    ui::WebRequest request_;
    std::string title_;
    std::shared_ptr<ui::Button> goBackButton_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::WebPageBridge> bridge_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::Label> failureLabel_;
    std::weak_ptr<JTApproverSelectVC> picker_;
};
