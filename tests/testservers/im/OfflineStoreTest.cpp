// The IM stand-in's bounded store for offline users: per-user item and byte bounds over all
// kinds of item, the bound over all users, and budgets freed when items are handed out; and what
// keeps a message until its user acknowledges it, in a stream or through an announcement.
#include "testservers/im/internal/OfflineStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imserver::internal {
namespace {

// Every test is a table row: a set of bounds and a list of steps that run in order on one fresh
// store, so what a step expects depends on the steps before it. The first fixture mixes adds,
// takes and erasing for several users and ends by comparing the total of bytes held. The second
// follows message ids of the single user "u" through writing, stream end, announcement and
// acknowledgement, then erases the user and expects the total to be zero.
enum class Op { Message, Later, Receipt, TakeMessages, TakeLater, TakeReceipts, Erase };

// Rows fill these fields by position, so a take that expects a count has to spell out the unused
// size first, as in { Op::TakeMessages, "a", 0, 1 }. Erase reads neither number.
struct Step {
    Op op;
    const char* user;
    std::size_t bytes = 0;  // for adds: the stanza's size
    int expect = 1;  // adds: 1 kept, 0 refused; takes: how many came out
};

struct StoreCase {
    // The lambda at the end of the table turns this into the gtest name, so it must be unique
    // within the table and hold only letters, digits or underscores.
    const char* name;
    // Written as items per user, bytes per user, bytes over all users: { 100, 100, 150 } lets one
    // user hold 100 bytes but all users together only 150.
    OfflineStore::Limits limits;
    std::vector<Step> steps;
    std::size_t totalBytesAfter;
};

class OfflineStoreTest : public ::testing::TestWithParam<StoreCase> { };

TEST_P(OfflineStoreTest, BoundsHoldAndTakingFreesThem)
{
    const StoreCase& c = GetParam();
    OfflineStore store(c.limits);
    int index = 0;
    for (const Step& s : c.steps) {
        // All steps fail on the same source lines, so the trace is what tells them apart; it
        // counts from 0.
        SCOPED_TRACE("step " + std::to_string(index++));
        // Only the length matters to the bounds: four kept stanzas of 10 bytes make the expected
        // total of 40 in the first row.
        const std::string xml(s.bytes, 'x');
        switch (s.op) {
        case Op::Message: {
            int before = store.messageCount(s.user);
            bool kept = store.addMessage(s.user, { "", xml, 1, "" });
            EXPECT_EQ(kept, s.expect == 1);
            // Compares against what the store answered, not what the row expected, so a refused
            // add must also leave the count unchanged.
            EXPECT_EQ(store.messageCount(s.user), before + (kept ? 1 : 0));
            break;
        }
        case Op::Later:
            EXPECT_EQ(store.addLater(s.user, xml), s.expect == 1);
            break;
        case Op::Receipt:
            EXPECT_EQ(store.addReadReceipt(s.user, xml), s.expect == 1);
            break;
        case Op::TakeMessages:
            EXPECT_EQ(store.takeMessages(s.user).size(), static_cast<std::size_t>(s.expect));
            EXPECT_EQ(store.messageCount(s.user), 0);
            break;
        case Op::TakeLater:
            EXPECT_EQ(store.takeLater(s.user).size(), static_cast<std::size_t>(s.expect));
            break;
        case Op::TakeReceipts:
            EXPECT_EQ(store.takeReadReceipts(s.user).size(), static_cast<std::size_t>(s.expect));
            break;
        case Op::Erase:
            // Erasing returns nothing to compare; the freed bytes show in a later step. With 90 of
            // 100 bytes held by "a", 20 for "b" are refused before the erase and kept after it.
            store.erase(s.user);
            EXPECT_EQ(store.messageCount(s.user), 0);
            break;
        }
    }
    EXPECT_EQ(store.totalBytes(), c.totalBytesAfter);
}

// The bounds are inclusive: after 60 bytes, 41 more are refused at a limit of 100 but 40 are kept.
// In TakingFreesTheBudget "a" holds 50 + 50, so a receipt of 1 is refused; taking the message
// makes room for a receipt of 50. Then 60 for "b" would make 160 of 150 and is refused, until
// taking the later item leaves 50 and "b" can add 50. Taking the receipt leaves the final 50.
INSTANTIATE_TEST_SUITE_P(, OfflineStoreTest,
    ::testing::Values(
        StoreCase { "ItemBoundCountsEveryKind", { 3, 1000, 1000 },
            { { Op::Message, "a", 10 }, { Op::Later, "a", 10 }, { Op::Receipt, "a", 10 },
                { Op::Message, "a", 1, 0 }, { Op::Later, "a", 1, 0 }, { Op::Message, "b", 10 } },
            40 },
        StoreCase { "ByteBoundPerUser", { 100, 100, 1000 },
            { { Op::Message, "a", 60 }, { Op::Message, "a", 41, 0 }, { Op::Message, "a", 40 },
                { Op::Message, "b", 100 } },
            200 },
        StoreCase { "OneItemLargerThanTheBoundIsRefused", { 100, 100, 1000 },
            { { Op::Message, "a", 101, 0 } }, 0 },
        StoreCase { "ByteBoundOverAllUsers", { 100, 100, 150 },
            { { Op::Message, "a", 80 }, { Op::Message, "b", 80, 0 }, { Op::Message, "b", 70 },
                { Op::Later, "c", 1, 0 } },
            150 },
        StoreCase { "TakingFreesTheBudget", { 2, 100, 150 },
            { { Op::Message, "a", 50 }, { Op::Later, "a", 50 }, { Op::Receipt, "a", 1, 0 },
                { Op::TakeMessages, "a", 0, 1 }, { Op::Receipt, "a", 50 },
                { Op::Message, "b", 60, 0 }, { Op::TakeLater, "a", 0, 1 }, { Op::Message, "b", 50 },
                { Op::TakeReceipts, "a", 0, 1 }, { Op::TakeMessages, "a", 0, 0 } },
            50 },
        StoreCase { "ErasingAnAccountFreesItsShare", { 10, 100, 100 },
            { { Op::Message, "a", 90 }, { Op::Message, "b", 20, 0 }, { Op::Erase, "a" },
                { Op::Message, "b", 20 } },
            20 }),
    [](const auto& info) { return std::string(info.param.name); });

// Acknowledgements ----------------------------------------------------------------------------

enum class AckOp {
    Store,  // a message for a user without a stream
    Write,  // a message written into the user's live stream
    End,  // the stream ended
    // Announcing removes nothing: the messages stay stored, and a repeated announcement reports
    // them again, until the announced id is acknowledged.
    Announce,
    // The id of a message that was written to a stream removes that message; the id of an
    // announcement removes the messages of its conversation that the announcement covered.
    Ack,
};

// Empty strings in the rows only fill places on the way to the counts: { A::End, "", "", "", 1, 0
// } checks for one stored message and none in flight.
struct AckStep {
    AckOp op;
    const char* id = "";  // Store, Write, Ack: the stanza id
    const char* conversation = "c1";  // Store, Write
    // Store, Write, Ack: whether it was kept or something went. Announce: the announcements
    // as "conversation:newest id:count" joined by spaces.
    const char* expect = "1";
    int stored = -1;  // the stored messages after the step; -1 unchecked
    // Messages written to the stream and not yet acknowledged; -1 is unchecked here too. The end
    // of the stream brings it to 0 and raises the stored count.
    int inFlight = -1;
};

struct AckCase {
    const char* name;
    std::vector<AckStep> steps;
    // Comes last so that rows can leave it out and run with the store's default limits; only the
    // final row sets its own.
    OfflineStore::Limits limits = {};
};

class OfflineStoreAckTest : public ::testing::TestWithParam<AckCase> { };

TEST_P(OfflineStoreAckTest, MessagesStayUntilAcknowledged)
{
    const AckCase& c = GetParam();
    OfflineStore store(c.limits);
    // Raised before every add, refused ones included, so later messages carry higher guids.
    std::int64_t guid = 0;
    int index = 0;
    for (const AckStep& s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        // Carries the id inside the stanza, so that the Announce step can tell whether the
        // announced xml belongs to the announced id.
        const std::string xml = std::string("<message id='") + s.id + "'/>";
        switch (s.op) {
        case AckOp::Store:
            EXPECT_EQ(store.addMessage("u", { s.conversation, xml, ++guid, s.id }) ? "1" : "0",
                std::string(s.expect));
            break;
        case AckOp::Write:
            EXPECT_EQ(store.addInFlight("u", { s.conversation, xml, ++guid, s.id }) ? "1" : "0",
                std::string(s.expect));
            break;
        case AckOp::End:
            store.streamEnded("u");
            break;
        case AckOp::Announce: {
            std::string text;
            // Joined in the order the store returns them, so the order of conversations is checked
            // as well as their content.
            for (const auto& a : store.announce("u")) {
                text += (text.empty() ? "" : " ") + a.newest.conversation + ":" + a.newest.id + ":"
                    + std::to_string(a.count);
                EXPECT_EQ(a.newest.xml, "<message id='" + a.newest.id + "'/>");
            }
            EXPECT_EQ(text, s.expect);
            break;
        }
        case AckOp::Ack:
            // False is expected for an unknown id, and for a stored message that an announcement
            // merely covers: with "a" and "b" announced as "b", acknowledging "a" leaves both.
            EXPECT_EQ(store.acknowledge("u", s.id) ? "1" : "0", std::string(s.expect));
            break;
        }
        if (s.stored >= 0) {
            EXPECT_EQ(store.messageCount("u"), s.stored);
        }
        if (s.inFlight >= 0) {
            EXPECT_EQ(store.inFlightCount("u"), s.inFlight);
        }
    }
    // Rows may end with messages still stored; erasing releases those, so any remainder means
    // bytes were miscounted on the way between in flight, stored and acknowledged.
    store.erase("u");
    EXPECT_EQ(store.totalBytes(), 0u) << "every byte counted was released";
}

using A = AckOp;

// With "a" and "b" announced as c1:b:2 and "c" returned from a stream, the next announcement is
// c1:c:3. A late acknowledgement of "b" still removes just "a" and "b", so the older
// announcement's extent has to be remembered. In the last row two messages in flight fill the
// limit of two items, so both "c" and "d" are refused; acknowledging "a" makes room for "c".
// Ending the stream moves both to stored without freeing anything, so "d" is refused again.
INSTANTIATE_TEST_SUITE_P(, OfflineStoreAckTest,
    ::testing::Values(
        AckCase { "AcknowledgedInFlightGoes",
            { { A::Write, "a" }, { A::Write, "b", "c1", "1", 0, 2 }, { A::Ack, "a", "", "1", 0, 1 },
                { A::End, "", "", "", 1, 0 }, { A::Announce, "", "", "c1:b:1" } } },
        AckCase { "UnacknowledgedGoBackAfterTheStoredInOrder",
            { { A::Store, "x" }, { A::Write, "a" }, { A::Write, "b", "c2" },
                { A::End, "", "", "", 3, 0 }, { A::Announce, "", "", "c1:a:2 c2:b:1" } } },
        AckCase { "ALateAcknowledgementTakesOnlyItsMessage",
            { { A::Write, "a" }, { A::Write, "b" }, { A::End }, { A::Ack, "b", "", "1", 1 },
                { A::Announce, "", "", "c1:a:1" } } },
        AckCase { "AnAcknowledgedAnnouncementTakesItsConversationUpToIt",
            { { A::Store, "a" }, { A::Store, "b" }, { A::Store, "x", "c2" },
                { A::Announce, "", "", "c1:b:2 c2:x:1" }, { A::Ack, "b", "", "1", 1 },
                { A::Ack, "x", "", "1", 0 } } },
        AckCase { "AnUnacknowledgedAnnouncementIsMadeAgain",
            { { A::Store, "a" }, { A::Store, "b" }, { A::Announce, "", "", "c1:b:2" }, { A::End },
                { A::Announce, "", "", "c1:b:2" }, { A::Ack, "b", "", "1", 0 } } },
        AckCase { "OnlyTheAnnouncingIdCounts",
            { { A::Store, "a" }, { A::Store, "b" }, { A::Announce, "", "", "c1:b:2" },
                { A::Ack, "a", "", "0", 2 }, { A::Ack, "nobody", "", "0", 2 } } },
        AckCase { "WhatCameAfterTheAnnouncementStays",
            { { A::Store, "a" }, { A::Announce, "", "", "c1:a:1" }, { A::Write, "c" },
                { A::End, "", "", "", 2, 0 }, { A::Ack, "a", "", "1", 1 },
                { A::Announce, "", "", "c1:c:1" } } },
        AckCase { "AnnouncedAgainTheAnnouncementCoversTheReturnedMessages",
            { { A::Write, "a" }, { A::Write, "b" }, { A::End }, { A::Announce, "", "", "c1:b:2" },
                { A::Ack, "b", "", "1", 0 } } },
        AckCase { "AnOlderAnnouncementAcknowledgedLateTakesOnlyWhatItCovered",
            { { A::Store, "a" }, { A::Store, "b" }, { A::Announce, "", "", "c1:b:2" },
                { A::Write, "c" }, { A::End }, { A::Announce, "", "", "c1:c:3" },
                { A::Ack, "b", "", "1", 1 }, { A::Ack, "c", "", "1", 0 } } },
        AckCase { "MessagesInFlightCountInTheBounds",
            { { A::Write, "a" }, { A::Write, "b" }, { A::Write, "c", "c1", "0" },
                { A::Store, "d", "c1", "0" }, { A::Ack, "a" }, { A::Write, "c", "c1", "1", 0, 2 },
                { A::End, "", "", "", 2, 0 }, { A::Store, "d", "c1", "0" } },
            { 2, 1000, 1000 } }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imserver::internal
