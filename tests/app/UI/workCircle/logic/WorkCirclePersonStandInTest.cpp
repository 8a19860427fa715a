// The notifications' and a person's list models against the platform stand-in on loopback:
// 张伟 in the app, 李娜 and 王强 through the work-circle test client. Their comments, replies
// and likes reach 张伟's two tabs (and notices reach the IM side); a person's moments page by
// tens; a like rolls back when the server is gone; bad answers leave the lists as they were.
#include "app/UI/workCircle/logic/WorkCircleNotificationsModel.h"
#include "app/UI/workCircle/logic/WorkCirclePersonModel.h"

#include "app/api/AFClient.h"
#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"
#include "tests/support/WorkCircleClient.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

#include <mutex>

namespace {

using namespace wctest;
using platformserver::test::WorkCircleClient;
using wire::Json;
using Tab = WorkCircleNotificationsModel::Tab;

// Runs the app's models against a real server over loopback. The app side lives in process-wide
// singletons and defaults, which SetUp fills for user 10001 of corp 1001 and TearDown resets, so
// that one test does not leak into the next.
class WorkCirclePersonStandInTest : public testing::Test {
protected:
    void SetUp() override
    {
        platformserver::ServerOptions options;
        options.seedPath = WORKCIRCLE_TEST_SEED;
        options.schemaPath = WORKCIRCLE_TEST_SCHEMA;
        server_ = std::make_unique<platformserver::PlatformServer>(options);
        std::string error;
        // The server has to run before its baseUrl() is handed to AFClient and to the domainUrl
        // default further down.
        ASSERT_TRUE(server_->start(&error)) << error;
        server_->setNoticeSink([this](const platformserver::Notice& notice) {
            // The same lock guards noticesFor(), so the sink may be called from a thread other
            // than the test's.
            std::lock_guard lock(noticeMutex_);
            notices_.push_back(notice);
        });
        clock_ = std::make_shared<TestClock>();
        foundation::Clock::setShared(clock_);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        workCricleClient::setTransport(nullptr);
        AFClient::releaseAFClient();
        AFClient::setBaseUrl(server_->baseUrl());
        server_->setAccountChallengeEnabled(true);
        workcircle::setToastPresenter([this](const std::string& text) { toasts_.push_back(text); });
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(server_->baseUrl()), "domainUrl");
        JTProfile::shareInstance()->setCorpID(foundation::Value(1001));
        auto user = JTUserInfoManager::shareInstance();
        user->setUID("10001");
        user->setName("张伟");
        user->setPhone("13800000001");
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("13800000001"), "save_login_phone");
        JTCredentialStore::setSavedLoginPassword(std::string("zhangwei-pass1"));
    }
    void TearDown() override
    {
        // Pending work is finished first, while the sink and the toast presenter, which both
        // capture this fixture, are still in place; the server stops last, after they are
        // unhooked.
        settle();
        server_->setNoticeSink(nullptr);
        workcircle::setToastPresenter(nullptr);
        AFClient::setBaseUrl(std::nullopt);
        workCricleClient::forgetSession();
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::Clock::setShared(nullptr);
        server_->stop();
    }

    static bool settle() { return testsupport::settleNetwork(20); }
    // Runs the main run loop until the condition holds, then lets the network settle as well; true
    // needs both. If the condition is not met in time, settle() is not run.
    static bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 20) && settle();
    }
    // Logs a second user in through the test client, outside the app's own session. A failed token
    // is reported but does not end the test.
    WorkCircleClient client(const char* phone, const char* password, int64_t uid)
    {
        WorkCircleClient c(server_->port(), phone, password, uid, 1001);
        EXPECT_TRUE(c.fetchToken());
        return c;
    }
    // 张伟 publishes through the app's client; the moment's id.
    std::string publishOwn(const std::string& text)
    {
        // The callback's result is ignored, so the id is found by looking for the text in the
        // timeline that user 10002 sees. The text must therefore be unique within the test; if
        // nothing matches, the id comes back empty.
        bool done = false;
        FindingInterface::createMoment(text, "[]", {}, [&](const auto&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        auto lina = client("13800000002", "lina-pass2", 10002);
        Json moments = lina.timeline();
        for (std::size_t i = 0; i < moments.size(); ++i) {
            const Json& m = moments[i];
            if (m["content"].asString() == text)
                return std::to_string(m["moment_id"].asInt());
        }
        return {};
    }
    std::size_t noticesFor(int64_t user)
    {
        std::lock_guard lock(noticeMutex_);
        std::size_t n = 0;
        // Each match adds one: the comparisons bind before the &&, and the resulting bool counts
        // as 0 or 1. Notices with other content are left out.
        for (const auto& notice : notices_)
            n += notice.userId == user && notice.content == "工作圈推送";
        return n;
    }
    // Reduces a list to its notify ids, so that two tabs can be compared by what they list and in
    // which order.
    static std::vector<std::string> ids(const NotifyList& list)
    {
        std::vector<std::string> out;
        for (const auto& n : list)
            out.push_back(n->notifyId);
        return out;
    }

    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_;
    std::vector<std::string> toasts_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::mutex noticeMutex_;
    std::vector<platformserver::Notice> notices_;
};

TEST_F(WorkCirclePersonStandInTest, CommentsRepliesAndLikesReachBothTabs)
{
    const std::string moment = publishOwn("张伟的周报");
    ASSERT_FALSE(moment.empty());
    auto lina = client("13800000002", "lina-pass2", 10002);
    auto wang = client("13800000003", "wangqiang-pass3", 10003);
    // The second argument names the moment's owner as user id and corp id joined by an underscore;
    // 1 is the result of success.
    ASSERT_EQ(lina.comment(moment, "10001_1001", "好[微笑]"), 1);
    // comment() gives back only a result, so the comment's id, needed to reply to it, is fetched
    // separately.
    Json comments = lina.get("get_comment.json",
                            "moment_id=" + moment + "&since_id=0&max_id=0&page=1&rows=10")
                        .json()["comments"];
    ASSERT_EQ(comments.size(), 1u);
    const std::string linaComment = std::to_string(comments[0]["comment_id"].asInt());
    // The last argument makes this a reply to that comment instead of a plain comment on the
    // moment.
    ASSERT_EQ(wang.comment(moment, "10001_1001", "同意", linaComment), 1);
    ASSERT_EQ(lina.like(moment, "10001_1001"), 1);
    ASSERT_TRUE(settle());
    // Comment, reply and like make three notices for the moment's owner; the reply also gives one
    // to the author of the comment it answers.
    EXPECT_EQ(noticesFor(10001), 3u);
    EXPECT_EQ(noticesFor(10002), 1u) << "王强's reply to her comment";

    auto model = WorkCircleNotificationsModel::create();
    model->loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return model->pendingRequests() == 0; }));
    const NotifyList& fresh = model->rows(Tab::New);
    ASSERT_EQ(fresh.size(), 3u);
    // Newest first: the like was sent last and stands at the top, the first comment at the bottom.
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(*fresh[0]), "点了赞");
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(*fresh[1]), "回复李娜 : 同意");
    EXPECT_EQ(fresh[1]->comment->userInfo->name, "王强");
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(*fresh[2]), "好[微笑]");
    for (const auto& n : fresh)
        EXPECT_EQ(n->moment->moment_id, moment);

    // Read once, they are the history now; a new comment arrives on the new tab's refresh.
    model->selectTab(Tab::History);
    ASSERT_TRUE(waitFor([&] { return model->pendingRequests() == 0; }));
    // Compared before going back to the New tab, because that tab comes back empty once its rows
    // have been read.
    EXPECT_EQ(ids(model->rows(Tab::History)), ids(fresh));
    model->selectTab(Tab::New);
    ASSERT_TRUE(waitFor([&] { return model->pendingRequests() == 0; }));
    EXPECT_TRUE(model->rows(Tab::New).empty());
    ASSERT_EQ(lina.comment(moment, "10001_1001", "再来一条"), 1);
    ASSERT_TRUE(model->refresh());
    ASSERT_TRUE(waitFor([&] { return model->pendingRequests() == 0; }));
    ASSERT_EQ(model->rows(Tab::New).size(), 1u);
    EXPECT_EQ(model->rows(Tab::New)[0]->comment->content, "再来一条");
    model->selectTab(Tab::History);
    settle();
    // The three read earlier and the one just shown on the New tab, with the latest on top.
    EXPECT_EQ(model->rows(Tab::History).size(), 4u);
    EXPECT_EQ(model->rows(Tab::History)[0]->comment->content, "再来一条");
}

TEST_F(WorkCirclePersonStandInTest, HistoryPagesByTheIdsTheClientShows)
{
    const std::string moment = publishOwn("多评论");
    auto lina = client("13800000002", "lina-pass2", 10002);
    // Thirteen is one full page of ten and a rest of three, so the second load has to continue
    // exactly where the first stopped: a gap or a repeat would change the total of 13.
    for (int i = 0; i < 13; ++i)
        ASSERT_EQ(lina.comment(moment, "10001_1001", "评论" + std::to_string(i)), 1);
    auto model = WorkCircleNotificationsModel::create();
    model->loadFirstPage();
    ASSERT_TRUE(waitFor([&] { return model->pendingRequests() == 0; }));
    ASSERT_EQ(model->rows(Tab::New).size(), 10u);
    ASSERT_TRUE(model->loadMore());
    ASSERT_TRUE(waitFor([&] { return model->pendingRequests() == 0; }));
    ASSERT_EQ(model->rows(Tab::New).size(), 13u);
    // The ends show the order across both pages: the last comment written is first, the first one
    // written is last.
    EXPECT_EQ(model->rows(Tab::New).front()->comment->content, "评论12");
    EXPECT_EQ(model->rows(Tab::New).back()->comment->content, "评论0");
}

TEST_F(WorkCirclePersonStandInTest, APersonsMomentsPageByTensAndALikeRollsBackWhenTheServerIsGone)
{
    auto lina = client("13800000002", "lina-pass2", 10002);
    // Twelve moments give a full first page of ten, which leaves the end open, and a second page
    // of two, which is short and brings the marker.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(lina.publish("李娜" + std::to_string(i)));
    auto model = WorkCirclePersonModel::create("10002");
    std::vector<std::string> messages;
    // Only the message callback is set, so the model has to get through its loads and likes with
    // the others left empty.
    WorkCirclePersonModel::Listener listener;
    listener.showMessage = [&](const std::string& m) { messages.push_back(m); };
    model->setListener(listener);
    ASSERT_TRUE(model->loadFirstPage());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    ASSERT_EQ(model->rows().size(), 10u);
    EXPECT_FALSE(model->showsEndMarker());
    ASSERT_TRUE(model->loadMore());
    ASSERT_TRUE(waitFor([&] { return model->pendingListRequests() == 0; }));
    // moments() counts only real moments, while rows() also holds the marker; that is why the
    // oldest moment is checked through one and the marker's text through the other.
    ASSERT_EQ(model->moments().size(), 12u);
    EXPECT_TRUE(model->showsEndMarker());
    EXPECT_EQ(model->moments().back()->content, "李娜0");
    EXPECT_EQ(model->rows().back()->content, "没有更早的了");

    auto moment = model->moments().front();
    ASSERT_TRUE(model->like(moment, true));
    ASSERT_TRUE(waitFor([&] { return !model->isLikePending(moment); }));
    EXPECT_TRUE(moment->liked);
    // Read back through the other user's client, so it proves that the like reached the server and
    // not just the local record.
    EXPECT_EQ(lina.timeline()[0]["like_num"].asInt(), 1);

    // Nothing listens there any more.
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("http://127.0.0.1:1/"), "domainUrl");
    // The model was made before domainUrl changed, so this works only because the address is taken
    // from the default again for the request.
    ASSERT_TRUE(model->like(moment, false));
    // The count falls from 1 to 0 at once; when the connection fails, it and the flag return to
    // the state the server last confirmed.
    EXPECT_EQ(moment->like_num, 0);
    ASSERT_TRUE(waitFor([&] { return !model->isLikePending(moment); }));
    EXPECT_TRUE(moment->liked);
    EXPECT_EQ(moment->like_num, 1);
    // The one message belongs to the failed request; the like that succeeded gave none.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WorkCirclePersonStandInTest, BadAnswersLeaveTheListsAsTheyWereOrDrawSafely)
{
    const std::string moment = publishOwn("原来的");
    auto lina = client("13800000002", "lina-pass2", 10002);
    ASSERT_EQ(lina.comment(moment, "10001_1001", "在"), 1);
    ASSERT_TRUE(lina.publish("李娜的"));
    auto notifications = WorkCircleNotificationsModel::create();
    notifications->loadFirstPage();
    auto person = WorkCirclePersonModel::create("10002");
    ASSERT_TRUE(person->loadFirstPage());
    // Both models load side by side, so the wait covers both before the lists are recorded.
    ASSERT_TRUE(waitFor([&] {
        return notifications->pendingRequests() == 0 && person->pendingListRequests() == 0;
    }));
    // Kept by value, so later changes to the models' own lists do not alter what they are compared
    // with.
    const NotifyList shownNotes = notifications->rows(Tab::New);
    const EcircleMomentList shownMoments = person->rows();
    ASSERT_EQ(shownNotes.size(), 1u);
    ASSERT_EQ(shownMoments.size(), 2u);  // the moment and the end marker

    const std::string longName(200, 'N');
    // The route selects both the answer to replace and the model to refresh.
    struct Case {
        const char* name;
        const char* route;  // "notify" or "person"
        int status;
        std::string body;
    };
    // The first four answers are unusable as a whole: no JSON, an error page, or the wrong type
    // where a list belongs. The last three parse and report success, but their entries have an
    // unknown type or lack the parts their type needs, so none may become a row.
    for (const Case& c :
        {
            Case { "NotJson", "notify", 200, "not json" },
            Case { "Html502", "person", 502, "<html>502</html>" },
            Case {
                "ListAnObject", "notify", 200, R"({"result":1,"notifyList":{"notify_type":1}})" },
            Case { "MomentsAString", "person", 200, R"({"result":1,"moments":"x"})" },
            Case { "TypeFive", "notify", 200,
                R"({"result":1,"notifyList":[{"notify_type":5,"moment":{"moment_id":9}}]})" },
            Case { "WithoutParts", "notify", 200,
                R"({"result":1,"notifyList":[{"notify_type":1},{"notify_type":4}]})" },
            Case { "ReplyUserinfoNull", "notify", 200,
                R"({"result":1,"notifyList":[{"notify_type":2,"comment":{"comment_id":"x"},"reply_comment":null}]})" },
        }) {
        SCOPED_TRACE(c.name);
        const bool notify = std::string(c.route) == "notify";
        // Set before the refresh, so that the request about to be sent meets the bad answer.
        server_->overrideWorkCircleAnswers(
            notify ? "get_notify.json" : "get_user_timeline.json", c.status, c.body);
        if (notify)
            ASSERT_TRUE(notifications->refresh());
        else
            ASSERT_TRUE(person->pullToRefresh());
        // Only one model was refreshed, but both are compared afterwards, so a bad answer for one
        // must not disturb the other either.
        ASSERT_TRUE(waitFor([&] {
            return notifications->pendingRequests() == 0 && person->pendingListRequests() == 0;
        }));
        EXPECT_EQ(notifications->rows(Tab::New), shownNotes);
        EXPECT_EQ(person->rows(), shownMoments);
    }

    // Safe drawing of what is kept: long names, right-to-left text, hostile links, no
    // picture but http(s), persons never null.
    server_->overrideWorkCircleAnswers("get_notify.json", 200,
        R"j({"result":1,"notifyList":[{"notify_type":2,"moment":{"moment_id":9,"content":"\u202Eabc javascript:alert(1)","img":"[{\"real_link\":\"file:///etc/passwd\",\"small_link\":\"file:///etc/passwd\"}]","userinfo":null},"comment":{"comment_id":900,"content":"تجربة","userinfo":{"name":")j"
            + longName + R"("}},"replyUserinfo":null}]})");
    // The raw string set above uses the delimiter j because its content has a closing parenthesis
    // followed by a quote, which would end a plain raw literal early.
    ASSERT_TRUE(notifications->refresh());
    ASSERT_TRUE(waitFor([&] { return notifications->pendingRequests() == 0; }));
    // Unlike the cases before, this entry has its parts and is kept: it joins the one row already
    // there and, being new, stands in front.
    ASSERT_EQ(notifications->rows(Tab::New).size(), 2u);
    const notifyModel& safe = *notifications->rows(Tab::New).front();
    // For this reply entry the id is that of its comment, 900, and not the moment's 9.
    EXPECT_EQ(safe.notifyId, "900");
    // The answer had null for this user, yet the model supplies an object, so drawing code can
    // read a name without checking.
    ASSERT_TRUE(safe.moment && safe.moment->userInfo);
    // The picture list came as JSON inside a string, with file links only; none of them becomes a
    // picture.
    EXPECT_TRUE(safe.moment->pictures().empty());
    // The name keeps its full 200 characters; shortening it is not done here.
    EXPECT_EQ(safe.comment->userInfo->name, longName);
    // With no user to reply to, the name's place between the verb and the colon stays empty, where
    // the earlier test has a name.
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(safe), "回复 : تجربة");
}

}  // namespace
