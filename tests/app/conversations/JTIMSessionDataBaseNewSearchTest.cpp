// The message-text search of the conversation store: literal, case-sensitive matches, grouped
// by conversation in row order, each with its position among the conversation's messages.
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stores a small fixed set of messages in two conversations, plus one whose conversation has no
// row, and turns each search result into a short string that a table can compare. The string holds
// the message id, the conversation and the position, so order, grouping and index are checked at
// once. Other tests tie the index to the list messagesWithSession returns and show that it is
// recomputed after a delete.
constexpr const char* kUser = "10001";
constexpr const char* kCorp = "1001";
constexpr const char* kMe = "10001_1001";

std::shared_ptr<MessageModel> received(std::string id, std::string from, std::string text)
{
    auto m = std::make_shared<MessageModel>();
    m->messageID = std::move(id);
    m->from = std::move(from);
    m->to = kMe;
    m->msg = std::move(text);
    return m;
}

std::shared_ptr<JTSessionInfo> session(std::string id)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = std::move(id);
    return s;
}

class JTIMSessionDataBaseNewSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        store_ = JTIMSessionDataBaseNew::create(kUser, kCorp);
        ASSERT_NE(store_, nullptr);
        // Conversation rows in the order b, a; messages stored interleaved across them.
        ASSERT_TRUE(store_->updateSessionTable({ session("b_1001"), session("a_1001") }));
        // No time is set on these messages, so within a conversation their stored order decides
        // the position: a0, a1, a2 are 0, 1, 2 and b0, b1, b2 likewise.
        ASSERT_TRUE(store_->updateMessageTable({
            received("a0", "a_1001", "plan for Monday"),
            received("b0", "b_1001", "nothing here"),
            received("a1", "a_1001", "Plan B"),
            received("b1", "b_1001", "the plan, again"),
            received("a2", "a_1001", "50% off_plan"),
            received("x0", "x_1001", "plan without a conversation row"),
            received("b2", "b_1001", ""),
        }));
    }

    // Joins the hits with spaces in the order returned, for example "b1@b_1001#1 a0@a_1001#0". No
    // hits give an empty string.
    std::string found(std::string_view key)
    {
        std::string out;
        for (const auto& hit : store_->searchMessagesWithKey(key)) {
            out += (out.empty() ? "" : " ") + hit.message->messageID + "@" + hit.sessionID + "#"
                + std::to_string(hit.index);
        }
        return out;
    }

    testsupport::TempHome home_;
    std::shared_ptr<JTIMSessionDataBaseNew> store_;
};

TEST_F(JTIMSessionDataBaseNewSearchTest, FindsLiteralCaseSensitiveTextByConversationThenPosition)
{
    struct Case {
        const char* key;
        const char* hits;
    };
    // Positions count the messages that do not match as well: a2 is at 2 for "plan" because a1,
    // with its capital P, still takes place 1. An empty key finds nothing, although b2 has empty
    // text.
    const Case cases[] = {
        // b's row comes first; within a conversation, positions rise; x has no row.
        { "plan", "b1@b_1001#1 a0@a_1001#0 a2@a_1001#2" },
        { "Plan", "a1@a_1001#1" },
        { "PLAN", "" },
        { "%", "a2@a_1001#2" },  // no pattern characters: "%" and "_" are themselves
        { "_p", "a2@a_1001#2" },
        { "n, a", "b1@b_1001#1" },
        { "", "" },
        { "nowhere", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(found(c.key), c.hits);
    }
}

TEST_F(JTIMSessionDataBaseNewSearchTest, IndexIsThePositionInMessagesWithSession)
{
    auto hits = store_->searchMessagesWithKey("plan");
    ASSERT_EQ(hits.size(), 3u);
    for (const auto& hit : hits) {
        SCOPED_TRACE(hit.message->messageID);
        auto all = store_->messagesWithSession(*session(hit.sessionID));
        // Checked before the list is indexed below, since an index past its end would read outside
        // the vector.
        ASSERT_LT(hit.index, static_cast<std::int64_t>(all.size()));
        EXPECT_EQ(all[static_cast<std::size_t>(hit.index)]->messageID, hit.message->messageID);
        EXPECT_EQ(hit.message->msg, all[static_cast<std::size_t>(hit.index)]->msg);
    }
}

TEST_F(JTIMSessionDataBaseNewSearchTest, DeletedMessagesLeaveNoGapInPositions)
{
    // Only the id and conversation of this copy match the stored message; its text is empty. With
    // a0 gone, a1 moves to 0 and a2 from 2 to 1.
    ASSERT_TRUE(store_->deleteMessages({ received("a0", "a_1001", "") }));
    EXPECT_EQ(found("plan"), "b1@b_1001#1 a2@a_1001#1");
}

}  // namespace
