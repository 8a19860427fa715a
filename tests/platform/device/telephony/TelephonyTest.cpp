/*
 * Checks that a new radio technology can be read back at once but is announced later, by a
 * notification on the main queue. The fixture installs a TestClock as the shared clock and records
 * each notification's technology number and whether the main queue was current. The test sets a
 * run of values, finds nothing announced, then drains the queues with runUntilIdle and compares
 * the record.
 */
#include "platform/device/telephony/Telephony.h"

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
                announced.push_back(static_cast<int>(n.userInfo.get("technology").longLongValue()));
                onMainQueue.push_back(foundation::DispatchQueue::main()->isCurrent());
            });
    }
    void TearDown() override
    {
        // The observer's callback captures this, so it has to go before the fixture does.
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
    using T = RadioAccessTechnology;
    EXPECT_EQ(telephony.currentRadioAccessTechnology(), T::None);
    // Seven sets give five announcements: the first None equals the starting value and the second
    // LTE repeats the one before, while None after EDGE is a real change.
    const std::vector<T> steps = { T::None, T::LTE, T::LTE, T::EDGE, T::None, T::Other, T::UMTS };
    for (T technology : steps) {
        telephony.setRadioAccessTechnology(technology);
        EXPECT_EQ(telephony.currentRadioAccessTechnology(), technology);
    }
    EXPECT_TRUE(announced.empty()) << "announced later, on the main queue";
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_EQ(announced,
        (std::vector<int> { static_cast<int>(T::LTE), static_cast<int>(T::EDGE),
            static_cast<int>(T::None), static_cast<int>(T::Other), static_cast<int>(T::UMTS) }));
    for (bool onMain : onMainQueue)
        EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace device
