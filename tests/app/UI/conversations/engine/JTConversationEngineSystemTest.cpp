// System messages, team notices, the alerts' answers and group-change notices, driven without a
// server through the engine's receive entry.
#include "tests/app/UI/conversations/engine/EngineTestSupport.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/account/JTAccountNotifications.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

#include <filesystem>
#include <fstream>

namespace enginetest {
namespace {

// Records the listed notifications in the order they are posted. The tests compare the whole list,
// so an unexpected one among these names fails them, but a name that is not listed here would go
// unnoticed.
class SystemTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* name : { "xmppSystemContactNtf", "xmppSystemContactUserNtf",
                 "xmppSystemCorporationNtf", "xmppSystemTaskNtf", kXmppSystemEcircleNotify,
                 kJTTokenExpiredNotification, kGroupChangeNameNtf }) {
            foundation::NotificationCenter::defaultCenter().addObserver(this, name,
                [this](const foundation::Notification& n) { posted.push_back(n.name); });
        }
    }
    void TearDown() override
    {
        // Drops every registration made under this fixture at once. It comes before the base
        // teardown because the callbacks write to a member of the fixture.
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        EngineTest::TearDown();
    }
    std::vector<std::string> posted;
};

// One notice and the complete reaction expected of it. An empty list, no alert and an empty
// session id are expectations too: nothing of that kind may happen.
struct ModuleCase {
    const char* name;
    const char* content;
    const char* from;
    std::vector<std::string> posted;
    std::optional<JTEngineAlert> alert;
    const char* listedSession;  // a conversation listed afterwards, or ""
};

class ModuleTest : public SystemTest, public testing::WithParamInterface<ModuleCase> { };

TEST_P(ModuleTest, NoticeActsOnlyFromTheServer)
{
    const ModuleCase& c = GetParam();
    // The sender is part of the case because the same JSON has to act or be dropped depending on
    // who sent it.
    engine->receiveMessage(notice(c.content, c.from));
    settle();
    EXPECT_EQ(posted, c.posted);
    if (c.alert) {
        // The size is asserted first because the next line reads element 0, and it also rules out
        // a second alert.
        ASSERT_EQ(delegate->alerts.size(), 1u);
        EXPECT_EQ(delegate->alerts[0].kind, *c.alert);
    } else {
        EXPECT_TRUE(delegate->alerts.empty());
    }
    // Without an expected session the whole set must be empty, which shows that the notice was not
    // stored and listed as an ordinary message by the way.
    if (*c.listedSession)
        EXPECT_NE(engine->isSessionExistWithID(c.listedSession), nullptr);
    else
        EXPECT_TRUE(engine->sessionSet().empty());
}

// The first and third cases share their JSON; coming from a peer, it raises no alert and lists
// nothing. For a deleted contact user res_id decides, 10001 being the user here, while for a
// deleted corporation it is "from", the one who deleted it. The work circle push acts although it
// is not JSON, whereas broken JSON, an array and a numeric module do nothing. The lambda turns the
// names into test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(, ModuleTest,
    testing::Values(ModuleCase { "ContactUserDeleteOfMe",
                        R"({"module":"contact_user","action":"DELETE","res_id":"10001"})",
                        "orbalt.test", {}, JTEngineAlert::Removed, "" },
        ModuleCase { "ContactUserDeleteOfOther",
            R"({"module":"contact_user","action":"DELETE","res_id":10002})", "orbalt.test",
            { "xmppSystemContactUserNtf" }, std::nullopt, "" },
        ModuleCase { "ForgedSenderIsDropped",
            R"({"module":"contact_user","action":"DELETE","res_id":"10001"})", "10003_1001", {},
            std::nullopt, "" },
        ModuleCase { "CorporationDeletedByOther",
            R"({"module":"corporation","action":"DELETE","from":"10002"})", "orbalt.test", {},
            JTEngineAlert::Dissolved, "" },
        ModuleCase { "CorporationDeletedByMe",
            R"({"module":"corporation","action":"DELETE","from":"10001"})", "orbalt.test",
            { "xmppSystemCorporationNtf" }, std::nullopt, "" },
        ModuleCase { "Task", R"({"module":"task"})", "orbalt.test", { "xmppSystemTaskNtf" },
            std::nullopt, "" },
        ModuleCase { "WorkCirclePush", "工作圈推送", "orbalt.test", { kXmppSystemEcircleNotify },
            std::nullopt, "" },
        ModuleCase { "AdminIsAnOrdinaryMessage", R"({"module":"admin"})", "orbalt.test", {},
            std::nullopt, "orbalt.test" },
        ModuleCase { "NotJson", "{not json", "orbalt.test", {}, std::nullopt, "" },
        ModuleCase { "NotAnObject", "[1,2]", "orbalt.test", {}, std::nullopt, "" },
        ModuleCase { "UnknownModule", R"({"module":7})", "orbalt.test", {}, std::nullopt, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemTest, ContactReloadResetsTheStampOnlyForTheCurrentCorp)
{
    // The id 9999 is not the 1001 found in the nodes of these tests. The contact notification is
    // posted for it all the same.
    engine->receiveMessage(notice(R"({"module":"contact","res_id":"9999","reload":"1"})"));
    settle();
    EXPECT_EQ(posted, std::vector<std::string> { "xmppSystemContactNtf" });
}

// A null width means that the picture data is not checked. An empty string is different: the data
// must exist and its measures must be empty.
struct TeamCase {
    const char* name;
    const char* json;
    std::int64_t fileType;
    const char* msg;
    const char* title;
    const char* width;
    const char* height;
};

class TeamTest : public SystemTest, public testing::WithParamInterface<TeamCase> { };

TEST_P(TeamTest, TeamNoticeBecomesAnOrdinaryMessageOfItsSender)
{
    const TeamCase& c = GetParam();
    auto m = notice(c.json);
    // Text and title start with known values, so each case shows whether the JSON replaced them or
    // left them alone.
    m->msg = "原文";
    m->title = "原题";
    engine->receiveMessage(m);
    settle();
    auto stored = store_->messagesWithSessionID("orbalt.test", 0, 10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->chatType, MessageModel::kChatSingle);
    EXPECT_EQ(stored[0]->fileType, c.fileType);
    EXPECT_EQ(stored[0]->msg, c.msg);
    // The title and the picture data are read from the object that was passed in and not from the
    // stored row, so receiveMessage has to fill in the caller's own model.
    EXPECT_EQ(m->title, c.title);
    if (c.width) {
        ASSERT_NE(m->imageChatData, nullptr);
        EXPECT_EQ(m->imageChatData->width, c.width);
        EXPECT_EQ(m->imageChatData->height, c.height);
        // The name is what follows the last slash of the address, and a bare "p.jpg" is its own
        // name.
        EXPECT_EQ(m->imageChatData->imageName, "p.jpg");
    }
}

// A summary is trimmed, so "  新闻 \\n" gives "新闻"; a blank or null one leaves the original text and
// the notice type. The measure is cut at the underscores, the last piece being the width and the
// second the height: "x_300|9_200" gives 200 and "300|9", and "100_200" gives 200 for both. A
// measure that is a number gives two empty strings. A null title on a card empties the title and
// does not keep the old one.
INSTANTIATE_TEST_SUITE_P(, TeamTest,
    testing::Values(
        TeamCase { "TextWithSummary", R"({"notify_type":"1","notify_summary":"  新闻 \n"})", 0,
            "新闻", "原题", nullptr, nullptr },
        TeamCase { "TextWithBlankSummaryKeepsItsText",
            R"({"notify_type":"1","notify_summary":"   "})", MessageModel::kNotice, "原文", "原题",
            nullptr, nullptr },
        TeamCase { "NumericTypeAndNullSummary", R"({"notify_type":1,"notify_summary":null})",
            MessageModel::kNotice, "原文", "原题", nullptr, nullptr },
        TeamCase { "Picture",
            R"({"notify_type":"2","notify_imgs":"http://h/a/p.jpg","imgs_measure":"x_300|9_200"})",
            1, "原文", "原题", "200", "300|9" },
        TeamCase { "PictureWithNumericMeasure",
            R"({"notify_type":"2","notify_imgs":"http://h/p.jpg","imgs_measure":5})", 1, "原文",
            "原题", "", "" },
        TeamCase { "CardWithNullTitle",
            R"({"notify_type":"3","notify_title":null,"notify_summary":"摘要","notify_imgs":"p.jpg","imgs_measure":"100_200"})",
            14, "摘要", "", "200", "200" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemTest, RemovalAnswerDeletesOnlyTheUsersCorpFolder)
{
    auto docs = NSUtil::userDocumentsDir(kUser, kCorp);
    ASSERT_TRUE(docs);
    std::filesystem::create_directories(*docs + "/IM_Cache/x");
    // A sibling folder under the same parent stands for the same user's data in another corp. It
    // would be lost if the deletion started one level too high.
    auto otherCorp = std::filesystem::path(*docs).parent_path() / "1002";
    std::filesystem::create_directories(otherCorp);
    engine->alertAnswered(JTEngineAlert::Removed, 0);
    // The corp folder itself must be gone, not merely the cache created inside it.
    EXPECT_FALSE(std::filesystem::exists(*docs));
    EXPECT_TRUE(std::filesystem::exists(otherCorp));
    EXPECT_EQ(posted, std::vector<std::string> { kJTTokenExpiredNotification });
}

TEST_F(SystemTest, FailedReloginAnswerSignsOutAndKeepsTheFolder)
{
    auto docs = NSUtil::userDocumentsDir(kUser, kCorp);
    std::filesystem::create_directories(*docs + "/IM_Cache/x");
    // The same sign-out notification as after a removal, but the user still belongs to the corp
    // here, so the local data has to stay.
    engine->alertAnswered(JTEngineAlert::ReloginFailed, 0);
    EXPECT_TRUE(std::filesystem::exists(*docs + "/IM_Cache/x"));
    EXPECT_EQ(posted, std::vector<std::string> { kJTTokenExpiredNotification });
}

TEST_F(SystemTest, LetterReadStateForOneReaderAndForNone)
{
    auto letter
        = text("10003_1001", R"({"jid":"J9","unread_members":["1","2","3"],"read_members":[]})");
    // The attribute marks the message as a letter, and the "jid" inside its body is what a later
    // report names in its res_id.
    letter->attribute = "jimao";
    engine->receiveMessage(letter);
    settle();
    // Reads the row from the store on every call, so the checks see what was saved and not an
    // object still held in memory.
    auto readMembers = [&] {
        auto stored = store_->messagesWithSessionID("10003_1001", 0, 10);
        return foundation::Json::parse(stored.at(0)->msg);
    };
    // A report that names a reader takes that reader out of the unread list and does no more: 1,
    // 2, 3 becomes 1, 3, and the read list stays empty.
    engine->receiveMessage(notice(R"({"module":"im_jimao","from":"2","res_id":"J9"})"));
    settle();
    auto one = readMembers();
    EXPECT_EQ(foundation::Json::write(one["unread_members"]), R"(["1","3"])");
    EXPECT_EQ(one["read_members"].count(), 0u);

    // Without a reader the report covers everyone still unread. They move over to the read list,
    // which therefore holds 1 and 3 but not 2, who was removed earlier without being added.
    engine->receiveMessage(notice(R"({"module":"im_jimao","res_id":"J9"})"));
    settle();
    auto all = readMembers();
    EXPECT_EQ(all["unread_members"].count(), 0u);
    EXPECT_EQ(foundation::Json::write(all["read_members"]), R"(["1","3"])");
}

TEST_F(SystemTest, ACallInScreenTheUserClosedCountsAsNone)
{
    auto teleconf = [](const char* action) {
        return notice(
            std::string(R"({"module":"teleconf","action":")") + action + R"(","res_id":"C7"})");
    };
    engine->receiveMessage(teleconf("PICKUP"));
    settle();
    ASSERT_EQ(delegate->conferenceScreens.size(), 1u);
    auto first = delegate->conferenceScreens[0];
    // The screen is still open, so the second notice for the same call must be handed to it and
    // not open another one.
    engine->receiveMessage(teleconf("PICKUP"));
    settle();
    EXPECT_EQ(first->calls, (std::vector<std::string> { "opened C7", "in", "id C7" }));
    // An open screen blocks the menu entry: the user gets the toast and the list of conferences
    // stays shut.
    engine->teleconference();
    EXPECT_EQ(
        delegate->toasts, (std::vector<std::string> { "当前有一个电话会议，无法开启第二个会议" }));
    EXPECT_EQ(delegate->conferenceLists, 0);

    // Closed ("缩小"): the "+" menu opens the list, and the next notice opens a new screen.
    first->open = false;
    engine->teleconference();
    EXPECT_EQ(delegate->conferenceLists, 1);
    EXPECT_EQ(delegate->toasts.size(), 1u);
    // Even an END notice opens a new screen when none is open, so the second screen has its
    // opening as its sole call.
    engine->receiveMessage(teleconf("END"));
    settle();
    ASSERT_EQ(delegate->conferenceScreens.size(), 2u);
    EXPECT_EQ(first->calls.size(), 3u) << "the closed screen is not told to end";
    EXPECT_EQ(delegate->conferenceScreens[1]->calls, (std::vector<std::string> { "opened C7" }));
}

TEST_F(SystemTest, LetterReadStatePassesOverALetterWithoutABody)
{
    // A letter row whose body is gone, stored before the one the report is about.
    auto empty = text("10003_1001", "");
    empty->attribute = "jimao";
    // The low time stamp puts this row ahead of the real letter in the store's order. The report's
    // search therefore meets the empty body first.
    empty->timeStamp = 1000;
    // Written straight to the store, so the row exists without passing through the engine's
    // receive entry.
    ASSERT_TRUE(store_->updateMessageTable({ empty }));
    auto letter
        = text("10003_1001", R"({"jid":"J9","unread_members":["1","2"],"read_members":[]})");
    letter->attribute = "jimao";
    engine->receiveMessage(letter);
    settle();
    auto stored = store_->messagesWithSessionID("10003_1001", 0, 10);
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored[0]->msg.empty()) << "the empty letter comes first in the scan";

    engine->receiveMessage(notice(R"({"module":"im_jimao","from":"2","res_id":"J9"})"));
    settle();
    stored = store_->messagesWithSessionID("10003_1001", 0, 10);
    // Both rows must still be there, the empty one untouched and the other without reader 2. A
    // search that stopped at the unreadable body would have left "1" and "2" in place.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0]->msg.empty());
    EXPECT_EQ(foundation::Json::write(foundation::Json::parse(stored[1]->msg)["unread_members"]),
        R"(["1"])");
}

struct GroupCase {
    const char* name;
    // Sets just the fields that the event type of the case uses; the room's id and new name are
    // filled in beforehand for all cases.
    std::function<void(RoomInfoModel&)> fill;
    const char* notice;  // nullptr: none
};

class GroupChangeTest : public SystemTest, public testing::WithParamInterface<GroupCase> { };

TEST_P(GroupChangeTest, EventGivesItsNotice)
{
    const GroupCase& c = GetParam();
    auto event = std::make_shared<RoomInfoModel>();
    event->roomJid = "3001";
    event->roomName = "新群名";
    c.fill(*event);
    engine->receiveGroupChange(event);
    settle();
    // The notice can be held until the room's detail is known, so a pending request is answered by
    // hand and the engine settled again. The condition is there for events that ask for nothing.
    if (!rooms->calls.empty()) {
        rooms->calls[0].success(HeldRoomSource::room("3001", "新群名"));
        settle();
    }
    auto stored = store_->messagesWithSessionID("3001", 0, 10);
    // Events without a notice must leave the conversation empty, and the return keeps them away
    // from the checks on a stored row.
    if (!c.notice) {
        EXPECT_TRUE(stored.empty());
        return;
    }
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->msg, c.notice);
    EXPECT_EQ(stored[0]->fileType, 7);
}

// The second argument is left empty for every member, so the names in the expected notices cannot
// come from this list and have to be looked up by node.
RoomMemberList members(std::initializer_list<const char*> names)
{
    RoomMemberList list;
    for (const char* n : names)
        list.push_back(std::make_shared<RoomMemberModel>(n, ""));
    return list;
}

INSTANTIATE_TEST_SUITE_P(, GroupChangeTest,
    testing::Values(GroupCase { "CreatedByOther",
                        [](RoomInfoModel& e) {
                            // The members are named in list order, with the creator among them,
                            // after the sentence about who created the group.
                            e.groupType = 0;
                            e.groupOwner = "10003_1001";
                            e.roomMemberList = members({ "10003_1001", "10005_1001" });
                        },
                        "王五创建了群聊 「新群名」, 群成员包括:王五, 赵六" },
        GroupCase { "InvitedMeAndColleague",
            [](RoomInfoModel& e) {
                // The user's own node is written as "你" while the colleague gets a name, and the
                // order of the list is kept.
                e.groupType = 1;
                e.invitename = "10003_1001";
                e.isinviterList = members({ "10001_1001", "10005_1001" });
            },
            "王五邀请你,赵六加入群聊" },
        GroupCase { "InviterUnknown",
            [](RoomInfoModel& e) {
                // No name is known for 10009_1001, so the inviter's part is left out and the raw
                // node does not appear in the text.
                e.groupType = 1;
                e.invitename = "10009_1001";
                e.isinviterList = members({ "10005_1001" });
            },
            "赵六加入群聊" },
        GroupCase { "Exited", [](RoomInfoModel& e) { e.groupType = 2; }, nullptr },
        GroupCase { "KickedMe",
            [](RoomInfoModel& e) {
                // The removal is told to the user because exitgroupname is the user's own node.
                // The next case differs in that field alone and leaves no notice.
                e.groupType = 3;
                e.exitgroupname = "10001_1001";
                e.bootActorUserName = "10003_1001";
            },
            "王五将你从群聊中移除" },
        GroupCase { "KickByOthersOfOthers",
            [](RoomInfoModel& e) {
                e.groupType = 3;
                e.exitgroupname = "10005_1001";
                e.bootActorUserName = "10003_1001";
            },
            nullptr },
        GroupCase { "RenamedByMe",
            [](RoomInfoModel& e) {
                // The wording depends on who renamed the group: the user's own node gives "你", and
                // the same event from a colleague gives the name.
                e.groupType = 4;
                e.modityGroupUsername = "10001_1001";
            },
            "你将群名称修改为: 新群名" },
        GroupCase { "RenamedByOther",
            [](RoomInfoModel& e) {
                e.groupType = 4;
                e.modityGroupUsername = "10003_1001";
            },
            "王五将群名称修改为: 新群名" },
        GroupCase { "Inviting",
            [](RoomInfoModel& e) {
                // This type names a single invited person in isinvitername, where type 1 carries a
                // list.
                e.groupType = 5;
                e.invitename = "10001_1001";
                e.isinvitername = "10005_1001";
            },
            "你邀请:赵六加入了群聊" },
        GroupCase { "Destroyed", [](RoomInfoModel& e) { e.groupType = 9; }, nullptr },
        GroupCase { "Approved", [](RoomInfoModel& e) { e.groupType = 14; }, nullptr },
        GroupCase { "NewOwnerMe",
            [](RoomInfoModel& e) {
                e.groupType = 17;
                e.groupOwner = "10001_1001";
            },
            "你已成为新的群主" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemTest, RenameNoticePostedOnlyForOthers)
{
    // Two renamings, one by the user and one by a colleague, must leave a single notification. It
    // is read without settling, so it has to be posted within receiveGroupChange.
    for (const char* renamer : { "10001_1001", "10003_1001" }) {
        auto event = std::make_shared<RoomInfoModel>();
        event->groupType = 4;
        event->roomJid = "3001";
        event->modityGroupUsername = renamer;
        engine->receiveGroupChange(event);
    }
    EXPECT_EQ(posted, std::vector<std::string> { kGroupChangeNameNtf });
}

TEST_F(SystemTest, NoNewOwnerNoticeRightAfterLeaving)
{
    auto left = std::make_shared<JTSessionInfo>("3001");
    // Leaving comes first, so the engine still remembers it when the change of owner arrives for
    // the same group and stores no notice.
    engine->deleteSessionInfo(left);
    auto event = std::make_shared<RoomInfoModel>();
    event->groupType = 17;
    event->roomJid = "3001";
    event->groupOwner = "10003_1001";
    engine->receiveGroupChange(event);
    settle();
    EXPECT_TRUE(store_->messagesWithSessionID("3001", 0, 10).empty());
    // The memory of the leave must be used up by that event and not stay set afterwards.
    EXPECT_FALSE(engine->isDeleted());
}

}  // namespace
}  // namespace enginetest
