// The conversation and message store on a throw-away home: every message kind comes back with
// its text and payloads, upserts keep what a record leaves out, deletes take whole
// conversations, pages come newest first, and writers on two threads never lose rows.
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes records through the store and compares what later reads return, mostly for one
// conversation between 10001 and the peer 10002. Each test opens its own store in a throw-away
// home, so counts start from zero. Some tests open a second store object on the same file, to show
// that threads and transactions work across objects and not just within one. Two tests add a
// trigger to the message table that refuses the id "bad", which makes a write fail at a chosen
// point. The shared instance and the current user are global, so the test that sets them also
// clears them.
constexpr const char* kUser = "10001";
constexpr const char* kCorp = "1001";
constexpr const char* kPeer = "10002_1001";
constexpr const char* kMe = "10001_1001";

// Makes a message from the peer to the signed-in user, which places it in the conversation kPeer.
// Callers change the from field to move it to another one.
std::shared_ptr<MessageModel> message(std::string id, std::int64_t fileType, std::int64_t time)
{
    auto m = std::make_shared<MessageModel>();
    m->messageID = std::move(id);
    m->fileType = fileType;
    m->timeStamp = time;
    m->from = kPeer;
    m->to = kMe;
    return m;
}

class JTIMSessionDataBaseNewTest : public testing::Test {
protected:
    void SetUp() override
    {
        store_ = JTIMSessionDataBaseNew::create(kUser, kCorp);
        ASSERT_NE(store_, nullptr);
    }
    // Searches the newest 1000 messages of the peer's conversation by id, and gives null when the
    // id is not among them. A message from another sender would not be found here.
    std::shared_ptr<MessageModel> readBack(const std::string& id)
    {
        for (auto& m : store_->messagesWithSessionID(kPeer, 0, 1000)) {
            if (m->messageID == id)
                return m;
        }
        return nullptr;
    }

    testsupport::TempHome home_;
    std::shared_ptr<JTIMSessionDataBaseNew> store_;
};

TEST_F(JTIMSessionDataBaseNewTest, EveryMessageKindKeepsItsTextAndPayloads)
{
    struct Case {
        const char* name;
        std::int64_t fileType;
        // These flags say which payloads are attached before saving, and equally which must be
        // non-null after reading. A kind with no payload must come back with null, not with an
        // empty object.
        bool image, voice, video, file, notice;
    };
    // The kinds are not limited to one payload: video carries both a picture and a video model,
    // and location, groupChange and announcement carry a picture.
    const Case cases[] = {
        { "text", MessageModel::kText, false, false, false, false, false },
        { "picture", MessageModel::kPicture, true, false, false, false, false },
        { "gif", MessageModel::kGif, true, false, false, false, false },
        { "voice", MessageModel::kVoice, false, true, false, false, false },
        { "video", MessageModel::kVideo, true, false, true, false, false },
        { "file", MessageModel::kFile, false, false, false, true, false },
        { "location", MessageModel::kLocation, true, false, false, false, false },
        { "notice", MessageModel::kNotice, false, false, false, false, true },
        { "card", MessageModel::kCard, false, false, false, false, false },
        { "groupChange", 7, true, false, false, false, false },
        { "announcement", 14, true, false, false, false, false },
        { "call", 15, false, false, false, false, false },
    };
    std::int64_t time = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own id and a time one second later than the last. All cases stay in
        // the same conversation, so readBack has to pick by id.
        auto m = message(std::string("m-") + c.name, c.fileType, ++time);
        // The text looks like JSON for every kind, plain text included, and must come back
        // character for character.
        m->msg = std::string("{\"body\":\"") + c.name + "\"}";
        m->attribute = c.fileType == MessageModel::kLocation ? "location" : "";
        m->guid = std::string("g-") + c.name;
        m->sendUserName = kPeer;
        m->atUserNameList = textList({ kMe });
        if (c.image) {
            m->imageChatData = std::make_shared<ChatImageDataModel>();
            m->imageChatData->imageName = std::string(c.name) + ".jpg";
        }
        if (c.voice) {
            m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
            m->chatVoiceData->voiceName = "v.amr";
        }
        if (c.video) {
            m->chatVideoModel = std::make_shared<ChatVideoModel>();
            m->chatVideoModel->videoName = "v.mp4";
        }
        if (c.file) {
            m->fileModel = std::make_shared<FileModel>();
            m->fileModel->fileName = "report.pdf";
        }
        if (c.notice) {
            m->systemMessageModel = std::make_shared<SystemMessageModel>();
            m->systemMessageModel->title = "通知";
        }
        ASSERT_TRUE(store_->updateMessageTable({ m }));

        auto back = readBack(m->messageID);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->msg, m->msg);
        EXPECT_EQ(back->fileType, c.fileType);
        EXPECT_EQ(back->attribute, m->attribute);
        EXPECT_EQ(back->guid, m->guid);
        EXPECT_EQ(back->from, kPeer);
        EXPECT_EQ(back->to, kMe);
        EXPECT_EQ(back->timeStamp, time);
        EXPECT_EQ(back->atUserNames(), std::vector<std::string> { kMe });
        EXPECT_EQ(back->imageChatData != nullptr, c.image);
        // The pointer is tested again because EXPECT does not stop the test; a lost payload would
        // otherwise be dereferenced.
        if (c.image && back->imageChatData) {
            EXPECT_EQ(back->imageChatData->imageName, std::string(c.name) + ".jpg");
        }
        EXPECT_EQ(back->chatVoiceData != nullptr, c.voice);
        EXPECT_EQ(back->chatVideoModel != nullptr, c.video);
        EXPECT_EQ(back->fileModel != nullptr, c.file);
        if (c.file && back->fileModel) {
            EXPECT_EQ(back->fileModel->fileName, "report.pdf");
        }
        EXPECT_EQ(back->systemMessageModel != nullptr, c.notice);
    }
}

TEST_F(JTIMSessionDataBaseNewTest, ConversationRoundTripAndUpsertKeepsWhatIsLeftOut)
{
    auto room = std::make_shared<RoomInfoModel>();
    room->roomJid = "room1";
    room->roomName = "项目组";
    room->roomMemberList = { std::make_shared<RoomMemberModel>("10002_1001", ""),
        std::make_shared<RoomMemberModel>("10003_1001", "") };
    // The same person is in both the member and the admin list, and the owner is a member too. The
    // three are checked apart after reading, so one must not stand in for another.
    room->adminList = { std::make_shared<RoomMemberModel>("10003_1001", "") };
    room->roomOwner = std::make_shared<RoomMemberModel>("10002_1001", "");
    auto s = std::make_shared<JTSessionInfo>(std::string("room1@conference"));
    s->roomInfoModel = room;
    s->sessionName = "项目组";
    s->sessionDetailText = "李娜: 你好";
    s->sessionDraftDict = foundation::Value(
        foundation::Dictionary::fromEntries({ { "王强", foundation::Value("10003") } }));
    s->isTop = true;
    s->unReadCount = 3;
    s->timeStampSort = 50;
    ASSERT_TRUE(store_->updateSessionTable({ s }));

    auto back = store_->sessionWithID("room1@conference");
    ASSERT_NE(back, nullptr);
    // The test does not assign sessionType, so the 1 is derived by the code under test and not
    // copied from a value set here.
    EXPECT_EQ(back->sessionType, 1);
    EXPECT_EQ(back->sessionName, "项目组");
    EXPECT_EQ(back->sessionDetailText, "李娜: 你好");
    EXPECT_TRUE(back->isTop);
    EXPECT_EQ(back->unReadCount, 3);
    EXPECT_EQ(back->sessionDraftDict["王强"].string(), "10003");
    ASSERT_NE(back->roomInfoModel, nullptr);
    ASSERT_EQ(back->roomInfoModel->roomMemberList.size(), 2u);
    EXPECT_EQ(back->roomInfoModel->roomMemberList[1]->userName, "10003_1001");
    ASSERT_EQ(back->roomInfoModel->adminList.size(), 1u);
    EXPECT_EQ(back->roomInfoModel->roomOwner->userName, "10002_1001");

    // A second save without members, owner or summary keeps the stored ones.
    auto bare = std::make_shared<JTSessionInfo>(std::string("room1@conference"));
    bare->unReadCount = 0;
    ASSERT_TRUE(store_->updateSessionTable({ bare }));
    back = store_->sessionWithID("room1@conference");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->unReadCount, 0);
    // Not everything left out is kept. Empty text, members and owner leave the stored ones alone,
    // but flags and numbers are written as they are: isTop was true and is now false because bare
    // did not set it. A caller that saves a partial record must fill these in.
    EXPECT_FALSE(back->isTop);
    EXPECT_EQ(back->sessionDetailText, "李娜: 你好");
    EXPECT_EQ(back->roomInfoModel->roomMemberList.size(), 2u);
    EXPECT_EQ(back->roomInfoModel->roomOwner->userName, "10002_1001");

    // A one-to-one conversation comes back with an owner of empty name.
    auto single = std::make_shared<JTSessionInfo>();
    single->sessionID = kPeer;
    ASSERT_TRUE(store_->updateSessionTable({ single }));
    back = store_->sessionWithID(kPeer);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->roomInfoModel, nullptr);
    // roomInfoModel and its owner are non-null even for a conversation that was saved without a
    // room, so a reader tells the case by the empty name.
    EXPECT_EQ(back->roomInfoModel->roomOwner->userName, "");
}

TEST_F(JTIMSessionDataBaseNewTest, SessionListsSortAndSplit)
{
    struct Row {
        const char* id;
        std::int64_t sort;
        bool top, tmp;
        std::int64_t book;
    };
    // Each row is chosen to land in a different place or to test a clash. Rows c and d are pinned
    // as well, which shows that temporary and hidden win over pinned.
    const Row table[] = {
        { "a", 10, false, false, 0 },
        { "b", 30, true, false, 1 },
        { "c", 20, true, true, 0 },  // pinned but temporary
        { "d", 40, true, false, 2 },  // pinned but hidden
        { "e", 50, false, false, 1 },
    };
    JTIMSessionDataBaseNew::Sessions list;
    for (const Row& r : table) {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = r.id;
        s->timeStampSort = r.sort;
        s->isTop = r.top;
        s->isTmp = r.tmp;
        s->isInAddressBook = r.book;
        list.push_back(s);
    }
    ASSERT_TRUE(store_->updateSessionTable(list));
    auto ids = [](const JTIMSessionDataBaseNew::Sessions& l) {
        std::string out;
        for (auto& s : l)
            out += s->sessionID;
        return out;
    };
    // Without this flag the test would pass if the callback were not called at all. Reading it
    // right after the call also shows that the callback runs before getSessionArray returns.
    bool called = false;
    store_->getSessionArray(
        [&](const auto& top, const auto& normal, const auto& tmp, const auto& hidden) {
            called = true;
            EXPECT_EQ(ids(top), "b");
            // Newest first: e has sort time 50 and a has 10, although a was stored first.
            EXPECT_EQ(ids(normal), "ea");
            EXPECT_EQ(ids(tmp), "c");
            EXPECT_EQ(ids(hidden), "d");
        });
    EXPECT_TRUE(called);
    called = false;
    store_->getGroupSessionArray([&](const auto& top, const auto& others) {
        called = true;
        // Rows with isInAddressBook 0, here a and c, are in neither list, while the hidden d is
        // included. The order differs from the call above: b with 30 comes before d with 40.
        EXPECT_EQ(ids(top), "bd");
        EXPECT_EQ(ids(others), "e");
    });
    EXPECT_TRUE(called);
}

TEST_F(JTIMSessionDataBaseNewTest, DeletesTakeWholeConversationsAndRefuseEmptyIds)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = kPeer;
    ASSERT_TRUE(store_->updateSessionTable({ s }));
    ASSERT_TRUE(
        store_->updateMessageTable({ message("1", 0, 1), message("2", 0, 2), message("3", 0, 3) }));
    // Same time as message "1" but another sender, so it belongs to a second conversation. It must
    // still be there after everything of the first is deleted.
    auto other = message("x", 0, 1);
    other->from = "10003_1001";
    ASSERT_TRUE(store_->updateMessageTable({ other }));

    auto blank = std::make_shared<JTSessionInfo>();
    // A conversation without an id is refused instead of being treated as a match for nothing or
    // for everything.
    EXPECT_FALSE(store_->deleteSessions({ blank }));
    EXPECT_FALSE(store_->deleteMessagesWithSession(""));
    // The copy has time 0 while the stored row has 2, so the row is found without its time. Of
    // three messages two are left.
    EXPECT_TRUE(store_->deleteMessages({ message("2", 0, 0) }));
    EXPECT_EQ(store_->messageCountWithSession(kPeer), 2);

    EXPECT_TRUE(store_->deleteSessionWithMessages(kPeer));
    EXPECT_EQ(store_->messageCountWithSession(kPeer), 0);
    EXPECT_EQ(store_->sessionWithID(kPeer), nullptr);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
}

TEST_F(JTIMSessionDataBaseNewTest, PagesAndTheWholeConversationReadByTime)
{
    JTIMSessionDataBaseNew::Messages list;
    // Stored out of time order: id i has time (i * 7) % 10.
    for (int i = 0; i < 10; ++i)
        list.push_back(message(std::to_string(i), 0, (i * 7) % 10));
    ASSERT_TRUE(store_->updateMessageTable(list));

    auto times = [](const JTIMSessionDataBaseNew::Messages& l) {
        std::vector<std::int64_t> out;
        for (auto& m : l)
            out.push_back(m->timeStamp);
        return out;
    };
    // The offset counts back from the newest message, but each page itself runs from old to new.
    // Offset 0 gives 7, 8, 9 and offset 3 gives 4, 5, 6. The times are all different, since i * 7
    // modulo 10 takes each value from 0 to 9 once.
    EXPECT_EQ(
        times(store_->messagesWithSessionID(kPeer, 0, 3)), (std::vector<std::int64_t> { 7, 8, 9 }));
    EXPECT_EQ(
        times(store_->messagesWithSessionID(kPeer, 3, 3)), (std::vector<std::int64_t> { 4, 5, 6 }));
    // A page size of 0 gives an empty page, not the whole conversation.
    EXPECT_TRUE(store_->messagesWithSessionID(kPeer, 0, 0).empty());

    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = kPeer;
    // The whole conversation reads as its pages do: by time, whatever order it was stored in.
    auto all = store_->messagesWithSession(*session);
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(times(all), (std::vector<std::int64_t> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(JTIMSessionDataBaseNewTest, WritersOnTwoThreadsLoseNothing)
{
    // A second object on the same user and corp works on the same file, so the two writers meet in
    // the database and not on one object's state.
    auto second = JTIMSessionDataBaseNew::create(kUser, kCorp);
    ASSERT_NE(second, nullptr);
    constexpr int kEach = 200;
    // The store is taken by value, so each thread holds its own reference. The prefix keeps ids
    // apart, a0 and b0 for example; with equal ids the later write would update the row and the
    // total would fall short.
    auto writer = [](std::shared_ptr<JTIMSessionDataBaseNew> store, std::string prefix) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(store->updateMessageTable({ message(prefix + std::to_string(i), 0, i) }));
    };
    std::thread a(writer, store_, "a");
    std::thread b(writer, second, "b");
    // Both threads must be finished before the count, which then has to be 400. Leaving a joinable
    // std::thread to its destructor would end the program.
    a.join();
    b.join();
    EXPECT_EQ(store_->messageCountWithSession(kPeer), 2 * kEach);
}

TEST_F(JTIMSessionDataBaseNewTest, ABatchLandsWholeOrNotAtAll)
{
    // An existing file whose message table refuses one of the batch's rows.
    ASSERT_TRUE(store_->dbHelper()
                    ->executeSql("create trigger refuse before insert on messageTabel "
                                 "when new.messageID = 'bad' begin select raise(abort, 'no'); end")
                    .boolValue());
    // "ok1" comes before the refused row and would be accepted alone. A count of 0 therefore shows
    // that the rows written earlier in the batch are undone too.
    EXPECT_FALSE(store_->updateMessageTable({ message("ok1", 0, 1), message("bad", 0, 2) }));
    EXPECT_EQ(store_->messageCountWithSession(kPeer), 0);
}

TEST_F(JTIMSessionDataBaseNewTest, ATransactionLandsWholeOrNotAtAll)
{
    // In SQLite raise(abort) undoes the failing statement but leaves an open transaction open.
    // Taking back the earlier writes is thus the store's work, not the trigger's.
    ASSERT_TRUE(store_->dbHelper()
                    ->executeSql("create trigger refuse before insert on messageTabel "
                                 "when new.messageID = 'bad' begin select raise(abort, 'no'); end")
                    .boolValue());
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = kPeer;
    struct Case {
        const char* name;
        const char* secondID;
        bool bodyAnswer;
        bool landed;
    };
    // The successful case has to run last. Its two messages and conversation stay in the file, and
    // a failing case after it would not find the expected count of 0.
    for (const Case& c : { Case { "InnerWriteFails", "bad", true, false },
             Case { "BodyRefuses", "ok2", false, false }, Case { "AllGood", "ok2", true, true } }) {
        SCOPED_TRACE(c.name);
        // Writes through a second store object of the same file join the transaction too.
        auto other = JTIMSessionDataBaseNew::create(kUser, kCorp);
        ASSERT_NE(other, nullptr);
        // Two things decide the outcome: the answer of the body and whether the writes inside
        // succeeded. In InnerWriteFails the body ignores the failed write and answers true, yet
        // the whole is undone and the call answers false.
        bool ok = store_->performInTransaction([&] {
            EXPECT_TRUE(store_->updateSessionTable({ session }));
            EXPECT_TRUE(other->updateMessageTable({ message("ok1", 0, 1) }));
            (void)store_->updateMessageTable({ message(c.secondID, 0, 2) });
            // Reads inside see the transaction's own writes.
            EXPECT_EQ(
                store_->messageCountWithSession(kPeer), c.secondID == std::string("bad") ? 1 : 2);
            return c.bodyAnswer;
        });
        EXPECT_EQ(ok, c.landed);
        EXPECT_EQ(store_->messageCountWithSession(kPeer), c.landed ? 2 : 0);
        // The conversation row was written first and did succeed, so its absence after a failed
        // case shows that the undo covers both tables.
        EXPECT_EQ(store_->sessionWithID(kPeer) != nullptr, c.landed);
    }
}

TEST_F(JTIMSessionDataBaseNewTest, TheSharedStoreIsKeptForItsUserUntilItsFileGoes)
{
    class User : public JTCurrentUserProvider {
    public:
        explicit User(std::string id)
            : id_(std::move(id))
        {
        }
        [[nodiscard]] std::string userID() const override { return id_; }
        [[nodiscard]] std::string corpID() const override { return kCorp; }

    private:
        std::string id_;
    };
    JTCurrentUserProvider::install(std::make_shared<User>(kUser));
    auto first = JTIMSessionDataBaseNew::shareInstance();
    ASSERT_NE(first, nullptr);
    // Asking again for the same user gives the same object, so callers share one store.
    EXPECT_EQ(JTIMSessionDataBaseNew::shareInstance(), first);

    // Another user gets a store of its own.
    JTCurrentUserProvider::install(std::make_shared<User>("10005"));
    auto second = JTIMSessionDataBaseNew::shareInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->userID(), "10005");

    // A deleted file: the next store makes its tables again and takes writes.
    std::filesystem::path file = second->dbHelper()->path();
    std::error_code ec;
    // The error_code form does not throw. A file that was already missing would give no error
    // either, so the check below catches only a real failure to delete.
    std::filesystem::remove(file, ec);
    ASSERT_FALSE(ec) << ec.message();
    auto third = JTIMSessionDataBaseNew::shareInstance();
    ASSERT_NE(third, nullptr);
    // The test still holds second, so its address cannot be reused. A different pointer therefore
    // proves that a new store was made once the file had gone.
    EXPECT_NE(third, second);
    auto toSecond = message("m1", 0, 1);
    // The store now belongs to 10005, so the recipient has to be that user for the message to fall
    // in the conversation with kPeer.
    toSecond->to = "10005_1001";
    EXPECT_TRUE(third->updateMessageTable({ toSecond }));
    EXPECT_EQ(third->messageCountWithSession(kPeer), 1);

    JTIMSessionDataBaseNew::releaseShareInstance();
    // currentInstance is used here because it reports the held store without making one;
    // shareInstance would make a new one while a user is still installed.
    EXPECT_EQ(JTIMSessionDataBaseNew::currentInstance(), nullptr);
    // The provider is global and would otherwise carry user 10005 into the next test. With none
    // installed, shareInstance gives null.
    JTCurrentUserProvider::install(nullptr);
    EXPECT_EQ(JTIMSessionDataBaseNew::shareInstance(), nullptr);
}

TEST_F(JTIMSessionDataBaseNewTest, NoStoreWithoutUserOrCorp)
{
    EXPECT_EQ(JTIMSessionDataBaseNew::create("", kCorp), nullptr);
    EXPECT_EQ(JTIMSessionDataBaseNew::create(kUser, ""), nullptr);
    // Not empty, but still refused: as part of a path, ".." means the parent folder and not a user
    // of its own.
    EXPECT_EQ(JTIMSessionDataBaseNew::create("..", kCorp), nullptr);
}

}  // namespace

namespace {

// Keeps the order of the list, so comparing its result checks the order of a page as well as its
// content.
std::vector<std::string> ids(const JTIMSessionDataBaseNew::Messages& list)
{
    std::vector<std::string> out;
    for (const auto& m : list)
        out.push_back(m->messageID);
    return out;
}

using Ids = std::vector<std::string>;

TEST_F(JTIMSessionDataBaseNewTest, PagesNextToAMessageStayPutWhileMessagesArrive)
{
    // Two messages a second: "0" and "1" at 0, "2" and "3" at 1, and so on.
    JTIMSessionDataBaseNew::Messages list;
    // Integer division puts two messages in each second, so a page edge can fall between messages
    // of equal time and the time alone cannot settle which comes first.
    for (int i = 0; i < 10; ++i)
        list.push_back(message(std::to_string(i), 0, i / 2));
    ASSERT_TRUE(store_->updateMessageTable(list));

    // Takes the three messages nearest to the anchor, not the oldest three, and returns them from
    // old to new. The anchor itself is left out: before "6" come 3, 4, 5.
    EXPECT_EQ(ids(store_->messagesBefore(kPeer, *list[6], 3)), (Ids { "3", "4", "5" }));
    EXPECT_EQ(ids(store_->messagesAfter(kPeer, *list[3], 3)), (Ids { "4", "5", "6" }));
    // Five are asked for but one exists, so a page may be shorter than its limit. At the end of
    // the conversation it is empty.
    EXPECT_EQ(ids(store_->messagesBefore(kPeer, *list[1], 5)), (Ids { "0" }));
    EXPECT_TRUE(store_->messagesAfter(kPeer, *list[9], 5).empty());

    // A late one in the second of "2" and "3" sorts after them (stored later) and shifts no
    // page that is not next to it.
    ASSERT_TRUE(store_->updateMessageTable({ message("late", 0, 1) }));
    EXPECT_EQ(ids(store_->messagesBefore(kPeer, *list[6], 4)), (Ids { "3", "late", "4", "5" }));
    EXPECT_EQ(ids(store_->messagesAfter(kPeer, *list[6], 2)), (Ids { "7", "8" }));
    // Here the position counts from the oldest message, starting at 0. The order is 0, 1, 2, 3,
    // late, so position 2 gives 2, 3, late. With eleven messages the last position is 10, and 11
    // gives an empty page.
    EXPECT_EQ(ids(store_->messagesFromPosition(kPeer, 2, 3)), (Ids { "2", "3", "late" }));
    EXPECT_TRUE(store_->messagesFromPosition(kPeer, 11, 3).empty());

    // An anchor whose row is gone pages by its time alone: its whole second counts as before.
    ASSERT_TRUE(store_->deleteMessages({ list[6] }));
    // While its row existed, "6" had "7" after it in the same second. Without the row that stored
    // order is lost, so both remaining neighbours up to time 3 count, giving 5 and 7.
    EXPECT_EQ(ids(store_->messagesBefore(kPeer, *list[6], 2)), (Ids { "5", "7" }));
}

TEST_F(JTIMSessionDataBaseNewTest, MarkingAConversationReadTakesItsUnreadOfTheKindsAsked)
{
    // Sets isRead to false explicitly and gives each message a guid, which later shows that the
    // marks carry the right one along with the id and sender.
    auto unread = [](std::string id, std::int64_t fileType, std::int64_t time, std::string guid) {
        auto m = message(std::move(id), fileType, time);
        m->guid = std::move(guid);
        m->isRead = false;
        return m;
    };
    auto read = message("read", MessageModel::kText, 0);
    read->isRead = true;
    auto other = unread("other", MessageModel::kText, 0, "9");
    other->from = "10003_1001";
    // "b" is stored first but has time 2, while "a" has time 1. The marks below must therefore
    // come back in order of time.
    ASSERT_TRUE(store_->updateMessageTable(
        { unread("b", MessageModel::kText, 2, "12"), unread("voice", MessageModel::kVoice, 1, "13"),
            unread("call", 15, 1, "14"), unread("a", MessageModel::kText, 1, "11"), read, other }));

    auto marks = [](const std::vector<JTIMSessionDataBaseNew::ReadMark>& list) {
        std::vector<std::string> out;
        for (const auto& m : list)
            out.push_back(m.messageID + "/" + m.guid + "/" + m.from);
        return out;
    };
    // With false the listed kinds are left out: voice and 15 stay unread, and the text messages a
    // and b are marked. Already read messages and those of other conversations are not returned.
    EXPECT_EQ(marks(store_->markSessionRead(kPeer, { MessageModel::kVoice, 15 }, false)),
        (Ids { "a/11/10002_1001", "b/12/10002_1001" }));
    EXPECT_TRUE(store_->messageWithID("a")->isRead);
    EXPECT_FALSE(store_->messageWithID("voice")->isRead);
    EXPECT_FALSE(store_->messageWithID("call")->isRead);
    EXPECT_FALSE(store_->messageWithID("other")->isRead);  // another conversation

    // With true the list means the opposite: only these kinds are marked. The voice message stays
    // unread because it is not listed.
    EXPECT_EQ(marks(store_->markSessionRead(kPeer, { 15 }, true)), (Ids { "call/14/10002_1001" }));
    EXPECT_TRUE(store_->messageWithID("call")->isRead);
    EXPECT_FALSE(store_->messageWithID("voice")->isRead);
    // Nothing is left to mark.
    EXPECT_TRUE(store_->markSessionRead(kPeer, { MessageModel::kVoice }, false).empty());
    // The voice message is still unread, but an empty conversation id matches nothing, so no marks
    // come back.
    EXPECT_TRUE(store_->markSessionRead("", {}, false).empty());
}

}  // namespace
