// The store's merge of messages and its column-scoped writes on a real file: a message id is
// stored once per conversation, a repeat changes nothing (count, summary, read mark, state), a
// peer's id taken by another conversation is kept apart, summary and times follow the newest
// message only, and the writes of a chat, a room load or a send touch only their columns.
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversationstest {
namespace {

// Feeds hand-built messages through a single merge helper, then checks both the result handed back
// and what a separate read of the store gives, since the two could disagree. The conversation is
// mostly not made beforehand: it is derived from the message and stored by the merge, so a test's
// first merge also creates its row. Later tests write past the merge, by whole record, by send
// state, by payload or by chosen columns, and check that the neighbouring values survive. The
// shared store comes from the signed-in fixture, so it exists only between SetUp and TearDown.
std::shared_ptr<MessageModel> received(
    const std::string& id, const std::string& text, std::int64_t time, const char* from = kKnown)
{
    auto m = std::make_shared<MessageModel>();
    m->messageID = id;
    m->from = from;
    m->to = kMe;
    m->msg = text;
    m->timeStamp = time;
    m->isRead = false;
    return m;
}

class MergeTest : public SignedInTest {
protected:
    // Hands the store the message itself plus what the caller has to decide: the conversation to
    // create if none exists, the summary text and whether it counts as unread. The message must
    // not be null, and the store may change its messageID when the id is already taken.
    JTMergeResult merge(const std::shared_ptr<MessageModel>& m)
    {
        JTMessageMerge how;
        how.fresh = sessionWithMessage(*m);
        how.summary = m->msg;
        // Both conditions are needed. An own message sent from another device arrives with isRead
        // false, so the read flag alone would count it as unread; the sender check keeps it at 0.
        how.countsUnread = !m->isRead && m->from != kMe;
        return store_->mergeMessage(m, how);
    }
    // Keeps the store's order and any duplicates, so one comparison with a list shows a doubled
    // row, a missing row and a wrong order alike.
    std::vector<std::string> texts(const std::string& sessionID)
    {
        std::vector<std::string> out;
        for (const auto& m : store_->messagesWithSession(JTSessionInfo(sessionID)))
            out.push_back(m->msg);
        return out;
    }
};

TEST_F(MergeTest, ANewMessageMakesItsConversationAndCountsOnce)
{
    auto first = merge(received("m1", "你好", 1700000000));
    ASSERT_TRUE(first.stored);
    EXPECT_TRUE(first.isNew);
    EXPECT_TRUE(first.createdSession);
    EXPECT_TRUE(first.isNewest);
    EXPECT_EQ(first.sessionID, kKnown);
    ASSERT_NE(first.session, nullptr);
    // The message carries no name. "王五" comes from the contact 10003 that SetUp put in the
    // contacts store.
    EXPECT_EQ(first.session->sessionName, "王五");
    EXPECT_EQ(first.session->unReadCount, 1);
    EXPECT_EQ(first.session->sessionDetailText, "你好");
    EXPECT_EQ(first.session->timeStampShow, 1700000000);

    // The same id again, live, from a page or resent by the peer after its restart, with
    // other content and a later time: the row that is there stays as it is.
    for (int repeat = 0; repeat < 3; ++repeat) {
        SCOPED_TRACE(repeat);
        // Text and time both differ from the first merge, and the time is 500 seconds later. A
        // merge that overwrote the row or moved the summary would show in the checks below.
        auto again = merge(received("m1", "改过的", 1700000500));
        // stored tells that the message is in the store, not that this call wrote it; isNew tells
        // the two apart. A repeat returns no session, so a caller must check the pointer before
        // using it.
        EXPECT_TRUE(again.stored);
        EXPECT_FALSE(again.isNew);
        EXPECT_EQ(again.session, nullptr);
    }
    auto stored = store_->sessionWithID(kKnown);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->unReadCount, 1);
    EXPECT_EQ(stored->sessionDetailText, "你好");
    EXPECT_EQ(stored->timeStampShow, 1700000000);
    EXPECT_EQ(texts(kKnown), std::vector<std::string> { "你好" });
}

TEST_F(MergeTest, ARepeatNeverMakesAReadMessageUnread)
{
    ASSERT_TRUE(merge(received("m1", "一", 1700000000)).isNew);
    ASSERT_TRUE(store_->markMessagesRead({ "m1" }));
    // The lambda builds a column set with just unReadCount filled in. Fields left unset are not
    // written, so the summary and times of the conversation stay.
    ASSERT_TRUE(store_->updateSessionColumns(kKnown, [] {
        JTSessionColumns c;
        c.unReadCount = 0;
        return c;
    }()));

    // This copy again says isRead false, so the helper asks for it to be counted. The count stays
    // 0 because the id is already there.
    EXPECT_FALSE(merge(received("m1", "一", 1700000000)).isNew);
    // The whole-record upsert (a bubble storing a downloaded picture) cannot lower it either.
    ASSERT_TRUE(store_->updateMessageTable({ received("m1", "一", 1700000000) }));

    auto row = store_->messageWithID("m1");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isRead);
    EXPECT_EQ(store_->sessionWithID(kKnown)->unReadCount, 0);
}

TEST_F(MergeTest, AnOlderMessageMergedLateTakesItsPlaceButNotTheSummary)
{
    merge(received("new", "新的", 1700000100));
    // Fifty seconds older than the stored message. It counts as new and raises the unread count
    // from 1 to 2, yet the summary and both times stay with 1700000100.
    auto late = merge(received("old", "旧的", 1700000050));
    ASSERT_TRUE(late.isNew);
    EXPECT_FALSE(late.isNewest);
    auto stored = store_->sessionWithID(kKnown);
    EXPECT_EQ(stored->sessionDetailText, "新的");
    EXPECT_EQ(stored->timeStampShow, 1700000100);
    EXPECT_EQ(stored->timeStampSort, 1700000100);
    EXPECT_EQ(stored->unReadCount, 2);  // it is still a message not read
    EXPECT_EQ(texts(kKnown), (std::vector<std::string> { "旧的", "新的" }));

    // As new as the newest: it moves the summary; one second holds its stored order.
    merge(received("same", "同一秒", 1700000100));
    // Equal time is enough to take over the summary: the comparison with the newest message is not
    // strict. Were it strict, the second of two messages in one second would not show in the list.
    EXPECT_EQ(store_->sessionWithID(kKnown)->sessionDetailText, "同一秒");
    EXPECT_EQ(texts(kKnown), (std::vector<std::string> { "旧的", "新的", "同一秒" }));
    // A page of the conversation reads the same order.
    auto page = store_->messagesWithSessionID(kKnown, 0, 10);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0]->msg, "旧的");
    EXPECT_EQ(page[2]->msg, "同一秒");
}

TEST_F(MergeTest, AnIdOfAnotherConversationIsKeptApart)
{
    merge(received("x1", "王五的", 1700000000, kKnown));
    // A stranger picks the same id: neither message vanishes nor moves.
    auto collided = received("x1", "陌生人的", 1700000001, kStranger);
    // The id belongs to 王五's conversation, so the store saves this message as "x1|10004_1001" and
    // writes that id back into the caller's object. Later calls with the object then reach the
    // right row.
    auto result = merge(collided);
    ASSERT_TRUE(result.isNew);
    EXPECT_EQ(collided->messageID, std::string("x1|") + kStranger);
    EXPECT_EQ(texts(kKnown), std::vector<std::string> { "王五的" });
    EXPECT_EQ(texts(kStranger), std::vector<std::string> { "陌生人的" });
    // Its own repeat is a repeat.
    EXPECT_FALSE(merge(received("x1", "陌生人的", 1700000001, kStranger)).isNew);
    // The repeat above was a new object with the plain id "x1", so the merge must also look for
    // the row under the combined id. Otherwise the count would be 2 here.
    EXPECT_EQ(store_->sessionWithID(kStranger)->unReadCount, 1);
}

TEST_F(MergeTest, WhoCountsAsUnread)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool isRead;
        std::int64_t unread;
    };
    const Case cases[] = {
        { "FromAPeer", kKnown, kMe, false, 1 },
        { "ReadAlready", kKnown, kMe, true, 0 },
        { "MineFromAnotherDevice", kMe, kKnown, false, 0 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids run w0, w1, w2. With one shared id the later cases would be repeats and return no
        // session.
        auto m = received("w" + std::to_string(n++), "x", 1700000000, c.from);
        m->to = c.to;
        m->isRead = c.isRead;
        auto result = merge(m);
        ASSERT_NE(result.session, nullptr);
        EXPECT_EQ(result.session->unReadCount, c.unread);
        // All three cases fall in the conversation with 王五. Without the delete the second case
        // would find the 1 left by the first instead of its expected 0.
        ASSERT_TRUE(store_->deleteSessions({ result.session }));
    }
}

TEST_F(MergeTest, AHiddenGroupShowsAgainWithItsNextMessage)
{
    auto room = std::make_shared<JTSessionInfo>(std::string("room1"));
    // The value 2 marks the conversation as hidden, and the merge is expected to raise it again to
    // 1. Since the row exists already, createdSession stays false.
    room->isInAddressBook = 2;
    ASSERT_TRUE(store_->updateSessionTable({ room }));
    auto m = received("g1", "群里", 1700000000);
    m->chatType = MessageModel::kChatGroup;
    // For a group message the conversation is the room named in the to field, not the sender, who
    // is still 王五 here.
    m->to = "room1";
    auto result = merge(m);
    ASSERT_NE(result.session, nullptr);
    EXPECT_FALSE(result.createdSession);
    EXPECT_EQ(result.session->isInAddressBook, 1);
}

TEST_F(MergeTest, SentStaysSent)
{
    auto own = std::make_shared<MessageModel>();
    own->messageID = "o1";
    own->to = kKnown;
    own->msg = "我的";
    own->timeStamp = 1700000000;
    own->isRead = true;
    own->msgSendState = 1;
    JTMessageMerge how;
    how.fresh = sessionWithMessage(*own);
    how.summary = own->msg;
    // countsUnread was left at its default, and the check below shows that this does not count the
    // message.
    ASSERT_TRUE(store_->mergeMessage(own, how).isNew);
    EXPECT_EQ(store_->sessionWithID(kKnown)->unReadCount, 0);

    struct Step {
        std::int64_t state;
        std::int64_t stored;
    };
    // Failed, sent again, sent; then late reports of earlier attempts.
    const Step steps[] = { { 2, 2 }, { 1, 1 }, { 0, 0 }, { 2, 0 }, { 1, 0 } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        EXPECT_EQ(
            store_->updateSendState("o1", step.state), std::optional<std::int64_t>(step.stored));
    }
    // The whole-record write follows the same rule as updateSendState: a stale copy saying 2
    // leaves the stored 0 alone.
    own->msgSendState = 2;
    ASSERT_TRUE(store_->updateMessageTable({ own }));
    EXPECT_EQ(store_->messageWithID("o1")->msgSendState, 0);
    // An unknown id answers nullopt rather than a number, because 0 is itself a real state.
    EXPECT_EQ(store_->updateSendState("nobody", 2), std::nullopt);
}

TEST_F(MergeTest, ASentMessageKeepsTheLinksItsSendUploaded)
{
    auto shown = std::make_shared<MessageModel>();
    shown->messageID = "v1";
    shown->to = kKnown;
    shown->fileType = MessageModel::kVoice;
    shown->timeStamp = 1700000000;
    shown->msgSendState = 1;
    shown->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
    shown->chatVoiceData->voiceName = "v1";
    shown->chatVoiceData->voicePath = "/x/v1.wav";
    JTMessageMerge how;
    how.fresh = sessionWithMessage(*shown);
    ASSERT_TRUE(store_->mergeMessage(shown, how).isNew);

    // This copy has no recipient and no file type, so the row is found by its id alone. Its text
    // and time are set to wrong values on purpose: only the payload may reach the row.
    auto sent = std::make_shared<MessageModel>();
    sent->messageID = "v1";
    sent->timeStamp = 1700000999;  // the library's own stamp: the row keeps its time
    sent->msg = "不是这个";
    sent->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
    sent->chatVoiceData->voiceName = "v1.amr";
    sent->chatVoiceData->voicePath = "/x/v1.amr";
    sent->chatVoiceData->voiceUrl = "http://files/v1.amr";
    ASSERT_TRUE(store_->updateMessagePayloads(*sent));
    auto row = store_->messageWithID("v1");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->chatVoiceData, nullptr);
    EXPECT_EQ(row->chatVoiceData->voicePath, "/x/v1.amr");
    EXPECT_EQ(row->chatVoiceData->voiceUrl, "http://files/v1.amr");
    EXPECT_EQ(row->timeStamp, 1700000000);
    EXPECT_EQ(row->msg, "");
    // A message without an id names no row, so the call answers false.
    EXPECT_FALSE(store_->updateMessagePayloads(MessageModel {}));
}

TEST_F(MergeTest, ALettersBodyIsRewrittenAloneAndFoundAmongTheLetters)
{
    auto letter = received("l1", R"({"jid":7,"unread_members":["10002"]})", 1700000000);
    letter->attribute = "jimao";
    // The read flag and send state are given values that a rewrite from a blank record would lose,
    // so the checks after the body change can notice it.
    letter->isRead = true;
    letter->msgSendState = 2;
    ASSERT_TRUE(merge(letter).isNew);
    ASSERT_TRUE(merge(received("t1", "你好", 1700000001)).isNew);

    const std::string read = R"({"jid":7,"unread_members":[],"read_members":["10002"]})";
    ASSERT_TRUE(store_->updateMessageBody("l1", read));
    auto row = store_->messageWithID("l1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->msg, read);
    EXPECT_EQ(row->attribute, "jimao");
    EXPECT_TRUE(row->isRead);
    EXPECT_EQ(row->msgSendState, 2);
    EXPECT_EQ(row->timeStamp, 1700000000);
    EXPECT_EQ(texts(kKnown), (std::vector<std::string> { read, "你好" }));
    // Of the two stored messages only l1 has the attribute, and only it comes back, as a pair of
    // id and current body.
    auto bodies = store_->letterBodiesWithSession(kKnown);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].first, "l1");
    EXPECT_EQ(bodies[0].second, read);

    EXPECT_FALSE(store_->updateMessageBody("nobody", read));
    EXPECT_FALSE(store_->updateMessageBody("", read));
    // The two refused calls above had an unknown and an empty id. The other message still has its
    // own text, so neither spilled over into another row.
    EXPECT_EQ(store_->messageWithID("t1")->msg, "你好");
}

TEST_F(MergeTest, MessagesStillSendingAreListedOldestFirst)
{
    auto own = [](const char* id, std::int64_t time, std::int64_t state) {
        auto m = std::make_shared<MessageModel>();
        m->messageID = id;
        m->to = kKnown;
        m->msg = id;
        m->timeStamp = time;
        m->msgSendState = state;
        return m;
    };
    // "b" is stored before "a" but is 100 seconds newer, so the result a, b proves order by time
    // and not by storing. States 0 and 2 are left out, as is the peer's message.
    ASSERT_TRUE(store_->updateMessageTable({ own("b", 1700000200, 1), own("a", 1700000100, 1),
        own("sent", 1700000000, 0), own("failed", 1700000000, 2) }));
    merge(received("peer", "x", 1700000300));
    std::vector<std::string> ids;
    for (const auto& m : store_->messagesSending())
        ids.push_back(m->messageID);
    EXPECT_EQ(ids, (std::vector<std::string> { "a", "b" }));
}

TEST_F(MergeTest, ColumnWritesTouchOnlyTheirColumns)
{
    merge(received("m1", "第一", 1700000100));
    merge(received("m2", "第二", 1700000200));
    // A chat that left with an older list: its summary does not hide the newer message.
    JTSessionColumns leaving;
    leaving.sessionDetailText = "第一";
    // Names the time of the message the summary stands for. It is older than the stored
    // 1700000200, so this text is dropped, while the unread count and draft in the same call are
    // still written.
    leaving.summaryMessageTime = 1700000100;
    leaving.unReadCount = 0;
    leaving.sessionDraftText = "";
    ASSERT_TRUE(store_->updateSessionColumns(kKnown, leaving));
    auto stored = store_->sessionWithID(kKnown);
    EXPECT_EQ(stored->sessionDetailText, "第二");
    EXPECT_EQ(stored->unReadCount, 0);
    EXPECT_EQ(stored->sessionName, "王五");
    EXPECT_EQ(stored->timeStampShow, 1700000200);

    // A draft is the user's own summary.
    JTSessionColumns draft;
    draft.sessionDraftText = "写了一半";
    // No summaryMessageTime goes with this text, so it is not weighed against the newest message
    // and replaces the summary.
    draft.sessionDetailText = "[草稿]写了一半";
    draft.sessionDraftDict
        = foundation::Value(foundation::Dictionary { { "@王五", foundation::Value(kKnown) } });
    ASSERT_TRUE(store_->updateSessionColumns(kKnown, draft));
    stored = store_->sessionWithID(kKnown);
    EXPECT_EQ(stored->sessionDetailText, "[草稿]写了一半");
    EXPECT_EQ(stored->sessionDraftDict.dictionary().get("@王五").string(), kKnown);

    // A room load writes the room's columns; the counts merged meanwhile stay.
    merge(received("m3", "第三", 1700000300));
    auto room = std::make_shared<RoomInfoModel>();
    room->roomName = "项目组";
    room->roomJid = "room1";
    room->roomMemberList = { std::make_shared<RoomMemberModel>("10003_1001", "王五") };
    room->roomOwner = room->roomMemberList.front();
    // Only the room, the name and isTmp are set. The merge of m3 just before raised the count from
    // 0 to 1 and replaced the draft text as summary, and both must outlast this write.
    JTSessionColumns loaded;
    loaded.room = room;
    loaded.sessionName = "项目组";
    loaded.isTmp = false;
    ASSERT_TRUE(store_->updateSessionColumns(kKnown, loaded));
    stored = store_->sessionWithID(kKnown);
    EXPECT_EQ(stored->sessionName, "项目组");
    EXPECT_EQ(stored->unReadCount, 1);
    EXPECT_EQ(stored->sessionDetailText, "第三");
    ASSERT_EQ(stored->roomInfoModel->roomMemberList.size(), 1u);
    EXPECT_EQ(stored->roomInfoModel->roomMemberList[0]->userName, "10003_1001");
    EXPECT_EQ(stored->roomInfoModel->roomOwner->userName, "10003_1001");

    EXPECT_FALSE(store_->updateSessionColumns("nobody", leaving));
    // A column set with nothing filled in writes nothing and answers false, even though the
    // conversation exists.
    EXPECT_FALSE(store_->updateSessionColumns(kKnown, JTSessionColumns {}));
}

}  // namespace
}  // namespace conversationstest
