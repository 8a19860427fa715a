/*
 * Checks how a person's moments list is paged, marked at its end, filled with a placeholder when
 * empty, and changed by likes and removals, with queued answers in place of a server. A typical
 * test queues an answer under a request name, starts a load, settles, then compares the rows, the
 * sent URLs and the callbacks recorded by the fixture. The answer has to be queued before the load
 * that consumes it. Recorders and sent requests pile up during a test, so a check on them must
 * allow for earlier steps or clear them first.
 */
#include "app/UI/workCircle/logic/WorkCirclePersonModel.h"

#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace wctest;
using Indicator = WorkCirclePersonModel::Indicator;

constexpr const char* kUserTimeline = "get_user_timeline.json";
constexpr const char* kMarker = WorkCirclePersonModel::kEndMarkerText;

// A type-13 answer of 李娜's moments with these ids, newest first, each on `day`.
std::string answerOf(const std::vector<int>& ids, const std::string& day = "2024-03-05")
{
    std::string out = R"({"result":1,"moments":[)";
    // The comma goes in front of every entry but the first, so an empty id list gives a valid
    // empty array. The fixed like_num of 3 and the owner_id are what the like test counts from and
    // looks for in the request body.
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + std::string(R"({"moment_id":)") + std::to_string(ids[i])
            + R"(,"owner_id":"10002_1001","content":"m)" + std::to_string(ids[i])
            + R"(","like_num":3,"create_time":")" + day + R"( 09:00:00"})";
    return out + "]}";
}

// Both ends are included: range(100, 91) gives ten ids, exactly one full page, and range(100, 89)
// gives twelve. A start below the end gives an empty list.
std::vector<int> range(int from, int downTo)
{
    std::vector<int> ids;
    for (int id = from; id >= downTo; --id)
        ids.push_back(id);
    return ids;
}

// Builds what rows() should return: ids as decimal strings, with the end marker's text last when
// asked for.
std::vector<std::string> texts(const std::vector<int>& ids, bool marker = false)
{
    std::vector<std::string> out;
    for (int id : ids)
        out.push_back(std::to_string(id));
    if (marker)
        out.push_back(kMarker);
    return out;
}

class WorkCirclePersonModelTest : public WorkCircleLogicTest {
protected:
    void SetUp() override
    {
        WorkCircleLogicTest::SetUp();
        // Serves the likes for which a test queues nothing; an answer queued under the same name
        // is used first, which is how the failures are brought in.
        transport_->setStandingAnswer("like.json", body(R"({"result":1})"));
        model_ = makeModel("10002");
    }

    // The callbacks write into the fixture, not into the model, so a test that makes a second
    // model still sees what the first one reported.
    std::shared_ptr<WorkCirclePersonModel> makeModel(const std::string& blogger)
    {
        auto model = WorkCirclePersonModel::create(blogger);
        WorkCirclePersonModel::Listener listener;
        listener.listChanged = [this] { ++reloads_; };
        listener.momentChanged
            = [this](const std::shared_ptr<EcircleMoment>& m) { changed_.push_back(m); };
        listener.stopIndicator = [this](Indicator i) { stops_.push_back(i); };
        listener.showMessage = [this](const std::string& text) { messages_.push_back(text); };
        listener.momentDeleted = [this](const std::string& id) { deleted_.push_back(id); };
        model->setListener(std::move(listener));
        return model;
    }

    // Moment ids of the rows; a text row shows as its text.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (const auto& m : model_->rows())
            out.push_back(WorkCirclePersonModel::isTextRow(*m) ? m->content : m->moment_id);
        return out;
    }
    std::vector<foundation::HttpRequest> sent() const
    {
        return transport_->requestsNamed(kUserTimeline);
    }
    // The stops recorded by this load are dropped, so a test sees only those of its own later
    // steps. A failed ASSERT here leaves just this helper; the test itself goes on.
    void loadFirst(const std::vector<int>& ids)
    {
        transport_->queueAnswer(kUserTimeline, body(answerOf(ids)));
        ASSERT_TRUE(model_->loadFirstPage());
        settle();
        stops_.clear();
    }
    // Runs one older page or one pull to its end. Unlike loadFirst it keeps the recorded stops, so
    // two calls in a row show their order.
    void answer(bool older, const std::string& text)
    {
        transport_->queueAnswer(kUserTimeline, body(text));
        ASSERT_TRUE(older ? model_->loadMore() : model_->pullToRefresh());
        settle();
    }

    std::shared_ptr<WorkCirclePersonModel> model_;
    int reloads_ = 0;
    std::vector<std::shared_ptr<EcircleMoment>> changed_;
    std::vector<Indicator> stops_;
    std::vector<std::string> messages_, deleted_;
};

TEST_F(WorkCirclePersonModelTest, AShortFirstPageEndsWithTheMarkerAndPagesFromTheLastMoment)
{
    loadFirst({ 30, 20, 10 });
    EXPECT_EQ(rows(), texts({ 30, 20, 10 }, true));
    ASSERT_EQ(sent().size(), 1u);
    // The first page is asked for by number with both cursors at zero; older pages switch to
    // page=-1 and use max_id, here 10, the id of the last real moment and not of the marker below
    // it.
    EXPECT_NE(
        sent()[0].url.find("blogger=10002&page=1&rows=10&since_id=0&max_id=0"), std::string::npos)
        << sent()[0].url;
    answer(true, answerOf({}));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_NE(sent()[1].url.find("page=-1&rows=10&since_id=0&max_id=10"), std::string::npos)
        << sent()[1].url;
    EXPECT_EQ(rows(), texts({ 30, 20, 10 }, true)) << "one marker, not two";
}

TEST_F(WorkCirclePersonModelTest, TheMarkerFollowsOnlyFirstAndOlderPagesOfFewerThanTen)
{
    // One load after the first page: its direction, the ids it answers with, and the full list
    // expected afterwards.
    struct Step {
        bool older;
        std::vector<int> answer;
        std::vector<std::string> rows;
    };
    struct Case {
        const char* name;
        std::vector<int> first;
        std::vector<Step> steps;
    };
    const std::vector<int> ten = range(100, 91);
    // In the last case the pull answers 30 and 20 over a list of 20 and 10, so only 30 is added;
    // the older page then answers 10 and 5, and only 5 is added. Ids already shown must not appear
    // twice, whichever end they come from.
    for (const Case& c : {
             Case { "ExactlyTenHasNoMarker", ten, {} },
             Case { "EmptyOlderPageAddsIt", ten, { { true, {}, texts(ten, true) } } },
             Case { "ShortOlderPageAddsIt", ten,
                 { { true, { 90, 89 }, texts(range(100, 89), true) } } },
             Case { "NewerPageGoesAboveTheMarkerNotBetween", { 20, 10 },
                 { { false, { 40, 30 }, texts({ 40, 30, 20, 10 }, true) } } },
             Case { "NewerShortPageOverAFullListAddsNoMarker", ten,
                 { { false, { 102, 101 }, texts(range(102, 91)) } } },
             Case { "EmptyPullAddsNothing", ten, { { false, {}, texts(ten) } } },
             Case { "OlderAfterNewerRepeatsNothing", { 20, 10 },
                 { { false, { 30, 20 }, texts({ 30, 20, 10 }, true) },
                     { true, { 10, 5 }, texts({ 30, 20, 10, 5 }, true) } } },
         }) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, otherwise the rows and cursors of the case before would
        // carry over.
        model_ = makeModel("10002");
        loadFirst(c.first);
        // Only a case without steps checks the first page by itself; for ten ids the size test is
        // false, so no marker is expected.
        if (c.steps.empty()) {
            EXPECT_EQ(rows(), texts(c.first, c.first.size() < 10));
        }
        for (const Step& s : c.steps) {
            answer(s.older, answerOf(s.answer));
            EXPECT_EQ(rows(), s.rows);
        }
    }
}

TEST_F(WorkCirclePersonModelTest, AnEmptyFirstPageShowsTheOwnOrTheOthersPlaceholder)
{
    struct Case {
        const char* blogger;
        const char* text;
    };
    for (const Case& c : { Case { "10001", WorkCirclePersonModel::kOwnEmptyText },
             Case { "10002", WorkCirclePersonModel::kOtherEmptyText } }) {
        SCOPED_TRACE(c.blogger);
        model_ = makeModel(c.blogger);
        loadFirst({});
        EXPECT_EQ(rows(), std::vector<std::string> { c.text });
        EXPECT_EQ(model_->rows()[0]->moment_id, "0");
        // Nothing to page from: no request, the indicators still end.
        std::size_t before = sent().size();
        EXPECT_FALSE(model_->loadMore());
        EXPECT_FALSE(model_->pullToRefresh());
        settle();
        EXPECT_EQ(sent().size(), before);
        // The stops come in the order of the two refused calls, though both returned false.
        EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::LoadMore, Indicator::Refresh }));
    }
}

TEST_F(WorkCirclePersonModelTest, WithOnlyTheMarkerLeftTheEndSendsNothing)
{
    loadFirst({ 20, 10 });
    // Removal reports whether the id was found, hence false the second time. The marker is no
    // moment and stays when the last one goes, and no placeholder takes its place.
    EXPECT_TRUE(model_->removeMoment("20"));
    EXPECT_TRUE(model_->removeMoment("10"));
    EXPECT_FALSE(model_->removeMoment("10"));
    EXPECT_EQ(rows(), std::vector<std::string> { kMarker });
    EXPECT_FALSE(model_->loadMore());
    settle();
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(stops_, std::vector<Indicator> { Indicator::LoadMore });
}

TEST_F(WorkCirclePersonModelTest, FailuresKeepTheListAndStopTheirIndicator)
{
    loadFirst({ 20, 10 });
    // Three ways to fail: text that does not parse, a result other than 1, and an object where the
    // array of moments belongs. The load still starts and returns true; the failure only shows
    // once the answer is in.
    for (auto answerText : { std::string("not json"), std::string(R"({"result":0})"),
             std::string(R"({"result":1,"moments":{"moment_id":1}})") }) {
        SCOPED_TRACE(answerText);
        stops_.clear();
        answer(false, answerText);
        answer(true, answerText);
        EXPECT_EQ(rows(), texts({ 20, 10 }, true));
        EXPECT_EQ(stops_, (std::vector<Indicator> { Indicator::Refresh, Indicator::LoadMore }));
    }
}

TEST_F(WorkCirclePersonModelTest, DayTextsShowOnlyOnTheFirstMomentOfADay)
{
    transport_->queueAnswer(kUserTimeline, body(R"({"result":1,"moments":[
            {"moment_id":4,"content":"a","create_time":"2024-03-05 18:00:00"},
            {"moment_id":3,"content":"b","create_time":"2024-03-05 09:00:00"},
            {"moment_id":2,"content":"c","create_time":"2024-03-04 09:00:00"},
            {"moment_id":1,"content":"d"}]})"));
    ASSERT_TRUE(model_->loadFirstPage());
    settle();
    // Expected by row: 4 opens its day, 3 shares it, 2 is on another day, and 1 has no time, which
    // differs from the row above and so counts as a new day.
    std::vector<bool> shown;
    for (std::size_t i = 0; i < model_->rows().size(); ++i)
        shown.push_back(model_->showsDayText(i));
    // The fifth row is the end marker (no time), after a moment without one.
    EXPECT_EQ(shown, (std::vector<bool> { true, false, true, true, false }));
}

TEST_F(WorkCirclePersonModelTest, ALikeChangesTheRecordAtOnceAndAFailureRollsItBack)
{
    loadFirst({ 20, 10 });
    // This is the record the list itself holds, so the model's changes can be read through it
    // without fetching it again.
    auto moment = model_->moments()[0];
    ASSERT_TRUE(model_->like(moment, true));
    // Checked before settling: the count goes from 3 to 4 while the request is still under way.
    EXPECT_EQ(moment->like_num, 4);
    EXPECT_TRUE(model_->isLikePending(moment));
    EXPECT_FALSE(model_->like(moment, true)) << "one request at a time";
    settle();
    EXPECT_TRUE(moment->liked);
    EXPECT_EQ(moment->like_num, 4);
    auto sentLikes = transport_->requestsNamed("like.json");
    ASSERT_EQ(sentLikes.size(), 1u);
    EXPECT_NE(sentLikes[0].body.find("moment_id=20&like=1&owner_id=10002_1001"), std::string::npos)
        << sentLikes[0].body;

    // The queued 500 replaces the standing success for one request: the count drops from 4 to 3 at
    // once and returns to 4, with one message for the user.
    transport_->queueAnswer("like.json", body("oops", 500));
    ASSERT_TRUE(model_->like(moment, false));
    EXPECT_EQ(moment->like_num, 3);
    settle();
    EXPECT_TRUE(moment->liked);
    EXPECT_EQ(moment->like_num, 4);
    ASSERT_EQ(messages_.size(), 1u);

    // The moment is gone on the server: its row leaves the list.
    auto other = model_->moments()[1];
    transport_->queueAnswer(
        "like.json", body(R"({"result":1006,"reason":"该动态已被发布者删除"})"));
    ASSERT_TRUE(model_->like(other, true));
    settle();
    EXPECT_EQ(deleted_, std::vector<std::string> { "10" });
    EXPECT_EQ(rows(), texts({ 20 }, true));
    // The record has left the list, yet its count and flag are still rolled back, since others may
    // hold it.
    EXPECT_EQ(other->like_num, 3);
    EXPECT_FALSE(other->liked);

    // Without a network the like is refused before anything is sent, so the message is there
    // without settling.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_FALSE(model_->like(model_->moments()[0], false));
    EXPECT_EQ(messages_.back(), "网络不给力啊");
}

TEST_F(WorkCirclePersonModelTest, TextRowsAreNeverLikedOrCursors)
{
    loadFirst({ 10 });
    auto marker = model_->rows().back();
    ASSERT_TRUE(WorkCirclePersonModel::isTextRow(*marker));
    EXPECT_FALSE(model_->like(marker, true));
    transport_->queueAnswer(kUserTimeline, body(answerOf({})));
    ASSERT_TRUE(model_->loadMore());
    settle();
    // The cursor skips the marker, although it is the last row.
    EXPECT_NE(sent().back().url.find("max_id=10"), std::string::npos);
}

TEST_F(WorkCirclePersonModelTest, WithoutBloggerOrNetworkTheFirstPageIsNotSent)
{
    // Tried while the network state is still untouched, so the missing blogger alone explains the
    // refusal.
    EXPECT_FALSE(makeModel("")->loadFirstPage());
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_FALSE(model_->loadFirstPage());
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(toasts_.empty());
}

}  // namespace
