/*
 * Keeps one process-wide set of screen factories that start-up code fills and page code calls, so
 * a page can open a screen without knowing its class.
 */
#include "app/shell/ShellPageLinks.h"

#include "platform/foundation/Log.h"

#include <map>

namespace {

struct Links {
    std::map<ShellPageLinks::Screen, ShellPageLinks::Factory> screens;
    ShellPageLinks::CardFactory ownCard;
};

Links& links()
{
    static Links shared;
    return shared;
}

}  // namespace

void ShellPageLinks::install(Screen screen, Factory factory)
{
    // Installing again for the same screen replaces the earlier factory.
    links().screens[screen] = std::move(factory);
}

void ShellPageLinks::installOwnCard(CardFactory factory)
{
    links().ownCard = std::move(factory);
}

void ShellPageLinks::reset()
{
    links() = {};
}

std::shared_ptr<ui::ViewController> ShellPageLinks::make(Screen screen)
{
    auto it = links().screens.find(screen);
    // An installed but empty factory counts as missing too, since calling an empty std::function
    // would throw.
    if (it == links().screens.end() || !it->second) {
        foundation::logWarning("shell",
            "no screen installed for page link " + std::to_string(static_cast<int>(screen)));
        return nullptr;
    }
    return it->second();
}

std::shared_ptr<ui::ViewController> ShellPageLinks::makeOwnCard(
    std::shared_ptr<const JTUserInfo> user)
{
    if (!links().ownCard) {
        foundation::logWarning("shell", "no own-card screen installed");
        return nullptr;
    }
    return links().ownCard(std::move(user));
}
