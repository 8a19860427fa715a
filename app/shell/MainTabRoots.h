// The seven roots of the main tab bar, in tab order, from one table: what each tab shows, its
// title and pictures, and the feature flag that gates it. Roots that other folders build (the
// conversation list, the contacts root, the task list, the mail home, the discover page) are
// wired in here and nowhere else. Main thread only.
#pragma once

#include "app/account/PXFunctionsPermission.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

enum MainTabIndex : int {
    kHomeTab = 0,
    kMessagesTab = 1,
    kContactsTab = 2,
    kTasksTab = 3,
    kMailTab = 4,
    kDiscoverTab = 5,
    kMoreTab = 6,
    kMainTabCount = 7,
};

// The feature flag a tab needs; None for a tab every user may open.
enum class MainTabFlag { None, MainPage, Message };

struct MainTabRoot {
    std::string title;
    std::string image;  // plain names; the current skin's variant is shown
    std::string selectedImage;
    MainTabFlag flag = MainTabFlag::None;
    std::function<std::shared_ptr<ui::ViewController>()> make;
};

// The table, in tab order (kHomeTab … kMoreTab), kMainTabCount entries.
[[nodiscard]] const std::vector<MainTabRoot>& mainTabRoots();
// Replaces the maker of one tab's root (nullptr restores the built-in one).
void setMainTabRootMaker(
    MainTabIndex tab, std::function<std::shared_ptr<ui::ViewController>()> make);

// Whether `flags` (nullopt: nothing stored, every flag off) let the user open a tab.
[[nodiscard]] bool isMainTabPermitted(
    MainTabFlag flag, const std::optional<PXFunctionsPermission>& flags);
// The tab shown first: messages when permitted, else the first permitted tab in order.
[[nodiscard]] MainTabIndex firstPermittedMainTab(const std::optional<PXFunctionsPermission>& flags);
