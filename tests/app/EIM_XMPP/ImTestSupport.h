// A signed-in IM user, a known domain, a fixed time zone, a virtual clock and numbered ids,
// so that stanzas and parsed records come out the same on every run.
#pragma once

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace imtest {

inline constexpr const char* kOwn = "alice_c1";
inline constexpr const char* kKey = "#k1";
inline constexpr const char* kDomain = "orbalt.test";
// 2026-01-01 00:00:00 UTC, 08:00 in Shanghai.
inline constexpr double kNow = 1767225600.0;

class ImFixture : public testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_shared<TestClock>(kNow + 0.9);
        foundation::Clock::setShared(clock_);
        ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
        // A locale whose week-based year differs from the calendar year on 2026-12-31.
        foundation::Locale::setCurrent("en_US");
        NRIMPersonal::releaseShareInstance();
        auto me = NRIMPersonal::shareInstance();
        me->appkey = kKey;
        me->userName = kOwn;
        me->nickName = "Alice";
        me->userPassword = "pw-secret";
        me->phoneNumber = "13800000000";
        ImAddress::setDomain(kDomain);
        ImAddress::setImServerHostName(kDomain);
        nextId_ = 0;
        XmlMessage::setRandomIdSourceForTesting(
            [this] { return "UUID-" + std::to_string(++nextId_); });
    }

    void TearDown() override
    {
        XmlMessage::setRandomIdSourceForTesting(nullptr);
        NRIMPersonal::releaseShareInstance();
        ImAddress::setDomain({});
        ImAddress::setImServerHostName(ImAddress::kDefaultImServerHostName);
        foundation::Clock::setShared(nullptr);
        (void)foundation::TimeZone::setCurrent({});
        foundation::Locale::setCurrent({});
    }

    std::shared_ptr<TestClock> clock_;
    int nextId_ = 0;
};

}  // namespace imtest
