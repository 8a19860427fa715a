// The corp match through the address book as a holder screen runs it: the numbers the server
// receives and the corp screen that follows each answer.
#include "app/UI/account/JTAddressBookMatch.h"

#include "app/common/RXBaseViewController.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"

namespace accountuitest {
namespace {

// Starts each test signed in, with a plain holder screen open for the match to run on.
class JTAddressBookMatchTest : public LoginScreensTest {
protected:
    void SetUp() override
    {
        LoginScreensTest::SetUp();
        // Signed in as 赵磊, who is in no corp.
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kZhaoPhone, kZhaoPassword,
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>&) { done = true; },
            [&](const JTError& e) { FAIL() << e.displayText(); });
        // The callbacks write to a local of this function, so the login has to finish before
        // SetUp() returns.
        ASSERT_TRUE(wait([&] { return done; }));
        holder = std::make_shared<RXBaseViewController>();
        open(holder);
    }
    // Puts all numbers on one person. The book is authorized only while it is filled; going back
    // to NotDetermined makes the match ask for access, and `grant` is the answer it gets.
    void fillBook(std::vector<std::string> numbers, bool grant)
    {
        auto book = device::AddressBook::shared();
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        device::Person person;
        person.lastName = "同事";
        for (auto& n : numbers)
            person.phones.push_back({ device::kPhoneMobileLabel, n });
        ASSERT_TRUE(book->addPerson(person));
        book->setAuthorizationStatus(device::AuthorizationStatus::NotDetermined);
        book->setAccessAnswer(grant);
    }
    // The form fields of the grouping requests since the log was last cleared, in the order they
    // were recorded.
    [[nodiscard]] std::vector<platformserver::Fields> uploads() const
    {
        std::vector<platformserver::Fields> out;
        for (const auto& r : server_->recordedRequests()) {
            if (r.path.find("users/grouping") != std::string::npos)
                out.push_back(r.formFields);
        }
        return out;
    }

    std::shared_ptr<RXBaseViewController> holder;
};

TEST_F(JTAddressBookMatchTest, EachAnswerLeadsToItsCorpScreen)
{
    struct Case {
        const char* name;
        std::vector<std::string> numbers;
        bool grant;
        const char* sentPhones;  // nullptr: nothing sent
        const char* screen;
    };
    // In the first case "+86 138-0000-0002" is sent as 13800000002 and the landline is left out. A
    // book without mobile numbers still uploads an empty list, while refused access sends nothing;
    // both end at "create".
    const Case cases[] = {
        { "Matched", { "+86 138-0000-0002", "010-1234567", "13800000003" }, true,
            "[13800000002,13800000003]", "join" },
        { "NoMobileNumbers", { "95588" }, true, "[]", "create" },
        { "AccessRefused", { "13800000002" }, false, nullptr, "create" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new book the previous case's person would still be in it and add to the
        // numbers sent.
        device::AddressBook::resetShared();
        fillBook(c.numbers, c.grant);
        int refusals = 0;
        JTPlatformManager::setAddressBookRefusalPresenter(
            [&](const std::string&, const std::string&, const std::string&) { ++refusals; });
        // Leaves the previous case's corp screen; otherwise the wait for a top screen other than
        // the holder would end at once.
        nav->popToRootViewController(false);
        server_->clearRecordedRequests();

        JTAddressBookMatch::getAddressBookMatch(*holder, kZhaoPhone);
        EXPECT_EQ(Alert::labelView() ? Alert::labelView()->text() : "", "正在上传通讯录");
        ASSERT_TRUE(wait([&] { return top() != holder; }));
        EXPECT_EQ(top()->title(), c.screen);
        EXPECT_FALSE(Alert::isAlertViewShowing());
        // The refusal notice is due once, and only when access was denied.
        EXPECT_EQ(refusals, c.grant ? 0 : 1);
        auto sent = uploads();
        if (!c.sentPhones) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0],
            (platformserver::Fields { { "phones", c.sentPhones }, { "my_phone", kZhaoPhone } }));
    }
    // Counted over all three cases: only the matched one may have offered a corp to join.
    ASSERT_EQ(chooser->joinOffers.size(), 1u);
    EXPECT_EQ(chooser->joinOffers[0].front()->corpID, "1001");
}

}  // namespace
}  // namespace accountuitest
