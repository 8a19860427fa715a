// Stand-in screens: the answers come from a fixture transport (no server), the pictures have
// no address (their placeholders show), and the network counts as there for the run.
#include "app/UI/workCircle/WorkCircleScreens.h"

#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/WorkCircleDetailScreens.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkCirclePersonScreens.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/UI/workCircle/logic/WorkCircleTimeText.h"
#include "app/UI/workCircle/logic/WorkCircleTransport.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/common/Alert.h"
#include "app/common/ScreenRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace {

// Builds a JSON string literal: a backslash goes before each quote and backslash, so `a"b` becomes
// `"a\"b"`. Nothing else is escaped, so callers must pass text without line breaks or other
// control characters, which JSON forbids raw inside a string.
std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// One user object, shared by authors, likers and commenters. The avatar stays empty so that the
// cell keeps its drawn placeholder, and `orgname` is an array with a single entry. The `gid` is
// the same 1001 that ends the owner ids built below.
std::string person(const std::string& name, const std::string& phone, const std::string& org)
{
    return "{\"phone\":" + quoted(phone) + ",\"name\":" + quoted(name)
        + ",\"avatar\":\"\",\"gid\":\"1001\",\"leaderPhoneVisibility\":0,\"shortnum\":\"\","
          "\"email\":\"\",\"orgname\":["
        + quoted(org) + "]}";
}

// Today's date at `hhmm`, as the server writes times.
// `hhmm` on the device's today, as the server writes it.
std::string today(const char* hhmm)
{
    // Only the day comes from the clock. It is joined with `hhmm` and parsed again, so "08:10"
    // means ten past eight today, whatever the hour of the run.
    const foundation::Date now { foundation::Clock::shared()->now() };
    auto at = foundation::parseDate(
        foundation::formatDate(now, "yyyy-MM-dd") + " " + hhmm, "yyyy-MM-dd HH:mm");
    // A time that can't be parsed gives an empty string, which still leaves valid JSON once it is
    // quoted.
    return at ? workcircle::serverTimeText(*at) : std::string();
}

// The `img` value is JSON text inside a JSON string, not a nested array: the list is built first,
// then quoted as a whole, which escapes its inner quotes. With `n` 0 the value is the string "[]".
std::string pictures(int n)
{
    std::string list = "[";
    for (int i = 0; i < n; ++i)
        // Loopback's discard port: the load fails at once and the placeholder shows.
        list += std::string(i ? "," : "")
            + R"({"small_link":"http://127.0.0.1:9/s.jpg","real_link":"http://127.0.0.1:9/r.jpg",)"
            + R"("imagesize":"imageSize1.000000"})";
    return quoted(list + "]");
}

// Serves as both a like and a comment, so the same id goes under both keys. Id 1 gives the owner
// "2001_1001" and the phone "13800001001"; ids up to 8999 keep the phone at eleven digits.
std::string entry(long long id, const std::string& who, const std::string& content,
    const std::string& answered = "")
{
    std::string e = "{\"comment_id\":" + std::to_string(id) + ",\"like_id\":" + std::to_string(id)
        + ",\"content\":" + quoted(content) + ",\"owner_id\":\"" + std::to_string(2000 + id)
        + "_1001\",\"create_time\":" + quoted(today("09:00"))
        + ",\"userinfo\":" + person(who, "1380000" + std::to_string(1000 + id), "研发部");
    // The key is left out altogether for a plain comment, and only a comment that answers somebody
    // carries `replyUserinfo`.
    if (!answered.empty())
        e += ",\"replyUserinfo\":" + person(answered, "13800009999", "市场部");
    return e + "}";
}

// `comment_num` is counted from the list, but `likeNum` is given apart from `likes`, so a moment
// can count more likes than it lists: moment 10 names five likers and counts nine. The `comments`
// are finished JSON objects from entry(), joined as they are.
std::string moment(long long id, const std::string& who, const std::string& content, int pics,
    const std::vector<std::string>& likes, int likeNum, const std::vector<std::string>& comments,
    bool top, const char* time)
{
    std::string m = "{\"moment_id\":" + std::to_string(id) + ",\"content\":" + quoted(content)
        + ",\"owner_id\":\"" + std::to_string(100 + id) + "_1001\",\"comment_num\":"
        + std::to_string(comments.size()) + ",\"like_num\":" + std::to_string(likeNum)
        + ",\"create_time\":" + quoted(today(time)) + ",\"liked\":0,\"img\":" + pictures(pics)
        + ",\"userinfo\":" + person(who, "1390000" + std::to_string(1000 + id), "产品研发中心")
        + ",\"top\":" + (top ? "1" : "0") + ",\"likes\":[";
    // Liker ids start at 50, clear of the comment ids 1 to 3 that the timeline uses. The second
    // liker of a moment gets id 51 and the owner "2051_1001".
    for (std::size_t i = 0; i < likes.size(); ++i)
        m += std::string(i ? "," : "") + entry(static_cast<long long>(50 + i), likes[i], "");
    m += "],\"comments\":[";
    for (std::size_t i = 0; i < comments.size(); ++i)
        m += std::string(i ? "," : "") + comments[i];
    return m + "]}";
}

// The pinned moment comes first and the rest follow from newest to oldest, with ids and times
// falling together. Each row exercises a different layout: four pictures for the two-column grid,
// five likers for the skipped first entry, a moment without text, and one long enough to try
// folding.
std::string fullTimeline()
{
    const std::vector<std::string> five { "赵敏", "张伟", "李娜", "王芳", "刘洋" };
    std::vector<std::string> moments {
        moment(12, "张伟", "本周五下午三点在三楼大会议室开季度总结会，请各部门负责人准时参加[微笑]",
            0, {}, 0, {}, true, "08:10"),
        moment(11, "李娜", "新产品发布会现场 www.example.com", 1, { "张伟", "王芳" }, 2,
            { entry(1, "王芳", "太棒了！"), entry(2, "张伟", "收到", "王芳") }, false, "08:05"),
        moment(10, "王芳", "团建照片", 4, five, 9, { entry(3, "刘洋", "好开心[呲牙]") }, false,
            "08:00"),
        moment(9, "刘洋", "", 5, {}, 0, {}, false, "07:50"),
        moment(8, "赵敏",
            "长文测试：今年的目标是把客户满意度提升到百分之九十五以上，同时把交付周期缩短三成。"
            "为此我们会在每个季度做一次复盘，每个月做一次跨部门的沟通会，每周做一次小组的进度同步。"
            "欢迎大家在评论里提出建议，好的建议会在下次全员会上表彰。也请各位注意信息安全，"
            "不要在公开渠道讨论客户资料。谢谢大家的支持，我们一起努力！",
            9, { "张伟" }, 1, {}, false, "07:40"),
    };
    std::string body = "{\"result\":1,\"moments\":[";
    for (std::size_t i = 0; i < moments.size(); ++i)
        body += std::string(i ? "," : "") + moments[i];
    return body + "]}";
}

// The stand-in answers and the network last as long as the screen: a screen opened inside a
// longer run (the screenshot tests) leaves the client and the reachability as it found them.
void standInWhileShown(ui::ViewController& screen, std::shared_ptr<WorkCircleTransport> transport)
{
    // Both settings are static, so they reach the whole process and not just this screen. They
    // have to be in place before the screen is shown, or its first requests would go out without
    // the fixture.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    workCricleClient::setTransport(std::move(transport));
    // The handler captures nothing. Holding the screen's shared pointer here would keep the screen
    // alive, and the handler would then never run.
    screen.setDeallocHandler([] {
        workCricleClient::setTransport(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
    });
}

void openTimeline(ui::Window& window, bool full)
{
    // A bare titled controller lies under the timeline, so the timeline is pushed onto a stack as
    // in normal use and has a screen to go back to.
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("消息");
    auto nav = WorkCircleOpeners::navigationControllerFor(root);
    window.setRootViewController(nav);
    auto timeline = WorkQuanViewController::create();
    // This must come before the push, which may already start the timeline's loading.
    standInWhileShown(*timeline, makeWorkCircleStandInTransport(full));
    nav->pushViewController(timeline, false);
}

}  // namespace

std::shared_ptr<WorkCircleTransport> makeWorkCircleStandInTransport(bool full)
{
    auto transport = std::make_shared<WorkCircleFixtureTransport>();
    transport->setStandingAnswer("get_public_timeline.json",
        { 200, full ? fullTimeline() : R"({"result":1,"moments":[]})", std::nullopt });
    transport->setStandingAnswer("get_unread_num.json",
        { 200, R"({"result":1,"comment_unread":3,"like_unread":2})", std::nullopt });
    return transport;
}

void installWorkCircleToasts()
{
    // The key window is looked up at each toast, not at installation, so this may run before a
    // window exists. A toast that finds no key window is dropped.
    workcircle::setToastPresenter([](const std::string& text) {
        if (auto window = ui::Application::shared().keyWindow())
            Alert::showPopInfoWithTimeout(window, text);
    });
}

void registerWorkCircleScreens(ScreenRegistry& registry)
{
    registerWorkCirclePersonScreens(registry);
    registry.add({ "work-circle",
        "The work circle's timeline: pinned, text, 1, 4, 5 and 9 pictures, likers, replies, a "
        "badge",
        [](ui::Window& window) { openTimeline(window, true); }, nullptr });
    registry.add({ "work-circle-empty", "The work circle's timeline of a corp without moments",
        [](ui::Window& window) { openTimeline(window, false); }, nullptr });
    registry.add({ "work-circle-composer", "The moment composer with a typed text",
        [](ui::Window& window) {
            foundation::Reachability::setStatusOverride(
                foundation::NetworkStatus::ReachableViaWiFi);
            auto composer = StatusPublishViewController::create();
            window.setRootViewController(WorkCircleOpeners::navigationControllerFor(composer));
        },
        [](ui::Window& window) {
            // The composer is found again through the window because the two functions share no
            // state. If the root is no navigation controller, or another screen is on top, the
            // casts give null and nothing is typed.
            auto nav
                = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
            auto composer = nav
                ? std::dynamic_pointer_cast<StatusPublishViewController>(nav->topViewController())
                : nullptr;
            if (composer)
                composer->textView()->insertText("周会改到三点[微笑] www.example.com");
        } });
    registerWorkCircleDetailScreens(registry);
}
