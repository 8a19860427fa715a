/*
 * Lists the stored mail accounts and lets the user switch between them, add one or delete one. The
 * rows come from a copy of the engine's account list, taken on load and again after a failed
 * switch, so a deletion has to change engine, copy and table together. A switch is asynchronous:
 * the account's name is remembered while the engine works, and a failure notification counts only
 * if it carries that name. Deleting the current account leads into the same switch, for the first
 * account left.
 */
#include "app/UI/Mail_Nav/JTMailSettingVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailSettingTableViewCell.h"
#include "app/UI/Mail_Nav/MailKeptLeaving.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/internal/MailHomeTexts.h"
#include "app/common/Alert.h"
#include "app/storage/NetworkState.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

JTMailSettingVC::~JTMailSettingVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTMailSettingVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    readAccounts();
    const ui::Size screen = ui::Screen::size();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - 64 }, ui::TableViewStyle::Grouped);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // Needs the screen to be owned by a shared_ptr already; shared_from_this() throws otherwise.
    auto self = std::static_pointer_cast<JTMailSettingVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);

    // The notification centre keeps the handler. A strong pointer in it would keep the screen
    // alive, and the destructor that removes the observer would never run.
    std::weak_ptr<JTMailSettingVC> weak = self;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, mailntf::kLoadAccountFail, [weak](const foundation::Notification& n) {
            if (auto settings = weak.lock())
                settings->loginFail(n);
        });
}

void JTMailSettingVC::readAccounts()
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    // Without an engine the list is empty, and the table shows just the row for adding an account.
    accounts_ = engine ? engine->getMailAccountArray() : decltype(accounts_) {};
}

long JTMailSettingVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // With two accounts, section 0 has rows 0 and 1, and the other section has the single add row.
    return section == 0 ? static_cast<long>(accounts_.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> JTMailSettingVC::cellForRow(
    ui::TableView& table, ui::IndexPath p)
{
    // The add row's title is the default; a valid row of section 0 replaces it with the account's
    // name and mark.
    std::string title = "添加账号";
    bool selected = false;
    if (p.section == 0 && p.row >= 0 && p.row < static_cast<long>(accounts_.size())) {
        const auto& account = accounts_[static_cast<std::size_t>(p.row)];
        title = account->userName;
        selected = account->isCurrentAccout;
    }
    auto cell = std::dynamic_pointer_cast<JTMailSettingTableViewCell>(
        table.dequeueReusableCell(JTMailSettingTableViewCell::kReuseIdentifier));
    if (cell) {
        cell->reusableWithTitle(title, selected);
        return cell;
    }
    return std::make_shared<JTMailSettingTableViewCell>(
        title, selected, JTMailSettingTableViewCell::kReuseIdentifier);
}

std::optional<double> JTMailSettingVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(JTMailSettingTableViewCell::kRowHeight);
}

std::optional<double> JTMailSettingVC::heightForHeaderInSection(ui::TableView&, long)
{
    return layout::scaled(15);
}

void JTMailSettingVC::didSelectRow(ui::TableView& table, ui::IndexPath p)
{
    table.deselectRow(p, false);
    if (p.section == 1) {
        addMailAccount();
        return;
    }
    if (p.row < 0 || p.row >= static_cast<long>(accounts_.size()))
        return;
    auto account = accounts_[static_cast<std::size_t>(p.row)];
    // Tapping the account already in use does nothing, so no session is started again for it.
    if (!account->isCurrentAccout)
        switchCurrentAccount(*account);
}

void JTMailSettingVC::addMailAccount()
{
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTAddMailAccountVC>(), true);
}

void JTMailSettingVC::switchCurrentAccount(const JTMailAccount& account)
{
    // Checked before anything changes: offline, the current account and the marks stay as they
    // are.
    if (!NSUtil::networkExist()) {
        mailhome::showAlert("", mailhome::kNoNetwork);
        return;
    }
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    if (engine->needsPassword(account.userName)) {
        // Its password stayed in a keyring not reachable now: typed again, it opens.
        if (auto nav = navigationController())
            nav->pushViewController(JTLoginMailVC::forAccount(account), true);
        return;
    }
    Alert::showLoadingView(view(), kSwitching);
    // Set before the session starts, so that a failure posted even during the call below finds its
    // name.
    switching_ = account.userName;
    // A refused start is undone here: the name is cleared, so later failures are ignored, and the
    // loading view goes.
    if (!engine->creatSession(account.userName)) {
        switching_.clear();
        Alert::dismissLoadingView();
    }
}

void JTMailSettingVC::commitEditingStyle(
    ui::TableView& table, ui::TableViewCellEditingStyle style, ui::IndexPath p)
{
    if (style != ui::TableViewCellEditingStyle::Delete || p.section != 0 || p.row < 0
        || p.row >= static_cast<long>(accounts_.size()))
        return;
    // The name is kept rather than the row, because rows may have moved by the time the deletion
    // is confirmed.
    const std::string userName = accounts_[static_cast<std::size_t>(p.row)]->userName;
    // Drafts and Sent copies only this machine keeps go with the account: stored once more,
    // and what the server still lacks is the user's to give up first.
    std::weak_ptr<JTMailSettingVC> weak
        = std::static_pointer_cast<JTMailSettingVC>(shared_from_this());
    mailwrites::leaveKeptMail(
        mailwrites::Leaving::RemoveAccount, { userName }, view(), [weak, userName] {
            if (auto self = weak.lock())
                self->deleteAccount(userName);
        });
}

// Runs once leaving the kept mail is settled, and looks the account up afresh. A name no longer
// listed ends it without touching the engine.
void JTMailSettingVC::deleteAccount(const std::string& userName)
{
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
        [&](const auto& account) { return account->userName == userName; });
    if (it == accounts_.end())
        return;
    // Copies the pointer, since erase() invalidates the iterator and the account's current flag is
    // still read at the end.
    auto account = *it;
    // The row index is also taken before the erase: the second of three accounts gives row 1.
    const ui::IndexPath p { 0, static_cast<long>(it - accounts_.begin()) };
    if (auto engine = JTMailCore2Manager::shareDefaultInstance())
        engine->deleteUserAccount(userName);
    // Erased before the table is told, so that the row count it asks for already matches: three
    // accounts, one deleted row, two left.
    accounts_.erase(it);
    table_->deleteRows({ p }, ui::TableViewRowAnimation::Fade);
    // With the last account gone there is nothing to switch to, and front() on an empty list would
    // be undefined; the notification is posted instead.
    if (accounts_.empty()) {
        foundation::NotificationCenter::defaultCenter().post(mailntf::kLogoutAccountSuccess);
        return;
    }
    // Deleting A, the current one, from A, B, C switches to B. Deleting B leaves A current and
    // starts no session. The switch can still stop at a missing network or password.
    if (account->isCurrentAccout)
        switchCurrentAccount(*accounts_.front());
}

void JTMailSettingVC::loginFail(const foundation::Notification& n)
{
    // Only the switch this screen asked for; a new account's login is answered by its screen.
    if (switching_.empty() || !n.object.isString() || n.object.string() != switching_)
        return;
    // Cleared first, so a second failure notification for the same attempt is ignored.
    switching_.clear();
    // The marks come from the copied accounts, so the list is read again before the table is
    // reloaded.
    readAccounts();
    table_->reloadData();
    Alert::dismissLoadingView();
    auto error = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailErrorBox>();
    // The error box may be absent. Just code 5 brings up the wrong-password message; after other
    // failures the loading view simply goes.
    if (error && error->value.code == 5)
        Alert::showPopInfoWithTimeout(view(), mailhome::kWrongPassword);
}
