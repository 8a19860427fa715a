// The viewer. The body request, the flag store and the deletes go to the engine on the main
// thread; the body passes: its page built on a global queue → handed to the web view and
// loaded once → page measured, list placed, pictures fetched. A failed load without an engine
// (no display) still shows header, placeholder and list, so the screen is usable headless.
#include "app/UI/Mail_Nav/JTMessageVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/MailViewerActions.h"
#include "app/common/JTAttachmentOpener.h"
#include "app/common/JTWebNavigation.h"
#include "app/common/JTWebViewController.h"
#include "app/storage/DataHelpers.h"
#include "app/storage/NetworkState.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

using layout::scaled;

constexpr long kMarkSheetTag = 1;
constexpr long kDeleteSheetTag = 2;
constexpr long kReplySheetTag = 3;

// The stored file of an inline part when the engine has it, else its download (once per part:
// MailInlinePictures asks once).
MailInlinePictures::Fetch engineFetch(
    std::string user, std::string folder, const mail::ImapMessage& message)
{
    return [user, folder, uid = message.uid, listed = message](
               const mail::Part& part, MailInlinePictures::FetchDone done) {
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        if (!engine)
            return done(std::nullopt);
        auto readStored = [user, folder, uid, part]() -> std::optional<foundation::Data> {
            auto engine = JTMailCore2Manager::shareDefaultInstance();
            auto path = engine ? engine->getAttachment(user, folder, uid, part) : std::nullopt;
            if (!path)
                return std::nullopt;
            auto bytes = foundation::FileManager::defaultManager().contents(*path);
            if (!bytes.ok())
                return std::nullopt;
            return std::move(bytes.value());
        };
        if (auto stored = readStored())
            return done(std::move(stored));
        engine->loadAttachment(
            user, folder, listed, part, [readStored, done](std::optional<foundation::Error> error) {
                done(error ? std::nullopt : readStored());
            });
    };
}

}  // namespace

JTMessageVC::JTMessageVC(std::string userName, std::string folderPath, mail::ImapMessage message)
    : userName_(std::move(userName))
    , folderPath_(std::move(folderPath))
    , message_(std::make_shared<mail::ImapMessage>(std::move(message)))
{
    for (const mail::Part* part : message_->attachments())
        attachments_.push_back(*part);
}

JTMessageVC::~JTMessageVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Building ---------------------------------------------------------------------------------

void JTMessageVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    if (pictureFolder.empty())
        pictureFolder = foundation::AppHome::tmp() / "MailPictures";
    initNavigationBar(
        kTitle, std::nullopt, std::string("nav-bar_write_nm"), std::nullopt, std::nullopt);

    const ui::Size screen = ui::Screen::size();
    const double bar = screen.height == 736 ? 62 : 64;
    const double bodyHeight = screen.height - bar - scaled(48);
    bodyHeight_ = screen.height;
    buildToolbar(bodyHeight);
    buildHeaders();

    auto self = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    attachmentTable_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, bodyHeight });
    attachmentTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    attachmentTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    attachmentTable_->setBackgroundColor(ui::Color::rgb(255, 255, 0));
    attachmentTable_->scrollEnabled = false;
    attachmentTable_->setTableFooterView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 0.1 }));

    messageWebView_ = std::make_shared<JTMailWebView>(ui::Rect { 0, 0, screen.width, bodyHeight });
    messageWebView_->setBackgroundColor(ui::Color::white());
    messageWebView_->setHidden(true);
    messageWebView_->setHeaderView(shortHeader_);
    const auto& web = messageWebView_->webView();
    web->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self));
    web->setAllowsRemoteContent(false);
    std::weak_ptr<JTMessageVC> weak = self;
    web->registerURLScheme(mailbody::kPictureScheme,
        [weak](const std::string& url) -> std::optional<ui::URLSchemeResponse> {
            auto s = weak.lock();
            if (!s || !s->pictures_)
                return std::nullopt;
            auto bytes = s->pictures_->pictureForAddress(url);
            if (!bytes)
                return std::nullopt;
            std::string type = mailbody::pictureMimeType(*bytes);
            return ui::URLSchemeResponse { std::move(*bytes), std::move(type) };
        });
    // A swapped picture changes the page's height: measured again when it has loaded.
    web->addScriptMessageHandler(
        mailbody::kPictureLoadHandler, [weak](const std::string&, const foundation::Value&) {
            auto s = weak.lock();
            if (!s || !s->bodyShown_)
                return;
            ++s->pictureLoadCount_;
            s->messageWebView_->measurePage({});
        });
    view()->insertSubview(messageWebView_, 0);

    // Unread by the latest flags, however it became so (a mark here or elsewhere after the
    // list took its copy): reading it marks it read, once.
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    takeLatestFlags();
    if (engine && !(message_->flags & mail::MessageFlagSeen))
        engine->storeMessageFlags(userName_, folderPath_, message_,
            static_cast<int>(mail::StoreFlagsKind::Add), mail::MessageFlagSeen);

    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner_->setFrame({ 0, 0, 20, 20 });
    spinner_->setCenter({ screen.width / 2, (screen.height - bar) / 2 });
    spinner_->hidesWhenStopped = true;
    spinner_->startAnimating();
    view()->addSubview(spinner_);
    buildFailureView();

    // The account opened (by the engine's watch, 点击重试 or any other check) while the body is
    // still to come: the server has answered, so a failure from now on is its answer, not
    // waited out. A body that waits for it is asked for again, and the watch ends.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, mailntf::kLoadAccountSuccess, [weak](const foundation::Notification& n) {
            auto s = weak.lock();
            if (!s || s->htmlBody_ || !n.object.isString() || n.object.string() != s->userName_)
                return;
            s->serverAnswered_ = true;
            if (!s->bodyFailed_ || !s->serverWatch_)
                return;
            s->serverWatch_.reset();
            s->requestBody();
        });

    requestBody();
}

void JTMessageVC::buildFailureView()
{
    const double width = ui::Screen::size().width;
    failureView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, width, scaled(110) });
    failureView_->setBackgroundColor(ui::Color::white());
    failureLabel_ = std::make_shared<ui::Label>(ui::Rect { 0, scaled(24), width, 20 });
    failureLabel_->setText(kLoadFailedText);
    failureLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    failureLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    failureLabel_->setTextAlignment(ui::TextAlignment::Center);
    failureView_->addSubview(failureLabel_);
    retryBtn_ = std::make_shared<ui::Button>(
        ui::Rect { (width - scaled(120)) / 2, scaled(56), scaled(120), scaled(36) });
    retryBtn_->setTitle(kRetryTitle);
    retryBtn_->setTitleColor(ui::Color::rgb(59, 160, 237));
    retryBtn_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    retryBtn_->setBackgroundColor(ui::Color::clear());
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    retryBtn_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->retryBody();
        },
        ui::ControlEvent::TouchUpInside);
    failureView_->addSubview(retryBtn_);
}

void JTMessageVC::buildToolbar(double top)
{
    const double width = ui::Screen::size().width;
    toolbar_ = std::make_shared<ui::View>(ui::Rect { 0, top, width, scaled(48) });
    toolbar_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 0.3 });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    toolbar_->addSubview(line);
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    auto make = [&](int index, const char* title, void (JTMessageVC::*action)()) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect { scaled(125) * index, scaled(6), scaled(125), scaled(36) });
        button->setTitle(title);
        button->setTitleColor(ui::Color::rgb(59, 160, 237));
        button->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
        button->setBackgroundColor(ui::Color::clear());
        button->addAction(
            [weak, action](ui::Control&) {
                if (auto s = weak.lock())
                    ((*s).*action)();
            },
            ui::ControlEvent::TouchUpInside);
        toolbar_->addSubview(button);
        return button;
    };
    markBtn_ = make(0, "标记", &JTMessageVC::markAction);
    deleteBtn_ = make(1, "删除", &JTMessageVC::deleteAction);
    replyBtn_ = make(2, "回复/转发", &JTMessageVC::replyAction);
    view()->addSubview(toolbar_);
}

void JTMessageVC::buildHeaders()
{
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    JTMessageHeaderView::Actions actions;
    actions.toggle = [weak] {
        if (auto s = weak.lock())
            s->showMoreInfo();
    };
    actions.token = [weak](long tag) {
        if (auto s = weak.lock())
            s->showContactInfo(tag);
    };
    const auto names = mailheader::contactsStoreNames();
    shortHeader_ = std::make_shared<JTMessageHeaderView>(
        JTMessageHeaderView::Form::Short, message_->header, userName_, names, actions);
    longHeader_ = std::make_shared<JTMessageHeaderView>(
        JTMessageHeaderView::Form::Long, message_->header, userName_, names, actions);
}

// Body -------------------------------------------------------------------------------------

void JTMessageVC::requestBody()
{
    // The usual loading state: the header at once, the spinner where the page will be. The
    // page itself stays hidden until it is laid out and measured.
    bodyFailed_ = false;
    messageWebView_->webView()->setHidden(true);
    messageWebView_->setPageSize({ ui::Screen::size().width, 0 });
    messageWebView_->setFooterView(nullptr);
    messageWebView_->setHidden(false);
    spinner_->startAnimating();
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine) {
        showBodyFailure(BodyFailure::Unreachable);
        return;
    }
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    if (message_->size >= kWholeMessageLimit) {
        engine->loadHtmlBody(userName_, *message_, folderPath_,
            [weak](std::optional<std::string> html, std::optional<BodyFailure> failure) {
                auto s = weak.lock();
                if (!s)
                    return;
                if (!html)
                    return s->showBodyFailure(failure.value_or(BodyFailure::Refused));
                s->loadHtmlBody(std::move(*html));
            });
        return;
    }
    engine->loadMessageParser(userName_, *message_, folderPath_,
        [weak](
            const std::optional<mail::MessageParser>& parser, std::optional<BodyFailure> failure) {
            auto s = weak.lock();
            if (!s)
                return;
            if (!parser)
                return s->showBodyFailure(failure.value_or(BodyFailure::Refused));
            s->loadHtmlBody(parser->htmlBodyRendering());
        });
}

void JTMessageVC::showBodyFailure(BodyFailure failure)
{
    // The header stays readable, what became of the body under it. Only a server not reached
    // is waited for: the engine looks for it and the page fills in once it answers
    // (kLoadAccountSuccess above). Once it has answered, its answer stands: a mail it no
    // longer has is said so, anything else leaves 点击重试 to the user; no more checks.
    bodyFailed_ = true;
    const bool gone = failure == BodyFailure::NotOnServer;
    failureLabel_->setText(gone ? kNotOnServerText : kLoadFailedText);
    retryBtn_->setHidden(gone);
    const bool waits = failure == BodyFailure::Unreachable && !serverAnswered_;
    if (!waits) {
        serverWatch_.reset();
    } else if (!serverWatch_) {
        if (auto engine = JTMailCore2Manager::shareDefaultInstance())
            serverWatch_ = engine->watchServer(userName_);
    }
    spinner_->stopAnimating();
    // No page: the page view draws nothing (not even the engine's placeholder) under it.
    messageWebView_->webView()->setHidden(true);
    messageWebView_->setPageSize({ ui::Screen::size().width, 0 });
    messageWebView_->setFooterView(failureView_);
    messageWebView_->setHidden(false);
}

void JTMessageVC::retryBody()
{
    // The account is opened again (its clients kept when they are sound), and the body asked
    // for at once: without a connection the request waits for that check. The user asks anew,
    // so what the server answered before counts no more.
    serverAnswered_ = false;
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && !engine->isChecking(userName_))
        (void)engine->creatSession(userName_);
    requestBody();
}

void JTMessageVC::loadHtmlBody(std::string html)
{
    serverWatch_.reset();
    htmlBody_ = std::make_shared<const std::string>(std::move(html));
    isLoadingFinished_ = false;
    bodyShown_ = false;
    if (!pictures_) {
        mailbody::PictureKey key { userName_, folderPath_, message_->uidValidity, message_->uid,
            {} };
        if (!inlinePartFetch)
            inlinePartFetch = engineFetch(userName_, folderPath_, *message_);
        pictures_
            = MailInlinePictures::create(std::move(key), *message_, pictureFolder, inlinePartFetch);
    }
    buildBodyPage();
}

void JTMessageVC::buildBodyPage()
{
    // The page grows with the body (a 12 MB log takes about a second to clean): it is built
    // off the main thread while the header and the spinner show, and only handed over here.
    // One load, the viewport and the quote rule in it from the start: a long body is parsed
    // and laid out once.
    pageHandedOver_ = false;
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    pageBuilder_.start(
        htmlBody_,
        [weak](mailbody::Page page) {
            auto s = weak.lock();
            if (!s)
                return;
            s->inlineImageUrls_ = std::move(page.inlineImageUrls);
            s->pageHandedOver_ = true;
            s->loadPage(std::move(page.html));
        },
        pageBuild);
}

void JTMessageVC::willMoveToParentViewController(ui::ViewController* parent)
{
    RXBaseViewController::willMoveToParentViewController(parent);
    if (parent && htmlBody_ && !pageHandedOver_ && !pageBuilder_.isBuilding())
        buildBodyPage();
}

void JTMessageVC::didMoveToParentViewController(ui::ViewController* parent)
{
    RXBaseViewController::didMoveToParentViewController(parent);
    // Popped: whoever still holds the screen, its page is no longer wanted.
    if (!parent)
        pageBuilder_.cancel();
}

void JTMessageVC::loadPage(std::string page)
{
    // Kept once, as handed over: a long mail's page is not copied again on the main thread.
    loadedPages_.push_back(std::move(page));
    // The page is the mail's own text, nothing fetched: its time is the engine's layout, which
    // grows with its size (15-19 s for 12 MB on a busy machine). The time-out only stops a page
    // that never ends.
    const auto& web = messageWebView_->webView();
    web->setLoadTimeout(std::max(ui::WebView::kDefaultLoadTimeoutSeconds,
        kLoadSecondsPerMegabyte * static_cast<double>(loadedPages_.back().size()) / 1e6));
    web->loadHTMLString(loadedPages_.back(), "");
}

void JTMessageVC::didFinishLoad(ui::WebView& view)
{
    isLoadingFinished_ = true;
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    messageWebView_->measurePage([weak](bool answered) {
        auto s = weak.lock();
        if (!s)
            return;
        if (!answered)
            foundation::logInfo("mail", "the body page did not tell its size");
        s->placeBody();
        s->showInlinePictures();
    });
}

void JTMessageVC::didFailLoad(ui::WebView& view, const foundation::Error& error)
{
    // Without an engine the placeholder stands for the page; other failures leave the body
    // hidden with the spinner turning, as a page that never came.
    if (!error.is(ui::kWebViewErrorDomain, static_cast<int>(ui::WebViewError::EngineUnavailable)))
        return;
    if (bodyShown_)
        return;
    messageWebView_->setPageSize({ view.bounds().size.width,
        messageWebView_->bounds().size.height - shortHeader_->frame().size.height });
    placeBody();
}

void JTMessageVC::placeBody()
{
    const double width = ui::Screen::size().width;
    bodyHeight_ = messageWebView_->webView()->frame().size.height;
    attachmentTable_->setFrame({ 0, 0, width, static_cast<double>(attachments_.size()) * 50 });
    attachmentTable_->reloadData();
    messageWebView_->setFooterView(attachmentTable_);
    messageWebView_->webView()->setHidden(false);
    messageWebView_->setHidden(false);
    spinner_->stopAnimating();
    bodyShown_ = true;
}

void JTMessageVC::showInlinePictures()
{
    if (!pictures_ || inlineImageUrls_.empty())
        return;
    std::weak_ptr<ui::WebView> web = messageWebView_->webView();
    pictures_->show(inlineImageUrls_, [web](const std::string& url, const std::string& address) {
        if (auto view = web.lock())
            view->evaluateJavaScript(
                mailbody::replaceImageSrcScript(url, address, mailbody::kPictureLoadHandler),
                [](foundation::Result<foundation::Value>) {});
    });
}

bool JTMessageVC::shouldStartLoad(
    ui::WebView&, const ui::WebRequest& request, ui::WebNavigationType type)
{
    if (type == ui::WebNavigationType::LinkClicked) {
        // Mail links open in the in-app page, web addresses only; the message stays under it.
        if (webnavigation::isWebAddress(request.url)) {
            if (auto navigation = navigationController())
                navigation->pushViewController(
                    std::make_shared<JTWebViewController>(
                        ui::WebRequest { request.url, "GET" }, std::nullopt, true),
                    true);
        }
        return false;
    }
    // The page's own text, loaded without an address; nothing else.
    return request.url.empty() || request.url == "about:blank";
}

// Header -----------------------------------------------------------------------------------

void JTMessageVC::showMoreInfo()
{
    const bool showingShort = messageWebView_->headerView() == shortHeader_;
    messageWebView_->setHeaderView(showingShort ? longHeader_ : shortHeader_);
}

void JTMessageVC::showContactInfo(long tag)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lx", tag);
    foundation::logInfo("mail", std::string("address token ") + hex);
    auto address = mailheader::addressForTag(message_->header, tag);
    if (!address)
        return;
    auto contact = mailroutes::makeMailContact(address->mailbox, address->displayName);
    auto navigation = navigationController();
    if (contact && navigation)
        navigation->pushViewController(contact, true);
}

// Toolbar ----------------------------------------------------------------------------------

bool JTMessageVC::checkNetwork()
{
    if (NSUtil::networkExist())
        return true;
    auto alert = std::make_shared<ui::AlertView>("", kNoNetworkText,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
    return false;
}

void JTMessageVC::showSheet(const std::string& destructive, const std::vector<std::string>& titles,
    long tag, std::function<void(const std::string&)> chosen)
{
    auto sheet = std::make_shared<JTGlobalActionSheet>(
        "", std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", destructive, titles);
    sheet->setTag(tag);
    sheet->setCanGlobalDismiss(true);
    std::weak_ptr<JTGlobalActionSheet> weakSheet = sheet;
    sheet->handler = [weakSheet, chosen = std::move(chosen)](long index) {
        auto s = weakSheet.lock();
        if (!s || index == s->cancelButtonIndex())
            return;
        chosen(s->buttonTitleAtIndex(index));
    };
    sheet->showInView(view());
    sheet_ = sheet;
}

void JTMessageVC::takeLatestFlags()
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    if (std::optional<int> latest = engine->messageFlags(userName_, folderPath_, *message_))
        message_->flags = *latest;
}

void JTMessageVC::markAction()
{
    if (!checkNetwork())
        return;
    takeLatestFlags();
    const auto entries = mailviewer::markEntries(message_->flags);
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    showSheet("", { entries[0].title, entries[1].title }, kMarkSheetTag,
        [weak, entries](const std::string& title) {
            auto s = weak.lock();
            auto engine = JTMailCore2Manager::shareDefaultInstance();
            if (!s || !engine)
                return;
            for (const auto& entry : entries) {
                if (entry.title == title)
                    engine->storeMessageFlags(
                        s->userName_, s->folderPath_, s->message_, entry.kind, entry.flag);
            }
        });
}

void JTMessageVC::deleteAction()
{
    if (!checkNetwork())
        return;
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    showSheet(mailviewer::kDeleteForGood, { mailviewer::kDelete }, kDeleteSheetTag,
        [weak](const std::string& title) {
            auto s = weak.lock();
            if (!s)
                return;
            if (title == mailviewer::kDeleteForGood) {
                s->deleteMessage(std::nullopt);
                return;
            }
            auto engine = JTMailCore2Manager::shareDefaultInstance();
            auto folders = engine ? engine->getFolderArray(s->userName_) : std::nullopt;
            s->deleteMessage(mailviewer::trashFolderFor(
                s->folderPath_, folders.value_or(std::vector<mail::ImapFolder> {})));
        });
}

void JTMessageVC::deleteMessage(std::optional<std::string> trashFolder)
{
    if (auto engine = JTMailCore2Manager::shareDefaultInstance())
        engine->deleteMessage(
            userName_, folderPath_, *message_, mail::MessageFlagDeleted, std::move(trashFolder));
    foundation::Dictionary info;
    info.set(mailntf::kUserInfoKey, boxed(*message_));
    info.set(mailntf::kFolderKey, folderPath_);
    foundation::NotificationCenter::defaultCenter().post(
        mailntf::kDeleteMessageSuccess, foundation::Value(userName_), std::move(info));
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

void JTMessageVC::replyAction()
{
    std::weak_ptr<JTMessageVC> weak = std::static_pointer_cast<JTMessageVC>(shared_from_this());
    showSheet("", { mailviewer::kReply, mailviewer::kReplyAll, mailviewer::kForward },
        kReplySheetTag, [weak](const std::string& title) {
            auto s = weak.lock();
            if (!s)
                return;
            if (auto kind = mailviewer::composeKindFor(title))
                s->showMessageEditVC(*kind);
        });
}

void JTMessageVC::rightBtnPressed()
{
    showMessageEditVC(MailComposeRequest::Kind::New);
}

void JTMessageVC::showMessageEditVC(MailComposeRequest::Kind kind)
{
    MailComposeRequest request;
    request.kind = kind;
    request.userName = userName_;
    request.folderPath = folderPath_;
    request.message = *message_;
    auto composer = mailroutes::makeComposer(request);
    auto navigation = navigationController();
    if (!composer || !navigation)
        return;
    mailroutes::pushComposer(*navigation, composer);
}

// Attachments ------------------------------------------------------------------------------

long JTMessageVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(attachments_.size());
}

std::shared_ptr<ui::TableViewCell> JTMessageVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    const auto& part = attachments_.at(static_cast<std::size_t>(path.row));
    auto cell = std::make_shared<JTAttachmentCell>(userName_, folderPath_, message_->uid, part,
        std::static_pointer_cast<JTAttachmentCellDelegate>(
            std::static_pointer_cast<JTMessageVC>(shared_from_this())));
    return cell;
}

std::optional<double> JTMessageVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return JTAttachmentCell::kRowHeight;
}

void JTMessageVC::downloadAttachment(const mail::Part& part)
{
    if (auto engine = JTMailCore2Manager::shareDefaultInstance())
        engine->loadAttachment(userName_, folderPath_, *message_, part);
}

void JTMessageVC::openAttachment(const std::string& path, const mail::Part& part)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    const std::string root = engine ? engine->mailCacheDir() : std::string();
    attachmentopen::openStoredFile(
        *this, path, part.filename, root, [path, part]() -> std::shared_ptr<ui::ViewController> {
            auto page = std::make_shared<JTWebViewController>(
                ui::WebRequest { mailviewer::fileURL(path), "GET" }, part.filename, false);
            page->isUntrustedContent = true;
            page->declaredMimeType = part.mimeType;
            page->declaredCharset = part.charset;
            return page;
        });
}

std::shared_ptr<ui::ViewController> mailroutes::makeMessageViewer(
    const std::string& userName, const std::string& folderPath, const mail::ImapMessage& message)
{
    return std::make_shared<JTMessageVC>(userName, folderPath, message);
}
