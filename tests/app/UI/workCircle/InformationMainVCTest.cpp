// The notifications driven as a reader goes: the first page, both tabs by button and swipe,
// pull and scroll, a row opening its moment's detail (up to the opener) and a person, and the
// detail's reports passed on to the timeline, against fixture answers on the TestClock.
#include "app/UI/workCircle/InformationMainVC.h"
#include "app/UI/workCircle/DynamicDetailMainVC.h"

#include "app/UI/workCircle/InformationCell.h"
#include "app/UI/workCircle/NewsClassifyView.h"
#include "app/UI/workCircle/WorkCirclePersonScreens.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workCircle/personWorkCricleViewController.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

#include <string>
#include <vector>

namespace {

using namespace wcui;
using Tab = WorkCircleNotificationsModel::Tab;

// One name serves both to queue answers and to find the requests sent, so the two cannot drift
// apart.
constexpr const char* kNotify = "get_notify.json";

// Arguments are pasted in unescaped, so a quote or backslash in them would break the JSON.
std::string personJson(const std::string& name, const std::string& phone)
{
    return R"({"name":")" + name + R"(","phone":")" + phone + R"(","orgname":["研发部"]})";
}

// The last digit of the id picks both the owner and the phone: 13 gives owner "10003_1001" and
// phone "13800000003". Ids that share a last digit, such as 4 and 14, therefore belong to the same
// person.
std::string commentJson(int id, const std::string& who, const std::string& content)
{
    return R"({"comment_id":)" + std::to_string(id) + R"(,"content":")" + content
        + R"(","owner_id":"1000)" + std::to_string(id % 10)
        + R"(_1001","create_time":"2024-03-05 09:00:00","userinfo":)"
        + personJson(who, "1380000000" + std::to_string(id % 10)) + "}";
}

// The author has a name but no phone, and img is a string holding an empty list, so there is no
// picture.
std::string momentJson(int id)
{
    return R"({"moment_id":)" + std::to_string(id)
        + R"(,"content":"周会","owner_id":"10001_1001","img":"[]","userinfo":{"name":"张伟"}})";
}

// Comment notifications with these ids.
std::string answerOf(const std::vector<int>& ids)
{
    // The comma goes before each entry except the first, so no ids at all still gives valid JSON
    // with an empty list. The std::string around the literal is needed because two character
    // pointers cannot be added.
    std::string out = R"({"result":1,"notifyList":[)";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + std::string(R"({"notify_type":1,"moment":)") + momentJson(7)
            + R"(,"comment":)" + commentJson(ids[i], "李娜", "好" + std::to_string(ids[i])) + "}";
    return out + "]}";
}

// A comment, a reply to 李娜 by 王强, and a like by 赵敏.
std::string threeKinds()
{
    // The rows carry 12, 13 and 14 in that order. The reply is comment 13 and its reply_comment is
    // 12, so a test can tell the answer from what it answers. The like has a phone but no
    // owner_id.
    return R"({"result":1,"notifyList":[{"notify_type":1,"moment":)" + momentJson(7)
        + R"(,"comment":)" + commentJson(12, "李娜", "好[微笑]") + R"(},{"notify_type":2,"moment":)"
        + momentJson(7) + R"(,"comment":)" + commentJson(13, "王强", "同意")
        + R"(,"reply_comment":)" + commentJson(12, "李娜", "好[微笑]")
        + R"(},{"notify_type":4,"moment":)" + momentJson(7)
        + R"(,"like":{"like_id":14,"create_time":"2024-03-05 09:00:00","userinfo":)"
        + personJson("赵敏", "13800000004") + "}}]}";
}

class InformationMainVCTest : public WorkCircleUiTest {
protected:
    void SetUp() override
    {
        WorkCircleUiTest::SetUp();
        // The openers are one shared object that tests overwrite, so a copy is kept here and put
        // back in TearDown. Without that, one test's openers would still be in place for the next.
        saved_ = WorkCircleOpeners::shared();
    }
    void TearDown() override
    {
        WorkCircleOpeners::shared() = saved_;
        WorkCircleUiTest::TearDown();
    }

    void open(const std::string& first, WorkCircleDetailChanges changes = {})
    {
        // Queued before the push, because showing the screen sends the first request and settle()
        // lets it finish. A test that needs further answers queues them itself before acting.
        transport_->queueAnswer(kNotify, body(first));
        root_ = std::make_shared<ui::ViewController>();
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
        screen_ = InformationMainVC::create(std::move(changes));
        nav_->pushViewController(screen_, false);
        settle();
        window->layoutIfNeeded();
    }
    // The notifications as the timeline opens them (moment 7 on it, three rows to read).
    std::shared_ptr<WorkQuanViewController> openFromTimeline()
    {
        transport_->setStandingAnswer("get_public_timeline.json",
            body(
                R"({"result":1,"moments":[{"moment_id":7,"owner_id":"10001_1001","content":"周会","comment_num":1,"like_num":0}]})"));
        // Only the notifications' first request is answered by this. The timeline must settle
        // first, so that moment 7 is in its list before the notifications open over it.
        transport_->queueAnswer(kNotify, body(threeKinds()));
        root_ = std::make_shared<ui::ViewController>();
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
        auto timeline = WorkQuanViewController::create();
        nav_->pushViewController(timeline, false);
        settle();
        timeline->openNotifications();
        settle();
        // Null when some other screen is on top, which is why callers assert screen_ before using
        // it.
        screen_ = std::dynamic_pointer_cast<InformationMainVC>(nav_->topViewController());
        return timeline;
    }
    // Scrolls the row to the top and lays out before asking the table for its cell, so rows
    // further down can be fetched too. The result is null if the row has no cell of this type;
    // callers assert it.
    std::shared_ptr<InformationCell> cell(long row)
    {
        screen_->tableView()->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<InformationCell>(
            screen_->tableView()->cellForRowAtIndexPath({ 0, row }));
    }
    // Ids in row order, so comparing them checks order and duplicates at once.
    std::vector<std::string> shownIds() const
    {
        std::vector<std::string> out;
        for (const auto& n : screen_->model()->shownRows())
            out.push_back(n->notifyId);
        return out;
    }
    // Returns a fresh copy on each call, so a count taken earlier does not change when more
    // requests go out.
    std::vector<foundation::HttpRequest> sent() const { return transport_->requestsNamed(kNotify); }

    WorkCircleOpeners saved_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<InformationMainVC> screen_;
};

TEST_F(InformationMainVCTest, OpeningSendsOneRequestForTheNewListAndShowsEachKind)
{
    open(threeKinds());
    EXPECT_EQ(screen_->title(), "我的通知");
    ASSERT_EQ(sent().size(), 1u);
    const std::string url = sent()[0].url;
    // Both bounds are 0 because nothing is shown yet to page from; unread 0 asks for the new list,
    // and the history tab asks with 1.
    EXPECT_EQ(formField(url, "since_id"), "0");
    EXPECT_EQ(formField(url, "max_id"), "0");
    EXPECT_EQ(formField(url, "unread"), "0");
    EXPECT_EQ(formField(url, "page"), "1");
    EXPECT_EQ(formField(url, "rows"), "10");
    EXPECT_EQ(formField(url, "uid"), "10001");
    EXPECT_EQ(formField(url, "gid"), "1001");
    ASSERT_EQ(screen_->tableView()->numberOfRowsInSection(0), 3);

    // The reply's text names the author of reply_comment, not the replier, whose name stands in
    // the name label. The like has no content of its own and gets a fixed text.
    const std::vector<std::string> texts { "好[微笑]", "回复李娜 : 同意", "点了赞" };
    for (long row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto c = cell(row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->commentLabel()->emoticonText(), texts[static_cast<std::size_t>(row)]);
        const double h = c->commentLabel()->frame().height();
        EXPECT_GT(h, 0);
        // The row is the comment's height plus 140: a comment 20 high needs a row of 160. If the
        // delegate gives no height, the 0 fails the comparison, as h is above 0.
        EXPECT_DOUBLE_EQ(
            screen_->heightForRow(*screen_->tableView(), { 0, row }).value_or(0), h + 140);
        // The band ends 12.5 above the row's bottom edge, so with a comment 20 high it ends at
        // 147.5. Changing the height sum or the cell's layout alone breaks this.
        EXPECT_DOUBLE_EQ(c->band()->frame().maxY() + 12.5, h + 140);
    }
    EXPECT_EQ(cell(1)->nameLabel()->text(), "王强");
    EXPECT_EQ(cell(2)->nameLabel()->text(), "赵敏");
    ASSERT_TRUE(screen_->headerView());
    EXPECT_FALSE(screen_->headerView()->newsBorder()->isHidden());
    EXPECT_TRUE(screen_->headerView()->historyBorder()->isHidden());
}

TEST_F(InformationMainVCTest, TheHistoryTabLoadsOnceAndLaterEntriesDuplicateNothing)
{
    open(answerOf({ 12, 11 }));
    // The history's first page is queued before the tap that asks for it.
    transport_->queueAnswer(kNotify, body(answerOf({ 6, 5 })));
    screen_->headerView()->historyListBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(formField(sent()[1].url, "unread"), "1");
    EXPECT_EQ(formField(sent()[1].url, "page"), "1");
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "6", "5" }));
    EXPECT_TRUE(screen_->headerView()->newsBorder()->isHidden());
    EXPECT_FALSE(screen_->headerView()->historyBorder()->isHidden());
    // The tab already shown: nothing.
    screen_->historyListBtnClick();
    settle();
    EXPECT_EQ(sent().size(), 2u);

    // Swipes switch: right to the new tab (its first page again), left back to the history
    // (no request, the new rows in front, once however often).
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Going back to the new tab asks for its first page again, so each round needs its own
        // answer. The same two ids come back each time, which is what would show up as duplicates.
        transport_->queueAnswer(kNotify, body(answerOf({ 12, 11 })));
        screen_->getTableSwipeGesture(SwipeGesTableView::kSwipeRight);
        settle();
        EXPECT_EQ(screen_->model()->tab(), Tab::New);
        EXPECT_EQ(formField(sent().back().url, "unread"), "0");
        // No answer is queued for this swipe, since the history is already loaded and must only
        // take in the new rows.
        screen_->getTableSwipeGesture(SwipeGesTableView::kSwipeLeft);
        settle();
        EXPECT_EQ(shownIds(), (std::vector<std::string> { "12", "11", "6", "5" }));
        EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 4);
    }
    // Two requests before the rounds and one in each of the three: 2 + 3 = 5. A request from any
    // left swipe would raise the count.
    EXPECT_EQ(sent().size(), 5u);
}

TEST_F(InformationMainVCTest, RefreshPutsNewerAboveAndScrollingAppendsOlder)
{
    open(answerOf({ 12, 11 }));
    transport_->queueAnswer(kNotify, body(answerOf({ 14, 13 })));
    screen_->refreshHeader()->beginRefreshing();
    settle();
    // A pull asks for what is newer than the highest id shown, here 12, and the answer goes on
    // top.
    EXPECT_EQ(formField(sent().back().url, "since_id"), "12");
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "14", "13", "12", "11" }));
    EXPECT_FALSE(screen_->refreshHeader()->isRefreshing());
    // Repeats 11, the lowest row already shown, as the overlap of two pages; it must appear only
    // once in the result.
    transport_->queueAnswer(kNotify, body(answerOf({ 11, 10 })));
    screen_->loadMoreFooter()->triggerLoading();
    settle();
    EXPECT_EQ(formField(sent().back().url, "max_id"), "11");
    // Older rows are bounded by max_id, the lowest id shown, and the page is sent as -1 rather
    // than counted up.
    EXPECT_EQ(formField(sent().back().url, "page"), "-1");
    EXPECT_EQ(shownIds(), (std::vector<std::string> { "14", "13", "12", "11", "10" }));
    EXPECT_FALSE(screen_->loadMoreFooter()->isLoading());

    // Without a network a pull says so and sends nothing; the indicator still ends.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // Taken after the two earlier loads, so the comparison covers this pull alone.
    const std::size_t before = sent().size();
    screen_->refreshHeader()->beginRefreshing();
    settle();
    EXPECT_EQ(sent().size(), before);
    EXPECT_EQ(toastText(), "无网络连接，请检查网络设置");
    EXPECT_FALSE(screen_->refreshHeader()->isRefreshing());
}

TEST_F(InformationMainVCTest, AnEmptyTabShowsOnlyTheHeader)
{
    open(R"({"result":1,"notifyList":[]})");
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(screen_->headerView()->superview());
    // With no rows there is no lowest id to send as max_id, so the footer must not ask; the one
    // request counted is the opening one.
    screen_->loadMoreFooter()->triggerLoading();
    settle();
    EXPECT_EQ(sent().size(), 1u) << "nothing to page from";
}

TEST_F(InformationMainVCTest, AReplyRowOpensTheDetailInReplyModeAndItsReportsReachTheTimeline)
{
    // The timeline opens the notifications with its own reports.
    installWorkCirclePersonOpeners();
    auto timeline = openFromTimeline();
    ASSERT_TRUE(screen_);

    std::vector<WorkCircleDetailOpening> openings;
    // Set after the screens are open and before the row is tapped, it takes the place of the real
    // detail and keeps what the row passed on. The vector is captured by reference, so the opener
    // is good only within this test; TearDown replaces it.
    WorkCircleOpeners::shared().momentDetailOpening = [&](const WorkCircleDetailOpening& o) {
        openings.push_back(o);
        // A blank screen gives the list something to push, which is popped again below.
        return std::make_shared<ui::ViewController>();
    };
    screen_->didSelectRow(*screen_->tableView(), { 0, 1 });
    settle();
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].moment->moment_id, "7");
    ASSERT_TRUE(openings[0].notify);
    EXPECT_EQ(openings[0].notify->notify_type, 2);
    // The comment to answer is the reply itself, 13, not the 12 it was written to.
    EXPECT_EQ(openings[0].notify->comment->comment_id, "13");
    // Asserted first because both callbacks are called below.
    ASSERT_TRUE(openings[0].changes.countsChanged);
    ASSERT_TRUE(openings[0].changes.momentDeleted);
    nav_->popViewController(false);
    settle();

    // What the detail reports goes on to the timeline's list.
    openings[0].changes.countsChanged(5, 2, "7");
    ASSERT_EQ(timeline->model()->moments().size(), 1u);
    EXPECT_EQ(timeline->model()->moments()[0]->comment_num, 5);
    EXPECT_EQ(timeline->model()->moments()[0]->like_num, 2);
    openings[0].changes.momentDeleted("7");
    settle();
    EXPECT_TRUE(timeline->model()->moments().empty());

    // Back on the timeline: the unread numbers are asked again (the badge follows them).
    transport_->clearRequests();
    nav_->popViewController(false);
    settle();
    EXPECT_EQ(nav_->topViewController(), timeline);
    EXPECT_EQ(transport_->requestsNamed("get_unread_num.json").size(), 1u);
    EXPECT_TRUE(timeline->badge()->isHidden());
}

// The same row with the app's own openers: the real moment detail opens, answering the comment.
TEST_F(InformationMainVCTest, AReplyRowOpensTheRealDetailAnsweringItsComment)
{
    const WorkCircleOpeners saved = WorkCircleOpeners::shared();
    installWorkCirclePersonOpeners();
    DynamicDetailMainVC::installOpener();
    // With this opener empty, the tap has to reach the detail through the other openers installed
    // above.
    WorkCircleOpeners::shared().momentDetailOpening = nullptr;
    auto timeline = openFromTimeline();
    ASSERT_TRUE(screen_);

    screen_->didSelectRow(*screen_->tableView(), { 0, 1 });
    settle();
    auto detail = std::dynamic_pointer_cast<DynamicDetailMainVC>(nav_->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->replyTarget());
    // Same row as in the test before, so the real detail must also take 13 as its target, not 12.
    EXPECT_EQ(detail->replyTarget()->comment_id, "13");
    WorkCircleOpeners::shared() = saved;
}

TEST_F(InformationMainVCTest, NamesOpenThePersonAndStayGreyUntilCovered)
{
    installWorkCirclePersonOpeners();
    open(threeKinds());
    auto c = cell(1);
    ASSERT_TRUE(c);
    c->nameButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto person
        = std::dynamic_pointer_cast<personWorkCricleViewController>(nav_->topViewController());
    ASSERT_TRUE(person);
    // Comes from comment 13, whose last digit makes the owner "10003_1001".
    EXPECT_EQ(person->blogger(), "10003");
    EXPECT_EQ(person->userInfo()->name, "王强");
    // Checked before the pop, while the person's screen is still on top, so it is the covering
    // that clears the colour and not the return.
    EXPECT_EQ(c->nameLabel()->backgroundColor(), ui::Color::clear())
        << "cleared once the person's screen covered the list";
    nav_->popViewController(false);
    settle();

    // A liker not in the contacts: no identifier, nothing opens.
    auto like = cell(2);
    ASSERT_TRUE(like);
    EXPECT_TRUE(like->blogger.empty());
    like->avatarButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(nav_->topViewController(), screen_);
}

}  // namespace
