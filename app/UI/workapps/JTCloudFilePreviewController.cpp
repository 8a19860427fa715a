// The cloud preview. The preview address is asked once per opening; its blocks hold the screen
// weakly. A local copy is loaded only when its real path lies under the cloud cache folder and
// never navigates elsewhere; an online page may follow web addresses only.
#include "app/UI/workapps/JTCloudFilePreviewController.h"

#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/Alert.h"
#include "app/common/JTWebNavigation.h"
#include "app/common/LocalTextDocument.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCloudFileCache.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

constexpr const char* kPreviewTag = "CloudPreview";
// The online web view is shortened by this same height, so the button at the bottom does not cover
// the page.
constexpr double kPreviewButtonHeight = 64;
// A text file on the disk declares no charset. What is not UTF-8 was most likely saved by a
// Chinese Windows program, in its GBK superset, which reads ASCII the same.
constexpr const char* kUndeclaredTextCharset = "gb18030";

// Plain text and source files, which the engine would read in its default (Latin-1) charset.
bool isPlainTextName(const std::string& path)
{
    // Lower case only, since the extension is lowered before it is compared.
    static constexpr const char* kExtensions[]
        = { "txt", "text", "log", "csv", "md", "h", "m", "c", "cpp", "json", "xml" };
    // The last dot counts, so "notes.old.txt" is plain text. A "/" after that dot means it belongs
    // to a folder: "/a.txt/readme" has no extension and goes to the engine as it is.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    // Only ASCII letters are lowered: "NOTES.TXT" gives "txt", and other bytes stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const char* known : kExtensions)
        if (extension == known)
            return true;
    return false;
}

// Taken off the screen height before any view is laid out: a screen 667 high leaves 603 for the
// content, one 736 high leaves 674.
double previewBarHeight()
{
    return ui::Screen::size().height == 736 ? 62 : 64;
}

}  // namespace

// isOnLine stays false here, so viewDidLoad takes the local branch, and shouldStartLoad later
// admits this very URL.
JTCloudFilePreviewController::JTCloudFilePreviewController(
    ui::WebRequest request, std::string title, bool isAlwaysRefesh)
    : request_(std::move(request))
    , title_(std::move(title))
    , isAlwaysRefesh_(isAlwaysRefesh)
{
}

// request_ stays as default-constructed until addressArrived puts the server's preview address
// into it.
JTCloudFilePreviewController::JTCloudFilePreviewController(std::string title, bool isAlwaysRefesh)
    : title_(std::move(title))
    , isAlwaysRefesh_(isAlwaysRefesh)
{
}

// Reads nothing of a screen, only the model. viewDidLoad turns nullopt into the "cannot preview"
// toast, so no request goes out for an incomplete record.
std::optional<foundation::Dictionary> JTCloudFilePreviewController::previewParameters(
    const JTCloudFileModel& model)
{
    if (model.filePath.empty() || model.version.empty())
        return std::nullopt;
    foundation::Dictionary parameters;
    parameters.set("path", foundation::Value(model.filePath));
    // Sent as the text "false", not as a boolean value.
    parameters.set("follow_redirect", foundation::Value(std::string("false")));
    parameters.set("type", foundation::Value(std::string("doc")));
    parameters.set("version", foundation::Value(model.version));
    return parameters;
}

// Creates every view first and only then branches on isOnLine, because the replies and the web
// view's callbacks use the label, the spinner and the button without checking them for null.
void JTCloudFilePreviewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    if (!title_.empty())
        setNavBarWithTitle(title_);
    view()->setBackgroundColor(ui::Color::white());
    const ui::Size screen = ui::Screen::size();
    const double height = screen.height - previewBarHeight();
    // shared_from_this needs a shared_ptr that already owns the screen, so this cannot move into a
    // constructor. The handlers get the weak copy: the screen owns the views that store them, and
    // a strong one would keep it alive for ever.
    auto self = std::static_pointer_cast<JTCloudFilePreviewController>(shared_from_this());
    std::weak_ptr<JTCloudFilePreviewController> weak = self;

    webView_ = std::make_shared<ui::WebView>(ui::Rect { 0, 0, screen.width, height });
    webView_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self));
    // The handler is set before progressView_ exists, hence its null check.
    webView_->setProgressHandler([weak](double progress) {
        auto page = weak.lock();
        if (page && page->progressView_)
            page->progressView_->setProgress(progress, true);
    });
    view()->addSubview(webView_);
    progressView_ = std::make_shared<ui::ProgressView>(ui::Rect { 0, 0, screen.width, 2 });
    progressView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    webView_->addSubview(progressView_);

    activityIndicatorView_
        = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityIndicatorView_->setFrame({ 0, 0, 20, 20 });
    activityIndicatorView_->setCenter(view()->center());
    // With this set, the other methods only have to stop the spinner to take it off the screen.
    activityIndicatorView_->hidesWhenStopped = true;
    activityIndicatorView_->startAnimating();
    view()->addSubview(activityIndicatorView_);

    noticeLabel_ = std::make_shared<ui::Label>(ui::Rect { 60, 200, 200, 40 });
    noticeLabel_->setText(kNoticeText);
    noticeLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    noticeLabel_->setTextAlignment(ui::TextAlignment::Center);
    noticeLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    noticeLabel_->setHidden(true);
    webView_->addSubview(noticeLabel_);

    downLoadButton_ = std::make_shared<ui::Button>(
        ui::Rect { 0, height - kPreviewButtonHeight, screen.width, kPreviewButtonHeight });
    downLoadButton_->setTitle(kDownloadTitle);
    downLoadButton_->setTitleColor(ui::Color::white());
    downLoadButton_->setBackgroundColor(ui::Color::rgb(92, 154, 254));
    // Shown by addressArrived once there is a usable address; in local mode it stays hidden.
    downLoadButton_->setHidden(true);
    downLoadButton_->addAction(
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->downLoadWebViewData();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(downLoadButton_);

    // Local mode leaves here, so its web view keeps the full height and no address is asked.
    if (!isOnLine) {
        loadLocalCopy();
        return;
    }
    webView_->setFrame({ 0, 0, screen.width, height - kPreviewButtonHeight });
    // A missing model and a model without path or version end the same way, in the toast below.
    auto parameters = fileModel ? previewParameters(*fileModel) : std::nullopt;
    if (!parameters) {
        // The toast takes the loading box's place: nothing is asked.
        activityIndicatorView_->stopAnimating();
        Alert::showPopInfoWithTimeout(view(), kCannotPreviewText);
        return;
    }
    Alert::showLoadingView(view(), "正在加载");
    // Set before the call, so even a reply that came at once would leave it false.
    askingAddress_ = true;
    // Both outcomes go through addressArrived, an error as nullopt, so the loading box is
    // dismissed in one place.
    JTPlatformManager::getCloudFilesPreviewPath(
        *parameters, domainID,
        [weak](const std::optional<std::string>& location) {
            if (auto page = weak.lock())
                page->addressArrived(location);
        },
        [weak](const JTError&) {
            if (auto page = weak.lock())
                page->addressArrived(std::nullopt);
        });
}

// The switches come before any content, so they already hold when the copy is loaded. Then the
// folder check decides whether it is shown at all, and the name decides how: plain text is read
// here and handed over with a charset, the rest is loaded by its file URL.
void JTCloudFilePreviewController::loadLocalCopy()
{
    // A copy comes from another user: no scripts, nothing fetched, and only from the cache.
    webView_->setJavaScriptEnabled(false);
    webView_->setAllowsRemoteContent(false);
    auto cache = JTCloudFileCache::current();
    // Without a current cache there is no folder to compare with, so the copy is refused just like
    // one lying elsewhere.
    if (!cache || !webnavigation::isFileInFolder(request_.url, cache->folder())) {
        foundation::logWarning(kPreviewTag, "a preview outside the cloud cache was refused");
        showNotice();
        return;
    }
    auto path = webnavigation::filePathOfURL(request_.url);
    if (path && isPlainTextName(*path)) {
        std::weak_ptr<JTCloudFilePreviewController> weak
            = std::static_pointer_cast<JTCloudFilePreviewController>(shared_from_this());
        // The bytes come in a callback, and the screen may be gone by then. A failed read ends in
        // the notice, since no web view load follows that could report it.
        localtext::readFile(*path, [weak](std::optional<std::string> bytes) {
            auto page = weak.lock();
            if (!page)
                return;
            if (!bytes) {
                page->showNotice();
                return;
            }
            // The charset is worked out before the bytes are moved into show(), and
            // showsOwnDocument_ is set before it too: otherwise shouldStartLoad would turn down
            // the "about:" address the document is shown at.
            page->shownCharset_ = localtext::charsetFor(*bytes, "", kUndeclaredTextCharset);
            page->showsOwnDocument_ = true;
            localtext::show(*page->webView_, std::move(*bytes), "text/plain", *page->shownCharset_);
        });
        return;
    }
    webView_->loadRequest(request_);
}

// Flag and loading box are cleared first, for success and failure alike. Without a web address the
// method stops before the button is revealed, so no download is offered.
void JTCloudFilePreviewController::addressArrived(const std::optional<std::string>& location)
{
    askingAddress_ = false;
    Alert::dismissLoadingView();
    if (!location || !webnavigation::isWebAddress(*location)) {
        // The empty page stays, with the back item.
        foundation::logWarning(kPreviewTag, "获取预览地址失败");
        return;
    }
    // Replaces the empty request, so request() names the page being shown.
    request_ = ui::WebRequest { *location };
    downLoadButton_->setHidden(false);
    webView_->loadRequest(request_);
}

void JTCloudFilePreviewController::downLoadWebViewData()
{
    // Without the screens, a navigation controller or a model the tap does nothing; a null
    // download screen is not pushed either.
    auto screens = cloudFileScreens();
    auto nav = navigationController();
    if (!screens || !nav || !fileModel)
        return;
    if (auto next = screens->download(fileModel, domainID))
        nav->pushViewController(next, true);
}

bool JTCloudFilePreviewController::shouldStartLoad(
    ui::WebView&, const ui::WebRequest& request, ui::WebNavigationType)
{
    foundation::logInfo(kPreviewTag, "shouldStartLoad URL = " + request.url);
    // The local comparison is exact, so a link inside the document, even to another kept file, is
    // refused. "about:" at the very start of the address passes only after a text file was handed
    // over.
    if (!isOnLine)  // a kept document leads nowhere
        return request.url == request_.url
            || (showsOwnDocument_ && request.url.rfind("about:", 0) == 0);
    return webnavigation::isWebAddress(request.url);
}

void JTCloudFilePreviewController::didFinishLoad(ui::WebView& view)
{
    // The notice is hidden as well, since an earlier failed load may have left it on the page.
    activityIndicatorView_->stopAnimating();
    noticeLabel_->setHidden(true);
    if (const std::string title = view.title(); !title.empty()) {
        takeTitle(title);
        return;
    }
    // The engine may tell the title after the load: ask the page itself.
    std::weak_ptr<JTCloudFilePreviewController> weak
        = std::static_pointer_cast<JTCloudFilePreviewController>(shared_from_this());
    // The answer may come after the screen has closed, hence the weak pointer. An error or a value
    // that is not a string leaves the title alone.
    view.evaluateJavaScript("document.title", [weak](foundation::Result<foundation::Value> r) {
        auto page = weak.lock();
        if (page && r.ok() && r.value().isString())
            page->takeTitle(r.value().string());
    });
}

void JTCloudFilePreviewController::takeTitle(const std::string& title)
{
    // A page without a title keeps the opener's.
    if (title.empty())
        return;
    // Stored as well as shown, so pageTitle() agrees with the navigation bar.
    title_ = title;
    setNavBarWithTitle(title_);
}

void JTCloudFilePreviewController::didFailLoad(ui::WebView&, const foundation::Error& error)
{
    foundation::logInfo(kPreviewTag, "load failed: " + error.description());
    // A failing online page keeps its spinner: the user can only go back or wait.
    if (isOnLine)
        return;
    showNotice();
}

// The common end of a refused copy, an unreadable text file and a failed local load. The notice
// stays until didFinishLoad hides it.
void JTCloudFilePreviewController::showNotice()
{
    activityIndicatorView_->stopAnimating();
    noticeLabel_->setHidden(false);
}
