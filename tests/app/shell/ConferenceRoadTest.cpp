// Phone conferences from the launch: 张伟 in the app on the messages tab; the platform
// stand-in's conference server side sends its "teleconf" notices to each member's IM account on
// the IM stand-in. As a member of 李娜's conference: "+" → "电话会议" opens the conference list;
// a pick-up brings the call-in screen over the conversation list, a second pick-up reaches the
// same screen, the end reaches it too (ending is the host's: nothing is sent), and once "缩小"
// closed it the "+" menu opens the list again. As the host of an instant conference started
// from that list: a member's pick-up reaches his running screen, and the end takes it away.
#include "app/service/JTConferenceNotifications.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainNavigationController.h"

#include "app/UI/contacts/PXContactPickState.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionFunctionView.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/workapps/JTTeleConferenceListVC.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceViewController.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/ApiClient.h"
#include "testservers/platform/NoticeLink.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace shelltest {
namespace {

const char* kMembers = R"([{"name":"李娜","phone":"13800000002","email":"","sms":""},)"
                       R"({"name":"张伟","phone":"13800000001","email":"","sms":""},)"
                       R"({"name":"王强","phone":"13800000003","email":"","sms":""}])";

// The test's picks come with their records made.
class MadeRecords : public PXContactPickState::RecordMaker {
public:
    void makeRecords(std::span<PXContactPickState::Pick* const>) const override { }
};

class ConferenceRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
        installImServices();
        installConversationNeighbours();
        // The conference server's notices go to each member's IM account as system notices.
        server_->setNoticeSink([](const platformserver::Notice& n) {
            (void)imServer().sendNotice(platformserver::noticeNode(n, kImKey),
                imserver::NoticeKind::System, n.title, n.content);
        });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        server_->setNoticeSink(nullptr);
        app_.reset();
        JTConversationNeighbours::install(nullptr);
        ShellRoutingTest::TearDown();
    }

    // 张伟 launched and signed in, on the messages tab with his IM connection up.
    void openMessages()
    {
        ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));
        ASSERT_NO_FATAL_FAILURE(showMessagesList(tabs_, list_));
        ASSERT_TRUE(settleNetwork());
    }

    // "+" and then "电话会议", as the finger does.
    void plusThenConference()
    {
        auto plus = list_->rightBarButton();
        ASSERT_TRUE(plus);
        ASSERT_TRUE(ui::drive::tap(*plus));
        clock->runFor(1);
        auto menu = list_->sessionFunctionView();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->teleconferenceBtn()) << "the corp's switch shows the conference item";
        ASSERT_TRUE(ui::drive::tap(*menu->teleconferenceBtn()));
        clock->runFor(1);
    }

    // The people picker `presenter` shows, finished with the colleagues of `phones`; false when
    // none is up or it refused to finish.
    static bool answerPicker(ui::ViewController& presenter, const std::vector<std::string>& phones)
    {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
            presenter.presentedViewController());
        auto root = nav ? std::dynamic_pointer_cast<PXContactRootVC>(nav->viewControllers().front())
                        : nullptr;
        auto store = JTContactsDatabase::create();
        if (!root || !root->pickState() || !store)
            return false;
        for (const auto& phone : phones) {
            auto contact = store->getLocalContacterWithPhoneNum(phone);
            if (!contact)
                return false;
            PXContactPickState::Pick pick;
            pick.contacterID = contact->contacterID;
            pick.name = contact->name;
            pick.phone = contact->phone;
            pick.visible = true;
            pick.person = PXContactUIModel::modelWithJTContacter(*contact);
            pick.entry = contact;
            root->pickState()->add(std::move(pick), std::make_shared<MadeRecords>());
        }
        return root->pickState()->finish();
    }

    // The screen the conversation list presents, inside its navigation controller.
    template <class T> std::shared_ptr<T> presented() const
    {
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(list_->presentedViewController());
        return nav ? std::dynamic_pointer_cast<T>(nav->viewControllers().front()) : nullptr;
    }

    // Requests of `method` recorded whose path holds `fragment`, and how many were refused.
    [[nodiscard]] std::pair<long, long> requests(
        const std::string& method, const std::string& fragment) const
    {
        long all = 0, refused = 0;
        for (const auto& r : server_->recordedRequests())
            if (r.method == method && r.path.find(fragment) != std::string::npos) {
                ++all;
                refused += r.status >= 400;
            }
        return { all, refused };
    }

    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<RXMainTabBarVC> tabs_;
    std::shared_ptr<JTSessionListVC> list_;
    int pickUps_ = 0, ends_ = 0;  // the engine's conference notifications heard
};

TEST_F(ConferenceRoadTest, PlusOpensTheListAndTheServersCallsReachTheConversationList)
{
    ASSERT_NO_FATAL_FAILURE(openMessages());
    platformserver::test::ApiClient li
        = platformserver::test::signedInClient(server_->port(), kLiPhone, kLiPassword);
    ASSERT_FALSE(li.token.empty());

    // 李娜 booked a conference with 张伟 for later: his list shows it.
    auto booked = li.post("teleconfs",
        { { "members", kMembers }, { "name", "周会" }, { "type", "1" }, { "length", "3600000" },
            { "start_time", std::to_string(server_->nowMs() + 3'600'000) }, { "point", "[]" } });
    ASSERT_EQ(booked.status, 200) << booked.body;
    ASSERT_NO_FATAL_FAILURE(plusThenConference());
    auto conferences = presented<JTTeleConferenceListVC>();
    ASSERT_TRUE(conferences) << "the conference list is presented over the conversation list";
    ASSERT_TRUE(settle([&] { return conferences->pendingRequests() == 0; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(requests("GET", "teleconfs/list/13800000001"), std::make_pair(1L, 0L));
    ASSERT_EQ(conferences->items().size(), 1u);
    EXPECT_EQ(conferences->items()[0].name, "周会");
    ASSERT_TRUE(conferences->leftBarButton());
    ASSERT_TRUE(ui::drive::tap(*conferences->leftBarButton()));
    ASSERT_TRUE(settle([&] { return !list_->presentedViewController(); }));

    // 李娜 starts an instant conference; the conference server calls 张伟 and he picks up.
    auto created = li.post("teleconfs",
        { { "members", kMembers }, { "name", "即时会议" }, { "type", "0" },
            { "length", "18000000" }, { "start_time", std::to_string(server_->nowMs()) } });
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = created.json()["conf_id"].asString();
    ASSERT_EQ(li.post("teleconfs/signin/" + id + "/" + kLiPhone).status, 200);
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), kZhangPhone));
    ASSERT_TRUE(settle([&] { return presented<JTTeleConferenceViewController>() != nullptr; }));
    ASSERT_TRUE(settleNetwork());
    auto callIn = presented<JTTeleConferenceViewController>();
    EXPECT_EQ(callIn->conferenceID(), id);
    EXPECT_TRUE(callIn->isOpen());
    ASSERT_TRUE(callIn->noticeLabel());
    EXPECT_EQ(callIn->noticeLabel()->text(),
        "您将收到来自Orbalt的回拨电话\n接听后等待其他人员加入......");
    EXPECT_EQ(requests("GET", "teleconfs/" + id), std::make_pair(1L, 0L))
        << "the engine read the conference once";

    // 王强 picks up: the same screen hears it, and no second screen comes.
    EXPECT_FALSE(callIn->isMemberIn());
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), "13800000003"));
    ASSERT_TRUE(settle([&] { return callIn->isMemberIn(); }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(presented<JTTeleConferenceViewController>(), callIn);
    EXPECT_EQ(callIn->conferenceID(), id);

    EXPECT_EQ(requests("GET", "teleconfs/" + id), std::make_pair(2L, 0L));

    // The host's line ends it: the engine hands the end to the screen, whose end request is the
    // host's (it needs a conference token 张伟 never got) and is not sent; the engine reads the
    // conference once more, and the screen stays until its user closes it.
    ASSERT_TRUE(server_->conferenceEnd(std::stoll(id)));
    ASSERT_TRUE(settle([&] { return requests("GET", "teleconfs/" + id).first == 3; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(requests("GET", "teleconfs/" + id), std::make_pair(3L, 0L));
    EXPECT_EQ(requests("DELETE", "teleconfs/online/" + id), std::make_pair(0L, 0L));
    EXPECT_EQ(presented<JTTeleConferenceViewController>(), callIn);
    EXPECT_TRUE(callIn->isOpen());

    // "缩小" closes it; the "+" menu opens the list again instead of refusing.
    ASSERT_TRUE(ui::drive::tapButton(*window, "缩小"));
    ASSERT_TRUE(settle([&] { return !list_->presentedViewController(); }));
    EXPECT_FALSE(callIn->isOpen());
    ASSERT_NO_FATAL_FAILURE(plusThenConference());
    EXPECT_TRUE(presented<JTTeleConferenceListVC>());
}

TEST_F(ConferenceRoadTest, AMembersPickUpAndTheEndReachTheHostsRunningScreen)
{
    ASSERT_NO_FATAL_FAILURE(openMessages());
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        this, kMeetingPickUpNtf, [this](const foundation::Notification&) { ++pickUps_; });
    center.addObserver(this, kMeetingEndNtf, [this](const foundation::Notification&) { ++ends_; });

    // "+" → "电话会议" → "即时会议" → 李娜 and 王强 picked → his running screen.
    ASSERT_NO_FATAL_FAILURE(plusThenConference());
    auto conferences = presented<JTTeleConferenceListVC>();
    ASSERT_TRUE(conferences);
    ASSERT_TRUE(settle([&] { return conferences->pendingRequests() == 0; }));
    ASSERT_TRUE(ui::drive::tap(*conferences->instantButton()));
    clock->runFor(1);
    ASSERT_TRUE(answerPicker(*conferences, { kLiPhone, "13800000003" }));
    std::shared_ptr<JTTeleConferenceVC> running;
    ASSERT_TRUE(settle([&] {
        running = std::dynamic_pointer_cast<JTTeleConferenceVC>(
            conferences->navigationController()->topViewController());
        return running != nullptr;
    }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_TRUE(running->isCaller());
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), kConferenceInTag);
    const std::string id = running->conferenceID();
    server_->clearRecordedRequests();

    // 李娜 picks up: the notice reaches his conversation list, whose engine tells the running
    // screen; nothing else opens and nothing is read.
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), kLiPhone));
    ASSERT_TRUE(settle([&] { return pickUps_ >= 1; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(pickUps_, 1);
    EXPECT_EQ(presented<JTTeleConferenceListVC>(), conferences);
    EXPECT_EQ(conferences->navigationController()->topViewController(), running);
    EXPECT_EQ(requests("GET", "teleconfs/" + id), std::make_pair(0L, 0L));

    // The conference server ends it: the running screen goes, and the mark with it.
    ASSERT_TRUE(server_->conferenceEnd(std::stoll(id)));
    ASSERT_TRUE(settle([&] { return ends_ >= 1; }));
    ASSERT_TRUE(settle(
        [&] { return conferences->navigationController()->topViewController() == conferences; }));
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(pickUps_, 1);
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), kConferenceOutTag);
    EXPECT_FALSE(running->isTimerRunning());
}

}  // namespace
}  // namespace shelltest
