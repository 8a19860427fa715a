// The lean reads behind the contact selector: the listing and the search must answer what the
// record-building reads answer, with fewer columns, and each row must lead to its record.
#include "tests/app/contacts/ContactsTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

class ContactPickerRowsTest : public ContactsStoreTest {
protected:
    // Root 1 with A (2) and B (4). 3 is in A and B, listed by B (place 2 before 7); 5 is dead;
    // 6 belongs to a department nobody stored; 7 may not show his number. Corp 13 holds a
    // person 1 of its own.
    void fill()
    {
        ASSERT_TRUE(store_->insertLocalDeptData({ department(12, 1, 0, "Root"),
            department(12, 2, 1, "A"), department(12, 4, 1, "B"), department(13, 1, 0, "Other") }));
        auto hidden = person("7", 12, "Hidden", "yincang", "13900000007", { membership(12, 2, 3) });
        hidden->visible = false;
        auto shown = [](auto p) {
            p->visible = true;
            return p;
        };
        ASSERT_TRUE(store_->updateLocalContactData({
            shown(person(
                "1", 12, "张三", "zhang san", "13800000001", { membership(12, 2, 5, "lead") })),
            shown(person(
                "2", 12, "百分%之百", "baifen", "13800000002", { membership(12, 4, 1, "dev") })),
            shown(person("3", 12, "李_四", "li si", "13900000003",
                { membership(12, 2, 7, "a-duty"), membership(12, 4, 2, "b-duty") })),
            shown(person("5", 12, "Gone", "gone", "13800000005", { membership(12, 2, 0) }, 2)),
            shown(person("6", 12, "Lost", "lost", "13800000006", { membership(12, 77, 0) })),
            hidden,
        }));
        ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
            { person("1", 13, "ElsewhereOne", "zhang", "13800000091", { membership(13, 1, 0) }) },
            "13"));
    }
    static Strings fieldsOf(const std::vector<JTContactPickerRow>& rows)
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

TEST_F(ContactPickerRowsTest, ListedRowsFollowTheListingAndLeadToItsRecords)
{
    EXPECT_TRUE(store_->getContactPickerRowsWithCorpID("12").empty());
    fill();
    auto rows = store_->getContactPickerRowsWithCorpID("12");
    auto listed = store_->getAllLocalContacterWithCorpIDByPriority("12");
    ASSERT_EQ(fieldsOf(rows), fieldsOf(listed));
    EXPECT_EQ(fieldsOf(rows).size(), 4u);  // 1, 2, 3 and 7; never the dead 5 or the lost 6

    std::vector<std::int64_t> memberships;
    for (const auto& r : rows)
        memberships.push_back(r.membershipID);
    auto records = store_->getContactsWithMembershipIDs(memberships);
    ASSERT_EQ(records.size(), listed.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(listed[i]->contacterID);
        EXPECT_EQ(records[i]->contacterID, listed[i]->contacterID);
        EXPECT_EQ(records[i]->deptName, listed[i]->deptName);
        EXPECT_EQ(records[i]->duty, listed[i]->duty);
        EXPECT_EQ(records[i]->phone, listed[i]->phone);
        EXPECT_EQ(records[i]->orgIDs(), listed[i]->orgIDs());
    }
    EXPECT_EQ(records[1]->duty, "b-duty");  // 3, placed by B

    // Each row's own row of the file leads to the same person of this corp.
    std::vector<std::int64_t> rowIDs;
    for (const auto& r : rows)
        rowIDs.push_back(r.rowID);
    EXPECT_EQ(fieldsOf(store_->getContactsWithRowIDs(rowIDs)), fieldsOf(listed));
}

// Where a person's rows lie in the file changes how the listing tells people apart, never what
// it lists: each person once, placed by his first membership (in address-list order) in a
// department of this corp, exactly as the record listing does.
struct LayoutCase {
    const char* name;
    int othersBetween;  // people of another corp written between this corp's people
};

class PickerRowsLayoutTest : public ContactPickerRowsTest,
                             public testing::WithParamInterface<LayoutCase> { };

TEST_P(PickerRowsLayoutTest, EachPersonIsPlacedOnceByHisFirstMembershipInACorpDepartment)
{
    // Corp 12 has departments 1 and 2; corp 13 alone has 9. Memberships in 77 (nobody's
    // department) and in 9 (another corp's) come first in list order but place nobody.
    ASSERT_TRUE(store_->insertLocalDeptData({ department(12, 1, 0, "Root"),
        department(12, 2, 1, "A"), department(13, 9, 0, "Theirs") }));
    auto write = [&](JTContactsDatabase::Contacts people) {
        ASSERT_TRUE(store_->updateLocalContactData(people));
        JTContactsDatabase::Contacts others;
        for (int i = 0; i < GetParam().othersBetween; ++i)
            others.push_back(person("o" + std::to_string(i), 14, "Other", "other"));
        if (!others.empty()) {
            ASSERT_TRUE(store_->updateLocalContactData(others));
        }
    };
    write({ person("1", 12, "Lost First", "a", "",
        { membership(12, 77, 0, "lost"), membership(12, 2, 5, "second") }) });
    write({ person("2", 12, "Twice", "b", "",
        { membership(12, 1, 1, "root-duty"), membership(12, 2, 9, "a-duty") }) });
    write({ person("3", 12, "Theirs Only", "c", "", { membership(12, 9, 0) }) });
    write({ person("4", 12, "Theirs First", "d", "",
        { membership(12, 9, 0), membership(12, 1, 3, "root-4") }) });

    auto rows = store_->getContactPickerRowsWithCorpID("12");
    EXPECT_EQ(fieldsOf(rows), fieldsOf(store_->getAllLocalContacterWithCorpIDByPriority("12")));
    EXPECT_EQ(fieldsOf(rows), (Strings { "2/Twice/b", "4/Theirs First/d", "1/Lost First/a" }));
    std::vector<std::int64_t> memberships;
    for (const auto& r : rows)
        memberships.push_back(r.membershipID);
    Strings duties;
    for (const auto& record : store_->getContactsWithMembershipIDs(memberships))
        duties.push_back(record->duty);
    EXPECT_EQ(duties, (Strings { "root-duty", "root-4", "second" }));
}

INSTANTIATE_TEST_SUITE_P(, PickerRowsLayoutTest,
    testing::Values(LayoutCase { "RowsSideBySide", 0 }, LayoutCase { "RowsFarApart", 300 }),
    [](const auto& info) { return std::string(info.param.name); });

// Inside a caller's transaction the read takes the caller's view of the file, writes not yet
// committed included.
TEST_F(ContactPickerRowsTest, AReadInsideATransactionSeesItsWrites)
{
    fill();
    std::vector<JTContactPickerRow> inside;
    ASSERT_TRUE(store_->runInTransaction([&] {
        if (!store_->updateLocalContactData(
                { person("8", 12, "New", "new", "", { membership(12, 4, 0) }) }))
            return false;
        inside = store_->getContactPickerRowsWithCorpID("12");
        return true;
    }));
    EXPECT_EQ(fieldsOf(inside), fieldsOf(store_->getAllLocalContacterWithCorpIDByPriority("12")));
    EXPECT_EQ(fieldsOf(inside).size(), 5u);
    EXPECT_EQ(fieldsOf(store_->getContactPickerRowsWithCorpID("12")), fieldsOf(inside));
}

TEST_F(ContactPickerRowsTest, SearchFollowsTheStoreSearchAndHidesHiddenNumbers)
{
    fill();
    struct Case {
        const char* text;
        Strings ids;
    };
    for (const Case& c : std::vector<Case> {
             { "张", { "1" } },
             { "ZHANG", { "1" } },  // ASCII case ignored; corp 13's 1 is not this corp's
             { "%", { "2" } },
             { "_", { "3" } },
             { "1380000000", { "1", "2", "6" } },
             { "139", { "3" } },  // 7 may not show his number
             { "13900000007", {} },
             { "yincang", { "7" } },
             { "gone", {} },
             { "nobody", {} },
         }) {
        SCOPED_TRACE(c.text);
        auto rows = store_->searchContactPickerRows(c.text, "12");
        Strings got;
        for (const auto& r : rows) {
            got.push_back(r.contacterID);
            EXPECT_EQ(r.membershipID, 0);
        }
        EXPECT_EQ(got, c.ids);
        // The same hits and fields as the record search, less the hidden numbers.
        JTContactsDatabase::Contacts wanted;
        for (auto& p : store_->searchLocalContacter(c.text, "12")) {
            if (p->contacterID != "7" || std::string(c.text) == "yincang")
                wanted.push_back(p);
        }
        EXPECT_EQ(fieldsOf(rows), fieldsOf(wanted));
        std::vector<std::int64_t> rowIDs;
        for (const auto& r : rows)
            rowIDs.push_back(r.rowID);
        EXPECT_EQ(fieldsOf(store_->getContactsWithRowIDs(rowIDs)), fieldsOf(wanted));
    }
}

TEST_F(ContactPickerRowsTest, CorpsThatAreNotNumbersGiveNothing)
{
    fill();
    for (const char* corp : { "", "x", "12;", "55" }) {
        SCOPED_TRACE(corp);
        EXPECT_TRUE(store_->getContactPickerRowsWithCorpID(corp).empty());
        EXPECT_TRUE(store_->searchContactPickerRows("张", corp).empty());
    }
}

}  // namespace
}  // namespace contactstest
