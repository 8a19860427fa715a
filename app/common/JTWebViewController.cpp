// The in-app web page. Every navigation, the first included, passes shouldStartLoad, which
// follows webnavigation::decide (untrusted content: only its own load and the user's clicks); a new
// one-page screen is pushed on the main queue's turn of the engine's question, never re-entering
// the engine.
#include "app/common/JTWebViewController.h"

#include "app/common/JTWebNavigation.h"
#include "app/common/LocalTextDocument.h"
#include "app/common/NoScriptPage.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace {

// Guards gFactory, which is written by installDownloadScreenFactory and copied out in
// downLoadWebViewData.
std::mutex gFactoryMutex;
JTWebViewController::DownloadScreenFactory gFactory;

std::string documentsDir()
{
    return foundation::AppHome::documents().string();
}

bool isHtmlFileName(std::string name)
{
    // The name was taken by value, so lower-casing changes only the copy; "Report.HTML" matches as
    // well as "a.htm".
    std::transform(name.begin(), name.end(), name.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto endsWith = [&](std::string_view suffix) {
        return name.size() >= suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".html") || endsWith(".htm");
}

}  // namespace

void JTWebViewController::installDownloadScreenFactory(DownloadScreenFactory factory)
{
    std::lock_guard lock(gFactoryMutex);
    gFactory = std::move(factory);
}

// A missing title becomes an empty one. viewDidLoad then sets none, and the bar waits for the
// page's own title.
JTWebViewController::JTWebViewController(
    ui::WebRequest request, std::optional<std::string> title, bool isAlwaysRefesh)
    : request_(std::move(request))
    , title_(title.value_or(""))
    , isAlwaysRefesh_(isAlwaysRefesh)
{
}

void JTWebViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    ui::Size screen = ui::Screen::size();
    // Taken off the screen height for everything laid out below: on a screen 667 high the web view
    // gets 667 - 64 = 603.
    double top = screen.height == 736 ? 62 : 64;
    auto self = std::static_pointer_cast<JTWebViewController>(shared_from_this());
    // The page owns these views and they keep the handlers, so a strong pointer in a handler would
    // form a cycle and the page would never be freed.
    std::weak_ptr<JTWebViewController> weakSelf = self;

    // Browser mode gets its own back button because going back there first means the web view's
    // history; see goBackBtnAction.
    if (isAlwaysRefesh_) {
        goBackButton_ = std::make_shared<ui::Button>(ui::Rect { 0, 0, 60, 44 });
        goBackButton_->setImage(ui::Image::named("nav_bar_back"));
        goBackButton_->imageEdgeInsets = { 0, 0, 0, 40 };
        goBackButton_->setTitle(" ");
        goBackButton_->setTitleColor(ui::Color::white(1, 0.4), ui::ControlState::Highlighted);
        goBackButton_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
        goBackButton_->addAction(
            [weakSelf](ui::Control&) {
                if (auto s = weakSelf.lock())
                    s->goBackBtnAction();
            },
            ui::ControlEvent::TouchUpInside);
        navigationItem().leftBarButtonItem = std::make_shared<ui::BarButtonItem>(goBackButton_);
        navigationItemChanged();
    }
    if (!title_.empty())
        setNavBarWithTitle(title_);

    progressView_ = std::make_shared<ui::ProgressView>(ui::Rect { 0, 0, screen.width, 2 });
    progressView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);

    webView_ = std::make_shared<ui::WebView>(ui::Rect { 0, 0, screen.width, screen.height - top });
    webView_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self));
    // Delegate and progress handler are set before any load starts, so the first navigation is
    // already checked and reported.
    webView_->setProgressHandler([weakSelf](double progress) {
        if (auto s = weakSelf.lock())
            s->webViewProgress(progress);
    });
    view()->addSubview(webView_);
    webView_->addSubview(progressView_);

    activityIndicatorView_
        = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityIndicatorView_->setFrame({ 0, 0, 20, 20 });
    activityIndicatorView_->setCenter(view()->center());
    activityIndicatorView_->hidesWhenStopped = true;
    // Runs from the start, since the page begins to load at the end of this method.
    activityIndicatorView_->startAnimating();
    view()->addSubview(activityIndicatorView_);

    noticeLabel_ = std::make_shared<ui::Label>(ui::Rect { 60, 200, 200, 40 });
    noticeLabel_->setText(kNoticeText);
    noticeLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    noticeLabel_->setTextAlignment(ui::TextAlignment::Center);
    noticeLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    noticeLabel_->setHidden(true);
    // A child of the web view, like the progress bar, so it lies over the page and moves with it.
    webView_->addSubview(noticeLabel_);

    downLoadButton_ = std::make_shared<ui::Button>(
        ui::Rect { 0, screen.height - top - 64, view()->bounds().size.width, 64 });
    downLoadButton_->setTitle(kDownloadTitle);
    downLoadButton_->setBackgroundColor(ui::Color::rgb(255, 128, 0));
    downLoadButton_->setHidden(true);
    downLoadButton_->addAction(
        [weakSelf](ui::Control&) {
            if (auto s = weakSelf.lock())
                s->downLoadWebViewData();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(downLoadButton_);
    // The web view gives up the button's 64 points so that the button covers no content: at height
    // 667 it ends at 539, where the button begins.
    if (isShow) {
        downLoadButton_->setHidden(false);
        webView_->setFrame({ 0, 0, screen.width, screen.height - top - 64 });
    }

    // Must come before the three ways of loading below, so that the document is never started with
    // scripts or remote content allowed.
    if (isUntrustedContent) {
        webView_->setAllowsRemoteContent(false);
        webView_->setJavaScriptEnabled(false);  // no file of another user runs its scripts
    }
    // The loaders are tried in order, and each returns false without having loaded anything when
    // it does not apply. Declared text comes before the HTML route, and the plain request is the
    // last resort.
    if (localtext::isTextType(declaredMimeType) && loadDeclaredTextFile())
        return;
    if (isUntrustedContent && loadUntrustedHtmlFile())
        return;
    webView_->loadRequest(request_);
}

// Returns true as soon as the read is under way, so viewDidLoad does not load the address too. A
// read that fails later shows the notice and does not fall back to the plain request.
bool JTWebViewController::loadDeclaredTextFile()
{
    auto path = webnavigation::filePathOfURL(request_.url);
    if (!path || !webnavigation::isFileInFolder(request_.url, documentsDir()))
        return false;
    std::weak_ptr<JTWebViewController> weak
        = std::static_pointer_cast<JTWebViewController>(shared_from_this());
    // The page may be closed before the bytes arrive; the weak pointer lets it go and the result
    // is dropped.
    localtext::readFile(*path, [weak](std::optional<std::string> bytes) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!bytes) {
            self->activityIndicatorView_->stopAnimating();
            self->noticeLabel_->setHidden(false);
            return;
        }
        // Set before the text is shown, because the navigation checks use it to accept the
        // "about:" address of a document loaded from memory.
        self->showsOwnDocument_ = true;
        // The charset is worked out from the bytes before the next call moves them away.
        self->shownCharset_ = localtext::charsetFor(*bytes, self->declaredCharset, "");
        localtext::show(
            *self->webView_, std::move(*bytes), self->declaredMimeType, *self->shownCharset_);
    });
    return true;
}

// Chosen by the file name's ending. When it returns false, viewDidLoad loads the address itself,
// still with scripts and remote content switched off.
bool JTWebViewController::loadUntrustedHtmlFile()
{
    auto path = webnavigation::filePathOfURL(request_.url);
    if (!path || !isHtmlFileName(*path)
        || !webnavigation::isFileInFolder(request_.url, documentsDir()))
        return false;
    // Unlike the text route, this read finishes before viewDidLoad goes on, so a failure can still
    // fall back to the plain request.
    auto text = foundation::FileManager::defaultManager().readText(*path);
    if (!text.ok())
        return false;
    // No base address: the file can reach nothing beside it.
    shownDocument_ = noscript::withoutScripts(text.value());
    // From here shouldStartUntrustedLoad expects an "about:" address and no longer the file's own.
    showsOwnDocument_ = true;
    webView_->loadHTMLString(shownDocument_, "");
    return true;
}

void JTWebViewController::webViewProgress(double progress)
{
    if (progressView_)
        progressView_->setProgress(progress, true);
}

void JTWebViewController::takePageTitle(ui::WebView& view)
{
    std::string title = view.title();
    // An untitled page keeps the title already shown, for instance the one the caller gave.
    if (title.empty())
        return;
    title_ = title;
    setNavBarWithTitle(title_);
}

// The order matters: untrusted content is settled by its own rules, then the page's own in-memory
// document is let through, and only what remains is put to decide.
bool JTWebViewController::shouldStartLoad(
    ui::WebView& view, const ui::WebRequest& request, ui::WebNavigationType type)
{
    if (isAlwaysRefesh_)
        takePageTitle(view);
    else
        foundation::logInfo("JTWebViewController", "shouldStartLoad URL = " + request.url);

    // Returning here keeps untrusted content away from decide, which would let it open other files
    // of the documents folder in place.
    if (isUntrustedContent)
        return shouldStartUntrustedLoad(request, type);
    // The file's own text, loaded without an address.
    if (showsOwnDocument_ && type != ui::WebNavigationType::LinkClicked
        && request.url.rfind("about:", 0) == 0)
        return true;
    // The first request is the one this screen was created with, not the page now showing.
    // isAlwaysRefesh_ serves as the browser mode flag.
    auto decision = webnavigation::decide(
        isAlwaysRefesh_, { request_.url, request_.method }, request.url, documentsDir());
    switch (decision) {
    case webnavigation::Decision::LoadInPlace:
        return true;
    case webnavigation::Decision::Refuse:
        return false;
    case webnavigation::Decision::OpenNewPage:
        break;
    }
    // The new screen gets the address and method and is a one-page screen itself. Without a
    // navigation controller the request is dropped; either way this page stays where it is.
    if (auto navigation = navigationController()) {
        auto next = std::make_shared<JTWebViewController>(
            ui::WebRequest { request.url, request.method }, std::nullopt, false);
        navigation->pushViewController(next, true);
    }
    return false;
}

bool JTWebViewController::shouldStartUntrustedLoad(
    const ui::WebRequest& request, ui::WebNavigationType type)
{
    // A click never moves this page: a web address opens on a new screen as a GET in browser mode,
    // and any other link does nothing.
    if (type == ui::WebNavigationType::LinkClicked) {
        // As a link in a mail's body: a web address opens in the in-app browser, over this page.
        auto navigation = navigationController();
        if (webnavigation::isWebAddress(request.url) && navigation)
            navigation->pushViewController(
                std::make_shared<JTWebViewController>(
                    ui::WebRequest { request.url, "GET" }, std::nullopt, true),
                true);
        return false;
    }
    // The file itself, once; whatever the document asks for by itself afterwards (a refresh, a
    // form, a frame) is refused, in any charset and whatever its policy says.
    const bool ownDocument = showsOwnDocument_ ? request.url.rfind("about:", 0) == 0
                                               : request.url == request_.url
            || (webnavigation::filePathOfURL(request.url).has_value()
                && webnavigation::filePathOfURL(request.url)
                    == webnavigation::filePathOfURL(request_.url));
    if (!ownDocument || ownDocumentStarted_) {
        foundation::logInfo("JTWebViewController", "a file's own navigation was refused");
        return false;
    }
    // Set only when the load is let through, so a refused request does not use up the single
    // permitted one.
    ownDocumentStarted_ = true;
    return true;
}

void JTWebViewController::didFinishLoad(ui::WebView& view)
{
    activityIndicatorView_->stopAnimating();
    // A page that loads after a failed one takes the failure's place.
    noticeLabel_->setHidden(true);
    // Asked again at the end, when a title that was not known at the start of the load may have
    // arrived.
    takePageTitle(view);
}

void JTWebViewController::didFailLoad(ui::WebView& view, const foundation::Error& error)
{
    (void)view;
    foundation::logInfo("JTWebViewController", "load failed: " + error.description());
    // Judged by the screen's first address, not by the one that failed. For a local document every
    // error is shown, even those passed over below.
    const bool local = webnavigation::isFileInFolder(request_.url, documentsDir());
    // Without an engine (no display) the view shows why in its placeholder; a load this screen
    // replaced is no failure of the page, nor is a link to a download the page stays on.
    if (!local
        && (error.is(ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::EngineUnavailable))
            || error.is(ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::Cancelled))
            || error.is(
                ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::CannotShowContent))))
        return;
    // A local document the engine cannot show, or a page that did not load (no network, no
    // such host): said in the app's words, since the engine shows no page of its own.
    noticeLabel_->setText(local ? kNoticeText : kPageFailedText);
    activityIndicatorView_->stopAnimating();
    // Stays visible until didFinishLoad hides it again.
    noticeLabel_->setHidden(false);
}

void JTWebViewController::goBackBtnAction()
{
    // In browser mode each press goes back one page, and once the history is used up the screen is
    // popped. A one-page screen pops at once. webView_ is null until viewDidLoad has run.
    if (isAlwaysRefesh_ && webView_ && webView_->canGoBack()) {
        webView_->goBack();
        return;
    }
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

void JTWebViewController::downLoadWebViewData()
{
    // Copied under the lock and called after its release, so a factory that itself installs
    // another one does not deadlock.
    DownloadScreenFactory factory;
    {
        std::lock_guard lock(gFactoryMutex);
        factory = gFactory;
    }
    auto navigation = navigationController();
    if (!factory || !navigation)
        return;
    auto user = JTCurrentUserProvider::current();
    // With nobody signed in the factory is still called, with an empty corp id.
    std::string corp = user ? user->corpID() : std::string();
    // The factory may return null, and then nothing is pushed.
    if (auto screen = factory(fileModel, corp))
        navigation->pushViewController(screen, true);
}
