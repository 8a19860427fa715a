// The task member screen over the people picker, and the one server call both member screens
// make.
#include "app/UI/tasks/JTMemberViewController.h"

#include "app/Categories/ui/NSUtilSaving.h"
#include "app/UI/tasks/internal/TaskChatNotifications.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// Builds the id-to-person map the picker's model takes. Without a store the result is an empty
// map, not null, so callers can dereference it. An id listed twice ends up as one entry, since the
// map is keyed by id.
std::shared_ptr<JTContacterMap> lookUp(
    JTContactsDatabase* store, const std::vector<std::string>& ids)
{
    auto map = std::make_shared<JTContacterMap>();
    if (!store)
        return map;
    for (const auto& id : ids) {
        if (auto person = store->getLocalContacterWithContactID(id))
            (*map)[id] = person;
    }
    return map;
}

}  // namespace

// Resolves the three id lists through one store, opened here and needed only for these look-ups:
// the model receives finished maps. `taskID` and `creatorID` are still empty on return.
std::shared_ptr<JTMemberViewController> JTMemberViewController::createWithSelectedArray(
    const std::vector<std::string>& selected, const std::vector<std::string>& disEnable,
    const std::vector<std::string>& essential, long selectedLimit, bool isShowGroup,
    CallBack callBack)
{
    auto store = JTContactsDatabase::create();
    auto model = JTContactSelectorModel::create(lookUp(store.get(), selected),
        lookUp(store.get(), disEnable), lookUp(store.get(), essential), selectedLimit);
    return std::shared_ptr<JTMemberViewController>(
        new JTMemberViewController(std::move(model), isShowGroup, std::move(callBack)));
}

void JTMemberViewController::viewDidLoad()
{
    JTContactSelectorVC::viewDidLoad();
    setNavBarWithTitle(kTitle);

    // The button's frame is worked out from the screen, not from the view's bounds, so it is fixed
    // at load. On a screen 667 high its top is 667 - 64 - 54 = 549; at exactly 736 it is 736 - 62
    // - 54 = 620.
    const ui::Size screen = ui::Screen::size();
    const double bars = screen.height == 736 ? 62 : 64;
    bottomBtn_
        = std::make_shared<ui::Button>(ui::Rect { 0, screen.height - bars - 54, screen.width, 54 });
    bottomBtn_->setBackgroundColor(ui::Color { 1, 1, 1, 0.7 });
    bottomBtn_->setTitle("移除成员");
    bottomBtn_->setTitleColor(ui::Color::rgb(92, 154, 254));
    bottomBtn_->titleLabel().setFont(ui::Font::system(16));
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 1 });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    bottomBtn_->addSubview(line);
    // The screen owns the button and the button keeps this action, so a strong capture would form
    // a cycle and neither would be freed.
    std::weak_ptr<JTMemberViewController> weak
        = std::static_pointer_cast<JTMemberViewController>(shared_from_this());
    bottomBtn_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->bottomBtnDidTap();
        },
        ui::ControlEvent::TouchUpInside);
    // Decided once: a removal on the delete list does not hide it again.
    auto user = JTUserInfoManager::shareInstance()->getUserInfo();
    // The empty check matters: without it a user record with an empty id would match a `creatorID`
    // nobody had set.
    const bool isCreator = user && !creatorID.empty() && user->userID == creatorID;
    bottomBtn_->setHidden(!isCreator || model().countTowardsLimit() < 2);
    view()->addSubview(bottomBtn_);
}

// Both answer blocks hold copies of the caller's blocks and not the screen, so an answer that
// comes after the screen has gone still runs them and still posts the notification. Either block
// may be empty.
void JTMemberViewController::request4UpdateMembersWithModifiedList(
    const std::vector<std::string>& list, std::function<void()> success,
    std::function<void()> fialed)
{
    JTPlatformManager::updateTaskInfoWith(
        taskID, std::nullopt, list, std::nullopt, std::nullopt, std::nullopt,
        [success](const std::shared_ptr<JTTaskInfo>& task) {
            if (success)
                success();
            foundation::NotificationCenter::defaultCenter().post(
                taskntf::kMemberDidChange, foundation::Value(task));
        },
        [fialed](const JTError&) {
            foundation::logInfo("tasks", "设置任务成员失败");
            if (fialed)
                fialed();
        });
}

// Sends the difference between the ticked people and the locked members: with a, b and c ticked
// and a and b locked, only c goes out.
void JTMemberViewController::confirmManageMember()
{
    // Only the people ticked here: the server reads a listed member as one to remove.
    std::vector<std::string> added;
    const auto& essential = *model().essentialSelectedDic();
    for (const auto& [id, person] : *model().selectedDic()) {
        if (!essential.contains(id))
            added.push_back(id);
    }
    // With nobody new ticked nothing is sent and the screen stays open.
    if (added.empty())
        return;
    NSUtil::showLoadingIndicatorInView(view());
    std::weak_ptr<JTMemberViewController> weak
        = std::static_pointer_cast<JTMemberViewController>(shared_from_this());
    request4UpdateMembersWithModifiedList(
        added,
        [weak] {
            // The indicator goes before the screen is checked, here and on failure, so that it
            // does not stay up when the screen has gone in the meantime.
            NSUtil::dismissLoadinIndicator();
            auto s = weak.lock();
            if (!s)
                return;
            if (auto nav = s->navigationController())
                nav->popViewController(true);
        },
        [weak] {
            NSUtil::dismissLoadinIndicator();
            if (auto s = weak.lock())
                Alert::showPopInfoWithTimeout(s->view(), kRequestFailedText);
        });
}

// The delete list starts from the locked members as they stand now: people ticked but not yet
// confirmed are left out, and so are those removed earlier, which `deleteMemberViewController`
// erases from the same map.
void JTMemberViewController::bottomBtnDidTap()
{
    std::vector<std::string> members;
    for (const auto& [id, person] : *model().essentialSelectedDic())
        members.push_back(id);
    auto list = JTDeleteMemberViewController::create(creatorID, members);
    list->setDelegate(std::static_pointer_cast<JTMemberViewController>(shared_from_this()));
    if (auto nav = navigationController())
        nav->pushViewController(list, true);
}

void JTMemberViewController::deleteMemberViewController(JTDeleteMemberViewController&,
    const std::shared_ptr<JTContacter>& member, std::function<void()> success,
    std::function<void()> failed)
{
    // Without a member there is no id to send, so the caller hears of the failure at once and no
    // request is made.
    if (!member) {
        if (failed)
            failed();
        return;
    }
    std::weak_ptr<JTMemberViewController> weak
        = std::static_pointer_cast<JTMemberViewController>(shared_from_this());
    // Copied, because the answer block runs after this call has returned and `member` is only a
    // reference.
    const std::string id = member->contacterID;
    request4UpdateMembersWithModifiedList(
        { id },
        [weak, id, success] {
            // Erased only once the server has accepted, so a failed removal leaves the map as it
            // was. It comes before `success`, which therefore finds the member already gone;
            // `success` runs even if this screen no longer exists.
            if (auto s = weak.lock())
                s->model().essentialSelectedDic()->erase(id);
            if (success)
                success();
        },
        std::move(failed));
}
