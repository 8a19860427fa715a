/*
 * Checks how the notifications model fills and merges its two lists, the new one and the history,
 * as pages arrive. A test queues a fixture answer, calls the model, drains the main queue with
 * settle(), and then compares the rows, the recorded listener calls and the cursor fields of the
 * requests. Answers are used up in order, so each must be queued before the drain that delivers
 * it. loadFirst() forgets the listener calls it caused but not its request, so in tests that begin
 * with it request 0 is the first page. The row text is checked at the end without any model.
 */
#include "app/UI/workCircle/logic/WorkCircleNotificationsModel.h"

#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace wctest;
using Indicator = WorkCircleNotificationsModel::Indicator;
using Tab = WorkCircleNotificationsModel::Tab;

// Both lists come from this one endpoint; the "unread" field tells them apart, 0 for the new list
// and 1 for the history.
constexpr const char* kNotify = "get_notify.json";

// A type-9 answer of comment notifications with these comment ids (their notifyIds).
std::string answerOf(const std::vector<int>& ids)
{
    // All entries share moment 7, so only the comment id can tell rows apart. No ids give a
    // successful answer with an empty list.
    std::string out = R"({"result":1,"notifyList":[)";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "")
            + std::string(R"({"notify_type":1,"moment":{"moment_id":7,"img":"[]"},)")
            + R"("comment":{"comment_id":)" + std::to_string(ids[i])
            + R"(,"content":"c","owner_id":"10002_1001"}})";
    return out + "]}";
}

// The value of `name` in a request's query ("(missing)" when absent).
std::string queryField(const std::string& url, const std::string& name)
{
    // The "=" is part of the key, and the comparison starts right after a "?" or "&", so only a
    // whole field name matches: "id" is not found inside "since_id=0".
    std::string key = name + "=";
    for (std::size_t at = url.find('?'); at != std::string::npos; at = url.find('&', at + 1)) {
        if (url.compare(at + 1, key.size(), key) == 0) {
            // For "page" in "?page=1&rows=10", at is 0, the key has 5 characters and end is 7, so
            // 7 - 0 - 1 - 5 = 1 character is taken: "1". The last field has no "&" after it and
            // runs to the end.
            std::size_t end = url.find('&', at + 1);
            return url.substr(at + 1 + key.size(),
                end == std::string::npos ? std::string::npos : end - at - 1 - key.size());
        }
    }
    return "(missing)";
}

class WorkCircleNotificationsModelTest : public WorkCircleLogicTest {
protected:
    void SetUp() override
    {
        // The base class installs the transport and the account first; the model is created on top
        // of them.
        WorkCircleLogicTest::SetUp();
        model_ = WorkCircleNotificationsModel::create();
        WorkCircleNotificationsModel::Listener listener;
        listener.listChanged = [this](Tab tab) { changes_.push_back(tab); };
        listener.stopIndicator = [this](Indicator i) { stops_.push_back(i); };
        model_->setListener(std::move(listener));
    }

    std::vector<std::string> ids(Tab tab) const
    {
        std::vector<std::string> out;
        for (const auto& n : model_->rows(tab))
            out.push_back(n->notifyId);
        return out;
    }
    std::vector<foundation::HttpRequest> sent() const { return transport_->requestsNamed(kNotify); }
    // "since_id max_id unread page rows" of request `i`.
    std::string cursorOf(std::size_t i) const
    {
        // at() throws when fewer requests were sent, so a missing request fails the test instead
        // of reading past the end.
        const std::string url = sent().at(i).url;
        return queryField(url, "since_id") + " " + queryField(url, "max_id") + " "
            + queryField(url, "unread") + " " + queryField(url, "page") + " "
            + queryField(url, "rows");
    }
    // Leaves the model with these rows in the new list and with empty records of listener calls.
    void loadFirst(const std::vector<int>& ids)
    {
        transport_->queueAnswer(kNotify, body(answerOf(ids)));
        model_->loadFirstPage();
        settle();
        stops_.clear();
        changes_.clear();
    }

    std::shared_ptr<WorkCircleNotificationsModel> model_;
    std::vector<Tab> changes_;
    std::vector<Indicator> stops_;
};

TEST_F(WorkCircleNotificationsModelTest, TheFirstPageAsksForTheNewListOnce)
{
    loadFirst({ 4, 3 });
    ASSERT_EQ(sent().size(), 1u);
    // No row is known yet, so both cursors are 0: page 1 of the new list, ten rows.
    EXPECT_EQ(cursorOf(0), "0 0 0 1 10");
    EXPECT_EQ(sent()[0].method, "GET");
    EXPECT_EQ(ids(Tab::New), (std::vector<std::string> { "4", "3" }));
    EXPECT_TRUE(model_->rows(Tab::History).empty());
}

TEST_F(WorkCircleNotificationsModelTest, RefreshPutsNewerAboveAndPagingAppendsOlder)
{
    loadFirst({ 12, 11 });
    transport_->queueAnswer(kNotify, body(answerOf({ 14, 13, 12 })));
    ASSERT_TRUE(model_->refresh());
    settle();
    // The refresh asks for what is newer than the top row, 12. The answer repeats 12, which must
    // stay in the list once.
    EXPECT_EQ(cursorOf(1), "12 0 0 1 10");
    EXPECT_EQ(ids(Tab::New), (std::vector<std::string> { "14", "13", "12", "11" }));
    // An older page repeating a row from anywhere in the list adds only the new ones.
    transport_->queueAnswer(kNotify, body(answerOf({ 13, 10, 9 })));
    ASSERT_TRUE(model_->loadMore());
    settle();
    // Paging goes by max_id, the id of the last row, 11, with page -1 in place of a page number.
    EXPECT_EQ(cursorOf(2), "0 11 0 -1 10");
    EXPECT_EQ(ids(Tab::New), (std::vector<std::string> { "14", "13", "12", "11", "10", "9" }));
    EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::Refresh, Indicator::LoadMore }));
}

TEST_F(WorkCircleNotificationsModelTest, EmptyAndFailedAnswersChangeNothingButStopTheIndicator)
{
    loadFirst({ 2, 1 });
    struct Case {
        const char* name;
        WorkCircleFixtureTransport::Answer answer;
        // Chooses the call and with it the indicator that has to stop: loadMore() when true,
        // refresh() when false.
        bool older;
    };
    for (const Case& c : {
             Case { "EmptyRefresh", body(answerOf({})), false },
             Case { "EmptyOlder", body(answerOf({})), true },
             Case { "Server500", body("oops", 500), false },
             Case { "NotJson", body("not json"), true },
             Case { "ListAnObject", body(R"({"result":1,"notifyList":{"a":1}})"), false },
         }) {
        SCOPED_TRACE(c.name);
        stops_.clear();
        changes_.clear();
        transport_->queueAnswer(kNotify, c.answer);
        // True in each case, because the request does go out; the bad answer shows only after
        // settle(). The rows stay at 2, 1, so the cases can share one model.
        ASSERT_TRUE(c.older ? model_->loadMore() : model_->refresh());
        settle();
        EXPECT_EQ(ids(Tab::New), (std::vector<std::string> { "2", "1" }));
        EXPECT_TRUE(changes_.empty());
        EXPECT_EQ(
            stops_, std::vector<Indicator> { c.older ? Indicator::LoadMore : Indicator::Refresh });
    }
}

TEST_F(WorkCircleNotificationsModelTest, AnEmptyTabRefreshesWithAFirstPageAndDoesNotPage)
{
    loadFirst({});
    EXPECT_TRUE(model_->rows(Tab::New).empty());
    // Without a last row there is no max_id to page from, so nothing is sent. The indicator is
    // stopped all the same, which is the first entry in stops_ below.
    EXPECT_FALSE(model_->loadMore());
    transport_->queueAnswer(kNotify, body(answerOf({ 5 })));
    ASSERT_TRUE(model_->refresh());
    settle();
    ASSERT_EQ(sent().size(), 2u);
    // With no top row the refresh becomes a plain first page, since_id 0.
    EXPECT_EQ(cursorOf(1), "0 0 0 1 10");
    EXPECT_EQ(ids(Tab::New), std::vector<std::string> { "5" });
    EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::LoadMore, Indicator::Refresh }));
}

TEST_F(WorkCircleNotificationsModelTest, HistoryLoadsOnceAndLaterEntriesAddOnlyWhatIsNotThere)
{
    loadFirst({ 8, 7 });
    transport_->queueAnswer(kNotify, body(answerOf({ 6, 5 })));
    model_->selectTab(Tab::History);
    settle();
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(cursorOf(1), "0 0 1 1 10");
    EXPECT_EQ(ids(Tab::History), (std::vector<std::string> { "6", "5" }));

    // Back to the new tab: a first page of the new list; then history again: no request, the
    // new rows in front, and a third entry adds nothing twice.
    transport_->queueAnswer(kNotify, body(answerOf({ 9, 8 })));
    model_->selectTab(Tab::New);
    settle();
    EXPECT_EQ(cursorOf(2), "0 0 0 1 10");
    // Each pass enters the history without a request and returns to the new tab with one.
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        model_->selectTab(Tab::History);
        settle();
        // The 7 is missing because the latest first page, 9 and 8, took the place of 8 and 7 in
        // the new list. The rows now in that list go in front, and the second pass finds them
        // already there.
        EXPECT_EQ(ids(Tab::History), (std::vector<std::string> { "9", "8", "6", "5" }));
        transport_->queueAnswer(kNotify, body(answerOf({ 9, 8 })));
        model_->selectTab(Tab::New);
        settle();
    }
    // One first page, one history page, and three returns to the new tab, one before the loop and
    // two in it.
    EXPECT_EQ(sent().size(), 5u) << "history entries after the first send nothing";
    // The tab already shown: nothing.
    model_->selectTab(Tab::New);
    settle();
    EXPECT_EQ(sent().size(), 5u);
}

TEST_F(WorkCircleNotificationsModelTest, AnAnswerLandsInTheListItsRequestAskedFor)
{
    loadFirst({ 3 });
    transport_->setHolding(true);
    ASSERT_TRUE(model_->refresh());  // the new list's refresh, held
    model_->selectTab(Tab::History);  // the history's first page, held
    // Answers go out in the order of the requests: 4 to the refresh, 2 and 1 to the history. By
    // then the history tab is showing, so a model that filed answers by the current tab would put
    // 4 in the wrong list.
    transport_->queueAnswer(kNotify, body(answerOf({ 4 })));
    transport_->queueAnswer(kNotify, body(answerOf({ 2, 1 })));
    transport_->releaseHeld();
    settle();
    EXPECT_EQ(ids(Tab::New), (std::vector<std::string> { "4", "3" }));
    EXPECT_EQ(ids(Tab::History), (std::vector<std::string> { "2", "1" }));
    // Two requests overlapped, and each has to be counted off once.
    EXPECT_EQ(model_->pendingRequests(), 0);
}

TEST_F(WorkCircleNotificationsModelTest, NotificationsWithoutAnIdAreNotListed)
{
    // The id comes from the comment or the like. The first three entries have neither and are
    // dropped, although two of them name a moment; the last two get 16 from like_id and 17 from
    // comment_id.
    transport_->queueAnswer(kNotify, body(R"({"result":1,"notifyList":[
            {"notify_type":5,"moment":{"moment_id":8}},
            {"notify_type":1,"moment":{"moment_id":8}},
            {"notify_type":4},
            {"notify_type":4,"like":{"like_id":16,"userinfo":{"name":"李娜"}}},
            {"notify_type":2,"comment":{"comment_id":17,"content":"x"}}]})"));
    model_->loadFirstPage();
    settle();
    EXPECT_EQ(ids(Tab::New), (std::vector<std::string> { "16", "17" }));
}

TEST_F(WorkCircleNotificationsModelTest, WithoutANetworkNothingIsSentAndIndicatorsStop)
{
    loadFirst({ 1 });
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // The tab changes, but its first page is not sent, and no indicator stops for it: the two
    // stops below come from refresh() and loadMore().
    model_->selectTab(Tab::History);
    EXPECT_FALSE(model_->refresh());
    EXPECT_FALSE(model_->loadMore());
    settle();
    // The one request is the first page from before the network went away.
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_TRUE(toasts_.empty());
    EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::Refresh, Indicator::LoadMore }));
}

TEST(WorkCircleNotificationsRowText, EachTypeHasItsText)
{
    auto person = [](const char* name) {
        auto p = std::make_shared<EmployeeModel>();
        p->name = name;
        return p;
    };
    notifyModel comment;
    comment.notify_type = 1;
    comment.comment = std::make_shared<EcircleMomentDelivery>();
    comment.comment->content = "好[微笑]";
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(comment), "好[微笑]");
    // The copy shares the comment object with the original, so the content is still there for the
    // reply.
    notifyModel reply = comment;
    reply.notify_type = 2;
    reply.replyComment = std::make_shared<EcircleMomentDelivery>();
    reply.replyComment->userInfo = person("李娜");
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(reply), "回复李娜 : 好[微笑]");
    reply.notify_type = 3;
    // Type 3 reads like type 2. Without a user the name is left blank and the rest of the text
    // stays, so a null userInfo must not be followed.
    reply.replyComment->userInfo = nullptr;
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(reply), "回复 : 好[微笑]");
    notifyModel like;
    // No like object is set: the text for a like is fixed and needs none.
    like.notify_type = 4;
    EXPECT_EQ(WorkCircleNotificationsModel::rowText(like), "点了赞");
}

}  // namespace
