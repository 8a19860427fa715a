// Reads that take a list of ids bind at most 500 a statement: a list past that size reads in
// several statements whose answers join in the order asked.
#include "tests/app/contacts/ContactsTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

class ContactsIdSpansTest : public ContactsStoreTest {
protected:
    // `people` people of corp 12, each in a department of his own under root 1, the department
    // and the person sharing a number from 1000 up.
    void fill(int people)
    {
        JTContactsDatabase::Departments depts { department(12, 1, 0, "Root") };
        JTContactsDatabase::Contacts contacts;
        for (int i = 0; i < people; ++i) {
            const int n = 1000 + i;
            depts.push_back(department(12, n, 1, "D" + std::to_string(n)));
            contacts.push_back(person(std::to_string(n), 12, "P" + std::to_string(n), "", "",
                { membership(12, n, people - i) }));
        }
        ASSERT_TRUE(store_->insertLocalDeptData(depts));
        ASSERT_TRUE(store_->updateLocalContactData(contacts));
    }
};

TEST_F(ContactsIdSpansTest, ListsPastOneStatementReadWhole)
{
    constexpr int kPeople = 1203;  // three statements, the last a short one
    fill(kPeople);
    Strings everyone;
    for (int i = 0; i < kPeople; ++i)
        everyone.push_back(std::to_string(1000 + i));
    // Asked in reverse, so an answer in the file's order would show.
    Strings reversed(everyone.rbegin(), everyone.rend());

    const auto listRows = store_->getContactListRowsWithCorpID("12", "1");
    ASSERT_EQ(listRows.size(), static_cast<std::size_t>(kPeople));
    std::vector<std::int64_t> memberships;
    Strings byMembershipOrder;
    for (auto it = listRows.rbegin(); it != listRows.rend(); ++it) {
        memberships.push_back(it->membershipID);
        byMembershipOrder.push_back(it->contacterID);
    }
    const auto memberRows = store_->getAllLocalMemberRows();
    ASSERT_EQ(memberRows.size(), static_cast<std::size_t>(kPeople));
    std::vector<std::int64_t> rows;
    Strings byRowOrder;
    for (auto it = memberRows.rbegin(); it != memberRows.rend(); ++it) {
        rows.push_back(it->rowID);
        byRowOrder.push_back(it->contacterID);
    }

    struct Case {
        const char* name;
        std::function<JTContactsDatabase::Contacts()> read;
        Strings expected;
        // Row order and address-list order hold within each statement only, so those reads
        // are checked for their people, each once.
        bool inOrder = true;
    };
    const std::vector<Case> cases {
        { "ByIDs", [&] { return store_->getContactsWithIDs(reversed); }, everyone, false },
        { "ByMemberships", [&] { return store_->getContactsWithMembershipIDs(memberships); },
            byMembershipOrder },
        { "ByRows", [&] { return store_->getContactsWithRowIDs(rows); }, byRowOrder },
        // The root and its 1203 departments.
        { "DepartmentSubtree", [&] { return store_->getLocalContactersWithCorpID("12", "1"); },
            everyone, false },
        { "Names",
            [&] {
                JTContactsDatabase::Contacts named;
                for (const std::string& name : store_->getContactsName(reversed)) {
                    named.push_back(person(name.substr(1), 12, name));
                }
                return named;
            },
            reversed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings got = ids(c.read());
        if (!c.inOrder)
            std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace contactstest
