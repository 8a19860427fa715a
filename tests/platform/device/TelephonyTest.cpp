/*
 * Checks that a change of radio technology can be read at once but is announced later, on the main
 * queue, and that setting the same value again announces nothing. The fixture's observer logs the
 * value carried by each notification, and the test runs the clock between setting the values and
 * reading the log.
 */
#include "platform/device/Telephony.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace device {
namespace {

class TelephonyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kRadioTechnologyDidChangeNotification, [this](const foundation::Notification& n) {
                // The value comes from the notification, not from telephony: when the queue runs,
                // the current technology is already the last one set.
                announced.push_back(static_cast<int>(n.userInfo.get("technology").longLongValue()));
                onMainQueue.push_back(foundation::DispatchQueue::main()->isCurrent());
            });
    }
    void TearDown() override
    {
        // The observer captures this, so it is removed before the fixture is destroyed.
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        foundation::Clock::setShared(nullptr);
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    Telephony telephony;
    std::vector<int> announced;
    std::vector<bool> onMainQueue;
};

TEST_F(TelephonyTest, ChangesAreAnnouncedOnTheMainQueueAndRepeatsAreNot)
{
    EXPECT_EQ(telephony.currentRadioTechnology(), RadioTechnology::WiFi);
    const std::vector<RadioTechnology> steps
        = { RadioTechnology::Mobile4G, RadioTechnology::Mobile4G, RadioTechnology::Mobile2G,
              RadioTechnology::None, RadioTechnology::MobileUnknown, RadioTechnology::Mobile3G };
    for (RadioTechnology technology : steps) {
        telephony.setRadioTechnology(technology);
        EXPECT_EQ(telephony.currentRadioTechnology(), technology);
    }
    EXPECT_TRUE(announced.empty()) << "announced later, on the main queue";
    ASSERT_TRUE(clock->runUntilIdle());
    // Six steps give five announcements, because the second Mobile4G changes nothing.
    EXPECT_EQ(announced,
        (std::vector<int> { static_cast<int>(RadioTechnology::Mobile4G),
            static_cast<int>(RadioTechnology::Mobile2G), static_cast<int>(RadioTechnology::None),
            static_cast<int>(RadioTechnology::MobileUnknown),
            static_cast<int>(RadioTechnology::Mobile3G) }));
    for (bool onMain : onMainQueue)
        EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace device
