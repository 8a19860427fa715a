/*
 * Checks when the contact store's change count moves. The parameterised suite runs one store call
 * per case on a store seeded with person 7 and department 3, and compares the count before and
 * after with what the case expects. The count is read through the class, not through a store
 * object. A separate test pins its timing around a transaction: it must move again by the time the
 * transaction has ended.
 */
#include "tests/app/contacts/ContactsTestSupport.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace contactstest {
namespace {

// One store call and whether it must move the count. The operation answers whether the call itself
// worked, so a write that fails cannot pass as one that merely left the count alone.
struct CountCase {
    const char* name;
    std::function<bool(JTContactsDatabase&)> operation;
    bool moves;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
    // instead of the object's bytes.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class ChangeCountTest : public ContactsStoreTest, public testing::WithParamInterface<CountCase> {
protected:
    void SetUp() override
    {
        ContactsStoreTest::SetUp();
        ASSERT_TRUE(store_->updateLocalContactData(
            { person("7", 12, "Zhang", "zhang", "138", { membership(12, 3, 1) }) }));
        ASSERT_TRUE(store_->insertLocalDeptData({ department(12, 3, 0, "Sales") }));
    }
};

TEST_P(ChangeCountTest, WritesMoveTheCountAndReadsDoNot)
{
    const CountCase& c = GetParam();
    // Read after SetUp, so the seeding writes are already counted and a read case starts from a
    // settled value.
    std::uint64_t before = JTContactsDatabase::changeCount();
    EXPECT_TRUE(c.operation(*store_));
    // Compared for inequality: a write may move the count by more than one step.
    EXPECT_EQ(JTContactsDatabase::changeCount() != before, c.moves);
}

INSTANTIATE_TEST_SUITE_P(, ChangeCountTest,
    testing::Values(CountCase { "Upsert",
                        [](JTContactsDatabase& s) {
                            return s.updateLocalContactData({ person("7", 12, "Zhang San") });
                        },
                        true },
        CountCase { "InsertOne",
            [](JTContactsDatabase& s) {
                return s.insertItemLocalContactData(person("8", 12, "Li"));
            },
            true },
        CountCase { "DeleteOne",
            [](JTContactsDatabase& s) { return s.deleteItemLocalContactData("7"); }, true },
        CountCase { "Memberships",
            [](JTContactsDatabase& s) {
                return s.insertLocalBelongData({ membership(12, 3, 2) }, "7");
            },
            true },
        CountCase { "Departments",
            [](JTContactsDatabase& s) {
                return s.insertLocalDeptData({ department(12, 4, 3, "East") });
            },
            true },
        CountCase { "CorpWipe",
            [](JTContactsDatabase& s) { return s.deleteContactTableDataWithCorpID("12"); }, true },
        CountCase { "AvatarTime",
            [](JTContactsDatabase& s) {
                auto c = person("7", 12, "Zhang");
                c->avatarLastTime = 9;
                return s.updateAvatarTime4WithContacter(c);
            },
            true },
        CountCase { "ReadOne",
            [](JTContactsDatabase& s) { return s.getLocalContacterWithContactID("7") != nullptr; },
            false },
        CountCase { "ReadCorp",
            [](JTContactsDatabase& s) { return !s.getAllLocalContacterWithCorpID("12").empty(); },
            false }),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that noted the count while a transaction's rows were not yet visible must see it
// move once they are.
TEST_F(ContactsStoreTest, TheCountMovesAgainAfterATransactionCommits)
{
    // Noted after the write but before the commit. The strict comparison below then fails if the
    // count moved at the statement alone, because a reader who cached the old rows at this value
    // would never refresh.
    std::uint64_t insideTransaction = 0;
    ASSERT_TRUE(store_->runInTransaction([&] {
        bool ok = store_->updateLocalContactData({ person("9", 12, "Wang") });
        insideTransaction = JTContactsDatabase::changeCount();
        return ok;
    }));
    EXPECT_GT(JTContactsDatabase::changeCount(), insideTransaction);
    EXPECT_EQ(store_->getLocalContacterWithContactID("9")->name, "Wang");
}

}  // namespace
}  // namespace contactstest
