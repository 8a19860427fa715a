// Read reports against the stand-in platform: a refused "read" is kept for the signed-in user
// and reaches the server once, when the network returns or after the next login.
#include "app/UI/urgent/JTJMXReadReports.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/urgent/JTJMXReadPopupView.h"
#include "app/api/models/JTSessionInfo.h"

#include "app/account/JTAccountNotifications.h"
#include "tests/app/service/ServiceTestSupport.h"
#include "tests/support/ApiClient.h"
#include "tests/support/Settle.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// Each test starts with one letter from 10001 to 10002, who is signed in and in the corp. jid
// names that letter, and reports counts the notices about it that the server sends out.
class JTJMXReadReportsScenarioTest : public servicetest::ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // Kept reports live in the user defaults and would outlast a test, so they are removed
        // before and after; otherwise a leftover would be sent again here.
        foundation::UserDefaults::standard()->removeObjectForKey(JTJMXReadReports::kDefaultsKey);
        // The counter is atomic because the server need not call the sink on the test's thread.
        // The quotes are part of the search, so only the whole JSON string matches.
        server_->setNoticeSink([this](const platformserver::Notice& n) {
            if (n.content.find("\"im_jimao\"") != std::string::npos)
                ++reports;
        });
        // 张伟 writes to 李娜; she is the one signed in.
        auto zhang = platformserver::test::signedInClient(
            server_->port(), servicetest::kZhangPhone, servicetest::kZhangPassword);
        auto a = zhang.post("corps/1001/msgs/jimao",
            { { "members", R"(["10002"])" }, { "content", R"({"content":"速回","type":"text"})" },
                { "module", "im_jimao" } });
        ASSERT_EQ(a.status, 200) << a.body;
        auto id = a.json()["jid"];
        // The id may come as a string or as a number; it is kept as text because it goes into
        // request paths.
        jid = id.isString() ? id.asString() : std::to_string(id.asInt());
        ASSERT_TRUE(login("13800000002", "lina-pass2").has_value());
        ASSERT_EQ(enterCorp("1001"), std::nullopt);
    }
    void TearDown() override
    {
        // The override is process-wide; clearing it gives the next test the real network status
        // again.
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::UserDefaults::standard()->removeObjectForKey(JTJMXReadReports::kDefaultsKey);
        ServiceTest::TearDown();
    }
    // Reports "read" and waits for the answer; its outcome.
    bool report()
    {
        bool done = false, ok = false;
        JTJMXReadReports::shared().send(jid, "read", [&](bool answer) {
            ok = answer;
            done = true;
        });
        EXPECT_TRUE(wait([&] { return done; }));
        return ok;
    }
    int requestsFor() const
    {
        int n = 0;
        // Refused requests count too. The POST that created the letter doesn't, as its path
        // carries no jid.
        for (const auto& r : server_->recordedRequests())
            n += r.path.find("msgs/jimao/" + jid) != std::string::npos ? 1 : 0;
        return n;
    }
    // The report goes out as a GET, so the refusal is set for that method and this letter's path.
    void refuseOnce() { server_->refuseNextRequests("GET", "msgs/jimao/" + jid); }

    std::string jid;
    std::atomic<int> reports { 0 };
};

TEST_F(JTJMXReadReportsScenarioTest, RefusedReadIsSentAgainWhenTheNetworkReturns)
{
    refuseOnce();
    EXPECT_FALSE(report());
    EXPECT_EQ(JTJMXReadReports::shared().pending(), std::vector<std::string> { jid });
    EXPECT_EQ(reports.load(), 0);

    // Observing has to start before the status changes, or the return of the network would go
    // unheard.
    JTJMXReadReports::shared().startObserving();
    auto monitor = foundation::Reachability::forInternetConnection();
    monitor->startNotifier();
    // Going offline first makes the next line a real change from no network to Wi-Fi, which is
    // what triggers the resend.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    // The kept list empties when the server answers, while the notice arrives on its own path, so
    // each gets its own wait. Settling afterwards gives a second, unwanted report the time to show
    // up before the exact count.
    ASSERT_TRUE(wait([] { return JTJMXReadReports::shared().pending().empty(); }));
    ASSERT_TRUE(wait([&] { return reports.load() >= 1; }));
    EXPECT_TRUE(testsupport::settleNetwork());
    monitor->stopNotifier();
    EXPECT_EQ(reports.load(), 1) << "the creator hears of the reader once";
    auto members = server_->letterMembers(jid);
    ASSERT_TRUE(members);
    EXPECT_EQ(members->read, std::vector<std::string> { "10002" });
    EXPECT_EQ(requestsFor(), 2) << "the refused one and the one that got through";
}

TEST_F(JTJMXReadReportsScenarioTest, RefusedReadIsSentAgainAfterTheNextLogin)
{
    refuseOnce();
    EXPECT_FALSE(report());
    ASSERT_EQ(JTJMXReadReports::shared().pending().size(), 1u);

    JTJMXReadReports::shared().startObserving();
    // Posts the login notification directly; the user is still signed in from the set-up, so the
    // resend has a session to use.
    foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf);
    ASSERT_TRUE(wait([] { return JTJMXReadReports::shared().pending().empty(); }));
    EXPECT_TRUE(testsupport::settleNetwork());
    EXPECT_EQ(reports.load(), 1);
    // Another login with nothing kept sends nothing.
    foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf);
    EXPECT_TRUE(testsupport::settleNetwork());
    // Still the refused request and its one repeat: the second login found an empty list.
    EXPECT_EQ(requestsFor(), 2);
}

TEST_F(JTJMXReadReportsScenarioTest, ReadLaterIsNeverKept)
{
    server_->refuseNextRequests("GET", "msgs/jimao/" + jid);
    bool done = false;
    JTJMXReadReports::shared().send(jid, "read_later", [&](bool) { done = true; });
    ASSERT_TRUE(wait([&] { return done; }));
    // A refused "read_later" is dropped, while a refused "read" would be kept. The refusal is used
    // up by then, so the "read" that follows gets through and makes the single notice.
    EXPECT_TRUE(JTJMXReadReports::shared().pending().empty());
    EXPECT_TRUE(report());
    EXPECT_TRUE(JTJMXReadReports::shared().pending().empty());
    EXPECT_EQ(reports.load(), 1);
}

class ClosedCounter : public JTJMXReadPopupViewDelegate {
public:
    void JMXReadPopupViewClosedWith(
        const std::shared_ptr<JTSessionInfo>&, const JTJMXReadPopup*) override
    {
        ++closed;
    }
    int closed = 0;
};

// "我读过啦" reports first and closes on the answer, whichever it is; a refused report is kept.
TEST_F(JTJMXReadReportsScenarioTest, ReadButtonClosesOnTheAnswerAndKeepsARefusal)
{
    // Both passes report the same letter. The answered one runs first, and clearing the defaults
    // gives each pass an empty list, so the size below speaks for that pass alone.
    for (bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "refused" : "answered");
        foundation::UserDefaults::standard()->removeObjectForKey(JTJMXReadReports::kDefaultsKey);
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto owner = std::make_shared<ClosedCounter>();
        auto m = MessageModel::create();
        m->messageID = refused ? "m-refused" : "m-read";
        m->from = "10001_1001";
        m->attribute = "jimao";
        m->msg = R"({"jid":")" + jid + R"(","content":"{\"content\":\"速回\",\"type\":\"text\"}"})";
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = "10001_1001";
        s->sessionName = "张伟";
        auto popup = JTJMXReadPopupView::create({ 187.5, 222 }, m, s, owner);
        window->addSubview(popup);
        // Set just before the tap, so that the pop-up's own report is the request it hits.
        if (refused)
            refuseOnce();
        popup->readBtnAction(*popup->readBtn());
        popup->readBtnAction(*popup->readBtn());  // a second tap while reporting does nothing
        EXPECT_FALSE(popup->isClosed()) << "closes on the answer, not before";
        ASSERT_TRUE(wait([&] { return popup->isClosed(); }));
        EXPECT_EQ(owner->closed, 1);
        EXPECT_EQ(popup->superviewPtr(), nullptr);
        // The pop-up closes the same way in both passes; the kept list is what tells a refused
        // report from an answered one.
        EXPECT_EQ(JTJMXReadReports::shared().pending().size(), refused ? 1u : 0u);
        // The window and then the application state go before the next pass builds its own key
        // window.
        window.reset();
        ui::Application::reset();
    }
    EXPECT_TRUE(testsupport::settleNetwork());
    EXPECT_EQ(reports.load(), 1) << "only the answered report reached the creator";
}

}  // namespace
