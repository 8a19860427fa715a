// The phone book in memory over the address-book stand-in: what each access state delivers,
// and the writing side of the second reader.
#include "app/UI/contacts/PXContactListModel.h"
#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXLocalADBook.h"
#include "app/UI/contacts/PXLocalContactStore.h"

#include "tests/support/TempHome.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace contactsuitest {
namespace {

using device::AuthorizationStatus;

// The name table of the formatting rules, one person each, plus a marker name and a person
// without a number (never delivered).
void fillBook(device::AddressBook& book)
{
    // The book is opened for writing here; a test that needs another access state sets it after
    // this function returns.
    book.setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto add = [&](const char* first, const char* last, std::vector<device::LabeledValue> phones) {
        device::Person p;
        p.firstName = first;
        p.lastName = last;
        p.phones = std::move(phones);
        ASSERT_TRUE(book.addPerson(p));
    };
    // The people's order matters: the reader test below picks them by index, 0 for 张三 up to 7 for
    // 无号.
    add("三", "张", { { device::kPhoneMobileLabel, "+86 139-1111-0001" }, { "", "0755 2666" } });
    add("John", "Smith", { { device::kWorkLabel, "13911110002" } });
    add("Tom", "", { { "我的", "13911110003" } });
    add("John2", "Smith", { { device::kPhoneMobileLabel, "13911110004" } });
    add("", "", { { device::kPhoneMobileLabel, "13911110005" } });
    add("7号", "", { { device::kPhoneMobileLabel, "13911110006" } });
    add("DingTalk", "", { { device::kPhoneMobileLabel, "13911110007" } });
    add("无号", "", {});
    ASSERT_TRUE(book.save());
}

// One access state with the answer the user would give if asked, the number of people expected in
// memory, and how often the grant notification must be posted.
struct AccessCase {
    const char* name;
    AuthorizationStatus status;
    bool grantWhenAsked;
    std::size_t people;
    int grantedPosts;
};

class PhoneBookAccessTest : public testing::TestWithParam<AccessCase> {
protected:
    void TearDown() override
    {
        // Runs even when an ASSERT ended the test early, so the observer does not stay behind in
        // the process-wide center.
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
    }
    testsupport::TempHome home_;
};

TEST_P(PhoneBookAccessTest, ReadingFollowsTheAccessState)
{
    const AccessCase& c = GetParam();
    auto book = std::make_shared<device::AddressBook>(home_.path() / "book.vcf");
    // Filled before the case's state is set, because fillBook sets the state to Authorized itself.
    fillBook(*book);
    book->setAuthorizationStatus(c.status);
    book->setAccessAnswer(c.grantWhenAsked);
    int posts = 0;
    // Registered before the reading starts, so a grant posted early in the launch is counted too.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kNotiAdbookGranted, [&](const foundation::Notification&) { ++posts; });

    auto manager = PXContactManager::create(PXLocalContactStore::create(book));
    manager->getAllContactsFromLocalADBook();  // the launch's reading
    // Ends when the launch reading and any reading a grant started have both finished.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            // Waiting for the post as well matters when access is granted on asking: without it
            // the wait could end after the launch's empty reading, before the grant starts the
            // second one.
            return manager->completeReading()
                && foundation::DispatchQueue::backgroundWorkCount() == 0 && posts >= c.grantedPosts;
        },
        30));
    // Runs the loop a little longer on purpose, so that a surplus notification would arrive and
    // spoil the exact count below.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
    EXPECT_EQ(static_cast<std::size_t>(manager->personsCount()), c.people);
    EXPECT_EQ(posts, c.grantedPosts);
}

// Seven of the eight people are expected, as 无号 has no number. Denied and Restricted would get a
// yes if asked, and still deliver nobody and post nothing.
INSTANTIATE_TEST_SUITE_P(, PhoneBookAccessTest,
    testing::Values(AccessCase { "Authorized", AuthorizationStatus::Authorized, true, 7, 0 },
        AccessCase { "UndecidedThenGranted", AuthorizationStatus::NotDetermined, true, 7, 1 },
        AccessCase { "UndecidedThenRefused", AuthorizationStatus::NotDetermined, false, 0, 0 },
        AccessCase { "Denied", AuthorizationStatus::Denied, true, 0, 0 },
        AccessCase { "Restricted", AuthorizationStatus::Restricted, true, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// The tab's list over the whole fixture: letter groups A to Z then "#", the index behind the
// search symbol, and a search that shows plain rows.
TEST(PhoneBookListTest, GroupsIndexAndSearchOfTheFixture)
{
    testsupport::TempHome home;
    auto book = std::make_shared<device::AddressBook>(home.path() / "book.vcf");
    fillBook(*book);
    auto manager = PXContactManager::create(PXLocalContactStore::create(book));
    manager->getAllContactsFromLocalADBook();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            return manager->completeReading()
                && foundation::DispatchQueue::backgroundWorkCount() == 0;
        },
        30));
    // The list takes its people from the manager's memory, so the reading has to be finished
    // before loadPhoneBook.
    PXContactListModel list(ContactListKind::Personal);
    list.loadPhoneBook(*manager);

    std::vector<std::string> groups;
    for (long s = 0; s < list.numberOfSections(); ++s) {
        std::string names;
        for (long r = 0; r < list.numberOfRows(s); ++r)
            names += (r ? "," : "") + list.personAt(s, r)->name;
        groups.push_back(list.sectionTitle(s) + ":" + names);
    }
    // The names show the formatting rules at work: "John" and "Smith" are joined with a blank,
    // "John2" puts the last name first without one, and a person without a name is listed under
    // the number. Names that start with a digit go to "#".
    EXPECT_EQ(groups,
        (std::vector<std::string> { "D:DingTalk", "J:John Smith", "S:SmithJohn2", "T:Tom", "Z:张三",
            "#:13911110005,7号" }));
    // The search symbol takes the first place, so the index has seven entries for six groups, and
    // an entry's position is one higher than its section.
    EXPECT_EQ(list.sectionIndexTitles(),
        (std::vector<std::string> {
            PXContactListModel::kSearchIndexTitle, "D", "J", "S", "T", "Z", "#" }));

    list.applySearch("Smith");
    EXPECT_FALSE(list.showsGroups());
    EXPECT_TRUE(list.sectionIndexTitles().empty());
    std::vector<std::string> found;
    for (const auto& p : list.shownRows())
        found.push_back(p->name);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { "John Smith", "SmithJohn2" }));
    // A new search starts from the whole list again and does not narrow the last result: 7号 was
    // not among the two hits for "Smith".
    list.applySearch("13911110006");  // 7号's number: everyone here is visible
    ASSERT_EQ(list.shownCount(), 1u);
    EXPECT_EQ(list.shownRows()[0]->name, "7号");
}

TEST(PhoneBookReaderTest, DictionariesOfBothReaders)
{
    testsupport::TempHome home;
    auto book = std::make_shared<device::AddressBook>(home.path() / "book.vcf");
    fillBook(*book);
    auto people = book->allPeople().value();
    // Guards the fixed indexes below, which go up to 7.
    ASSERT_EQ(people.size(), 8u);

    auto zhang = PXLocalContactStore::contactDictByReformatingCNContact(people[0]);
    ASSERT_TRUE(zhang);
    EXPECT_EQ(zhang->get("fullName").string(), "张三");
    // The country code, blanks and hyphens are taken out of the numbers, so "+86 139-1111-0001"
    // becomes 13911110001.
    EXPECT_EQ(zhang->get("phoneNums").array(), (foundation::Array { "13911110001", "07552666" }));
    EXPECT_TRUE(zhang->get("phoneLabels").array().empty());
    EXPECT_FALSE(PXLocalContactStore::contactDictByReformatingCNContact(people[7]));
    // The first reader keeps marker names; the second skips them and labels its numbers.
    EXPECT_TRUE(PXLocalContactStore::contactDictByReformatingCNContact(people[6]));
    EXPECT_FALSE(PXLocalADBook::personDictByReformatingABRecordRef(people[6]));
    auto smith = PXLocalADBook::personDictByReformatingABRecordRef(people[1]);
    ASSERT_TRUE(smith);
    EXPECT_EQ(smith->get("phoneLabels").array(), (foundation::Array { "工作" }));
    auto zhangLabels = PXLocalADBook::personDictByReformatingABRecordRef(people[0]);
    // The second number was stored with an empty label, which this reader shows as 住宅; a label the
    // user wrote, such as 我的 below, is passed on unchanged.
    EXPECT_EQ(zhangLabels->get("phoneLabels").array(), (foundation::Array { "手机", "住宅" }));
    auto tom = PXLocalADBook::personDictByReformatingABRecordRef(people[2]);
    EXPECT_EQ(tom->get("phoneLabels").array(), (foundation::Array { "我的" }));
}

// Follows one person through adding, editing, export and removal by the record ID from the first
// step. The results are checked right after each call without running the main loop, so the store
// has to call its blocks before it returns.
TEST(PhoneBookReaderTest, SecondReaderAddsEditsRemovesAndExports)
{
    testsupport::TempHome home;
    auto book = std::make_shared<device::AddressBook>(home.path() / "book.vcf");
    book->setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto store = PXLocalADBook::create(book);

    foundation::Dictionary added;
    store->addPersonDict(
        foundation::Dictionary { { "firstName", "伟" }, { "lastName", "张" }, { "company", "橙子" },
            { "phoneNums", foundation::Array { "13800000001", "075526000001" } },
            { "phoneLabels", foundation::Array { "VOICE" } } },
        [&](bool ok, const foundation::Dictionary& person) {
            EXPECT_TRUE(ok);
            added = person;
        });
    EXPECT_EQ(added.get("fullName").string(), "张伟");
    EXPECT_EQ(added.get("company").string(), "橙子");
    // "VOICE" is stored as the mobile label; a number without a label keeps none ("住宅").
    EXPECT_EQ(added.get("phoneLabels").array(), (foundation::Array { "手机", "住宅" }));
    const std::string id = added.get("recordID").string();

    // Starts as false, so an edit that never calls its block fails the test instead of skipping
    // the checks inside.
    bool edited = false;
    // An edit replaces the fields and does not merge them: the last name is not given here and
    // comes back empty, and the two stored numbers give way to the single new one.
    store->editPersonDict(foundation::Dictionary { { "recordID", id }, { "firstName", "张伟伟" },
                              { "phoneNums", foundation::Array { "13800000009" } } },
        [&](bool ok, const foundation::Dictionary& person) {
            edited = ok;
            EXPECT_EQ(person.get("lastName").string(), "");
            EXPECT_EQ(person.get("firstName").string(), "张伟伟");
            EXPECT_EQ(person.get("phoneNums").array(), (foundation::Array { "13800000009" }));
        });
    EXPECT_TRUE(edited);

    auto vcard = store->vCardDataWithPersonRecordID(id);
    // Reads the exported data back with the store's own parser, so both directions are checked;
    // empty data gives an empty dictionary.
    EXPECT_EQ(PXLocalADBook::personDictWithVCardData(vcard).get("fullName").string(), "张伟伟");
    EXPECT_TRUE(PXLocalADBook::personDictWithVCardData("").empty());

    store->removePersonWithPersonRecordID(id);
    // The removal reports nothing back, so a lookup by the same ID shows whether the record is
    // gone.
    EXPECT_FALSE(store->personDictionaryWithPersonRecordID(id));
    bool failed = true;
    store->editPersonDict(foundation::Dictionary { { "recordID", "x" } },
        [&](bool ok, const foundation::Dictionary& person) { failed = !ok && person.empty(); });
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace contactsuitest
