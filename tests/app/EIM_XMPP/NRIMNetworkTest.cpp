// The network watch's types from the reachability monitor (forced) and the device's radio
// access technology (the telephony stand-in), and what its delegates hear, on the TestClock.
#include "app/EIM_XMPP/NRIMNetwork.h"

#include "platform/device/telephony/Telephony.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using device::RadioAccessTechnology;
using foundation::NetworkStatus;

// Keeps the changes as an ordered list of from and to types, so a test can compare the whole
// sequence and notice an extra or missing report.
class Recorder : public NRIMNetworkDelegate {
public:
    void networkBeganActive() override { ++active; }
    void networkDidChangedFrom(std::int64_t from, std::int64_t to) override
    {
        changes.emplace_back(from, to);
    }
    int active = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> changes;
};

class NRIMNetworkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test clock goes in before anything is changed, so that work the next steps put on
        // the shared clock is run by settle().
        foundation::Clock::setShared(clock_);
        foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
        device::Telephony::shared()->setRadioAccessTechnology(RadioAccessTechnology::None);
        // The watch is a shared instance and may still hold the type another test left.
        network_ = NRIMNetwork::sharedInstance();
        settle();
        // Asks for a fresh evaluation directly, so the baseline of 5 does not depend on a change
        // having been announced.
        network_->handleReachabilityStatusChanged();
        ASSERT_EQ(network_->currentNetworkType(), 5);
        // Joins after the baseline is reached, so the recorder does not hear the set-up's own
        // changes.
        network_->addDelegate(recorder_);
    }
    void TearDown() override
    {
        // The recorder leaves first, so it misses the return to Wi-Fi. The shared clock is reset
        // last, because settle() still has to run what that return scheduled on the test clock.
        network_->removeDelegate(recorder_.get());
        foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
        device::Telephony::shared()->setRadioAccessTechnology(RadioAccessTechnology::None);
        settle();
        foundation::Clock::setShared(nullptr);
    }
    void settle() { ASSERT_TRUE(clock_->runUntilIdle()); }
    // The radio first, then the reachability, each announced as the platform announces it.
    void become(NetworkStatus status, RadioAccessTechnology radio)
    {
        // The order matters for the expected changes. Coming from Wi-Fi the new radio alters
        // nothing yet, and the later switch to mobile gives a single change, such as 5 to 4 for
        // LTE. The other way round, the watch could pass through type 1 while the radio was still
        // None.
        device::Telephony::shared()->setRadioAccessTechnology(radio);
        settle();
        foundation::Reachability::setStatusOverride(status);
        settle();
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<NRIMNetwork> network_;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(NRIMNetworkTest, MobileTypeComesFromTheRadioAccessTechnology)
{
    using R = RadioAccessTechnology;
    // The expected type is 0 without a network, 1 on mobile with no radio technology, 2 to 4 by
    // radio, and 5 on Wi-Fi.
    struct Case {
        NetworkStatus status;
        R radio;
        std::int64_t type;
    };
    // LTE alone gives 4, and EDGE and GPRS give 2. The other technologies listed give 3, NR and
    // Other included.
    const Case cases[] = {
        { NetworkStatus::ReachableViaWWAN, R::LTE, 4 },
        { NetworkStatus::ReachableViaWWAN, R::EDGE, 2 },
        { NetworkStatus::ReachableViaWWAN, R::GPRS, 2 },
        { NetworkStatus::ReachableViaWWAN, R::UMTS, 3 },
        { NetworkStatus::ReachableViaWWAN, R::HSPA, 3 },
        { NetworkStatus::ReachableViaWWAN, R::CDMA, 3 },
        { NetworkStatus::ReachableViaWWAN, R::GSM, 3 },
        { NetworkStatus::ReachableViaWWAN, R::NR, 3 },
        { NetworkStatus::ReachableViaWWAN, R::Other, 3 },
        { NetworkStatus::ReachableViaWWAN, R::None, 1 },
        // Without a mobile network the radio does not count.
        { NetworkStatus::NotReachable, R::LTE, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "radio " << static_cast<int>(c.radio) << ", status " << static_cast<int>(c.status));
        // Returns to Wi-Fi so that each case starts from 5, then drops what the return itself
        // reported.
        become(NetworkStatus::ReachableViaWiFi, RadioAccessTechnology::None);
        recorder_->active = 0;
        recorder_->changes.clear();

        become(c.status, c.radio);
        EXPECT_EQ(network_->currentNetworkType(), c.type);
        EXPECT_EQ(recorder_->changes,
            (std::vector<std::pair<std::int64_t, std::int64_t>> { { 5, c.type } }));
        // Losing the network is a change, 5 to 0, but not a beginning of activity.
        EXPECT_EQ(recorder_->active, c.type > 0 ? 1 : 0);
        // Type 1 counts as reachable, yet not as WWAN: with no radio technology this and the three
        // checks below are false.
        EXPECT_EQ(network_->isReachableViaWWAN(), c.type >= 2 && c.type <= 4);
        EXPECT_EQ(network_->isReachableVia4g(), c.type == 4);
        EXPECT_EQ(network_->isReachableVia3g(), c.type == 3);
        EXPECT_EQ(network_->isReachableVia2g(), c.type == 2);
    }
    // Wi-Fi wins over any radio.
    become(NetworkStatus::ReachableViaWiFi, RadioAccessTechnology::LTE);
    EXPECT_EQ(network_->currentNetworkType(), 5);
}

TEST_F(NRIMNetworkTest, ChangeBetweenMobileKindsIsAChangeAndARepeatIsNot)
{
    // Starts from 3 on mobile; the record is then cleared, so the first change expected is 3 to 4.
    become(NetworkStatus::ReachableViaWWAN, RadioAccessTechnology::UMTS);
    ASSERT_EQ(network_->currentNetworkType(), 3);
    recorder_->active = 0;
    recorder_->changes.clear();

    const std::pair<RadioAccessTechnology, std::int64_t> steps[] = {
        { RadioAccessTechnology::LTE, 4 },
        { RadioAccessTechnology::LTE, 4 },  // a repeat: nothing
        { RadioAccessTechnology::HSPA, 3 },
        { RadioAccessTechnology::UMTS, 3 },  // another kind of the same type: nothing
        { RadioAccessTechnology::EDGE, 2 },
        { RadioAccessTechnology::None, 1 },
    };
    for (const auto& [radio, type] : steps) {
        // Moves the radio alone. The status stays on mobile, so the change has to come from the
        // radio's own announcement.
        device::Telephony::shared()->setRadioAccessTechnology(radio);
        settle();
        EXPECT_EQ(network_->currentNetworkType(), type);
    }
    // Six steps give four changes, because LTE to LTE stays at 4 and HSPA to UMTS stays at 3.
    EXPECT_EQ(recorder_->changes,
        (std::vector<std::pair<std::int64_t, std::int64_t>> {
            { 3, 4 }, { 4, 3 }, { 3, 2 }, { 2, 1 } }));
    // Activity is reported again on a change between two reachable types, not just on leaving type
    // 0.
    EXPECT_EQ(recorder_->active, 4);
}

}  // namespace
