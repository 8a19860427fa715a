// The mail roads from launch against Dovecot and the SMTP stand-in: the servers started and named
// to the app as scripts/run names them, the mail tab reached and a mailbox added through the
// provider list as a user types it.
#pragma once

#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailClients.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/Alert.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/DovecotSmtp.h"
#include "tests/support/MailSessionThreads.h"
#include "testservers/smtp/SmtpServer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace shelltest {

class MailDovecotRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The launch makes the app's own router; the fixture's would route every event twice.
        router.reset();
        setMainTabRootMaker(kMailTab, nullptr);
        beforeMailServices();
        dovecot_ = testsupport::DovecotServer::shared();
        ASSERT_TRUE(dovecot_) << testsupport::DovecotServer::sharedFailure();
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
        // Where the app finds its mail servers, as scripts/run tells it.
        ::setenv("ORBALT_MAIL_IMAP_HOST",
            ("127.0.0.1:" + std::to_string(dovecot_->imapsPort())).c_str(), 1);
        ::setenv(
            "ORBALT_MAIL_SMTP_HOST", ("127.0.0.1:" + std::to_string(smtp_->tlsPort())).c_str(), 1);
        ::setenv("ORBALT_MAIL_CA_FILE", dovecot_->caFile().c_str(), 1);
        JTMailCore2Manager::releaseShareInstance();
        installMailServices();
        // The stand-in set, as the hidden server picker leaves it chosen.
        ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformAPI::getPlatformUrl()));
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        clock->runFor(1);
        window->setRootViewController(nullptr);
        app_.reset();
        JTMailCore2Manager::releaseShareInstance();
        foundation::RunLoop::main().drain();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        EXPECT_TRUE(testsupport::mailSessionThreadsEnded()) << "a mail session thread still runs";
        JTMailClientFactory::install({});
        MailServiceSettings::current() = MailServiceSettings {};
        for (const char* name :
            { "ORBALT_MAIL_IMAP_HOST", "ORBALT_MAIL_SMTP_HOST", "ORBALT_MAIL_CA_FILE" })
            ::unsetenv(name);
        afterMailServices();
        ShellRoutingTest::TearDown();
        smtp_.reset();
    }
    // A road's own devices, set before the mail services and put back after them.
    virtual void beforeMailServices() { }
    virtual void afterMailServices() { }

    // Runs the main loop and the virtual clock's due timers until `done`; false after 60 s of
    // real time. The clock does not move, so no time-out of the app's can fire here.
    bool settle(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(
            [&] {
                clock->runUntilIdle();
                window->layoutIfNeeded();
                return done();
            },
            60);
    }
    // Lets transitions end and queued work run.
    void pause(double seconds = 1)
    {
        clock->runFor(seconds);
        foundation::RunLoop::main().drain();
        clock->runUntilIdle();
        window->layoutIfNeeded();
    }
    template <class T> [[nodiscard]] std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(nav_->topViewController());
    }

    // 邮箱 tapped on the tab bar; the mail home, null when it did not show.
    std::shared_ptr<JTMailMainVC> openMailTab(RXMainTabBarVC& tabs)
    {
        auto bar = tabs.tabBar();
        const ui::Rect item = bar->itemFrame(kMailTab);
        ui::drive::tapAt(*window, bar->convertPointTo({ item.midX(), item.midY() }, nullptr));
        pause(0.5);
        nav_ = tabs.mailNavController();
        return nav_ ? std::dynamic_pointer_cast<JTMailMainVC>(nav_->viewControllers().front())
                    : nullptr;
    }
    // The provider list's other-mailbox row, then `user`'s address and password typed and 登录
    // tapped; false when a step's screen or field was missing.
    [[nodiscard]] bool addMailbox(JTMailMainVC& home, const std::string& user)
    {
        if (!ui::drive::tap(*home.addAccountButton()))
            return false;
        pause();
        auto providers = top<JTAddMailAccountVC>();
        if (!providers)
            return false;
        providers->tableView()->layoutIfNeeded();
        auto other = providers->tableView()->cellForRowAtIndexPath({ 0, 4 });
        if (!other || !ui::drive::tap(*other))
            return false;
        pause();
        auto login = top<JTLoginMailVC>();
        return login && ui::drive::tap(*login->accountField())
            && ui::drive::typeText(*window, testsupport::DovecotServer::address(user))
            && ui::drive::tap(*login->passwordField())
            && ui::drive::typeText(*window, dovecot_->password(user))
            && ui::drive::tap(*login->loginButton());
    }

    testsupport::DovecotServer* dovecot_ = nullptr;
    std::unique_ptr<smtpserver::SmtpServer> smtp_;
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<JTMailNavController> nav_;
};

}  // namespace shelltest
