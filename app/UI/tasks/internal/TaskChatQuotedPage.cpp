/*
 * Fetches one mail page over HTTP and shows it in a web view with its scripts disabled. Creation
 * refuses an address that is not a web link. Loading the view attaches the web view and starts the
 * request; a 2xx answer goes through the script filter into the web view, whose delegate method
 * then judges each navigation. After any other answer the view stays blank.
 */
#include "app/UI/tasks/internal/TaskChatQuotedPage.h"

#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/common/NoScriptPage.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"

std::shared_ptr<TaskChatQuotedPage> TaskChatQuotedPage::create(const std::string& address)
{
    if (!JTTaskLogic::isWebLink(address)) {
        foundation::logWarning("tasks", "a quoted mail's page that is not http(s) stays closed");
        return nullptr;
    }
    return std::make_shared<TaskChatQuotedPage>(address);
}

TaskChatQuotedPage::TaskChatQuotedPage(std::string address)
    : address_(std::move(address))
{
}

void TaskChatQuotedPage::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    webView_ = std::make_shared<ui::WebView>(view()->bounds());
    webView_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(
        std::static_pointer_cast<TaskChatQuotedPage>(shared_from_this())));
    view()->addSubview(webView_);

    foundation::HttpRequest request;
    request.url = address_;
    request.maxBodyBytes = kMaxPageBytes;
    // Held weakly so that a pending request does not keep a closed screen alive.
    std::weak_ptr<TaskChatQuotedPage> weak
        = std::static_pointer_cast<TaskChatQuotedPage>(shared_from_this());
    foundation::HttpClient::shared().send(request, [weak](foundation::HttpResult result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!result.response || result.response->status < 200 || result.response->status >= 300) {
            foundation::logWarning("tasks", "the quoted mail's page did not come");
            return;
        }
        // Relative links in the page resolve against the address the response reports, or the
        // requested one when that is no web link.
        const std::string base
            = JTTaskLogic::isWebLink(result.response->url) ? result.response->url : self->address_;
        self->shown_ = noscript::withoutScripts(result.response->body);
        self->webView_->loadHTMLString(self->shown_, base);
    });
}

bool TaskChatQuotedPage::shouldStartLoad(
    ui::WebView&, const ui::WebRequest& request, ui::WebNavigationType)
{
    // "about:" is matched as a prefix only.
    return JTTaskLogic::isWebLink(request.url) || request.url.rfind("about:", 0) == 0;
}
