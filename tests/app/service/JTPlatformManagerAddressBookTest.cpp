// The phone address book's numbers for the corp match: which numbers are accepted and how the
// list is written, the match against the stand-in, and a refused access. The access question
// is answered on the book's own queue, so the caller's thread never waits for it.
#include "tests/app/service/ServiceTestSupport.h"

namespace servicetest {
namespace {

// Each row runs the check once. "+86 138 0000 0001" loses its prefix and blanks and leaves the
// eleven digits 13800000001, while "138000000012" has twelve digits and "(010)12345678" has
// brackets, so both are refused.
TEST(AddressBookPhoneTest, AcceptsElevenDigitsAfterPrefixDashesAndBlanks)
{
    struct Case {
        const char* raw;
        const char* accepted;  // nullptr: refused
    };
    for (const Case& c :
        { Case { "+86 138 0000 0001", "13800000001" }, Case { "+8613800000001", "13800000001" },
            Case { "138-0000-0001", "13800000001" }, Case { "13800000001", "13800000001" },
            Case { "010-12345678", "01012345678" },  // a landline of eleven digits in all
            Case { "95588", nullptr }, Case { "(010)12345678", nullptr },
            Case { "1380000000a", nullptr }, Case { "138000000012", nullptr },
            Case { "", nullptr } }) {
        // The rows share the expectations below, so the raw text in the trace tells which one
        // failed.
        SCOPED_TRACE(c.raw);
        std::string normalised;
        // The result must agree with whether the row names an accepted form. The written-out
        // number is compared only for accepted rows; what a refusal leaves in it is not checked.
        EXPECT_EQ(JTPlatformManager::isAcceptedAddressBookPhone(c.raw, &normalised),
            c.accepted != nullptr);
        if (c.accepted) {
            EXPECT_EQ(normalised, c.accepted);
        }
    }
}

TEST(AddressBookPhoneTest, ListKeepsBookOrderAndDuplicates)
{
    std::string two = JTPlatformManager::addressBookPhoneListText(
        { "13800000002", "95588", "+86 13800000003" });
    EXPECT_EQ(two, "[13800000002,13800000003]");
    // Two brackets, two numbers of eleven digits and one comma make 2 + 22 + 1 = 25, so no blank
    // follows the comma.
    EXPECT_EQ(two.size(), 25u);
    // Both spellings normalise to the same number, and it is listed twice: duplicates are not
    // merged.
    EXPECT_EQ(JTPlatformManager::addressBookPhoneListText({ "+8613800000002", "13800000002" }),
        "[13800000002,13800000002]");
    // A book whose numbers are all refused gives the same text as an empty one.
    EXPECT_EQ(JTPlatformManager::addressBookPhoneListText({ "110" }), "[]");
    EXPECT_EQ(JTPlatformManager::addressBookPhoneListText({}), "[]");
}

class AddressBookMatchTest : public ServiceTest {
protected:
    // Returns void because ASSERT_TRUE needs that; a failed assertion leaves this helper only, not
    // the test that called it.
    void fillBook(bool grantWhenAsked)
    {
        auto book = device::AddressBook::shared();
        // The people are added under this status; it goes back to NotDetermined only after both
        // are in.
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        device::Person li;
        li.lastName = "李";
        li.firstName = "娜";
        // Only the first of these numbers is acceptable; the short work number must be missing
        // from the upload.
        li.phones = { { device::kPhoneMobileLabel, "+86 138 0000 0002" },
            { device::kWorkLabel, "95588" } };
        device::Person wang;
        wang.lastName = "王";
        wang.phones = { { device::kPhoneMobileLabel, "138-0000-0003" } };
        ASSERT_TRUE(book->addPerson(li));
        ASSERT_TRUE(book->addPerson(wang));
        // The user has not been asked yet: the match asks.
        book->setAuthorizationStatus(device::AuthorizationStatus::NotDetermined);
        book->setAccessAnswer(grantWhenAsked);
    }
    // Picks the match's requests out of everything recorded, since the login before it also talks
    // to the server.
    std::vector<platformserver::RecordedRequest> uploads() const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (auto& r : server_->recordedRequests()) {
            if (r.path.find("users/grouping") != std::string::npos)
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(AddressBookMatchTest, GrantedAccessUploadsTheNumbersAndAnswersTheCorps)
{
    ASSERT_TRUE(login("13800000006", "zhaolei-pass6").has_value());
    fillBook(true);
    bool done = false;
    std::vector<std::shared_ptr<JTRecommendCorpInfo>> corps;
    JTPlatformManager::getAddressBookMatch(
        "13800000006",
        [&](const std::vector<std::shared_ptr<JTRecommendCorpInfo>>& found) {
            corps = found;
            done = true;
        },
        [&](const std::optional<JTError>& error) {
            // Ending the wait here too makes an unexpected failure show at once instead of as a
            // time-out.
            ADD_FAILURE() << (error ? error->displayText() : "no number list");
            done = true;
        });
    // The call only started the access question; nothing has been answered yet.
    EXPECT_FALSE(done);
    ASSERT_TRUE(wait([&] { return done; }));
    auto sent = uploads();
    // Asserted, not just expected, because the next check reads the first element.
    ASSERT_EQ(sent.size(), 1u);
    // The numbers follow the order in which the people were added, and the caller's own number
    // travels in a separate field.
    EXPECT_EQ(sent[0].formFields,
        (platformserver::Fields {
            { "phones", "[13800000002,13800000003]" }, { "my_phone", "13800000006" } }));
    ASSERT_EQ(corps.size(), 1u);
    EXPECT_EQ(corps[0]->corpID, "1001");
    EXPECT_EQ(corps[0]->count, 2);
}

TEST_F(AddressBookMatchTest, RefusedAccessShowsTheHintOnceAndUploadsNothing)
{
    ASSERT_TRUE(login("13800000006", "zhaolei-pass6").has_value());
    fillBook(false);
    std::vector<std::string> shown;
    JTPlatformManager::setAddressBookRefusalPresenter(
        [&](const std::string& title, const std::string& message, const std::string& button) {
            EXPECT_EQ(title, "提示");
            EXPECT_EQ(button, "确定");
            // Messages are collected rather than flagged, so a hint shown twice fails the
            // comparison at the end.
            shown.push_back(message);
        });
    bool done = false;
    std::optional<JTError> failure;
    // The error is expected to be empty, which is also its starting value, so only this flag
    // proves that the failure block ran.
    bool failed = false;
    JTPlatformManager::getAddressBookMatch(
        "13800000006",
        [&](const std::vector<std::shared_ptr<JTRecommendCorpInfo>>&) {
            ADD_FAILURE() << "matched without access";
            done = true;
        },
        [&](const std::optional<JTError>& error) {
            failure = error;
            failed = true;
            done = true;
        });
    EXPECT_FALSE(done);
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_TRUE(failed);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(shown,
        std::vector<std::string> {
            "请到\"设置->隐私->通讯录\"功能中，找到应用程序\"Orbalt\"开启权限" });
    EXPECT_TRUE(uploads().empty());
}

}  // namespace
}  // namespace servicetest
