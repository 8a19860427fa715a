/*
 * Exercises WorkCircleDetailModel, which holds the comments and likers of one moment, pages
 * through them and sends or deletes comments. The fixture builds a model for moment 77 and records
 * its listener callbacks in vectors and counters. A test queues answers, calls the model, lets
 * settle() deliver them, then compares rows, heights, recorded callbacks and sent parameters.
 * Cursors come from the rows held at the time of a call, so settle() must run between two steps
 * when the second builds on the first.
 */
#include "app/UI/workCircle/logic/WorkCircleDetailModel.h"

#include "tests/app/UI/workCircle/logic/WorkCircleLogicTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace wctest;
using List = WorkCircleDetailModel::List;

// Endpoint names under which answers are queued and sent requests are looked up again.
constexpr const char* kComments = "get_comment.json";
constexpr const char* kLikers = "get_like.json";

// Writes the same number as comment_id and like_id, so one builder serves both lists and a test
// can name a row by a single number.
std::string entryJson(int id, const std::string& content = "评论")
{
    return R"({"comment_id":)" + std::to_string(id) + R"(,"like_id":)" + std::to_string(id)
        + R"(,"content":")" + content + R"(","owner_id":"10002_1001","userinfo":{"name":"李娜",)"
        + R"("phone":"13800000002"}})";
}

std::string listJson(const std::vector<int>& ids)
{
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + entryJson(ids[i]);
    return "[" + out + "]";
}

// The total defaults to the number of ids given. Passing it separately describes one page of a
// longer list, such as 10 ids with a total of 25.
std::string commentsAnswer(const std::vector<int>& ids, int comments = -1, int likes = 0)
{
    return R"({"result":1,"comment_num":)"
        + std::to_string(comments < 0 ? static_cast<int>(ids.size()) : comments) + R"(,"like_num":)"
        + std::to_string(likes) + R"(,"comments":)" + listJson(ids) + "}";
}

std::string likersAnswer(const std::vector<int>& ids)
{
    return R"({"result":1,"Likers":)" + listJson(ids) + "}";
}

// Counts downwards with both ends included, newest first as in the lists: range(125, 116) gives
// ten ids. It is empty when from is below downTo.
std::vector<int> range(int from, int downTo)
{
    std::vector<int> ids;
    for (int id = from; id >= downTo; --id)
        ids.push_back(id);
    return ids;
}

class WorkCircleDetailModelTest : public WorkCircleLogicTest {
protected:
    void SetUp() override
    {
        WorkCircleLogicTest::SetUp();
        moment_ = std::make_shared<EcircleMoment>();
        moment_->moment_id = "77";
        moment_->owner_id = "10002_1001";
        // The height is 50 plus the comment's id, so a height shows which row it was measured for:
        // comment 125 gives 175. The counter reveals a comment being measured twice.
        model_ = WorkCircleDetailModel::create(moment_, [this](const EcircleMomentDelivery& c) {
            ++measured_;
            return 50.0 + std::stoi(c.comment_id);
        });
        WorkCircleDetailModel::Listener l;
        l.listChanged = [this](List list) { changes_.push_back(list); };
        // Joins both totals into one text, comments first, so "3/2" means 3 comments and 2 likes.
        l.countsChanged = [this](const std::string& c, const std::string& k) {
            counts_.push_back(c + "/" + k);
        };
        l.requestEnded = [this](int type) { ended_.push_back(type); };
        l.noNetwork = [this] { ++noNetwork_; };
        l.momentDeleted = [this](const std::string& r) { momentGone_.push_back(r); };
        l.commentDeleted = [this](const std::string& r) { commentGone_.push_back(r); };
        l.commentSent = [this] { ++sent_; };
        l.commentFailed = [this](const WorkCircleDetailModel::Draft& d) { drafts_.push_back(d); };
        l.momentRemoved = [this] { ++removed_; };
        // Installed before a test makes its first call, so no callback goes unrecorded.
        model_->setListener(std::move(l));
    }

    // Reads the id that belongs to the list asked for, in the order of the rows.
    std::vector<std::string> ids(List list) const
    {
        std::vector<std::string> out;
        for (const auto& e : model_->rows(list))
            out.push_back(list == List::Comments ? e->comment_id : e->like_id);
        return out;
    }
    static std::vector<std::string> texts(const std::vector<int>& ids)
    {
        std::vector<std::string> out;
        for (int id : ids)
            out.push_back(std::to_string(id));
        return out;
    }
    // Gives a parameter of the i-th request to that endpoint, counted from 0. GET requests carry
    // their parameters in the URL, the others in the body. A request that was not sent yields a
    // readable text, which then appears in the failed comparison.
    std::string sent(const char* name, std::size_t i, const char* field) const
    {
        auto requests = transport_->requestsNamed(name);
        if (i >= requests.size())
            return "(no request)";
        const auto& r = requests[i];
        return formFieldOf(r.method == "GET" ? r.url : r.body, field);
    }
    static std::string formFieldOf(const std::string& encoded, const std::string& name);

    // Loads 25 comments: 10, then 10 older, then 5 older.
    void loadTwentyFive()
    {
        // Each page gives the same total of 25 although it brings only 10 or 5 rows. settle() has
        // to run after each step, because loadMore takes its cursor from the last row then in the
        // list.
        transport_->queueAnswer(kComments, body(commentsAnswer(range(125, 116), 25)));
        model_->reload(List::Comments);
        settle();
        transport_->queueAnswer(kComments, body(commentsAnswer(range(115, 106), 25)));
        ASSERT_TRUE(model_->loadMore(List::Comments));
        settle();
        transport_->queueAnswer(kComments, body(commentsAnswer(range(105, 101), 25)));
        ASSERT_TRUE(model_->loadMore(List::Comments));
        settle();
    }

    // The model is created with this same object, so its id and owner are what the requests are
    // expected to carry.
    std::shared_ptr<EcircleMoment> moment_;
    std::shared_ptr<WorkCircleDetailModel> model_;
    int measured_ = 0, noNetwork_ = 0, sent_ = 0, removed_ = 0;
    // Callback logs in order of arrival. Tests compare whole vectors, so an extra or a missing
    // callback fails as well as a wrong one.
    std::vector<List> changes_;
    std::vector<std::string> counts_, momentGone_, commentGone_;
    std::vector<int> ended_;
    std::vector<WorkCircleDetailModel::Draft> drafts_;
};

// Returns the value as it was sent, still percent-encoded. A field without '=' gives an empty text
// and an unknown one gives "(missing)", so the two cannot be confused.
std::string WorkCircleDetailModelTest::formFieldOf(
    const std::string& encoded, const std::string& name)
{
    std::size_t start = encoded.find('?');
    // A URL is read from behind its '?'; a form body has none and is read from the start.
    start = start == std::string::npos ? 0 : start + 1;
    while (start <= encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string::npos)
            end = encoded.size();
        std::string pair = encoded.substr(start, end - start);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string::npos ? "" : pair.substr(eq + 1);
        // Steps over the '&'. After the last pair this is size() + 1, which ends the loop.
        start = end + 1;
    }
    return "(missing)";
}

// Answers are matched by endpoint, so the order of sending is checked on the request list itself:
// likers first, then comments, both with ids 0 and page 1.
TEST_F(WorkCircleDetailModelTest, LoadBothAsksLikersThenCommentsFromTheirStart)
{
    transport_->queueAnswer(kLikers, body(likersAnswer({ 9, 8 })));
    transport_->queueAnswer(kComments, body(commentsAnswer({ 3, 2, 1 }, 3, 2)));
    model_->loadBoth();
    settle();
    ASSERT_EQ(transport_->requests().size(), 2u);
    EXPECT_EQ(WorkCircleFixtureTransport::nameOf(transport_->requests()[0].url), kLikers);
    EXPECT_EQ(WorkCircleFixtureTransport::nameOf(transport_->requests()[1].url), kComments);
    for (const char* name : { kLikers, kComments }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sent(name, 0, "since_id"), "0");
        EXPECT_EQ(sent(name, 0, "max_id"), "0");
        EXPECT_EQ(sent(name, 0, "page"), "1");
        EXPECT_EQ(sent(name, 0, "rows"), "10");
        EXPECT_EQ(sent(name, 0, "moment_id"), "77");
    }
    EXPECT_EQ(ids(List::Likers), texts({ 9, 8 }));
    EXPECT_EQ(ids(List::Comments), texts({ 3, 2, 1 }));
    // 50 + 3, 50 + 2 and 50 + 1: one height per comment, in row order.
    EXPECT_EQ(model_->commentHeights(), (std::vector<double> { 53, 52, 51 }));
    // A single entry, because the totals come with the comments answer; the likers answer has
    // none.
    EXPECT_EQ(counts_, (std::vector<std::string> { "3/2" }));
    EXPECT_EQ(ended_, (std::vector<int> { workcircle::kLikers, workcircle::kComments }));
}

TEST_F(WorkCircleDetailModelTest, PagesBothWaysByTheRowsOwnIdsAndEmptyPagesChangeNothing)
{
    loadTwentyFive();
    ASSERT_EQ(ids(List::Comments).size(), 25u);
    // The first page ended at 116, so the next asks for what is older than that, with page -1 as
    // the direction. The third request starts from 106 in the same way.
    EXPECT_EQ(sent(kComments, 1, "max_id"), "116");
    EXPECT_EQ(sent(kComments, 1, "since_id"), "0");
    EXPECT_EQ(sent(kComments, 1, "page"), "-1");
    EXPECT_EQ(sent(kComments, 2, "max_id"), "106");
    EXPECT_EQ(measured_, 25);

    // Pull: since_id = the first row's id.
    transport_->queueAnswer(kComments, body(commentsAnswer({}, 25)));
    ASSERT_TRUE(model_->pullToRefresh(List::Comments));
    // Bottom: max_id = the last row's id.
    transport_->queueAnswer(kComments, body(commentsAnswer({}, 25)));
    ASSERT_TRUE(model_->loadMore(List::Comments));
    // Taken after both calls but before their answers are delivered, so a change caused by either
    // empty page would raise the count.
    std::size_t changesBefore = changes_.size();
    settle();
    EXPECT_EQ(sent(kComments, 3, "since_id"), "125");
    EXPECT_EQ(sent(kComments, 3, "max_id"), "0");
    EXPECT_EQ(sent(kComments, 3, "page"), "1");
    EXPECT_EQ(sent(kComments, 4, "max_id"), "101");
    EXPECT_EQ(sent(kComments, 4, "page"), "-1");
    EXPECT_EQ(ids(List::Comments).size(), 25u);
    EXPECT_EQ(changes_.size(), changesBefore) << "empty pages change nothing";
    EXPECT_EQ(model_->commentHeights().size(), 25u);
}

// The new page has four rows, of which 125 and 110 are already shown, so 25 + 2 = 27 remain.
TEST_F(WorkCircleDetailModelTest, RepeatsAreDroppedOverTheWholeListAndNewerGoOnTop)
{
    loadTwentyFive();
    // A newer page that repeats rows from the middle of the list, not only the last pull.
    transport_->queueAnswer(kComments, body(commentsAnswer({ 127, 126, 125, 110 })));
    model_->pullToRefresh(List::Comments);
    settle();
    auto shown = ids(List::Comments);
    ASSERT_EQ(shown.size(), 27u);
    EXPECT_EQ(shown[0], "127");
    EXPECT_EQ(shown[1], "126");
    EXPECT_EQ(shown[2], "125");
    // 50 + 127 for the new first row and, below, 50 + 101 for the last: the heights moved along
    // with their rows.
    EXPECT_EQ(model_->commentHeights()[0], 177);
    EXPECT_EQ(model_->commentHeights()[26], 151);
    // The 25 loaded comments and the 2 new ones; the repeated rows are not measured again.
    EXPECT_EQ(measured_, 27) << "each comment is measured once";
}

TEST_F(WorkCircleDetailModelTest, EachAnswerIsMergedByTheCursorsOfItsOwnRequest)
{
    transport_->queueAnswer(kComments, body(commentsAnswer({ 5, 4, 3 })));
    model_->reload(List::Comments);
    settle();
    // A pull and a reload cross: the reload (sent second) is answered first.
    transport_->setHolding(true);
    // Answers are taken in order of sending: { 6 } goes to the pull and { 6, 5, 4 } to the reload.
    transport_->queueAnswer(kComments, body(commentsAnswer({ 6 })));
    transport_->queueAnswer(kComments, body(commentsAnswer({ 6, 5, 4 })));
    model_->pullToRefresh(List::Comments);
    model_->reload(List::Comments);
    ASSERT_EQ(transport_->heldCount(), 2u);
    transport_->setHolding(false);
    transport_->releaseHeld();
    settle();
    // The reload replaces the rows with 6, 5, 4, and the pull's 6 is then a repeat. Were the
    // pull's answer judged by the reload's cursors instead, it would replace the list and leave
    // just 6.
    EXPECT_EQ(ids(List::Comments), texts({ 6, 5, 4 }));
}

// The ids of the two lists lie far apart, 40 and 39 against 9 and 8, so a cursor taken from the
// wrong list would show in max_id.
TEST_F(WorkCircleDetailModelTest, TheTwoListsKeepTheirOwnCursors)
{
    transport_->queueAnswer(kLikers, body(likersAnswer({ 40, 39 })));
    transport_->queueAnswer(kComments, body(commentsAnswer({ 9, 8 })));
    model_->loadBoth();
    settle();
    transport_->queueAnswer(kLikers, body(likersAnswer({ 38 })));
    transport_->queueAnswer(kComments, body(commentsAnswer({ 7 })));
    model_->loadMore(List::Likers);
    model_->loadMore(List::Comments);
    settle();
    EXPECT_EQ(sent(kLikers, 1, "max_id"), "39");
    EXPECT_EQ(sent(kComments, 1, "max_id"), "8");
    EXPECT_EQ(ids(List::Likers), texts({ 40, 39, 38 }));
    EXPECT_EQ(ids(List::Comments), texts({ 9, 8, 7 }));
}

// Without rows there is no id to page from, so the calls return false. requestEnded still follows
// for each of them from the run loop: two lists with two calls each make 4.
TEST_F(WorkCircleDetailModelTest, PagingAnEmptyListSendsNothingAndStillEnds)
{
    for (List list : { List::Comments, List::Likers }) {
        EXPECT_FALSE(model_->pullToRefresh(list));
        EXPECT_FALSE(model_->loadMore(list));
    }
    EXPECT_TRUE(ended_.empty()) << "never inside the call";
    settle();
    EXPECT_TRUE(transport_->requests().empty());
    EXPECT_EQ(ended_.size(), 4u);
}

// An empty answer to a reload replaces the list, whereas an empty page from paging leaves the rows
// alone. Rows, heights and totals have to be cleared together.
TEST_F(WorkCircleDetailModelTest, AReloadThatComesBackEmptyEmptiesTheList)
{
    transport_->queueAnswer(kComments, body(commentsAnswer({ 1 })));
    model_->reload(List::Comments);
    settle();
    transport_->queueAnswer(kComments, body(commentsAnswer({})));
    model_->reload(List::Comments);
    settle();
    EXPECT_TRUE(model_->comments().empty());
    EXPECT_TRUE(model_->commentHeights().empty());
    EXPECT_EQ(counts_.back(), "0/0");
}

// A reload forgets the rows it replaced: paging on after it brings the older rows back, once.
TEST_F(WorkCircleDetailModelTest, AfterAReloadTheOlderPagesComeBackOnce)
{
    loadTwentyFive();
    // The reload leaves ten rows, 125 to 116, and drops the fifteen older ones.
    transport_->queueAnswer(kComments, body(commentsAnswer(range(125, 116), 25)));
    model_->reload(List::Comments);
    settle();
    ASSERT_EQ(ids(List::Comments), texts(range(125, 116)));
    // Twelve rows, two of which (117 and 116) are still shown, so 10 + 12 - 2 = 20 are expected.
    transport_->queueAnswer(kComments, body(commentsAnswer(range(117, 106), 25)));
    ASSERT_TRUE(model_->loadMore(List::Comments));
    settle();
    // Index 4 is the fifth comments request: three from loading and one reload came before it.
    EXPECT_EQ(sent(kComments, 4, "max_id"), "116");
    EXPECT_EQ(ids(List::Comments), texts(range(125, 106)));
    ASSERT_EQ(model_->commentHeights().size(), 20u);
    // Row 10 is comment 115, so 50 + 115 = 165; the last row, 19, is comment 106 and gives 156.
    EXPECT_EQ(model_->commentHeights()[10], 165) << "the heights stay beside their rows";
    EXPECT_EQ(model_->commentHeights()[19], 156);
}

// A plain comment names the moment and its owner as father, a reply names the answered comment and
// its owner. In both cases owner_id and moment_id stay those of the moment.
TEST_F(WorkCircleDetailModelTest, CommentAndReplyNameTheirFathers)
{
    transport_->setStandingAnswer("create_comment.json", body(R"({"result":1})"));
    // A standing answer, because each of the two sent comments triggers a reload.
    transport_->setStandingAnswer(kComments, body(commentsAnswer({ 1 })));
    auto lina = std::make_shared<EcircleMomentDelivery>();
    lina->comment_id = "31";
    lina->owner_id = "10003_1001";
    ASSERT_TRUE(model_->sendComment("  好[微笑]\n", nullptr));
    ASSERT_TRUE(model_->sendComment("回一句", lina));
    settle();
    const char* name = "create_comment.json";
    // The surrounding blanks and the newline are gone before encoding; the rest is the
    // percent-encoded UTF-8 of the text.
    EXPECT_EQ(sent(name, 0, "content"), "%E5%A5%BD%5B%E5%BE%AE%E7%AC%91%5D");
    EXPECT_EQ(sent(name, 0, "father_id"), "77");
    EXPECT_EQ(sent(name, 0, "father_owner_id"), "10002_1001");
    EXPECT_EQ(sent(name, 0, "owner_id"), "10002_1001");
    EXPECT_EQ(sent(name, 1, "father_id"), "31");
    EXPECT_EQ(sent(name, 1, "father_owner_id"), "10003_1001");
    EXPECT_EQ(sent(name, 1, "owner_id"), "10002_1001");
    EXPECT_EQ(sent(name, 1, "moment_id"), "77");
    EXPECT_EQ(sent_, 2);
    // Each success loads the comments again from their start.
    EXPECT_EQ(transport_->requestsNamed(kComments).size(), 2u);
    EXPECT_EQ(sent(kComments, 1, "since_id"), "0");
}

// The last entry is not ASCII, so trimming has to cover more than the ASCII blanks. Refused text
// gives no draft back, as no sending was begun, and blanks inside a text are kept.
TEST_F(WorkCircleDetailModelTest, BlankTextSendsNothing)
{
    for (const char* text : { "", "   ", "\n\n", " \t ", "\xE3\x80\x80" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(model_->sendComment(text, nullptr));
    }
    settle();
    EXPECT_TRUE(transport_->requests().empty());
    EXPECT_TRUE(drafts_.empty());
    EXPECT_EQ(WorkCircleDetailModel::trimmed(" a b \n"), "a b");
}

TEST_F(WorkCircleDetailModelTest, AFailedCommentGivesBackTheDraft)
{
    auto reply = std::make_shared<EcircleMomentDelivery>();
    reply->comment_id = "31";
    struct Case {
        const char* name;
        WorkCircleFixtureTransport::Answer answer;
        // Whether the returned draft still points at the comment being answered. It must not when
        // that comment is gone, since sending again would address it once more.
        bool keepsTarget;
        int commentGone;
    };
    std::vector<Case> cases {
        { "LinkFailure", failure(foundation::URLError::NotConnectedToInternet), true, 0 },
        { "ServerRefusal", body(R"({"result":0})"), true, 0 },
        { "AnsweredCommentGone", body(R"({"result":1007})"), false, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drafts_.clear();
        commentGone_.clear();
        // Cleared in each round, so the count of comments requests below belongs to the current
        // case alone.
        transport_->clearRequests();
        transport_->queueAnswer("create_comment.json", c.answer);
        transport_->setStandingAnswer(kComments, body(commentsAnswer({})));
        ASSERT_TRUE(model_->sendComment("我的回复", reply));
        settle();
        ASSERT_EQ(drafts_.size(), 1u);
        EXPECT_EQ(drafts_[0].text, "我的回复");
        // Compares the pointers themselves: a kept target is the very object passed in, not an
        // equal copy.
        EXPECT_EQ(drafts_[0].replyTo == reply, c.keepsTarget);
        EXPECT_EQ(commentGone_.size(), static_cast<std::size_t>(c.commentGone));
        if (c.commentGone) {
            // The listener gets the text alone, without the "1007#" that FindingInterface puts in
            // front.
            EXPECT_EQ(commentGone_[0], "该评论已被评论者删除");
            EXPECT_EQ(transport_->requestsNamed(kComments).size(), 1u) << "comments reloaded";
        }
    }
    EXPECT_EQ(sent_, 0);
}

// Each of the four calls reports noNetwork and an ended request once. The comment alone also gives
// its text back as a draft.
TEST_F(WorkCircleDetailModelTest, WithoutNetworkNothingIsSentAndEverythingEnds)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_FALSE(model_->sendComment("好", nullptr));
    EXPECT_FALSE(model_->deleteComment("3"));
    EXPECT_FALSE(model_->deleteMoment());
    model_->reload(List::Comments);
    settle();
    EXPECT_TRUE(transport_->requests().empty());
    EXPECT_EQ(noNetwork_, 4);
    EXPECT_EQ(ended_.size(), 4u);
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].text, "好");
}

// Both answers say 1006. The second must not announce it again, yet both requests still end, so
// the ended count is 2 while the notice comes once.
TEST_F(WorkCircleDetailModelTest, AMomentGoneIsToldOnceHoweverManyAnswersSayIt)
{
    transport_->setStandingAnswer(kLikers, body(R"({"result":1006})"));
    transport_->setStandingAnswer(kComments, body(R"({"result":1006})"));
    model_->loadBoth();
    settle();
    EXPECT_EQ(momentGone_, (std::vector<std::string> { "该动态已被发布者删除" }));
    EXPECT_TRUE(model_->isMomentDeleted());
    EXPECT_EQ(ended_.size(), 2u);
}

TEST_F(WorkCircleDetailModelTest, DeletingACommentReloadsAndDeletingTheMomentReports)
{
    transport_->queueAnswer(kComments, body(commentsAnswer({ 2, 1 })));
    model_->reload(List::Comments);
    settle();
    transport_->queueAnswer("delete_comment.json", body(R"({"result":1})"));
    // Deleting a comment is followed by a reload of the comments, and it is this answer that
    // removes row 2 from the list.
    transport_->queueAnswer(kComments, body(commentsAnswer({ 1 })));
    ASSERT_TRUE(model_->deleteComment("2"));
    settle();
    EXPECT_EQ(sent("delete_comment.json", 0, "comment_id"), "2");
    EXPECT_EQ(sent("delete_comment.json", 0, "moment_id"), "77");
    EXPECT_EQ(ids(List::Comments), texts({ 1 }));

    transport_->queueAnswer("delete_moment.json", body(R"({"result":1})"));
    ASSERT_TRUE(model_->deleteMoment());
    settle();
    EXPECT_EQ(sent("delete_moment.json", 0, "moment_id"), "77");
    // Deleting the moment is reported through its own callback, momentRemoved, and not through
    // momentDeleted, which carries the server's text when a moment turns out to be gone.
    EXPECT_EQ(removed_, 1);
}

}  // namespace
