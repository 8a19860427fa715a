/*
 * Shows group conversations in a table of two sections, pinned ones first, and announces the
 * chosen one by notification. The lists are filled from the session database once, when the view
 * loads, and the table then reads them directly, so later changes in the database do not show on
 * an open screen. A pick is posted first and the screen closes afterwards, in a way that depends
 * on the edit flag.
 */
#include "app/UI/contacts/JTContactGroupVC.h"

#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/JTAvatarImageView.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <unordered_set>

using namespace contactsinternal;

// JTContactGroupCell -----------------------------------------------------------------------------

JTContactGroupCell::JTContactGroupCell(
    std::string reuseIdentifier, std::shared_ptr<JTSessionInfo> sessionInfo)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
    , session_(std::move(sessionInfo))
{
    // A cell without a session is allowed and simply shows an empty name.
    const std::string name = session_ ? session_->sessionName : "";
    avatar_ = JTAvatarImageView::createWithName({ 15, 10, 35, 35 }, name);
    nameLabel_ = makeLabel({}, 15, rgb(51, 51, 51), name);
    contentView().addSubview(avatar_);
    contentView().addSubview(nameLabel_);
}

void JTContactGroupCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    nameLabel_->setFrame({ 65, 18, std::max(0.0, contentView().bounds().width() - 80), 19 });
}

// JTContactGroupVC -------------------------------------------------------------------------------

std::shared_ptr<JTContactGroupVC> JTContactGroupVC::create(bool isEdit)
{
    return std::shared_ptr<JTContactGroupVC>(new JTContactGroupVC(isEdit));
}

// Without a store both lists stay empty and the table shows no rows. In edit mode the address-book
// groups are loaded first, because the second query only adds what they lack.
void JTContactGroupVC::load()
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return;
    store->getGroupSessionArray([this](const Sessions& top, const Sessions& others) {
        top_ = top;
        normal_ = others;
    });
    if (!isEdit_)
        return;
    // The conversation list's groups join those kept in the address book, each once.
    auto appendGroups = [](Sessions& into, const Sessions& from) {
        // The set starts with the ids already listed, and insert reports whether an id is new, so
        // repeats within `from` are caught as well. Duplicates are judged within one list; pinned
        // and other groups are merged separately.
        std::unordered_set<std::string> ids;
        for (const auto& s : into)
            ids.insert(s->sessionID);
        for (const auto& s : from) {
            if (s && s->isGroup() && ids.insert(s->sessionID).second)
                into.push_back(s);
        }
    };
    // The callback refers to the local appendGroups by reference, so it has to run before this
    // method returns. The last two lists passed to it are not used.
    store->getSessionArray(
        [&](const Sessions& top, const Sessions& normal, const Sessions&, const Sessions&) {
            appendGroups(top_, top);
            appendGroups(normal_, normal);
        });
}

void JTContactGroupVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("群聊", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Comes before the table is set up, so that its first reload already finds the lists filled.
    load();
    const ui::Size screen = ui::Screen::size();
    // The table's height leaves out the navigation bar: a 736-point screen gives 674 points and a
    // 667-point screen gives 603.
    const double navHeight = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - navHeight }, ui::TableViewStyle::Plain);
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->rowHeight = kRowHeight;
    auto self = std::static_pointer_cast<JTContactGroupVC>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    view()->addSubview(table_);
    table_->reloadData();
}

void JTContactGroupVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage("group_page");
}

void JTContactGroupVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("group_page");
}

long JTContactGroupVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return static_cast<long>(section == 0 ? top_.size() : normal_.size());
}

// Builds a new cell for every request instead of taking one from a reuse queue, since a cell gets
// its session only in its constructor. A row outside the list makes at() throw, whereas
// didSelectRow ignores one.
std::shared_ptr<ui::TableViewCell> JTContactGroupVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    const Sessions& list = path.section == 0 ? top_ : normal_;
    return std::make_shared<JTContactGroupCell>(
        "JTContactGroupCell", list.at(static_cast<std::size_t>(path.row)));
}

void JTContactGroupVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    const Sessions& list = path.section == 0 ? top_ : normal_;
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= list.size())
        return;
    // Copied as a shared pointer, so the session stays valid even if an observer of the
    // notification causes the lists to change.
    auto session = list[static_cast<std::size_t>(path.row)];
    // Kept alive through the post: an observer may pop this screen.
    auto keep = shared_from_this();
    foundation::NotificationCenter::defaultCenter().post(kCreateSessionWithGroupNtf, {},
        foundation::Dictionary { { kUserInfoKey, foundation::Value(session) } });
    // Fetched after the post, because an observer may already have removed this screen from its
    // navigation controller; then there is nothing left to close.
    auto nav = navigationController();
    if (!nav)
        return;
    if (isEdit_)
        nav->dismissViewController(false);
    else
        nav->popToRootViewController(false);
}
