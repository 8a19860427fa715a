// The moment detail's list model against the platform stand-in on loopback, 张伟 in the app
// and 李娜 through the test client: comments and replies with the notifications and IM notices
// they cause, an answered comment or a moment deleted meanwhile, the own moment's deletion, the
// link cut while a comment is sent, and the server gone while the lists load.
#include "app/UI/workCircle/logic/WorkCircleDetailModel.h"

#include "app/api/AFClient.h"
#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"
#include "tests/support/WorkCircleClient.h"
#include "testservers/platform/PlatformServer.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <mutex>

namespace {

using List = WorkCircleDetailModel::List;
using platformserver::test::WorkCircleClient;
using wire::Json;

// The app's account, base URL and clock live in process-wide state. SetUp points them at this
// test's server and TearDown resets the overrides, so a test that changes more of that state must
// undo it too. Answers arrive through the main run loop: wait with idle() or waitFor() before
// reading what the listener recorded.
class WorkCircleDetailStandInTest : public testing::Test {
protected:
    void SetUp() override
    {
        platformserver::ServerOptions options;
        options.seedPath = WORKCIRCLE_TEST_SEED;
        options.schemaPath = WORKCIRCLE_TEST_SCHEMA;
        server_ = std::make_unique<platformserver::PlatformServer>(options);
        // A fatal assertion ends SetUp at once. googletest then skips the test body but still runs
        // TearDown, which may meet a half-built fixture.
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        // The sink captures nothing and writes to static members under the mutex, so it depends on
        // neither the calling thread nor the fixture's lifetime.
        server_->setNoticeSink([](const platformserver::Notice& notice) {
            std::lock_guard lock(detailNoticeMutex_);
            detailNotices_.push_back(notice);
        });
        clock_ = std::make_shared<TestClock>();
        foundation::Clock::setShared(clock_);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        // Null takes away a fixture transport, so the requests really travel to server_.
        workCricleClient::setTransport(nullptr);
        AFClient::releaseAFClient();
        AFClient::setBaseUrl(server_->baseUrl());
        server_->setAccountChallengeEnabled(true);
        workcircle::setToastPresenter([](const std::string&) {});
        // The server's address is set twice, in AFClient and in this default. The work circle's
        // requests follow "domainUrl", which is why the cut-off test redirects only this one.
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(server_->baseUrl()), "domainUrl");
        // Corp 1001 and uid 10001 together make the owner_id "10001_1001" that the deletion test
        // expects of the app's own moment.
        JTProfile::shareInstance()->setCorpID(foundation::Value(1001));
        auto user = JTUserInfoManager::shareInstance();
        user->setUID("10001");
        user->setName("张伟");
        user->setPhone("13800000001");
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("13800000001"), "save_login_phone");
        JTCredentialStore::setSavedLoginPassword("zhangwei-pass1");
        // The second user is in the same corp. Her uid 10002 is the one every notice in the first
        // test must be addressed to.
        lina_ = std::make_unique<WorkCircleClient>(
            server_->port(), "13800000002", "lina-pass2", 10002, 1001);
        ASSERT_TRUE(lina_->fetchToken());
    }
    void TearDown() override
    {
        // Outstanding answers have to run first: the listeners capture this fixture, and the steps
        // below take away the state those answers use.
        settle();
        workcircle::setToastPresenter(nullptr);
        AFClient::setBaseUrl(std::nullopt);
        workCricleClient::forgetSession();
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::Clock::setShared(nullptr);
        server_->stop();
        // The lock is taken only after stop(). Held across it, it could block a notice still being
        // delivered, and clearing earlier could let a late notice into the next test.
        std::lock_guard lock(detailNoticeMutex_);
        detailNotices_.clear();
    }

    static bool settle() { return testsupport::settleNetwork(20); }
    // Turns the main loop until done() holds, then settles so that work set off by the last
    // callback finishes too. A timeout in the first stage returns false without settling.
    static bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 20) && settle();
    }

    // 李娜's newest moment, as the app would get it from the timeline.
    std::shared_ptr<EcircleMoment> linasMoment(const std::string& text)
    {
        // EXPECT, not ASSERT, because an ASSERT returns without a value and so compiles only in
        // void functions.
        EXPECT_TRUE(lina_->publish(text));
        Json m = lina_->timeline()[0];
        // Only the two ids are filled in. The server sends moment_id as a number, while the app's
        // type holds it as text.
        auto moment = std::make_shared<EcircleMoment>();
        moment->moment_id = std::to_string(m["moment_id"].asInt());
        moment->owner_id = m["owner_id"].asString();
        return moment;
    }
    // A model over `moment` that records what the screen would hear.
    std::shared_ptr<WorkCircleDetailModel> modelFor(const std::shared_ptr<EcircleMoment>& moment)
    {
        auto model = WorkCircleDetailModel::create(
            moment, [](const EcircleMomentDelivery&) { return 60.0; });
        // Every model made in one test reports into the same fixture members, so the counts add up
        // over models. In the deletion test removed_ covers both the refused and the accepted
        // deletion.
        WorkCircleDetailModel::Listener l;
        l.requestEnded = [this](int type) { ended_.push_back(type); };
        l.momentDeleted = [this](const std::string& r) { momentGone_.push_back(r); };
        l.commentDeleted = [this](const std::string& r) { commentGone_.push_back(r); };
        l.commentSent = [this] { ++sent_; };
        l.commentFailed = [this](const WorkCircleDetailModel::Draft& d) { drafts_.push_back(d); };
        l.momentRemoved = [this] { ++removed_; };
        model->setListener(std::move(l));
        return model;
    }
    bool idle(const std::shared_ptr<WorkCircleDetailModel>& model)
    {
        // After a send this also covers the reload of the comments that the send sets off. The
        // tests read comments() straight afterwards and rely on that.
        return waitFor([&] { return model->pendingRequests() == 0; });
    }
    // The comments of `momentId` on the server, as 李娜 reads them.
    Json serverComments(const std::string& momentId)
    {
        // Read through the other account, so the check does not lean on the model's own rows. One
        // page of 10 is asked for, so a test with more comments would not see them all.
        return lina_
            ->get(
                "get_comment.json", "moment_id=" + momentId + "&since_id=0&max_id=0&page=1&rows=10")
            .json()["comments"];
    }
    static std::vector<platformserver::Notice> notices()
    {
        // The return value is copied before the guard is destroyed, so callers can walk their copy
        // without the lock.
        std::lock_guard lock(detailNoticeMutex_);
        return detailNotices_;
    }

    // Declared first, so it exists before SetUp writes user defaults and is destroyed after the
    // server and the client.
    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::unique_ptr<WorkCircleClient> lina_;
    // One entry for each ended request, in order of ending; a loadBoth() adds two.
    std::vector<int> ended_;
    std::vector<std::string> momentGone_, commentGone_;
    std::vector<WorkCircleDetailModel::Draft> drafts_;
    int sent_ = 0, removed_ = 0;
    // Static, so they outlive a single test and are emptied in TearDown. Touch detailNotices_ only
    // with the mutex held.
    static inline std::mutex detailNoticeMutex_;
    static inline std::vector<platformserver::Notice> detailNotices_;
};

TEST_F(WorkCircleDetailStandInTest, CommentsAndRepliesReachTheServerAndNotifyTheOthers)
{
    auto moment = linasMoment("李娜的动态");
    ASSERT_EQ(lina_->comment(moment->moment_id, moment->owner_id, "李娜先说"), 1);
    auto model = modelFor(moment);
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    ASSERT_EQ(model->comments().size(), 1u);
    auto linas = model->comments()[0];
    {
        // Drops whatever the preparation above caused, so the count of three further down covers
        // only the app's own sends.
        std::lock_guard lock(detailNoticeMutex_);
        detailNotices_.clear();
    }

    ASSERT_TRUE(model->sendComment("好[微笑]", nullptr));
    ASSERT_TRUE(idle(model));
    // linas was taken before the first send reloaded the list. The shared pointer keeps the object
    // alive, and its comment still exists on the server, so it can still be answered.
    ASSERT_TRUE(model->sendComment("同意", linas));
    ASSERT_TRUE(idle(model));
    ASSERT_EQ(model->comments().size(), 3u) << "each send loads the comments again";
    // A reply to 张伟's own reply: no notice goes to himself.
    auto own = model->comments()[0];
    // Comments come newest first, so the reply just sent is at index 0. The check makes sure the
    // next send really answers the user's own comment.
    ASSERT_EQ(own->content, "同意");
    ASSERT_TRUE(model->sendComment("补充一句", own));
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(sent_, 3);

    // One comment from the preparation and three sends make four. Newest first, indexes 0 to 2 are
    // the third, second and first send, and index 3 is the other user's comment.
    Json onServer = serverComments(moment->moment_id);
    ASSERT_EQ(onServer.size(), 4u);
    EXPECT_EQ(onServer[0]["content"].asString(), "补充一句");
    EXPECT_EQ(onServer[0]["replyUserinfo"]["name"].asString(), "张伟");
    EXPECT_EQ(onServer[1]["content"].asString(), "同意");
    EXPECT_EQ(onServer[1]["replyUserinfo"]["name"].asString(), "李娜");
    EXPECT_EQ(onServer[2]["content"].asString(), "好[微笑]");
    // A comment sent without a target carries no reply user at all, which sets it apart from a
    // reply.
    EXPECT_TRUE(onServer[2]["replyUserinfo"].isNull());

    // 李娜 hears of the comment (1) and the reply (2), and of the reply on her moment after
    // 张伟 answered himself (3); 张伟 hears nothing of his own.
    auto heard = notices();
    ASSERT_EQ(heard.size(), 3u);
    for (const auto& n : heard) {
        EXPECT_EQ(n.userId, 10002);
        EXPECT_EQ(n.content, "工作圈推送");
    }
    Json notify = lina_->get("get_notify.json", "since_id=0&max_id=0&unread=0&page=1&rows=10")
                      .json()["notifyList"];
    std::vector<int64_t> types;
    for (std::size_t i = 0; i < notify.size(); ++i)
        types.push_back(notify[i]["notify_type"].asInt());
    // Only the set of types matters here, so the order in which the server lists them is sorted
    // away.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int64_t> { 1, 2, 3 }));
}

TEST_F(WorkCircleDetailStandInTest, AReplyToACommentDeletedMeanwhileComesBackAsAComment)
{
    auto moment = linasMoment("李娜的动态");
    ASSERT_EQ(lina_->comment(moment->moment_id, moment->owner_id, "马上删"), 1);
    auto model = modelFor(moment);
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    ASSERT_EQ(model->comments().size(), 1u);
    auto target = model->comments()[0];
    // Deleted behind the model's back: its list still holds the target, so the reply below is
    // really sent and the server has to refuse it.
    Json removed
        = lina_
              ->post("delete_comment.json",
                  { { "comment_id", target->comment_id }, { "moment_id", moment->moment_id } })
              .json();
    ASSERT_EQ(removed["result"].asInt(), 1);

    // True means only that the request went out. The refusal arrives later, through commentDeleted
    // and commentFailed.
    ASSERT_TRUE(model->sendComment("还在吗", target));
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(commentGone_, (std::vector<std::string> { "该评论已被评论者删除" }));
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].text, "还在吗");
    EXPECT_EQ(drafts_[0].replyTo, nullptr) << "the text comes back as a comment on the moment";
    EXPECT_TRUE(model->comments().empty()) << "comments loaded again";
    // The refused reply was not stored as a plain comment either.
    EXPECT_EQ(serverComments(moment->moment_id).size(), 0u);
}

TEST_F(WorkCircleDetailStandInTest, AMomentDeletedWhileItsDetailLoadsIsToldOnce)
{
    auto moment = linasMoment("就删");
    ASSERT_EQ(lina_->deleteMoment(moment->moment_id), 1);
    auto model = modelFor(moment);
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    // Both requests of loadBoth() meet the deleted moment and both end, yet the listener is told
    // of the deletion a single time.
    EXPECT_EQ(momentGone_, (std::vector<std::string> { "该动态已被发布者删除" }));
    EXPECT_EQ(ended_.size(), 2u);
}

TEST_F(WorkCircleDetailStandInTest, OnlyOwnCommentsAndMomentsAreDeleted)
{
    auto linas = linasMoment("李娜的");
    ASSERT_EQ(lina_->comment(linas->moment_id, linas->owner_id, "她的评论"), 1);
    auto model = modelFor(linas);
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    ASSERT_TRUE(model->sendComment("我的评论", nullptr));
    ASSERT_TRUE(idle(model));
    // The own comment is the newer one and sits at index 0, the foreign one at index 1; the
    // deletions below pick by these positions.
    ASSERT_EQ(model->comments().size(), 2u);
    // The stand-in refuses a foreign deletion: nothing changes.
    ASSERT_TRUE(model->deleteComment(model->comments()[1]->comment_id));
    // Both deletions are under way together, and one idle() waits for the two answers. That each
    // call returns true says nothing of the server's verdict.
    ASSERT_TRUE(model->deleteMoment());
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(serverComments(linas->moment_id).size(), 2u);
    EXPECT_EQ(removed_, 0);
    EXPECT_EQ(lina_->timeline().size(), 1u);
    // The own comment goes.
    ASSERT_EQ(model->comments()[0]->content, "我的评论");
    ASSERT_TRUE(model->deleteComment(model->comments()[0]->comment_id));
    ASSERT_TRUE(idle(model));
    ASSERT_EQ(model->comments().size(), 1u);
    EXPECT_EQ(model->comments()[0]->content, "她的评论");

    // 张伟's own moment goes too.
    std::vector<workcircle::Outcome> made;
    FindingInterface::createMoment("张伟的", "[]", {}, [&](const auto& o) { made.push_back(o); });
    ASSERT_TRUE(waitFor([&] { return !made.empty(); }));
    // The moment just created is the newest, hence entry 0. The owner check below guards against
    // picking the other user's moment.
    Json mine = lina_->timeline()[0];
    auto own = std::make_shared<EcircleMoment>();
    own->moment_id = std::to_string(mine["moment_id"].asInt());
    own->owner_id = mine["owner_id"].asString();
    ASSERT_EQ(own->owner_id, "10001_1001");
    auto ownModel = modelFor(own);
    ASSERT_TRUE(ownModel->deleteMoment());
    ASSERT_TRUE(idle(ownModel));
    // The one removal comes from ownModel; the refused deletion above added none. The other user's
    // moment is the one left in the timeline.
    EXPECT_EQ(removed_, 1);
    EXPECT_EQ(lina_->timeline().size(), 1u);
}

TEST_F(WorkCircleDetailStandInTest, ACommentCutOffComesBackAndOneSendMakesOneComment)
{
    auto moment = linasMoment("李娜的动态");
    auto model = modelFor(moment);
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    // The proxy comes in only after the lists have loaded directly, so the send is the first
    // request to meet the fault.
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    proxy.setMode(faultproxy::Mode::BlackHole);
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("http://127.0.0.1:" + std::to_string(proxy.port()) + "/"), "domainUrl");
    ASSERT_TRUE(model->sendComment("断网时写的", nullptr));
    // Wait until the send has reached the proxy; cutting before that would leave no connection to
    // break.
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return proxy.connectionCount() > 0; }, 10));
    proxy.cutAll();
    ASSERT_TRUE(idle(model));
    // The failed send hands back its text once and does not count as sent.
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].text, "断网时写的");
    EXPECT_EQ(sent_, 0);

    // The link is back: the text the bar got back is sent once.
    proxy.setMode(faultproxy::Mode::Pass);
    // "domainUrl" still names the proxy, which now passes traffic on, so the same route works
    // again without another change of address.
    ASSERT_TRUE(model->sendComment(drafts_[0].text, drafts_[0].replyTo));
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(sent_, 1);
    Json onServer = serverComments(moment->moment_id);
    // Exactly one comment: the attempt that was cut left nothing on the server, and the second was
    // not doubled.
    ASSERT_EQ(onServer.size(), 1u);
    EXPECT_EQ(onServer[0]["content"].asString(), "断网时写的");
    ASSERT_EQ(model->comments().size(), 1u);
}

TEST_F(WorkCircleDetailStandInTest, AServerGoneWhileTheListsLoadEndsThemAndKeepsTheRows)
{
    auto moment = linasMoment("李娜的动态");
    ASSERT_EQ(lina_->comment(moment->moment_id, moment->owner_id, "第一条"), 1);
    auto model = modelFor(moment);
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    ASSERT_EQ(model->comments().size(), 1u);
    // Forget the two endings of the successful load, so that the 2 checked below belongs to the
    // failed one.
    ended_.clear();
    // TearDown calls stop() again, so stopping a server that is already stopped has to stay
    // possible.
    server_->stop();
    model->loadBoth();
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(ended_.size(), 2u) << "the loading box goes";
    EXPECT_EQ(model->comments().size(), 1u);
    // A connection that fails must not be taken for a deleted moment, which would be reported to
    // the screen as gone.
    EXPECT_TRUE(momentGone_.empty());
}

}  // namespace
