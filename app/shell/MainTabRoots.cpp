#include "app/shell/MainTabRoots.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/MoreViewController.h"

#include "platform/ui/ViewController.h"

#include <cassert>

namespace {

std::vector<MainTabRoot> builtInRoots()
{
    return {
        { "首页", "icon_home_nm", "icon_home_pre", MainTabFlag::MainPage,
            [] { return std::make_shared<JTHomePageVC>(); } },
        { "消息", "icon_message_nm", "icon_message_pre", MainTabFlag::Message,
            [] { return JTSessionListVC::create(); } },
        { "通信录", "icon_contact_nm", "icon_contact_pre", MainTabFlag::None,
            [] { return PXContactRootVC::create(); } },
        { "更多", "icon_more_nm", "icon_more_pre", MainTabFlag::None,
            [] { return std::make_shared<MoreViewController>(); } },
    };
}

std::vector<MainTabRoot>& roots()
{
    static std::vector<MainTabRoot> table = builtInRoots();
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
    assert(tab >= kHomeTab && tab <= kMoreTab && "the main tab bar has four tabs");
    roots()[tab].make = make ? std::move(make) : builtInRoots()[tab].make;
}

bool isMainTabPermitted(MainTabFlag flag, const std::optional<PXFunctionsPermission>& flags)
{
    switch (flag) {
    case MainTabFlag::None:
        return true;
    case MainTabFlag::MainPage:
        return flags && flags->main_page;
    case MainTabFlag::Message:
        return flags && flags->message;
    }
    return false;
}

MainTabIndex firstPermittedMainTab(const std::optional<PXFunctionsPermission>& flags)
{
    const auto& table = mainTabRoots();
    if (isMainTabPermitted(table[kMessagesTab].flag, flags))
        return kMessagesTab;
    for (int i = kHomeTab; i <= kMoreTab; ++i) {
        if (isMainTabPermitted(table[i].flag, flags))
            return static_cast<MainTabIndex>(i);
    }
    return kMoreTab;
}
