// The corp list's model driven directly over a store of its own: department choice (direct
// members in numeric list order, the root the whole corp), searches over the whole list that
// never find a hidden number, and removal.
#include "app/UI/contacts/PXContactListModel.h"

#include "tests/app/contacts/ContactsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using contactstest::department;
using contactstest::membership;
using contactstest::person;
using Strings = std::vector<std::string>;

// Corp 12: 总部 (1) over 研发 (2) over 前端 (3), and 市场 (4) under 总部.
class PXContactListModelTest : public contactstest::ContactsStoreTest {
protected:
    void SetUp() override
    {
        ContactsStoreTest::SetUp();
        ASSERT_TRUE(store_->insertLocalDeptData(
            { department(12, 1, 0, "总部"), department(12, 2, 1, "研发"),
                department(12, 3, 2, "前端"), department(12, 4, 1, "市场") }));
        // As a download stores them: visibility, and `orgs` naming the person's departments.
        auto visible = [](std::shared_ptr<JTContacter> c, bool v) {
            c->visible = v;
            foundation::Array orgs;
            for (const auto& m : c->contacterDeptInfoArray)
                orgs.push_back(foundation::Value(std::to_string(m->belongDeptID)));
            c->orgs = foundation::Value(orgs);
            return c;
        };
        // List priorities 9 and 10 tell numeric order from text order ("10" < "9").
        ASSERT_TRUE(store_->updateLocalContactData({
            visible(person("101", 12, "Ten", "", "13900000010", { membership(12, 2, 10) }), true),
            visible(person("102", 12, "Nine", "", "13900000009", { membership(12, 2, 9) }), true),
            visible(person("103", 12, "Front", "", "13900000003", { membership(12, 3, 1) }), true),
            visible(person("104", 12, "Boss", "", "13900000001", { membership(12, 1, 100) }), true),
            // Hidden number; a member of 研发 and 市场 both.
            visible(person("105", 12, "Quiet", "", "13900000005",
                        { membership(12, 2, 20), membership(12, 4, 2) }),
                false),
            visible(
                person("106", 12, "Gone", "", "13900000006", { membership(12, 2, 1) }, 2), true),
        }));
        ASSERT_TRUE(model_.loadCorp(store_, "12", false));
    }
    Strings shownIDs()
    {
        Strings out;
        for (const auto& p : model_.shownRows())
            out.push_back(p->ID);
        return out;
    }

    PXContactListModel model_ { ContactListKind::Enterprise };
};

TEST_F(PXContactListModelTest, WholeCorpInNumericListOrderUnderTheRootName)
{
    EXPECT_EQ(model_.rootDepartmentName(), "总部");
    EXPECT_EQ(model_.rootDepartmentID(), 1);
    EXPECT_EQ(shownIDs(), (Strings { "103", "105", "102", "101", "104" }));
    for (const auto& p : model_.fullList()) {
        SCOPED_TRACE(p->ID);
        EXPECT_EQ(p->company, "总部");
        EXPECT_FALSE(p->isRelateCorp);
    }
}

TEST_F(PXContactListModelTest, DepartmentChoiceShowsItsDirectMembersInNumericOrder)
{
    struct Case {
        std::int64_t node;
        Strings shown;
    };
    for (const Case& c : std::vector<Case> {
             // 103 is only in the sub-department 前端, so 研发 leaves him out.
             { 2, { "102", "101", "105" } },
             { 3, { "103" } },
             { 4, { "105" } },
             { 99, {} },  // not a department of this corp
             { 1, { "103", "105", "102", "101", "104" } },
         }) {
        SCOPED_TRACE(c.node);
        model_.chooseDepartment(*store_, "12", c.node);
        EXPECT_EQ(shownIDs(), c.shown);
        EXPECT_FALSE(model_.isSearching());
        EXPECT_EQ(model_.numberOfRows(0), static_cast<long>(c.shown.size()));
    }
}

TEST_F(PXContactListModelTest, SearchRunsOverTheWholeCorpAndSkipsHiddenNumbers)
{
    struct Case {
        const char* text;
        Strings shown;
    };
    model_.chooseDepartment(*store_, "12", 4);
    for (const Case& c : std::vector<Case> {
             { "n", { "103", "102", "101" } },  // never narrowed by 市场
             { "139000000", { "103", "102", "101", "104" } },  // 105's number is hidden
             { "13900000005", {} }, { "Quiet", { "105" } },  // his name still finds him
             { "13900000006", {} },  // no longer live
         }) {
        SCOPED_TRACE(c.text);
        model_.applySearch(c.text);
        EXPECT_TRUE(model_.isSearching());
        EXPECT_EQ(shownIDs(), c.shown);
    }
    model_.applySearch("");
    EXPECT_FALSE(model_.isSearching());
    EXPECT_EQ(shownIDs(), (Strings { "103", "105", "102", "101", "104" }));
}

TEST_F(PXContactListModelTest, RemovedPersonLeavesTheListAndLaterSearches)
{
    model_.chooseDepartment(*store_, "12", 2);
    auto shown = model_.shownRows();
    ASSERT_EQ(shown.size(), 3u);
    model_.removePerson(shown[0]);  // 102
    EXPECT_EQ(shownIDs(), (Strings { "101", "105" }));
    model_.applySearch("Nine");
    EXPECT_TRUE(shownIDs().empty());
    model_.applySearch("");
    EXPECT_EQ(shownIDs(), (Strings { "103", "105", "101", "104" }));
}

TEST_F(PXContactListModelTest, CorpWithoutARootListsNobody)
{
    PXContactListModel other(ContactListKind::Enterprise);
    EXPECT_FALSE(other.loadCorp(store_, "77", false));
    EXPECT_EQ(other.numberOfRows(0), 0);
    EXPECT_EQ(other.rootDepartmentID(), std::nullopt);
    EXPECT_FALSE(other.loadCorp(nullptr, "12", false));
    EXPECT_EQ(other.fullCount(), 0u);
}

// Card ids are the 64-bit FNV-1a hash of the phone text: fixed across runs, equal for equal
// phones.
TEST(PXContactListModelCardTest, CardsTakeTheHashOfTheirPhoneAsID)
{
    struct Case {
        const char* phone;
        const char* id;
    };
    for (const Case& c :
        { Case { "", "14695981039346656037" }, Case { "a", "12638187200555641996" },
            Case { "13700000001", "11920977730363485425" } }) {
        SCOPED_TRACE(c.phone);
        EXPECT_EQ(PXContactUIModel::cardIDWithPhone(c.phone), c.id);
    }
    PXContactListModel cards(ContactListKind::BCard);
    PXbCardModel a, b, other;
    a.name = "孙丽";
    a.phone = "13700000001";
    b.name = "孙丽（新）";
    b.phone = "13700000001";
    other.name = "钱峰";
    other.phone = "13700000002";
    cards.applySearch("孙");
    cards.setCards({ a, b, other });
    // The search stays in force over the new cards.
    auto shown = cards.shownRows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->ID, "11920977730363485425");
    EXPECT_EQ(shown[1]->ID, shown[0]->ID);
    cards.applySearch("");
    ASSERT_EQ(cards.shownCount(), 3u);
    EXPECT_NE(cards.shownRows()[2]->ID, shown[0]->ID);
}

}  // namespace
