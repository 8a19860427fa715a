/*
 * Checks that the proximity state follows the sensor only while monitoring is enabled, and that a
 * notification goes out for each change of that state, not for each sensor call. The fixture
 * observes the notification and logs the state it reads at that moment. The test runs the clock
 * until idle before it looks at the log.
 */
#include "platform/device/ProximitySensor.h"

#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace device {
namespace {

class ProximitySensorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        ProximitySensor::resetShared();
        foundation::NotificationCenter::defaultCenter().addObserver(this,
            UIDeviceProximityStateDidChangeNotification, [this](const foundation::Notification&) {
                states.push_back(sensor->proximityState());
            });
    }
    void TearDown() override
    {
        // The observer captures this, so it must go before the fixture does.
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        ProximitySensor::resetShared();
        foundation::Clock::setShared(nullptr);
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<ProximitySensor> sensor = ProximitySensor::shared();
    std::vector<bool> states;  // proximityState() at each notification
};

TEST_F(ProximitySensorTest, StateChangesAreSeenOnlyWhileMonitoring)
{
    sensor->setSensorNear(true);
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_FALSE(sensor->proximityState()) << "monitoring is off";
    EXPECT_TRUE(states.empty());

    sensor->setProximityMonitoringEnabled(true);  // already near: the state changes now
    sensor->setSensorNear(true);  // no change
    sensor->setSensorNear(false);
    sensor->setSensorNear(true);
    sensor->setProximityMonitoringEnabled(false);  // the state drops with monitoring
    ASSERT_TRUE(clock->runUntilIdle());
    // Enabling gives true, the repeated near nothing, then false, true, and disabling gives false:
    // four changes.
    EXPECT_EQ(states.size(), 4u);
    EXPECT_TRUE(sensor->isProximityMonitoringEnabled() == false);
    EXPECT_FALSE(sensor->proximityState());
}

}  // namespace
}  // namespace device
