// Groups through the engine against the IM stand-in: a room a peer creates, a new group's first
// messages, and the changes real peers make (invite, kick, rename, hand over, destroy) with the
// notices, stored members and names they leave behind.
#include "tests/app/UI/conversations/engine/EngineSessionSupport.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {
namespace {

constexpr const char* kGroupService = "group.orbalt.test";

class EngineGroupTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        auto own = std::make_shared<JTContacter>();
        own->contacterID = kUser;
        own->corpID = 1001;
        own->name = "张伟";
        ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)->insertItemLocalContactData(own));
    }
    static std::string bare(const std::string& node) { return node + "@orbalt.test"; }
    static std::string room(const std::string& id) { return id + "#" + kKey + "@" + kGroupService; }
    static std::string iq(const std::string& id, const std::string& to, const std::string& ns,
        const std::string& inner = {})
    {
        return "<iq type='set' id='" + id + "' to='" + to + "'><query xmlns='" + ns + "'>" + inner
            + "</query></iq>";
    }
    // The texts stored in conversation `id`, oldest first.
    [[nodiscard]] std::vector<std::string> texts(const std::string& id) const
    {
        std::vector<std::string> out;
        for (const auto& m : store_->messagesWithSessionID(id, 0, 100))
            out.push_back(m->msg);
        return out;
    }
};

TEST_F(EngineGroupTest, APeersNewRoomIsListedWithItsCreationNotice)
{
    started();
    auto wang = peer(kWangNode);
    wang->send("<iq type='set' id='create-1' to='group.orbalt.test'><query xmlns='createroom'>"
               "<x xmlns='jabber:x:data' type='submit'>"
               "<field var='roomName'><value>新群</value></field>"
               "<field var='appkey'><value>appk</value></field>"
               "<field var='owner'><value>"
        + bare(kWangNode) + "/王五</value></field><field var='members'><value>" + bare(kMeNode)
        + "/我</value><value>" + bare(kZhaoNode) + "/赵六</value></field></x></query></iq>");
    auto answer = wang->waitForId("create-1");
    ASSERT_TRUE(answer && answer->child("uri"));
    std::string uri = answer->child("uri")->text;
    std::string id = uri.substr(0, uri.find('#'));
    ASSERT_TRUE(waitUntil([&] { return engine->isSessionExistWithID(id) != nullptr; }));
    ASSERT_TRUE(receiveSettled());

    EXPECT_EQ(texts(id),
        std::vector<std::string> { "王五创建了群聊 「新群」, 群成员包括:王五, 张伟, 赵六" });
    EXPECT_EQ(engine->isSessionExistWithID(id)->sessionName, "新群");
    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 1);
    EXPECT_EQ(JTConversationEngineTestApi::mergesInFlight(*engine), 0);
}

// The member was offline when the room was made (and, in the second case, while its first
// text came): the creation waits in her offline store and reaches her once, as the notice with
// the creation's time, never as a text of her own; the text comes once, as the peer's, after it.
class EngineOfflineRoomTest : public EngineGroupTest, public testing::WithParamInterface<bool> { };

TEST_P(EngineOfflineRoomTest, ARoomMadeWhileOfflineShowsItsCreationNoticeOnce)
{
    const bool withText = GetParam();
    auto wang = peer(kWangNode);
    wang->send("<iq type='set' id='create-1' to='group.orbalt.test'><query xmlns='createroom'>"
               "<x xmlns='jabber:x:data' type='submit'>"
               "<field var='roomName'><value>新群</value></field>"
               "<field var='appkey'><value>appk</value></field>"
               "<field var='owner'><value>"
        + bare(kWangNode) + "/王五</value></field><field var='members'><value>" + bare(kMeNode)
        + "/我</value><value>" + bare(kZhaoNode) + "/赵六</value></field></x></query></iq>");
    auto answer = wang->waitForId("create-1");
    ASSERT_TRUE(answer && answer->child("uri"));
    std::string uri = answer->child("uri")->text;
    std::string id = uri.substr(0, uri.find('#'));
    if (withText) {
        wang->send("<message type='groupchat' id='hello-1' to='" + room(id)
            + "'><body>大家好</body></message>");
        ASSERT_TRUE(wang->roundTrip());
    }
    ASSERT_GE(server_->offlineCount(kMeNode), withText ? 2 : 1);
    // She comes online a while later: the notice keeps the creation's time, before the text's,
    // rather than the time it was read.
    clock_->setNow(clock_->now() + 600);

    started();
    ASSERT_TRUE(waitUntil([&] { return engine->isSessionExistWithID(id) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return server_->offlineCount(kMeNode) == 0; }));
    ASSERT_TRUE(receiveSettled());

    auto stored = store_->messagesWithSessionID(id, 0, 100);
    std::vector<std::string> seen;
    for (const auto& m : stored)
        seen.push_back(m->msg + " | from " + m->from + " | hint " + m->hint);
    std::vector<std::string> expected = { "王五创建了群聊 「新群」, 群成员包括:王五, 张伟, 赵六" };
    if (withText)
        expected.push_back("大家好");
    EXPECT_EQ(texts(id), expected) << testing::PrintToString(seen);
    ASSERT_FALSE(stored.empty());
    EXPECT_LT(stored.front()->timeStamp,
        static_cast<std::int64_t>(foundation::Clock::shared()->now()) - 500);
    // None is the user's own: neither from her nor sent in her name.
    const std::string own = std::string(kUser) + "_1001";
    for (const auto& m : stored) {
        EXPECT_NE(m->from, own) << m->msg;
        EXPECT_NE(m->sendUserName, own) << m->msg;
    }
    EXPECT_EQ(engine->isSessionExistWithID(id)->sessionName, "新群");
    // The row's summary is the newest of them: the text when there is one.
    const std::string summary = engine->isSessionExistWithID(id)->sessionDetailText;
    EXPECT_NE(summary.find(withText ? "大家好" : "创建了群聊"), std::string::npos) << summary;
}

INSTANTIATE_TEST_SUITE_P(, EngineOfflineRoomTest, testing::Values(false, true),
    [](const auto& info) { return info.param ? "ThenAText" : "Alone"; });

TEST_F(EngineGroupTest, TwoMessagesOfANewGroupBackToBackMakeOneRoomRequest)
{
    ASSERT_TRUE(
        server_->addGroup({ "7002", kKey, "项目组", kWangNode, { kWangNode, kMeNode }, {} }));
    started();
    auto wang = peer(kWangNode);
    for (const char* body : { "第一条", "第二条" })
        wang->send("<message type='groupchat' id='" + std::string(body) + "' to='" + room("7002")
            + "'><body>" + body + "</body></message>");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("7002") >= 2; })) << unreadOf("7002");
    ASSERT_TRUE(receiveSettled());

    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 1);
    EXPECT_EQ(texts("7002"), (std::vector<std::string> { "第一条", "第二条" }));
    EXPECT_EQ(unreadOf("7002"), 2);
    // Both merged before the room came: the group is listed, and sounds, once.
    EXPECT_EQ(delegate->sounds, 1);
    EXPECT_EQ(engine->isSessionExistWithID("7002")->sessionName, "项目组");
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 0u);
}

// The stand-in's detail lists the owner and the administrator among the members as well.
TEST_F(EngineGroupTest, ALoadedGroupStoresEachMemberOnceOwnerAndAdministratorFirst)
{
    ASSERT_TRUE(server_->addGroup(
        { "7003", kKey, "项目组", kWangNode, { kWangNode, kMeNode, kZhaoNode }, { kZhaoNode } }));
    started();
    auto wang = peer(kWangNode);
    wang->send(
        "<message type='groupchat' id='m1' to='" + room("7003") + "'><body>开会</body></message>");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("7003") >= 1; }));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(unreadOf("7003"), 1);
    EXPECT_EQ(store_->messageCountWithSession("7003"), 1);
    EXPECT_EQ(delegate->sounds, 1);

    auto names = [](const std::shared_ptr<JTSessionInfo>& s) {
        std::vector<std::string> out;
        if (s && s->roomInfoModel) {
            for (const auto& m : s->roomInfoModel->roomMemberList)
                out.push_back(m ? m->userName : "(null)");
        }
        return out;
    };
    const std::vector<std::string> expected { "10003_1001", "10005_1001", "10001_1001" };
    EXPECT_EQ(names(store_->sessionWithID("7003")), expected);
    EXPECT_EQ(names(engine->isSessionExistWithID("7003")), expected);
}

// One change a peer makes to a listed group 7100 (owner 王五).
struct ChangeCase {
    const char* name;
    std::vector<std::string> members;  // besides the owner
    std::string request;  // the owner's IQ; %ROOM% and %ME%/%ZHAO% are filled in
    std::string notice;  // the notice it leaves, "" for none
    int nameNotices;  // groupChangeNameNtf posted
    std::string listedName;
    // An IM user name checked in the stored member list, which the group's refresh from the
    // server also rewrites.
    std::string member;
    bool memberStored;
};

class EngineGroupChangeTest : public EngineGroupTest,
                              public testing::WithParamInterface<ChangeCase> {
protected:
    static std::string fill(std::string text)
    {
        auto replace = [&](const std::string& key, const std::string& value) {
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        };
        replace("%ROOM%", room("7100"));
        replace("%ME%", bare(kMeNode));
        replace("%ZHAO%", bare(kZhaoNode));
        return text;
    }
};

TEST_P(EngineGroupChangeTest, LeavesItsNoticeMembersAndName)
{
    const ChangeCase& c = GetParam();
    std::vector<std::string> members { kWangNode };
    members.insert(members.end(), c.members.begin(), c.members.end());
    ASSERT_TRUE(server_->addGroup({ "7100", kKey, "项目组", kWangNode, members, {} }));
    int nameNotices = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto watch = center.addObserver(
        this, kGroupChangeNameNtf, [&](const foundation::Notification&) { ++nameNotices; });
    started();
    auto wang = peer(kWangNode);
    wang->send("<message type='groupchat' id='hello' to='" + room("7100")
        + "'><body>大家好</body></message>");
    ASSERT_TRUE(waitUntil([&] {
        return engine->isSessionExistWithID("7100")
            && JTConversationEngineTestApi::mergesInFlight(*engine) == 0;
    }));

    auto answer = wang->request(fill(c.request), "change");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->attr("type"), "result");
    if (!c.notice.empty()) {
        ASSERT_TRUE(waitUntil([&] { return texts("7100").size() >= 2; }));
    } else {
        // Whatever the event left goes through the receive gate before a later text.
        sendText(*wang, "barrier", "之后");
        ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    }
    ASSERT_TRUE(receiveSettled());
    center.removeObservation(watch);
    if (c.notice.empty()) {
        EXPECT_EQ(unreadOf("10003_1001"), 1) << "the barrier text, once";
    }

    // Notices are stamped by the virtual clock, peers' texts by the server: compare unordered.
    std::vector<std::string> expected { "大家好" };
    if (!c.notice.empty())
        expected.push_back(c.notice);
    auto stored = texts("7100");
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(nameNotices, c.nameNotices);
    auto listed = engine->isSessionExistWithID("7100");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->sessionName, c.listedName);
    if (!c.member.empty()) {
        auto stored = store_->sessionWithID("7100");
        ASSERT_TRUE(stored && stored->roomInfoModel);
        const auto& list = stored->roomInfoModel->roomMemberList;
        bool found = std::any_of(
            list.begin(), list.end(), [&](const auto& m) { return m && m->userName == c.member; });
        EXPECT_EQ(found, c.memberStored);
    }
}

INSTANTIATE_TEST_SUITE_P(, EngineGroupChangeTest,
    testing::Values(ChangeCase { "InviteOfAColleague", { kMeNode },
                        "<iq type='set' id='change' to='%ROOM%'><query xmlns='addmember'><item "
                        "affiliation='member' jid='%ZHAO%/赵六' member='true'/></query></iq>",
                        "王五邀请赵六加入群聊", 0, "项目组", "10005_1001", true },
        ChangeCase { "RemovalOfTheUser", { kMeNode, kZhaoNode },
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='kickout'><item "
            "affiliation='none' jid='%ME%'/></query></iq>",
            "王五将你从群聊中移除", 0, "项目组", "10001_1001", false },
        ChangeCase { "RemovalOfAColleague", { kMeNode, kZhaoNode },
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='kickout'><item "
            "affiliation='none' jid='%ZHAO%'/></query></iq>",
            "", 0, "项目组", "", false },
        ChangeCase { "RenameByAnother", { kMeNode },
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='setnaturalname'><x "
            "xmlns='set-natural-name'>新名字</x></query></iq>",
            "王五将群名称修改为: 新名字", 1, "新名字", "", false },
        ChangeCase { "HandOverToTheUser", { kMeNode },
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='handoverowner'><item "
            "jid='%ME%'/></query></iq>",
            "你已成为新的群主", 0, "项目组", "", false },
        ChangeCase { "Dissolution", { kMeNode },
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='destroyroom'/></iq>", "", 0,
            "项目组", "", false }),
    [](const auto& info) { return std::string(info.param.name); });

// A change made while the user was offline reaches her when she comes online: alone, the
// waiting event itself; with texts around it, from the group's history page that the login's
// announcement asks for. What she is shown is what she would have been shown online: a notice
// for a rename and for her own removal, none when a colleague leaves.
struct OfflineChangeCase {
    const char* name;
    std::vector<std::string> before;  // texts 王五 sends before the change
    std::string changer;  // who makes it
    std::string request;  // the change; %ROOM% and %ME% are filled in
    std::vector<std::string> after;  // texts 王五 sends after it
    std::vector<std::string> expected;  // what the group's conversation holds, oldest first
    std::string listedName;  // the group's stored name afterwards, "" to leave unchecked
};

void PrintTo(const OfflineChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineOfflineChangeTest : public EngineGroupTest,
                                public testing::WithParamInterface<OfflineChangeCase> { };

TEST_P(EngineOfflineChangeTest, ReachesTheUserWhenSheComesOnline)
{
    const OfflineChangeCase& c = GetParam();
    ASSERT_TRUE(server_->addGroup(
        { "7300", kKey, "项目组", kWangNode, { kWangNode, kMeNode, kZhaoNode }, {} }));
    auto wang = peer(kWangNode);
    auto zhao = peer(kZhaoNode);
    int sent = 0;
    auto say = [&](const std::string& text) {
        wang->send("<message type='groupchat' id='t" + std::to_string(++sent) + "' to='"
            + room("7300") + "'><body>" + text + "</body></message>");
        ASSERT_TRUE(wang->roundTrip());
        // One second apart: the stored order is the order they were said in.
        clock_->setNow(clock_->now() + 1);
    };
    for (const auto& text : c.before)
        ASSERT_NO_FATAL_FAILURE(say(text));
    std::string request = c.request;
    for (auto [key, value] : { std::pair<std::string, std::string> { "%ROOM%", room("7300") },
             { "%ME%", bare(kMeNode) } })
        for (auto at = request.find(key); at != std::string::npos; at = request.find(key))
            request.replace(at, key.size(), value);
    auto answer = (c.changer == kZhaoNode ? zhao : wang)->request(request, "change");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->attr("type"), "result");
    clock_->setNow(clock_->now() + 1);
    for (const auto& text : c.after)
        ASSERT_NO_FATAL_FAILURE(say(text));
    ASSERT_GE(server_->offlineCount(kMeNode), 1);

    started();
    ASSERT_TRUE(waitUntil([&] {
        return server_->offlineCount(kMeNode) == 0 && texts("7300").size() >= c.expected.size();
    })) << server_->offlineCount(kMeNode)
        << " waiting; " << testing::PrintToString(texts("7300"));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(texts("7300"), c.expected);
    if (!c.listedName.empty()) {
        auto stored = store_->sessionWithID("7300");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->sessionName, c.listedName);
    }
}

const char* const kRename
    = "<iq type='set' id='change' to='%ROOM%'><query "
      "xmlns='setnaturalname'><x xmlns='set-natural-name'>新名字</x></query></iq>";

INSTANTIATE_TEST_SUITE_P(, EngineOfflineChangeTest,
    testing::Values(OfflineChangeCase { "RenameAlone", {}, kWangNode, kRename, {},
                        { "王五将群名称修改为: 新名字" }, "新名字" },
        OfflineChangeCase { "RenameAfterATextBeforeAnother", { "大家好" }, kWangNode, kRename,
            { "改好了" }, { "大家好", "王五将群名称修改为: 新名字", "改好了" }, "新名字" },
        OfflineChangeCase { "RenameAfterAText", { "大家好" }, kWangNode, kRename, {},
            { "大家好", "王五将群名称修改为: 新名字" }, "新名字" },
        OfflineChangeCase { "RemovalOfTheUserAfterAText", { "大家好" }, kWangNode,
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='kickout'><item "
            "affiliation='none' jid='%ME%'/></query></iq>",
            {}, { "大家好", "王五将你从群聊中移除" }, "" },
        OfflineChangeCase { "AColleagueLeavesBetweenTexts", { "大家好" }, kZhaoNode,
            "<iq type='set' id='change' to='%ROOM%'><query xmlns='exit'/></iq>", { "再见" },
            { "大家好", "再见" }, "项目组" }),
    [](const auto& info) { return std::string(info.param.name); });

// The user owns the group and a member leaves it: no notice is written (a departure has none),
// but the group is asked for again, so its stored members no longer hold the one who left.
TEST_F(EngineGroupTest, AMemberLeavingTheUsersGroupChangesItsMembersWithoutANotice)
{
    ASSERT_TRUE(server_->addGroup(
        { "7400", kKey, "我的群", kMeNode, { kMeNode, kWangNode, kZhaoNode }, {} }));
    started();
    auto wang = peer(kWangNode);
    auto zhao = peer(kZhaoNode);
    wang->send("<message type='groupchat' id='hello' to='" + room("7400")
        + "'><body>大家好</body></message>");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("7400") >= 1; }));
    ASSERT_TRUE(receiveSettled());

    auto answer = zhao->request(
        "<iq type='set' id='change' to='" + room("7400") + "'><query xmlns='exit'/></iq>",
        "change");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->attr("type"), "result");
    sendText(*wang, "barrier", "之后");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return receivedFrom(kMeNode, "P7gO9-Ios17") >= 2; }));
    ASSERT_TRUE(receiveSettled());

    EXPECT_EQ(texts("7400"), std::vector<std::string> { "大家好" });
    auto stored = store_->sessionWithID("7400");
    ASSERT_TRUE(stored && stored->roomInfoModel);
    std::vector<std::string> members;
    for (const auto& m : stored->roomInfoModel->roomMemberList)
        members.push_back(m ? m->userName : "(null)");
    EXPECT_EQ(members, (std::vector<std::string> { "10001_1001", "10003_1001" }));
}

// The server's new-owner event, after the user left the group through its settings screen or
// without that.
TEST_F(EngineGroupTest, ANewOwnerRightAfterLeavingWritesNoNotice)
{
    ASSERT_TRUE(server_->addGroup(
        { "7200", kKey, "项目组", kWangNode, { kWangNode, kMeNode, kZhaoNode }, {} }));
    ASSERT_TRUE(server_->addGroup(
        { "7201", kKey, "二组", kWangNode, { kWangNode, kMeNode, kZhaoNode }, {} }));
    started();
    auto wang = peer(kWangNode);
    for (const char* id : { "7200", "7201" })
        wang->send("<message type='groupchat' id='hello" + std::string(id) + "' to='" + room(id)
            + "'><body>大家好</body></message>");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("7200") >= 1 && unreadOf("7201") >= 1; }));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(unreadOf("7200"), 1);
    EXPECT_EQ(unreadOf("7201"), 1);

    foundation::Dictionary info;
    info.set("exit_session",
        foundation::Value(
            std::static_pointer_cast<foundation::Object>(engine->isSessionExistWithID("7200"))));
    foundation::NotificationCenter::defaultCenter().post(kExitGroupSessionNtf, {}, info);
    EXPECT_EQ(engine->isSessionExistWithID("7200"), nullptr);

    for (const char* id : { "7200", "7201" })
        ASSERT_TRUE(server_->sendStanza(kMeNode,
            "<message from='" + room(id) + "' fromFullJID='" + bare(kWangNode) + "/Smack' guid='"
                + std::string(id) + "1'><x xmlns='newowner'><item jid='" + bare(kZhaoNode)
                + "' nick='赵六'/></x></message>"));
    ASSERT_TRUE(waitUntil([&] { return texts("7201").size() >= 2; }));
    sendText(*wang, "barrier", "之后");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    ASSERT_TRUE(receiveSettled());

    EXPECT_EQ(unreadOf("10003_1001"), 1);
    EXPECT_EQ(texts("7200"), std::vector<std::string> { "大家好" });
    EXPECT_EQ(texts("7201").size(), 2u);
    auto other = texts("7201");
    EXPECT_EQ(std::count(other.begin(), other.end(), "赵六成为新的群主"), 1);
}

// The user renames two listed groups at once at the server: each rename settles once, and each
// group gets its own notice, stored name and summary; no rename notice is posted for the
// user's own renames.
TEST_F(EngineGroupTest, TheUsersOwnRenamesEachSettleOnlyTheirGroup)
{
    for (const char* id : { "7600", "7601" })
        ASSERT_TRUE(server_->addGroup(
            { id, kKey, std::string("组") + id, kMeNode, { kMeNode, kWangNode }, {} }));
    int nameNotices = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto watch = center.addObserver(
        this, kGroupChangeNameNtf, [&](const foundation::Notification&) { ++nameNotices; });
    started();
    auto wang = peer(kWangNode);
    for (const char* id : { "7600", "7601" })
        wang->send("<message type='groupchat' id='hello" + std::string(id) + "' to='" + room(id)
            + "'><body>大家好</body></message>");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("7600") >= 1 && unreadOf("7601") >= 1; }));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(unreadOf("7600"), 1);
    EXPECT_EQ(unreadOf("7601"), 1);

    std::map<std::string, std::vector<int>> results;  // group id: codes of its callbacks
    for (const char* id : { "7600", "7601" }) {
        std::string group = id;
        JTIM_SDK_Manager::modifyGroupName(
            "新" + group, group, [&results, group] { results[group].push_back(0); },
            [&results, group](const NRIMError& e) { results[group].push_back(e.code()); });
    }
    ASSERT_TRUE(waitUntil([&] {
        return results.size() == 2 && texts("7600").size() >= 2 && texts("7601").size() >= 2;
    }));
    sendText(*wang, "barrier", "之后");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    // The peer's text can overtake the answers to the room look-ups each rename starts: the
    // round trip on the user's own stream lets them in before the clock passes their time
    // limit, and the 31 seconds then show that no rename settles a second time.
    ASSERT_TRUE(receiveSettled());
    clock_->runFor(31);
    ASSERT_TRUE(receiveSettled());
    center.removeObservation(watch);

    EXPECT_EQ(nameNotices, 0);
    EXPECT_EQ(unreadOf("10003_1001"), 1);
    for (const char* id : { "7600", "7601" }) {
        SCOPED_TRACE(id);
        const std::string notice = std::string("你将群名称修改为: 新") + id;
        EXPECT_EQ(results[id], std::vector<int> { 0 });
        auto stored = texts(id);
        EXPECT_EQ(stored.size(), 2u);
        EXPECT_EQ(std::count(stored.begin(), stored.end(), notice), 1);
        auto session = store_->sessionWithID(id);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->sessionName, std::string("新") + id);
        EXPECT_NE(session->sessionDetailText.find(notice), std::string::npos)
            << session->sessionDetailText;
        EXPECT_EQ(session->unReadCount, 1) << "the notice is read";
    }
}

}  // namespace
}  // namespace enginetest
