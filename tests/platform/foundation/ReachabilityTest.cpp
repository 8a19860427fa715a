/*
 * Drives the reachability monitors without a real network. The fixture installs a test clock as
 * the shared one and records the status and sender of each change notification, while the tests
 * inject a status through an override or a simulated interface reading. Time moves only when a
 * test runs the clock, so the pending timers can be counted exactly. The override, server host,
 * interface settings and clock are process-wide, so they are put back after each test.
 */
#include "platform/foundation/Reachability.h"

#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

class ReachabilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        Clock::setShared(clock);
        NotificationCenter::defaultCenter().addObserver(
            this, kReachabilityChangedNotification, [this](const Notification& n) {
                // Both lists grow together, so posted[i] is the status that senders[i] announced.
                // The status arrives as a number: 0 for not reachable, 1 for Wi-Fi, 2 for WWAN.
                posted.push_back(n.userInfo.get("status").intValue());
                senders.push_back(n.object.objectAs<Reachability>());
            });
    }
    void TearDown() override
    {
        // The observer goes first: its callback captures this fixture, and the resets below may
        // themselves change a status that would otherwise be recorded.
        NotificationCenter::defaultCenter().removeObserver(this);
        Reachability::setStatusOverride(std::nullopt);
        Reachability::setServerHost({});
        ReachabilityTestApi::setInterfaceWatchAllowed(true);
        ReachabilityTestApi::setInterfaceStatus(std::nullopt);
        Clock::setShared(nullptr);
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::vector<int> posted;
    std::vector<std::shared_ptr<Reachability>> senders;
};

TEST(ReachabilityHostTest, RecognisesLoopbackHosts)
{
    // Case and a closing dot do not matter, names under .localhost count, and so does the whole
    // 127.x.x.x range. IPv6 is accepted with or without the brackets used in URLs. A name that
    // merely contains localhost, such as localhost.example or notlocalhost, does not count.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "localhost", true },
        { "LOCALHOST.", true },
        { "app.localhost", true },
        { "127.0.0.1", true },
        { "127.8.9.10", true },
        { "::1", true },
        { "[::1]", true },
        { "128.0.0.1", false },
        { "10.0.0.1", false },
        { "localhost.example", false },
        { "notlocalhost", false },
        { "", false },
        { "::2", false },
        { "im.example.com", false },
    };
    for (const auto& [host, loopback] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(Reachability::isLoopbackHost(host), loopback);
    }
}

TEST_F(ReachabilityTest, LoopbackServerCountsAsReachable)
{
    EXPECT_EQ(Reachability::withHostName("127.0.0.1")->currentReachabilityStatus(),
        NetworkStatus::ReachableViaWiFi);
    // A loopback server host makes the other monitors report reachable too, even one created for a
    // different host name, as the last check shows.
    Reachability::setServerHost("localhost");
    EXPECT_TRUE(Reachability::forInternetConnection()->isReachableViaWiFi());
    EXPECT_TRUE(Reachability::forLocalWiFi()->isReachable());
    EXPECT_TRUE(Reachability::withHostName("im.example.com")->isReachable());
}

TEST_F(ReachabilityTest, OverrideDecidesForEveryMonitor)
{
    for (NetworkStatus status : { NetworkStatus::NotReachable, NetworkStatus::ReachableViaWWAN,
             NetworkStatus::ReachableViaWiFi }) {
        SCOPED_TRACE(static_cast<int>(status));
        Reachability::setStatusOverride(status);
        // The loopback monitor is in the list because the override must win over the loopback rule
        // as well, NotReachable included.
        for (const auto& monitor : { Reachability::forInternetConnection(),
                 Reachability::forLocalWiFi(), Reachability::withHostName("localhost") }) {
            EXPECT_EQ(monitor->currentReachabilityStatus(), status);
            EXPECT_EQ(monitor->isReachable(), status != NetworkStatus::NotReachable);
            EXPECT_EQ(monitor->isReachableViaWWAN(), status == NetworkStatus::ReachableViaWWAN);
        }
    }
}

TEST_F(ReachabilityTest, NotifierPostsEachChangeOnceWithTheMonitor)
{
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    auto monitor = Reachability::withHostName("im.example.com");
    monitor->startNotifier();
    EXPECT_TRUE(posted.empty()) << "the starting status is not a change";

    // The clock stands still during these three calls, yet both 0 and 2 are expected. Each change
    // must therefore be noticed at its own call: a later poll would see only the last status. The
    // repeated NotReachable adds nothing.
    Reachability::setStatusOverride(NetworkStatus::NotReachable);
    Reachability::setStatusOverride(NetworkStatus::NotReachable);
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWWAN);
    clock->runFor(10);

    EXPECT_EQ(posted, (std::vector<int> { 0, 2 }));
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], monitor);

    monitor->stopNotifier();
    EXPECT_FALSE(monitor->isNotifying());
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    clock->runFor(10);
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(ReachabilityTest, WithoutTheKernelsWordNotifierPollsOnTheClockUntilStoppedOrGone)
{
    ReachabilityTestApi::setInterfaceWatchAllowed(false);
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    auto monitor = Reachability::forInternetConnection();
    monitor->startNotifier(2.0);
    EXPECT_EQ(clock->pendingCount(), 1u);
    // With an interval of 2 seconds, polls fall at 2, 4 and 6, which leaves the one for 8 pending.
    clock->runFor(7);
    EXPECT_EQ(clock->pendingCount(), 1u);  // re-armed after every poll
    monitor->stopNotifier();
    EXPECT_EQ(clock->pendingCount(), 0u);

    monitor->startNotifier(2.0);
    // Dropping the last reference must cancel the timer. If the pending timer kept the monitor
    // alive, the count would stay at 1.
    monitor.reset();
    EXPECT_EQ(clock->pendingCount(), 0u);
    clock->runFor(10);
    EXPECT_TRUE(posted.empty());
}

// An idle notifier sets no timer: it sleeps until the kernel says that an interface changed,
// then every notifier reads the interfaces once per burst of announcements and posts what
// changed.
TEST_F(ReachabilityTest, NotifierWaitsForTheKernelsWordWithoutATimer)
{
    // Set before the notifiers start, so that Wi-Fi is their starting status and the first step
    // below, again Wi-Fi, posts nothing.
    ReachabilityTestApi::setInterfaceStatus(NetworkStatus::ReachableViaWiFi);
    auto internet = Reachability::forInternetConnection();
    auto wifi = Reachability::forLocalWiFi();
    auto quiet = Reachability::withHostName("im.example.com");
    internet->startNotifier();
    wifi->startNotifier();
    quiet->startNotifier();
    quiet->stopNotifier();
    EXPECT_TRUE(internet->isWatchingInterfaces());
    EXPECT_FALSE(quiet->isWatchingInterfaces());
    EXPECT_EQ(clock->pendingCount(), 0u);
    clock->runFor(600);
    EXPECT_TRUE(posted.empty());

    struct Step {
        NetworkStatus interfaces;
        int announcements;  // in one burst
        std::vector<int> posts;  // internet's, then Wi-Fi's
    };
    // Each step starts from the status the one before it left. Moving to WWAN takes the internet
    // monitor from 1 to 2 and the Wi-Fi monitor from 1 to 0. When the network then goes away, only
    // the internet monitor changes, as the other is already at 0. The return of Wi-Fi changes
    // both.
    for (const Step& step : {
             Step { NetworkStatus::ReachableViaWiFi, 2, {} },
             Step { NetworkStatus::ReachableViaWWAN, 3, { 2, 0 } },
             Step { NetworkStatus::NotReachable, 1, { 0 } },
             Step { NetworkStatus::ReachableViaWiFi, 5, { 1, 1 } },
         }) {
        SCOPED_TRACE(static_cast<int>(step.interfaces));
        posted.clear();
        senders.clear();
        ReachabilityTestApi::setInterfaceStatus(step.interfaces);
        EXPECT_TRUE(posted.empty()) << "read only once the kernel has spoken";
        for (int i = 0; i < step.announcements; ++i)
            ReachabilityTestApi::interfacesChanged();
        // The announcements only schedule the reading; running the clock until idle carries it
        // out, and a burst of five still gives one post per changed monitor.
        clock->runUntilIdle();
        EXPECT_EQ(posted, step.posts);
        for (const auto& sender : senders)
            EXPECT_NE(sender, quiet);
        EXPECT_EQ(clock->pendingCount(), 0u);
    }
}

TEST_F(ReachabilityTest, PollReportsAChangeSeenWithoutANotifier)
{
    auto monitor = Reachability::forInternetConnection();
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    // A poll made by hand posts its first reading here, whereas startNotifier takes the starting
    // status silently.
    EXPECT_EQ(monitor->poll(), NetworkStatus::ReachableViaWiFi);
    Reachability::setStatusOverride(NetworkStatus::NotReachable);
    EXPECT_TRUE(posted.size() == 1u);  // only the first reading: no notifier saw the change
    EXPECT_EQ(monitor->poll(), NetworkStatus::NotReachable);
    EXPECT_EQ(posted, (std::vector<int> { 1, 0 }));
}

}  // namespace
}  // namespace foundation
