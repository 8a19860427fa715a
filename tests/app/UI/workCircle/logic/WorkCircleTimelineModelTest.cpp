/*
 * Runs the timeline model against a scripted transport and checks how list answers are merged,
 * which cursors are sent, and what a like does to a moment's record. The fixture's listener writes
 * the model's callbacks into vectors. A test queues answers by request name, calls the model, lets
 * the work finish with settle(), then compares the ids in the list and the recorded callbacks.
 * Order matters: an answer has to be queued before the request that should take it is sent, or,
 * while the transport is holding, before that request is released.
 */
#include "app/UI/workCircle/logic/WorkCircleTimelineModel.h"

#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace wctest;
using Indicator = WorkCircleTimelineModel::Indicator;

// The name under which list answers are queued and sent list requests are looked up, for first
// loads, pulls and scrolls alike; the three differ just in their cursors.
constexpr const char* kTimeline = "get_public_timeline.json";

// A type-1 answer of moments with these ids, newest first; ids in `pinned` carry "top".
std::string answerOf(const std::vector<int>& ids, const std::vector<int>& pinned = {})
{
    // Every moment gets like_num 2 but a single entry in "likes", so a test can tell the count
    // from the list: an own like makes them 3 and 2. For example, answerOf({ 5, 21 }, { 5 }) gives
    // 5 with "top":1 and then 21 with "top":0.
    std::string out = R"({"result":1,"moments":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        bool top = std::find(pinned.begin(), pinned.end(), ids[i]) != pinned.end();
        out += (i ? "," : "") + std::string(R"({"moment_id":)") + std::to_string(ids[i])
            + R"(,"owner_id":"10002_1001","like_num":2,"top":)" + (top ? "1" : "0")
            + R"(,"likes":[{"like_id":1,"owner_id":"10003_1001"}]})";
    }
    return out + "]}";
}

std::vector<int> range(int from, int downTo)
{
    std::vector<int> ids;
    // Both ends are included: range(20, 11) has ten ids, as many as the rows=10 that the model
    // asks for. A start below the end gives an empty list.
    for (int id = from; id >= downTo; --id)
        ids.push_back(id);
    return ids;
}

class WorkCircleTimelineModelTest : public WorkCircleLogicTest {
protected:
    void SetUp() override
    {
        WorkCircleLogicTest::SetUp();
        // List outcomes make the model ask for the unread numbers. A standing answer serves these
        // requests in each test without using up anything the test queues for the list itself.
        transport_->setStandingAnswer(
            "get_unread_num.json", body(R"({"result":1,"comment_unread":1,"like_unread":2})"));
        transport_->setStandingAnswer("like.json", body(R"({"result":1})"));
        model_ = WorkCircleTimelineModel::create();
        WorkCircleTimelineModel::Listener listener;
        listener.listChanged = [this] { ++reloads_; };
        listener.momentChanged
            = [this](const std::shared_ptr<EcircleMoment>& m) { changed_.push_back(m); };
        listener.stopIndicator = [this](Indicator i) { stops_.push_back(i); };
        listener.unreadChanged = [this](const workcircle::Unread& u) { unread_.push_back(u); };
        listener.showMessage = [this](const std::string& text) { messages_.push_back(text); };
        listener.momentDeleted = [this](const std::string& id) { deleted_.push_back(id); };
        model_->setListener(std::move(listener));
    }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const auto& m : model_->moments())
            out.push_back(m->moment_id);
        return out;
    }
    static std::vector<std::string> texts(const std::vector<int>& ids)
    {
        std::vector<std::string> out;
        for (int id : ids)
            out.push_back(std::to_string(id));
        return out;
    }
    std::vector<foundation::HttpRequest> listRequests() const
    {
        return transport_->requestsNamed(kTimeline);
    }
    // Brings the model to a known list. The answer is queued before loadFirstPage() because the
    // request takes what is waiting when it is sent.
    void loadFirst(const std::vector<int>& ids, const std::vector<int>& pinned = {})
    {
        transport_->queueAnswer(kTimeline, body(answerOf(ids, pinned)));
        model_->loadFirstPage();
        settle();
        // Forgets what the first load stopped, so that stops_ holds the indicators of the test's
        // own calls. The other recordings are kept, so unread_ can already have entries here.
        stops_.clear();
    }

    std::shared_ptr<WorkCircleTimelineModel> model_;
    int reloads_ = 0;
    // Keeps the records themselves and not their ids, so a test can tell by pointer which of two
    // records with the same id was reported.
    std::vector<std::shared_ptr<EcircleMoment>> changed_;
    std::vector<Indicator> stops_;
    std::vector<workcircle::Unread> unread_;
    std::vector<std::string> messages_, deleted_;
};

// An empty list has no first or last id to build a cursor from, so pull and scroll return false
// and send nothing; the one request counted is the first load. Both indicators must still be
// stopped, or they would go on spinning with no answer to end them.
TEST_F(WorkCircleTimelineModelTest, EmptyFirstLoadShowsTheEmptyStateAndPagingSendsNothing)
{
    loadFirst({});
    EXPECT_TRUE(model_->showsEmptyState());
    EXPECT_FALSE(model_->pullToRefresh());
    EXPECT_FALSE(model_->loadMore());
    settle();
    EXPECT_EQ(listRequests().size(), 1u);
    EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::Refresh, Indicator::LoadMore }));
}

TEST_F(WorkCircleTimelineModelTest, PullAndScrollSendTheCursorsOfTheEnds)
{
    loadFirst(range(20, 11));
    EXPECT_FALSE(model_->showsEmptyState());
    // Sent while nothing is queued, so the pull gets the transport's 404 and the answer queued
    // next is left for the scroll. Swapping these two lines would give the older page to the pull.
    ASSERT_TRUE(model_->pullToRefresh());
    transport_->queueAnswer(kTimeline, body(answerOf({ 11, 10, 9 })));
    ASSERT_TRUE(model_->loadMore());
    settle();
    auto sent = listRequests();
    ASSERT_EQ(sent.size(), 3u);
    // A pull asks for what is newer than the first id (since_id=20, page=1), a scroll for what is
    // older than the last (max_id=11, page=-1). The cursor not in use is sent as 0.
    EXPECT_NE(sent[1].url.find("since_id=20&max_id=0&page=1&rows=10"), std::string::npos);
    EXPECT_NE(sent[2].url.find("since_id=0&max_id=11&page=-1&rows=10"), std::string::npos);
    // The pull got 404 from the transport: the list is as before plus the older page, with
    // 11 (already shown) not repeated.
    std::vector<int> expected = range(20, 9);
    EXPECT_EQ(ids(), texts(expected));
}

// A newer answer goes on top in its own order, and rows it repeats leave their old places. Here 20
// and 18 are already shown: they move up behind 22 and 21, and 19 and 17 to 11 follow, twelve rows
// in all.
TEST_F(WorkCircleTimelineModelTest, NewerAnswersMoveRepeatsToTheTopOnce)
{
    loadFirst(range(20, 11));
    transport_->queueAnswer(kTimeline, body(answerOf({ 22, 21, 20, 18 })));
    model_->pullToRefresh();
    settle();
    std::vector<int> expected { 22, 21, 20, 18, 19, 17, 16, 15, 14, 13, 12, 11 };
    EXPECT_EQ(ids(), texts(expected));
}

// An older answer is compared with the whole list and not just its last page. Of { 20, 15, 9, 8 }
// only 8 is new, and the repeats stay where they were, unlike those of a newer answer, which move.
TEST_F(WorkCircleTimelineModelTest, OlderRepeatsAreDroppedOverTheWholeList)
{
    loadFirst(range(20, 11));
    transport_->queueAnswer(kTimeline, body(answerOf({ 10, 9 })));
    model_->loadMore();
    settle();
    // A server that repeats rows from the top of the list must not show them twice.
    transport_->queueAnswer(kTimeline, body(answerOf({ 20, 15, 9, 8 })));
    model_->loadMore();
    settle();
    EXPECT_EQ(ids(), texts(range(20, 8)));
}

// The pinned 5 stays on top of the newer 21 while the answer names it. The next answer holds just
// 22, so 5 goes although nothing reported it deleted, while the unpinned 21, 20 and 19 stay
// without being named.
TEST_F(WorkCircleTimelineModelTest, APinnedMomentStaysOnlyWhileTheNewestAnswerCarriesIt)
{
    loadFirst({ 5, 20, 19 }, { 5 });
    transport_->queueAnswer(kTimeline, body(answerOf({ 5, 21 }, { 5 })));
    model_->pullToRefresh();
    settle();
    EXPECT_EQ(ids(), texts({ 5, 21, 20, 19 }));
    transport_->queueAnswer(kTimeline, body(answerOf({ 22 })));
    model_->pullToRefresh();
    settle();
    EXPECT_EQ(ids(), texts({ 22, 21, 20, 19 }));
}

// A pull and a scroll can be under way together. The ids are crossed on purpose: the pull gets the
// old 10 and 9, the scroll the new 21. The result, with 10 on top and 21 at the end, shows that
// the place comes from the request's cursors and not from the size of the ids.
TEST_F(WorkCircleTimelineModelTest, OverlappingAnswersAreMergedByTheirOwnCursors)
{
    loadFirst(range(20, 11));
    transport_->setHolding(true);
    model_->pullToRefresh();
    model_->loadMore();
    ASSERT_EQ(transport_->heldCount(), 2u);
    // Held requests take their answers on release, in the order they were sent. The pull was sent
    // first, so it takes this one.
    transport_->queueAnswer(kTimeline, body(answerOf({ 10, 9 })));  // answers the older first
    transport_->queueAnswer(kTimeline, body(answerOf({ 21 })));
    // Ending the hold lets later requests through, such as those for the unread numbers, but does
    // not free the two already held; the count below is still 2.
    transport_->setHolding(false);
    // Release the older-page request first: the newer one's answer must still go on top.
    auto held = transport_->heldCount();
    ASSERT_EQ(held, 2u);
    transport_->releaseHeld(1);  // the pull: gets { 10, 9 }
    transport_->releaseHeld(1);  // the scroll: gets { 21 }
    settle();
    // Each answer lands where its own request asked: the pull's at the top, the scroll's at
    // the bottom, whatever it holds.
    EXPECT_EQ(ids(), texts({ 10, 9, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 21 }));
    EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::Refresh, Indicator::LoadMore }));
    // Each of the two answers must be counted off, or the model would go on as if a request were
    // still running.
    EXPECT_EQ(model_->pendingListRequests(), 0);
}

// Covers two kinds of failure: no answer at all for the scroll, and an HTML page with status 502
// for the pull. Neither may touch the rows, and the indicators stop in the order of the requests.
// The three unread requests are one for the first load and one for each failure.
TEST_F(WorkCircleTimelineModelTest, FailuresStopTheirIndicatorAndKeepTheList)
{
    loadFirst(range(20, 11));
    transport_->queueAnswer(kTimeline, failure(foundation::URLError::TimedOut));
    transport_->queueAnswer(kTimeline, body("<html>502</html>", 502));
    model_->loadMore();
    model_->pullToRefresh();
    settle();
    EXPECT_EQ(ids(), texts(range(20, 11)));
    EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::LoadMore, Indicator::Refresh }));
    // Every list outcome asks for the unread numbers: one per load.
    EXPECT_EQ(transport_->requestsNamed("get_unread_num.json").size(), 3u);
    ASSERT_FALSE(unread_.empty());
    EXPECT_EQ(model_->unread().comments, 1);
    EXPECT_EQ(model_->unread().likes, 2);
}

// The pull returns true although nothing is sent: the request count stays at 1 from the first
// load. Its indicator is stopped all the same once the work has run, so the return value does not
// tell whether a request went out.
TEST_F(WorkCircleTimelineModelTest, WithoutNetworkTheIndicatorStopsToo)
{
    loadFirst(range(20, 11));
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_TRUE(model_->pullToRefresh());
    settle();
    EXPECT_EQ(stops_, std::vector<Indicator> { Indicator::Refresh });
    EXPECT_EQ(listRequests().size(), 1u);
}

// After requestFullLoadOnNextPull() a pull sends both cursors as 0 in place of since_id=20. Its
// answer then replaces the ten rows, where that of an ordinary pull would have put 30 above them.
TEST_F(WorkCircleTimelineModelTest, FullLoadOnNextPullAfterTabReselection)
{
    loadFirst(range(20, 11));
    model_->requestFullLoadOnNextPull();
    transport_->queueAnswer(kTimeline, body(answerOf({ 30 })));
    model_->pullToRefresh();
    settle();
    auto sent = listRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].url.find("since_id=0&max_id=0&page=1"), std::string::npos);
    EXPECT_EQ(ids(), texts({ 30 }));  // a full load replaces the list
}

// A like is answered after the list has been loaded anew, so two records with id 20 exist: the one
// the like was sent for and the one now shown. Holding the transport keeps the like open while the
// second is requested. The answer must go to the first record, which is also the one the listener
// gets.
TEST_F(WorkCircleTimelineModelTest, ALikeChangesTheRecordCapturedAtSend)
{
    loadFirst({ 20, 19 });
    auto moment = model_->moments()[0];
    transport_->setHolding(true);
    ASSERT_TRUE(model_->like(moment, true));
    EXPECT_EQ(moment->like_num, 3);  // at once
    EXPECT_FALSE(model_->like(moment, true)) << "one like at a time";
    // Meanwhile the list is loaded anew: the row now shows another record of the same id.
    transport_->queueAnswer(kTimeline, body(answerOf({ 20, 19 })));
    model_->loadFirstPage();
    transport_->setHolding(false);
    transport_->releaseHeld();
    settle();
    auto shown = model_->moments()[0];
    // Compares pointers, not contents. Without this the checks below could pass or fail on one and
    // the same record.
    ASSERT_NE(shown, moment);
    EXPECT_TRUE(moment->liked);
    EXPECT_FALSE(shown->liked) << "the answer changed only the record it was sent for";
    EXPECT_EQ(shown->like_num, 2);
    ASSERT_EQ(moment->likes.size(), 2u);
    EXPECT_EQ(moment->likes[0]->owner_id, "10001_1001");  // own name first
    EXPECT_EQ(moment->likes[0]->userInfo->name, "张伟");
    ASSERT_FALSE(changed_.empty());
    EXPECT_EQ(changed_.back(), moment);
    auto like = transport_->requestsNamed("like.json");
    ASSERT_EQ(like.size(), 1u);
    // The moment is named by its own id and its owner's, while uid and gid are the user's: 10001
    // and 1001, the two halves of the owner_id in the own like entry above.
    EXPECT_EQ(like[0].body, "moment_id=20&like=1&owner_id=10002_1001&gid=1001&uid=10001");
}

// The own like is set up by hand, without touching like_num, so withdrawing takes the count from 2
// to 1 and the list from two entries to one. The entry of 10003 has to survive. The phone is
// cleared so that a search by phone would miss the own entry.
TEST_F(WorkCircleTimelineModelTest, WithdrawingRemovesTheOwnEntryByUserId)
{
    loadFirst({ 20 });
    auto moment = model_->moments()[0];
    moment->liked = true;
    moment->likes.insert(moment->likes.begin(), WorkCircleTimelineModel::ownLikeEntry());
    moment->likes[0]->userInfo->phone = "";  // found by id, not by phone
    ASSERT_TRUE(model_->like(moment, false));
    settle();
    EXPECT_FALSE(moment->liked);
    EXPECT_EQ(moment->like_num, 1);
    ASSERT_EQ(moment->likes.size(), 1u);
    EXPECT_EQ(moment->likes[0]->owner_id, "10003_1001");
}

// The queued failure is taken ahead of the standing success. The count goes from 2 to 3 on sending
// and has to return to 2, while liked and the list of likes end as they began. The row stays, as a
// connection failure says nothing about the moment.
TEST_F(WorkCircleTimelineModelTest, AFailedLikePutsTheCountBack)
{
    loadFirst({ 20, 19 });
    auto moment = model_->moments()[1];
    transport_->queueAnswer("like.json", failure(foundation::URLError::CannotConnectToHost));
    ASSERT_TRUE(model_->like(moment, true));
    settle();
    EXPECT_EQ(moment->like_num, 2);
    EXPECT_FALSE(moment->liked);
    EXPECT_EQ(moment->likes.size(), 1u);
    EXPECT_EQ(messages_, std::vector<std::string> { "网络不给力😭，请重新点赞" });
    EXPECT_EQ(ids(), texts({ 20, 19 }));
}

// With result 1006 the like was sent, so like() returns true, but the answer makes the model drop
// the row, report id "20" and ask for the unread numbers once more. These were already asked for
// by the first load, hence the count taken beforehand.
TEST_F(WorkCircleTimelineModelTest, ALikeOnADeletedMomentRemovesItsRow)
{
    loadFirst({ 20, 19 });
    std::size_t unreadBefore = transport_->requestsNamed("get_unread_num.json").size();
    transport_->queueAnswer("like.json", body(R"({"result":1006})"));
    ASSERT_TRUE(model_->like(model_->moments()[0], true));
    settle();
    EXPECT_EQ(ids(), texts({ 19 }));
    EXPECT_EQ(deleted_, std::vector<std::string> { "20" });
    EXPECT_EQ(transport_->requestsNamed("get_unread_num.json").size(), unreadBefore + 1);
}

// Without network the like is refused before anything changes: like() returns false, the count
// never rises and there is nothing to put back. This differs from a like that fails after it was
// sent.
TEST_F(WorkCircleTimelineModelTest, ALikeWithoutNetworkSendsNothing)
{
    loadFirst({ 20 });
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_FALSE(model_->like(model_->moments()[0], true));
    settle();
    EXPECT_EQ(model_->moments()[0]->like_num, 2);
    EXPECT_EQ(messages_, std::vector<std::string> { "网络不给力啊 " });
    EXPECT_TRUE(transport_->requestsNamed("like.json").empty());
}

TEST_F(WorkCircleTimelineModelTest, CountsFoldingAndDeletion)
{
    loadFirst({ 20, 19, 20 });
    EXPECT_EQ(ids(), texts({ 20, 19 })) << "an answer's own repeats are dropped too";
    // Counts are set by moment id and replace the old values; the comments come first, then the
    // likes. From 0 or from 2, row 19 ends at exactly 4 and 6.
    model_->changeCounts("19", 4, 6);
    EXPECT_EQ(model_->moments()[1]->comment_num, 4);
    EXPECT_EQ(model_->moments()[1]->like_num, 6);
    model_->toggleExpanded(model_->moments()[0]);
    EXPECT_TRUE(model_->moments()[0]->isShowAll);
    model_->removeMoment("20");
    EXPECT_EQ(ids(), texts({ 19 }));
}

}  // namespace
