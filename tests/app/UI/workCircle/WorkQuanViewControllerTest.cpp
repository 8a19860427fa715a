#include "app/UI/workCircle/WorkQuanViewController.h"

#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkCircleScreens.h"
#include "app/common/PhotoBrowserViewController.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TabBarController.h"

#include <string>
#include <vector>

namespace {

using namespace wcui;

// The name under which the transport files both the answers and the requests of the list.
constexpr const char* kTimeline = "get_public_timeline.json";

// What a test wants to say about one moment; the constructor's defaults let it stop after the id
// and the content.
struct MomentSpec {
    MomentSpec(int id, std::string content, int pictures = 0, std::vector<std::string> likers = {},
        int likeNum = 0, bool liked = false, bool top = false)
        : id(id)
        , content(std::move(content))
        , pictures(pictures)
        , likers(std::move(likers))
        , likeNum(likeNum)
        , liked(liked)
        , top(top)
    {
    }
    int id;
    std::string content;
    int pictures;
    std::vector<std::string> likers;
    // Separate from the number of likers, since an answer can carry a total above the names it
    // lists.
    int likeNum;
    bool liked;
    bool top;
};

// Builds one moment as the server sends it. The content and the names are pasted in unescaped, so
// a quote or a backslash in them would break the JSON. The owner is 10002, not the signed-in
// 10001.
std::string momentJson(const MomentSpec& m)
{
    // The picture list travels as a string that itself holds JSON, which is why its quotes carry a
    // backslash in the result, unlike those of the likes below.
    std::string img = "[";
    for (int i = 0; i < m.pictures; ++i)
        img += std::string(i ? "," : "") + "{\\\"small_link\\\":\\\"http://127.0.0.1:9/s"
            + std::to_string(i) + "\\\",\\\"real_link\\\":\\\"http://127.0.0.1:9/r"
            + std::to_string(i) + "\\\"}";
    img += "]";
    std::string likes;
    for (std::size_t i = 0; i < m.likers.size(); ++i)
        likes += std::string(i ? "," : "") + R"({"like_id":)" + std::to_string(100 + i)
            + R"(,"owner_id":")" + std::to_string(20000 + i) + R"(_1001","userinfo":{"name":")"
            + m.likers[i] + R"(","phone":"1390000000)" + std::to_string(i) + R"("}})";
    return R"({"moment_id":)" + std::to_string(m.id) + R"(,"content":")" + m.content
        + R"(","owner_id":"10002_1001","like_num":)" + std::to_string(m.likeNum) + R"(,"liked":)"
        + (m.liked ? "1" : "0") + R"(,"top":)" + (m.top ? "1" : "0") + R"(,"img":")" + img
        + R"(","userinfo":{"name":"李娜","phone":"13800000002"},"likes":[)" + likes + "]}";
}

std::string answer(const std::vector<MomentSpec>& moments)
{
    std::string out = R"({"result":1,"moments":[)";
    for (std::size_t i = 0; i < moments.size(); ++i)
        out += (i ? "," : "") + momentJson(moments[i]);
    return out + "]}";
}

// Moments with falling ids, newest first and both ends included: ids(12, 3) gives ten, as many as
// the rows a request asks for.
std::vector<MomentSpec> ids(int from, int downTo)
{
    std::vector<MomentSpec> out;
    for (int id = from; id >= downTo; --id)
        out.push_back({ id, "动态" + std::to_string(id) });
    return out;
}

class WorkQuanViewControllerTest : public WorkCircleUiTest {
protected:
    void open(const std::vector<MomentSpec>& first)
    {
        // Queued before the screen exists, because showing it sends the first request.
        transport_->queueAnswer(kTimeline, body(answer(first)));
        root_ = std::make_shared<ui::ViewController>();
        root_->setTitle("消息");
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
        timeline_ = WorkQuanViewController::create();
        nav_->pushViewController(timeline_, false);
        // First the answer fills the table, then the layout makes the cells.
        settle();
        window->layoutIfNeeded();
    }
    // Scrolls the row into view first, so that the table has a cell for it. Call it again after a
    // change instead of keeping the old pointer, as the row may be shown by another cell. Null
    // when there is no such cell.
    std::shared_ptr<WorkQuanCell> cell(long row)
    {
        timeline_->tableView()->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<WorkQuanCell>(
            timeline_->tableView()->cellForRowAtIndexPath({ 0, row }));
    }
    std::vector<std::string> rowIds() const
    {
        std::vector<std::string> out;
        for (const auto& f : timeline_->frames())
            out.push_back(f->status()->moment_id);
        return out;
    }
    std::vector<foundation::HttpRequest> listRequests() const
    {
        return transport_->requestsNamed(kTimeline);
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<WorkQuanViewController> timeline_;
};

TEST_F(WorkQuanViewControllerTest, EmptyFeedShowsThePublishPictureAndPullingSendsNothing)
{
    open({});
    EXPECT_EQ(timeline_->title(), "工作圈");
    ASSERT_TRUE(timeline_->emptyCover());
    EXPECT_FALSE(timeline_->emptyCover()->isHidden());
    EXPECT_TRUE(timeline_->tableView()->isHidden());
    ASSERT_TRUE(timeline_->publishFirstButton());
    EXPECT_EQ(timeline_->publishFirstButton()->frame().size, (ui::Size { 77, 31 }));
    ASSERT_EQ(listRequests().size(), 1u);
    // Zero for both ids asks for the first page, with no row to start from.
    EXPECT_EQ(formField(listRequests()[0].url, "since_id"), "0");
    EXPECT_EQ(formField(listRequests()[0].url, "max_id"), "0");
    EXPECT_EQ(formField(listRequests()[0].url, "page"), "1");
    EXPECT_EQ(formField(listRequests()[0].url, "rows"), "10");

    // With no rows there is no id to ask from: neither gesture sends a request, yet both
    // indicators must stop.
    timeline_->refreshHeader()->beginRefreshing();
    timeline_->loadMoreFooter()->triggerLoading();
    settle();
    EXPECT_EQ(listRequests().size(), 1u);
    EXPECT_FALSE(timeline_->refreshHeader()->isRefreshing());
    EXPECT_FALSE(timeline_->loadMoreFooter()->isLoading());
}

TEST_F(WorkQuanViewControllerTest, PullAsksNewerAndScrollingAsksOlderByTheRowsIds)
{
    open(ids(12, 3));
    EXPECT_EQ(timeline_->tableView()->isHidden(), false);
    ASSERT_EQ(timeline_->frames().size(), 10u);

    transport_->queueAnswer(kTimeline, body(answer({ { 13, "新的" } })));
    timeline_->refreshHeader()->beginRefreshing();
    settle();
    auto sent = listRequests();
    ASSERT_EQ(sent.size(), 2u);
    // A pull asks for what is newer than the top row, 12, and the answer goes in front of the rows
    // already there.
    EXPECT_EQ(formField(sent[1].url, "since_id"), "12");
    EXPECT_EQ(formField(sent[1].url, "page"), "1");
    EXPECT_EQ(rowIds().front(), "13");
    EXPECT_FALSE(timeline_->refreshHeader()->isRefreshing());

    transport_->queueAnswer(kTimeline, body(answer(ids(2, 1))));
    timeline_->loadMoreFooter()->triggerLoading();
    settle();
    sent = listRequests();
    ASSERT_EQ(sent.size(), 3u);
    // Loading more asks from the last row, 3, and marks it by page -1. The rows are then 1 + 10 +
    // 2 = 13, so neither answer replaced the list.
    EXPECT_EQ(formField(sent[2].url, "max_id"), "3");
    EXPECT_EQ(formField(sent[2].url, "page"), "-1");
    EXPECT_EQ(rowIds().size(), 13u);
    EXPECT_EQ(rowIds().back(), "1");
    EXPECT_FALSE(timeline_->loadMoreFooter()->isLoading());
}

TEST_F(WorkQuanViewControllerTest, BadgeFollowsTheUnreadNumbers)
{
    struct Case {
        int comments, likes;
        bool shown;
        const char* title;
    };
    open(ids(3, 1));
    // The badge shows the sum of both numbers: 40 + 59 is still written out as 99, while 50 + 50 =
    // 100 becomes "99+". At zero it is hidden and its title is empty.
    for (const Case& c : { Case { 0, 0, false, "" }, Case { 1, 0, true, "1" },
             Case { 40, 59, true, "99" }, Case { 50, 50, true, "99+" } }) {
        SCOPED_TRACE(c.title);
        transport_->setStandingAnswer("get_unread_num.json",
            body(R"({"result":1,"comment_unread":)" + std::to_string(c.comments)
                + R"(,"like_unread":)" + std::to_string(c.likes) + "}"));
        timeline_->model()->requestUnread();
        settle();
        EXPECT_EQ(timeline_->badge()->isHidden(), !c.shown);
        EXPECT_EQ(timeline_->badge()->titleForState(ui::ControlState::Disabled), c.title);
    }
}

TEST_F(WorkQuanViewControllerTest, ALikeShowsAtOnceAndTheAnswerPutsTheOwnNameFirst)
{
    open({ { 5, "周会", 0, { "王芳", "刘洋" }, 2 } });
    auto c = cell(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->likeCountLabel()->text(), "2");
    ASSERT_EQ(c->likerButtons().size(), 2u);

    // Held answers keep the request open, so what the row shows next can only come from the tap
    // itself.
    transport_->setHolding(true);
    c->likeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Draining runs what is queued without moving the clock; settle() is left for when the answer
    // may arrive.
    foundation::RunLoop::main().drain();
    window->layoutIfNeeded();
    c = cell(0);
    EXPECT_EQ(c->likeCountLabel()->text(), "3");
    EXPECT_TRUE(c->likeButton()->isSelected());
    EXPECT_FALSE(c->likeButton()->isEnabled()) << "one like at a time";
    auto likes = transport_->requestsNamed("like.json");
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_EQ(formField(likes[0].body, "like"), "1");
    EXPECT_EQ(formField(likes[0].body, "moment_id"), "5");

    // The answer is in place before the held request is let go, and holding ends so that the
    // second tap is answered in the ordinary way.
    transport_->setStandingAnswer("like.json", body(R"({"result":1})"));
    transport_->releaseHeld();
    transport_->setHolding(false);
    settle();
    c = cell(0);
    ASSERT_EQ(c->likerButtons().size(), 3u);
    // The name of the user signed in by SetUp, put before 王芳 and 刘洋.
    EXPECT_EQ(c->likerButtons()[0]->currentTitle(), "张伟");
    EXPECT_TRUE(c->likeButton()->isEnabled());

    // The second tap takes the like back: it sends -1 instead of 1, and the count, the names and
    // the button return to where they began.
    c->likeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    c = cell(0);
    EXPECT_EQ(formField(transport_->requestsNamed("like.json").back().body, "like"), "-1");
    EXPECT_EQ(c->likeCountLabel()->text(), "2");
    EXPECT_EQ(c->likerButtons().size(), 2u);
    EXPECT_FALSE(c->likeButton()->isSelected());
}

TEST_F(WorkQuanViewControllerTest, ALikeOnADeletedMomentRemovesItsRow)
{
    open({ { 6, "还在" }, { 5, "已删" } });
    // The requests of the opening are dropped, so an unread request found at the end was sent
    // because of the like.
    transport_->clearRequests();
    // Result 1006 is the answer for a moment that is gone: the user is told so and the row leaves
    // the list, while the other row stays.
    transport_->setStandingAnswer("like.json", body(R"({"result":1006})"));
    auto c = cell(1);
    ASSERT_TRUE(c);
    c->likeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "该动态已被发布者删除");
    EXPECT_EQ(rowIds(), (std::vector<std::string> { "6" }));
    EXPECT_FALSE(transport_->requestsNamed("get_unread_num.json").empty());
}

TEST_F(WorkQuanViewControllerTest, LinksOpenOnlyOverHttp)
{
    open({ { 7, "看 javascript:alert(1) tel:10086 ftp://files.example.com/a www.example.com" } });
    std::vector<std::string> opened;
    // Catches the addresses the app would hand to the system. The handler refers to the local
    // list, so it is taken away at the end of the test.
    ui::Application::shared().setURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto c = cell(0);
    ASSERT_TRUE(c);
    auto label = c->textLabel();
    ASSERT_FALSE(label->links().empty());
    for (const auto& link : label->links())
        c->emoticonLabelDidSelectLink(*label, link.text, link.type);
    EXPECT_EQ(opened, (std::vector<std::string> { "http://www.example.com" }));
    ui::Application::shared().setURLHandler(nullptr);
}

TEST_F(WorkQuanViewControllerTest, TheCommentButtonOpensTheDetailToCommentAndTheRowToRead)
{
    // The openers are shared by the whole program, so the originals are kept here and put back at
    // the end; the replacement writes to a local list.
    const WorkCircleOpeners saved = WorkCircleOpeners::shared();
    std::vector<WorkCircleDetailRequest> requests;
    WorkCircleOpeners::shared().momentDetailFor = [&](const WorkCircleDetailRequest& r) {
        requests.push_back(r);
        return std::make_shared<ui::ViewController>();
    };
    open({ { 7, "周会" } });
    auto c = cell(0);
    ASSERT_TRUE(c && c->commentButton());
    c->commentButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    // Back to the timeline, so that the row is chosen from the same screen as the comment button
    // was.
    nav_->popViewController(false);
    settle();
    timeline_->didSelectRow(*timeline_->tableView(), { 0, 0 });
    settle();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].moment->moment_id, "7");
    // Both ways lead to the same moment; this flag is what tells commenting from reading.
    EXPECT_TRUE(requests[0].commentEnter);
    EXPECT_FALSE(requests[1].commentEnter);
    EXPECT_TRUE(requests[0].delegate && requests[1].delegate) << "the counts come back to the row";
    WorkCircleOpeners::shared() = saved;
}

TEST_F(WorkQuanViewControllerTest, APictureOpensTheBrowserOnItsPage)
{
    open({ { 8, "照片", 4 } });
    auto c = cell(0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->pictureButtons().size(), 4u);
    // Two by two.
    EXPECT_EQ(c->pictureButtons()[2]->frame().x(), c->pictureButtons()[0]->frame().x());
    c->pictureButtons()[2]->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto browser = std::dynamic_pointer_cast<PhotoBrowserViewController>(
        timeline_->presentedViewController());
    ASSERT_TRUE(browser);
    // Counted from 0, so the third picture is page 2. The browser gets the real_link addresses of
    // all four pictures, not the small ones, and a rectangle for each button.
    EXPECT_EQ(browser->selectedPhNum, 2);
    EXPECT_EQ(browser->pageType, 2);
    ASSERT_TRUE(browser->urlArray);
    EXPECT_EQ(*browser->urlArray,
        (std::vector<std::string> { "http://127.0.0.1:9/r0", "http://127.0.0.1:9/r1",
            "http://127.0.0.1:9/r2", "http://127.0.0.1:9/r3" }));
    EXPECT_EQ(browser->btnRectArray.size(), 4u);
}

TEST_F(WorkQuanViewControllerTest, TheExpandButtonUnfoldsAndFoldsTheRow)
{
    // Well beyond the six lines a folded text shows, so the button is there.
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText += "长";
    open({ { 9, longText } });
    auto c = cell(0);
    ASSERT_TRUE(c && c->expandButton());
    EXPECT_EQ(c->expandButton()->currentTitle(), "全文");
    const double folded = timeline_->frames()[0]->cellheght;
    c->expandButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    c = cell(0);
    EXPECT_EQ(c->expandButton()->currentTitle(), "收起");
    EXPECT_GT(timeline_->frames()[0]->cellheght, folded);
    c->expandButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    // Folding again has to give back exactly the first height, with nothing left over from the
    // unfolded layout.
    EXPECT_DOUBLE_EQ(timeline_->frames()[0]->cellheght, folded);
}

TEST_F(WorkQuanViewControllerTest, APinnedMomentIsMarked)
{
    open({ { 10, "置顶的", 0, {}, 0, false, true }, { 9, "普通" } });
    EXPECT_FALSE(cell(0)->pinnedMark()->isHidden());
    EXPECT_TRUE(cell(1)->pinnedMark()->isHidden());
}

// The timeline observes the tab bar; the tab bar's delegate (the feature gate) stays in place
// and is still asked.
class Gate : public ui::TabBarControllerDelegate {
public:
    // Counts the questions, so the test can tell that the observer did not take the delegate's
    // place.
    int asked = 0;
    std::optional<bool> shouldSelectViewController(
        ui::TabBarController& t, ui::ViewController& c) override
    {
        ++asked;
        // Refuses the third tab and lets the others pass. Controllers are compared by address, and
        // the tab bar needs at least three of them.
        return &c != t.viewControllers()[2].get();
    }
};

TEST_F(WorkQuanViewControllerTest, ReselectingTheMessagesTabRefreshesThroughTheObserverList)
{
    // Set up without open(), as the timeline has to sit in a navigation controller inside the tab
    // bar.
    transport_->queueAnswer(kTimeline, body(answer(ids(3, 1))));
    auto home = std::make_shared<ui::ViewController>();
    auto messages = std::make_shared<ui::ViewController>();
    auto contacts = std::make_shared<ui::ViewController>();
    auto messagesNav = ui::NavigationController::create(messages);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ home, messagesNav, contacts });
    auto gate = std::make_shared<Gate>();
    tabs->setDelegate(gate);
    tabs->setSelectedIndex(1);
    window->setRootViewController(tabs);
    timeline_ = WorkQuanViewController::create();
    messagesNav->pushViewController(timeline_, false);
    settle();
    ASSERT_EQ(listRequests().size(), 1u);

    tabs->tapItem(2);  // refused by the gate
    EXPECT_EQ(tabs->selectedIndex(), 1);
    transport_->queueAnswer(kTimeline, body(answer(ids(4, 1))));
    // Tab 1 is already selected, so this tap changes no tab; it reaches the timeline as a wish to
    // refresh.
    tabs->tapItem(1);
    settle();
    // One question for each tap, the refused one included; choosing the tab by setSelectedIndex
    // asked nothing.
    EXPECT_EQ(gate->asked, 2);
    auto sent = listRequests();
    ASSERT_EQ(sent.size(), 2u);
    // A pull would send the top row's id, 3; the tab tap starts over from 0 and replaces the rows.
    EXPECT_EQ(formField(sent[1].url, "since_id"), "0") << "a full load";
    EXPECT_EQ(rowIds().front(), "4");

    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    tabs->tapItem(1);
    // Read before settle(), straight after the tap: without a network the toast comes at once and
    // no third request follows.
    EXPECT_EQ(toastText(), WorkQuanViewController::kNoNetworkText);
    settle();
    EXPECT_EQ(listRequests().size(), 2u);
}

TEST_F(WorkQuanViewControllerTest, ThePageIsCountedWhileShown)
{
    open(ids(2, 1));
    // The page stays among the open ones as long as the timeline is shown, and popping it has to
    // close it again.
    auto pages = device::Analytics::shared()->openPages();
    EXPECT_NE(
        std::find(pages.begin(), pages.end(), WorkQuanViewController::kAnalyticsPage), pages.end());
    nav_->popViewController(false);
    settle();
    pages = device::Analytics::shared()->openPages();
    EXPECT_EQ(
        std::find(pages.begin(), pages.end(), WorkQuanViewController::kAnalyticsPage), pages.end());
}

// The stand-in screens at the three sizes, for a look.
TEST_F(WorkQuanViewControllerTest, StandInScreensRenderAtThreeSizes)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        // The window follows the screen size, and both are set before open() so that the timeline
        // is built for that width.
        window->setFrame({ 0, 0, size.width, size.height });
        workCricleClient::setTransport(makeWorkCircleStandInTransport(true));
        open({});
        ASSERT_EQ(timeline_->frames().size(), 5u);
        EXPECT_FALSE(timeline_->badge()->isHidden());
        const std::string suffix
            = "-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        saveArtifact(*window, "work-circle" + suffix, "workcircle");

        // Scrolled to the long text, then unfolded.
        timeline_->tableView()->scrollToRow({ 0, 4 }, ui::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        saveArtifact(*window, "work-circle-folded" + suffix, "workcircle");
        // Unfolds through the model instead of the button; settle() and a new layout bring the
        // taller row on screen before the picture is saved.
        timeline_->model()->toggleExpanded(timeline_->frames()[4]->status());
        settle();
        window->layoutIfNeeded();
        EXPECT_EQ(timeline_->frames()[4]->expandStatus, 1);
        saveArtifact(*window, "work-circle-unfolded" + suffix, "workcircle");

        // The browser over the second moment's picture.
        auto c = cell(1);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->pictureButtons().size(), 1u);
        c->pictureButtons()[0]->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
        EXPECT_TRUE(timeline_->presentedViewController());
        saveArtifact(*window, "work-circle-browser" + suffix, "workcircle");
        // The browser is closed before the next open() puts a new timeline in the window.
        timeline_->dismissViewController(false);
        settle();

        workCricleClient::setTransport(makeWorkCircleStandInTransport(false));
        open({});
        EXPECT_TRUE(timeline_->emptyCover() && !timeline_->emptyCover()->isHidden());
        saveArtifact(*window, "work-circle-empty" + suffix, "workcircle");
    }
}

}  // namespace
