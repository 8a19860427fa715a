// For road tests that launch the app with the shell's services: the hooks and presenters that
// installShellServices() puts in place, taken back so that the next test starts without them,
// and the fixture of such a road.
#pragma once

#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTNavigationStyle.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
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

// A road from launch with the shell's services installed as the shell installs them at start-up
// and the stand-in set chosen, as the hidden server picker leaves it. The launched app routes
// with a router of its own: the fixture's would answer every event twice, so it is let go.
class ShellServicesRoadTest : public ShellRoutingTest {
protected:
    ShellServicesRoadTest() { layOutWhileSettling = true; }

    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        router.reset();
        beforeServices();
        device::PushRegistry::resetShared();
        device::Analytics::resetShared();
        installShellServices();
        ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformAPI::getPlatformUrl()));
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        app.reset();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        window->setRootViewController(nullptr);
        resetShellServices();
        ShellRoutingTest::TearDown();
    }
    // What a road sets before the services are installed (a root maker, a host).
    virtual void beforeServices() { }

    std::shared_ptr<AppDelegate> app;
};

}  // namespace shelltest
