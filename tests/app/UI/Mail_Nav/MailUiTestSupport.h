// The mail screens driven headless: a temporary app home, 张伟 (10001) signed in to corp 1001
// as the app signs him in, a key window at 375 x 667 on the virtual clock, a record of every
// mail notification, and helpers to store accounts and wait for the engine's answers.
//
// MailUiTest runs the engine over the screen fixture's clients (no server: checks pass and
// every server request fails as offline, or per mailfixture::Server). MailUiDovecotTest runs
// it against Dovecot and the SMTP stand-in on loopback (users alice, bob, carol and dave with
// Dovecot's password): network completions are awaited on the main run loop, time-outs stay on
// the test clock.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include "tests/support/DovecotServer.h"
#include "tests/support/DovecotSmtp.h"
#include "tests/support/MailSessionThreads.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"
#include "testservers/smtp/SmtpServer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mailuitest {

inline constexpr const char* kUserID = mailfixture::kUserID;
inline constexpr const char* kCorp = mailfixture::kCorp;

class MailUiTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        setNetwork(true);
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTUserInfoManager::installProviders();
        signIn(kCorp);
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install(clients());
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, "", [this](const foundation::Notification& n) {
                if (n.name.starts_with("mailCore2"))
                    posted_.push_back(n);
            });
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
    }
    void TearDown() override
    {
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        // Transitions still animating hold their screens until they end.
        clock_->runFor(1.0);
        settle();
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        ui::Application::reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        JTMailClientFactory::install({});
        MailServiceSettings::current() = MailServiceSettings {};
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        JTContactsDatabase::installAvatarCacheProvider(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::Clock::setShared(nullptr);
    }

    // What the network monitors report (the servers stay on loopback either way).
    static void setNetwork(bool up)
    {
        foundation::Reachability::setStatusOverride(up ? foundation::NetworkStatus::ReachableViaWiFi
                                                       : foundation::NetworkStatus::NotReachable);
    }

    // The clients engines made in this test use.
    [[nodiscard]] virtual JTMailClientFactory clients()
    {
        return mailfixture::clientFactory(mailfixture::Server::Cache);
    }

    // 张伟 in `corp` (a switch only changes the corp, as the profile does).
    static void signIn(const std::string& corp)
    {
        JTProfile::shareInstance()->setCorpID(foundation::Value(corp));
        if (JTUserInfoManager::shareInstance()->getUID() != kUserID) {
            auto record = std::make_shared<JTUserInfo>();
            record->userID = kUserID;
            record->name = "张伟";
            record->phone = "13800000001";
            JTUserInfoManager::shareInstance()->setUserInfo(record);
        }
    }

    // The engine of the signed-in pair.
    [[nodiscard]] static std::shared_ptr<JTMailCore2Manager> engine()
    {
        return JTMailCore2Manager::shareDefaultInstance();
    }
    // Stores an account of the current pair without a check (as an earlier run left it).
    static void storeAccount(const std::string& address, const std::string& password, bool current,
        const std::string& corp = kCorp)
    {
        auto list = JTMailAccountList::load(kUserID, corp);
        ASSERT_TRUE(list);
        auto account = JTMailAccount::create(
            address, password, "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
        ASSERT_TRUE(list->store(*account, current));
    }

    // Queued work and due timers of the virtual clock, until neither has anything left.
    void settle()
    {
        foundation::RunLoop::main().drain();
        clock_->runUntilIdle();
        foundation::RunLoop::main().drain();
    }
    // Runs the main loop (network completions come from the sessions' threads) and the virtual
    // clock until `done`, then settles. False when `done` did not come within `seconds` of real
    // time.
    [[nodiscard]] bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        bool ok = foundation::RunLoop::main().runUntil(
            [&] {
                clock_->runUntilIdle();
                return done();
            },
            seconds);
        settle();
        return ok;
    }
    // Waits until `count` notifications named `name` were posted in all since the record was
    // last cleared.
    [[nodiscard]] bool waitForPost(const std::string& name, std::size_t count = 1)
    {
        return waitFor([&] { return postCount(name) >= count; });
    }
    [[nodiscard]] std::size_t postCount(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& p : posted_)
            n += p.name == name ? 1 : 0;
        return n;
    }
    [[nodiscard]] const foundation::Notification* lastPost(const std::string& name) const
    {
        for (auto it = posted_.rbegin(); it != posted_.rend(); ++it) {
            if (it->name == name)
                return &*it;
        }
        return nullptr;
    }

    // What the user sees ----
    // The title and message of the system alert up now; empty when none.
    [[nodiscard]] static std::string alertTitle()
    {
        auto alert = ui::AlertView::current();
        return alert ? alert->title() : std::string();
    }
    [[nodiscard]] static std::string alertMessage()
    {
        auto alert = ui::AlertView::current();
        return alert ? alert->message() : std::string();
    }
    // Taps the alert's button at `index`; false when no alert is up.
    bool dismissAlert(long index = 0)
    {
        auto alert = ui::AlertView::current();
        if (!alert)
            return false;
        alert->dismissWithClickedButtonIndex(index);
        settle();
        return true;
    }
    // The text of the loading box or toast up now; empty when none.
    [[nodiscard]] static std::string boxText()
    {
        auto label = Alert::labelView();
        return label && Alert::isAlertViewShowing() ? ui::drive::textOf(*label) : std::string();
    }

    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<ui::Window> window_;
    std::vector<foundation::Notification> posted_;
};

class MailUiDovecotTest : public MailUiTest {
protected:
    using DovecotServer = testsupport::DovecotServer;

    void SetUp() override
    {
        dovecot_ = DovecotServer::shared();
        ASSERT_TRUE(dovecot_) << DovecotServer::sharedFailure();
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
        MailUiTest::SetUp();
        pointAtServers();
    }
    void TearDown() override
    {
        MailUiTest::TearDown();
        EXPECT_TRUE(testsupport::mailSessionThreadsEnded()) << "a mail session thread still runs";
        smtp_.reset();
        // A test that stopped the server leaves it running for the next one.
        if (dovecot_ && !dovecot_->isRunning()) {
            EXPECT_TRUE(dovecot_->start()) << dovecot_->failure();
        }
    }
    JTMailClientFactory clients() override { return mailLayerClientFactory(); }

    // MailServiceSettings sending every session to the two servers, the test CA trusted.
    void pointAtServers()
    {
        auto& settings = MailServiceSettings::current();
        settings.imapHost
            = MailHostOverride { "127.0.0.1", dovecot_->imapsPort(), mail::ConnectionKind::Tls };
        settings.smtpHost
            = MailHostOverride { "127.0.0.1", smtp_->tlsPort(), mail::ConnectionKind::Tls };
        settings.caFile = dovecot_->caFile();
    }

    [[nodiscard]] static std::string address(const std::string& user)
    {
        return DovecotServer::address(user);
    }
    // Stores `user`'s account with its Dovecot password, unchecked.
    void storeUser(const std::string& user, bool current, const std::string& corp = kCorp)
    {
        storeAccount(address(user), dovecot_->password(user), current, corp);
    }
    // Checks `user`'s account through the engine (stored as current on success); false when
    // the check failed or no answer came.
    [[nodiscard]] bool signInMail(const std::string& user)
    {
        auto account = JTMailAccount::create(address(user), dovecot_->password(user),
            "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
        const std::size_t ok = postCount(mailntf::kLoadAccountSuccess);
        const std::size_t failed = postCount(mailntf::kLoadAccountFail);
        if (!engine()->loginAccount(*account))
            return false;
        if (!waitFor([&] {
                return postCount(mailntf::kLoadAccountSuccess) > ok
                    || postCount(mailntf::kLoadAccountFail) > failed;
            }))
            return false;
        return postCount(mailntf::kLoadAccountSuccess) > ok;
    }
    // A new, empty folder of `user` (deleted first when a test before left one).
    void freshFolder(const std::string& user, const std::string& folder)
    {
        ASSERT_EQ(dovecot_->removeFolder(user, folder), "") << folder;
        ASSERT_TRUE(dovecot_->createFolder(user, folder)) << folder;
    }

    // Saves `data` into `user`'s `folder` seen, and lists it as the mail list would: opening it
    // then stores no flag, so the body fetch is its only traffic.
    mail::ImapMessage listedSeen(
        const std::string& user, const std::string& folder, const std::string& data)
    {
        auto uid = dovecot_->saveMessage(user, folder, data);
        EXPECT_TRUE(uid);
        EXPECT_TRUE(dovecot_->addFlags(user, folder, uid.value_or(0), "\\Seen"));
        const std::size_t before = postCount(mailntf::kFetchMessageSuccess);
        engine()->loadFolderInfo(address(user), folder);
        engine()->loadMessage(address(user), folder, 0, 0);
        EXPECT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, before + 1));
        for (const auto& m : unboxedList<mail::ImapMessage>(
                 lastPost(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey])) {
            if (m.uid == uid.value_or(0))
                return m;
        }
        ADD_FAILURE() << "message " << uid.value_or(0) << " not listed";
        return {};
    }

    DovecotServer* dovecot_ = nullptr;
    std::unique_ptr<smtpserver::SmtpServer> smtp_;
};

}  // namespace mailuitest
