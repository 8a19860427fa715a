// The conversation list at the three screen sizes over a real engine: stored and received rows
// of every kind with badges and a mention, the network row and the work circle's badge; then
// the kick-off alert; then five urgent letters (the demo's pop-up). Each state is rendered to
// test-artifacts/conversations/.
#include "tests/app/UI/conversations/JTSessionListVCTestSupport.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/conversations/internal/SessionListDemo.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Renderer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sessionlisttest {
namespace {

// Runs the same scenario once per screen size. The parameter is handed to the base fixture through
// screenSize(), and shoot() puts it in the picture's name so the sizes don't overwrite each other.
class SessionListShotTest : public SessionListTest, public testing::WithParamInterface<ui::Size> {
protected:
    [[nodiscard]] ui::Size screenSize() const override { return GetParam(); }

    // Writes a name such as list-375x667.png. Creating the folder again on later calls does no
    // harm, and a failed render fails the test without stopping it, so the following states are
    // still drawn.
    void shoot(const std::string& name)
    {
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "conversations";
        std::filesystem::create_directories(dir);
        auto file = dir
            / (name + "-" + std::to_string(static_cast<int>(GetParam().width)) + "x"
                + std::to_string(static_cast<int>(GetParam().height)) + ".png");
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, file));
    }
    // Matches a whole text, not a part of it: looking for "8" is not satisfied by "18".
    [[nodiscard]] bool shows(const std::string& text) const
    {
        auto all = ui::drive::shownTexts(*window);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

TEST_P(SessionListShotTest, ListAlertAndLetters)
{
    auto zhao = conversation("10005_1001", JTSessionType::Single, 2, true, 1767225000);
    zhao->sessionName = "赵六";
    zhao->sessionDetailText = "周五的方案我改好了";
    auto group
        = conversation("g3001#appk@group.orbalt.test", JTSessionType::Group, 12, false, 1767224000);
    group->sessionName = "产品讨论组";
    group->sessionDetailText = "王五：@张伟 第三页再看看";
    auto room = std::make_shared<RoomInfoModel>();
    room->roomJid = group->sessionID;
    room->roomName = group->sessionName;
    for (const char* user : { "10001_1001", "10003_1001", "10005_1001" })
        room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(user, ""));
    group->roomInfoModel = room;
    auto mail = JTSessionInfo::createMailSession();
    mail->unReadCount = 2;
    mail->timeStampSort = mail->timeStampShow = 1767223000;
    auto system = conversation("orbalt.test", JTSessionType::System, 1, false, 1767222000);
    system->sessionName = "系统消息";
    system->sessionDetailText = "李娜申请加入团队";
    auto gateway
        = conversation(kMessageGatewaySessionID, JTSessionType::Single, 1, false, 1767221000);
    gateway->contacterID = kMessageGatewayContacterID;
    gateway->sessionDetailText = "短信已发出";
    store({ zhao, group, mail, system, gateway });
    // The mention is kept as a user default under the conversation's ID, outside the session
    // itself. It is set before the list opens, so the first drawing of the row already has it.
    foundation::UserDefaults::standard()->setObject(foundation::Value("Yes"), group->sessionID);
    openConnected();

    auto wang = peer(kWangNode);
    sendText(*wang, "w1", "下午三点开会，记得带上材料");
    // Waits for at least one, lets the engine finish receiving, and then asks for exactly one, so
    // a text counted twice would still be noticed.
    ASSERT_TRUE(waitUntil([&] { return listedUnread("10003_1001") >= 1; }));
    ASSERT_TRUE(receiveSettled(*list->engine()));
    EXPECT_EQ(listedUnread("10003_1001"), 1);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    ASSERT_FALSE(neighbours->unreadRequests.empty());
    // Answers the latest pending request by hand. 5 comments and 3 likes add up to the "8" looked
    // for below.
    neighbours->unreadRequests.back()(JTWorkCircleUnread { 5, 3 });
    clock_->runUntilIdle();
    settle(1);
    for (const char* text :
        { "我的群组", "工作圈", "8", "连接失败，请检查网络设置！", "王五", "赵六", "产品讨论组" })
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_EQ(shownIDs(1), std::vector<std::string> { "10005_1001" });
    EXPECT_EQ(shownIDs(2).front(), "10003_1001");
    // The sum is 2 + 12 + 1 + 1 from the stored rows plus 1 for the text just received. The 2
    // unread mails are not part of it; with them it would be 19.
    EXPECT_EQ(nav->tabBarItem().badgeValue, "17");
    shoot("list");

    // The kick-off alert needs a live session: the network comes back first.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    // Both ends have to agree before the kick-off: the server has the session again and the list
    // has taken in the login.
    ASSERT_TRUE(waitUntil([&] { return server_->isOnline(kMeNode) && list->title() == "消息"; }));
    ASSERT_TRUE(server_->kickOff(kMeNode));
    ASSERT_TRUE(waitUntil([&] { return ui::AlertView::current() != nullptr; }));
    settle();
    EXPECT_TRUE(shows("重新登录"));
    shoot("kickoff");
    // Taken away without pressing a button, so neither signing out nor signing in again is started
    // before the letters.
    ui::AlertView::current()->removeFromSuperview();

    list->setUrgentLetterPopupMaker(sessionlistdemo::makeDemoPopup);
    for (int n = 1; n <= 5; ++n) {
        auto letter = MessageModel::create();
        letter->from = "10003_1001";
        letter->attribute = "jimao";
        letter->timeStamp = static_cast<std::int64_t>(clock_->now());
        // The content is JSON held as a string inside JSON, which is why its quotes are escaped.
        // The raw strings are cut around the number, so n = 1 gives jid "j1" and the text "第1封急件".
        letter->msg = R"({"jid":"j)" + std::to_string(n)
            + R"(","content":"{\"type\":\"text\",\"content\":\"第)" + std::to_string(n)
            + R"(封急件\"}"})";
        list->engine()->popUpJMXMessage(letter);
    }
    settle(1);
    EXPECT_EQ(list->letterPile().JMXNum(), 5);
    EXPECT_TRUE(shows("第5封急件"));
    shoot("letters");
}

// The width names each case, W375, W414 and W320, which works while no two sizes share a width,
// since test names must be unique.
INSTANTIATE_TEST_SUITE_P(, SessionListShotTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) { return "W" + std::to_string(static_cast<int>(info.param.width)); });

}  // namespace
}  // namespace sessionlisttest
