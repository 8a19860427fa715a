// Every engine notification names its account; the home acts only on its own account's
// folders and on the failure of the check it started itself. A success of any account is
// followed: the settings' switch and a new login both end here.
#include "app/UI/Mail_Nav/JTMailMainVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainCell.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/internal/MailHomeTexts.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/MailFolderNames.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/account/JTAccountNotifications.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/common/JTGlobalActionSheet.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <algorithm>

namespace {

const ui::Color kButtonBlue = ui::Color::rgb(59, 160, 237);
const ui::Color kPageGrey = ui::Color::rgb(245, 245, 245);

// Both of the home's buttons come from here and share one frame, so if both were visible the one
// added later would cover the other. The handlers therefore choose which one shows through
// setHidden.
std::shared_ptr<ui::Button> blueButton(const char* title)
{
    using layout::scaled;
    auto button = std::make_shared<ui::Button>(
        ui::Rect { scaled(40), scaled(200), scaled(295), scaled(40) });
    button->setBackgroundColor(kButtonBlue);
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    return button;
}

}  // namespace

// Registration is a separate step because observeAtCreation calls shared_from_this, which needs a
// shared_ptr that already owns the object; the constructor could not do it. The engine is also
// asked for here, before any view exists.
std::shared_ptr<JTMailMainVC> JTMailMainVC::create()
{
    std::shared_ptr<JTMailMainVC> home(new JTMailMainVC());
    home->observeAtCreation();
    (void)JTMailCore2Manager::shareDefaultInstance();
    return home;
}

// Observers are registered with this as their key, so one call drops those of observeAtCreation
// and observeEngine together. The blocks hold weak pointers, so they do not keep the home alive.
JTMailMainVC::~JTMailMainVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// These three notices are followed from creation because they matter before the tab has been
// opened: a contact may ask for a mail, or the login may end, while no view is loaded. Their
// handlers check isViewLoaded before touching views.
void JTMailMainVC::observeAtCreation()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<JTMailMainVC> weak = std::static_pointer_cast<JTMailMainVC>(shared_from_this());
    // The engine deletes the pair's accounts on these notices itself; the screen only resets.
    center.addObserver(this, kJTTokenExpiredNotification, [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            self->resetToNoAccount();
    });
    center.addObserver(this, mailntf::kKickedOff, [weak](const foundation::Notification&) {
        if (auto self = weak.lock()) {
            self->resetToNoAccount();
            JTGlobalActionSheet::globalDimiss();
        }
    });
    center.addObserver(this, kSendEMailNtf, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock())
            self->sendMailNotified(n);
    });
}

// Called from viewDidLoad once the table and buttons exist, since these handlers use them without
// checking. It runs before the engine is asked for anything, so an answer posted during the
// request itself is still received.
void JTMailMainVC::observeEngine()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<JTMailMainVC> weak = std::static_pointer_cast<JTMailMainVC>(shared_from_this());
    using Handler = void (JTMailMainVC::*)(const foundation::Notification&);
    // The outer lambda borrows locals by reference and is used only within this method; the stored
    // inner one copies the weak pointer and the member function pointer, so it stays valid after
    // the method returns.
    auto bind = [&](const char* name, Handler handler) {
        center.addObserver(this, name, [weak, handler](const foundation::Notification& n) {
            if (auto self = weak.lock())
                ((*self).*handler)(n);
        });
    };
    bind(mailntf::kLoadAccountSuccess, &JTMailMainVC::accountOpened);
    bind(mailntf::kLoadAccountFail, &JTMailMainVC::accountFailed);
    bind(mailntf::kLoadLocalFolderSuccess, &JTMailMainVC::localFoldersArrived);
    bind(mailntf::kLoadAllFolderSuccess, &JTMailMainVC::serverFoldersArrived);
    bind(mailntf::kLoadAllFolderFail, &JTMailMainVC::serverFoldersFailed);
    center.addObserver(
        this, mailntf::kLogoutAccountSuccess, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->resetToNoAccount();
        });
}

void JTMailMainVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    showTitle(false);

    const ui::Size screen = ui::Screen::size();
    const double barAllowance = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - barAllowance - kTabBarHeight },
        ui::TableViewStyle::Grouped);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(kPageGrey);
    // The starting state is that of no account: table hidden, add button visible, retry button
    // hidden. The code below changes it when an account is stored.
    table_->setHidden(true);
    auto self = std::static_pointer_cast<JTMailMainVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);

    // The home owns the buttons and the buttons own their actions, so a strong capture here would
    // form a cycle and the destructor would not run.
    std::weak_ptr<JTMailMainVC> weak = self;
    addButton_ = blueButton("添加邮箱账号");
    addButton_->addAction(
        [weak](ui::Control&) {
            if (auto home = weak.lock())
                home->addAccountAction();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(addButton_);
    retryButton_ = blueButton("点击重试");
    retryButton_->setHidden(true);
    retryButton_->addAction(
        [weak](ui::Control&) {
            if (auto home = weak.lock())
                home->retryAction();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(retryButton_);

    observeEngine();

    auto engine = JTMailCore2Manager::shareDefaultInstance();
    const std::vector<std::shared_ptr<JTMailAccount>> accounts
        = engine ? engine->getMailAccountArray() : std::vector<std::shared_ptr<JTMailAccount>> {};
    if (accounts.empty())
        return;
    addButton_->setHidden(true);
    // The last one marked current; with none marked, the first stored one.
    currentUserName_ = accounts.front()->userName;
    // There is no break, so a later mark replaces an earlier one: with the second and third of
    // three accounts marked, the third is chosen.
    for (const auto& account : accounts) {
        if (account->isCurrentAccout)
            currentUserName_ = account->userName;
    }
    // What the cache holds shows before the server is asked, and stays when it does not answer:
    // kept drafts and cached mail are there to open.
    showCachedFolders(currentUserName_);
    // foldersShown_ is true here only if localFoldersArrived has already run for the cached list.
    // Offline, no check is started and opening_ stays empty, which lets viewWillAppear try again
    // later.
    if (!NSUtil::networkExist()) {
        if (!foldersShown_)
            retryButton_->setHidden(false);
        mailhome::showAlert("", mailhome::kNoNetwork);
    } else {
        openAccount(currentUserName_);
    }
    // A contact may have been stored by sendMailNotified while no view was loaded; it is served
    // now that the account name is known.
    if (waiting_)
        sendMailWithContacts();
}

// currentUserName_ must be set before this is called with true, as it becomes the title. The bar
// then offers two buttons: leftBtnPressed leads to the settings and rightBtnPressed to a new mail.
void JTMailMainVC::showTitle(bool accountOpen)
{
    if (!accountOpen) {
        initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    initNavigationBar(
        currentUserName_, "nav-bar_more", "nav-bar_write_nm", std::nullopt, std::nullopt);
    // The address says which account this is: whole, not cut to six characters on the small
    // screen as other titles are; the bar cuts only what does not fit (and the next screens'
    // back button shows it as far as there is room).
    navigationItem().title = currentUserName_;
    navigationItemChanged();
}

// Starts a check of the account and returns without its result. If a password is needed,
// askPassword takes over. If the session starts, accountOpened or accountFailed continues from the
// engine's notification. If it cannot start, no answer is awaited and the state is undone here.
void JTMailMainVC::openAccount(const std::string& userName)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    if (engine->needsPassword(userName)) {
        askPassword(userName);
        return;
    }
    // Over cached folders the check runs unseen: they stay usable while it waits.
    if (!foldersShown_)
        Alert::showLoadingView(view(), mailhome::kOpeningSession);
    // Set before the session is created, because accountFailed ignores a failure while opening_ is
    // empty, and the answer might come during the call.
    opening_ = userName;
    if (!engine->creatSession(userName)) {
        opening_.clear();
        Alert::dismissLoadingView();
        if (!foldersShown_)
            retryButton_->setHidden(false);
    }
}

// The result does not come back here: localFoldersArrived receives it as a notification and
// accepts it only if currentUserName_ is already this account.
void JTMailMainVC::showCachedFolders(const std::string& userName)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && engine->openCache(userName))
        engine->loadLocalFolder(userName);
}

void JTMailMainVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // Back from a folder read offline: the account is tried again, behind its cached folders.
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    // Each condition prevents a needless or repeated check. A non-empty opening_ means one is
    // running, as on the first appearance right after viewDidLoad. Without cached folders the
    // retry button is the way on. An account that needs a password is skipped because openAccount
    // would push the password screen again each time the user backed out of it.
    if (!engine || currentUserName_.empty() || !opening_.empty() || !foldersShown_
        || engine->hasSession(currentUserName_) || engine->needsPassword(currentUserName_)
        || !NSUtil::networkExist())
        return;
    openAccount(currentUserName_);
}

void JTMailMainVC::askPassword(const std::string& userName)
{
    // Backing out of the password screen leaves 点击重试, which asks again (over no folders).
    if (!foldersShown_)
        retryButton_->setHidden(false);
    std::weak_ptr<JTMailMainVC> weak = std::static_pointer_cast<JTMailMainVC>(shared_from_this());
    // Queued: the home may be loading its view inside the navigation's own push.
    foundation::DispatchQueue::main()->async([weak, userName] {
        // Things may have changed while this waited in the queue. The screen is pushed only if the
        // home still exists and is on top, and the account is looked up again by name, so one
        // removed meanwhile pushes nothing.
        auto self = weak.lock();
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        auto nav = self ? self->navigationController() : nullptr;
        if (!engine || !nav || nav->topViewController() != self)
            return;
        for (const auto& account : engine->getMailAccountArray()) {
            if (account->userName == userName) {
                nav->pushViewController(JTLoginMailVC::forAccount(*account), true);
                return;
            }
        }
    });
}

// The notification's object carries the account address. After resetToNoAccount the name is empty
// and nothing matches, so folder answers arriving late for an account that was logged out are
// dropped.
bool JTMailMainVC::isCurrent(const foundation::Notification& n) const
{
    return !currentUserName_.empty() && n.object.isString()
        && n.object.string() == currentUserName_;
}

// Makes the opened account the current one and asks for its folders. The loading view from
// openAccount stays up until a non-empty cached list or a server answer removes it.
void JTMailMainVC::accountOpened(const foundation::Notification& n)
{
    auto account = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailAccount>();
    if (!account)
        return;
    // The account it shows from the cache opened again, by this screen's own check or one a
    // screen further up made (a mail's 点击重试): the user may be reading or writing there,
    // which stays. A login (a password typed again) closes its screens.
    const bool opensStored = n.userInfo[mailntf::kOpensStoredKey].boolValue();
    // Must be computed before foldersShown_, opening_ and currentUserName_ change below. For
    // example, if the user reads a cached mail of the current account while the home's own check
    // succeeds, this is true and localFoldersArrived leaves the open screens alone. A login to a
    // different account makes it false, and the screens above the home are closed.
    keepStack_ = (opening_ == account->userName || opensStored)
        && account->userName == currentUserName_ && foldersShown_;
    addButton_->setHidden(true);
    retryButton_->setHidden(true);
    foldersShown_ = false;
    // Cleared for a success of any account, so if another account opened meanwhile, a later
    // failure of the check started earlier is ignored by accountFailed.
    opening_.clear();
    // Rows of the previous account must go before the name changes, because didSelectRow combines
    // currentUserName_ with an entry of folders_; a tap would otherwise open the old account's
    // folder under the new name. For the same account the rows stay visible until fresh ones
    // arrive.
    if (account->userName != currentUserName_) {
        folders_.clear();
        table_->reloadData();
        table_->setHidden(true);
    }
    // Set before the folders are requested, since isCurrent compares the answers with it.
    currentUserName_ = account->userName;
    showTitle(true);
    if (auto engine = JTMailCore2Manager::shareDefaultInstance())
        engine->loadAllFolder(currentUserName_);
}

void JTMailMainVC::accountFailed(const foundation::Notification& n)
{
    if (opening_.empty() || !n.object.isString() || n.object.string() != opening_)
        return;
    opening_.clear();
    // Harmless for a check that ran behind cached folders, where openAccount put up no loading
    // view. The retry button appears only when there are no rows to use.
    Alert::dismissLoadingView();
    // The engine keeps the stored account; the user may try again.
    if (folders_.empty())
        retryButton_->setHidden(false);
    auto error = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailErrorBox>();
    // Code 5 is the one error that raises the wrong password alert; with other codes the retry
    // button, shown when there are no rows, is the visible result.
    if (error && error->value.code == 5)
        mailhome::showAlert(mailhome::kWrongPassword, mailhome::kLoginHint);
}

void JTMailMainVC::localFoldersArrived(const foundation::Notification& n)
{
    if (!isCurrent(n) || !n.userInfo.contains(mailntf::kUserInfoKey))
        return;
    auto list = unboxedList<mail::ImapFolder>(n.userInfo[mailntf::kUserInfoKey]);
    // An empty cache is no answer worth showing: the loading view stays and foldersShown_ remains
    // false, so serverFoldersArrived will close the login screens instead.
    if (list.empty())
        return;
    foldersShown_ = true;
    folders_ = mailfolders::homeOrder(std::move(list));
    table_->setHidden(false);
    table_->reloadData();
    Alert::dismissLoadingView();
    // keepStack_ holds the decision accountOpened made for this opening and lasts until the next
    // accountOpened or a reset.
    if (keepStack_)
        return;
    if (auto nav = navigationController())
        nav->popToRootViewController(true);
}

// Replaces the cached rows with the server's list. foldersShown_ is not set here: it records that
// a cached list was shown, and it is read below to tell whether localFoldersArrived has already
// handled the navigation stack.
void JTMailMainVC::serverFoldersArrived(const foundation::Notification& n)
{
    if (!isCurrent(n) || !n.userInfo.contains(mailntf::kUserInfoKey))
        return;
    folders_
        = mailfolders::homeOrder(unboxedList<mail::ImapFolder>(n.userInfo[mailntf::kUserInfoKey]));
    table_->setHidden(false);
    table_->reloadData();
    Alert::dismissLoadingView();
    // Closes the login screens after a first login, whose folders were not cached.
    if (!foldersShown_) {
        if (auto nav = navigationController())
            nav->popToRootViewController(true);
    }
    // Comes after the pop above, which would otherwise take the new composer off the stack. This
    // is how a contact chosen before any account existed gets its mail once the login is done.
    if (waiting_)
        openComposerToWaitingContact();
}

void JTMailMainVC::serverFoldersFailed(const foundation::Notification& n)
{
    if (!isCurrent(n))
        return;
    // Cached folders stay usable after a failure; with none shown, the add button is offered.
    Alert::dismissLoadingView();
    if (!foldersShown_)
        addButton_->setHidden(false);
}

// Returns to the state without an account, on an expired token, a kick-off or a logout. The fields
// are cleared even when no view is loaded; the table and buttons do not exist then, so the method
// stops before them. Clearing folders_ first makes reloadData find no rows.
void JTMailMainVC::resetToNoAccount()
{
    folders_.clear();
    currentUserName_.clear();
    opening_.clear();
    foldersShown_ = false;
    keepStack_ = false;
    if (!isViewLoaded())
        return;
    table_->setHidden(true);
    table_->reloadData();
    addButton_->setHidden(false);
    retryButton_->setHidden(true);
    showTitle(false);
    if (auto nav = navigationController())
        nav->popToRootViewController(true);
}

void JTMailMainVC::sendMailNotified(const foundation::Notification& n)
{
    auto contact = n.userInfo[mailntf::kUserInfoKey].objectAs<JTContacter>();
    // The tab is chosen by code: the feature gate of a tap does not apply.
    if (auto nav = navigationController()) {
        if (auto tabs = nav->tabBarController()) {
            const auto& all = tabs->viewControllers();
            // The tab's index is found by looking for this navigation controller among the tabs,
            // so it does not depend on their order; if it is not there, the selection is left as
            // it is.
            auto it = std::find(all.begin(), all.end(), nav);
            if (it != all.end())
                tabs->setSelectedIndex(static_cast<int>(it - all.begin()));
        }
    }
    // A notice without a contact just brings the mail tab forward.
    if (!contact)
        return;
    // Stored after the tab is selected: if the selection loads the view, viewDidLoad finds no
    // waiting contact, and the call below is the single place that acts on it.
    waiting_ = contact;
    if (isViewLoaded())
        sendMailWithContacts();
}

// With a stored account the composer opens at once. Otherwise the add account screen is pushed and
// waiting_ keeps the contact until serverFoldersArrived runs after the login.
void JTMailMainVC::sendMailWithContacts()
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && !engine->getMailAccountArray().empty()) {
        openComposerToWaitingContact();
        return;
    }
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTAddMailAccountVC>(), true);
}

void JTMailMainVC::openComposerToWaitingContact()
{
    if (!waiting_)
        return;
    MailComposeRequest request;
    request.kind = MailComposeRequest::Kind::New;
    request.userName = currentUserName_;
    // A contact without an address still gets a composer, with no recipient filled in.
    if (!waiting_->email.empty())
        request.to.push_back(waiting_->email);
    // Released after its address was read and before the composer is made, so one request opens at
    // most one composer however often this method is called.
    waiting_.reset();
    auto composer = mailroutes::makeComposer(request);
    if (!composer)
        return;
    if (auto nav = navigationController())
        mailroutes::pushComposer(*nav, composer);
}

// Shows a given list without asking the engine for it. The view is requested first because
// viewDidLoad creates the table and buttons used below and may set currentUserName_ from the
// stored accounts, which must not overwrite the name given here. An empty list still shows the
// table but leaves foldersShown_ false.
void JTMailMainVC::showFolders(
    const std::string& userName, const std::vector<mail::ImapFolder>& folders)
{
    (void)view();
    currentUserName_ = userName;
    folders_ = mailfolders::homeOrder(folders);
    foldersShown_ = !folders.empty();
    addButton_->setHidden(true);
    retryButton_->setHidden(true);
    showTitle(true);
    table_->setHidden(false);
    table_->reloadData();
}

// The names come in the order of the rows, through the same displayName call as cellForRow.
std::vector<std::string> JTMailMainVC::folderNames() const
{
    std::vector<std::string> names;
    for (const auto& f : folders_)
        names.push_back(mailfolders::displayName(f));
    return names;
}

void JTMailMainVC::addAccountAction()
{
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTAddMailAccountVC>(), true);
}

// Offline, the button stays so the user can tap again. Online, openAccount decides anew between
// asking for the password and starting a session.
void JTMailMainVC::retryAction()
{
    if (currentUserName_.empty())
        return;
    if (!NSUtil::networkExist()) {
        mailhome::showAlert("", mailhome::kNoNetwork);
        return;
    }
    openAccount(currentUserName_);
}

void JTMailMainVC::leftBtnPressed()
{
    auto nav = navigationController();
    if (!nav)
        return;
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (engine && !engine->getMailAccountArray().empty())
        nav->pushViewController(std::make_shared<JTMailSettingVC>(), true);
    else
        nav->pushViewController(std::make_shared<JTAddMailAccountVC>(), true);
}

void JTMailMainVC::rightBtnPressed()
{
    MailComposeRequest request;
    request.kind = MailComposeRequest::Kind::New;
    request.userName = currentUserName_;
    auto composer = mailroutes::makeComposer(request);
    if (!composer)
        return;
    if (auto nav = navigationController())
        mailroutes::pushComposer(*nav, composer);
}

long JTMailMainVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(folders_.size());
}

// A row outside folders_ gives a cell with an empty name instead of reading past the end. The
// unread count is passed empty for each folder.
std::shared_ptr<ui::TableViewCell> JTMailMainVC::cellForRow(ui::TableView&, ui::IndexPath p)
{
    const std::string name = p.row >= 0 && p.row < static_cast<long>(folders_.size())
        ? mailfolders::displayName(folders_[static_cast<std::size_t>(p.row)])
        : std::string();
    return std::make_shared<JTMailMainCell>(name, "");
}

// Scaled like the labels in the cell, whose height is also 50 design units, so row and text grow
// together.
std::optional<double> JTMailMainVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(JTMailMainCell::kRowHeight);
}

std::optional<double> JTMailMainVC::heightForHeaderInSection(ui::TableView&, long)
{
    return layout::scaled(15);
}

std::optional<double> JTMailMainVC::heightForFooterInSection(ui::TableView&, long)
{
    return 0.01;
}

void JTMailMainVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, false);
    // Checked again at the tap, since folders_ is replaced or cleared whenever an engine answer or
    // a reset arrives.
    if (p.row < 0 || p.row >= static_cast<long>(folders_.size()))
        return;
    auto list
        = mailroutes::makeMailList(currentUserName_, folders_[static_cast<std::size_t>(p.row)]);
    if (!list)
        return;
    if (auto nav = navigationController())
        nav->pushViewController(list, true);
}
