/*
 * Hands contact records to the bubbles' memo as a finished background read would, then looks them
 * up by conversation and contact id. The case's parameter says what changed between the read and
 * the hand-over. A single test body applies that change, keeps the records under the user, corp
 * and change count of the read, and tells a kept record from a fresh one by pointer and by name.
 * It ends with a store write, after which the new name has to show in each case.
 */
#include "app/UI/chat/model/ContactMemo.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace chattest {
namespace {

// Records read off the main thread are kept for the bubbles only while they are still what
// the store holds: a write after the read, or another user or corp, drops them.
enum class Meanwhile { Nothing, ContactsWrite, OtherUser, OtherCorp };

struct KeepCase {
    const char* name;
    Meanwhile meanwhile;
    bool kept;
    friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
};

class KeptContactsTest : public ChatTest, public testing::WithParamInterface<KeepCase> { };

std::shared_ptr<JTContacter> person(const std::string& id, const std::string& name)
{
    auto p = std::make_shared<JTContacter>();
    p->contacterID = id;
    p->corpID = 1001;
    p->name = name;
    return p;
}

TEST_P(KeptContactsTest, KeptRecordsServeTheBubblesUntilTheStoreWrites)
{
    const KeepCase& c = GetParam();
    // Noted before the switch, so the write in the ContactsWrite case comes after it and the count
    // is out of date when the records are kept.
    std::uint64_t noted = JTContactsDatabase::changeCount();
    // This name is not written to the store, so a lookup that returns it must have used the kept
    // record.
    auto early = person("10003", "王五(早)");
    auto nobody = std::shared_ptr<JTContacter> {};
    std::string userID = kUser, corpID = kCorp;
    switch (c.meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::ContactsWrite:
        ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)
                        ->updateLocalContactData({ person("10003", "王五一") }));
        break;
    case Meanwhile::OtherUser:
        userID = "10009";
        break;
    case Meanwhile::OtherCorp:
        corpID = "1002";
        break;
    }
    chatbubble::keepMemoizedContacts(
        "10003_1001", userID, corpID, noted, { { "10003", early }, { "10004", nobody } });

    auto shown = chatbubble::memoizedContact("10003_1001", "10003");
    ASSERT_NE(shown, nullptr);
    if (c.kept) {
        EXPECT_EQ(shown, early);
        EXPECT_EQ(chatbubble::memoizedContact("10003_1001", "10004"), nullptr);
    } else {
        EXPECT_NE(shown, early);
        // A rejected record means a read from the store: the name just written in the
        // ContactsWrite case, otherwise the one the fixture put there.
        EXPECT_EQ(shown->name, c.meanwhile == Meanwhile::ContactsWrite ? "王五一" : "王五");
    }
    // Another conversation's bubbles read for themselves.
    EXPECT_NE(chatbubble::memoizedContact("room1", "10003"), early);

    // A later write drops what was kept.
    ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)
                    ->updateLocalContactData({ person("10003", "王五二") }));
    auto after = chatbubble::memoizedContact("10003_1001", "10003");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->name, "王五二");
}

INSTANTIATE_TEST_SUITE_P(, KeptContactsTest,
    testing::Values(KeepCase { "NothingChanged", Meanwhile::Nothing, true },
        KeepCase { "ContactsWrittenAfterTheRead", Meanwhile::ContactsWrite, false },
        KeepCase { "ReadForAnotherUser", Meanwhile::OtherUser, false },
        KeepCase { "ReadForAnotherCorp", Meanwhile::OtherCorp, false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chattest
