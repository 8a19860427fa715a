// The IM stand-in's bounded store for offline users: per-user item and byte bounds over all
// kinds of item, the bound over all users, and budgets freed when items are handed out.
#include "testservers/im/internal/OfflineStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imserver::internal {
namespace {

enum class Op { Message, Later, Receipt, TakeMessages, TakeLater, TakeReceipts, Erase };

struct Step {
    Op op;
    const char* user;
    std::size_t bytes = 0;  // for adds: the stanza's size
    int expect = 1;  // adds: 1 kept, 0 refused; takes: how many came out
};

struct StoreCase {
    const char* name;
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
        SCOPED_TRACE("step " + std::to_string(index++));
        const std::string xml(s.bytes, 'x');
        switch (s.op) {
        case Op::Message: {
            int before = store.messageCount(s.user);
            bool kept = store.addMessage(s.user, { "", xml, 1 });
            EXPECT_EQ(kept, s.expect == 1);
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
            store.erase(s.user);
            EXPECT_EQ(store.messageCount(s.user), 0);
            break;
        }
    }
    EXPECT_EQ(store.totalBytes(), c.totalBytesAfter);
}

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

}  // namespace
}  // namespace imserver::internal
