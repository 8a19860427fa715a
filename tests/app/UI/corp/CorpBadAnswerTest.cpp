// Answers that do not parse, or parse into the wrong shape, for the corp list, the corp's
// information, a new corp and the applicants: the page shows an alert or an empty list, and
// nothing is stored, entered or signed out. The user signs in on the stand-in; from then on
// every platform call goes to a loopback server that answers the case's path with its body.
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"
#include "app/UI/corp/JTVerifyFriendModel.h"
#include "app/UI/corp/JTVerifyFriendVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "platform/ui/TableViewCell.h"

#include "tests/support/BadAnswerServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace corpuitest {
namespace {

using testsupport::BadAnswerServer;

class CorpBadAnswerTest;

struct BadCase {
    const char* name;
    const char* path;  // below the API root
    const char* wrongShape;  // valid JSON of the other shape
    // Acts on a signed-in page with the bad server in place and checks what it shows.
    std::function<void(CorpBadAnswerTest&)> act;
};

// The first three bodies are the same for every path; a null body makes answerBadly() fall back to
// the case's own wrongShape, since which shape is wrong depends on the path.
struct BadBody {
    const char* name;
    const char* body;  // nullptr: the case's wrong shape
};

// The using lines and the public members are there for the lambdas in kCases, which are not
// members of the fixture and could not reach protected ones.
class CorpBadAnswerTest : public CorpScreensTest,
                          public testing::WithParamInterface<std::tuple<BadCase, BadBody>> {
public:
    using CorpScreensTest::alertTitle;
    using CorpScreensTest::changeCorpPosts;
    using CorpScreensTest::currentCorp;
    using CorpScreensTest::logoutPosts;
    using CorpScreensTest::nav;
    using CorpScreensTest::open;
    using CorpScreensTest::settle;
    using CorpScreensTest::signIn;
    using CorpScreensTest::wait;

    void TearDown() override
    {
        // The message database's shared instance is dropped before the base fixture takes down the
        // rest, so the next test does not inherit it.
        JTIMSessionDataBaseNew::releaseShareInstance();
        CorpScreensTest::TearDown();
    }

    // From now on the case's path answers with the body under test.
    void answerBadly()
    {
        const auto& [c, b] = GetParam();
        bad.serve(std::string("/rizi_za/v1/") + c.path, b.body ? b.body : c.wrongShape);
        // Works on a copy, so the URL object others may already hold keeps its values; the API
        // sees the new addresses only through setPlatformUrl(). Both the domain and the API root
        // change, so calls built on either one reach the loopback server.
        auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
        set->platformDomainUrl = bad.url("/");
        set->platformUrl = bad.url("/rizi_za/v1/");
        JTPlatformAPI::setPlatformUrl(set);
    }
    // Counts what reached the loopback server, which tells a page that got a bad answer from one
    // that never asked.
    [[nodiscard]] int badRequests(const std::string& path)
    {
        return bad.requests("/rizi_za/v1/" + path);
    }
    [[nodiscard]] static std::string corpName()
    {
        return JTProfile::shareInstance()->getCorpName().value_or("");
    }

    BadAnswerServer bad;
};

TEST_P(CorpBadAnswerTest, ThePageShowsAnAlertOrNothingAndNothingIsStored)
{
    std::get<0>(GetParam()).act(*this);
}

// Four ways to fail: no JSON at all, JSON cut off inside a key, a complete JSON value that is
// neither object nor array, and a well-formed object or array where the other is expected.
const BadBody kBodies[] = {
    { "NotJson", "<html>bad gateway</html>" },
    { "Cut", R"([{"corp_id":"1001","corp_na)" },
    { "Fragment", R"("ok")" },
    { "WrongShape", nullptr },
};

const BadCase kCases[] = {
    { "SwitchList", "user/corps", R"({"corp_id":"1002","corp_name":"坏"})",
        [](CorpBadAnswerTest& t) {
            // A failed ASSERT inside signIn() only leaves signIn(); this wrapper also ends the
            // scenario, so nothing runs on a user who is not signed in.
            ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, "1001"));
            t.answerBadly();
            auto page = std::make_shared<JTChangeCorpVC>();
            t.open(page);
            ASSERT_TRUE(t.wait([&] { return !page->isLoading(); }));
            t.settle();
            EXPECT_TRUE(page->corps().empty());
            EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
            EXPECT_EQ(t.currentCorp(), "1001");
            EXPECT_EQ(t.changeCorpPosts, 0);
        } },
    // At launch without a corp: the picker offers another try instead of the login screen.
    { "PickerList", "user/corps", R"({"corp_id":"1002","corp_name":"坏"})",
        [](CorpBadAnswerTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, ""));
            t.answerBadly();
            t.open(std::make_shared<ui::ViewController>());
            auto picker = std::make_shared<JTSelectCorpVC>(std::nullopt, [] {});
            picker->show(t.nav);
            // Waits for either outcome, so a picker that wrongly goes on to present a screen fails
            // at the next check instead of running into the timeout.
            ASSERT_TRUE(t.wait([&] {
                return ui::AlertView::current() != nullptr || picker->presentedViewController();
            }));
            EXPECT_FALSE(picker->presentedViewController());
            auto alert = ui::AlertView::current();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), JTSelectCorpVC::kRetryTitle);
            EXPECT_FALSE(picker->dialogView());
            EXPECT_EQ(t.currentCorp(), "0");
        } },
    { "CorpInformation", "corps/1001", R"([{"corp_name":"坏","admins":[10001]}])",
        [](CorpBadAnswerTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, "1001"));
            // Fixes the stored name before the bad answer; without it, the same check at the end
            // could not show that the name survived.
            ASSERT_EQ(t.corpName(), "橙子科技有限公司");
            t.answerBadly();
            auto page = std::make_shared<JTCorpAccountVC>();
            t.open(page);
            ASSERT_TRUE(t.wait([&] { return !page->isLoading(); }));
            t.settle();
            EXPECT_TRUE(ui::AlertView::current());
            // The wrong-shape body carries a name and an admins list inside an array. No admin
            // rights, a single row and the old corp name show that none of it was picked out.
            EXPECT_FALSE(page->isAdmin());
            EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 1);
            EXPECT_EQ(t.corpName(), "橙子科技有限公司");
            EXPECT_EQ(t.currentCorp(), "1001");
        } },
    // 张伟 leaves 1002 and keeps 1001: a bad corp list must not sign him out.
    { "ListAfterLeaving", "user/corps", R"({"corp_id":"1001","corp_name":"坏"})",
        [](CorpBadAnswerTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, "1002"));
            auto page = std::make_shared<JTCorpAccountVC>();
            t.open(page);
            ASSERT_TRUE(t.wait([&] { return !page->isLoading(); }));
            t.settle();
            t.answerBadly();
            // Leaving has a path of its own below user/corps. It is served separately, so the body
            // under test hits the corp list that is asked for afterwards and not the leave
            // request.
            t.bad.serve("/rizi_za/v1/user/corps/1002", "");
            auto cell = page->tableView()->cellForRowAtIndexPath({ 1, 0 });
            ASSERT_TRUE(cell && ui::drive::tap(*cell));
            t.settle();
            ASSERT_EQ(t.alertTitle(), JTCorpAccountVC::kExitQuestion);
            // Button 1 confirms the question; the leave request goes out only after that.
            ui::AlertView::current()->dismissWithClickedButtonIndex(1);
            // Ends on the picker or on a logout, the two ways the page can react; the counts below
            // then tell which one it was.
            ASSERT_TRUE(t.wait([&] { return page->presentedViewController() || t.logoutPosts; }));
            EXPECT_EQ(t.badRequests("user/corps/1002"), 1);
            EXPECT_EQ(t.logoutPosts, 0);
            EXPECT_EQ(t.changeCorpPosts, 0);
            EXPECT_TRUE(std::dynamic_pointer_cast<JTSelectCorpVC>(page->presentedViewController()));
        } },
    { "NewCorp", "user/corps", R"([{"corp_id":"1003","corp_name":"坏"}])",
        [](CorpBadAnswerTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, "1001"));
            t.answerBadly();
            auto page = std::make_shared<JTCreateCorpVC>();
            t.open(page);
            page->corpTextField()->setText("新团队");
            // Called by hand after setText() so that the page takes in the new name before the
            // button is tapped.
            page->textFieldDidChange();
            ASSERT_TRUE(ui::drive::tap(*page->createButton()));
            ASSERT_TRUE(t.wait([] { return ui::AlertView::current() != nullptr; }));
            EXPECT_EQ(ui::AlertView::current()->message(), CorpCreation::kCreateFailedText);
            EXPECT_FALSE(page->creation()->createdCorp());
            // Entering a corp is a second request after creating it. With no usable corp in the
            // answer there is no ID to enter, so this request must not be sent.
            EXPECT_EQ(t.badRequests("user/login_corp"), 0);
            EXPECT_EQ(t.changeCorpPosts, 0);
            EXPECT_EQ(t.currentCorp(), "1001");
            EXPECT_EQ(t.corpName(), "橙子科技有限公司");
        } },
    { "Applicants", "corps/1001/users", R"({"user_id":"10006","name":"赵磊"})",
        [](CorpBadAnswerTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, "1001"));
            t.answerBadly();
            auto session = std::make_shared<JTSessionInfo>();
            session->sessionID = "10001_1001";
            session->sessionType = static_cast<std::int64_t>(JTSessionType::System);
            auto page = std::make_shared<JTVerifyFriendVC>(session);
            t.open(page);
            ASSERT_TRUE(t.wait([&] { return !page->model()->isLoading(); }));
            t.settle();
            // Exactly one request proves the empty table comes from the bad answer and not from a
            // list that was never loaded.
            EXPECT_EQ(t.badRequests("corps/1001/users"), 1);
            EXPECT_EQ(page->verifyTableView()->numberOfRowsInSection(0), 0);
        } },
};

// Six scenarios times four bodies give 24 tests. The generated names join both parts, as in
// SwitchListNotJson, and have to stay unique and free of spaces and punctuation for GoogleTest to
// accept them.
INSTANTIATE_TEST_SUITE_P(, CorpBadAnswerTest,
    testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kBodies)), [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace corpuitest
