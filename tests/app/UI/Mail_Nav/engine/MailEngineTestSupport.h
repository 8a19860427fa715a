// The engine's fixture: a temporary home, user 42 in corp 12, scripted clients, and a record of
// every mail notification posted.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include "tests/app/UI/Mail_Nav/engine/ScriptedMailClients.h"
#include "tests/app/storage/StorageTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mailtest {

inline constexpr const char* kAlice = "alice@orbalt.test";
inline constexpr const char* kBob = "bob@orbalt.test";

inline std::shared_ptr<JTMailAccount> testAccount(const std::string& address)
{
    return JTMailAccount::create(address, "pw-" + address, "imap.orbalt.test", std::nullopt,
        "smtp.orbalt.test", std::nullopt);
}

inline mail::ImapMessage testMessage(std::uint32_t uid, std::uint32_t validity = 7)
{
    mail::ImapMessage m;
    m.uid = uid;
    m.sequenceNumber = uid;
    m.uidValidity = validity;
    m.header.messageID = "m" + std::to_string(uid) + "@orbalt.test";
    m.header.subject = "subject " + std::to_string(uid);
    return m;
}

class MailEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        JTCurrentUserProvider::install(std::make_shared<storagetest::FixedUser>("42", "12"));
        JTMailClientFactory::install(clients());
        MailServiceSettings::current() = MailServiceSettings {};
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, "", [this](const foundation::Notification& n) {
                if (n.name.starts_with("mailCore2"))
                    posted_.push_back(n);
            });
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
    }
    void TearDown() override
    {
        std::weak_ptr<JTMailCore2Manager> released = engine_;
        JTMailCore2Manager::releaseShareInstance();
        engine_.reset();
        // Writes the released engine accepted end, with their notices, before the next test
        // starts: none of them may land among that test's posts.
        (void)foundation::RunLoop::main().runUntil(
            [&] {
                auto engine = released.lock();
                return !engine || engine->closingCount() == 0;
            },
            30);
        settle();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        JTMailClientFactory::install({});
        JTCurrentUserProvider::install(nullptr);
        foundation::Clock::setShared(nullptr);
    }

    // The clients engines of this test use.
    [[nodiscard]] virtual JTMailClientFactory clients() { return scriptedFactory(server_); }

    // The main queue and the background queues (bodies are read and parsed there) until both
    // are idle.
    void settle()
    {
        foundation::RunLoop::main().drain();
        ASSERT_TRUE(clock_->runUntilIdle());
    }

    // Checks the account and settles; the posts of the check are forgotten.
    void login(const std::string& address)
    {
        ASSERT_TRUE(engine_->loginAccount(*testAccount(address)));
        settle();
        ASSERT_TRUE(engine_->hasSession(address));
        posted_.clear();
        server_->calls.clear();
    }

    [[nodiscard]] std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& n : posted_)
            out.push_back(n.name);
        return out;
    }
    [[nodiscard]] const foundation::Notification* last(const std::string& name) const
    {
        for (auto it = posted_.rbegin(); it != posted_.rend(); ++it) {
            if (it->name == name)
                return &*it;
        }
        return nullptr;
    }

    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<ScriptedServer> server_ = std::make_shared<ScriptedServer>();
    std::shared_ptr<JTMailCore2Manager> engine_;
    std::vector<foundation::Notification> posted_;
};

}  // namespace mailtest
