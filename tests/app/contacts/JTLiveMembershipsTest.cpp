// The read behind the department tree's counts: a corp's memberships of live people, grouped by
// person, people numbered densely in id order, and the indexes that make it one pass of each
// table.
#include "app/storage/UserFolders.h"
#include "tests/app/contacts/ContactsTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;
using Groups = std::vector<std::vector<std::int64_t>>;

struct Row {
    const char* id;
    std::int64_t corp;
    std::int64_t actionType;
};
struct Membership {
    const char* id;
    std::int64_t corp;
    std::int64_t dept;
};
struct Case {
    const char* name;
    std::vector<Row> people;
    std::vector<Membership> memberships;
    // Each live person's departments (any order), people in id order as text.
    Groups expected;
};

// The departments of each person of the answer, in the answer's order; empty when the numbers
// are not dense from 0 or a person's memberships do not come together.
Groups groupsOf(const std::vector<std::pair<std::uint32_t, std::int64_t>>& pairs)
{
    Groups groups;
    for (const auto& [person, dept] : pairs) {
        if (person == groups.size())
            groups.emplace_back();
        else if (person + 1 != groups.size())
            return { { -1 } };
        groups.back().push_back(dept);
    }
    for (auto& g : groups)
        std::sort(g.begin(), g.end());
    return groups;
}

class LiveMembershipsTest : public ContactsStoreTest, public testing::WithParamInterface<Case> { };

TEST_P(LiveMembershipsTest, GroupsLivePeopleInIdOrder)
{
    const Case& c = GetParam();
    const std::string path = store_->databasePath();
    std::string sql;
    for (const Row& r : c.people)
        sql += "INSERT INTO ContactTable(contacterID,corpID,actionType) VALUES('"
            + std::string(r.id) + "'," + std::to_string(r.corp) + "," + std::to_string(r.actionType)
            + ");";
    for (const Membership& m : c.memberships)
        sql += "INSERT INTO BelongTable(contacterID,corpID,belongDeptID) VALUES('"
            + std::string(m.id) + "'," + std::to_string(m.corp) + "," + std::to_string(m.dept)
            + ");";
    ASSERT_TRUE(rawExec(path, sql.empty() ? "SELECT 1" : sql));

    EXPECT_EQ(groupsOf(store_->getLiveMembershipNumbersWithCorpID("12")), c.expected);

    // The tree's read hands over the same memberships in the same order.
    std::vector<std::pair<std::uint32_t, std::int64_t>> streamed;
    bool departments = false;
    EXPECT_TRUE(store_->readDepartmentTreeWithCorpID(
        "12", [&](const JTContactsDatabase::Departments&) { departments = true; },
        [&](std::uint32_t person, std::int64_t dept) {
            EXPECT_TRUE(departments);
            streamed.emplace_back(person, dept);
        }));
    EXPECT_EQ(streamed, store_->getLiveMembershipNumbersWithCorpID("12"));
}

INSTANTIATE_TEST_SUITE_P(, LiveMembershipsTest,
    testing::Values(Case { "Nobody", {}, {}, {} },
        // Text order puts "10" before "9" and "1a" after "100".
        Case { "TextOrderNotNumberOrder",
            { { "9", 12, 0 }, { "10", 12, 1 }, { "100", 12, 0 }, { "1a", 12, 0 } },
            { { "9", 12, 90 }, { "10", 12, 100 }, { "1a", 12, 10 }, { "100", 12, 1000 } },
            { { 100 }, { 1000 }, { 10 }, { 90 } } },
        Case { "SeveralMembershipsTogether", { { "1", 12, 0 }, { "2", 12, 0 } },
            { { "2", 12, 5 }, { "1", 12, 3 }, { "2", 12, 4 }, { "1", 12, 3 }, { "2", 12, 6 } },
            { { 3, 3 }, { 4, 5, 6 } } },
        // 2 is dead, 3 has no row, 5 has no membership, 6 and 7 come after the last live one.
        Case { "DeadRowlessAndUnlistedLeftOut",
            { { "1", 12, 0 }, { "2", 12, 2 }, { "4", 12, 1 }, { "5", 12, 0 } },
            { { "1", 12, 10 }, { "2", 12, 20 }, { "3", 12, 30 }, { "4", 12, 40 }, { "4", 12, 41 },
                { "6", 12, 60 }, { "7", 12, 70 } },
            { { 10 }, { 40, 41 } } },
        Case { "OnlyLivePeopleWithoutMemberships", { { "1", 12, 0 }, { "2", 12, 0 } },
            { { "3", 12, 30 } }, {} },
        // The same ids in corp 13: its rows and memberships never count for 12.
        Case { "OtherCorpsIgnored",
            { { "1", 12, 2 }, { "1", 13, 0 }, { "2", 12, 0 }, { "2", 13, 2 }, { "3", 13, 0 } },
            { { "1", 12, 10 }, { "1", 13, 11 }, { "2", 12, 20 }, { "2", 13, 21 }, { "3", 12, 30 },
                { "3", 13, 31 } },
            { { 20 } } }),
    [](const auto& info) { return std::string(info.param.name); });

Strings indexNames(const std::string& path)
{
    return rawColumn(path,
        "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY "
        "name");
}

// A file of the schema before the covering indexes, with its rows, gains them when it opens and
// reads as before.
TEST_F(ContactsStoreTest, AnOlderFileGainsTheCoveringIndexesWhenItOpens)
{
    const Strings covering = { "BelongTable_person_corp_dept", "ContactTable_person_corp_live" };
    Strings current = indexNames(store_->databasePath());
    for (const std::string& name : covering) {
        EXPECT_NE(std::find(current.begin(), current.end(), name), current.end()) << name;
    }

    Strings older = rawColumn(store_->databasePath(),
        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT IN "
        "('BelongTable_person_corp_dept','ContactTable_person_corp_live') ORDER BY type DESC");
    auto folder = NSUtil::contactsCacheDir("42", "15");
    ASSERT_TRUE(folder);
    std::filesystem::create_directories(*folder);
    const std::string oldPath = *folder + "/UserCache.db";
    std::string script;
    for (const std::string& statement : older)
        script += statement + ";";
    script += "INSERT INTO ContactTable(contacterID,corpID,actionType,name) VALUES "
              "('8',15,0,'A'),('9',15,2,'B');"
              "INSERT INTO BelongTable(contacterID,corpID,belongDeptID) VALUES "
              "('8',15,1),('9',15,1);";
    ASSERT_TRUE(rawExec(oldPath, script));
    Strings before = indexNames(oldPath);
    ASSERT_EQ(before.size() + covering.size(), current.size());

    auto store = JTContactsDatabase::create("42", "15");
    ASSERT_TRUE(store);
    EXPECT_EQ(indexNames(oldPath), current);
    EXPECT_EQ(rawColumn(oldPath, "SELECT contacterID||name FROM ContactTable ORDER BY contacterID"),
        (Strings { "8A", "9B" }));
    EXPECT_EQ(groupsOf(store->getLiveMembershipNumbersWithCorpID("15")), (Groups { { 1 } }));
}

}  // namespace
}  // namespace contactstest
