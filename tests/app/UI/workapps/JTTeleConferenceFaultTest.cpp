// Conference screens while the platform goes away: a fault proxy between the app and the
// stand-in refuses every connection, as a server process that died does, and lets them through
// again, as a restarted one does. Polls only log and the next poll after the return recovers;
// a create while the server is away ends in the toast with no loading box left.
#include "app/UI/workapps/JTTeleConferenceListVC.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

namespace conferencetest {
namespace {

class JTTeleConferenceFaultTest : public ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        proxy_ = std::make_unique<faultproxy::FaultProxy>(
            "127.0.0.1", static_cast<std::uint16_t>(server_->port()));
        ASSERT_TRUE(proxy_->start());
    }
    void TearDown() override
    {
        ConferenceUiTest::TearDown();
        proxy_->stop();
    }
    // From now on the app reaches the stand-in through the proxy.
    void throughProxy()
    {
        auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
        const std::string base = "http://127.0.0.1:" + std::to_string(proxy_->port()) + "/";
        set->platformDomainUrl = base;
        set->platformUrl = base + "rizi_za/v1/";
        set->platformOauthUrl = base + "login_sc/oauth/token";
        JTPlatformAPI::setPlatformUrl(set);
    }
    void serverDown()
    {
        proxy_->setRejectNew(true);
        proxy_->cutAll();
    }
    void serverBack() { proxy_->setRejectNew(false); }
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            clock->runFor(1);
            settleNetwork();
        }
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
};

TEST_F(JTTeleConferenceFaultTest, PollsGoOnWhileTheServerIsAwayAndRecoverWhenItIsBack)
{
    signIn();
    const std::string id = serverConference();
    throughProxy();
    auto base = std::make_shared<ui::ViewController>();
    open(base);
    auto screen = JTTeleConferenceVC::create(true, true, nullptr, id);
    nav->pushViewController(screen, false);
    tick(2);
    ASSERT_EQ(screen->tiles().size(), 2u);
    EXPECT_FALSE(screen->tiles()[0]->inCalling());

    serverDown();
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), "13800000002"));
    tick(6);
    EXPECT_TRUE(screen->isTimerRunning());
    EXPECT_EQ(screen->tiles().size(), 2u) << "failed polls leave the screen as it was";
    EXPECT_FALSE(screen->tiles()[0]->inCalling());
    EXPECT_EQ(screen->ticks(), 8);

    serverBack();
    tick(2);
    EXPECT_TRUE(screen->tiles()[0]->inCalling());
}

TEST_F(JTTeleConferenceFaultTest, CreateWhileTheServerIsAwayEndsInTheToast)
{
    signIn();
    throughProxy();
    auto list = JTTeleConferenceListVC::create();
    open(list);
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    list->instantConference();
    settle();
    // The create reaches the server and waits there; then the server goes away under it.
    server_->holdNextRequests("POST", "teleconfs");
    ASSERT_TRUE(answerPicker(*list, { "13800000002", "13800000003" }));
    ASSERT_TRUE(
        wait([&] { return server_->heldRequestCount() == 1 && list->pendingRequests() == 1; }));
    EXPECT_TRUE(loadingShown());
    serverDown();
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    EXPECT_EQ(toast(), "创建会议已失败");
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(top(), list);
    server_->releaseHeldRequests();
    serverBack();
}

}  // namespace
}  // namespace conferencetest
