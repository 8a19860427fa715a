/*
 * Drives a PushRegistry through registration, token delivery, failure, incoming pushes and
 * settings, and checks what its delegate hears and in which order. The delegate turns each
 * callback into one line of text, so a whole exchange can be compared as a list of strings.
 * Callbacks wait on the main queue until the test clock runs, which is why tests call the registry
 * first, then drain(), then read the events. The last two tests need no clock: they look at the
 * token text and at the shared instance.
 */
#include "platform/device/PushRegistry.h"

#include "platform/foundation/DispatchQueue.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

using foundation::Data;
using foundation::Dictionary;
using foundation::Value;

struct RecordingDelegate : PushRegistryDelegate {
    void didRegisterUserNotificationSettings(unsigned types) override
    {
        record("settings " + std::to_string(types));
    }
    void didRegisterForRemoteNotifications(const Data& token) override
    {
        record("token " + PushRegistry::tokenDescription(token));
    }
    void didFailToRegisterForRemoteNotifications(const foundation::Error& error) override
    {
        record("failed " + error.domain + " " + std::to_string(error.code));
    }
    void didReceiveRemoteNotification(const Dictionary& userInfo) override
    {
        record("push " + userInfo.get("msg").string());
    }
    void record(std::string event)
    {
        events.push_back(std::move(event));
        // The test thread counts as well, because drain() runs the clock from it. A callback made
        // directly on the service thread would record false.
        onMainQueue.push_back(foundation::DispatchQueue::main()->isCurrent()
            || std::this_thread::get_id() == testThread);
    }

    std::thread::id testThread = std::this_thread::get_id();
    std::vector<std::string> events;
    std::vector<bool> onMainQueue;
};

class PushRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        registry.setDelegate(delegate);
    }
    void TearDown() override { foundation::Clock::setShared(nullptr); }

    // Runs the queued callbacks and returns the events since the fixture was made. The list is not
    // cleared between calls, so a second drain() shows the earlier events too.
    std::vector<std::string> drain()
    {
        EXPECT_TRUE(clock->runUntilIdle());
        return delegate->events;
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    PushRegistry registry;
    const Data token { 0xa1, 0xb2, 0xc3, 0xd4, 0x05 };
};

TEST_F(PushRegistryTest, WithoutAPushServiceRegistrationFailsOnTheMainQueue)
{
    registry.registerForRemoteNotifications();
    EXPECT_TRUE(delegate->events.empty()) << "answers are never synchronous";
    EXPECT_EQ(drain(), std::vector<std::string> { "failed PushRegistry 5" });
    EXPECT_FALSE(registry.isRegisteredForRemoteNotifications());
}

TEST_F(PushRegistryTest, TokenFromTheServiceReachesTheDelegateAndIsRedeliveredOnRegistration)
{
    registry.setPushServiceAvailable(true);
    registry.registerForRemoteNotifications();
    // With a service available, the request alone answers nothing; the delegate waits for the
    // token or a failure.
    EXPECT_TRUE(drain().empty());

    registry.deliverDeviceToken(token);
    EXPECT_EQ(drain(), std::vector<std::string> { "token <a1b2c3d4 05>" });
    EXPECT_TRUE(registry.isRegisteredForRemoteNotifications());
    EXPECT_EQ(registry.deviceToken(), token);

    registry.registerForRemoteNotifications();
    // The first token event is still in the list, so two entries mean exactly one redelivery.
    EXPECT_EQ(drain().size(), 2u);
    EXPECT_EQ(delegate->events.back(), "token <a1b2c3d4 05>");
}

TEST_F(PushRegistryTest, EarlyTokenWaitsForTheRequest)
{
    registry.setPushServiceAvailable(true);
    registry.deliverDeviceToken(token);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(registry.isRegisteredForRemoteNotifications());
    registry.registerForRemoteNotifications();
    EXPECT_EQ(drain(), std::vector<std::string> { "token <a1b2c3d4 05>" });
}

TEST_F(PushRegistryTest, FailureForgetsTheToken)
{
    registry.setPushServiceAvailable(true);
    registry.registerForRemoteNotifications();
    registry.deliverDeviceToken(token);
    registry.deliverRegistrationFailure(
        foundation::Error { "aps", 3000, "no valid entitlement", foundation::RetryHint::Never });
    // Both answers were queued before the clock ran, so this also fixes their order. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(drain(), (std::vector<std::string> { "token <a1b2c3d4 05>", "failed aps 3000" }));
    EXPECT_FALSE(registry.deviceToken());
    EXPECT_FALSE(registry.isRegisteredForRemoteNotifications());
}

TEST_F(PushRegistryTest, SettingsAreStoredAndAnswered)
{
    constexpr unsigned kAll
        = kNotificationTypeBadge | kNotificationTypeSound | kNotificationTypeAlert;
    registry.registerUserNotificationSettings(kAll);
    // The three flags together make 7. Badge alone reads back as 1 below, which leaves 6 for sound
    // and alert.
    EXPECT_EQ(registry.currentUserNotificationSettings(), 7u);
    EXPECT_EQ(drain(), std::vector<std::string> { "settings 7" });

    registry.registerForRemoteNotificationTypes(kNotificationTypeBadge);
    EXPECT_EQ(registry.currentUserNotificationSettings(), 1u);
    // This call stores the types and asks for a token as well. No push service was made available,
    // so the last event is the failure.
    EXPECT_EQ(drain().back(), "failed PushRegistry 5");
}

TEST_F(PushRegistryTest, ServiceThreadDeliveriesArriveOnTheMainQueueInOrder)
{
    registry.setPushServiceAvailable(true);
    registry.registerForRemoteNotifications();
    std::thread service([&] {
        registry.deliverDeviceToken(token);
        for (const char* msg : { "one", "two", "three" })
            registry.deliverRemoteNotification(Dictionary { { "msg", Value(msg) } });
    });
    // Joining first means that all four deliveries are queued before the clock runs.
    service.join();
    EXPECT_EQ(drain(),
        (std::vector<std::string> { "token <a1b2c3d4 05>", "push one", "push two", "push three" }));
    for (bool onMain : delegate->onMainQueue)
        EXPECT_TRUE(onMain);
}

TEST_F(PushRegistryTest, DelegateGoneBeforeDeliveryIsSkipped)
{
    std::weak_ptr<RecordingDelegate> watch = delegate;
    registry.deliverRemoteNotification(Dictionary { { "msg", Value("late") } });
    delegate.reset();
    // The fixture held the only strong reference. If the registry or the queued delivery kept the
    // delegate alive, the weak pointer would not have expired.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(clock->runUntilIdle());  // nothing to call; must not crash
}

TEST_F(PushRegistryTest, BadgeNumberIsStored)
{
    EXPECT_EQ(registry.applicationIconBadgeNumber(), 0);
    registry.setApplicationIconBadgeNumber(12);
    EXPECT_EQ(registry.applicationIconBadgeNumber(), 12);
    registry.setApplicationIconBadgeNumber(0);
    EXPECT_EQ(registry.applicationIconBadgeNumber(), 0);
}

TEST(PushRegistryTokenTest, DescriptionGroupsFourBytes)
{
    // Nine bytes split into 4 + 4 + 1: a blank stands between groups, and none follows the last
    // one.
    const std::vector<std::pair<Data, std::string>> cases = {
        { {}, "<>" },
        { { 0x00 }, "<00>" },
        { { 0xde, 0xad, 0xbe, 0xef }, "<deadbeef>" },
        { { 0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04, 0xff }, "<deadbeef 01020304 ff>" },
    };
    for (const auto& [token, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PushRegistry::tokenDescription(token), text);
    }
}

TEST(PushRegistrySharedTest, SharedRegistryIsOneUntilReset)
{
    auto first = PushRegistry::shared();
    EXPECT_EQ(PushRegistry::shared(), first);
    first->setApplicationIconBadgeNumber(3);
    PushRegistry::resetShared();
    // Holding on to first keeps its address taken, so a new registry cannot compare equal by
    // chance.
    EXPECT_NE(PushRegistry::shared(), first);
    EXPECT_EQ(PushRegistry::shared()->applicationIconBadgeNumber(), 0);
}

}  // namespace
}  // namespace device
