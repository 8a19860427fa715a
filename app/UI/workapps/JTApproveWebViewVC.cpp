/*
 * Shows the approval page in a web view and carries one choice, an approver, from a native picker
 * back to the page. viewDidLoad sets up the views, then the bridge with its handlers and allowed
 * origin, and starts the load last. From there the page drives the flow: its addApproval call
 * presents the picker, the picker's callback lands in approverPicked, and that sends the contact
 * to the page and closes the picker. The load callbacks share the spinner, the failure label and
 * the title with viewDidLoad.
 */
#include "app/UI/workapps/JTApproveWebViewVC.h"

#include "app/UI/workapps/JTApproverSelectVC.h"
#include "app/UI/workapps/JTCloudDiscRules.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTNavigationStyle.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/web/WebAddress.h"

#include <utility>

namespace {

constexpr std::string_view kTag = "JTApproveWebViewVC";

}  // namespace

JTApproveWebViewVC::JTApproveWebViewVC(ui::WebRequest request, std::string title)
    : request_(std::move(request))
    , title_(std::move(title))
{
}

void JTApproveWebViewVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    // An empty title leaves the bar without one until didFinishLoad takes the title from the page.
    if (!title_.empty())
        setNavBarWithTitle(title_);
    const ui::Size screen = ui::Screen::size();
    // The web view gets the screen height less this value: 736 leaves 674, while 667 leaves 603.
    const double bar = screen.height == 736 ? 62 : 64;
    // shared_from_this works only once a shared_ptr owns the controller, so this setup can't move
    // into the constructor. The closures below capture the weak pointer because the controller
    // owns the button, the web view and the bridge that hold them; a strong capture would form a
    // cycle and keep the screen alive.
    auto self = std::static_pointer_cast<JTApproveWebViewVC>(shared_from_this());
    std::weak_ptr<JTApproveWebViewVC> weak = self;

    goBackButton_ = std::make_shared<ui::Button>(ui::Rect { 0, 0, 60, 44 });
    goBackButton_->setImage(ui::Image::named("nav_bar_back"));
    // The chevron starts the button, where every other back button has it, and "返回" follows.
    // A right image inset that moves the centred pair's picture left would push it past the
    // window's edge.
    goBackButton_->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Left;
    goBackButton_->setTitle("返回");
    goBackButton_->setTitleColor(ui::Color::white(1, 0.4), ui::ControlState::Highlighted);
    goBackButton_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    goBackButton_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->goBackBtnAction();
        },
        ui::ControlEvent::TouchUpInside);
    navigationItem().leftBarButtonItem = std::make_shared<ui::BarButtonItem>(goBackButton_);
    navigationItemChanged();

    webView_ = std::make_shared<ui::WebView>(ui::Rect { 0, 0, screen.width, screen.height - bar });
    webView_->setProgressHandler([weak](double progress) {
        // The handler is installed before progressView_ exists, hence the null test besides the
        // lock.
        if (auto s = weak.lock(); s && s->progressView_)
            s->progressView_->setProgress(progress, true);
    });
    view()->addSubview(webView_);
    progressView_ = std::make_shared<ui::ProgressView>(ui::Rect { 0, 0, screen.width, 2 });
    progressView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    webView_->addSubview(progressView_);

    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner_->setFrame({ 0, 0, 20, 20 });
    spinner_->setCenter(view()->center());
    spinner_->hidesWhenStopped = true;
    spinner_->startAnimating();
    view()->addSubview(spinner_);

    failureLabel_ = std::make_shared<ui::Label>(ui::Rect { 60, 200, 200, 40 });
    failureLabel_->setText(kFailureText);
    failureLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    failureLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    failureLabel_->setTextAlignment(ui::TextAlignment::Center);
    failureLabel_->setHidden(true);
    webView_->addSubview(failureLabel_);

    // This default handler logs the message and gives a fixed answer; it touches no controller
    // state, so it captures nothing.
    bridge_
        = ui::WebPageBridge::create(webView_, std::static_pointer_cast<ui::WebViewDelegate>(self),
            [](const foundation::Value& data, const ui::WebPageBridge::Responder& respond) {
                foundation::logInfo(
                    kTag, "page message: " + foundation::Json::write(data).value_or("<not JSON>"));
                respond(foundation::Value(kDefaultAnswer));
            });
    bridge_->setLoggingEnabled(true);
    bridge_->registerHandler("addApproval",
        [weak](const foundation::Value& data, const ui::WebPageBridge::Responder& respond) {
            if (auto s = weak.lock())
                s->addApproval(data, respond);
        });
    // The app's contacts go only to pages of the approval link's own origin, read as the engine
    // will read the address it is handed; a link whose origin cannot be read is not opened.
    auto address = ui::WebAddress::read(request_.url);
    // Without a readable origin there is nothing to tie the bridge to, so viewDidLoad ends here
    // with the spinner stopped and the failure text shown. No load callback will come to do
    // either, since no load was started.
    if (!address) {
        foundation::logWarning(kTag,
            "an approval link with no readable origin: " + discrules::redactToken(request_.url));
        spinner_->stopAnimating();
        failureLabel_->setHidden(false);
        return;
    }
    // The allowed origin and the loaded address must come from the same reading, otherwise the
    // page could end up with an origin the bridge doesn't expect. From here on request() returns
    // this rewritten address, not the one passed in.
    request_.url = address->href();
    // Set before the load starts, so that the rule already holds when the page sends its first
    // message.
    bridge_->setAllowedOrigin(address->origin());
    webView_->loadRequest(request_);
}

// Presents the picker and answers the page straight away. The answer only confirms the call; the
// contact travels later through approverPicked as a separate sendApproval call, and after a cancel
// the page gets no further message.
void JTApproveWebViewVC::addApproval(
    const foundation::Value& data, const ui::WebPageBridge::Responder& respond)
{
    foundation::logInfo(
        kTag, "addApproval: " + foundation::Json::write(data).value_or("<not JSON>"));
    std::weak_ptr<JTApproveWebViewVC> weak
        = std::static_pointer_cast<JTApproveWebViewVC>(shared_from_this());
    auto picker
        = std::make_shared<JTApproverSelectVC>([weak](std::shared_ptr<JTContacter> contact) {
              if (auto s = weak.lock())
                  s->approverPicked(contact);
          });
    // Kept as a weak reference, so the presentation decides how long the picker lives and
    // presentedPicker() turns null once it is gone.
    picker_ = picker;
    presentViewController(JTNavigationStyle::navigationController(picker), true);
    // The page hears back before anyone is picked.
    respond(foundation::Value(kAddApprovalAnswer));
}

// Ends both outcomes of the picker. A null contact means cancel and skips the message to the page,
// but the reset and the dismissal below still run, because the picker never closes itself.
void JTApproveWebViewVC::approverPicked(const std::shared_ptr<JTContacter>& contact)
{
    if (contact && bridge_) {
        foundation::Dictionary data;
        data.set("approveid", contact->phone);
        data.set("approvename", contact->name);
        bridge_->callHandler("sendApproval", foundation::Value(std::move(data)));
    }
    // Reset before the dismissal, so presentedPicker() is null from here on even if something
    // still holds the picker.
    picker_.reset();
    if (presentedViewController())
        dismissViewController(false);
}

// Page history comes first: the screen is popped only when the web view has nowhere left to go
// back to.
void JTApproveWebViewVC::goBackBtnAction()
{
    if (webView_ && webView_->canGoBack()) {
        webView_->goBack();
        return;
    }
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

// Lets each navigation through and only logs it, with the address redacted. The origin limit
// applies to the bridge, not to what the web view may show.
bool JTApproveWebViewVC::shouldStartLoad(
    ui::WebView&, const ui::WebRequest& request, ui::WebNavigationType)
{
    foundation::logInfo(kTag, "Should Start Load Url = " + discrules::redactToken(request.url));
    return true;
}

// Runs for later pages too, so it also hides a failure text left by an earlier load.
void JTApproveWebViewVC::didFinishLoad(ui::WebView& view)
{
    spinner_->stopAnimating();
    failureLabel_->setHidden(true);
    std::weak_ptr<JTApproveWebViewVC> weak
        = std::static_pointer_cast<JTApproveWebViewVC>(shared_from_this());
    // The title arrives asynchronously, when the screen may already be gone, hence the weak
    // capture. An error or a value that isn't a string counts as an empty title and replaces the
    // one given to the constructor.
    view.evaluateJavaScript("document.title", [weak](foundation::Result<foundation::Value> title) {
        auto s = weak.lock();
        if (!s)
            return;
        // An empty title is shown too: the page named itself nothing.
        s->title_ = title.ok() && title.value().isString() ? title.value().string() : std::string();
        s->setNavBarWithTitle(s->title_);
    });
}

// The spinner stops for every error, but the failure text appears only for those not filtered out
// below. The description is redacted before logging because it may contain the address.
void JTApproveWebViewVC::didFailLoad(ui::WebView&, const foundation::Error& error)
{
    foundation::logInfo(kTag, "load failed: " + discrules::redactToken(error.description()));
    spinner_->stopAnimating();
    // Without an engine the view's own placeholder says why; a replaced load is no failure, nor
    // is a link to a download the page stays on.
    if (error.is(ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::EngineUnavailable))
        || error.is(ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::Cancelled))
        || error.is(ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::CannotShowContent)))
        return;
    // Stays visible until a later load finishes.
    failureLabel_->setHidden(false);
}
