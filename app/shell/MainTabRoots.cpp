/*
 * Keeps one table of the main tab bar's roots and answers which tabs a user may open. The table is
 * built on first use and lives as long as the program; readers get it as const, and only the maker
 * of an entry can be replaced. The permission functions read each entry's flag and never create a
 * screen.
 */
#include "app/shell/MainTabRoots.h"

#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/MoreViewController.h"

#include "platform/ui/ViewController.h"

#include <cassert>

namespace {

// An entry's position is its MainTabIndex, so a reordered or inserted row must be matched in the
// enum and in kMainTabCount. Each maker runs only when called, so building the table creates no
// screens.
std::vector<MainTabRoot> builtInRoots()
{
    return {
        { "首页", "icon_home_nm", "icon_home_pre", MainTabFlag::MainPage,
            [] { return std::make_shared<JTHomePageVC>(); } },
        { "消息", "icon_message_nm", "icon_message_pre", MainTabFlag::Message,
            [] { return JTSessionListVC::create(); } },
        { "通信录", "icon_contact_nm", "icon_contact_pre", MainTabFlag::None,
            [] { return PXContactRootVC::create(); } },
        { "事儿", "icon_task_nm", "icon_task_pre", MainTabFlag::None,
            [] { return JTMainTaskViewController::create(); } },
        { "邮箱", "icon_mail_nm", "icon_mail_pre", MainTabFlag::None,
            [] { return JTMailMainVC::create(); } },
        // The work apps' page, a tab root with the drawer button: the one way to the cloud disk's
        // folders and the approval app.
        { "发现", "icon_discover_nm", "icon_discover_pre", MainTabFlag::None,
            [] { return std::make_shared<JTCloudDiscViewController>(); } },
        { "更多", "icon_more_nm", "icon_more_pre", MainTabFlag::None,
            [] { return std::make_shared<MoreViewController>(); } },
    };
}

std::vector<MainTabRoot>& roots()
{
    static std::vector<MainTabRoot> table = [] {
        auto built = builtInRoots();
        assert(built.size() == static_cast<std::size_t>(kMainTabCount) && "one root per tab index");
        return built;
    }();
    return table;
}

}  // namespace

const std::vector<MainTabRoot>& mainTabRoots()
{
    return roots();
}

void setMainTabRootMaker(
    MainTabIndex tab, std::function<std::shared_ptr<ui::ViewController>()> make)
{
    assert(tab >= kHomeTab && tab < kMainTabCount && "no such tab on the main tab bar");
    // An empty maker is replaced from a freshly built table, since the stored one may already have
    // been overwritten. Screens made earlier are not affected.
    roots()[tab].make = make ? std::move(make) : builtInRoots()[tab].make;
}

bool isMainTabPermitted(MainTabFlag flag, const std::optional<PXFunctionsPermission>& flags)
{
    switch (flag) {
    case MainTabFlag::None:
        return true;
    case MainTabFlag::MainPage:
        // Without stored flags the gated tabs stay closed; only tabs with None pass.
        return flags && flags->main_page;
    case MainTabFlag::Message:
        return flags && flags->message;
    }
    return false;
}

MainTabIndex firstPermittedMainTab(const std::optional<PXFunctionsPermission>& flags)
{
    const auto& table = mainTabRoots();
    // Messages is tried ahead of its place in the order, so it wins over home when both are
    // permitted. With nullopt flags both are refused and the loop stops at contacts, index 2.
    if (isMainTabPermitted(table[kMessagesTab].flag, flags))
        return kMessagesTab;
    for (int i = kHomeTab; i < kMainTabCount; ++i) {
        if (isMainTabPermitted(table[i].flag, flags))
            return static_cast<MainTabIndex>(i);
    }
    return kMoreTab;
}
