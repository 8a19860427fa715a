// Screens of other areas that the shell's pages open: the credits area's promotion pages and
// gifts menu, and the sharing area's own-card and share-the-app pages. Each area installs its
// factories at start-up; where one is missing the row or banner opens nothing (logged).
// Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

class ShellPageLinks {
public:
    enum class Screen {
        UsePresents,  // the first banner's page
        RecommendHome,  // the second banner's page
        SignHome,  // the third banner's page
        Gifts,  // the gifts menu of the home grid
        AppShare,  // sharing the app with friends
    };
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;
    // The signed-in user's own QR-code card.
    using CardFactory
        = std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<const JTUserInfo>)>;

    ShellPageLinks() = delete;

    static void install(Screen screen, Factory factory);
    static void installOwnCard(CardFactory factory);
    // Forgets every factory.
    static void reset();

    // nullptr when no factory is installed for the screen.
    [[nodiscard]] static std::shared_ptr<ui::ViewController> make(Screen screen);
    [[nodiscard]] static std::shared_ptr<ui::ViewController> makeOwnCard(
        std::shared_ptr<const JTUserInfo> user);
};
