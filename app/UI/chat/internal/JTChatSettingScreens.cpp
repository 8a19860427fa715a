// Stand-in data for the settings screens opened by name: the contacts fixture's corp and a group
// record answered at once by a bridge that never reaches a server.
#include "app/UI/chat/internal/JTChatSettingScreens.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/UI/chat/JTChatGroupSettingVC.h"
#include "app/UI/chat/JTChatSettingVC.h"
#include "app/UI/chat/JTGroupChatSelectorVC.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/models/JTSessionInfo.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace chatsettingscreens {
namespace {

// Builds the settings and member selector screens over made-up sessions and installs them in a
// window. Each opener puts the contacts fixture in place before it creates its controller, then
// hands the controller a session and a bridge of lambdas that answer inside the call itself. The
// two settings pages go on top of an empty chat page, while the selector becomes the root of its
// own navigation. The editing stage works on a window that already shows the group settings.
std::shared_ptr<RoomInfoModel> fixtureRoom()
{
    auto room = std::make_shared<RoomInfoModel>();
    room->roomJid = "3001";
    room->roomName = "橙子研发群";
    room->roomOwner = std::make_shared<RoomMemberModel>("10001_1001", "张伟");
    for (const char* m : { "10001_1001", "10002_1001", "10003_1001", "10007_1001", "10008_1001" })
        room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(m, ""));
    return room;
}

// Reads succeed and changes are refused, so the screen can be filled but its group stays as built.
// Each room request gets a newly built record, so edits a screen makes to one do not show up in
// the next.
JTChatGroupSettingBridge fixtureBridge()
{
    JTChatGroupSettingBridge b;
    b.getRoomInfo = [](const std::string&, JTIM_SDK_Manager::RoomBlock ok,
                        JTIM_SDK_Manager::ErrorBlock) { ok(fixtureRoom()); };
    b.getRoomAdmin
        = [](const std::string&, JTIM_SDK_Manager::UserBlock ok, JTIM_SDK_Manager::ErrorBlock) {
              auto u = std::make_shared<UserModel>();
              u->userName = "10001_1001";
              ok(u);
          };
    // The failure block runs before the bridge call returns, so a caller sees the error while
    // still inside its own request.
    auto refuse = [](JTIM_SDK_Manager::ErrorBlock fail) { fail(NRIMError(8)); };
    b.modifyGroupName
        = [refuse](auto&&, auto&&, auto&&, JTIM_SDK_Manager::ErrorBlock f) { refuse(f); };
    b.addGroupMembers
        = [refuse](auto&&, auto&&, auto&&, JTIM_SDK_Manager::ErrorBlock f) { refuse(f); };
    b.removeGroupMember
        = [refuse](auto&&, auto&&, auto&&, JTIM_SDK_Manager::ErrorBlock f) { refuse(f); };
    b.exitGroup = [refuse](auto&&, auto&&, JTIM_SDK_Manager::ErrorBlock f) { refuse(f); };
    b.setGroupSessionSilence = [](bool, const std::string&) {};
    return b;
}

// The app's bars take the skin's colour; the white bar titles need it.
std::shared_ptr<ui::NavigationController> inNavigation(
    const std::shared_ptr<ui::ViewController>& root)
{
    auto nav = ui::NavigationController::create(root);
    colorex::setNavigationBarBackGroundColor(*nav, contactsinternal::skinColor("bgcor6"), false);
    return nav;
}

// The session id equals the room's id, 3001, and the session carries its own room record, separate
// from the ones the bridge hands out.
std::shared_ptr<JTSessionInfo> fixtureGroup()
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "3001";
    s->buddyID = "3001";
    s->sessionType = 1;
    s->sessionName = "橙子研发群";
    s->isTop = true;
    s->roomInfoModel = fixtureRoom();
    return s;
}

}  // namespace

void pushOverChat(ui::Window& window, const std::shared_ptr<ui::ViewController>& page)
{
    contactsinternal::ensureFixture();
    auto chat = std::make_shared<ui::ViewController>();
    chat->setTitle("聊天");
    auto nav = inNavigation(chat);
    window.setRootViewController(nav);
    nav->pushViewController(page, false);
}

// Background work is waited for first because it posts its results to the main queue; draining
// before that would miss them. The result of the wait is ignored, so the drain runs even if the
// wait gave up.
void settleAvatars(ui::Window&)
{
    (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
    foundation::RunLoop::main().drain();
}

// The conversation starts out silenced, and creating a group from it fails at once with the same
// error code the group bridge uses.
void openChatSettings(ui::Window& window)
{
    contactsinternal::ensureFixture();
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "10002_1001";
    s->contacterID = "10002";
    s->buddyID = "10002_1001";
    s->sessionName = "李娜";
    s->isSilence = true;
    JTChatSettingBridge b;
    b.createGroupName
        = [](auto&&, auto&&, auto&&, JTIM_SDK_Manager::ErrorBlock f) { f(NRIMError(8)); };
    b.setBuddySessionSilence = [](bool, const std::string&) {};
    pushOverChat(window, JTChatSettingVC::create(s, b));
}

void openGroupSettings(ui::Window& window)
{
    contactsinternal::ensureFixture();
    pushOverChat(window, JTChatGroupSettingVC::create(fixtureGroup(), fixtureBridge()));
}

// Needs openGroupSettings to have run on this window: the group settings must be on top of a
// navigation controller at the root. With any other content it returns without touching the
// screen.
void stageGroupSettingsEditing(ui::Window& window)
{
    settleAvatars(window);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    auto vc
        = nav ? std::dynamic_pointer_cast<JTChatGroupSettingVC>(nav->topViewController()) : nullptr;
    auto grid = vc ? vc->memberManagerView() : nullptr;
    if (!grid)
        return;
    // Items count from 0 with the people first, so five contacts take 0 to 4, and the item tapped
    // is 6, not 5, which directly follows them.
    const long removeItem = static_cast<long>(grid->contacters().size()) + 1;
    grid->didSelectItem(*grid->collectionView(), { 0, removeItem });
}

// The selection callback does nothing, so choosing a member has no effect outside the selector.
void openMemberSelector(ui::Window& window)
{
    contactsinternal::ensureFixture();
    auto selector = JTGroupChatSelectorVC::create(
        fixtureGroup(), JTGroupChatSelectorVC::kMentionTitle, true,
        [](const std::shared_ptr<JTContacter>&) {}, fixtureBridge());
    window.setRootViewController(inNavigation(selector));
}

}  // namespace chatsettingscreens
