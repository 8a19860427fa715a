/*
 * Checks an address book kept as a vCard file: who may use it, how cards are written and parsed,
 * and how people are looked up, changed and saved. Most tests share a fixture with an authorised
 * book on a path in a temporary home, where no file exists yet. Changes stay in the book until
 * save() writes them, so tests that care about the disk open a second book on the same path and
 * compare. Parsing and writing are also tested without a file, through the static text functions.
 * Two parameterised suites cover the access states and damaged vCard text.
 */
#include "platform/device/AddressBook.h"

#include "platform/foundation/FileManager.h"
#include "tests/platform/device/DeviceTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

using foundation::FileManager;
using testing::Arrival;

// A file that can't be read gives the same empty string as an empty file, so comparing two results
// proves something only if the file was there.
std::string readFile(const std::filesystem::path& path)
{
    auto text = FileManager::defaultManager().readText(path);
    return text ? *text : std::string();
}

// The assertions return from this helper alone: after a failure the test is marked failed but its
// body runs on. The parent folder is made first because a new home has no "book" folder.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(path.parent_path()));
    ASSERT_TRUE(FileManager::defaultManager().writeAtomically(path, text));
}

// Leaves the record ID invalid, as for a person not yet in a book; addPerson returns the ID that
// was given.
Person named(std::string first, std::string last = {}, std::string organization = {},
    std::vector<LabeledValue> phones = {})
{
    return Person { kInvalidRecordID, std::move(first), std::move(last), std::move(organization),
        std::move(phones) };
}

// The member order matters: file is built from home and book from file, and members are
// initialised in the order they are declared.
class AddressBookTest : public ::testing::Test {
protected:
    // Without this the book would refuse its calls with an access error.
    void SetUp() override { book.setAuthorizationStatus(AuthorizationStatus::Authorized); }

    testsupport::TempHome home;
    std::filesystem::path file = home.path() / "book" / "people.vcf";
    AddressBook book { file };
};

// Access -----------------------------------------------------------------------------------------

struct AccessCase {
    const char* name;
    AuthorizationStatus before;
    // The answer given when access is requested. It decides the outcome only from NotDetermined;
    // the other cases set it to the opposite of the expected grant to show that it is ignored.
    bool answerWhenAsked;
    bool granted;
    AuthorizationStatus after;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const AccessCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressBookAccessTest : public ::testing::TestWithParam<AccessCase> { };

// The callback runs on a thread that is neither the test's nor the main queue, so the result is
// handed over through Arrival and the checks are made back on the test thread.
TEST_P(AddressBookAccessTest, AnswerArrivesOnAnotherThread)
{
    const AccessCase& c = GetParam();
    testsupport::TempHome home;
    AddressBook book(home.path() / "people.vcf");
    book.setAuthorizationStatus(c.before);
    book.setAccessAnswer(c.answerWhenAsked);

    Arrival<bool> answer;
    book.requestAccess([&](bool granted) { answer.arrive(granted); });
    auto granted = answer.wait();
    // An empty result means that no answer came, so the test must stop here before it is
    // dereferenced.
    ASSERT_TRUE(granted.has_value());
    EXPECT_EQ(*granted, c.granted);
    EXPECT_NE(answer.thread(), std::this_thread::get_id());
    EXPECT_FALSE(answer.onMainQueue());
    EXPECT_EQ(book.authorizationStatus(), c.after);
}

// The lambda names the tests after their cases. GoogleTest accepts only unique names made of
// letters, digits and underscores, so a new case name must keep to that.
INSTANTIATE_TEST_SUITE_P(, AddressBookAccessTest,
    ::testing::Values(AccessCase { "UndecidedGranted", AuthorizationStatus::NotDetermined, true,
                          true, AuthorizationStatus::Authorized },
        AccessCase { "UndecidedRefused", AuthorizationStatus::NotDetermined, false, false,
            AuthorizationStatus::Denied },
        AccessCase { "RestrictedStaysRestricted", AuthorizationStatus::Restricted, true, false,
            AuthorizationStatus::Restricted },
        AccessCase { "DeniedStaysDenied", AuthorizationStatus::Denied, true, false,
            AuthorizationStatus::Denied },
        AccessCase { "AuthorisedIsNotAskedAgain", AuthorizationStatus::Authorized, false, true,
            AuthorizationStatus::Authorized }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressBookTest, WithoutAccessEveryCallIsRefusedAndNothingIsWritten)
{
    const std::vector<std::pair<AuthorizationStatus, DeviceError>> cases = {
        { AuthorizationStatus::NotDetermined, DeviceError::AccessNotDetermined },
        { AuthorizationStatus::Restricted, DeviceError::AccessRestricted },
        { AuthorizationStatus::Denied, DeviceError::AccessDenied },
    };
    for (const auto& [status, code] : cases) {
        SCOPED_TRACE(static_cast<int>(status));
        // Overrides the Authorized status from SetUp. The same book goes through all three states,
        // so an add wrongly accepted in one would still be in it for the next.
        book.setAuthorizationStatus(status);
        const int expected = static_cast<int>(code);
        EXPECT_EQ(book.allPeople().error().code, expected);
        EXPECT_EQ(book.peopleWithName("a").error().code, expected);
        EXPECT_EQ(book.addPerson(named("a")).error().code, expected);
        EXPECT_EQ(book.save().error().code, expected);
        EXPECT_EQ(book.save().error().domain, kDeviceErrorDomain);
    }
    // Checked after the loop, so it covers the saves tried in all three states.
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
}

// People ------------------------------------------------------------------------------------------

TEST_F(AddressBookTest, MissingFileIsAnEmptyBook)
{
    auto people = book.allPeople();
    ASSERT_TRUE(people);
    EXPECT_TRUE(people->empty());
    EXPECT_FALSE(book.hasUnsavedChanges());
}

// The texts hold what the format uses as syntax (comma, semicolon, backslash, line break), along
// with Chinese text and values long enough to need folding. The first person has a phone for each
// of the built-in labels used here and one with an empty label.
TEST_F(AddressBookTest, PeopleSurviveASaveAndAFreshRead)
{
    const std::string longName(40, 'x');
    const std::vector<Person> people = {
        { kInvalidRecordID, "Ann", "O'Brien; Jr.", "Acme, Inc.",
            { { kPhoneMobileLabel, "+86 138-0013-8000" }, { kHomeLabel, "010 1234" },
                { kWorkLabel, "1" }, { kPhoneHomeFAXLabel, "2" }, { kPhoneWorkFAXLabel, "3" },
                { kPhonePagerLabel, "4" }, { kPhoneMainLabel, "5" }, { kPhoneIPhoneLabel, "6" },
                { kOtherLabel, "7" }, { "", "8" } } },
        { kInvalidRecordID, "张三\\李四", "", "研发部\n二组",
            { { "王五, 同事; 朋友", "139 0000 0000" } } },
        { kInvalidRecordID, "名字很长的人" + longName, longName + "很长", longName + longName,
            { { longName + "标签", longName } } },
    };
    std::vector<RecordID> ids;
    for (const Person& person : people) {
        auto id = book.addPerson(person);
        ASSERT_TRUE(id);
        ids.push_back(*id);
    }
    // IDs start at 1 in an empty book and follow the order of adding.
    EXPECT_EQ(ids, (std::vector<RecordID> { 1, 2, 3 }));
    EXPECT_TRUE(book.hasUnsavedChanges());
    ASSERT_TRUE(book.save());
    EXPECT_FALSE(book.hasUnsavedChanges());

    // A second book has nothing in memory, so what it returns must have come from the file.
    AddressBook reread(file);
    reread.setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto read = reread.allPeople();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), people.size());
    for (std::size_t i = 0; i < people.size(); ++i) {
        SCOPED_TRACE(i);
        Person expected = people[i];
        // The input carries the invalid ID; the ID returned by addPerson has to be the one read
        // back.
        expected.recordID = ids[i];
        EXPECT_EQ((*read)[i], expected);
    }
}

TEST_F(AddressBookTest, WrittenTextEscapesAndFoldsAsVCardWants)
{
    // The fields are record ID, first name, last name, organization and phones. In the N line the
    // last name comes first, so "C,D" leads there.
    Person person { 7, "A;B", "C,D", "E\\F", { { "x;y", "1\n2" } } };
    // Makes the N line too long in the middle of the Chinese text: "N:C\,D" is 6 octets and the
    // z's bring it to 36, then 16 characters of 3 octets each reach 84, past the limit of 75.
    person.lastName += std::string(30, 'z') + "中文字符中文字符中文字符中文字符";
    const std::string text = AddressBook::vCardText({ person });

    EXPECT_NE(text.find("UID:7\r\n"), std::string::npos);
    // This needle is 36 octets long and ends before the Chinese text, well short of the limit, so
    // a fold at 75 octets doesn't split it.
    EXPECT_NE(text.find("N:C\\,D" + std::string(30, 'z')), std::string::npos);
    EXPECT_NE(text.find("ORG:E\\\\F\r\n"), std::string::npos);
    EXPECT_NE(text.find("item1.TEL:1\\n2\r\n"), std::string::npos);
    EXPECT_NE(text.find("item1.X-ABLABEL:x\\;y\r\n"), std::string::npos);

    // Every physical line fits 75 octets and no line cuts a UTF-8 sequence.
    std::size_t pos = 0;
    // Walks the physical lines, continuation lines included. The text must end in CRLF too, or the
    // last search fails the assertion.
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        std::string line = text.substr(pos, end - pos);
        EXPECT_LE(line.size(), 75u) << line;
        // A continuation line starts with one space that belongs to the folding, so the first
        // octet of the content is the one after it.
        std::size_t first = line.empty() || line[0] != ' ' ? 0 : 1;
        if (first < line.size()) {
            // UTF-8 continuation octets have the top bits 10. 中 is E4 B8 AD: a cut after E4 would
            // start the next line with B8, and B8 & C0 is 80.
            EXPECT_NE(static_cast<unsigned char>(line[first]) & 0xC0, 0x80) << line;
        }
        pos = end + 2;
    }
    // Reading the text back has to undo both the folding and the escapes and keep the ID 7.
    EXPECT_EQ(AddressBook::peopleFromVCardText(text), std::vector<Person> { person });
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Person> people;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no fixture state, since the parser is a static function from text to people.
class AddressBookParseTest : public ::testing::TestWithParam<ParseCase> { };

TEST_P(AddressBookParseTest, DamagedTextReadsAsWhatParses)
{
    EXPECT_EQ(AddressBook::peopleFromVCardText(GetParam().text), GetParam().people);
}

// Unfolding removes the line break and one space, so "Xiao", a break, two spaces and "Ming" give
// "Xiao Ming", and "13" with " 8" gives "138". A card without END still counts, whether the text
// ends or another BEGIN follows. FN serves as the first name when there is no N. A label applies
// to the phone of its own item group, so the one of item2 is lost. An unknown phone type becomes
// the "other" label, while PREF alone gives an empty one. ORG keeps the part before the first
// semicolon.
INSTANTIATE_TEST_SUITE_P(, AddressBookParseTest,
    ::testing::Values(ParseCase { "Empty", "", {} },
        ParseCase { "Garbage", "\x01\x02 no colon here\n:\n;;;\n\\", {} },
        ParseCase { "LinesOutsideACardAreIgnored", "TEL:1\nN:a;b\n", {} },
        ParseCase { "UnfinishedCardKeepsWhatItHad", "BEGIN:VCARD\nUID:4\nN:Li;Lei\nTEL:1",
            { { 4, "Lei", "Li", "", { { "", "1" } } } } },
        ParseCase { "CardCutByTheNextOne", "BEGIN:VCARD\nN:a;b\nBEGIN:VCARD\nN:c;d\nEND:VCARD\n",
            { { kInvalidRecordID, "b", "a", "", {} }, { kInvalidRecordID, "d", "c", "", {} } } },
        ParseCase { "LfLinesFoldingAndCaseOfNames",
            "begin:vcard\nn:Wang;Xiao\n  Ming\ntel;type=cell,voice:13\n 8\nend:vcard\n",
            { { kInvalidRecordID, "Xiao Ming", "Wang", "", { { kPhoneMobileLabel, "138" } } } } },
        ParseCase { "OlderBareTypesAndSplitTypeParameters",
            "BEGIN:VCARD\r\nN:;x\r\nTEL;HOME;FAX:1\r\nTEL;TYPE=WORK;TYPE=FAX:2\r\n"
            "TEL;TYPE=\"PAGER\":3\r\nTEL;TYPE=ISDN:4\r\nTEL;TYPE=PREF:5\r\nEND:VCARD\r\n",
            { { kInvalidRecordID, "x", "", "",
                { { kPhoneHomeFAXLabel, "1" }, { kPhoneWorkFAXLabel, "2" },
                    { kPhonePagerLabel, "3" }, { kOtherLabel, "4" }, { "", "5" } } } } },
        ParseCase { "BadUidAndLabelOfAnotherGroup",
            "BEGIN:VCARD\nUID:abc\nFN:Only Display\nitem1.TEL:1\nitem2.X-ABLABEL:lost\n"
            "END:VCARD\n",
            { { kInvalidRecordID, "Only Display", "", "", { { "", "1" } } } } },
        ParseCase { "TrailingBackslashAndColonInValue",
            "BEGIN:VCARD\nN:a\\\nORG:x:y;dept\nEND:VCARD\n",
            { { kInvalidRecordID, "", "a\\", "x:y", {} } } }),
    [](const auto& info) { return std::string(info.param.name); });

// The first card to use an ID keeps it. The highest valid ID is 5, so the second card with 5
// becomes 6 and the one with -3 becomes 7. The last card has no END line and is kept with its ID
// 2. People come back sorted by ID, not in file order.
TEST_F(AddressBookTest, DamagedFileReadsWhatParsesAndDuplicateIdsAreRenumbered)
{
    writeFile(file,
        "BEGIN:VCARD\nUID:5\nN:a;;;;\nEND:VCARD\n"
        "BEGIN:VCARD\nUID:5\nN:b;;;;\nEND:VCARD\n"
        "BEGIN:VCARD\nUID:-3\nN:c;;;;\nEND:VCARD\n"
        "\xff\xfe garbage\n"
        "BEGIN:VCARD\nUID:2\nN:d;;;;\n");
    auto people = book.allPeople();
    ASSERT_TRUE(people);
    std::vector<std::pair<RecordID, std::string>> seen;
    for (const Person& p : *people)
        seen.emplace_back(p.recordID, p.lastName);
    EXPECT_EQ(seen,
        (std::vector<std::pair<RecordID, std::string>> {
            { 2, "d" }, { 5, "a" }, { 6, "b" }, { 7, "c" } }));
    // New people continue after the renumbered ones: 7 is the highest, so the next is 8.
    auto added = book.addPerson(named("", "e"));
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 8);
}

// A missing file is an empty book, but a path that exists and can't be read must be reported.
// Otherwise a caller could take the book for empty.
TEST_F(AddressBookTest, UnreadableBookIsAnErrorNotACrash)
{
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(file));  // a folder, not a file
    auto people = book.allPeople();
    ASSERT_FALSE(people);
    EXPECT_EQ(people.error().domain, foundation::kPOSIXErrorDomain);
}

// The IDs are 1 to 4 in the order of adding.
TEST_F(AddressBookTest, PeopleWithNameMatchesTheStartOfAnyNameForm)
{
    for (const Person& person : { named("Mary Ann", "Smith"), named("明", "李"),
             named("Orbalt科技"), named("", "", "Smith Corp") })
        ASSERT_TRUE(book.addPerson(person));

    // Matching ignores case and starts at the beginning of a name form: first name, last name, or
    // both joined, as in "Mary Ann Sm" and, last name first without a space, "李明". The
    // organization is not searched, so "SMITH" finds person 1 but not person 4. A query longer
    // than the name finds nothing, and neither does an empty one.
    const std::vector<std::pair<std::string, std::vector<RecordID>>> cases = {
        { "mary", { 1 } },
        { "Mary Ann Sm", { 1 } },
        { "SMITH", { 1 } },
        { "李明", { 2 } },
        { "明", { 2 } },
        { "Orbalt科技", { 3 } },
        { "Orbalt科技有限", {} },
        { "Corp", {} },
        { "", {} },
    };
    for (const auto& [name, ids] : cases) {
        SCOPED_TRACE(name);
        auto found = book.peopleWithName(name);
        ASSERT_TRUE(found);
        std::vector<RecordID> foundIDs;
        for (const Person& p : *found)
            foundIDs.push_back(p.recordID);
        EXPECT_EQ(foundIDs, ids);
    }
}

// The first round finds no card and adds one; the second finds it by name and updates it.
TEST_F(AddressBookTest, SavingTheSameCardTwiceReplacesItsPhones)
{
    const std::string corp = "Orbalt科技";
    const std::vector<std::vector<LabeledValue>> rounds = {
        { { "张三", "13800138000" }, { "李四", "13900139000" } },
        { { "王五", "13700137000" } },
    };
    for (const auto& phones : rounds) {
        auto found = book.peopleWithName(corp);
        ASSERT_TRUE(found);
        // A card that was found is copied with its record ID, which is how updatePerson knows whom
        // to replace.
        Person card = found->empty() ? named(corp) : found->front();
        card.phones = phones;
        if (found->empty())
            ASSERT_TRUE(book.addPerson(card));
        else
            ASSERT_TRUE(book.updatePerson(card));
        // Saves after both rounds, so the second one replaces a file that already holds the card.
        ASSERT_TRUE(book.save());
    }
    AddressBook reread(file);
    reread.setAuthorizationStatus(AuthorizationStatus::Authorized);
    auto people = reread.allPeople();
    ASSERT_TRUE(people);
    ASSERT_EQ(people->size(), 1u);
    // The phones of the first round must be gone, not merged with the new one.
    EXPECT_EQ(people->front().phones, rounds.back());
}

// Nobody was added, so 42 is unknown to all three calls. A refused change must not mark the book
// as changed either.
TEST_F(AddressBookTest, UpdateAndRemoveOfAnUnknownPersonAreNotFound)
{
    auto update = book.updatePerson(Person { 42, "x", "", "", {} });
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().code, static_cast<int>(DeviceError::NotFound));
    EXPECT_EQ(book.removePerson(42).error().code, static_cast<int>(DeviceError::NotFound));
    EXPECT_EQ(book.person(42).error().code, static_cast<int>(DeviceError::NotFound));
    EXPECT_FALSE(book.hasUnsavedChanges());
}

TEST_F(AddressBookTest, FailedSaveLeavesTheFileAndKeepsTheChanges)
{
    ASSERT_TRUE(book.addPerson(named("first")));
    ASSERT_TRUE(book.save());
    const std::string before = readFile(file);

    ASSERT_TRUE(book.addPerson(named("second")));
    // Makes the following save fail as if the disk were full. The setting stays until it is
    // cleared below.
    book.setSaveFailure(foundation::Error::posix(ENOSPC, "write"));
    auto saved = book.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ENOSPC);
    EXPECT_EQ(readFile(file), before);
    EXPECT_TRUE(book.hasUnsavedChanges());

    // The next save succeeds without adding "second" again, which shows that the failed one kept
    // it in memory.
    book.setSaveFailure(std::nullopt);
    ASSERT_TRUE(book.save());
    EXPECT_NE(readFile(file).find("second"), std::string::npos);
}

TEST_F(AddressBookTest, SavedFileIsPrivateToTheUser)
{
    ASSERT_TRUE(book.addPerson(named("a", "", "", { { "", "1" } })));
    ASSERT_TRUE(book.save());
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions: read
    // and write for the owner, nothing for the others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The shared book outlives a single test, so it is reset before, in case one was made under
// another home, and after, so that none is left pointing into this one.
TEST(AddressBookSharedTest, SharedBookLivesInTheAppHomeUntilReset)
{
    testsupport::TempHome home;
    AddressBook::resetShared();
    auto first = AddressBook::shared();
    EXPECT_EQ(AddressBook::shared(), first);
    EXPECT_EQ(first->path(), home.path() / "Library" / "AddressBook" / "AddressBook.vcf");
    AddressBook::resetShared();
    // first still holds the old book, so the new one can't sit at the same address and the
    // comparison is reliable.
    EXPECT_NE(AddressBook::shared(), first);
    AddressBook::resetShared();
}

}  // namespace
}  // namespace device
