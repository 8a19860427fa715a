// For road tests that launch the app with the shell's services: the hooks and presenters that
// installShellServices() puts in place, taken back so that the next test starts without them.
#pragma once

#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTNavigationStyle.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/JTLeftSideBarVC.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/ui/Button.h"

namespace shelltest {

inline void resetShellServices()
{
    for (auto row : { JTLeftSideBarVC::Row::CorpAccount, JTLeftSideBarVC::Row::ChangeCorp,
             JTLeftSideBarVC::Row::About, JTLeftSideBarVC::Row::Settings })
        JTLeftSideBarVC::setScreenMaker(row, nullptr);
    JTNavigationStyle::install(nullptr);
    JTCloudDiscViewController::setSearchAttacher(nullptr);
    JTCloudDiscViewController::setDrawerToggle(nullptr);
    JTCorpMemberVC::setSearchAttacher(nullptr);
    JTCorpMemberVC::setInviteScreenFactory(nullptr);
    JTOlderContactsHooks::install({});
    JTContactSelector::install(nullptr);
    JTTaskDrawerHooks::install({});
    JTConversationNeighbours::install(nullptr);
    JTPlatformManager::setAddressBookRefusalPresenter(nullptr);
    JTPlatformAPI::setExpiryPresenter(nullptr);
    TaskDetailLinks::shared() = {};
    ui::Button::setTouchAreaRule(nullptr);
    device::PushRegistry::resetShared();
    device::Analytics::resetShared();
}

}  // namespace shelltest
