#include "app/UI/contacts/ContactPickerScreens.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/contacts/JTContactGroupVC.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using namespace contactsinternal;

void openIn(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    ensureFixture();
    auto nav = ui::NavigationController::create(screen);
    colorex::setNavigationBarBackGroundColor(*nav, skinColor("bgcor6"), false);
    window.setRootViewController(nav);
}

std::shared_ptr<JTContactSelectorVC> selectorOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTContactSelectorVC>(nav->viewControllers().front())
               : nullptr;
}

}  // namespace

void registerContactPickerScreens(ScreenRegistry& registry)
{
    registry.add({ "contact-selector",
        "the contact selector for a new conversation: the user fixed, one colleague chosen",
        [](ui::Window& window) {
            ensureFixture();
            auto me = currentUserID();
            auto colleague = fixtureColleague();
            std::vector<std::string> chosen;
            if (colleague)
                chosen.push_back(colleague->contacterID);
            openIn(window,
                JTContactSelectorVC::createWithSelectedArray(
                    chosen, {}, { me }, 199, true, nullptr));
        },
        [](ui::Window& window) {
            // The list arrives from the data queue; draw what it holds once it came.
            if (auto selector = selectorOf(window))
                selector->contactsSelectedBar()->refreshView();
        } });
    registry.add({ "group-chats", "the group chats list (edit mode, as a picker opens it)",
        [](ui::Window& window) { openIn(window, JTContactGroupVC::create(true)); }, nullptr });
}
