// The @-mention member picker. One request for the group record when the screen first shows
// (and one for the owner when the record names none); the list is the members found in the
// contacts store in one read.
#include "app/UI/chat/JTGroupChatSelectorVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <cassert>
#include <unordered_set>

// Fetches a group's record over the bridge, reduces it to contact ids and shows the matching local
// contacts as a table. Control runs from viewWillAppear() through load() to either collect() or
// failed(), and the answers hold the screen only weakly, so one that comes after it is gone is
// dropped. viewDidLoad() has to run first, because both endings use the views it builds. The table
// callbacks share memberArray_, which is refilled only in collect(), just before the reload. A tap
// and the left button both report through callBack_, and its supplier has to close the screen.
std::shared_ptr<JTGroupChatSelectorVC> JTGroupChatSelectorVC::create(
    std::shared_ptr<JTSessionInfo> session, std::string title, bool /*isGroup: no effect*/,
    CallBack callBack, JTChatGroupSettingBridge bridge)
{
    return std::make_shared<JTGroupChatSelectorVC>(
        std::move(session), std::move(title), std::move(callBack), std::move(bridge));
}

JTGroupChatSelectorVC::JTGroupChatSelectorVC(std::shared_ptr<JTSessionInfo> session,
    std::string title, CallBack callBack, JTChatGroupSettingBridge bridge)
    : session_(std::move(session))
    , vcTitle_(std::move(title))
    , callBack_(std::move(callBack))
    , bridge_(std::move(bridge))
{
    // load() dereferences session_ without a check, so a non-null session is a precondition of
    // construction.
    assert(session_ && "the member selector needs a group conversation");
}

std::shared_ptr<ui::ViewController> JTGroupChatSelectorVC::memberSelector(
    std::shared_ptr<JTSessionInfo> session, CallBack callBack)
{
    return std::make_shared<ui::NavigationController>(
        create(std::move(session), kMentionTitle, true, std::move(callBack)));
}

std::vector<std::string> JTGroupChatSelectorVC::contactIDs(
    const RoomInfoModel& room, const std::string& ownUID)
{
    // `out` keeps the order of first appearance while `seen` only filters repeats. With owner a,
    // admins b and a, members a, b and c, and own id b, the result is a, c.
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    auto take = [&](const std::shared_ptr<RoomMemberModel>& m) {
        if (!m)
            return;
        auto id = JTChatGroupSettingModel::contactIDOf(m->userName);
        // insert() copies the id into `seen`, which leaves `id` itself free to be moved into `out`
        // afterwards.
        if (!id.empty() && id != ownUID && seen.insert(id).second)
            out.push_back(std::move(id));
    };
    take(room.roomOwner);
    for (const auto& a : room.adminList)
        take(a);
    for (const auto& m : room.roomMemberList)
        take(m);
    return out;
}

void JTGroupChatSelectorVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(vcTitle_, std::nullopt, std::nullopt, std::string("取消"), std::nullopt);
    const auto size = ui::Screen::size();
    // A screen 736 high gives up 62 points, any other 64: 667 leaves a table of 603, 736 one of
    // 674.
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, size.width, size.height - (size.height == 736 ? 62 : 64) });
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    tableView_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    // shared_from_this() needs the screen to be owned by a shared_ptr already, so this wiring
    // cannot move into the constructor.
    auto self = std::static_pointer_cast<JTGroupChatSelectorVC>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);

    placeholderImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("search_noting"));
    placeholderImageView_->setFrame({ (size.width - 240) / 2, 110, 240, 382 });
    placeholderImageView_->setHidden(true);
    // As a subview of the table, the placeholder scrolls with it. It stays hidden until failed()
    // reveals it.
    tableView_->addSubview(placeholderImageView_);
    Alert::showLoadingView(view(), "正在加载");
}

void JTGroupChatSelectorVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    if (!requested_) {
        // Set before the request and never cleared, so coming back to the screen asks for nothing
        // again, even after a failure.
        requested_ = true;
        load();
    }
}

void JTGroupChatSelectorVC::load()
{
    std::weak_ptr<JTGroupChatSelectorVC> weak
        = std::static_pointer_cast<JTGroupChatSelectorVC>(shared_from_this());
    bridge_.getRoomInfo(
        session_->sessionID,
        [weak](const std::shared_ptr<RoomInfoModel>& room) {
            auto s = weak.lock();
            if (!s)
                return;
            if (!room) {
                s->failed();
                return;
            }
            // An owner entry with an empty user name counts as no owner, and the second request is
            // made for it.
            if (room->roomOwner && !room->roomOwner->userName.empty()) {
                s->collect(room);
                return;
            }
            s->bridge_.getRoomAdmin(
                s->session_->sessionID,
                [weak, room](const std::shared_ptr<UserModel>& owner) {
                    auto s2 = weak.lock();
                    if (!s2)
                        return;
                    // A null owner is no failure: the list is then built from the record as it
                    // stands. The captured `room` keeps the record alive between the two requests.
                    if (owner)
                        room->roomOwner
                            = std::make_shared<RoomMemberModel>(owner->userName, owner->nickName);
                    s2->collect(room);
                },
                [weak](const NRIMError&) {
                    if (auto s2 = weak.lock())
                        s2->failed();
                });
        },
        [weak](const NRIMError&) {
            if (auto s = weak.lock())
                s->failed();
        });
}

void JTGroupChatSelectorVC::collect(const std::shared_ptr<RoomInfoModel>& room)
{
    auto ids = contactIDs(*room, JTUserInfoManager::shareInstance()->getUID());
    memberArray_.clear();
    // Without a store or without ids the list stays empty; the table is still reloaded, and the
    // failure placeholder is not shown.
    if (auto store = JTContactsDatabase::create(); store && !ids.empty())
        memberArray_ = store->getContactsWithIDs(ids);
    // Row numbers index this array directly, and cellForRow() dereferences the contact unchecked,
    // so null entries have to go before the reload.
    std::erase(memberArray_, nullptr);
    Alert::dismissLoadingView();
    tableView_->reloadData();
}

void JTGroupChatSelectorVC::failed()
{
    Alert::showPopInfoWithTimeout(view(), kFailedToast);
    placeholderImageView_->setHidden(false);
}

bool JTGroupChatSelectorVC::showsFailure() const
{
    // The placeholder's visibility is the only record of a failure. Before viewDidLoad() there is
    // no placeholder, and the answer is false.
    return placeholderImageView_ && !placeholderImageView_->isHidden();
}

long JTGroupChatSelectorVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(memberArray_.size());
}

std::shared_ptr<ui::TableViewCell> JTGroupChatSelectorVC::cellForRow(
    ui::TableView&, ui::IndexPath p)
{
    // Each call builds a new cell instead of taking one from the reuse queue, so the subviews
    // added below cannot pile up.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "GroupMember");
    if (p.row < 0 || p.row >= static_cast<long>(memberArray_.size()))
        return cell;
    const auto& contact = memberArray_[static_cast<std::size_t>(p.row)];
    const double s = layout::layoutScaleFactor();
    const double width = ui::Screen::size().width;
    // The 55 here is the height heightForRow() returns, and the two have to change together. At
    // scale 1 the avatar is 35 high and starts at 10, which leaves 10 below it.
    auto avatar = JTAvatarImageView::createWithContacter(
        { 15 * s, (55 - 35 * s) / 2, 35 * s, 35 * s }, contact);
    cell->contentView().addSubview(avatar);
    auto name = std::make_shared<ui::Label>(
        ui::Rect { avatar->frame().maxX() + 15, (55 - 15 * s) / 2, width - 120, 18 * s });
    name->setText(contact->name);
    name->setTextColor(ui::Color::rgb(51, 51, 51));
    name->setFont(ui::Font::system(15 * s));
    cell->contentView().addSubview(name);
    // Starting at 54.5 with a height of 0.5, the separator ends exactly on the row's lower edge at
    // 55.
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 54.5, width, 0.5 });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    cell->contentView().addSubview(line);
    return cell;
}

void JTGroupChatSelectorVC::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    if (p.row < 0 || p.row >= static_cast<long>(memberArray_.size()))
        return;
    if (callBack_)
        callBack_(memberArray_[static_cast<std::size_t>(p.row)]);
}

void JTGroupChatSelectorVC::leftBtnPressed()
{
    // Null stands for a cancelled choice. didSelectRow() cannot pass it, since collect() has
    // removed null contacts.
    if (callBack_)
        callBack_(nullptr);
}
