// The sharing pages' start-up hooks and their `--open` entries. The entries show 张伟 (10001 in
// corp 1001) with a colleague, 李娜; the avatar probe and the short link go to whatever hosts the
// settings name, and a page shows the long address when none answers.
#include "app/UI/sharing/SharingScreens.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/sharing/JTShareVC.h"
#include "app/UI/sharing/PXShareVC.h"
#include "app/UI/sharing/PersonInfoViewController.h"
#include "app/UI/sharing/PersonShareVC.h"
#include "app/UI/sharing/QR_CodeViewController.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/Value.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace {

// Keeps an account that is already signed in: with a non-empty uid nothing is written, so an entry
// then shows that user and corp instead of the sample ones. Each opener calls this before it
// builds its page, because the card entries read the user from the manager.
void ensureSignedIn()
{
    if (!JTUserInfoManager::shareInstance()->getUID().empty())
        return;
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10001";
    user->name = "张伟";
    user->phone = "13800000001";
    user->email = "zhangwei@orbalt.example";
    user->shortNum = 6601;
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    JTProfile::shareInstance()->setCorpName(std::string("奥博特科技"));
}

// Makes a new object on each call and never stores it in the manager. The uid differs from the
// sample user's 10001, and the department and company, which that user lacks, are filled in.
std::shared_ptr<JTUserInfo> colleague()
{
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10002";
    user->name = "李娜";
    user->phone = "13800000002";
    user->email = "lina@orbalt.example";
    user->deptName = "市场部";
    user->company = "奥博特科技";
    return user;
}

// Makes the screen the root page of a new navigation controller and replaces the window's root
// with it. topOf() relies on this shape to find the page again. The bar takes the skin colour
// "bgcor6", converted field by field from JTSkinColor to ui::Color.
void openInNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    auto nav = ui::NavigationController::create(screen);
    const JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    window.setRootViewController(nav);
}

// Null when the window's root is no navigation controller or when its top page is not a Page, so
// callers must test the result.
template <typename Page> std::shared_ptr<Page> topOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<Page>(nav->topViewController()) : nullptr;
}

// Until the card page's avatar probe has ended (at most its 5 s time-out).
void settleCard(ui::Window& window)
{
    // The limit of 10 leaves room beyond the probe's 5 s. The result is dropped on purpose: if the
    // page is still not ready by then, it is laid out as it stands.
    if (auto page = topOf<PersonShareVC>(window))
        (void)ScreenRegistry::waitUntil([&] { return page->isReady(); }, 10);
    window.layoutIfNeeded();
}

}  // namespace

std::shared_ptr<ui::ViewController> makeAppShareScreen()
{
    return std::make_shared<JTShareVC>();
}

// A null user gives a null page, so a caller has to check the result before pushing it. The false
// passed on marks the user's own card; the contact page's factory below passes true.
std::shared_ptr<ui::ViewController> makeOwnCardScreen(std::shared_ptr<const JTUserInfo> user)
{
    if (!user)
        return nullptr;
    auto page = std::make_shared<PersonShareVC>(std::move(user), false);
    page->hidesBottomBarWhenPushed = true;
    return page;
}

// Both hook sets are read, changed in one member and installed again as a whole, so members set
// earlier by others survive. An installer that later puts in a set built from scratch would drop
// these pages.
void installSharing()
{
    PXContactsScreenFactories factories = PXContactsScreens::factories();
    factories.personShare
        = [](std::shared_ptr<JTUserInfo> user) -> std::shared_ptr<ui::ViewController> {
        if (!user)
            return nullptr;
        auto page = std::make_shared<PersonShareVC>(std::move(user), true);
        page->hidesBottomBarWhenPushed = true;
        return page;
    };
    PXContactsScreens::install(std::move(factories));

    JTOlderContactsHooks hooks = JTOlderContactsHooks::installed();
    // This page takes no user, so it is the same for whichever contact it is opened from.
    hooks.shareVC = [] { return std::make_shared<PXShareVC>(); };
    JTOlderContactsHooks::install(std::move(hooks));
}

// Each entry carries its name, a description, an opener and a last step, which is null except for
// the two card pages that wait in settleCard(). The openers capture nothing and read the user when
// they run, so registering does not need a signed-in account.
void registerSharingScreens(ScreenRegistry& registry)
{
    registry.add({ "share-app", "sharing the app: its QR picture and four channels",
        [](ui::Window& window) {
            ensureSignedIn();
            openInNavigation(window, makeAppShareScreen());
        },
        nullptr });
    registry.add({ "qr-download", "the static QR download page of the older contact details",
        [](ui::Window& window) {
            ensureSignedIn();
            openInNavigation(window, std::make_shared<PXShareVC>());
        },
        nullptr });
    registry.add({ "person-share", "张伟's own card as a QR code with four channels",
        [](ui::Window& window) {
            ensureSignedIn();
            openInNavigation(
                window, makeOwnCardScreen(JTUserInfoManager::shareInstance()->getUserInfo()));
        },
        settleCard });
    registry.add({ "person-share-colleague", "a colleague's card (李娜) from the contact page",
        [](ui::Window& window) {
            ensureSignedIn();
            openInNavigation(window, std::make_shared<PersonShareVC>(colleague(), true));
        },
        settleCard });
    registry.add({ "my-qr", "the second QR page in card mode: 张伟's card and share band",
        [](ui::Window& window) {
            ensureSignedIn();
            // Both fields have to be set before openInNavigation() puts the page in the window,
            // since the page expects them before its view loads.
            auto page = std::make_shared<QR_CodeViewController>();
            page->userInfo = JTUserInfoManager::shareInstance()->getUserInfo();
            page->personOrNot = true;
            openInNavigation(window, page);
        },
        nullptr });
    registry.add({ "my-qr-friend", "the second QR page in friend mode: the download QR",
        [](ui::Window& window) {
            ensureSignedIn();
            auto page = std::make_shared<QR_CodeViewController>();
            // Friend mode needs the user too, as the download page it shares is that of the
            // signed-in user.
            page->userInfo = JTUserInfoManager::shareInstance()->getUserInfo();
            page->personOrNot = false;
            openInNavigation(window, page);
        },
        nullptr });
    registry.add({ "download-share", "sharing the download link: three channel buttons",
        [](ui::Window& window) {
            ensureSignedIn();
            openInNavigation(window, std::make_shared<PersonInfoViewController>());
        },
        nullptr });
}
