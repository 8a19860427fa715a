// The contacts screens opened by name, each in a navigation controller as in the app, over the
// signed-in user's data or else the stand-in corp and phone book of ContactsFixture.
#include "app/UI/contacts/ContactsScreens.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/contacts/ContactPickerScreens.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/UI/contacts/OlderContactsScreens.h"
#include "app/UI/contacts/PXCallPopView.h"
#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "app/UI/contacts/TreeTableView.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

using namespace contactsinternal;

// Makes the contacts tab the window's root and returns its navigation controller, so that
// pushOverRoot can put a page on top. The data has to be ready before the root controller is
// created.
std::shared_ptr<ui::NavigationController> openRoot(ui::Window& window)
{
    ensureFixture();
    auto nav = ui::NavigationController::create(PXContactRootVC::create());
    // The app's bars take the skin's colour; the switcher's white titles need it.
    colorex::setNavigationBarBackGroundColor(*nav, skinColor("bgcor6"), false);
    window.setRootViewController(nav);
    return nav;
}

// Finds the contacts tab again for the steps that run after opening. It reads the bottom of the
// stack and gives null if the window holds something else, in which case the steps do nothing.
std::shared_ptr<PXContactRootVC> rootOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<PXContactRootVC>(nav->viewControllers().front())
               : nullptr;
}

// Builds a fresh contacts tab and pushes the page without animation, so there is a page to go back
// to. The caller has built the page before the tab is opened, so it must prepare any data the page
// needs.
void pushOverRoot(ui::Window& window, const std::shared_ptr<ui::ViewController>& page)
{
    openRoot(window)->pushViewController(page, false);
}

}  // namespace

void registerContactsScreens(ScreenRegistry& registry)
{
    registerOlderContactsScreens(registry);
    registerContactPickerScreens(registry);
    registry.add({ "contacts", "the contacts tab: the corp list under the search bar",
        [](ui::Window& window) { openRoot(window); }, nullptr });
    registry.add({ "contacts-drawer", "the contacts tab with the department drawer open",
        [](ui::Window& window) { openRoot(window); },
        [](ui::Window& window) {
            // The drawer's button sits three past kTagBase. It is a toggle, and this single click
            // leaves the drawer open.
            if (auto root = rootOf(window))
                root->btnClick(PXContactRootVC::kTagBase + 3);
        } });
    registry.add({ "contacts-department",
        "the corp list after a department was chosen in the drawer and the drawer closed",
        [](ui::Window& window) { openRoot(window); },
        [](ui::Window& window) {
            auto root = rootOf(window);
            if (!root)
                return;
            // The drawer is opened first, then a department is picked from its tree, and the
            // second click on the same button closes it again.
            root->btnClick(PXContactRootVC::kTagBase + 3);
            // This is a reference to the tree's own list, so it should not be used after
            // cellClick, which may change that list. The size test makes sure index 1, the second
            // node, exists; with fewer nodes the drawer opens and closes with nothing chosen.
            const auto& nodes = root->departmentVC()->treeTableView()->tempData();
            if (nodes.size() > 1)
                root->departmentVC()->cellClick(nodes[1]);
            root->btnClick(PXContactRootVC::kTagBase + 3);
        } });
    registry.add({ "contacts-phonebook", "the phone book grouped by initial with its index",
        [](ui::Window& window) { openRoot(window); },
        [](ui::Window& window) {
            if (auto root = rootOf(window))
                root->btnClick(PXContactRootVC::kTagBase);
        } });
    registry.add(
        { "contacts-cards", "the business cards tab", [](ui::Window& window) { openRoot(window); },
            [](ui::Window& window) {
                auto root = rootOf(window);
                if (!root)
                    return;
                // The switch to the card tab comes before its controller is requested, and a
                // missing controller leaves the tab without the sample cards.
                root->btnClick(PXContactRootVC::kTagBase + 2);
                if (auto cards = root->bCardContactVC()) {
                    PXbCardModel a;
                    a.name = "孙丽";
                    a.phone = "13700000001";
                    a.duty = "采购经理";
                    a.corpName = "远山贸易";
                    // The second card starts as a copy, so both share the company name and differ
                    // in name, phone and duty.
                    PXbCardModel b = a;
                    b.name = "钱峰";
                    b.phone = "13700000002";
                    b.duty = "销售总监";
                    // The cards must be in the model before the table reloads, or it would draw
                    // the old contents.
                    cards->listModel().setCards({ a, b });
                    cards->mainTableView()->reloadData();
                }
            } });
    registry.add({ "person-page", "a colleague's person page",
        [](ui::Window& window) {
            // The call inside openRoot would come too late, since the colleague is read for the
            // page before the tab is opened.
            ensureFixture();
            auto model = PXContactUIModel::modelWithJTContacter(*fixtureColleague());
            pushOverRoot(window, std::make_shared<PXContactDetailVC>(model, true, false));
        },
        nullptr });
    registry.add({ "contact-detail", "the contact detail page the chats open",
        [](ui::Window& window) {
            // Needed before fixtureColleague() for the same reason as on the person page. This
            // page takes the contact itself, not a UI model made from it.
            ensureFixture();
            pushOverRoot(window, std::make_shared<JTContactsDetailVC>(fixtureColleague()));
        },
        nullptr });
    registry.add({ "call-popup", "the call pop-up over the corp list",
        [](ui::Window& window) { openRoot(window); },
        [](ui::Window&) {
            // The opener has already prepared the data through openRoot. The pop-up is sized to
            // the whole screen and shown by itself instead of being pushed, so the corp list stays
            // behind it and the window argument is not needed.
            auto model = PXContactUIModel::modelWithJTContacter(*fixtureColleague());
            PXCallPopView::create(ui::Screen::bounds(), model)->show();
        } });
}
