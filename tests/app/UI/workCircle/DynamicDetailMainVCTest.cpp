/*
 * Drives the detail screen of one moment against a scripted transport and checks what it sends,
 * shows and reports to its opener. A test queues JSON answers by endpoint name, pushes the screen
 * through open() or a navigation stack of its own, and calls settle() so the answers have arrived
 * before it looks. Answers have to be queued before the action that asks for them. Afterwards
 * sent() reads a form field back from a recorded request, and Opener holds the reported counts and
 * deletions. The signed-in user is 10001_1001, which decides what may be deleted.
 */
#include "app/UI/workCircle/DynamicDetailMainVC.h"

#include "app/UI/workCircle/WorkCircleDetailScreens.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workCircle/changeCommentToMomentListDelegate.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/device/Pasteboard.h"
#include "platform/device/ShareSdk.h"
#include "platform/device/WeChatSdk.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

#include <string>
#include <vector>

namespace {

using namespace wcui;
using List = DynamicDetailMainVC::List;

constexpr const char* kComments = "get_comment.json";
constexpr const char* kLikers = "get_like.json";
constexpr const char* kCreate = "create_comment.json";

// Builds one entry that serves as a comment or as a like, since the same number goes into
// comment_id and like_id. The owner id is the uid with _1001 appended, and the phone ends in uid
// minus 9000: 10002 gives 13800001002. Text goes in unescaped, so a quote or backslash in it would
// break the JSON. A non-empty answered adds the person replied to, which turns the comment into an
// answer.
std::string entryJson(int id, const std::string& who, int uid, const std::string& content = "评论",
    const std::string& answered = "")
{
    std::string e = R"({"comment_id":)" + std::to_string(id) + R"(,"like_id":)" + std::to_string(id)
        + R"(,"content":")" + content + R"(","owner_id":")" + std::to_string(uid)
        + R"(_1001","create_time":"2026-12-14 09:00:00","userinfo":{"name":")" + who
        + R"(","phone":"1380000)" + std::to_string(uid - 9000) + R"("})";
    if (!answered.empty())
        e += R"(,"replyUserinfo":{"name":")" + answered + R"(","phone":"13800009999"})";
    return e + "}";
}

// A negative total means "as many as are listed". Paging tests pass a larger one, such as 25 with
// ten ids, so that the answer announces more comments than it carries.
std::string commentsJson(const std::vector<int>& ids, int total = -1, int likes = 0)
{
    std::string list;
    for (std::size_t i = 0; i < ids.size(); ++i)
        list += (i ? "," : "") + entryJson(ids[i], "李娜", 10002, "评论" + std::to_string(ids[i]));
    return R"({"result":1,"comment_num":)"
        + std::to_string(total < 0 ? static_cast<int>(ids.size()) : total) + R"(,"like_num":)"
        + std::to_string(likes) + R"(,"comments":[)" + list + "]}";
}

// The Likers answer carries no counts. The like count the header shows comes with the comments
// answer, through like_num.
std::string likersJson(const std::vector<int>& ids)
{
    std::string list;
    for (std::size_t i = 0; i < ids.size(); ++i)
        list += (i ? "," : "") + entryJson(ids[i], "王强", 10003, "");
    return R"({"result":1,"Likers":[)" + list + "]}";
}

// Counts down with both ends included, newest id first as in the scripted lists: range(125, 116)
// gives ten ids. It is empty when from is below downTo.
std::vector<int> range(int from, int downTo)
{
    std::vector<int> ids;
    for (int id = from; id >= downTo; --id)
        ids.push_back(id);
    return ids;
}

// Records what the detail tells its opener.
class Opener final : public changeCommentToMomentListDelegate {
public:
    void changeCommentToMomentList(std::int32_t c, std::int32_t l, const std::string& id) override
    {
        // One string per report keeps the counts and the moment id together, so "3/0@77" means 3
        // comments and 0 likes for moment 77. Comparing the whole vector also catches a report
        // that comes twice.
        counts.push_back(std::to_string(c) + "/" + std::to_string(l) + "@" + id);
    }
    void reloadTableViewAfterDelete(const std::string& id) override { deleted.push_back(id); }
    std::vector<std::string> counts;
    std::vector<std::string> deleted;
};

class DynamicDetailMainVCTest : public WorkCircleUiTest {
protected:
    void SetUp() override
    {
        WorkCircleUiTest::SetUp();
        DynamicDetailMainVC::installOpener();
        // The app id and the address set here are what the sharing test later expects in the
        // WeChat SDK and in the posts.
        WorkCircleOpeners::shared().share = { "wx3c9e07b2d41f86a5", "https://www.orbalt.com.cn" };
        WorkCircleOpeners::shared().personMoments
            = [this](const std::string& blogger, const std::shared_ptr<EmployeeModel>&) {
                  // Records who was asked for and hands back no screen, so the tests compare ids
                  // without pushing anything further.
                  personsOpened_.push_back(blogger);
                  return std::shared_ptr<ui::ViewController>();
              };
        device::Pasteboard::resetGeneral();
        device::ShareSdk::resetShared();
        device::WeChatSdk::resetShared();
        // Standing answers serve requests for which nothing is queued. A test that needs a failure
        // queues its own answer, which comes first, as the failed reply does with result 0.
        transport_->setStandingAnswer("create_comment.json", body(R"({"result":1})"));
        transport_->setStandingAnswer("delete_comment.json", body(R"({"result":1})"));
    }
    void TearDown() override
    {
        ui::MenuController::shared().setMenuVisible(false, false);
        detail_.reset();
        // The personMoments callback captures this fixture, so it has to be dropped before the
        // fixture is destroyed. The shared openers would otherwise keep a dangling pointer into
        // the next test.
        WorkCircleOpeners::shared() = WorkCircleOpeners {};
        device::ShareSdk::resetShared();
        device::WeChatSdk::resetShared();
        WorkCircleUiTest::TearDown();
    }

    // Pushes the detail of `moment` over a root screen and lets both first pages arrive.
    void open(std::shared_ptr<EcircleMoment> moment, const std::string& comments,
        const std::string& likers = likersJson({}), bool commentEnter = false)
    {
        // Both answers are queued before the push because showing the screen starts the two first
        // loads. The queues are kept by endpoint name, so the order of these two lines does not
        // matter.
        transport_->queueAnswer(kLikers, body(likers));
        transport_->queueAnswer(kComments, body(comments));
        root_ = std::make_shared<ui::ViewController>();
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
        opener_ = std::make_shared<Opener>();
        detail_
            = DynamicDetailMainVC::create({ std::move(moment), commentEnter, nullptr, opener_ });
        nav_->pushViewController(detail_, false);
        settle();
        // The answers change the table's contents; this layout pass puts the rows in place before
        // a test measures or fetches them.
        window->layoutIfNeeded();
    }
    static std::shared_ptr<EcircleMoment> moment(
        const std::string& owner = "10002_1001", int comments = 3)
    {
        // The default owner 10002_1001 is not the signed-in user, so the moment counts as someone
        // else's. Tests about deleting one's own moment pass 10001_1001. The id 77 is what later
        // checks look for in requests and reports.
        auto m = workCircleDetailStandInMoment(comments, 0);
        m->moment_id = "77";
        m->owner_id = owner;
        return m;
    }
    std::string sent(const char* name, std::size_t i, const char* field) const
    {
        auto requests = transport_->requestsNamed(name);
        // An index past the end yields a readable text instead of an out-of-range access, so a
        // request that was not sent shows up as a failed comparison.
        if (i >= requests.size())
            return "(no request)";
        const auto& r = requests[i];
        // A GET carries its fields in the address and other methods carry them in the body, so one
        // helper covers list loads as well as posts.
        return formField(r.method == "GET" ? r.url : r.body, field);
    }
    std::shared_ptr<CommentCell> commentCell(long row)
    {
        // Scrolls first so that the row is on screen and has a cell to return. The result is null
        // when there is no cell or it is not a CommentCell; the menu test asserts that before
        // using it.
        detail_->tableView()->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<CommentCell>(
            detail_->tableView()->cellForRowAtIndexPath({ 0, row }));
    }
    static std::shared_ptr<ui::AlertView> alert() { return ui::AlertView::current(); }
    void type(const std::string& text)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without the text typed. The field must have the focus because typeText goes to the
        // window, not to a given view.
        ASSERT_TRUE(detail_->toolBar()->inputTextView()->becomeFirstResponder());
        window->typeText(text);
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<DynamicDetailMainVC> detail_;
    std::shared_ptr<Opener> opener_;
    std::vector<std::string> personsOpened_;
};

TEST_F(DynamicDetailMainVCTest, OpensWithLikersThenCommentsAndShowsTheCounts)
{
    open(moment(), commentsJson({ 3, 2, 1 }, 3, 0), likersJson({}));
    // Exactly two requests at opening, and the order is fixed: likers first, then comments.
    ASSERT_EQ(transport_->requests().size(), 2u);
    EXPECT_EQ(WorkCircleFixtureTransport::nameOf(transport_->requests()[0].url), kLikers);
    EXPECT_EQ(WorkCircleFixtureTransport::nameOf(transport_->requests()[1].url), kComments);
    for (const char* name : { kLikers, kComments }) {
        SCOPED_TRACE(name);
        // A first page is asked for with both ids at 0 and page 1. Later pages and refreshes use
        // one of the ids instead, as the paging test shows.
        EXPECT_EQ(sent(name, 0, "since_id"), "0");
        EXPECT_EQ(sent(name, 0, "max_id"), "0");
        EXPECT_EQ(sent(name, 0, "page"), "1");
        EXPECT_EQ(sent(name, 0, "rows"), "10");
    }
    EXPECT_EQ(detail_->title(), "动态详情");
    auto header = detail_->headerView();
    EXPECT_EQ(header->commentCntLbl()->text(), "3");
    EXPECT_FALSE(header->commentCntLbl()->isHidden());
    EXPECT_EQ(header->commentLabel()->textAlignment(), ui::TextAlignment::Left);
    // A count of 0: its title right-aligned, the count hidden.
    EXPECT_TRUE(header->preferCntLbl()->isHidden());
    EXPECT_EQ(header->preferLabel()->textAlignment(), ui::TextAlignment::Right);
    // The moment started with 3 comments and 0 likes and the answer says the same, yet the opener
    // is told once.
    EXPECT_EQ(opener_->counts, (std::vector<std::string> { "3/0@77" }));
    EXPECT_EQ(detail_->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(Alert::isAlertViewShowing()) << "the loading box went with the answers";
}

TEST_F(DynamicDetailMainVCTest, CountsGoBackToTheTimelineRow)
{
    // The row starts with one comment and no like count. The detail's answer says 2 and 2, so the
    // values checked at the end can only have come back from the detail.
    transport_->queueAnswer("get_public_timeline.json",
        body(R"({"result":1,"moments":[{"moment_id":77,"owner_id":"10002_1001","comment_num":1,)"
             R"("content":"动态","userinfo":{"name":"李娜","phone":"13800000002"}}]})"));
    root_ = std::make_shared<ui::ViewController>();
    nav_ = ui::NavigationController::create(root_);
    window->setRootViewController(nav_);
    auto timeline = WorkQuanViewController::create();
    nav_->pushViewController(timeline, false);
    settle();
    ASSERT_EQ(timeline->frames().size(), 1u);
    transport_->queueAnswer(kLikers, body(likersJson({ 9, 8 })));
    transport_->queueAnswer(kComments, body(commentsJson({ 5, 4 }, 2, 2)));
    // Here the timeline opens the detail itself, so the link between the two screens is the real
    // one and not the recording Opener. The detail's answers are queued just before, since
    // selecting the row starts its loads.
    timeline->didSelectRow(*timeline->tableView(), { 0, 0 });
    settle();
    auto detail = std::dynamic_pointer_cast<DynamicDetailMainVC>(nav_->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(timeline->model()->moments()[0]->comment_num, 2);
    EXPECT_EQ(timeline->model()->moments()[0]->like_num, 2);
}

TEST_F(DynamicDetailMainVCTest, AMomentGoneLeavesTheTimelineToo)
{
    transport_->queueAnswer("get_public_timeline.json",
        body(R"({"result":1,"moments":[{"moment_id":77,"owner_id":"10002_1001","comment_num":1,)"
             R"("content":"动态","userinfo":{"name":"李娜","phone":"13800000002"}}]})"));
    root_ = std::make_shared<ui::ViewController>();
    nav_ = ui::NavigationController::create(root_);
    window->setRootViewController(nav_);
    auto timeline = WorkQuanViewController::create();
    nav_->pushViewController(timeline, false);
    settle();
    ASSERT_EQ(timeline->frames().size(), 1u);
    transport_->queueAnswer(kLikers, body(R"({"result":1006})"));
    transport_->queueAnswer(kComments, body(R"({"result":1006})"));
    timeline->didSelectRow(*timeline->tableView(), { 0, 0 });
    settle();
    EXPECT_TRUE(timeline->model()->moments().empty());
    // Going back stops at the root and not at the timeline, although the detail was opened from
    // the timeline.
    EXPECT_EQ(nav_->topViewController(), root_);
}

TEST_F(DynamicDetailMainVCTest, PagesTwentyFiveCommentsAndSwipesBetweenTheLists)
{
    // The 25 comments arrive as 125 to 116, 115 to 106 and 105 to 101, that is 10, 10 and 5. The
    // likers are queued once, because changing lists later must not load them again.
    open(moment("10002_1001", 25), commentsJson(range(125, 116), 25), likersJson({ 60, 59 }));
    transport_->queueAnswer(kComments, body(commentsJson(range(115, 106), 25)));
    detail_->loadMoreFooter()->triggerLoading();
    settle();
    transport_->queueAnswer(kComments, body(commentsJson(range(105, 101), 25)));
    detail_->loadMoreFooter()->triggerLoading();
    settle();
    EXPECT_EQ(detail_->tableView()->numberOfRowsInSection(0), 25);
    // An older page is asked for with the smallest id held so far: 116 after the first page, then
    // 106. The page field is -1 here, because the id and not the page number marks the place.
    EXPECT_EQ(sent(kComments, 1, "max_id"), "116");
    EXPECT_EQ(sent(kComments, 1, "page"), "-1");
    EXPECT_EQ(sent(kComments, 2, "max_id"), "106");

    // A refresh and a further page are both answered with an empty list. The 25 rows must stay,
    // and both spinners must still stop.
    transport_->queueAnswer(kComments, body(commentsJson({}, 25)));
    detail_->refreshHeader()->beginRefreshing();
    settle();
    transport_->queueAnswer(kComments, body(commentsJson({}, 25)));
    detail_->loadMoreFooter()->triggerLoading();
    settle();
    // The refresh asks for what is newer than the largest id, 125, with max_id back at 0. The load
    // after it continues below the smallest, 101, so an empty refresh does not disturb the place
    // in the list.
    EXPECT_EQ(sent(kComments, 3, "since_id"), "125");
    EXPECT_EQ(sent(kComments, 3, "max_id"), "0");
    EXPECT_EQ(sent(kComments, 4, "max_id"), "101");
    EXPECT_EQ(detail_->tableView()->numberOfRowsInSection(0), 25) << "empty answers change nothing";
    EXPECT_FALSE(detail_->refreshHeader()->isRefreshing());
    EXPECT_FALSE(detail_->loadMoreFooter()->isLoading());

    // A swipe to the left shows the likers, which cannot be written to, so the input bar goes away
    // with the comments. A swipe to the right brings both back.
    detail_->getTableSwipeGesture(SwipeGesTableView::kSwipeLeft);
    EXPECT_EQ(detail_->shownList(), List::Likers);
    EXPECT_TRUE(detail_->toolBar()->isHidden());
    EXPECT_EQ(detail_->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(detail_->tableView()->rectForRow({ 0, 1 }).height(), 68);
    EXPECT_FALSE(detail_->headerView()->preferBorder()->isHidden());
    EXPECT_TRUE(detail_->headerView()->commentBorder()->isHidden());
    detail_->getTableSwipeGesture(SwipeGesTableView::kSwipeRight);
    EXPECT_EQ(detail_->shownList(), List::Comments);
    EXPECT_FALSE(detail_->toolBar()->isHidden());
    EXPECT_EQ(transport_->requestsNamed(kLikers).size(), 1u) << "switching sends nothing";
}

TEST_F(DynamicDetailMainVCTest, CommentAndReplyGoOutWithTheirFathers)
{
    open(moment(),
        "{\"result\":1,\"comment_num\":1,\"like_num\":0,\"comments\":["
            + entryJson(31, "李娜", 10002, "第一条") + "]}");
    type("好[微笑]");
    window->pressReturnKey();
    settle();
    // The emotion goes out as its bracketed code, just as it was typed.
    EXPECT_EQ(sent(kCreate, 0, "content"), "好[微笑]");
    // A comment on the moment names the moment itself as father, with the moment's owner as the
    // father's owner.
    EXPECT_EQ(sent(kCreate, 0, "father_id"), "77");
    EXPECT_EQ(sent(kCreate, 0, "father_owner_id"), "10002_1001");
    EXPECT_EQ(sent(kCreate, 0, "owner_id"), "10002_1001");
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "");

    // replyToRow also gives the field the focus: the text below is typed without the type()
    // helper.
    detail_->replyToRow(0);
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "回复李娜:");
    window->typeText("同意");
    window->pressReturnKey();
    settle();
    // For a reply the father is the answered comment, 31, while moment_id still names the moment,
    // 77.
    EXPECT_EQ(sent(kCreate, 1, "father_id"), "31");
    EXPECT_EQ(sent(kCreate, 1, "father_owner_id"), "10002_1001");
    EXPECT_EQ(sent(kCreate, 1, "moment_id"), "77");
    EXPECT_EQ(detail_->replyTarget(), nullptr) << "a sent reply ends the reply";
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "我来评论啦");

    // Blank text sends nothing.
    type("   ");
    window->pressReturnKey();
    settle();
    // The count stays at the two requests sent above. Three spaces are cut down to nothing and are
    // not sent.
    EXPECT_EQ(transport_->requestsNamed(kCreate).size(), 2u);
}

TEST_F(DynamicDetailMainVCTest, ANotificationOpensItInReplyModeUntilAPull)
{
    // The notification carries a comment of its own, so the screen can take its id, owner and
    // writer from there. The same object opens the screen twice below.
    auto notify = std::make_shared<notifyModel>();
    notify->notify_type = 2;
    notify->comment = std::make_shared<EcircleMomentDelivery>();
    notify->comment->comment_id = "31";
    notify->comment->owner_id = "10002_1001";
    notify->comment->userInfo = std::make_shared<EmployeeModel>();
    notify->comment->userInfo->name = "李娜";
    transport_->queueAnswer(kLikers, body(likersJson({})));
    transport_->queueAnswer(kComments, body(commentsJson({ 31 })));
    root_ = std::make_shared<ui::ViewController>();
    nav_ = ui::NavigationController::create(root_);
    window->setRootViewController(nav_);
    detail_ = DynamicDetailMainVC::create({ moment(), false, notify, nullptr });
    nav_->pushViewController(detail_, false);
    settle();
    // Nobody has tapped a row, so the target and the placeholder can only come from the
    // notification.
    ASSERT_TRUE(detail_->replyTarget());
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "回复李娜:");
    type("收到");
    window->pressReturnKey();
    settle();
    EXPECT_EQ(sent(kCreate, 0, "father_id"), "31");
    EXPECT_EQ(sent(kCreate, 0, "father_owner_id"), "10002_1001");

    // A reply the notification started ends with a pull, which loads from the start.
    detail_ = DynamicDetailMainVC::create({ moment(), false, notify, nullptr });
    transport_->queueAnswer(kLikers, body(likersJson({})));
    transport_->queueAnswer(kComments, body(commentsJson({ 31 })));
    nav_->pushViewController(detail_, false);
    settle();
    ASSERT_TRUE(detail_->replyTarget());
    // With the opening requests cleared, index 0 below is the pull itself.
    transport_->clearRequests();
    transport_->queueAnswer(kComments, body(commentsJson({ 32, 31 })));
    detail_->refreshHeader()->beginRefreshing();
    settle();
    EXPECT_EQ(detail_->replyTarget(), nullptr);
    // An ordinary refresh would send the newest id held, as the paging test does with 125. The
    // pull that ends a notification's reply sends 0 and so loads the first page again.
    EXPECT_EQ(sent(kComments, 0, "since_id"), "0");
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "我来评论啦");
}

TEST_F(DynamicDetailMainVCTest, AFailedReplyComesBackWithItsTarget)
{
    open(moment(),
        "{\"result\":1,\"comment_num\":1,\"like_num\":0,\"comments\":["
            + entryJson(31, "李娜", 10002, "第一条") + "]}");
    // The queued failure is used up by this one request, ahead of the standing success from SetUp.
    transport_->queueAnswer(kCreate, body(R"({"result":0})"));
    detail_->replyToRow(0);
    window->typeText("我的回复");
    window->pressReturnKey();
    settle();
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "我的回复");
    // Text and target have to come back together. With the text alone, a second try would go out
    // as a comment on the moment and not as a reply to 31.
    ASSERT_TRUE(detail_->replyTarget());
    EXPECT_EQ(detail_->replyTarget()->comment_id, "31");
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "回复李娜:");
}

TEST_F(DynamicDetailMainVCTest, AnAnsweredCommentGoneKeepsTheTextAsACommentOnTheMoment)
{
    open(moment(),
        "{\"result\":1,\"comment_num\":1,\"like_num\":0,\"comments\":["
            + entryJson(31, "李娜", 10002, "第一条") + "]}");
    transport_->queueAnswer(kCreate, body(R"({"result":1007})"));
    // Result 1007 makes the screen reload its comments, so the answer for that reload has to be
    // waiting before the reply is sent.
    transport_->queueAnswer(kComments, body(commentsJson({})));
    detail_->replyToRow(0);
    window->typeText("还在吗");
    window->pressReturnKey();
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "该评论已被评论者删除");
    EXPECT_EQ(transport_->requestsNamed(kComments).size(), 2u) << "comments reloaded";
    EXPECT_EQ(detail_->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "还在吗");
    // The typed text survives but the target does not, since comment 31 no longer exists. Sent
    // again, the text would go to the moment.
    EXPECT_EQ(detail_->replyTarget(), nullptr);
}

TEST_F(DynamicDetailMainVCTest, AMomentGoneIsToldOnceAndLeavesForTheFirstScreen)
{
    // Both loads report the moment as gone, yet the opener must hear of it once: the vector below
    // has a single entry.
    transport_->queueAnswer(kLikers, body(R"({"result":1006})"));
    transport_->queueAnswer(kComments, body(R"({"result":1006})"));
    root_ = std::make_shared<ui::ViewController>();
    nav_ = ui::NavigationController::create(root_);
    window->setRootViewController(nav_);
    // The extra screen between root and detail tells the two ways back apart. Going back by one
    // would end on it, whereas the test expects the root.
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    opener_ = std::make_shared<Opener>();
    detail_ = DynamicDetailMainVC::create({ moment(), false, nullptr, opener_ });
    nav_->pushViewController(detail_, false);
    settle();
    EXPECT_EQ(opener_->deleted, (std::vector<std::string> { "77" }));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "该动态已被发布者删除");
    EXPECT_EQ(nav_->topViewController(), root_);
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

TEST_F(DynamicDetailMainVCTest, MenusOfferDeleteOnOwnCommentsOnly)
{
    open(moment(),
        "{\"result\":1,\"comment_num\":2,\"like_num\":0,\"comments\":["
            + entryJson(32, "张伟", 10001, "我的评论") + ","
            + entryJson(31, "李娜", 10002, "原话", "张伟") + "]}");
    struct Case {
        long row;
        std::vector<std::string> items;
    };
    for (const Case& c : { Case { 0, { "复制", "删除" } }, Case { 1, { "复制" } } }) {
        SCOPED_TRACE(c.row);
        auto cell = commentCell(c.row);
        ASSERT_TRUE(cell);
        cell->showMenu();
        std::vector<std::string> titles;
        for (const auto& item : ui::MenuController::shared().visibleItems())
            titles.push_back(item.title);
        EXPECT_EQ(titles, c.items);
        // The menu is shared by the whole application, so it is hidden before the next cell shows
        // its own.
        ui::MenuController::shared().setMenuVisible(false, false);
    }
    // Copying an answer copies only its text.
    commentCell(1)->showMenu();
    ASSERT_TRUE(ui::MenuController::shared().performItem(CommentCell::kCopyAction));
    // The row is an answer to 张伟, but neither that name nor the writer's goes into the copied
    // string.
    EXPECT_EQ(device::Pasteboard::general()->string(), std::optional<std::string>("原话"));

    // Deleting is followed by a reload, and this answer no longer has 32. The single row at the
    // end therefore comes from the server's list.
    transport_->queueAnswer(kComments, body(commentsJson({ 31 })));
    commentCell(0)->showMenu();
    ASSERT_TRUE(ui::MenuController::shared().performItem(CommentCell::kDeleteAction));
    settle();
    EXPECT_EQ(sent("delete_comment.json", 0, "comment_id"), "32");
    EXPECT_EQ(sent("delete_comment.json", 0, "moment_id"), "77");
    EXPECT_EQ(detail_->tableView()->numberOfRowsInSection(0), 1) << "comments reloaded";
}

TEST_F(DynamicDetailMainVCTest, OwnMomentIsDeletedAfterConfirmation)
{
    open(moment("10001_1001"), commentsJson({}));
    EXPECT_TRUE(detail_->isSelfDetail());
    // The tag decides what happens: 100 brings the share sheet up and 101 takes it away.
    detail_->shareAction(100);
    settle();
    ASSERT_TRUE(detail_->shareView());
    ASSERT_TRUE(detail_->shareView()->button(ShareWorkCircleView::Delete));
    transport_->queueAnswer("delete_moment.json", body(R"({"result":1})"));
    detail_->share(*detail_->shareView(), ShareWorkCircleView::Delete);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "确定要删除吗");
    // Index 1 is the confirming button. The deletion is sent after that and not when the sheet's
    // button is chosen.
    alert()->dismissWithClickedButtonIndex(1);
    settle();
    EXPECT_EQ(sent("delete_moment.json", 0, "moment_id"), "77");
    // After the deletion three things follow: the opener is told, the screen leaves for the root,
    // and the sheet's cover is put away.
    EXPECT_EQ(opener_->deleted, (std::vector<std::string> { "77" }));
    EXPECT_EQ(nav_->topViewController(), root_);
    EXPECT_TRUE(detail_->shareCover()->isHidden());
}

TEST_F(DynamicDetailMainVCTest, ShareSheetHeightsFollowTheScreenWidth)
{
    struct Case {
        double width;
        bool self;
        double height;
    };
    // The heights for 375 match those for 320 scaled by the width and brought to a whole number:
    // 188 * 375 / 320 is 220.3, giving 220, and 148 * 375 / 320 is 173.4, giving 173.
    for (const Case& c : { Case { 320, true, 188 }, Case { 320, false, 148 },
             Case { 375, true, 220 }, Case { 375, false, 173 } }) {
        SCOPED_TRACE(std::to_string(c.width) + (c.self ? " own" : " other"));
        EXPECT_EQ(ShareWorkCircleView::heightFor(c.self, c.width), c.height);
    }
    open(moment(), commentsJson({}));
    detail_->shareAction(100);
    settle();
    ASSERT_TRUE(detail_->shareView());
    EXPECT_EQ(detail_->shareView()->frame().height(), 173);
    // The sheet rests on the bottom edge of a 667 high screen, so its top is at 494. The moment
    // belongs to someone else, which gives the lower sheet without a delete button.
    EXPECT_EQ(detail_->shareView()->frame().y(), 667 - 173);
    EXPECT_FALSE(detail_->shareView()->button(ShareWorkCircleView::Delete));
    detail_->shareAction(101);
    settle();
    EXPECT_TRUE(detail_->shareCover()->isHidden());
}

TEST_F(DynamicDetailMainVCTest, SharingNeedsWeChatAndPostsTheInvitation)
{
    open(moment(), commentsJson({}));
    detail_->shareAction(100);
    settle();
    auto& sheet = *detail_->shareView();
    // At this point WeChat does not count as installed, so the choice ends in an alert and nothing
    // reaches the share SDK.
    detail_->share(sheet, ShareWorkCircleView::WeChatSession);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "无法分享,请先安装微信");
    alert()->dismissWithClickedButtonIndex(0);
    settle();
    EXPECT_TRUE(device::ShareSdk::shared()->posts().empty());

    device::WeChatSdk::shared()->setWXAppInstalled(true);
    detail_->share(sheet, ShareWorkCircleView::WeChatSession);
    detail_->share(sheet, ShareWorkCircleView::WeChatTimeline);
    settle();
    auto posts = device::ShareSdk::shared()->posts();
    // Two choices give two posts in the order they were made, one per platform. Title, text and
    // address are the same for both.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].platform, device::SharePlatform::WeChatSession);
    EXPECT_EQ(posts[1].platform, device::SharePlatform::WeChatTimeline);
    for (const auto& post : posts) {
        EXPECT_EQ(post.title, "Orbalt，简单工作");
        EXPECT_EQ(
            post.text, std::string(DynamicDetailMainVC::kInvitation) + "https://www.orbalt.com.cn");
        EXPECT_EQ(post.url, "https://www.orbalt.com.cn");
    }
    EXPECT_EQ(device::WeChatSdk::shared()->appId(), "wx3c9e07b2d41f86a5");

    // The timeline share without a network sends nothing.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    detail_->share(sheet, ShareWorkCircleView::WeChatTimeline);
    settle();
    // The two earlier posts are still recorded, so an unchanged count shows that this choice added
    // none.
    EXPECT_EQ(device::ShareSdk::shared()->posts().size(), 2u);
}

// Opened without a network: the likers go to the client, whose toast stays up while the
// lists stop loading; the comments are held back with the screen's own alert.
TEST_F(DynamicDetailMainVCTest, WithoutNetworkTheClientsToastStaysAndNothingWaits)
{
    // The presenter records the text and also puts it on screen. The list shows that it came
    // exactly once, while toastText() shows that it is still visible after loading has stopped.
    workcircle::setToastPresenter([this](const std::string& text) {
        toasts_.push_back(text);
        Alert::showPopInfoWithTimeout(window, text);
    });
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    open(moment(), commentsJson({}));
    // open() queues its two answers as usual, but without a network no request gets as far as the
    // transport.
    EXPECT_TRUE(transport_->requests().empty());
    EXPECT_EQ(toasts_, std::vector<std::string> { "当前网络异常" });
    EXPECT_EQ(toastText(), "当前网络异常");
    // Nothing may stay counted as pending, even though neither request was answered.
    EXPECT_EQ(detail_->model()->pendingRequests(), 0);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), DynamicDetailMainVC::kNoNetworkText);
    alert->dismissWithClickedButtonIndex(0);
}

TEST_F(DynamicDetailMainVCTest, TheBarCutsLongTextsAndGrowsWithItsLines)
{
    open(moment(), commentsJson({}));
    auto bar = detail_->toolBar();
    auto input = bar->inputTextView();
    ASSERT_TRUE(input->becomeFirstResponder());
    const double oneLine = bar->frame().height();
    // The bar's lower edge is its fixed side. Any height gained has to move the top edge up, which
    // the loop checks for one to five lines.
    const double bottom = bar->frame().maxY();
    std::vector<double> heights;
    std::string text = "一";
    for (int lines = 1; lines <= 5; ++lines) {
        input->setText("");
        std::string typed;
        // The line break goes before a line and not after it, so three lines read 第1行, 第2行, 第3行
        // without an empty fourth that would add height.
        for (int i = 0; i < lines; ++i)
            typed += std::string(i ? "\n" : "") + "第" + std::to_string(i + 1) + "行";
        input->insertText(typed);
        heights.push_back(bar->frame().height());
        EXPECT_DOUBLE_EQ(bar->frame().maxY(), bottom) << "the bar grows upwards";
    }
    // Index 0 stands for one line, so heights[3] is the height at four lines and heights[4] the
    // one at five.
    EXPECT_EQ(heights[0], oneLine);
    EXPECT_GT(heights[1], heights[0]) << "the bar follows from the second line";
    EXPECT_GT(heights[2], heights[1]);
    EXPECT_GT(heights[3], heights[2]);
    EXPECT_EQ(heights[4], heights[3]) << "past four lines the text scrolls";

    input->setText("");
    bar->refreshToolbarSize();
    toasts_.clear();
    // One-byte characters make size() equal to the number of characters, so 2500 typed are cut to
    // exactly 2000.
    input->insertText(std::string(2500, 'a'));
    settle();
    EXPECT_EQ(input->text().size(), 2000u);
    EXPECT_EQ(toastText(), "字数超过2000");

    // The reply placeholder, then back to the comment one when the text is gone.
    detail_->toolBar()->placeHolderLbl()->setText("回复李娜:");
    input->setText("a");
    // The field has to become empty through an edit here: one letter is put in and then deleted,
    // after which the reply placeholder set above must be gone.
    input->deleteBackward();
    EXPECT_EQ(bar->placeHolderLbl()->text(), "我来评论啦");
}

TEST_F(DynamicDetailMainVCTest, PadInsertsCodesAndDeletesThemWhole)
{
    open(moment(), commentsJson({}));
    detail_->showEmotionPad();
    settle();
    EXPECT_TRUE(detail_->isEmotionPadShown());
    EXPECT_DOUBLE_EQ(detail_->emotionPad()->frame().maxY(), detail_->view()->bounds().height());
    // The pad puts in the code as plain text. Two equal codes side by side show that one deletion
    // takes away the last one and leaves the other.
    detail_->inputEmotion("[微笑]");
    detail_->inputEmotion("[微笑]");
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "[微笑][微笑]");
    detail_->deleteWithEmotionPad();
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "[微笑]");
    // Brackets alone do not make a code. A name that is not a known emotion loses one character at
    // a time, here the closing bracket.
    detail_->toolBar()->inputTextView()->setText("[无此表情]");
    detail_->deleteWithEmotionPad();
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "[无此表情");
    detail_->toolBar()->inputTextView()->setText("a");
    detail_->deleteWithEmotionPad();
    EXPECT_EQ(detail_->toolBar()->inputTextView()->text(), "");
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "我来评论啦");
}

TEST_F(DynamicDetailMainVCTest, AReplyRowEndsJustAboveTheRaisedBar)
{
    std::string list;
    for (int id = 40; id > 30; --id)
        list += std::string(list.empty() ? "" : ",") + entryJson(id, "李娜", 10002, "评论内容");
    // Ten comments with the ids 40 to 31, so there are rows on both sides of row 6, which has the
    // id 34, and the table has something to scroll.
    open(moment("10002_1001", 10),
        R"({"result":1,"comment_num":10,"like_num":0,"comments":[)" + list + "]}");
    detail_->replyToRow(6);
    settle();
    window->layoutIfNeeded();
    auto table = detail_->tableView();
    // The row is measured in the table's coordinates and the bar in those of the screen's view.
    // Both have to be in the same system before the edges can be compared.
    ui::Rect row = table->convertRectTo(table->rectForRow({ 0, 6 }), detail_->view().get());
    EXPECT_NEAR(row.maxY(), detail_->toolBar()->frame().y(), 0.5);
    // The bar ends above the bottom of the view, which shows that the keyboard really was up while
    // the row was placed.
    EXPECT_LT(detail_->toolBar()->frame().maxY(), detail_->view()->bounds().height());
}

TEST_F(DynamicDetailMainVCTest, NamesOpenTheirPeople)
{
    open(moment(),
        "{\"result\":1,\"comment_num\":1,\"like_num\":0,\"comments\":["
            + entryJson(31, "王强", 10003, "第一条") + "]}",
        likersJson({ 60 }));
    detail_->headerView()->nameButton()->sendActions(ui::ControlEvent::TouchUpInside);
    commentCell(0)->nameButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // The ids arrive without the company part of the owner id: a comment by 10003_1001 opens
    // 10003.
    EXPECT_EQ(personsOpened_, (std::vector<std::string> { "10002", "10003" }));
    // A liker the contacts store does not know opens by the like's owner.
    detail_->showList(List::Likers);
    window->layoutIfNeeded();
    auto liker = std::dynamic_pointer_cast<PreferCell>(
        detail_->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(liker);
    liker->nameButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(personsOpened_, (std::vector<std::string> { "10002", "10003", "10003" }));
    detail_->showList(List::Comments);
    // The rows change their cell type with the list, so a layout pass is needed after a switch
    // before any cell is looked at.
    window->layoutIfNeeded();
    personsOpened_.pop_back();
    // One name greyed at a time: the last tapped.
    EXPECT_EQ(detail_->headerView()->nameLabel()->backgroundColor(), ui::Color::clear());
}

TEST_F(DynamicDetailMainVCTest, TheMomentsTextIsCopiedAsWritten)
{
    open(moment(), commentsJson({}));
    detail_->headerView()->showCopyMenu();
    ASSERT_EQ(ui::MenuController::shared().visibleItems().size(), 1u);
    EXPECT_EQ(ui::MenuController::shared().visibleItems()[0].title, "复制");
    ASSERT_TRUE(ui::MenuController::shared().performItem(DynamicTextLabel::kCopyAction));
    EXPECT_EQ(device::Pasteboard::general()->string(),
        std::optional<std::string>(detail_->model()->moment()->content));
    // Makes sure that the text really contains an emotion code. Without one, the comparison above
    // could not tell the written text from the displayed one.
    EXPECT_NE(detail_->model()->moment()->content.find("[微笑]"), std::string::npos);
}

TEST_F(DynamicDetailMainVCTest, OnlyWebAddressesOpen)
{
    open(moment(), commentsJson({}));
    std::vector<std::string> opened;
    // Takes the place of the real opening, so the test sees which addresses get that far.
    // Returning true reports them as opened.
    ui::Application::shared().setURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Addresses of both kinds are mixed, so the result also shows that a refused one does not stop
    // those after it.
    for (const char* url : { "http://a.example/x", "javascript:alert(1)", "file:///etc/passwd",
             "tel:10086", "https://b.example" })
        detail_->headerOpenLink(url);
    EXPECT_EQ(opened, (std::vector<std::string> { "http://a.example/x", "https://b.example" }));
}

// A tap on the list closes the keyboard, as a drag and a tap on the head do.
TEST_F(DynamicDetailMainVCTest, ATapOnTheListClosesTheKeyboard)
{
    // A moment without comments opens with the keyboard up.
    open(moment("10002_1001", 0), commentsJson({}));
    auto input = detail_->toolBar()->inputTextView();
    ASSERT_TRUE(input->isFirstResponder());
    ASSERT_TRUE(window->keyboard()->isShown());

    // Below the head, above the raised bar: the list's empty space.
    auto table = detail_->tableView();
    // A null target converts to the window's coordinates, which are the ones hitTest and tapAt
    // work with.
    const ui::Rect head
        = detail_->headerView()->convertRectTo(detail_->headerView()->bounds(), nullptr);
    const ui::Rect bar = detail_->toolBar()->convertRectTo(detail_->toolBar()->bounds(), nullptr);
    ASSERT_LT(head.maxY() + 10, bar.minY()) << "no empty space between the head and the bar";
    // Halfway between head and bar, in the middle of the width. The hit test below makes sure that
    // the tap reaches the table itself and not a view lying over it.
    const ui::Point empty { bar.midX(), (head.maxY() + bar.minY()) / 2 };
    ASSERT_EQ(window->hitTest(empty).get(), table.get());
    ui::drive::tapAt(*window, empty);
    settle();
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_FALSE(window->keyboard()->isShown());
    EXPECT_EQ(detail_->toolBar()->frame().maxY(), detail_->view()->bounds().height())
        << "the bar is back at the bottom";
}

// The tap that closes the keyboard is not taken from the rows: a row tapped while writing on
// the moment answers that row's comment, the keyboard up again for it.
TEST_F(DynamicDetailMainVCTest, ARowTappedWithTheKeyboardUpIsAnswered)
{
    open(moment(), commentsJson({ 1 }));
    auto input = detail_->toolBar()->inputTextView();
    // Brings the keyboard up for the moment itself, so there is no reply target yet. The
    // assertions below fix that start, otherwise the target at the end would prove nothing.
    detail_->commentOnMoment();
    settle();
    window->layoutIfNeeded();
    ASSERT_TRUE(window->keyboard()->isShown());
    ASSERT_FALSE(detail_->replyTarget());

    auto table = detail_->tableView();
    const ui::Rect row = table->convertRectTo(table->rectForRow({ 0, 0 }), nullptr);
    const ui::Rect bar = detail_->toolBar()->convertRectTo(detail_->toolBar()->bounds(), nullptr);
    ASSERT_LT(row.minY() + 10, bar.minY()) << "the row is under the bar";
    // The bar may cover the lower part of the row. The tap goes to the middle of what is visible,
    // between the row's top and the nearer of its bottom and the bar's top.
    ui::drive::tapAt(*window, { row.midX(), (row.minY() + std::min(row.maxY(), bar.minY())) / 2 });
    settle();
    ASSERT_TRUE(detail_->replyTarget());
    EXPECT_EQ(detail_->replyTarget()->comment_id, "1");
    EXPECT_TRUE(input->isFirstResponder());
    EXPECT_TRUE(window->keyboard()->isShown());
    EXPECT_EQ(detail_->toolBar()->placeHolderLbl()->text(), "回复李娜:");
}

// The stand-in screen at the three sizes, for a look.
TEST_F(DynamicDetailMainVCTest, StandInScreensRenderAtThreeSizes)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        // Screen and window are sized separately and have to agree, as widths are taken from the
        // screen as well as from the views. This comes before the detail is made, so it is laid
        // out at the new size from the start.
        ui::Screen::setSize(size);
        window->setFrame({ 0, 0, size.width, size.height });
        workCricleClient::setTransport(makeWorkCircleDetailStandInTransport());
        root_ = std::make_shared<ui::ViewController>();
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
        detail_ = DynamicDetailMainVC::create(
            { workCircleDetailStandInMoment(), false, nullptr, nullptr });
        nav_->pushViewController(detail_, false);
        settle();
        window->layoutIfNeeded();
        const std::string suffix
            = "-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        ASSERT_EQ(detail_->tableView()->numberOfRowsInSection(0), 10);
        saveArtifact(*window, "work-circle-detail" + suffix, "workcircle");

        detail_->replyToRow(1);
        settle();
        window->layoutIfNeeded();
        saveArtifact(*window, "work-circle-detail-reply" + suffix, "workcircle");
        // The reply has left the keyboard up. It is closed before the emotion pad is shown, so the
        // next picture does not have both.
        detail_->view()->endEditing(true);
        settle();

        detail_->showEmotionPad();
        settle();
        window->layoutIfNeeded();
        saveArtifact(*window, "work-circle-detail-pad" + suffix, "workcircle");
        detail_->HideEmotionPad();
        settle();

        commentCell(1)->showMenu();
        settle();
        saveArtifact(*window, "work-circle-detail-menu" + suffix, "workcircle");
        ui::MenuController::shared().setMenuVisible(false, false);

        detail_->showList(List::Likers);
        window->layoutIfNeeded();
        saveArtifact(*window, "work-circle-detail-likers" + suffix, "workcircle");
        detail_->showList(List::Comments);

        detail_->shareAction(100);
        settle();
        saveArtifact(*window, "work-circle-detail-share" + suffix, "workcircle");
        detail_->shareAction(101);
        settle();

        // The own moment's sheet, with "删除".
        auto own = workCircleDetailStandInMoment(0, 0);
        own->owner_id = "10001_1001";
        own->userInfo->name = "张伟";
        // A fresh transport with standing empty answers replaces the filled one, so the second
        // screen has no comments and no likers however often it asks.
        auto empty = std::make_shared<WorkCircleFixtureTransport>();
        empty->setStandingAnswer(kComments, body(commentsJson({})));
        empty->setStandingAnswer(kLikers, body(likersJson({})));
        workCricleClient::setTransport(empty);
        detail_ = DynamicDetailMainVC::create({ own, false, nullptr, nullptr });
        nav_->pushViewController(detail_, false);
        settle();
        // A moment without comments opens with the keyboard up. Closing it leaves the empty list
        // in full view for the picture.
        detail_->view()->endEditing(true);
        settle();
        window->layoutIfNeeded();
        saveArtifact(*window, "work-circle-detail-empty" + suffix, "workcircle");
        detail_->shareAction(100);
        settle();
        saveArtifact(*window, "work-circle-detail-share-own" + suffix, "workcircle");
        detail_->shareAction(101);
        settle();
        // Lets go of this size's screen before the next pass sets up a new root and window size.
        detail_.reset();
    }
}

}  // namespace
