// The conversation model over a real store on a throw-away home: the summary rules, the mention
// rule, removing messages, the constructors, and removal of a conversation's folder and rows
// with session ids that come from peers.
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

// Builds small messages and sessions, passes them through the conversation functions and compares
// the summaries, ids, folders and stored rows with expected values. message() and group() make the
// inputs; the fixture's add() merges a message into store_ first and then appends it to the
// session's in-memory array, so the removal and exit tests start with memory and store in step.
// The gateway address and the shared Clock are global to the calls made here, so the tests that
// change them set them again before they end. Table-driven tests name the current row with
// SCOPED_TRACE, which puts the row into a failure's output.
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

// store_, clock_ and home_ come from SignedInTest, and kMe is the user the mention and unread
// rules compare against.
class SessionOperationsTest : public SignedInTest {
protected:
    // What the conversation engine's merger does with a message, for a conversation object the
    // test keeps: merged in the store, appended in memory.
    void add(const std::shared_ptr<JTSessionInfo>& session, const std::shared_ptr<MessageModel>& m)
    {
        JTMessageMerge merge;
        merge.fresh = session;
        // The summary goes into the merge as an input, so it has to be worked out before
        // mergeMessage runs.
        merge.summary = sessionSummary(*session, *m, false);
        // An unread message from kKnown counts; the same message from kMe does not, whatever its
        // isRead says.
        merge.countsUnread = !m->isRead && m->from != kMe;
        auto result = store_->mergeMessage(m, merge);
        // A failed ASSERT leaves only add(). The calling test carries on, with the message absent
        // from messageArray.
        ASSERT_TRUE(result.stored);
        // The very same pointer is kept, because removeMessage finds a message by object and not
        // by messageID.
        session->messageArray.push_back(m);
        // Takes over the summary the store settled on; when the merge returns no session, the one
        // in memory is left alone.
        if (result.session)
            session->sessionDetailText = result.session->sessionDetailText;
    }
};

TEST_F(SessionOperationsTest, SummaryFollowsTheNewestMessage)
{
    // The payload flags are separate from fileType, so a row can set a kind without its payload or
    // a payload without its kind.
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
    // The rows pin the order of the rules: an attribute beats the kind, and a kind or payload
    // beats the text. JimaoWhateverItsKind has fileType 1 and an image, which alone would give
    // "[图片]", yet "jimao" yields "[鸡毛信]". The sender prefix appears for others' messages in a
    // group, but not for my own, for kind 7, for a system payload or for an unknown attribute.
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
        // Each row gets its own id (s0, s1 and so on). A group message is addressed to the room
        // even when kMe sent it, a single one to kMe.
        auto m = message("s" + std::to_string(n++), c.sender, c.inGroup ? session->sessionID : kMe,
            c.inGroup ? MessageModel::kChatGroup : MessageModel::kChatSingle);
        m->fileType = c.fileType;
        m->attribute = c.attribute;
        // The payload objects stay empty, since their presence alone decides: GifByPayload keeps
        // fileType 0 and still reads "[图片]".
        if (c.image)
            m->imageChatData = std::make_shared<ChatImageDataModel>();
        if (c.voice)
            m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        if (c.system)
            m->systemMessageModel = std::make_shared<SystemMessageModel>();
        EXPECT_EQ(sessionSummary(*session, *m, false), c.summary);
    }
}

TEST_F(SessionOperationsTest, OnlyATextWithoutPayloadsMentionsMe)
{
    // Varies the kind and the payload while the list always names kMe, so a false result can only
    // come from one of those two.
    auto mentioning = [](std::int64_t fileType, bool image) {
        auto m = message("a", kKnown, "room1@conference.im", MessageModel::kChatGroup);
        m->fileType = fileType;
        if (image)
            m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->atUserNameList = foundation::Value(foundation::Array { foundation::Value(kMe) });
        return m;
    };
    EXPECT_TRUE(mentionsSignedInUser(*mentioning(MessageModel::kText, false)));
    EXPECT_FALSE(mentionsSignedInUser(*mentioning(MessageModel::kText, true)));
    EXPECT_FALSE(mentionsSignedInUser(*mentioning(MessageModel::kVoice, false)));
    // Here the message carries no payload and its kind is the model's default; the list names
    // someone else, which is enough to make the answer false.
    auto other = message("b", kKnown, "room1@conference.im", MessageModel::kChatGroup);
    other->atUserNameList = foundation::Value(foundation::Array { foundation::Value(kStranger) });
    EXPECT_FALSE(mentionsSignedInUser(*other));
}

TEST_F(SessionOperationsTest, RemovingFollowsTheNewLastMessage)
{
    auto session = group();
    auto text = message("a", kKnown, session->sessionID, MessageModel::kChatGroup);
    auto picture = message("b", kKnown, session->sessionID, MessageModel::kChatGroup);
    picture->fileType = MessageModel::kPicture;
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    add(session, text);
    add(session, picture);
    EXPECT_EQ(session->sessionDetailText, "王五: [图片]");

    // An equal copy is not the message: nothing is removed from memory.
    removeMessage(session, message("b", kKnown, session->sessionID, MessageModel::kChatGroup));
    // Had messages been matched by messageID "b", the size would now be 1.
    EXPECT_EQ(session->messageArray.size(), 2u);

    // This is the pointer add() stored, so it matches, and the summary is worked out again from
    // the remaining text. That gives "hi", whereas the merge of the same text gives "王五: hi".
    removeMessage(session, picture);
    EXPECT_EQ(session->sessionDetailText, "hi");  // a text alone, even in a group
    EXPECT_EQ(store_->messageCountWithSession(session->sessionID), 1);

    // No message is left to derive a summary from, so the old one remains. removeAllMessage
    // differs here: it empties the summary in memory.
    removeMessage(session, text);
    EXPECT_EQ(session->sessionDetailText, "hi");  // the only one gone: the summary stays
    EXPECT_TRUE(session->messageArray.empty());
}

TEST_F(SessionOperationsTest, RemovingAllKeepsTheStoredSummaryAndDropsTheRows)
{
    auto session = group();
    add(session, message("a", kKnown, session->sessionID, MessageModel::kChatGroup));
    add(session, message("b", kKnown, session->sessionID, MessageModel::kChatGroup));
    removeAllMessage(session);
    EXPECT_TRUE(session->messageArray.empty());
    EXPECT_TRUE(session->sessionDetailText.empty());
    // Memory and store part ways on purpose: the conversation's row must survive with its summary
    // while its messages go. sessionWithID returns null when there is no row, so this dereference
    // depends on the row being kept.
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
    // Must come before the loop, as the Gateway row is recognised by this address.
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
        // Differs from the 1700000000 set by message(), so the checks below prove that both times
        // are taken from this message.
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
    // Only for this contact do the two ids differ: sessionID becomes the gateway's "msggw1", while
    // buddyID keeps the contact with its corp, "80716_1001". With no message to date it, the sort
    // time is the clock's, cut to whole seconds, and the shown time is 0.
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
        // A std::string and not a C string, so that the Nul row keeps all three bytes. Built
        // without a length it would stop at "a" and look like a harmless name.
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
        // The folder lookup must agree with the name rule: an unsafe id yields no path at all, so
        // callers have to test the optional before using it.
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
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before anything is cleared.
    std::ofstream(*room / "a.jpg") << "x";
    std::ofstream(*sibling / "b.jpg") << "x";

    JTSessionInfo escaping;
    // Joined to the IM_Cache folder, this id would resolve to IM_Cache itself, and clearing it
    // would take every conversation's files.
    escaping.sessionID = "../IM_Cache";
    EXPECT_FALSE(clearDiskCache(escaping));
    // A link planted in IM_Cache that leads out of it is not followed.
    fs::path outside = home_.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "x";
    // "linked" has no separator and no leading dot, so the name alone gives no reason to refuse
    // it; the refusal has to come from looking at where the entry leads.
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
    add(session, message("a", kKnown, session->sessionID, MessageModel::kChatGroup));
    add(session, message("b", kKnown, session->sessionID, MessageModel::kChatGroup));
    // The object read back holds only part of the history in memory.
    auto partial = store_->sessionWithID(session->sessionID);
    ASSERT_NE(partial, nullptr);
    // One of the two messages is in memory, so deleting only what messageArray holds would leave a
    // row behind; the rows must be deleted by session id.
    partial->messageArray = { session->messageArray.front() };
    // A message of another room shows that the deletion stays within the one conversation.
    auto otherRoom = message("c", kKnown, "room2@conference.im", MessageModel::kChatGroup);
    ASSERT_TRUE(store_->updateMessageTable({ otherRoom }));

    EXPECT_TRUE(exitGroup(*partial));
    // Unlike removeAllMessage, leaving the group drops the conversation's row as well as its
    // messages.
    EXPECT_EQ(store_->sessionWithID(session->sessionID), nullptr);
    EXPECT_EQ(store_->messageCountWithSession(session->sessionID), 0);
    EXPECT_EQ(store_->messageCountWithSession("room2@conference.im"), 1);
}

TEST(JTSessionInfoTest, RecordConstructors)
{
    // The fraction shows that times are truncated: 1700000000.7 becomes 1700000000, where rounding
    // would give 1700000001.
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
    // Takes the test clock out of the shared slot, so later tests do not run on it.
    foundation::Clock::setShared(nullptr);

    s->isLoading = true;
    s->limitCount = 3;
    s->msgCurrentIndex = 7;
    // Position is copied but loading state is not: msgCurrentIndex stays 7, while limitCount goes
    // from 3 to 0 and isLoading to false. A copy that kept isLoading would count as busy and could
    // not load.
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
