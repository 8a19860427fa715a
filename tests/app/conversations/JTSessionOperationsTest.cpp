// The conversation model over a real store on a throw-away home: the summary rules, adding and
// removing messages, the constructors, and removal of a conversation's folder and rows with
// session ids that come from peers.
#include "app/conversations/JTSessionOperations.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace conversationstest {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<MessageModel> message(std::string id, std::string from, std::string to,
    std::int64_t chatType = MessageModel::kChatSingle)
{
    auto m = std::make_shared<MessageModel>();
    m->messageID = std::move(id);
    m->from = std::move(from);
    m->to = std::move(to);
    m->chatType = chatType;
    m->timeStamp = 1700000000;
    m->msg = "hi";
    return m;
}

std::shared_ptr<JTSessionInfo> group()
{
    auto s = std::make_shared<JTSessionInfo>(std::string("room1@conference.im"));
    return s;
}

using SessionOperationsTest = SignedInTest;

TEST_F(SessionOperationsTest, SummaryFollowsTheNewestMessage)
{
    struct Case {
        const char* name;
        bool inGroup;
        const char* sender;
        std::int64_t fileType;
        const char* attribute;
        bool image, voice, system;
        const char* summary;
    };
    const std::string unsupported = kUnsupportedSummary;
    const Case cases[] = {
        { "SingleText", false, kKnown, 0, "", false, false, false, "hi" },
        { "GroupTextFromKnown", true, kKnown, 0, "", false, false, false, "王五: hi" },
        { "GroupTextFromStranger", true, kStranger, 0, "", false, false, false, "未知: hi" },
        { "GroupTextOfMine", true, kMe, 0, "", false, false, false, "hi" },
        { "GroupChangeHasNoPrefix", true, kKnown, 7, "", false, false, false, "hi" },
        { "JimaoWhateverItsKind", true, kKnown, 1, "jimao", true, false, false, "王五: [鸡毛信]" },
        { "Location", false, kKnown, 10, "location", false, false, false, "[位置]" },
        { "Link", false, kKnown, 0, "richText", false, false, false, "[链接]分享链接" },
        { "CloudFile", false, kKnown, 6, "cloud_file", false, false, false, "[文件]" },
        { "UnknownAttribute", true, kKnown, 0, "poll", false, false, false, kUnsupportedSummary },
        { "PictureByKind", true, kKnown, 1, "", false, false, false, "王五: [图片]" },
        { "GifByPayload", false, kKnown, 0, "", true, false, false, "[图片]" },
        { "Voice", false, kKnown, 2, "", false, true, false, "[语音]" },
        { "NewMember", true, kKnown, 0, "", false, false, true, "[新成员]" },
        { "Call", false, kKnown, 15, "", false, false, false, "[语音通话]" },
        { "Notice", false, kKnown, 12, "", false, false, false, kUnsupportedSummary },
        { "Announcement", false, kKnown, 14, "", false, false, false, kUnsupportedSummary },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = c.inGroup ? group() : std::make_shared<JTSessionInfo>();
        if (!c.inGroup)
            session->sessionID = kKnown;
        auto m = message("s" + std::to_string(n++), c.sender, c.inGroup ? session->sessionID : kMe,
            c.inGroup ? MessageModel::kChatGroup : MessageModel::kChatSingle);
        m->fileType = c.fileType;
        m->attribute = c.attribute;
        if (c.image)
            m->imageChatData = std::make_shared<ChatImageDataModel>();
        if (c.voice)
            m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        if (c.system)
            m->systemMessageModel = std::make_shared<SystemMessageModel>();
        addMessage(session, m);
        EXPECT_EQ(session->sessionDetailText, c.summary);
        auto stored = store_->sessionWithID(session->sessionID);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->sessionDetailText, c.summary);
    }
}

TEST_F(SessionOperationsTest, AddingCountsUnreadOnceAndShowsAHiddenGroup)
{
    auto session = group();
    session->isInAddressBook = 2;
    auto first = message("a", kKnown, session->sessionID, MessageModel::kChatGroup);
    addMessage(session, first);
    EXPECT_EQ(session->unReadCount, 1);
    EXPECT_EQ(session->isInAddressBook, 1);
    EXPECT_EQ(session->timeStampSort, 1700000000);

    // The same id again: stored again, but nothing else changes.
    auto again = message("a", kKnown, session->sessionID, MessageModel::kChatGroup);
    again->msg = "changed";
    again->timeStamp = 1700000999;
    addMessage(session, again);
    EXPECT_EQ(session->unReadCount, 1);
    EXPECT_EQ(session->timeStampSort, 1700000000);
    EXPECT_EQ(session->sessionDetailText, "王五: hi");
    auto rows = store_->messagesWithSession(*session);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->msg, "changed");

    // Mine (from another device) and already read ones do not count.
    auto mine = message("b", kMe, session->sessionID, MessageModel::kChatGroup);
    addMessage(session, mine);
    auto read = message("c", kKnown, session->sessionID, MessageModel::kChatGroup);
    read->isRead = true;
    addMessage(session, read);
    EXPECT_EQ(session->unReadCount, 1);
    EXPECT_EQ(store_->sessionWithID(session->sessionID)->isInAddressBook, 1);
}

TEST_F(SessionOperationsTest, AMentionOfMeSetsTheMark)
{
    auto session = group();
    auto m = message("a", kKnown, session->sessionID, MessageModel::kChatGroup);
    m->atUserNameList = foundation::Value(foundation::Array { foundation::Value(kMe) });
    addMessage(session, m);
    EXPECT_EQ(session->sessionDetailText, "王五: hi");
    EXPECT_EQ(foundation::UserDefaults::standard()->objectForKey(session->sessionID).string(),
        kAtMentionMarkValue);

    auto other = group();
    other->sessionID = "room2@conference.im";
    auto n = message("b", kKnown, other->sessionID, MessageModel::kChatGroup);
    n->atUserNameList = foundation::Value(foundation::Array { foundation::Value(kStranger) });
    addMessage(other, n);
    EXPECT_TRUE(foundation::UserDefaults::standard()->objectForKey(other->sessionID).isAbsent());
}

TEST_F(SessionOperationsTest, RemovingFollowsTheNewLastMessage)
{
    auto session = group();
    auto text = message("a", kKnown, session->sessionID, MessageModel::kChatGroup);
    auto picture = message("b", kKnown, session->sessionID, MessageModel::kChatGroup);
    picture->fileType = MessageModel::kPicture;
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    addMessage(session, text);
    addMessage(session, picture);
    EXPECT_EQ(session->sessionDetailText, "王五: [图片]");

    // An equal copy is not the message: nothing is removed from memory.
    removeMessage(session, message("b", kKnown, session->sessionID, MessageModel::kChatGroup));
    EXPECT_EQ(session->messageArray.size(), 2u);

    removeMessage(session, picture);
    EXPECT_EQ(session->sessionDetailText, "hi");  // a text alone, even in a group
    EXPECT_EQ(store_->messageCountWithSession(session->sessionID), 1);

    removeMessage(session, text);
    EXPECT_EQ(session->sessionDetailText, "hi");  // the only one gone: the summary stays
    EXPECT_TRUE(session->messageArray.empty());
}

TEST_F(SessionOperationsTest, RemovingAllKeepsTheStoredSummaryAndDropsTheRows)
{
    auto session = group();
    addMessage(session, message("a", kKnown, session->sessionID, MessageModel::kChatGroup));
    addMessage(session, message("b", kKnown, session->sessionID, MessageModel::kChatGroup));
    removeAllMessage(session);
    EXPECT_TRUE(session->messageArray.empty());
    EXPECT_TRUE(session->sessionDetailText.empty());
    EXPECT_EQ(store_->sessionWithID(session->sessionID)->sessionDetailText, "王五: hi");
    EXPECT_EQ(store_->messageCountWithSession(session->sessionID), 0);
}

TEST_F(SessionOperationsTest, ConstructorsNameTheirConversations)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::int64_t chatType;
        std::int64_t type;
        const char* sessionID;
        const char* contacterID;
        const char* sessionName;
        bool isTmp;
    };
    setMessageGatewayAddress("msggw1@public.im");
    const Case cases[] = {
        { "FromPeer", kKnown, kMe, 0, 0, kKnown, "10003", "王五", false },
        { "MineFromAnotherDevice", kMe, kKnown, 0, 0, kKnown, "10003", "王五", false },
        { "StrangerHasNoName", kStranger, kMe, 0, 0, kStranger, "10004", "", false },
        { "Gateway", "msggw1@public.im", kMe, 0, 0, "msggw1", "80716", "", false },
        { "Group", "room1@conference.im", kMe, 1, 1, "room1@conference.im", "", "", true },
        { "System", "admin", kMe, 3, 3, "admin", "", "系统消息", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = message("m", c.from, c.to, c.chatType);
        m->timeStamp = 1700000123;
        auto s = sessionWithMessage(*m);
        EXPECT_EQ(s->sessionType, c.type);
        EXPECT_EQ(s->sessionID, c.sessionID);
        EXPECT_EQ(s->buddyID, c.sessionID);
        EXPECT_EQ(s->contacterID, c.contacterID);
        EXPECT_EQ(s->sessionName, c.sessionName);
        EXPECT_EQ(s->isTmp, c.isTmp);
        EXPECT_EQ(s->timeStampSort, 1700000123);
        EXPECT_EQ(s->timeStampShow, 1700000123);
    }
    setMessageGatewayAddress(kMessageGatewaySessionID);

    JTContacter gateway;
    gateway.contacterID = "80716";
    gateway.name = "短信";
    auto s = sessionWithContacter(gateway);
    EXPECT_EQ(s->sessionID, "msggw1");
    EXPECT_EQ(s->buddyID, "80716_1001");
    EXPECT_EQ(s->contacterID, "80716");
    EXPECT_EQ(s->timeStampSort, static_cast<std::int64_t>(clock_->now()));
    EXPECT_EQ(s->timeStampShow, 0);
}

TEST_F(SessionOperationsTest, OnlySafeIdsNameAFolder)
{
    struct Case {
        const char* name;
        std::string id;
        bool safe;
    };
    const Case cases[] = {
        { "OneToOne", "10002_1001", true },
        { "Room", "room1@conference.im", true },
        { "Gateway", "msggw1", true },
        { "Empty", "", false },
        { "Dot", ".", false },
        { "DotDot", "..", false },
        { "LeadingDot", ".hidden", false },
        { "Slash", "a/b", false },
        { "Parent", "../10002_1001", false },
        { "Backslash", "a\\b", false },
        { "Nul", std::string("a\0b", 3), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafeSessionFolderName(c.id), c.safe);
        EXPECT_EQ(sessionCacheFolder(c.id).has_value(), c.safe);
    }
}

TEST_F(SessionOperationsTest, ClearingRemovesOnlyTheConversationsOwnFolder)
{
    auto room = sessionCacheFolder("room1@conference.im");
    auto sibling = sessionCacheFolder("10002_1001");
    ASSERT_TRUE(room && sibling);
    fs::create_directories(*room);
    fs::create_directories(*sibling);
    std::ofstream(*room / "a.jpg") << "x";
    std::ofstream(*sibling / "b.jpg") << "x";

    JTSessionInfo escaping;
    escaping.sessionID = "../IM_Cache";
    EXPECT_FALSE(clearDiskCache(escaping));
    // A link planted in IM_Cache that leads out of it is not followed.
    fs::path outside = home_.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "x";
    fs::create_directory_symlink(outside, room->parent_path() / "linked");
    JTSessionInfo linked;
    linked.sessionID = "linked";
    EXPECT_FALSE(clearDiskCache(linked));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    JTSessionInfo session("room1@conference.im");
    EXPECT_TRUE(clearDiskCache(session));
    EXPECT_FALSE(fs::exists(*room));
    EXPECT_TRUE(fs::exists(*sibling / "b.jpg"));
    EXPECT_FALSE(clearDiskCache(session));  // already gone: nothing to do
}

TEST_F(SessionOperationsTest, ExitingAGroupDeletesAllItsRows)
{
    auto session = group();
    addMessage(session, message("a", kKnown, session->sessionID, MessageModel::kChatGroup));
    addMessage(session, message("b", kKnown, session->sessionID, MessageModel::kChatGroup));
    // The object read back holds only part of the history in memory.
    auto partial = store_->sessionWithID(session->sessionID);
    ASSERT_NE(partial, nullptr);
    partial->messageArray = { session->messageArray.front() };
    auto otherRoom = message("c", kKnown, "room2@conference.im", MessageModel::kChatGroup);
    ASSERT_TRUE(store_->updateMessageTable({ otherRoom }));

    EXPECT_TRUE(exitGroup(*partial));
    EXPECT_EQ(store_->sessionWithID(session->sessionID), nullptr);
    EXPECT_EQ(store_->messageCountWithSession(session->sessionID), 0);
    EXPECT_EQ(store_->messageCountWithSession("room2@conference.im"), 1);
}

TEST(JTSessionInfoTest, RecordConstructors)
{
    auto clock = std::make_shared<TestClock>(1700000000.7);
    foundation::Clock::setShared(clock);
    auto room = std::make_shared<RoomInfoModel>();
    room->roomJid = "room1@conference.im";
    room->roomName = "项目组";
    auto s = JTSessionInfo::createWithRoomInfo(room);
    EXPECT_EQ(s->sessionType, std::int64_t(JTSessionType::Group));
    EXPECT_EQ(s->sessionID, "room1@conference.im");
    EXPECT_EQ(s->buddyID, "room1@conference.im");
    EXPECT_EQ(s->sessionName, "项目组");
    EXPECT_EQ(s->roomInfoModel, room);
    EXPECT_EQ(s->timeStampShow, 1700000000);
    EXPECT_EQ(s->timeStampSort, 1700000000);
    foundation::Clock::setShared(nullptr);

    s->isLoading = true;
    s->limitCount = 3;
    s->msgCurrentIndex = 7;
    auto copy = JTSessionInfo::createWithSession(*s);
    EXPECT_EQ(copy->roomInfoModel, room) << "the copy shares the room record";
    EXPECT_EQ(copy->msgCurrentIndex, 7);
    EXPECT_EQ(copy->limitCount, 0);
    EXPECT_FALSE(copy->isLoading);

    auto mail = JTSessionInfo::createMailSession();
    EXPECT_EQ(mail->sessionType, std::int64_t(JTSessionType::Mail));
    EXPECT_EQ(mail->sessionID, "MAIL-SESSION");
    EXPECT_EQ(mail->sessionName, "邮件");
}

}  // namespace
}  // namespace conversationstest
