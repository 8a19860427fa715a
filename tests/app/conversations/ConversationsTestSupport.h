// A signed-in user (10001 in corp 1001) on a throw-away home with a virtual clock, and a
// contacts store that knows 10003 as "王五", for the conversation model tests.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace conversationstest {

inline constexpr const char* kUser = "10001";
inline constexpr const char* kCorp = "1001";
inline constexpr const char* kMe = "10001_1001";
inline constexpr const char* kKnown = "10003_1001";  // "王五" in the contacts store
inline constexpr const char* kStranger = "10004_1001";  // not in the contacts store

class FixedUser : public JTCurrentUserProvider {
public:
    [[nodiscard]] std::string userID() const override { return kUser; }
    [[nodiscard]] std::string corpID() const override { return kCorp; }
};

class SignedInTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        JTCurrentUserProvider::install(std::make_shared<FixedUser>());
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        ASSERT_NE(contacts, nullptr);
        auto known = std::make_shared<JTContacter>();
        known->contacterID = "10003";
        known->corpID = 1001;
        known->name = "王五";
        ASSERT_TRUE(contacts->insertItemLocalContactData(known));
        store_ = JTIMSessionDataBaseNew::shareInstance();
        ASSERT_NE(store_, nullptr);
    }
    void TearDown() override
    {
        JTIMSessionDataBaseNew::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        foundation::Clock::setShared(nullptr);
    }

    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<JTIMSessionDataBaseNew> store_;
};

}  // namespace conversationstest
