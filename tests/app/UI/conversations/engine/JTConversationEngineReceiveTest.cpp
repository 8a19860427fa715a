// The receive path without a server: merges on the writer queue, a new group's room load and
// its time limit on the virtual clock, repeats and late arrivals, stop(), the open chat and
// badges.
#include "tests/app/UI/conversations/engine/EngineTestSupport.h"

#include "app/conversations/JTSessionOperations.h"
#include "app/storage/UserFolders.h"

#include <filesystem>
#include <functional>
#include <future>

namespace enginetest {
namespace {

constexpr const char* kRoom = "2001";

class ReceiveTest : public EngineTest { };

TEST_F(ReceiveTest, PeerTextsListTheConversationOnTopWithUnreadAndName)
{
    for (const char* body : { "一", "二", "三" })
        engine->receiveMessage(text("10003_1001", body));
    settle();

    ASSERT_EQ(engine->norSessionArray().size(), 1u);
    auto session = engine->norSessionArray().front();
    EXPECT_EQ(session->sessionID, "10003_1001");
    EXPECT_EQ(session->sessionName, "王五");
    EXPECT_EQ(session->unReadCount, 3);
    EXPECT_NE(session->sessionDetailText.find("三"), std::string::npos);
    EXPECT_EQ(delegate->sounds, 3);
    EXPECT_EQ(delegate->tabBadge, std::optional<std::string>("3"));
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 3);
    EXPECT_EQ(JTConversationEngineTestApi::mergesInFlight(*engine), 0);
}

TEST_F(ReceiveTest, OpenChatGetsTheMessageWithoutSoundAndUnread)
{
    engine->receiveMessage(text("10003_1001", "先"));
    settle();
    auto chat = std::make_shared<RecordingChat>("10003_1001");
    JTConversationEngineTestApi::setChat(*engine, chat);
    int sounds = delegate->sounds;

    engine->receiveMessage(text("10003_1001", "后"));
    settle();

    ASSERT_EQ(chat->received.size(), 1u);
    EXPECT_EQ(chat->received[0]->msg, "后");
    EXPECT_EQ(engine->isSessionExistWithID("10003_1001")->unReadCount, 0);
    EXPECT_EQ(delegate->sounds, sounds);
}

TEST_F(ReceiveTest, TwoGroupMessagesAreStoredAtOnceAndListedWhenTheRoomAnswers)
{
    engine->receiveMessage(text(kRoom, "a", MessageModel::kChatGroup));
    engine->receiveMessage(text(kRoom, "b", MessageModel::kChatGroup));
    settle();
    ASSERT_EQ(rooms->calls.size(), 1u);
    // Stored before the room is known, and counted in the group's row; not listed yet.
    EXPECT_EQ(store_->messageCountWithSession(kRoom), 2);
    auto stored = store_->sessionWithID(kRoom);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isTmp);
    EXPECT_EQ(stored->unReadCount, 2);
    EXPECT_EQ(engine->isSessionExistWithID(kRoom), nullptr);
    EXPECT_EQ(delegate->sounds, 0);

    rooms->calls[0].success(HeldRoomSource::room(kRoom, "项目组"));
    settle();

    EXPECT_EQ(rooms->calls.size(), 1u);
    auto listed = engine->isSessionExistWithID(kRoom);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->sessionName, "项目组");
    EXPECT_FALSE(listed->isTmp);
    EXPECT_EQ(listed->unReadCount, 2);
    EXPECT_NE(listed->sessionDetailText.find("b"), std::string::npos);
    EXPECT_EQ(delegate->sounds, 1);
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 0u);
}

struct RoomCase {
    const char* name;
    bool failFirst;  // the room call fails; otherwise it never answers
    double runSeconds;
    bool ended;  // the load is over: the next message asks again
};

class RoomLoadTest : public EngineTest, public testing::WithParamInterface<RoomCase> { };

// A group whose room does not come holds nothing else: a text behind it is stored and listed
// at once, and the group tries again with its next message once its load is over.
TEST_P(RoomLoadTest, ASlowRoomHoldsNoOtherMessage)
{
    const RoomCase& c = GetParam();
    engine->receiveMessage(text(kRoom, "a", MessageModel::kChatGroup));
    engine->receiveMessage(text("10003_1001", "next"));
    settle();
    ASSERT_EQ(rooms->calls.size(), 1u);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_NE(engine->isSessionExistWithID("10003_1001"), nullptr);
    EXPECT_EQ(delegate->sounds, 1);
    if (c.failFirst)
        rooms->calls[0].failure(NRIMError(65));
    clock_->runFor(c.runSeconds);
    settle();

    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), c.ended ? 0u : 1u);
    EXPECT_EQ(engine->isSessionExistWithID(kRoom), nullptr);
    EXPECT_EQ(store_->messageCountWithSession(kRoom), 1);
    engine->receiveMessage(text(kRoom, "c", MessageModel::kChatGroup));
    settle();
    EXPECT_EQ(store_->messageCountWithSession(kRoom), 2);
    EXPECT_EQ(rooms->calls.size(), c.ended ? 2u : 1u);
    // A late answer of an ended load lists nothing; the running one does.
    rooms->calls[0].success(HeldRoomSource::room(kRoom, "late"));
    settle();
    EXPECT_EQ(engine->isSessionExistWithID(kRoom) != nullptr, !c.ended);
    if (c.ended) {
        rooms->calls[1].success(HeldRoomSource::room(kRoom, "项目组"));
        settle();
        auto listed = engine->isSessionExistWithID(kRoom);
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->unReadCount, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(, RoomLoadTest,
    testing::Values(RoomCase { "FailureEndsItAtOnce", true, 0, true },
        RoomCase { "NoAnswerRunsBeforeTheTimeLimit", false, 29.5, false },
        RoomCase { "TheTimeLimitEndsItAfterThirtySeconds", false, 30.5, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveTest, TwoGroupsLoadTheirRoomsSideBySide)
{
    engine->receiveMessage(text(kRoom, "a", MessageModel::kChatGroup));
    engine->receiveMessage(text("2002", "b", MessageModel::kChatGroup));
    engine->receiveMessage(text("10003_1001", "c"));
    settle();
    ASSERT_EQ(rooms->calls.size(), 2u);
    EXPECT_EQ(rooms->calls[1].jid, "2002");
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 2u);
    EXPECT_NE(engine->isSessionExistWithID("10003_1001"), nullptr);

    rooms->calls[1].success(HeldRoomSource::room("2002", "第二组"));
    settle();
    EXPECT_NE(engine->isSessionExistWithID("2002"), nullptr);
    EXPECT_EQ(engine->isSessionExistWithID(kRoom), nullptr);
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 1u);
}

TEST_F(ReceiveTest, StopLosesNothingReceivedAndLateAnswersDoNothing)
{
    engine->receiveMessage(text(kRoom, "a", MessageModel::kChatGroup));
    settle();
    ASSERT_EQ(rooms->calls.size(), 1u);
    // Messages received while the writer is busy, then a logout before they are merged.
    std::promise<void> release;
    JTConversationEngineTestApi::holdWriter(*engine, release.get_future().share());
    engine->receiveMessage(text(kRoom, "b", MessageModel::kChatGroup));
    engine->receiveMessage(text("10003_1001", "queued"));
    engine->stop();
    release.set_value();
    rooms->calls[0].success(HeldRoomSource::room(kRoom, "late"));
    clock_->runFor(60);
    settle();

    EXPECT_EQ(store_->messageCountWithSession(kRoom), 2);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(store_->sessionWithID("10003_1001")->unReadCount, 1);
    // The list of a stopped engine shows nothing new and sounds nothing.
    EXPECT_EQ(engine->isSessionExistWithID(kRoom), nullptr);
    EXPECT_EQ(engine->isSessionExistWithID("10003_1001"), nullptr);
    EXPECT_EQ(delegate->sounds, 0);
    engine->receiveMessage(text("10003_1001", "after stop"));
    settle();
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
}

TEST_F(ReceiveTest, TheSameMessageTwiceIsOneRowOneCountOneAlert)
{
    auto first = text("10003_1001", "一次");
    engine->receiveMessage(first);
    settle();
    auto row = engine->isSessionExistWithID("10003_1001");
    ASSERT_NE(row, nullptr);
    int reloads = delegate->reloads;
    // Live again, from an offline page, resent by the peer after its restart.
    for (int i = 0; i < 3; ++i) {
        auto again = text("10003_1001", "一次");
        again->messageID = first->messageID;
        engine->receiveMessage(again);
    }
    settle();
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(engine->isSessionExistWithID("10003_1001")->unReadCount, 1);
    EXPECT_EQ(store_->sessionWithID("10003_1001")->unReadCount, 1);
    EXPECT_EQ(delegate->sounds, 1);
    EXPECT_EQ(delegate->reloads, reloads);
}

TEST_F(ReceiveTest, AnOlderMessageMergedLateKeepsTheNewerSummary)
{
    auto newer = text("10003_1001", "新的");
    newer->timeStamp = 1700000100;
    auto older = text("10003_1001", "旧的");
    older->timeStamp = 1700000050;
    engine->receiveMessage(newer);
    engine->receiveMessage(older);
    settle();
    auto listed = engine->isSessionExistWithID("10003_1001");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->sessionDetailText, "新的");
    EXPECT_EQ(listed->timeStampSort, 1700000100);
    EXPECT_EQ(listed->unReadCount, 2);
    auto stored = store_->messagesWithSessionID("10003_1001", 0, 10);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->msg, "旧的");
    EXPECT_EQ(stored[1]->msg, "新的");
}

// A row's flags changed while a message of its conversation waits on the writer queue: the
// change is written onto the conversation as that message left it, not over it.
TEST_F(ReceiveTest, ARowChangeQueuedBehindAMessageKeepsItsSummary)
{
    struct Case {
        const char* name;
        std::function<void(JTConversationEngine&, const JTConversationEngine::SessionPtr&)> change;
        bool top;
        std::int64_t unread;
    };
    const Case cases[] = {
        { "MarkRead", [](auto& e, auto&) { e.buttonClicked(1, 2, 0); }, false, 0 },
        { "Pin", [](auto& e, auto&) { e.buttonClicked(2, 2, 0); }, true, 2 },
        // The letter is read, the text that came after it is not.
        { "LetterPopUpClosed", [](auto& e, auto& listed) { e.JMXReadPopupViewClosedWith(listed); },
            false, 1 },
        { "PinFromTheSettings",
            [](auto& e, auto& listed) {
                auto copy = JTSessionInfo::createWithSession(*listed);
                copy->isTop = true;
                e.sessionEdited(copy);
            },
            true, 2 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string peer = "1000" + std::to_string(6 + n++) + "_1001";
        engine->receiveMessage(text(peer, "一"));
        settle();
        auto listed = engine->isSessionExistWithID(peer);
        ASSERT_NE(listed, nullptr);
        ASSERT_EQ(engine->norSessionArray().front(), listed);

        std::promise<void> release;
        JTConversationEngineTestApi::holdWriter(*engine, release.get_future().share());
        clock_->setNow(clock_->now() + 60);
        engine->receiveMessage(text(peer, "二"));
        c.change(*engine, listed);
        release.set_value();
        settle();

        auto stored = store_->sessionWithID(peer);
        ASSERT_NE(stored, nullptr);
        EXPECT_NE(stored->sessionDetailText.find("二"), std::string::npos)
            << stored->sessionDetailText;
        EXPECT_EQ(stored->isTop, c.top);
        EXPECT_EQ(stored->unReadCount, c.unread);
        // The list shows what was stored.
        auto shown = engine->isSessionExistWithID(peer);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->isTop, c.top);
        EXPECT_EQ(shown->unReadCount, c.unread);
        EXPECT_NE(shown->sessionDetailText.find("二"), std::string::npos);
        const auto& section = c.top ? engine->topSessionArray() : engine->norSessionArray();
        ASSERT_FALSE(section.empty());
        EXPECT_EQ(section.front(), shown);
        if (c.top) {
            // Back to the others for the next case.
            engine->buttonClicked(2, 1, 0);
            settle();
        }
    }
}

TEST_F(ReceiveTest, BadgesCountMailOnlyWhenPinned)
{
    auto make = [](const std::string& id, std::int64_t unread, JTSessionType type) {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = id;
        s->unReadCount = unread;
        s->sessionType = std::int64_t(type);
        return s;
    };
    struct Case {
        const char* name;
        bool mailPinned;
        std::optional<std::string> tab;
        std::int64_t icon;
    };
    for (const Case& c :
        { Case { "MailInNormal", false, "99+", 105 }, Case { "MailPinned", true, "99+", 108 } }) {
        SCOPED_TRACE(c.name);
        auto mail = make(kMailSessionID, 3, JTSessionType::Mail);
        JTConversationEngine::Sessions top { make("a", 45, JTSessionType::Single) };
        JTConversationEngine::Sessions normal { make("b", 60, JTSessionType::Single) };
        (c.mailPinned ? top : normal).push_back(mail);
        JTConversationEngineTestApi::setTop(*engine, top, normal);
        engine->updateBadgeValue();
        EXPECT_EQ(delegate->tabBadge, c.tab);
        EXPECT_EQ(delegate->icon, c.icon);
    }
    JTConversationEngineTestApi::setTop(*engine, {}, { make("c", 7, JTSessionType::Single) });
    engine->updateBadgeValue();
    EXPECT_EQ(delegate->tabBadge, std::optional<std::string>("7"));
    JTConversationEngineTestApi::setTop(*engine, {}, {});
    engine->updateBadgeValue();
    EXPECT_EQ(delegate->tabBadge, std::nullopt);
}

TEST_F(ReceiveTest, UrgentLettersPopUpOnlyWhenFreshAndNotOwn)
{
    struct Case {
        const char* name;
        std::int64_t age;
        const char* from;
        bool pops;
    };
    int n = 0;
    for (const Case& c :
        { Case { "Age179", 179, "10003_1001", true }, Case { "Age180", 180, "10003_1001", false },
            Case { "FromTheUser", 10, kMe, false } }) {
        SCOPED_TRACE(c.name);
        delegate->letters.clear();
        auto letter = text(c.from, R"({"jid":"j1","unread_members":[],"read_members":[]})");
        letter->attribute = "jimao";
        letter->messageID = "letter" + std::to_string(++n);
        if (std::string(c.from) == kMe)
            letter->to = "10003_1001";
        letter->timeStamp = static_cast<std::int64_t>(clock_->now()) - c.age;
        engine->receiveMessage(letter);
        settle();
        EXPECT_EQ(delegate->letters.size(), c.pops ? 1u : 0u);
    }
}

// The pop-up keeps the row it was opened with; a text that came after the letter stays unread
// when the letter's pop-up closes, in the list, the store and the badge.
TEST_F(ReceiveTest, ClosingALetterLeavesWhatCameAfterItUnread)
{
    auto letter = text("10003_1001", R"({"jid":"j1","unread_members":[],"read_members":[]})");
    letter->attribute = "jimao";
    letter->timeStamp = static_cast<std::int64_t>(clock_->now());
    engine->receiveMessage(letter);
    settle();
    ASSERT_EQ(delegate->letterSessions.size(), 1u);
    auto popped = delegate->letterSessions[0];
    ASSERT_EQ(popped->unReadCount, 1);
    auto unreadOf = [&](const std::string& id) {
        auto s = engine->isSessionExistWithID(id);
        return s ? s->unReadCount : -1;
    };

    engine->receiveMessage(text("10003_1001", "后来的消息"));
    settle();
    ASSERT_EQ(unreadOf("10003_1001"), 2);
    ASSERT_EQ(delegate->tabBadge, std::optional<std::string>("2"));

    // Closed twice (a second pop-up of the same row): one each time, never below 0.
    for (std::int64_t left : { 1, 0, 0 }) {
        SCOPED_TRACE(left);
        engine->JMXReadPopupViewClosedWith(popped);
        settle();
        EXPECT_EQ(unreadOf("10003_1001"), left);
        EXPECT_EQ(store_->sessionWithID("10003_1001")->unReadCount, left);
        EXPECT_EQ(delegate->tabBadge,
            left ? std::optional<std::string>(std::to_string(left)) : std::nullopt);
    }
}

TEST_F(ReceiveTest, HostileSessionIdsAreStoredWithoutFilesOutsideTheCache)
{
    auto docs = NSUtil::userDocumentsDir(kUser, kCorp);
    ASSERT_TRUE(docs);
    for (const char* id : { "..", "../../x", "a/b", "." }) {
        SCOPED_TRACE(id);
        auto m = text(id, "hostile");
        engine->receiveMessage(m);
        settle();
        auto stored = store_->messagesWithSessionID(id, 0, 10);
        EXPECT_EQ(stored.size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*docs) / "x"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*docs).parent_path() / "x"));
    EXPECT_EQ(JTConversationEngineTestApi::mergesInFlight(*engine), 0);
}

}  // namespace
}  // namespace enginetest
