// The openers of the person and notifications screens, the profile page's own moments, and
// their stand-in screens: answers from a fixture transport (no server), pictures without a
// reachable address (their placeholders show), a network for as long as the screen lives.
#include "app/UI/workCircle/WorkCirclePersonScreens.h"

#include "app/UI/workCircle/InformationMainVC.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/logic/WorkCircleTimeText.h"
#include "app/UI/workCircle/logic/WorkCircleTransport.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/UI/workCircle/personWorkCricleViewController.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/ScreenRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Today's date at `hhmm` (days back by `daysAgo`), as the server writes times.
// `hhmm` on the device's day `daysAgo` days back, as the server writes it.
std::string standInTime(const char* hhmm, int daysAgo = 0)
{
    // Goes back in steps of 86400 seconds, so 3 days back subtracts 259200. Only the date of the
    // result is used; the time of day comes from `hhmm`.
    const foundation::Date day { foundation::Clock::shared()->now() - daysAgo * 86400.0 };
    auto at = foundation::parseDate(
        foundation::formatDate(day, "yyyy-MM-dd") + " " + hhmm, "yyyy-MM-dd HH:mm");
    return at ? workcircle::serverTimeText(*at) : std::string();
}

std::string standInPerson(const std::string& name, const std::string& phone)
{
    return R"({"phone":")" + phone + R"(","name":")" + name
        + R"(","avatar":"","gid":"1001","orgname":["产品研发中心"]})";
}

// Pictures at loopback's discard port: the load fails at once and the placeholder shows.
std::string standInPictures(int n)
{
    // The "img" value is a JSON list packed into a JSON string, which is why the inner quotes
    // carry a backslash that the raw literal keeps. With n = 0 the result is the string "[]", not
    // a missing value; with n = 2 a comma stands before the second picture only.
    std::string list = "[";
    for (int i = 0; i < n; ++i)
        list += std::string(i ? "," : "")
            + R"({\"small_link\":\"http://127.0.0.1:9/s.jpg\",\"real_link\":\"http://127.0.0.1:9/r.jpg\"})";
    return "\"" + list + "]\"";
}

// The three counts stand side by side as pictures, likes, comments, and are easily swapped: 1, 2,
// 1 means one picture, two likes and one comment. `author` changes the displayed name only; owner
// id and phone stay the same. `time` must already be in the server's form, as standInTime() gives
// it.
std::string standInMoment(int id, const std::string& content, int pictures, int likes, int comments,
    const std::string& time, const char* author = "李娜")
{
    return R"({"moment_id":)" + std::to_string(id) + R"(,"owner_id":"10002_1001","content":")"
        + content + R"(","like_num":)" + std::to_string(likes) + R"(,"comment_num":)"
        + std::to_string(comments) + R"(,"liked":0,"create_time":")" + time + R"(","img":)"
        + standInPictures(pictures) + R"(,"userinfo":)" + standInPerson(author, "13800000002")
        + "}";
}

// The moments run from newest to oldest. The long text has to stay third, because the
// "work-circle-person-scrolled" screen unfolds the third row of the model.
std::string personTimeline()
{
    const std::string longText
        = "季度复盘：这个季度我们完成了三个版本的发布，客户满意度提升到百分之九十二。"
          "接下来的重点是交付周期，每周一次进度同步，每月一次跨部门沟通会，每季度一次复盘。"
          "欢迎大家在评论里提建议，好的建议会在全员会上表彰。也请注意信息安全，"
          "不要在公开渠道讨论客户资料。谢谢大家！[微笑]";
    return R"({"result":1,"moments":[)"
        + standInMoment(23, "新产品发布会现场 www.example.com", 1, 2, 1, standInTime("09:30")) + ","
        + standInMoment(22, "团建照片[呲牙]", 4, 0, 0, standInTime("08:10")) + ","
        + standInMoment(21, longText, 0, 5, 3, standInTime("18:00", 3)) + "]}";
}

// The owner id follows from the comment id: id 9 gives 10009_1001. The time is 09:00 today for
// each comment, whatever the age of its moment.
std::string standInComment(
    int id, const std::string& who, const std::string& phone, const std::string& content)
{
    return R"({"comment_id":)" + std::to_string(id) + R"(,"content":")" + content
        + R"(","owner_id":")" + std::to_string(10000 + id) + R"(_1001","create_time":")"
        + standInTime("09:00") + R"(","userinfo":)" + standInPerson(who, phone) + "}";
}

// The notify_type goes with the keys beside it: 1 has a comment, 2 a comment plus the
// reply_comment, and 4 a like. The history holds a 1 and a 4, the new list one of each kind.
std::string notificationsOf(bool history)
{
    // The user's own moments: notifications concern him.
    const std::string mine = standInMoment(
        31, "本周五下午三点开季度总结会[微笑]", 0, 2, 2, standInTime("08:00", 1), "张伟");
    const std::string withPicture
        = standInMoment(32, "团建照片，大家辛苦了", 2, 5, 1, standInTime("08:00", 2), "张伟");
    // The closing }}]} ends, in order, the like, its notification, the list and the whole answer.
    // Anything added after the like has to go before the matching brace.
    if (history)
        return R"({"result":1,"notifyList":[{"notify_type":1,"moment":)" + withPicture
            + R"(,"comment":)" + standInComment(5, "刘洋", "13800000005", "拍得真好")
            + R"(},{"notify_type":4,"moment":)" + withPicture
            + R"(,"like":{"like_id":4,"create_time":")" + standInTime("07:00", 1)
            + R"(","userinfo":)" + standInPerson("陈静", "13800000006") + "}}]}";
    return R"({"result":1,"notifyList":[{"notify_type":1,"moment":)" + mine + R"(,"comment":)"
        + standInComment(9, "李娜", "13800000002", "收到，准时参加[微笑]")
        + R"(},{"notify_type":2,"moment":)" + withPicture + R"(,"comment":)"
        + standInComment(8, "王强", "13800000003", "同意 www.example.com") + R"(,"reply_comment":)"
        + standInComment(7, "李娜", "13800000002", "好") + R"(},)" + R"({"notify_type":4,"moment":)"
        + mine + R"(,"like":{"like_id":6,"create_time":")" + standInTime("07:30")
        + R"(","userinfo":)" + standInPerson("赵敏", "13800000004") + "}}]}";
}

void personStandInWhileShown(
    ui::ViewController& screen, std::shared_ptr<WorkCircleFixtureTransport> transport)
{
    transport->setStandingAnswer(
        "get_unread_num.json", { 200, R"({"result":1,"comment_unread":0,"like_unread":0})", {} });
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    workCricleClient::setTransport(std::move(transport));
    screen.setDeallocHandler([] {
        workCricleClient::setTransport(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
    });
}

// Kinds 0 and 1 get the same answers; they differ in the step that the registry entry runs
// afterwards. Kind 2 answers with an empty list on both tabs.
void openNotifications(ui::Window& window, int kind)
{
    auto transport = std::make_shared<WorkCircleFixtureTransport>();
    const std::string empty = R"({"result":1,"notifyList":[]})";
    // Relies on the transport using a queued answer before the standing one: the first
    // get_notify.json request gets the new notifications, later ones the history.
    transport->queueAnswer(
        "get_notify.json", { 200, kind == 2 ? empty : notificationsOf(false), {} });
    transport->setStandingAnswer(
        "get_notify.json", { 200, kind == 2 ? empty : notificationsOf(true), {} });
    auto screen = InformationMainVC::create();
    personStandInWhileShown(*screen, transport);
    window.setRootViewController(WorkCircleOpeners::navigationControllerFor(screen));
}

// 0 李娜's moments, 1 the user's own without moments, 2 another's without moments.
void openPerson(ui::Window& window, int kind)
{
    auto transport = std::make_shared<WorkCircleFixtureTransport>();
    transport->setStandingAnswer("get_user_timeline.json",
        { 200, kind == 0 ? personTimeline() : std::string(R"({"result":1,"moments":[]})"), {} });
    auto person = std::make_shared<EmployeeModel>();
    person->name = kind == 1 ? "张伟" : "李娜";
    person->orgName = "产品研发中心";
    // Kind 1 asks for the signed-in user's id so that the moments count as his own. With nobody
    // signed in that id is empty, and 10001 takes its place.
    std::string blogger = kind == 1 ? JTUserInfoManager::shareInstance()->getUID() : "10002";
    if (blogger.empty())
        blogger = "10001";
    auto screen = personWorkCricleViewController::create(blogger, person);
    personStandInWhileShown(*screen, transport);
    // An empty root lies under the person's screen, which is pushed without animation and so is
    // what topScreen() finds on top.
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("工作圈");
    auto nav = WorkCircleOpeners::navigationControllerFor(root);
    window.setRootViewController(nav);
    nav->pushViewController(screen, false);
}

// Gives null when the root is not a navigation controller or its top screen has another type, so
// callers must check before using it.
template <typename Screen> std::shared_ptr<Screen> topScreen(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<Screen>(nav->topViewController()) : nullptr;
}

}  // namespace

// Fills the person and notifications openers and leaves the detail openers alone. Run it before a
// screen asks for one of them; running it again just replaces them with equal ones.
void installWorkCirclePersonOpeners()
{
    auto& openers = WorkCircleOpeners::shared();
    openers.personMoments
        = [](const std::string& blogger,
              const std::shared_ptr<EmployeeModel>& person) -> std::shared_ptr<ui::ViewController> {
        return personWorkCricleViewController::create(blogger, person);
    };
    openers.notifications = [] { return InformationMainVC::create(); };
    // WorkCircleOpeners::notificationsFor() prefers this opener, so what a detail reports reaches
    // the screen that opened the notifications.
    openers.notificationsReporting
        = [](const WorkCircleDetailChanges& changes) { return InformationMainVC::create(changes); };
}

// Builds the header from the account data at hand rather than from a request. The corporation's
// name stands in as the organisation: it is empty when the profile has none, and left unset when
// there is no profile.
std::shared_ptr<ui::ViewController> makeOwnWorkCircleScreen(
    const JTUserInfo& user, const std::string& avatarUrl)
{
    auto person = std::make_shared<EmployeeModel>();
    person->name = user.name;
    person->phone = user.phone;
    person->avatarimgurl = avatarUrl;
    if (auto profile = JTProfile::shareInstance())
        person->orgName = profile->getCorpName().value_or(std::string());
    return personWorkCricleViewController::create(user.userID, std::move(person));
}

// The last field of an entry is an optional second step that works on the opened window; null
// means the screen is shown as it opens.
void registerWorkCirclePersonScreens(ScreenRegistry& registry)
{
    registry.add({ "work-circle-notifications",
        "The work circle's notifications: a comment, a reply and a like on the new tab",
        [](ui::Window& window) { openNotifications(window, 0); }, nullptr });
    registry.add({ "work-circle-notifications-history",
        "The work circle's notifications on the history tab, the new ones in front",
        [](ui::Window& window) { openNotifications(window, 1); },
        [](ui::Window& window) {
            // Pressing the history button is what separates this screen from the plain one; if
            // another screen is on top, nothing happens.
            if (auto screen = topScreen<InformationMainVC>(window))
                screen->historyListBtnClick();
        } });
    registry.add({ "work-circle-notifications-empty", "The work circle's notifications, none",
        [](ui::Window& window) { openNotifications(window, 2); }, nullptr });
    registry.add({ "work-circle-person",
        "A person's moments: a link, 4 pictures, a folded long text, the end marker",
        [](ui::Window& window) { openPerson(window, 0); }, nullptr });
    registry.add({ "work-circle-person-scrolled",
        "A person's moments scrolled up under the faded-in top bar, a long text unfolded",
        [](ui::Window& window) { openPerson(window, 0); },
        [](ui::Window& window) {
            auto screen = topScreen<personWorkCricleViewController>(window);
            // The step needs the third moment; with fewer rows the screen stays as it is.
            if (!screen || screen->model()->rows().size() < 3)
                return;
            // The model's index 2 is row 3 of the table, one further on; the same row 3 is
            // measured below.
            screen->personCellToggleExpanded(screen->model()->rows()[2], 3);
            // Unfolding changes the row's height, so the layout has to be brought up to date
            // before the row's position is read.
            window.layoutIfNeeded();
            // Leaves 120 points above the row, but scrolls at least 130: a row at 600 gives an
            // offset of 480, one at 200 would give 80 and is raised to 130.
            const double y = screen->tableView()->rectForRow({ 0, 3 }).y() - 120;
            screen->tableView()->setContentOffset({ 0, std::max(130.0, y) });
        } });
    registry.add({ "work-circle-person-own-empty", "The user's own moments, none yet",
        [](ui::Window& window) { openPerson(window, 1); }, nullptr });
    registry.add({ "work-circle-person-empty", "Another person's moments, none",
        [](ui::Window& window) { openPerson(window, 2); }, nullptr });
}
