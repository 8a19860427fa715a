// The chat-record search over an older store written here (keyed archives of JTSessionInfo2,
// a group kept in both tables, unreadable rows) and the current conversation store: the order
// of hits, letter case, empty text, positions, a message in both stores, and the store following
// the signed-in user.
#include "app/UI/conversations/engine/JTChatRecordSearch.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/conversations/engine/JTSessionDatabase.h"
#include "app/UI/conversations/engine/JTSessionInfo2.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/UserFolders.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Checks the search from the outside: a test writes the stores of one user on a temporary home,
// signs a user in through the switchable provider, searches, and compares hits written as
// "session#position". The older store is filled row by row through a plain database helper, which
// allows rows its own class would not write, while the current one goes through its normal update
// calls. Hits from the older store come first and those of the current store follow. Both shared
// stores outlive a single search, so the fixture releases them after each test.
constexpr const char* kCorp = "1001";
constexpr const char* kUserA = "10001";
constexpr const char* kUserB = "10002";

// The signed-in user, changeable in the middle of a test. signIn swaps both IDs under one lock,
// but each getter locks by itself, so a caller reading user and corp around a signIn could get one
// of each; the tests switch only between searches.
class SwitchableUser : public JTCurrentUserProvider {
public:
    void signIn(std::string user, std::string corp)
    {
        std::lock_guard lock(mutex_);
        user_ = std::move(user);
        corp_ = std::move(corp);
    }
    [[nodiscard]] std::string userID() const override
    {
        std::lock_guard lock(mutex_);
        return user_;
    }
    [[nodiscard]] std::string corpID() const override
    {
        std::lock_guard lock(mutex_);
        return corp_;
    }

private:
    mutable std::mutex mutex_;
    std::string user_, corp_;
};

// Sender, receiver and time are left at their defaults; the tests that fill the current store set
// what they need on top.
std::shared_ptr<MessageModel> message(std::string id, std::string text)
{
    auto m = std::make_shared<MessageModel>();
    m->messageID = std::move(id);
    m->msg = std::move(text);
    return m;
}

// Type 1 makes a group: it gets a room model with the conversation's ID as its jid and leaves the
// address book flag set. Any other type has no room model.
std::shared_ptr<JTSessionInfo2> older(
    std::string id, std::int64_t type, std::vector<std::shared_ptr<MessageModel>> messages)
{
    auto s = std::make_shared<JTSessionInfo2>();
    s->sessionID = id;
    s->buddyID = id;
    s->sessionType = type;
    s->sessionName = "name of " + id;
    s->isInAddressBook = type == 1 ? 1 : 0;
    if (type == 1) {
        s->roomInfoModel = std::make_shared<RoomInfoModel>();
        s->roomInfoModel->roomJid = id;
    }
    s->messageArray = std::move(messages);
    return s;
}

foundation::Data archive(const std::shared_ptr<JTSessionInfo2>& s)
{
    auto data = foundation::KeyedArchiver::archivedObject(s);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. On failure the caller
    // goes on with empty data and the test still fails.
    EXPECT_TRUE(data.has_value());
    return data.value_or(foundation::Data {});
}

class JTChatRecordSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        JTCurrentUserProvider::install(user_);
        user_->signIn(kUserA, kCorp);
        // Done before any test archives a JTSessionInfo2 or has the search read one back.
        JTSessionInfo2::registerModel();
    }
    void TearDown() override
    {
        // The shared stores are dropped while the user and the clock are still installed, and
        // before home_ is destroyed with the fixture, since their files lie in that home.
        JTSessionDatabase::releaseShareInstance();
        JTIMSessionDataBaseNew::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        foundation::Clock::setShared(nullptr);
    }

    // A's older store: a one-to-one conversation, a group in both tables (its sessionTable form
    // differs), a group kept only in groupSessionTable, and two rows that do not unarchive.
    void writeOlderStore()
    {
        auto store = JTSessionDatabase::create(kUserA, kCorp);
        ASSERT_NE(store, nullptr);
        // Opens the file the store has just created a second time, so that raw rows can go into
        // its tables.
        auto db = JTDBHelper::create(store->path());
        ASSERT_NE(db, nullptr);
        auto picture = message("o-p1-1", "");
        picture->fileType = MessageModel::kPicture;
        // Positions count every message, also those without text or ID: "say hello" is number 2
        // because the picture at 1 is counted, and the message without an ID is number 3.
        auto p1 = older("p1_1001", 0,
            { message("o-p1-0", "Hello world"), picture, message("o-p1-2", "say hello"),
                message("", "hello without an id") });
        auto roomRow = older("room1", 1, { message("o-r1-0", "hello group") });
        // The copy has one message more than the row in sessionTable. A search for "only in the
        // copy" finds nothing, which shows that the sessionTable form wins when a group is in
        // both.
        auto roomKept = older("room1", 1,
            { message("o-r1-0", "hello group"), message("o-r1-x", "hello only in the copy") });
        auto room2 = older("room2", 1, { message("o-r2-0", "first"), message("o-r2-1", "hello") });
        auto row = [](const std::string& id, foundation::Value data) {
            foundation::Dictionary d;
            d.set("sessionID", id);
            // Every row gets the same two time stamps, so they cannot decide between p1_1001 and
            // room1; the expected hits follow the order of insertion.
            d.set("sessionTimeStampShow", 1);
            d.set("sessionTimeStampSort", 1);
            d.set("sessionData", std::move(data));
            return d;
        };
        auto groupRow = [](const std::string& id, foundation::Value data) {
            foundation::Dictionary d;
            d.set("groupSessionID", id);
            d.set("groupSessionData", std::move(data));
            return d;
        };
        ASSERT_TRUE(db->insertData(row("p1_1001", archive(p1)), "sessionTable"));
        ASSERT_TRUE(db->insertData(
            row("broken", foundation::Data { 'O', 'B', 'K', 'A', 9, 9 }), "sessionTable"));
        ASSERT_TRUE(db->insertData(row("room1", archive(roomRow)), "sessionTable"));
        ASSERT_TRUE(db->insertData(groupRow("room1", archive(roomKept)), "groupSessionTable"));
        // A row with a null value in place of an archive, next to the one above whose bytes do not
        // unarchive. Neither may stop room2, inserted after them, from being found.
        ASSERT_TRUE(db->insertData(groupRow("empty", foundation::Value()), "groupSessionTable"));
        ASSERT_TRUE(db->insertData(groupRow("room2", archive(room2)), "groupSessionTable"));
    }

    // A's current store: p1 again, holding one message the older store also has, and p2.
    void writeCurrentStore()
    {
        auto store = JTIMSessionDataBaseNew::create(kUserA, kCorp);
        ASSERT_NE(store, nullptr);
        auto session = [](std::string id) {
            auto s = std::make_shared<JTSessionInfo>();
            s->sessionID = id;
            s->buddyID = id;
            return s;
        };
        // p2 is stored before p1 although p1's messages go in first below. Current hits come out
        // p2 then p1, so their order is that of the conversations and not of the messages.
        ASSERT_TRUE(store->updateSessionTable({ session("p2_1001"), session("p1_1001") }));
        auto from = [](std::string peer, std::string id, std::string text) {
            auto m = message(std::move(id), std::move(text));
            m->from = std::move(peer);
            m->to = "10001_1001";
            return m;
        };
        // "o-p1-2" has the same ID as a message of the older store, so "hello" reports it once, as
        // the older p1_1001#2. It still takes position 0 here, which puts "hello current" at 1.
        // The last message holds both "Hello" and "hello", and gives one hit for either spelling.
        ASSERT_TRUE(store->updateMessageTable({
            from("p1_1001", "o-p1-2", "say hello"),
            from("p1_1001", "c-p1-1", "hello current"),
            from("p2_1001", "c-p2-0", "nothing"),
            from("p2_1001", "c-p2-1", "Hello again, hello"),
        }));
    }

    // Joins the hits as "p1_1001#2 room1#0", in the order found, so one string comparison checks
    // conversation, position, order and count. A hit without a conversation shows as "?" instead
    // of crashing the test.
    static std::string describe(const std::vector<JTSearchResultObject>& hits)
    {
        std::string out;
        for (const auto& hit : hits) {
            out += out.empty() ? "" : " ";
            out += (hit.sessionInfo ? hit.sessionInfo->sessionID : std::string("?")) + "#"
                + std::to_string(hit.msgCurrentIndex);
        }
        return out;
    }

    // Declared first and so destroyed last, after the clock and the user.
    testsupport::TempHome home_;
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::shared_ptr<SwitchableUser> user_ = std::make_shared<SwitchableUser>();
};

TEST_F(JTChatRecordSearchTest, OlderHitsThenCurrentOnesByCaseAndPosition)
{
    writeOlderStore();
    writeCurrentStore();
    struct Case {
        const char* text;
        const char* hits;
    };
    const Case cases[] = {
        // Older: p1 (the message without an id too), room1 in its sessionTable form, room2 from
        // groupSessionTable; the broken rows are skipped. Current: p2 before p1 (row order),
        // and p1's "say hello" already counted as an older hit.
        { "hello", "p1_1001#2 p1_1001#3 room1#0 room2#1 p2_1001#1 p1_1001#1" },
        { "Hello", "p1_1001#0 p2_1001#1" },
        { "HELLO", "" },
        { "o w", "p1_1001#0 p1_1001#3" },
        { "hello current", "p1_1001#1" },
        { "only in the copy", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto hits = JTChatRecordSearch::search(c.text);
        EXPECT_EQ(describe(hits), c.hits);
        for (const auto& hit : hits) {
            EXPECT_EQ(hit.searchType, std::uint64_t(JTSearchType::Session));
            EXPECT_EQ(hit.searchKey, c.text);
        }
    }
}

TEST_F(JTChatRecordSearchTest, HitsCarryTheirConversationAndPointAtTheFoundMessage)
{
    writeOlderStore();
    writeCurrentStore();
    auto hits = JTChatRecordSearch::search("hello");
    // Four hits from the older store, then two from the current one. The fixed indexes used below
    // rely on this order.
    ASSERT_EQ(hits.size(), 6u);

    // An older hit: the archived conversation with its fields and messages.
    const auto& room = hits[2].sessionInfo;
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->sessionName, "name of room1");
    EXPECT_EQ(room->sessionType, 1);
    ASSERT_NE(room->roomInfoModel, nullptr);
    EXPECT_EQ(room->roomInfoModel->roomJid, "room1");
    // One message means the sessionTable form was read; the copy in groupSessionTable has two.
    ASSERT_EQ(room->messageArray.size(), 1u);
    EXPECT_EQ(room->messageArray[0]->msg, "hello group");
    // Hits of one conversation share its object.
    EXPECT_EQ(hits[0].sessionInfo, hits[1].sessionInfo);

    // A current hit: the stored conversation; its index reads back the found message.
    auto store = JTIMSessionDataBaseNew::create(kUserA, kCorp);
    ASSERT_NE(store, nullptr);
    for (std::size_t i : { std::size_t(4), std::size_t(5) }) {
        const auto& hit = hits[i];
        ASSERT_NE(hit.sessionInfo, nullptr);
        // The position is an index into the list this call returns, so the store must give its
        // messages in the same order the search counted them.
        auto messages = store->messagesWithSession(*hit.sessionInfo);
        ASSERT_LT(hit.msgCurrentIndex, std::int64_t(messages.size()));
        EXPECT_NE(messages[std::size_t(hit.msgCurrentIndex)]->msg.find("hello"), std::string::npos);
    }
}

// Conversations whose rows interleave, history stored after newer messages (time order is not
// row order), several hits in one conversation and a message of a conversation without a row:
// each position is the hit's place among its conversation's rows in row order.
TEST_F(JTChatRecordSearchTest, CurrentPositionsFollowTimeOrderAcrossInterleavedConversations)
{
    auto store = JTIMSessionDataBaseNew::create(kUserA, kCorp);
    ASSERT_NE(store, nullptr);
    auto session = [](std::string id) {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = s->buddyID = std::move(id);
        return s;
    };
    // b is stored before a, while the first message below belongs to a, so hits grouped by
    // conversation differ from hits in message order.
    ASSERT_TRUE(store->updateSessionTable({ session("b_1001"), session("a_1001") }));
    auto from = [](std::string peer, std::string id, std::int64_t time, std::string text) {
        auto m = message(std::move(id), std::move(text));
        m->from = std::move(peer);
        m->to = "10001_1001";
        m->timeStamp = time;
        return m;
    };
    // By time, a's messages run a2 (10), a1 (50), a0 (100), a3 (200), at positions 0 to 3. "hit"
    // is in a2, a0 and a3, which gives a_1001#0, #2 and #3. For b the order is b2 (1), b1 (5), b0
    // (100), so its hits are #0 and #2. c_1001 has no session row, so its message yields no hit.
    ASSERT_TRUE(store->updateMessageTable({
        from("a_1001", "a0", 100, "x hit"),
        from("b_1001", "b0", 100, "hit b"),
        from("a_1001", "a1", 50, "plain"),
        from("a_1001", "a2", 10, "hit from history"),
        from("c_1001", "c0", 100, "hit without a conversation"),
        from("b_1001", "b1", 5, "plain"),
        from("b_1001", "b2", 1, "hit"),
        from("a_1001", "a3", 200, "last hit"),
    }));

    struct Case {
        const char* text;
        const char* hits;
    };
    const Case cases[] = {
        { "hit", "b_1001#0 b_1001#2 a_1001#0 a_1001#2 a_1001#3" },
        { "last", "a_1001#3" },
        { "history", "a_1001#0" },  // the oldest of its conversation, stored third
        { "plain", "b_1001#1 a_1001#1" },
        { "without", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto hits = JTChatRecordSearch::search(c.text);
        EXPECT_EQ(describe(hits), c.hits);
        for (const auto& hit : hits) {
            ASSERT_NE(hit.sessionInfo, nullptr);
            auto messages = store->messagesWithSession(*hit.sessionInfo);
            ASSERT_LT(hit.msgCurrentIndex, std::int64_t(messages.size()));
            EXPECT_NE(
                messages[std::size_t(hit.msgCurrentIndex)]->msg.find(c.text), std::string::npos);
        }
    }
}

TEST_F(JTChatRecordSearchTest, AFreshInstallMakesAnEmptyOlderStoreAndFindsNothing)
{
    // The search itself has to create the older store, as nothing was written before it.
    auto hits = JTChatRecordSearch::search("hello");
    EXPECT_TRUE(hits.empty());
    auto folder = NSUtil::imCacheDir(kUserA, kCorp);
    ASSERT_TRUE(folder.has_value());
    std::string file = *folder + "/" + JTSessionDatabase::kFileName;
    // Checked before the helper opens the same path, so the file seen here is the one the search
    // made.
    EXPECT_TRUE(std::filesystem::exists(file));
    auto db = JTDBHelper::create(file);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->tableExists("sessionTable"));
    EXPECT_TRUE(db->tableExists("groupSessionTable"));
}

TEST_F(JTChatRecordSearchTest, AnotherUserNeverSeesThePreviousUsersRecords)
{
    writeOlderStore();
    writeCurrentStore();
    ASSERT_FALSE(JTChatRecordSearch::search("hello").empty());
    // A's store as kept after a search; compared at the end with the one kept for B.
    auto keptForA = JTSessionDatabase::shareInstance();

    // A logs out (nobody signed in), then B logs in: the kept store follows, with or without
    // the teardown's release.
    struct Step {
        const char* name;
        const char* user;
        bool release;
        bool findsA;
    };
    const Step steps[] = {
        { "signed out", "", false, false },
        { "B without release", kUserB, false, false },
        { "A again", kUserA, false, true },
        { "B after release", kUserB, true, false },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.release)
            JTSessionDatabase::releaseShareInstance();
        // An empty user also gets an empty corp, which is the signed-out state. There
        // shareInstance must give null, and the search must come back empty instead of using the
        // store kept for A.
        user_->signIn(s.user, *s.user ? kCorp : "");
        EXPECT_EQ(!JTChatRecordSearch::search("hello").empty(), s.findsA);
        auto kept = JTSessionDatabase::shareInstance();
        EXPECT_EQ(kept != nullptr, *s.user != '\0');
        if (kept) {
            EXPECT_EQ(kept->userID(), s.user);
        }
    }
    EXPECT_NE(JTSessionDatabase::shareInstance(), keptForA);
}

TEST_F(JTChatRecordSearchTest, SameUserKeepsOneStoreUntilReleased)
{
    auto first = JTSessionDatabase::shareInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(JTSessionDatabase::shareInstance(), first);
    // Same user, other corp: the kept store is tied to both IDs, so changing either one replaces
    // it even without a release.
    user_->signIn(kUserA, "1002");
    auto otherCorp = JTSessionDatabase::shareInstance();
    ASSERT_NE(otherCorp, nullptr);
    EXPECT_NE(otherCorp, first);
    EXPECT_EQ(otherCorp->corpID(), "1002");
    JTSessionDatabase::releaseShareInstance();
    EXPECT_NE(JTSessionDatabase::shareInstance(), otherCorp);
}

TEST_F(JTChatRecordSearchTest, IdsThatCannotNameAFolderMakeNoStore)
{
    // The corp ID becomes part of a folder path: ".." would step out of the user's folder, "a/b"
    // would name two levels and "." none. create and shareInstance answer null for them, and the
    // search returns no hits instead of failing.
    for (const char* corp : { "..", "a/b", "." }) {
        SCOPED_TRACE(corp);
        EXPECT_EQ(JTSessionDatabase::create(kUserA, corp), nullptr);
        user_->signIn(kUserA, corp);
        EXPECT_EQ(JTSessionDatabase::shareInstance(), nullptr);
        EXPECT_TRUE(JTChatRecordSearch::search("hello").empty());
    }
}

}  // namespace
