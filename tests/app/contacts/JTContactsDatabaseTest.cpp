/*
 * Exercises the contact store against real database files, from opening through writing, listing,
 * searching and removing to related corps and avatar pictures. Most tests write a few records
 * through the public calls and read them back the same way; where the public reads would hide a
 * detail, raw SQL looks at the tables. Corp 12 of user 42 is the store's own corp, and rows of
 * other corps such as 99 are put beside it to show that a call keeps them apart. In the records,
 * action types 2 and 3 mark people whom listings and member counts leave out.
 */
#include "app/contacts/JTContactsDatabase.h"

#include "app/api/JTPlatformAPI.h"
#include "platform/foundation/DiskCache.h"
#include "tests/app/contacts/ContactsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

// Opening ------------------------------------------------------------------------------------

TEST_F(ContactsStoreTest, FirstOpeningMakesTheFileAndTablesInTheUsersCorpFolder)
{
    // Climbs from the file upwards, so the layout checked is 42/12/ContactsCache/UserCache.db.
    std::filesystem::path path = store_->databasePath();
    EXPECT_EQ(path.filename(), "UserCache.db");
    EXPECT_EQ(path.parent_path().filename(), "ContactsCache");
    EXPECT_EQ(path.parent_path().parent_path().filename(), "12");
    EXPECT_EQ(path.parent_path().parent_path().parent_path().filename(), "42");
    EXPECT_EQ(rawColumn(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
        (Strings {
            "BelongTable", "ContactTable", "ContactUrlTable", "DeptTable", "RelateCorpTable" }));
    // Not sorted, unlike the table names above: the expected list follows the order in which the
    // columns are declared, so moving a column fails here too.
    EXPECT_EQ(rawColumn(path, "SELECT name FROM pragma_table_info('ContactTable')"),
        (Strings { "contacterID", "corpID", "actionType", "shortNum", "avatarUpdateTime",
            "avatarLastTime", "email", "name", "phone", "pinYin", "shortPinYin", "orgs",
            "signature", "fixedPhone", "alterPhone", "visible", "contactUrl" }));
}

TEST_F(ContactsStoreTest, RefusesIdsThatAreNotPlainIds)
{
    struct Case {
        const char* user;
        const char* corp;
    };
    // The first three pairs have a bad user id (path parts or nothing), the other five a bad corp
    // id: zero, empty, letters, negative and a slash. Both ids become folder names, so such a pair
    // must give no store at all.
    for (const Case& c :
        { Case { "../x", "12" }, Case { "a/b", "12" }, Case { "", "12" }, Case { "42", "0" },
            Case { "42", "" }, Case { "42", "abc" }, Case { "42", "-3" }, Case { "42", "1/2" } }) {
        SCOPED_TRACE(std::string(c.user) + " " + c.corp);
        EXPECT_EQ(JTContactsDatabase::create(c.user, c.corp), nullptr);
    }
    // Corp ids are numbers: "012" is corp 12, so it is the same file.
    auto same = JTContactsDatabase::create("42", "012");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->databasePath(), store_->databasePath());
}

TEST_F(ContactsStoreTest, StoreKeepsTheCorpItWasMadeFor)
{
    ASSERT_TRUE(store_->insertItemLocalContactData(person("7", 12, "Zhang")));
    // From here the current user is in corp 13, while store_ still belongs to corp 12.
    JTCurrentUserProvider::install(std::make_shared<FixedUser>("42", "13"));
    // A write after the corp switch still lands in corp 12's file.
    ASSERT_TRUE(store_->insertItemLocalContactData(person("8", 0, "Li")));
    // Person 8 was written with corp 0, yet he must be listed under 12: a record without a corp
    // takes the store's, not the current user's.
    EXPECT_EQ(ids(store_->getAllLocalContacterWithCorpID("12")), (Strings { "7", "8" }));

    // Without arguments the ids come from the current user, now 42 in corp 13, so this opens
    // another file, which has nobody in it yet.
    auto next = JTContactsDatabase::create();
    ASSERT_TRUE(next);
    EXPECT_NE(next->databasePath(), store_->databasePath());
    EXPECT_TRUE(next->getAllLocalContacter().empty());
}

// Writing and reading people -------------------------------------------------------------------

TEST_F(ContactsStoreTest, ContactRoundTripsWithDerivedColumns)
{
    // The record sets neither a short pinyin nor a signature. The write must derive ZS from
    // ZhangSan, and the read must give the placeholder text for the signature.
    auto c = person("7", 12, "张三", "ZhangSan", "13800001111", { membership(12, 5, 3, "经理") });
    c->email = "z@example.com";
    foundation::Array orgs { foundation::Value("12"), foundation::Value("15") };
    c->orgs = foundation::Value(orgs);
    c->avatarUpdateTime = 77;
    c->visible = true;
    ASSERT_TRUE(store_->updateLocalContactData({ c }));

    auto back = store_->getLocalContacterWithContactID("7");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "张三");
    EXPECT_EQ(back->shortPinYin, "ZS");
    EXPECT_EQ(back->signature, JTContactsDatabase::kUnsetSignature);
    // The array 12 and 15 is stored as one comma-separated text, and orgIDs splits that text
    // again. Code that reads orgs after a round trip meets a text here, not the array that was
    // written.
    EXPECT_EQ(back->orgs.string(), "12,15");
    EXPECT_EQ(back->orgIDs(), (Strings { "12", "15" }));
    EXPECT_EQ(back->avatarUpdateTime, 77);
    EXPECT_TRUE(back->visible);
    EXPECT_EQ(back->corpID, 12);
    auto infos = store_->getBelongDeptIDsWithContactID("7");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->belongDeptID, 5);
    EXPECT_EQ(infos[0]->duty, "经理");
    EXPECT_EQ(infos[0]->listPriority, 3);
}

TEST_F(ContactsStoreTest, UpsertKeepsStoredValuesTheRecordDoesNotCarry)
{
    auto c = person("7", 12, "Zhang", "ZhangSan", "1");
    c->email = "z@example.com";
    c->fixedPhone = "010";
    c->orgs = foundation::Value("5");
    ASSERT_TRUE(store_->updateLocalContactData({ c }));

    // A later record without e-mail, desk phone and orgs, and with a pinyin that is not ASCII.
    auto later = person("7", 12, "Zhang2", "Zhāng", "2");
    // Name and phone are carried and must be replaced; the missing fields must not blank what is
    // stored. Since Zhāng is not ASCII it must not supply a new short form, so the ZS taken from
    // ZhangSan stays searchable.
    ASSERT_TRUE(store_->updateLocalContactData({ later }));

    auto back = store_->getLocalContacterWithContactID("7");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Zhang2");
    EXPECT_EQ(back->phone, "2");
    EXPECT_EQ(back->email, "z@example.com");
    EXPECT_EQ(back->fixedPhone, "010");
    EXPECT_EQ(back->orgs.string(), "5");
    EXPECT_EQ(back->shortPinYin, "ZS");
}

TEST_F(ContactsStoreTest, UpsertReplacesOnlyTheMembershipsOfTheContactsCorp)
{
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("7", 12, "Zhang", "", "", { membership(12, 5, 1), membership(12, 6, 2) }) }));
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("7", 0, "Zhang", "", "", { membership(99, 50, 1) }) }, "99"));
    // Corp 12 held departments 5 and 6 and corp 99 held 50. This write carries only department 8
    // for corp 12, so 5 and 6 go, 8 comes in and 99:50 stays. A replacement by person alone,
    // without the corp, would lose 99:50 as well.
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("7", 12, "Zhang", "", "", { membership(12, 8, 1) }) }));

    EXPECT_EQ(
        rawColumn(store_->databasePath(),
            "SELECT corpID||':'||belongDeptID FROM BelongTable ORDER BY corpID, belongDeptID"),
        (Strings { "12:8", "99:50" }));
}

TEST_F(ContactsStoreTest, RelatedCorpDownloadAndDeletionLeaveTheOwnCorpIntact)
{
    ASSERT_TRUE(store_->insertLocalDeptData({ department(12, 5, 0, "总部") }));
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("7", 12, "Zhang", "", "1", { membership(12, 5, 1, "经理") }) }));

    // The same person in related corp 99, then removed there by a download's delete list.
    auto related = person("7", 0, "Zhang (99)", "", "1", { membership(99, 50, 1) });
    // The record comes in with corp 0 and leaves with 99, as the next check shows. The deletion
    // further down is given this same object, so the corp set here tells it whose row to remove.
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData({ related }, "99"));
    EXPECT_EQ(related->corpID, 99);
    EXPECT_EQ(ids(store_->getAllLocalContacterWithCorpIDByPriority("12")), Strings { "7" });
    // The file now holds two rows for person 7, one per corp. A look-up by id alone must answer
    // the own corp's row, not "Zhang (99)".
    EXPECT_EQ(store_->getLocalContacterWithContactID("7")->name, "Zhang");

    ASSERT_TRUE(store_->deleteContacts({ related }));
    EXPECT_EQ(ids(store_->getAllLocalContacterWithCorpIDByPriority("12")), Strings { "7" });

    // Written again because the deletion above took the related row away; deleteCorp needs a
    // person, a membership and a corp record of 99 to remove.
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData({ related }, "99"));
    ASSERT_TRUE(store_->insertRelateCorpListsWithCorpArr({ { 99, "Related", 0 } }, "12"));
    ASSERT_TRUE(store_->deleteCorp("99"));
    auto own = store_->getAllLocalContacterWithCorpIDByPriority("12");
    ASSERT_EQ(own.size(), 1u);
    // The duty comes from the membership and the department name from the department, so these two
    // checks show that corp 12's rows in both tables outlived the removal of corp 99.
    EXPECT_EQ(own[0]->duty, "经理");
    EXPECT_EQ(own[0]->deptName, "总部");
    EXPECT_TRUE(store_->getAllLocalContacterWithCorpID("99").empty());
    EXPECT_EQ(count("SELECT count(*) FROM BelongTable WHERE corpID=99"), "0");
    EXPECT_TRUE(store_->getHadDownloadRelateCorpsWithCorpID("12").empty());
}

TEST_F(ContactsStoreTest, AddressListOrderIsNumericAndEachPersonIsListedOnce)
{
    ASSERT_TRUE(
        store_->insertLocalDeptData({ department(12, 5, 0, "A"), department(12, 6, 0, "B") }));
    // Places 10 and 9 tell numbers from text: as text "10" sorts before "9", and person 1 would
    // precede person 2. Person 3 has places 10 and 2 and must be listed once, by the 2, with that
    // membership's duty and department. Person 4 has the lowest place, 1, but his action type 2
    // keeps him out.
    ASSERT_TRUE(store_->updateLocalContactData({
        person("1", 12, "Ten", "", "", { membership(12, 5, 10, "ten") }),
        person("2", 12, "Nine", "", "", { membership(12, 5, 9, "nine") }),
        person(
            "3", 12, "Two", "", "", { membership(12, 6, 10, "b10"), membership(12, 5, 2, "a2") }),
        person("4", 12, "Gone", "", "", { membership(12, 5, 1) }, 2),
    }));
    auto list = store_->getAllLocalContacterWithCorpIDByPriority("12");
    EXPECT_EQ(ids(list), (Strings { "3", "2", "1" }));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->duty, "a2");
    EXPECT_EQ(list[0]->deptName, "A");
}

TEST_F(ContactsStoreTest, ListingsIgnoreMembershipsAndDepartmentsOfOtherCorps)
{
    // Department 5 exists in both corps with different names; only corp 12's may label.
    ASSERT_TRUE(
        store_->insertLocalDeptData({ department(3, 5, 0, "Other"), department(12, 5, 0, "Own") }));
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("1", 12, "A", "", "", { membership(12, 5, 3, "own") }) }));
    // Corp 3's membership has place 1, ahead of the own one at place 3, and names the same
    // department number. If the listing matched on the department id alone, this row would win and
    // show "other" and "Other".
    ASSERT_TRUE(store_->insertLocalBelongData({ membership(3, 5, 1, "other") }, "1"));
    auto list = store_->getAllLocalContacterWithCorpIDByPriority("12");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->duty, "own");
    EXPECT_EQ(list[0]->deptName, "Own");
}

TEST_F(ContactsStoreTest, CorpListingCarriesTheMembershipsOfThatCorp)
{
    auto both = person(
        "1", 12, "A", "", "", { membership(12, 5, 3, "lead"), membership(12, 6, 1, "member") });
    // Department 9 has no membership behind it. It tells stored orgs from orgs rebuilt out of the
    // memberships, which would give just 5 and 6.
    foundation::Array stored { foundation::Value("5"), foundation::Value("6"),
        foundation::Value("9") };
    both->orgs = foundation::Value(stored);
    auto noOrgs = person("2", 12, "B", "", "", { membership(12, 6, 2, "clerk") });
    auto none = person("3", 12, "C");
    ASSERT_TRUE(store_->updateLocalContactData({ both, noOrgs, none }));
    // The same person in a related corp: that corp's memberships stay out of corp 12's listing.
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("1", 0, "A", "", "", { membership(99, 50, 1, "other") }) }, "99"));

    auto list = store_->getAllLocalContacterWithCorpID("12");
    ASSERT_EQ(ids(list), (Strings { "1", "2", "3" }));
    // What the listing must give for one person; the entries below stand in the order of the ids
    // just asserted, which the loop relies on to pair them by index. Person 3 has neither orgs nor
    // memberships, and his orgs read as an array with one empty text, not as an empty array.
    struct Expected {
        Strings memberships;  // corp:dept:duty, row order
        Strings orgs;
    };
    const Expected expected[] = {
        { { "12:5:lead", "12:6:member" }, { "5", "6", "9" } },  // stored orgs kept
        { { "12:6:clerk" }, { "6" } },  // none stored: the memberships' departments
        { {}, { "" } },  // nothing to fill from
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i]->contacterID);
        Strings memberships;
        for (const auto& info : list[i]->contacterDeptInfoArray)
            memberships.push_back(std::to_string(info->corpID) + ":"
                + std::to_string(info->belongDeptID) + ":" + info->duty);
        EXPECT_EQ(memberships, expected[i].memberships);
        Strings orgs;
        for (const auto& org : list[i]->orgs.array())
            orgs.push_back(org.string());
        EXPECT_EQ(orgs, expected[i].orgs);
    }
    auto related = store_->getAllLocalContacterWithCorpID("99");
    ASSERT_EQ(related.size(), 1u);
    ASSERT_EQ(related[0]->contacterDeptInfoArray.size(), 1u);
    EXPECT_EQ(related[0]->contacterDeptInfoArray[0]->duty, "other");
}

TEST_F(ContactsStoreTest, PhoneAndMailLookUpsAnswerALiveMatch)
{
    // Both people share the phone and the mail address, but person 2 has action type 2. The
    // look-ups must pass over him and answer person 1.
    auto earlier = person("1", 12, "A", "", "555");
    earlier->email = "a@x";
    auto later = person("2", 12, "B", "", "555", {}, 2);
    later->email = "a@x";
    ASSERT_TRUE(store_->updateLocalContactData({ earlier, later }));
    auto byPhone = store_->getLocalContacterWithPhoneNum("555");
    ASSERT_TRUE(byPhone);
    EXPECT_EQ(byPhone->contacterID, "1");
    auto byMail = store_->getLocalContacterWithEmail("a@x");
    ASSERT_TRUE(byMail);
    EXPECT_EQ(byMail->contacterID, "1");
    EXPECT_EQ(store_->getLocalContacterWithPhoneNum("556"), nullptr);
    // The look-up by id answers whatever the action type.
    EXPECT_EQ(store_->getLocalContacterWithContactID("2")->actionType, 2);
    EXPECT_EQ(ids(store_->getAllLocalContacter()), Strings { "1" });
}

// Search --------------------------------------------------------------------------------------

TEST_F(ContactsStoreTest, SearchMatchesTextLiterally)
{
    ASSERT_TRUE(store_->updateLocalContactData({
        person("1", 12, "张三", "ZhangSan", "13800001111"),
        person("2", 12, "100% Li", "Li", "200"),
        person("3", 12, "O'Neil", "ONeil", "300"),
        person("4", 12, "a_b", "AB", "400"),
        person("5", 12, "Deleted Zhang", "ZhangSi", "13", {}, 2),
    }));
    // Corp 123 contains the digits 12, so a corp filter that compared text by containment would
    // let person 9 into corp 12's results.
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("9", 0, "Zhang 123", "ZhangWu", "") }, "123"));
    struct Case {
        const char* text;
        Strings whole;  // every corp
        Strings corp12;
    };
    // The text is matched as typed. In a LIKE pattern % and _ are wildcards and would match nearly
    // everybody if not escaped, and a bare quote would end an SQL literal. "zs" is found through
    // the short pinyin; person 5 would match "zs", "13" and "zhang" too, but his action type 2
    // leaves him out.
    for (const Case& c : {
             Case { "zs", { "1" }, { "1" } },
             Case { "13", { "1" }, { "1" } },
             Case { "zhang", { "1", "9" }, { "1" } },
             Case { "%", { "2" }, { "2" } },
             Case { "_", { "4" }, { "4" } },
             Case { "'", { "3" }, { "3" } },
             Case { "张", { "1" }, { "1" } },
             Case { "nobody", {}, {} },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ids(store_->searchLocalContacter(c.text)), c.whole);
        // Corp 12 is compared as a number: corp 123 does not contain it.
        EXPECT_EQ(ids(store_->searchLocalContacter(c.text, "12")), c.corp12);
    }
}

TEST_F(ContactsStoreTest, MailRecipientSearchFindsColleaguesWithAnEmail)
{
    // Sets the address on the record it is given and hands the same record back, so that it can be
    // used inside the list below.
    auto withMail = [](std::shared_ptr<JTContacter> c, std::string email) {
        c->email = std::move(email);
        return c;
    };
    ASSERT_TRUE(store_->updateLocalContactData({
        withMail(person("1", 12, "张三", "ZhangSan", "13800001111"), "zs@orbalt.test"),
        withMail(person("2", 12, "100% Li", "Li", "200"), "li@orbalt.test"),
        withMail(person("3", 12, "a_b", "AB", "400"), "ab@orbalt.test"),
        person("4", 12, "Zhang NoMail", "ZhangLiu", "13900002222"),
        withMail(person("5", 12, "Deleted Zhang", "ZhangSi", "13", {}, 2), "zsi@orbalt.test"),
        withMail(person("6", 12, "Wang", "Wang", "600"), "x_y%z@orbalt.test"),
    }));
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { withMail(person("9", 0, "Zhang 123", "ZhangWu", ""), "zw@orbalt.test") }, "123"));
    struct Case {
        const char* text;
        Strings found;
    };
    // Name, pinyin, initials and e-mail are all searched, so "%" finds person 2 by his name and
    // person 6 by his address, and "_" finds 3 and 6 in the same way. "x_y%" holds both wildcard
    // characters and must match only the address that contains them literally.
    for (const Case& c : {
             Case { "zhang", { "1" } },  // no e-mail, deleted and another corp's are left out
             Case { "zs", { "1" } },  // initials
             Case { "张", { "1" } },
             Case { "LI@ORBALT", { "2" } },  // e-mail, ASCII without regard to case
             Case { "%", { "2", "6" } },
             Case { "_", { "3", "6" } },
             Case { "x_y%", { "6" } },
             Case { "138", {} },  // the phone is no mail recipient's key
             Case { "orbalt.test", { "1", "2", "3", "6" } },
             Case { "nobody", {} },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ids(store_->searchLocalContacterWithEmail(c.text, "12")), c.found);
    }
    // A corp that is not a number gives an empty result, not a search over all corps.
    EXPECT_TRUE(store_->searchLocalContacterWithEmail("zhang", "abc").empty());
    // The third argument caps the number of hits: "orbalt" matches 1, 2, 3 and 6, and a cap of 2
    // keeps the first two.
    EXPECT_EQ(
        ids(store_->searchLocalContacterWithEmail("orbalt", "12", 2)), (Strings { "1", "2" }));
}

TEST_F(ContactsStoreTest, MailRecipientSearchStopsAtTwenty)
{
    JTContactsDatabase::Contacts many;
    // Ids 100 to 124 all match "colleague". With no cap given, the search must stop after twenty,
    // which leaves 100 to 119 in order.
    for (int i = 0; i < 25; ++i) {
        auto c = person(std::to_string(100 + i), 12, "Colleague " + std::to_string(i));
        c->email = "c" + std::to_string(i) + "@orbalt.test";
        many.push_back(c);
    }
    ASSERT_TRUE(store_->updateLocalContactData(many));
    auto found = store_->searchLocalContacterWithEmail("colleague", "12");
    ASSERT_EQ(found.size(), 20u);
    EXPECT_EQ(found.front()->contacterID, "100");
    EXPECT_EQ(found.back()->contacterID, "119");
}

// Departments ---------------------------------------------------------------------------------

TEST_F(ContactsStoreTest, DepartmentListingCoversTheSubtreeOnce)
{
    ASSERT_TRUE(store_->insertLocalDeptData(
        { department(12, 1, 0, "Root"), department(12, 2, 1, "A"), department(12, 3, 2, "A1"),
            department(12, 4, 1, "B"), department(12, 9, 0, "Elsewhere") }));
    // Person 3 is in departments 2 and 4, both below department 1, so a plain join would list him
    // twice. His place in the subtree is the lower one, 2, which puts him between person 2 at
    // place 1 and person 1 at place 5. Person 4 has place 0 but sits in department 9, outside the
    // subtree.
    ASSERT_TRUE(store_->updateLocalContactData({
        person("1", 12, "InA", "", "", { membership(12, 2, 5) }),
        person("2", 12, "InA1", "", "", { membership(12, 3, 1) }),
        person("3", 12, "InAandB", "", "", { membership(12, 2, 7), membership(12, 4, 2) }),
        person("4", 12, "Outside", "", "", { membership(12, 9, 0) }),
    }));
    // The walk goes down through all levels, so 3 is found by way of 2. The department it starts
    // from is not part of the answer.
    EXPECT_EQ(store_->getChildDepartIDsWithDepartID("1"), (Strings { "2", "3", "4" }));
    EXPECT_EQ(ids(store_->getLocalContactersWithCorpID("12", "1")), (Strings { "2", "3", "1" }));
    // Departments 1 and 9 both have parent 0; the answer must be 1.
    auto root = store_->getRootDeptWithCorpID("12");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->deptID, 1);
    EXPECT_EQ(store_->deptNumWithCorpID("12"), 5);
    // An empty corp id answers the largest 64-bit value, while a corp without departments answers
    // 0. A caller that compares counts must keep the two apart.
    EXPECT_EQ(store_->deptNumWithCorpID(""), INT64_MAX);
    EXPECT_EQ(store_->deptNumWithCorpID("77"), 0);
    EXPECT_EQ(store_->getRootDeptWithCorpID("77"), nullptr);
}

TEST_F(ContactsStoreTest, DepartmentWalkEndsOnACycle)
{
    // 2 -> 3 -> 2: inconsistent data must not make the walk endless.
    ASSERT_TRUE(store_->insertLocalDeptData(
        { department(12, 2, 3, "A"), department(12, 3, 2, "B"), department(12, 4, 3, "C") }));
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("1", 12, "InB", "", "", { membership(12, 3, 1) }) }));
    // From 2 the walk reaches 3, whose children are 2 and 4. Department 2 was the start and is not
    // taken again, so the walk ends with 3 and 4, and person 1 in department 3 is listed once.
    EXPECT_EQ(store_->getChildDepartIDsWithDepartID("2"), (Strings { "3", "4" }));
    EXPECT_EQ(ids(store_->getLocalContactersWithCorpID("12", "2")), Strings { "1" });
}

TEST_F(ContactsStoreTest, DepartmentMembersAreLiveAndListedOnce)
{
    // Person 1 has two memberships in the same department with different duties, which makes two
    // matching rows for one person. No department is stored in this test: the members are found
    // from the memberships alone.
    ASSERT_TRUE(store_->updateLocalContactData({
        person("1", 12, "Twice", "", "", { membership(12, 5, 1, "x"), membership(12, 5, 2, "y") }),
        person("2", 12, "Gone", "", "", { membership(12, 5, 3) }, 2),
        person("3", 12, "Once", "", "", { membership(12, 5, 4) }),
    }));
    EXPECT_EQ(ids(store_->getLocalContactsWithDeptID(5)), (Strings { "1", "3" }));
}

TEST_F(ContactsStoreTest, DisplayNamesFollowTheIdsGiven)
{
    ASSERT_TRUE(store_->updateLocalContactData({ person("1", 12, "Zhang"), person("2", 12, "") }));
    // The answer has one name per id, in the order given and not in the order stored. A stored but
    // blank name (2) and an id nobody has (404) both give the placeholder, so positions still line
    // up with the ids.
    EXPECT_EQ(store_->getContactsName({ "2", "1", "404" }),
        (Strings { "未知成员", "Zhang", "未知成员" }));
    EXPECT_TRUE(store_->getContactsName({}).empty());
}

// Removal -------------------------------------------------------------------------------------

TEST_F(ContactsStoreTest, RemovingAMemberRemovesHisMembershipsOfTheCorp)
{
    ASSERT_TRUE(
        store_->updateLocalContactData({ person("1", 12, "A", "", "", { membership(12, 5, 1) }) }));
    // Gives the person a second membership, in corp 99. Removing him from the store's corp must
    // take the one in 12 and leave this one, which the raw query at the end looks for.
    ASSERT_TRUE(store_->insertLocalBelongData({ membership(99, 50, 1) }, "1"));
    ASSERT_TRUE(store_->deleteItemLocalContactData("1"));
    EXPECT_EQ(store_->getLocalContacterWithContactID("1"), nullptr);
    EXPECT_EQ(
        rawColumn(store_->databasePath(), "SELECT corpID FROM BelongTable"), Strings { "99" });
}

TEST_F(ContactsStoreTest, PerCorpWipesTouchOnlyThatCorp)
{
    ASSERT_TRUE(
        store_->updateLocalContactData({ person("1", 12, "A", "", "", { membership(12, 5, 1) }) }));
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("2", 0, "B", "", "", { membership(99, 6, 1) }) }, "99"));
    ASSERT_TRUE(
        store_->insertLocalDeptData({ department(12, 5, 0, "A"), department(99, 6, 0, "B") }));
    EXPECT_TRUE(store_->deleteContactTableDataWithCorpID("99"));
    EXPECT_TRUE(store_->deleteBelongTableDataWithCorpID("99"));
    EXPECT_TRUE(store_->deleteDeptsWithCorpID("99"));
    // The corp must be a number, and anything else is refused with false. Read as part of the SQL
    // condition, this text would match all rows and empty the table; the counts below show that
    // corp 12's department is still there.
    EXPECT_FALSE(store_->deleteDeptsWithCorpID("1 or 1=1"));
    EXPECT_EQ(count("SELECT count(*) FROM ContactTable"), "1");
    EXPECT_EQ(count("SELECT count(*) FROM BelongTable"), "1");
    EXPECT_EQ(count("SELECT count(*) FROM DeptTable"), "1");
}

// Related corps and avatar links ---------------------------------------------------------------

TEST_F(ContactsStoreTest, RelatedCorpRecords)
{
    ASSERT_TRUE(store_->insertRelateCorpListsWithCorpArr({ { 99, "First", 0 } }, "12"));
    // The same related corp recorded again replaces the name and does not add a second record,
    // hence one corp called "Second" below.
    ASSERT_TRUE(store_->insertRelateCorpListsWithCorpArr({ { 99, "Second", 0 } }, "12"));
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("1", 0, "A"), person("2", 0, "B"), person("3", 0, "C"),
            person("4", 0, "D", "", "", {}, 3) },
        "99"));
    auto corps = store_->getHadDownloadRelateCorpsWithCorpID("12");
    ASSERT_EQ(corps.size(), 1u);
    EXPECT_EQ(corps[0].id, 99);
    EXPECT_EQ(corps[0].name, "Second");
    // Four people were written for corp 99, but person 4 has action type 3 and is not counted.
    EXPECT_EQ(corps[0].corpMembersNum, 3);

    // The record stays in the table when its state is cleared: setting the state again brings the
    // corp back without another insert. The last check shows that the record belongs to corp 12's
    // list and not to 13's.
    ASSERT_TRUE(store_->setRelateCorpIsDownloadStateWithRelateCorpID(99, false));
    EXPECT_TRUE(store_->getHadDownloadRelateCorpsWithCorpID("12").empty());
    ASSERT_TRUE(store_->setRelateCorpIsDownloadStateWithRelateCorpID(99, true));
    EXPECT_EQ(store_->getHadDownloadRelateCorpsWithCorpID("12").size(), 1u);
    EXPECT_TRUE(store_->getHadDownloadRelateCorpsWithCorpID("13").empty());
}

TEST_F(ContactsStoreTest, AvatarLinksAreReplacedAsAWhole)
{
    ASSERT_TRUE(
        store_->updateLocalContactsUrlData({ { "1", "u1" }, { "2", "u2" }, { "3", "u3" } }, "12"));
    // The new list takes the place of the whole old one, so 1, 2 and 3 are gone, although nothing
    // deleted them by name.
    ASSERT_TRUE(store_->updateLocalContactsUrlData({ { "4", "u4" }, { "5", "u5" } }, "12"));
    EXPECT_EQ(store_->getAllLocalContactsUrl().size(), 2u);
    EXPECT_EQ(store_->getContactHeadIconURLStringByContacterID("5"), "u5");
    EXPECT_EQ(store_->getContactHeadIconURLStringByContacterID("1"), std::nullopt);
    // An empty list is the exception to the replacement: the call succeeds and the two stored
    // links stay.
    ASSERT_TRUE(store_->updateLocalContactsUrlData({}, "12"));
    EXPECT_EQ(store_->getAllLocalContactsUrl().size(), 2u);
}

TEST_F(ContactsStoreTest, AvatarTimesDecideWhichCachedPicturesGo)
{
    auto cache = std::make_shared<foundation::DiskCache>(home_.path() / "avatars");
    // The cache is handed out for user 42 in corp 12 alone, so pictures can only be dropped if the
    // store asks with its own user and corp.
    JTContactsDatabase::installAvatarCacheProvider(
        [cache](const std::string& user, const std::string& corp) {
            return user == "42" && corp == "12" ? cache : nullptr;
        });
    auto picture = foundation::Value(foundation::Data { 1, 2, 3 });
    // All three people get a cached picture, stored under their avatar address, before any of them
    // is written to the store. A picture missing later was therefore removed by a write.
    for (const char* id : { "1", "2", "3" })
        ASSERT_TRUE(cache->setObject(picture, JTPlatformAPI::getAvatarUrlStr(id)));
    auto same = person("1", 12, "Same");
    same->avatarUpdateTime = 5;
    auto changed = person("2", 12, "Changed");
    changed->avatarUpdateTime = 5;
    ASSERT_TRUE(store_->updateLocalContactData({ same, changed }));

    // The second write compares times with the stored ones. Person 1 stays at 5 and keeps his
    // picture; person 2 goes from 5 to 6, so his is out of date and is dropped. Person 3 has no
    // stored time to differ from, and his picture stays.
    changed->avatarUpdateTime = 6;
    ASSERT_TRUE(store_->updateLocalContactData({ same, changed, person("3", 12, "New") }));
    EXPECT_TRUE(cache->containsKey(JTPlatformAPI::getAvatarUrlStr("1")));
    EXPECT_FALSE(cache->containsKey(JTPlatformAPI::getAvatarUrlStr("2")));
    EXPECT_TRUE(cache->containsKey(JTPlatformAPI::getAvatarUrlStr("3")));

    // The loader records the time of the picture it cached, in the store and on the record.
    EXPECT_TRUE(JTContactsDatabase::updateAvatarTime(*changed));
    EXPECT_EQ(changed->avatarLastTime, 6);
    EXPECT_EQ(store_->getLocalContacterWithContactID("2")->avatarLastTime, 6);
    // With no current user there is no store to write to. The call must answer false and leave the
    // record at 6, although its update time is now 7; otherwise the record would claim a picture
    // time the store never got.
    JTCurrentUserProvider::install(nullptr);
    changed->avatarUpdateTime = 7;
    EXPECT_FALSE(JTContactsDatabase::updateAvatarTime(*changed));
    EXPECT_EQ(changed->avatarLastTime, 6);
}

}  // namespace
}  // namespace contactstest
