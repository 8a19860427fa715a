// The lean reads behind the corp list and the department tree: they must answer what the
// record-building reads answer, only with fewer columns.
#include "app/contacts/internal/TextNumbering.h"
#include "tests/app/contacts/ContactsTestSupport.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

class ContactListRowsTest : public ContactsStoreTest {
protected:
    // Root 1 with A (2, child A1 = 3) and B (4); 9 is another root of the same corp; corp 13
    // holds a person of the same id. 5 is dead, 6 belongs to a department nobody stored.
    void fill()
    {
        ASSERT_TRUE(store_->insertLocalDeptData({ department(12, 1, 0, "Root"),
            department(12, 2, 1, "A"), department(12, 3, 2, "A1"), department(12, 4, 1, "B"),
            department(12, 9, 0, "Elsewhere"), department(13, 1, 0, "Other") }));
        auto one = person("1", 12, "InA", "", "1381", { membership(12, 2, 5, "lead") });
        one->shortNum = 601;
        one->visible = true;
        ASSERT_TRUE(store_->updateLocalContactData({
            one,
            person("2", 12, "InA1", "", "1382", { membership(12, 3, 1, "dev") }),
            person("3", 12, "InAandB", "", "1383",
                { membership(12, 2, 7, "a-duty"), membership(12, 4, 2, "b-duty") }),
            person("4", 12, "Outside", "", "1384", { membership(12, 9, 0) }),
            person("5", 12, "Gone", "", "1385", { membership(12, 2, 0) }, 2),
            person("6", 12, "Lost", "", "1386", { membership(12, 77, 0) }),
        }));
        ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
            { person("1", 13, "ElsewhereOne", "", "1391", { membership(13, 1, 0) }) }, "13"));
    }
    static Strings rowIDs(const std::vector<JTContactListRow>& rows)
    {
        Strings out;
        for (const auto& r : rows)
            out.push_back(r.contacterID);
        return out;
    }
};

TEST_F(ContactListRowsTest, RowsFollowTheRecordListing)
{
    fill();
    for (const char* dept : { "1", "2", "3", "4", "9", "77" }) {
        SCOPED_TRACE(dept);
        EXPECT_EQ(rowIDs(store_->getContactListRowsWithCorpID("12", dept)),
            ids(store_->getLocalContactersWithCorpID("12", dept)));
    }
    auto rows = store_->getContactListRowsWithCorpID("12", "1");
    ASSERT_EQ(rowIDs(rows), (Strings { "2", "3", "1" }));
    EXPECT_EQ(rows[2].name, "InA");
    EXPECT_EQ(rows[2].phone, "1381");
    EXPECT_EQ(rows[2].shortNum, 601);
    EXPECT_TRUE(rows[2].visible);
    EXPECT_FALSE(rows[0].visible);
}

TEST_F(ContactListRowsTest, IdsThatAreNotNumbersGiveNothing)
{
    fill();
    for (auto [corp, dept] : std::vector<std::pair<const char*, const char*>> {
             { "", "1" }, { "12", "" }, { "x", "1" }, { "12", "1;" } }) {
        SCOPED_TRACE(std::string(corp) + "/" + dept);
        EXPECT_TRUE(store_->getContactListRowsWithCorpID(corp, dept).empty());
    }
}

TEST_F(ContactListRowsTest, RecordsOfRowsCarryTheirOwnMembership)
{
    fill();
    auto rows = store_->getContactListRowsWithCorpID("12", "1");
    ASSERT_EQ(rows.size(), 3u);
    // Asked in another order than listed, with an id of no membership in between.
    auto records = store_->getContactsWithMembershipIDs(
        { rows[2].membershipID, 999999, rows[1].membershipID, rows[0].membershipID });
    ASSERT_EQ(ids(records), (Strings { "1", "3", "2" }));
    auto listed = store_->getLocalContactersWithCorpID("12", "1");
    std::map<std::string, std::shared_ptr<JTContacter>> byID;
    for (const auto& c : listed)
        byID[c->contacterID] = c;
    for (const auto& r : records) {
        SCOPED_TRACE(r->contacterID);
        const auto& l = byID.at(r->contacterID);
        EXPECT_EQ(r->corpID, 12);
        EXPECT_EQ(r->deptName, l->deptName);
        EXPECT_EQ(r->duty, l->duty);
        EXPECT_EQ(r->orgIDs(), l->orgIDs());
        EXPECT_EQ(r->phone, l->phone);
    }
    // 3 is listed by his membership of B (list place 2 before 7).
    EXPECT_EQ(records[1]->duty, "b-duty");
    EXPECT_EQ(records[1]->deptName, "B");

    // A person deleted after the list was read is left out.
    ASSERT_TRUE(store_->deleteItemLocalContactData("3"));
    EXPECT_EQ(
        ids(store_->getContactsWithMembershipIDs({ rows[2].membershipID, rows[1].membershipID })),
        Strings { "1" });
    EXPECT_TRUE(store_->getContactsWithMembershipIDs({}).empty());
}

TEST_F(ContactListRowsTest, NumberedMembershipsMatchTheNamedOnes)
{
    fill();
    auto named = store_->getLiveMembershipsWithCorpID("12");
    auto numbered = store_->getLiveMembershipNumbersWithCorpID("12");
    ASSERT_EQ(numbered.size(), named.size());
    // The same memberships; one number per person, one person per number, dense from 0.
    std::map<std::string, std::uint32_t> numberOf;
    std::set<std::uint32_t> numbers;
    for (std::size_t i = 0; i < named.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(numbered[i].second, named[i].second);
        auto [it, fresh] = numberOf.try_emplace(named[i].first, numbered[i].first);
        EXPECT_EQ(it->second, numbered[i].first);
        if (fresh) {
            EXPECT_TRUE(numbers.insert(numbered[i].first).second);
        }
    }
    EXPECT_EQ(numberOf.size(), 5u);  // 1, 2, 3, 4 and 6; never the dead 5
    EXPECT_EQ(*numbers.rbegin(), 4u);
    EXPECT_TRUE(store_->getLiveMembershipNumbersWithCorpID("x").empty());
    EXPECT_TRUE(store_->getLiveMembershipNumbersWithCorpID("55").empty());
}

class MemberListRowsTest : public ContactsStoreTest {
protected:
    // Person 7 is met first in the related corp 13 and later in the own corp 12 under another
    // name; 1 is in both the other way round; 5 is dead; 8 lives only in corp 13.
    void fill()
    {
        ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
            { person("7", 13, "SevenThere", "SevenThere", "1397") }, "13"));
        auto one = person("1", 12, "One", "One", "1381");
        one->avatarUpdateTime = 77;
        one->orgs = foundation::Value("2,4");
        ASSERT_TRUE(store_->updateLocalContactData({
            one,
            person("2", 12, "Two", "", "1382"),
            person("5", 12, "Gone", "Gone", "1385", {}, 2),
            person("7", 12, "SevenHere", "SevenHere", "1387"),
        }));
        ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
            { person("1", 13, "OneThere", "OneThere", "1391"),
                person("8", 13, "Eight", "Eight", "1398") },
            "13"));
    }
    static Strings fieldsOf(const std::vector<JTMemberListRow>& rows)
    {
        Strings out;
        for (const auto& r : rows)
            out.push_back(r.contacterID + "/" + r.name + "/" + r.pinYin);
        return out;
    }
    static Strings fieldsOf(const JTContactsDatabase::Contacts& contacts)
    {
        Strings out;
        for (const auto& c : contacts)
            out.push_back(c->contacterID + "/" + c->name + "/" + c->pinYin);
        return out;
    }
};

TEST_F(MemberListRowsTest, RowsFollowTheFullListing)
{
    EXPECT_TRUE(store_->getAllLocalMemberRows().empty());
    fill();
    auto rows = store_->getAllLocalMemberRows();
    EXPECT_EQ(fieldsOf(rows), fieldsOf(store_->getAllLocalContacter()));
    // 7 keeps the place of his first row and shows the own corp's.
    EXPECT_EQ(fieldsOf(rows),
        (Strings { "7/SevenHere/SevenHere", "1/One/One", "2/Two/", "8/Eight/Eight" }));
}

TEST_F(MemberListRowsTest, RecordsOfRowsAreTheListedRecords)
{
    fill();
    auto rows = store_->getAllLocalMemberRows();
    ASSERT_EQ(rows.size(), 4u);
    // Asked in another order than listed, with a row id of nobody in between.
    auto records = store_->getContactsWithRowIDs(
        { rows[3].rowID, rows[1].rowID, 999999, rows[0].rowID, rows[2].rowID });
    ASSERT_EQ(ids(records), (Strings { "8", "1", "7", "2" }));
    std::map<std::string, std::shared_ptr<JTContacter>> listed;
    for (const auto& c : store_->getAllLocalContacter())
        listed[c->contacterID] = c;
    for (const auto& r : records) {
        SCOPED_TRACE(r->contacterID);
        const auto& l = listed.at(r->contacterID);
        EXPECT_EQ(r->corpID, l->corpID);
        EXPECT_EQ(r->name, l->name);
        EXPECT_EQ(r->phone, l->phone);
        EXPECT_EQ(r->avatarUpdateTime, l->avatarUpdateTime);
        EXPECT_EQ(r->orgIDs(), l->orgIDs());
    }
    EXPECT_EQ(records[1]->orgIDs(), (Strings { "2", "4" }));
    EXPECT_EQ(records[2]->corpID, 12);

    // A person deleted after the list was read is left out.
    ASSERT_TRUE(store_->deleteItemLocalContactData("1"));
    EXPECT_EQ(
        ids(store_->getContactsWithRowIDs({ rows[1].rowID, rows[2].rowID })), Strings { "2" });
    EXPECT_TRUE(store_->getContactsWithRowIDs({}).empty());
}

TEST(TextNumberingTest, NumbersStayThroughGrowth)
{
    contacts::internal::TextNumbering numbering;
    for (int i = 0; i < 5000; ++i) {
        auto [n, fresh] = numbering.insert("id" + std::to_string(i));
        ASSERT_TRUE(fresh);
        ASSERT_EQ(n, static_cast<std::uint32_t>(i));
    }
    for (int i = 0; i < 5000; i += 7) {
        auto [n, fresh] = numbering.insert("id" + std::to_string(i));
        EXPECT_FALSE(fresh);
        EXPECT_EQ(n, static_cast<std::uint32_t>(i));
        EXPECT_EQ(numbering.find("id" + std::to_string(i)), static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(numbering.find("id5000"), std::nullopt);
    EXPECT_EQ(numbering.find(""), std::nullopt);
    EXPECT_EQ(numbering.insert("").first, 5000u);
    EXPECT_EQ(numbering.size(), 5001u);
}

}  // namespace
}  // namespace contactstest
