// The times the screens show, from answers the server wrote in its own zone (UTC+8), on a
// device in that zone and in two others, its clock on the TestClock: the feed cell and the
// detail's head show the moment's time, the detail's comment row the comment's, and the
// notifications list a comment's and a like's, each as the device's wall time.
#include "app/UI/workCircle/CommentCell.h"
#include "app/UI/workCircle/DynamicDetailMainVC.h"
#include "app/UI/workCircle/DynamicVC.h"
#include "app/UI/workCircle/InformationCell.h"
#include "app/UI/workCircle/InformationMainVC.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkQuanCell.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace wcui;

// Server times (UTC+8): the moment at 20:09, its comment at 20:15, a like at 20:20 on
// 14 December 2026; the device's clock at 14:00 UTC that day.
constexpr const char* kMomentTime = "2026-12-14 20:09:00";
constexpr const char* kCommentTime = "2026-12-14 20:15:00";
constexpr const char* kLikeTime = "2026-12-14 20:20:00";
// This moment is 22:00 in Shanghai and 09:00 in New York, still 14 December in all three zones, so
// the expected times are plain hours and minutes.
constexpr double kNow = 1797256800;  // 2026-12-14 14:00:00 UTC

// Puts both strings into the JSON as they are, so they must not contain quotes or backslashes.
std::string person(const std::string& name, const std::string& phone)
{
    return R"({"name":")" + name + R"(","phone":")" + phone + R"(","orgname":["研发部"]})";
}

std::string commentJson()
{
    return std::string(
               R"({"comment_id":12,"content":"收到","owner_id":"10002_1001","create_time":")")
        + kCommentTime + R"(","userinfo":)" + person("李娜", "13800000002") + "}";
}

// Carries the comment from commentJson(), so the feed, the detail and the notifications all speak
// of the same comment with the same time.
std::string momentJson()
{
    return std::string(R"({"moment_id":7,"content":"周会改到三点","owner_id":"10001_1001",)")
        + R"("comment_num":1,"like_num":1,"liked":0,"img":"[]","create_time":")" + kMomentTime
        + R"(","userinfo":)" + person("张伟", "13800000001") + R"(,"likes":[],"comments":[)"
        + commentJson() + "]}";
}

// One device zone with the wall times expected there for the three server times.
struct Case {
    const char* zone;
    const char* moment;
    const char* comment;
    const char* like;
};

class WorkCircleTimesTest : public WorkCircleUiTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        WorkCircleUiTest::SetUp();
        // Follows the base setup, which supplies the clock used next. A zone that cannot be set
        // ends the test here, before any time is compared.
        ASSERT_TRUE(foundation::TimeZone::setCurrent(GetParam().zone));
        clock->setNow(kNow);
        DynamicDetailMainVC::installOpener();
        root_ = std::make_shared<ui::ViewController>();
        nav_ = ui::NavigationController::create(root_);
        window->setRootViewController(nav_);
    }
    void TearDown() override
    {
        // installOpener() changed an object shared by the whole process, so it is put back to its
        // empty state for later tests.
        WorkCircleOpeners::shared() = WorkCircleOpeners {};
        WorkCircleUiTest::TearDown();
        (void)foundation::TimeZone::setCurrent("");
    }

    // Answers must be queued before this call, because the screen asks for its data while it
    // settles. The layout at the end makes sure that cells can be read.
    void push(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav_->pushViewController(screen, false);
        settle();
        window->layoutIfNeeded();
    }
    // Matches a whole shown text and not a part of one, so "20:09" inside a longer label would not
    // count.
    static bool shows(ui::View& view, const std::string& text)
    {
        auto texts = ui::drive::shownTexts(view);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Keeps the variable unset while the test runs, so a value from the surrounding environment
    // cannot change the zone in which server times are read. As a member it is in force before
    // SetUp().
    testsupport::ScopedEnv defaultServerZone_ { "ORBALT_WORKCIRCLETIMEZONE", std::nullopt };
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_P(WorkCircleTimesTest, TheMomentItsCommentAndTheNotificationsShowTheDevicesTime)
{
    const Case& c = GetParam();
    transport_->queueAnswer(
        "get_public_timeline.json", body(R"({"result":1,"moments":[)" + momentJson() + "]}"));
    auto timeline = WorkQuanViewController::create();
    push(timeline);
    ASSERT_EQ(timeline->frames().size(), 1u);
    auto feedCell = std::dynamic_pointer_cast<WorkQuanCell>(
        timeline->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(feedCell);
    EXPECT_TRUE(shows(*feedCell, c.moment)) << "the feed cell";
    // In Shanghai the server's time and the device's are the same, so only the other zones can
    // show that the server's time is absent.
    if (std::string(c.moment) != "20:09") {
        EXPECT_FALSE(shows(*feedCell, "20:09")) << "not the server's wall time";
    }

    // The moment's detail, with its comment.
    transport_->queueAnswer("get_like.json", body(R"({"result":1,"Likers":[]})"));
    transport_->queueAnswer("get_comment.json",
        body(R"({"result":1,"comment_num":1,"like_num":0,"comments":[)" + commentJson() + "]}"));
    // Takes the status from the feed's own row, so the detail shows the moment the feed has
    // already read.
    auto detail
        = DynamicDetailMainVC::create({ timeline->frames()[0]->status(), false, nullptr, nullptr });
    push(detail);
    EXPECT_EQ(detail->headerView()->timeLabel()->text(), c.moment) << "the detail's head";
    auto commentCell = std::dynamic_pointer_cast<CommentCell>(
        detail->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(commentCell);
    EXPECT_EQ(commentCell->userMsgTime()->text(), c.comment) << "the comment row";

    // The notifications: the comment, and a like.
    transport_->queueAnswer("get_notify.json",
        body(R"({"result":1,"notifyList":[{"notify_type":1,"moment":)" + momentJson()
            + R"(,"comment":)" + commentJson() + R"(},{"notify_type":4,"moment":)" + momentJson()
            + R"(,"like":{"like_id":14,"create_time":")" + kLikeTime + R"(","userinfo":)"
            + person("赵敏", "13800000004") + "}}]}"));
    auto notifications = InformationMainVC::create({});
    push(notifications);
    std::vector<std::string> times;
    for (long row = 0; row < 2; ++row) {
        auto cell = std::dynamic_pointer_cast<InformationCell>(
            notifications->tableView()->cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell) << row;
        times.push_back(cell->timeLabel()->text());
    }
    EXPECT_EQ(times, (std::vector<std::string> { c.comment, c.like })) << "the notifications";
}

// The server is at UTC+8, so 20:09 there is 12:09 in UTC, and 07:09 in New York, which is at UTC-5
// in December.
INSTANTIATE_TEST_SUITE_P(, WorkCircleTimesTest,
    testing::Values(Case { "Asia/Shanghai", "20:09", "20:15", "20:20" },
        Case { "UTC", "12:09", "12:15", "12:20" },
        Case { "America/New_York", "07:09", "07:15", "07:20" }),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "Asia/Shanghai" becomes "Asia_Shanghai".
        std::string name = info.param.zone;
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    });

}  // namespace
