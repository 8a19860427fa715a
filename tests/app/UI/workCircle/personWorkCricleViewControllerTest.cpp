// A person's moments driven as a reader goes: opened from the openers, pages pulled and
// scrolled, the header row and the text rows, folding, likes, the contact page and the top
// bar, against fixture answers on the TestClock.
#include "app/UI/workCircle/personWorkCricleViewController.h"

#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/workCircle/PersonCricleCell.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkCirclePersonScreens.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"
#include "tests/app/storage/StorageTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

#include <string>
#include <vector>

namespace {

using namespace wcui;

constexpr const char* kUserTimeline = "get_user_timeline.json";

// "img" is not an array but a string that holds an array as JSON, so its inner quotes are written
// with backslashes and have to be parsed a second time. Two pictures give two entries with the
// same small link and real links ending in 0 and 1. The content goes in as it is, so it must not
// hold quotes or backslashes.
std::string momentJson(int id, const std::string& content, int pictures = 0,
    const std::string& time = "2024-03-05 09:00:00", int likes = 3)
{
    std::string img = "[";
    for (int i = 0; i < pictures; ++i)
        img += std::string(i ? "," : "")
            + R"({\"small_link\":\"http://127.0.0.1:9/s\",\"real_link\":\"http://127.0.0.1:9/r)"
            + std::to_string(i) + R"(\"})";
    return R"({"moment_id":)" + std::to_string(id) + R"(,"content":")" + content
        + R"(","owner_id":"10002_1001","like_num":)" + std::to_string(likes)
        + R"(,"comment_num":0,"create_time":")" + time + R"(","img":")" + img + "]\"}";
}

// An empty list gives a successful answer without moments, which is not the same as a failed
// request.
std::string answer(const std::vector<std::string>& moments)
{
    std::string out = R"({"result":1,"moments":[)";
    for (std::size_t i = 0; i < moments.size(); ++i)
        out += (i ? "," : "") + moments[i];
    return out + "]}";
}

// Both ends are included, so plain(20, 11) is ten moments, the size at which a first page gets no
// end marker.
std::vector<std::string> plain(int from, int downTo)
{
    std::vector<std::string> out;
    for (int id = from; id >= downTo; --id)
        out.push_back(momentJson(id, "动态" + std::to_string(id)));
    return out;
}

// Text long enough to fold at six lines on every screen width.
std::string longText()
{
    std::string text;
    // Twelve times a sentence of 22 characters makes 264, with no character that momentJson would
    // need to escape.
    for (int i = 0; i < 12; ++i)
        text += "这是一段很长的动态内容，用来测试折叠和展开。";
    return text;
}

// Shows the screen on a navigation controller above a plain root, as if pushed by an opener. Row 0
// of the table is the header, so the moment at index n of the model's rows is at table row n + 1;
// cell() and rowHeight() take table rows, rowTexts() lists model rows.
class personWorkCricleViewControllerTest : public WorkCircleUiTest {
protected:
    void SetUp() override
    {
        WorkCircleUiTest::SetUp();
        // The openers are shared by the whole process and several tests replace them. The copy
        // taken here is put back in TearDown(), so a replaced opener, which may refer to a test's
        // local variables, does not outlive its test.
        saved_ = WorkCircleOpeners::shared();
        transport_->setStandingAnswer("like.json", body(R"({"result":1})"));
    }
    void TearDown() override
    {
        WorkCircleOpeners::shared() = saved_;
        WorkCircleUiTest::TearDown();
    }

    void open(const std::vector<std::string>& first, const std::string& blogger = "10002",
        const std::string& name = "李娜")
    {
        // Queued before the push, since showing the screen is what sends the first request. Each
        // call builds a new root, navigation controller and screen, so a test may open more than
        // one person in turn.
        transport_->queueAnswer(kUserTimeline, body(answer(first)));
        root_ = std::make_shared<ui::ViewController>();
        root_->setTitle("工作圈");
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
        auto person = std::make_shared<EmployeeModel>();
        person->name = name;
        person->orgName = "产品研发中心";
        screen_ = personWorkCricleViewController::create(blogger, person);
        ASSERT_TRUE(screen_);
        nav_->pushViewController(screen_, false);
        settle();
        window->layoutIfNeeded();
    }
    std::shared_ptr<PersonCricleCell> cell(long row)
    {
        // The row is scrolled to the top and laid out first, so that it is on screen when its cell
        // is asked for. This moves the table's offset. A cell of another type comes back as null.
        screen_->tableView()->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<PersonCricleCell>(
            screen_->tableView()->cellForRowAtIndexPath({ 0, row }));
    }
    std::vector<std::string> rowTexts() const
    {
        std::vector<std::string> out;
        // Text rows, such as the end marker and the empty placeholder, are listed by their content
        // and moments by their id, so one comparison covers both.
        for (const auto& m : screen_->model()->rows())
            out.push_back(WorkCirclePersonModel::isTextRow(*m) ? m->content : m->moment_id);
        return out;
    }
    std::vector<foundation::HttpRequest> sent() const
    {
        return transport_->requestsNamed(kUserTimeline);
    }
    double rowHeight(long row)
    {
        // Asks the screen directly, so a row need not be visible. A missing height becomes -1,
        // which matches no expected value.
        return screen_->heightForRow(*screen_->tableView(), { 0, row }).value_or(-1);
    }

    WorkCircleOpeners saved_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<personWorkCricleViewController> screen_;
};

TEST_F(personWorkCricleViewControllerTest, AFirstPageOfThreeEndsWithTheMarkerAndScrollingAsksOlder)
{
    open({ momentJson(30, "a"), momentJson(20, "b"), momentJson(10, "c") });
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    EXPECT_EQ(screen_->title(), "李娜");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(formField(sent()[0].url, "blogger"), "10002");
    EXPECT_EQ(formField(sent()[0].url, "since_id"), "0");
    EXPECT_EQ(formField(sent()[0].url, "max_id"), "0");
    EXPECT_EQ(formField(sent()[0].url, "page"), "1");
    // The header, three moments and the marker make five rows.
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 5);
    auto marker = cell(4);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->textLabel()->emoticonText(), "没有更早的了");
    EXPECT_FALSE(marker->bar()) << "a text row has no like or comment bar";

    transport_->queueAnswer(kUserTimeline, body(answer({})));
    screen_->loadMoreFooter()->triggerLoading();
    settle();
    ASSERT_EQ(sent().size(), 2u);
    // The older cursor comes from the last moment, 10, although the marker is the last row. The
    // empty answer then leaves the rows as they are and adds no second marker.
    EXPECT_EQ(formField(sent()[1].url, "max_id"), "10");
    EXPECT_EQ(formField(sent()[1].url, "page"), "-1");
    EXPECT_FALSE(screen_->loadMoreFooter()->isLoading());
    EXPECT_EQ(rowTexts(), (std::vector<std::string> { "30", "20", "10", "没有更早的了" }));
}

// Ten moments are a full page, so older ones may exist and no marker is shown. The pull brings
// just two, yet a short newer answer says nothing about the end of the list: the result is 2 + 10
// = 12 rows, with 20 directly below 21.
TEST_F(personWorkCricleViewControllerTest, ExactlyTenHaveNoMarkerAndAPullPutsNewerOnTop)
{
    open(plain(20, 11));
    EXPECT_EQ(screen_->model()->rows().size(), 10u);
    EXPECT_FALSE(screen_->model()->showsEndMarker());
    transport_->queueAnswer(kUserTimeline, body(answer(plain(22, 21))));
    screen_->refreshHeader()->beginRefreshing();
    settle();
    EXPECT_EQ(formField(sent().back().url, "since_id"), "20");
    std::vector<std::string> rows = rowTexts();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], "22");
    EXPECT_EQ(rows[2], "20") << "no marker between newer and older";
    EXPECT_FALSE(screen_->refreshHeader()->isRefreshing());
}

TEST_F(personWorkCricleViewControllerTest, RowHeightsFollowTextPicturesAndTheFirstRowsExtra)
{
    open({ momentJson(5, "短", 4), momentJson(4, "短", 7), momentJson(3, longText()),
        momentJson(2, "短", 1) });
    // The measured height of one short line, used for the rows below so that the expected values
    // do not depend on the font.
    const auto f = PersonCricleCell::foldSizes("短");
    EXPECT_DOUBLE_EQ(rowHeight(0), 194);
    // Pictures stand three to a line, 83 apart, and the heights fit 83 × lines − 5: four pictures
    // give 161, seven give 244 and one gives 78. The last 10 is the extra that the first moment
    // alone has.
    EXPECT_DOUBLE_EQ(rowHeight(1), 66 + f.full + 15 + 161 + 10);
    EXPECT_DOUBLE_EQ(rowHeight(2), 66 + f.full + 15 + 244);
    EXPECT_DOUBLE_EQ(rowHeight(4), 66 + f.full + 15 + 78);
    const auto long_ = PersonCricleCell::foldSizes(longText());
    ASSERT_TRUE(long_.isLong());
    // Folded text counts with its folded height, and without pictures the picture part is missing
    // altogether.
    EXPECT_DOUBLE_EQ(rowHeight(3), 66 + long_.folded + 5);
    // The marker: 41 and one line.
    EXPECT_DOUBLE_EQ(rowHeight(5), 41 + PersonCricleCell::foldSizes("没有更早的了").full);

    // "全文" unfolds: the row grows by F − S; "收起" folds it back.
    auto c = cell(3);
    ASSERT_TRUE(c && c->foldButton());
    EXPECT_EQ(c->foldButton()->currentTitle(), "全文");
    // Title and tag change together; the tag tells the two states of the same button apart.
    EXPECT_EQ(c->foldButton()->tag(), PersonCricleCell::kShowAllTag);
    c->foldButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    // Only the text part may grow. Written as folded height plus the difference, the sum comes to
    // 66 + full + 5.
    EXPECT_DOUBLE_EQ(rowHeight(3), 66 + long_.folded + 5 + (long_.full - long_.folded));
    c = cell(3);
    ASSERT_TRUE(c && c->foldButton());
    EXPECT_EQ(c->foldButton()->currentTitle(), "收起");
    EXPECT_EQ(c->foldButton()->tag(), PersonCricleCell::kFoldTag);
    c->foldButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_DOUBLE_EQ(rowHeight(3), 66 + long_.folded + 5);
}

// Two moments on the same day, one from another year and the marker cover the cases of the day
// label. The first moment's dot is 10 lower than the next one's, 25.5 against 15.5, the same extra
// that its row height has.
TEST_F(personWorkCricleViewControllerTest, CellsDrawTheLineTheDotsAndDayTextsOnlyOnANewDay)
{
    open({ momentJson(4, "a", 5, "2024-03-05 18:00:00"),
        momentJson(3, "b", 0, "2024-03-05 09:00:00"),
        momentJson(2, "c", 0, "2023-03-04 09:00:00") });
    auto first = cell(1);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->dot()->frame().y(), 25.5);
    EXPECT_DOUBLE_EQ(first->textLabel()->frame().y(), 20);
    ASSERT_TRUE(first->dayLabel());
    ASSERT_EQ(first->pictures().size(), 5u);
    // The picture at index 3 is the fourth and starts the second line: back at the left edge and
    // 83 below the first.
    EXPECT_DOUBLE_EQ(first->pictures()[3]->frame().x(), 60);
    EXPECT_DOUBLE_EQ(first->pictures()[3]->frame().y() - first->pictures()[0]->frame().y(), 83);
    auto second = cell(2);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->dot()->frame().y(), 15.5);
    EXPECT_FALSE(second->dayLabel()) << "same day as the row above";
    auto third = cell(3);
    ASSERT_TRUE(third && third->dayLabel());
    EXPECT_EQ(third->dayLabel()->numberOfLines(), 2) << "a year and a day";
    // Three moments do not fill a page, so row 4 is the end marker. The time line stops at its
    // dot, as nothing follows, and there is no divider.
    auto last = cell(4);
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->timeLine()->frame().maxY(), last->dot()->frame().y());
    EXPECT_FALSE(last->contentView().viewWithTag(PersonCricleCell::kDividerTag));
}

// The wording depends on whose page it is: 10001 is the signed-in user, 10002 somebody else. The
// placeholder takes row 1, just below the header.
TEST_F(personWorkCricleViewControllerTest, EmptyFirstPagesShowTheOwnOrTheOthersPlaceholder)
{
    struct Case {
        const char* blogger;
        const char* text;
    };
    for (const Case& c : { Case { "10001", "大家都在等你发动态哦～" },
             Case { "10002", "Ta在用心感受，什么都没留下..." } }) {
        SCOPED_TRACE(c.blogger);
        open({}, c.blogger);
        auto row = cell(1);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->textLabel()->emoticonText(), c.text);
        EXPECT_EQ(row->backgroundColor(), ui::Color::white());
        EXPECT_EQ(screen_->tableView()->backgroundColor(), ui::Color::white());
        // A tap on a text row opens nothing.
        int opened = 0;
        // Counts calls, so a tap that wrongly opened a detail page would show up even though the
        // screen itself stays the same.
        WorkCircleOpeners::shared().momentDetail = [&](const std::shared_ptr<EcircleMoment>&) {
            ++opened;
            return std::make_shared<ui::ViewController>();
        };
        screen_->didSelectRow(*screen_->tableView(), { 0, 1 });
        EXPECT_EQ(opened, 0);
    }
}

// A deletion travels from the detail page through the changes.momentDeleted callback to this
// screen, which drops the row and passes the id on to its own opener through onMomentDeleted. The
// callback is run after the detail page has been popped, so it must still work then.
TEST_F(personWorkCricleViewControllerTest, AMomentOpensItsDetailAndADeletionThereRemovesTheRow)
{
    open({ momentJson(30, "a"), momentJson(20, "b"), momentJson(10, "c") });
    std::vector<WorkCircleDetailOpening> openings;
    WorkCircleOpeners::shared().momentDetailOpening = [&](const WorkCircleDetailOpening& o) {
        openings.push_back(o);
        return std::make_shared<ui::ViewController>();
    };
    std::vector<std::string> toldOpener;
    screen_->onMomentDeleted = [&](const std::string& id) { toldOpener.push_back(id); };
    // The height of moment 10 while it is at row 3. Once 20 is gone the moment moves to row 2 and
    // must keep this height.
    const double thirdHeight = rowHeight(3);
    screen_->didSelectRow(*screen_->tableView(), { 0, 2 });
    settle();
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].moment->moment_id, "20");
    EXPECT_FALSE(openings[0].notify);
    ASSERT_TRUE(openings[0].changes.momentDeleted);
    nav_->popViewController(false);
    settle();
    openings[0].changes.momentDeleted("20");
    settle();
    EXPECT_EQ(rowTexts(), (std::vector<std::string> { "30", "10", "没有更早的了" }));
    EXPECT_DOUBLE_EQ(rowHeight(2), thirdHeight) << "the heights moved with their rows";
    EXPECT_EQ(toldOpener, std::vector<std::string> { "20" });
}

TEST_F(personWorkCricleViewControllerTest, ALikeShowsAtOnceAndARefusedOneRollsBack)
{
    open({ momentJson(30, "a") });
    auto c = cell(1);
    ASSERT_TRUE(c && c->likeButton());
    EXPECT_EQ(c->likeCountLabel()->text(), "3");
    c->likeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Runs the main loop without settle(), so the new count is checked on the cell before the test
    // waits for the request to finish.
    foundation::RunLoop::main().drain();
    EXPECT_EQ(c->likeCountLabel()->text(), "4");
    EXPECT_TRUE(c->likeButton()->isSelected());
    settle();
    auto likes = transport_->requestsNamed("like.json");
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_EQ(formField(likes[0].body, "moment_id"), "30");
    EXPECT_EQ(formField(likes[0].body, "like"), "1");
    EXPECT_EQ(formField(likes[0].body, "owner_id"), "10002_1001");

    // The moment is now liked, so this tap withdraws the like. The 502 has to undo that: the count
    // returns to 4, not 3, and the button is selected again.
    transport_->queueAnswer("like.json", body("", 502));
    c = cell(1);
    c->likeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    c = cell(1);
    EXPECT_EQ(c->likeCountLabel()->text(), "4");
    EXPECT_TRUE(c->likeButton()->isSelected());
    EXPECT_FALSE(toastText().empty());

    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // Lets time pass after the toast of the failed request, before the next tap brings up another
    // one.
    clock->runFor(2);
    c->likeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(toastText(), "网络不给力啊");
    // The two requests are the like and the failed withdrawal; the tap without network sends none.
    EXPECT_EQ(transport_->requestsNamed("like.json").size(), 2u);
}

TEST_F(personWorkCricleViewControllerTest, TheAvatarOpensTheContactPageOrSaysThereIsNoNetwork)
{
    // The stores of 张伟 in corp 1001, as the app opens them.
    JTCurrentUserProvider::install(std::make_shared<storagetest::FixedUser>("10001", "1001"));
    // Removes the installed user however the test ends, also when an ASSERT returns early. Locals
    // are destroyed in reverse order, so the contacts store declared below goes first, while its
    // user is still installed.
    struct Uninstall {
        ~Uninstall() { JTCurrentUserProvider::install(nullptr); }
    } uninstall;
    auto contacts = JTContactsDatabase::create();
    ASSERT_TRUE(contacts);
    auto lina = std::make_shared<JTContacter>();
    lina->contacterID = "10002";
    lina->corpID = 1001;
    lina->name = "李娜";
    lina->phone = "13800000002";
    ASSERT_TRUE(contacts->insertItemLocalContactData(lina));
    open({ momentJson(30, "a") });
    screen_->showUserDetail();
    settle();
    auto page = std::dynamic_pointer_cast<PXContactDetailVC>(nav_->topViewController());
    ASSERT_TRUE(page);
    nav_->popViewController(false);
    settle();

    // The contact is still in the local store, but without network the page is not pushed: the
    // screen stays on top and a toast gives the reason.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    screen_->showUserDetail();
    settle();
    EXPECT_EQ(nav_->topViewController(), screen_);
    EXPECT_EQ(toastText(), "无网络连接，请检查网络设置");
}

TEST_F(personWorkCricleViewControllerTest, TheTopBarFadesInPastEightyPoints)
{
    open(plain(20, 11));
    struct Case {
        double y, alpha;
    };
    // The values fit (y − 80) / 50 held between 0 and 1: 105 gives 25 / 50 = 0.5, while 400 would
    // give 6.4 and is cut to 1. At exactly 80 the bar is still invisible.
    for (const Case& c : { Case { 0, 0 }, Case { 80, 0 }, Case { 105, 0.5 }, Case { 400, 1 } }) {
        SCOPED_TRACE(c.y);
        screen_->tableView()->setContentOffset({ 0, c.y });
        EXPECT_DOUBLE_EQ(screen_->topBar()->alpha(), c.alpha);
    }
    screen_->backButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(nav_->topViewController(), root_);
    // The screen hides the navigation bar while it is shown, so leaving has to bring the bar back
    // for the page below.
    EXPECT_FALSE(nav_->isNavigationBarHidden());
}

TEST_F(personWorkCricleViewControllerTest, OpenersReachTheScreenOnlyWithABlogger)
{
    installWorkCirclePersonOpeners();
    auto person = std::make_shared<EmployeeModel>();
    person->name = "李娜";
    // A reference to the shared entry, not a copy, so the calls below go through what the install
    // call put there.
    auto& make = WorkCircleOpeners::shared().personMoments;
    ASSERT_TRUE(make);
    EXPECT_FALSE(make("", person)) << "no person, no screen";
    auto screen = std::dynamic_pointer_cast<personWorkCricleViewController>(make("10002", person));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->blogger(), "10002");

    // From a feed name: the timeline pushes it.
    transport_->setStandingAnswer("get_public_timeline.json", body(R"({"result":1,"moments":[]})"));
    auto root = std::make_shared<ui::ViewController>();
    auto nav = ui::NavigationController::create(root);
    window->setRootViewController(nav);
    auto timeline = WorkQuanViewController::create();
    nav->pushViewController(timeline, false);
    settle();
    timeline->workQuanCellOpenPerson("10003", person, nullptr);
    settle();
    auto pushed
        = std::dynamic_pointer_cast<personWorkCricleViewController>(nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->blogger(), "10003");
    EXPECT_EQ(formField(transport_->requestsNamed(kUserTimeline).back().url, "blogger"), "10003");
    // A deletion found there reaches the timeline's list.
    ASSERT_TRUE(pushed->onMomentDeleted);
    // Takes the place of the empty answer set above, so the refresh brings moment 8 into the
    // timeline.
    transport_->setStandingAnswer("get_public_timeline.json",
        body(R"({"result":1,"moments":[{"moment_id":8,"owner_id":"10003_1001"}]})"));
    timeline->refreshHomePage();
    settle();
    // Makes sure the moment is there first; otherwise the empty list at the end would prove
    // nothing.
    ASSERT_EQ(timeline->model()->moments().size(), 1u);
    pushed->onMomentDeleted("8");
    settle();
    EXPECT_TRUE(timeline->model()->moments().empty());
}

// The own screen is put together from the user's id and name, the avatar passed in and the
// corporation name held by the profile, which becomes orgName. As the id is the signed-in user's,
// the model counts as own. Without a user id there is no screen.
TEST_F(personWorkCricleViewControllerTest, TheProfilePagesScreenIsTheUsersOwn)
{
    JTUserInfo user;
    user.userID = "10001";
    user.name = "张伟";
    user.phone = "13800000001";
    JTProfile::shareInstance()->setCorpName(std::string("示例科技"));
    auto screen = std::dynamic_pointer_cast<personWorkCricleViewController>(
        makeOwnWorkCircleScreen(user, "http://127.0.0.1:9/avatar"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->blogger(), "10001");
    EXPECT_EQ(screen->userInfo()->name, "张伟");
    EXPECT_EQ(screen->userInfo()->avatarimgurl, "http://127.0.0.1:9/avatar");
    EXPECT_EQ(screen->userInfo()->orgName, "示例科技");
    EXPECT_TRUE(screen->model()->isOwn());
    user.userID.clear();
    EXPECT_FALSE(makeOwnWorkCircleScreen(user, ""));
}

// The text offers three candidates with different schemes. Whatever the label finds as a link is
// passed to the cell, so the result covers finding and opening together: just the bare www address
// reaches the handler, with http put in front.
TEST_F(personWorkCricleViewControllerTest, LinksOpenOnlyOverHttp)
{
    open({ momentJson(30, "看 javascript:alert(1) ftp://files.example.com/a www.example.com") });
    std::vector<std::string> opened;
    ui::Application::shared().setURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto c = cell(1);
    ASSERT_TRUE(c);
    for (const auto& link : c->textLabel()->links())
        c->emoticonLabelDidSelectLink(*c->textLabel(), link.text, ui::EmoticonLinkType::Added);
    EXPECT_EQ(opened, std::vector<std::string> { "http://www.example.com" });
}

// With momentDetailOpening unset the screen falls back to momentDetail, which gets the moment
// alone, without the callbacks for changes. The way in is the comment button here, not a tap on
// the row.
TEST_F(personWorkCricleViewControllerTest, WithoutTheFullOpenerTheDetailOpensByItsMoment)
{
    open({ momentJson(30, "a") });
    WorkCircleOpeners::shared().momentDetailOpening = nullptr;
    std::vector<std::string> opened;
    WorkCircleOpeners::shared().momentDetail = [&](const std::shared_ptr<EcircleMoment>& m) {
        opened.push_back(m->moment_id);
        return std::make_shared<ui::ViewController>();
    };
    auto c = cell(1);
    ASSERT_TRUE(c && c->commentButton());
    c->commentButton()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(opened, std::vector<std::string> { "30" });
    EXPECT_NE(nav_->topViewController(), screen_);
}

}  // namespace
