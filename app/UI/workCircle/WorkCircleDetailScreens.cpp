// The stand-in detail: the answers come from a fixture transport, the pictures have no address
// that loads (their placeholders show), and the network counts as there while it is shown.
#include "app/UI/workCircle/WorkCircleDetailScreens.h"

#include "app/UI/workCircle/DynamicDetailMainVC.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/logic/WorkCircleTimeText.h"
#include "app/UI/workCircle/logic/WorkCircleTransport.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/common/ScreenRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace wcdetailstandin {

// Escapes only the double quote and the backslash, so a"b comes out as "a\"b" inside its quotes.
// UTF-8 text passes unchanged, because the bytes of a multi-byte character never equal either of
// the two. A line break or other control character would go through raw and break the JSON, so
// keep them out of the fixture texts.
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

std::string person(const std::string& name, const std::string& phone, const std::string& org)
{
    return "{\"phone\":" + quoted(phone) + ",\"name\":" + quoted(name)
        + ",\"avatar\":\"\",\"gid\":\"1001\",\"orgname\":[" + quoted(org) + "]}";
}

// `hhmm` on the device's today, as the server writes it.
std::string today(const char* hhmm)
{
    const foundation::Date now { foundation::Clock::shared()->now() };
    // Joining the clock's date with `hhmm` keeps the fixture on the current day whenever it is
    // opened. A text that does not parse ends as an empty time.
    auto at = foundation::parseDate(
        foundation::formatDate(now, "yyyy-MM-dd") + " " + hhmm, "yyyy-MM-dd HH:mm");
    return at ? workcircle::serverTimeText(*at) : std::string();
}

// One builder serves both lists: the id is written as comment_id and as like_id, so comments() and
// likers() can share it.
std::string entry(int id, const std::string& who, int uid, const std::string& content,
    const std::string& answered = "")
{
    // The phone's tail is uid - 10000 + 1000, which keeps it at four digits: uid 10003 gives 1003
    // and so 13800001003, eleven digits in all.
    std::string e = "{\"comment_id\":" + std::to_string(id) + ",\"like_id\":" + std::to_string(id)
        + ",\"content\":" + quoted(content) + ",\"owner_id\":\"" + std::to_string(uid)
        + "_1001\",\"create_time\":" + quoted(today("09:00"))
        + ",\"userinfo\":" + person(who, "1380000" + std::to_string(uid - 10000 + 1000), "研发部");
    // Leaving the key out is what makes an entry a plain comment; an empty `answered` writes no
    // replyUserinfo at all.
    if (!answered.empty())
        e += ",\"replyUserinfo\":" + person(answered, "13800009999", "市场部");
    return e + "}";
}

std::string comments()
{
    // `answered` names the person replied to. Use "" for none, not null, since entry() turns it
    // into a std::string.
    struct Line {
        const char* who;
        int uid;
        const char* text;
        const char* answered;
    };
    const std::vector<Line> lines {
        { "王强", 10003, "恭喜恭喜[微笑]", "" },
        { "张伟", 10001, "谢谢大家的支持", "王强" },
        { "刘洋", 10004, "现场效果很好，详情见 www.example.com", "" },
        { "赵敏", 10005, "下次带上我们组", "" },
        { "李娜", 10002, "一定一定", "赵敏" },
        { "王芳", 10006, "照片拍得真好", "" },
        { "陈静", 10007, "👍", "" },
        { "孙磊", 10008, "辛苦了", "" },
        { "周杰", 10009, "好评", "" },
        { "吴昊", 10010, "期待下一次", "" },
    };
    std::string out = "[";
    // Ids fall as the list goes on, from 120 for the first line to 111 for the tenth.
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += std::string(i ? "," : "")
            + entry(static_cast<int>(120 - i), lines[i].who, lines[i].uid, lines[i].text,
                lines[i].answered);
    return out + "]";
}

// Likers carry an empty content and ids from 60 down to 57, apart from the comments' ids.
std::string likers()
{
    const std::vector<std::pair<const char*, int>> who { { "王强", 10003 }, { "张伟", 10001 },
        { "刘洋", 10004 }, { "赵敏", 10005 } };
    std::string out = "[";
    for (std::size_t i = 0; i < who.size(); ++i)
        out += std::string(i ? "," : "")
            + entry(static_cast<int>(60 - i), who[i].first, who[i].second, "");
    return out + "]";
}

// The detail is pushed onto an empty root, so there is a screen beneath it to go back to.
void open(ui::Window& window)
{
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("工作圈");
    auto nav = WorkCircleOpeners::navigationControllerFor(root);
    window.setRootViewController(nav);
    // Both settings are global to the process and go in before the detail exists, so that its
    // first request already meets the fixtures.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    workCricleClient::setTransport(makeWorkCircleDetailStandInTransport());
    auto detail
        = DynamicDetailMainVC::create({ workCircleDetailStandInMoment(), false, nullptr, nullptr });
    // Undoes both global settings when the detail is destroyed. The handler captures nothing, so
    // it cannot keep the screen alive.
    detail->setDeallocHandler([] {
        workCricleClient::setTransport(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
    });
    nav->pushViewController(detail, false);
}

}  // namespace wcdetailstandin

std::shared_ptr<WorkCircleTransport> makeWorkCircleDetailStandInTransport()
{
    using namespace wcdetailstandin;
    auto transport = std::make_shared<WorkCircleFixtureTransport>();
    // The counts 12 and 4 repeat the default arguments of workCircleDetailStandInMoment(); change
    // both places together, or the numbers jump once the answer arrives.
    transport->setStandingAnswer("get_comment.json",
        { 200, "{\"result\":1,\"comment_num\":12,\"like_num\":4,\"comments\":" + comments() + "}",
            std::nullopt });
    transport->setStandingAnswer(
        "get_like.json", { 200, "{\"result\":1,\"Likers\":" + likers() + "}", std::nullopt });
    transport->setStandingAnswer("get_unread_num.json",
        { 200, R"({"result":1,"comment_unread":0,"like_unread":0})", std::nullopt });
    return transport;
}

// The arguments set only the counts shown; the entries themselves come from the transport's
// answers.
std::shared_ptr<EcircleMoment> workCircleDetailStandInMoment(int comments, int likes)
{
    auto m = std::make_shared<EcircleMoment>();
    m->moment_id = "11";
    m->owner_id = "10002_1001";
    m->content = "新产品发布会现场，感谢各位同事的辛勤付出[微笑] 详情 www.example.com";
    m->create_time = wcdetailstandin::today("08:05");
    m->comment_num = comments;
    m->like_num = likes;
    m->imageModelArray = std::vector<imageModel> {
        { "http://127.0.0.1:9/r0.jpg", "http://127.0.0.1:9/s0.jpg", "" },
        { "http://127.0.0.1:9/r1.jpg", "http://127.0.0.1:9/s1.jpg", "" },
    };
    m->userInfo = std::make_shared<EmployeeModel>();
    m->userInfo->name = "李娜";
    m->userInfo->phone = "13800000002";
    m->userInfo->orgName = "产品研发中心 ";
    return m;
}

void registerWorkCircleDetailScreens(ScreenRegistry& registry)
{
    registry.add({ "work-circle-detail",
        "A moment's detail: text, pictures, comments with replies, likers and the comment bar",
        [](ui::Window& window) { wcdetailstandin::open(window); }, nullptr });
}
