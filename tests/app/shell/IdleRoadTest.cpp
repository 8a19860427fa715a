// An idle app sleeps: 张伟 launches the app against the stand-ins and signs in, the messages
// list logs in to IM, then each quiet tab (消息, 通信录, 事儿, 邮箱, 更多) is chosen as a finger
// does and left alone once its loads and the time-outs they left have ended. Every call that
// falls due on the clock in the next 30 s is a wake-up of the real clock's timer thread, and of
// the queue it hands the call to: none may fall due. (首页 and 发现 run their banners.)
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace shelltest {
namespace {

constexpr double kIdleSeconds = 30;

class IdleRoadTest : public ShellServicesRoadTest {
protected:
    // The tabs' own first screens, not the routing tests' plain stand-ins.
    void beforeServices() override { restorePageRoots(); }
    void TearDown() override
    {
        ShellServicesRoadTest::TearDown();
        JTMailCore2Manager::releaseShareInstance();
    }
};

TEST_F(IdleRoadTest, QuietTabsSetNoTimerWhileNothingHappens)
{
    launchAndLogIn(app);
    ASSERT_NO_FATAL_FAILURE(openMessagesTab());
    struct Tab {
        MainTabIndex index;
        const char* name;
    };
    for (const Tab& tab : { Tab { kMessagesTab, "消息" }, Tab { kContactsTab, "通信录" },
             Tab { kTasksTab, "事儿" }, Tab { kMailTab, "邮箱" }, Tab { kMoreTab, "更多" } }) {
        SCOPED_TRACE(tab.name);
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        tapTab(*tabs, tab.index);
        ASSERT_TRUE(settle([&] { return tabs->selectedIndex() == tab.index; }));
        // What the tab loads, and the animations and time-outs that come with it, end first.
        settle();
        clock->runFor(5);
        ASSERT_TRUE(settleNetwork());
        clock->runFor(5);
        window->layoutIfNeeded();

        // A time-out the tab's start left behind (an answer the IM server never gives) falls
        // due once; what is still pending after two minutes repeats or waits far off.
        for (int turn = 0; turn < 60 && clock->pendingCount() > 0; ++turn)
            clock->runFor(2);
        const std::size_t before = clock->firedCount();
        clock->runFor(kIdleSeconds);
        EXPECT_EQ(clock->firedCount() - before, 0u) << clock->pendingCount() << " pending";
    }
}

}  // namespace
}  // namespace shelltest
