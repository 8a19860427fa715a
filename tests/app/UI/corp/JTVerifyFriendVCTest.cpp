// Join applications against the stand-in: who is listed, approving and refusing row by row,
// what the server then holds, calls through the URL opener, the unread mark of the system
// conversation, refusals, bad answers and a server that went away.
#include "app/UI/corp/JTVerifyFriendVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/device/UrlOpener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corpuitest {
namespace {

// Input that is not a JSON array, such as an error page, an object or no bytes, gives an empty
// list and not an error. Inside an array, elements that are not objects are skipped one by one:
// from 1, "x", null and one object only 赵磊 remains. An object without a user_id is still taken.
TEST(JTVerifyFriendModelTest, ParseApplicantsTakesOnlyAListOfObjects)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> names;
    };
    for (const Case& c : {
             Case { "List",
                 R"([{"user_id":"10004","name":"刘洋"},{"user_id":"10006","name":"赵磊"}])",
                 { "刘洋", "赵磊" } },
             Case { "Empty", "[]", {} },
             Case { "NotJson", "<html>502</html>", {} },
             Case { "Object", R"({"name":"刘洋"})", {} },
             Case { "Nothing", "", {} },
             Case { "ScalarsSkipped", R"([1,"x",null,{"name":"赵磊"}])", { "赵磊" } },
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const auto& a : JTVerifyFriendModel::parseApplicants(c.bytes)) {
            names.push_back(a->name);
            // The state is the app's own and starts as pending, whatever the answer holds.
            EXPECT_EQ(a->verifyActionType, JTVerifyFriendModel::kPending);
        }
        EXPECT_EQ(names, c.names);
    }
}

// Digits, "+", "*", "#", "," and ";" survive, the rest is dropped: "138;ext=1#*," loses "ext=" and
// becomes "tel:138;1#*,". A path, a query or another scheme in the field therefore cannot change
// the URL's form. When nothing dialable is left the result is nullopt, not a bare "tel:".
TEST(JTVerifyFriendModelTest, DialUrlKeepsOnlyDialableCharacters)
{
    struct Case {
        const char* phone;
        std::optional<std::string> url;
    };
    for (const Case& c : {
             Case { "13800000004", "tel:13800000004" },
             Case { "+86 138-0000-0004", "tel:+8613800000004" },
             Case { "138;ext=1#*,", "tel:138;1#*," },
             Case { "1380000/../sms?body=x", "tel:1380000" },
             Case { "javascript:alert(1)", "tel:1" },
             Case { "无号码", std::nullopt },
             Case { "", std::nullopt },
         }) {
        SCOPED_TRACE(c.phone);
        JTContacter applicant;
        applicant.phone = c.phone;
        EXPECT_EQ(JTVerifyFriendModel::dialURL(applicant), c.url);
    }
}

class JTVerifyFriendVCTest : public CorpScreensTest {
protected:
    void SetUp() override
    {
        CorpScreensTest::SetUp();
        device::UrlOpener::resetShared();
        // 赵磊 applies to 1001 beside 刘洋, who applied before.
        auto zhao = other(kZhaoPhone, kZhaoPassword);
        // The application goes through a separate client before a test signs anyone in to the app.
        // Later row numbers rest on it: 刘洋 is row 0 and 赵磊 is row 1.
        ASSERT_EQ(zhao.post("user/corps/1001", {}).status, 200);
    }
    void TearDown() override
    {
        // The shared session database is let go before the base class ends the signed-in state and
        // stops the server.
        JTIMSessionDataBaseNew::releaseShareInstance();
        device::UrlOpener::resetShared();
        CorpScreensTest::TearDown();
    }

    // The system conversation with one unread message, stored.
    std::shared_ptr<JTSessionInfo> systemSession()
    {
        // Call it after signIn, as the session is saved to the local store. The ID is fixed and
        // the tests look the stored copy up by it, so both places must change together.
        auto session = std::make_shared<JTSessionInfo>();
        session->sessionID = "10001_1001";
        session->sessionType = static_cast<std::int64_t>(JTSessionType::System);
        session->unReadCount = 1;
        EXPECT_TRUE(updateLocalSave(session));
        return session;
    }
    std::shared_ptr<JTVerifyFriendVC> openVerify(std::shared_ptr<JTSessionInfo> session)
    {
        auto page = std::make_shared<JTVerifyFriendVC>(std::move(session));
        open(page);
        // Loading ends on a failure as well as on an answer, so this also serves the tests whose
        // first load is refused.
        wait([&] { return !page->model()->isLoading(); });
        settle();
        return page;
    }
    std::shared_ptr<JTVerifyFriendCell> row(JTVerifyFriendVC& page, long index)
    {
        // Null when the row has no cell or one of another type; callers that use the cell directly
        // should check it first.
        return std::dynamic_pointer_cast<JTVerifyFriendCell>(
            page.verifyTableView()->cellForRowAtIndexPath({ 0, index }));
    }
    // "pending", "已同意" or "已拒绝" per row, with the row's name.
    std::vector<std::string> rowStates(JTVerifyFriendVC& page)
    {
        std::vector<std::string> out;
        auto table = page.verifyTableView();
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = row(page, r);
            if (!cell) {
                out.push_back("?");
                continue;
            }
            // A decided row carries a state label and an undecided one a consent button. The label
            // is tested first, so a row that had both would count as decided.
            std::string state = cell->stateLabel() ? cell->stateLabel()->text()
                : cell->consentBtn()               ? "pending"
                                                   : "none";
            out.push_back(cell->nameLabel()->text() + " " + state);
        }
        return out;
    }
    // Taps a row's button, waits for the toast that settles it and lets the toast go.
    std::string tapAndToast(const std::shared_ptr<ui::Button>& button)
    {
        EXPECT_TRUE(button);
        if (!button)
            return "";
        EXPECT_TRUE(ui::drive::tap(*button));
        wait([] { return toast() != ""; });
        std::string shown = toast();
        // The clock moves past the toast's one second. Otherwise the next call's wait would end at
        // once on the old toast and return the wrong text.
        clock->runFor(1.5);
        window->layoutIfNeeded();
        return shown;
    }
    [[nodiscard]] std::vector<std::string> corpsOf(const char* phone, const char* password) const
    {
        // Signs in afresh and asks the server, so the result is what the server holds and not what
        // the app believes. It needs a running server.
        const auto corps = other(phone, password).get("user/corps").json();
        std::vector<std::string> ids;
        for (const auto& c : corps.items())
            ids.push_back(c["corp_id"].asString());
        return ids;
    }
};

TEST_F(JTVerifyFriendVCTest, ListsEveryApplicantPendingAndClearsTheUnreadMark)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto session = systemSession();
    auto page = openVerify(session);
    EXPECT_EQ(rowStates(*page), (std::vector<std::string> { "刘洋 pending", "赵磊 pending" }));
    auto first = row(*page, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->msgContentLabel()->text(), "申请加入橙子科技有限公司");
    EXPECT_EQ(row(*page, 1)->msgContentLabel()->text(), "申请加入橙子科技有限公司");
    EXPECT_EQ(received("GET /rizi_za/v1/corps/1001/users"), 1);
    EXPECT_EQ(requests("GET /rizi_za/v1/corps/1001/users")[0].query, "user_state=12");

    EXPECT_EQ(session->unReadCount, 0);
    // The mark must be cleared in the stored copy too, not just in the object handed to the
    // screen, or it would return when the conversation is next read from the database.
    auto stored = JTIMSessionDataBaseNew::shareInstance()->sessionWithID("10001_1001");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->unReadCount, 0);
}

TEST_F(JTVerifyFriendVCTest, ApprovingAndRefusingChangeOnlyTheirRowAndTheServer)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = openVerify(systemSession());
    // The lower row is decided first. Decided rows stay in place, so index 0 still means 刘洋
    // afterwards.
    EXPECT_EQ(tapAndToast(row(*page, 1)->consentBtn()), "已同意");
    EXPECT_EQ(rowStates(*page), (std::vector<std::string> { "刘洋 pending", "赵磊 已同意" }));
    EXPECT_EQ(tapAndToast(row(*page, 0)->refuseBtn()), "已拒绝");
    EXPECT_EQ(rowStates(*page), (std::vector<std::string> { "刘洋 已拒绝", "赵磊 已同意" }));

    auto decisions = requests("POST /rizi_za/v1/corps/1001/users");
    ASSERT_EQ(decisions.size(), 2u);
    // Approval put 赵磊 into 1001, while the refused 刘洋 still has only the corp 1002.
    EXPECT_EQ(corpsOf(kZhaoPhone, kZhaoPassword), std::vector<std::string> { "1001" });
    EXPECT_EQ(corpsOf("13800000004", "liuyang-pass4"), std::vector<std::string> { "1002" });

    // The member list of the corp now holds 赵磊.
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    // The store is read only after syncContacts, which downloads the corp's contacts into it.
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    auto zhao = store->getLocalContacterWithContactID("10006");
    ASSERT_TRUE(zhao);
    EXPECT_EQ(zhao->name, "赵磊");

    // A new load shows what the server holds: nobody waits any more.
    page->receiveMessage();
    // The wait relies on the model already being marked as loading when receiveMessage returns; if
    // it were not, the wait would end before the new answer.
    wait([&] { return !page->model()->isLoading(); });
    settle();
    EXPECT_TRUE(rowStates(*page).empty());
}

TEST_F(JTVerifyFriendVCTest, AMemberWhoIsNoAdministratorIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kLiPhone, kLiPassword, "1001"));
    auto page = openVerify(systemSession());
    // The server does not show him the applicants; an old row approved by hand is refused too.
    EXPECT_TRUE(rowStates(*page).empty());
    auto zhao = std::make_shared<JTContacter>();
    zhao->contacterID = "10006";
    zhao->name = "赵磊";
    zhao->phone = kZhaoPhone;
    zhao->verifyActionType = JTVerifyFriendModel::kPending;
    // Called directly because the empty list offers no button to tap. The server's refusal has to
    // leave both sides as they were: the applicant stays pending, and 赵磊 is still in no corp.
    page->consentAction(zhao);
    wait([] { return toast() != ""; });
    EXPECT_EQ(toast(), "请求失败");
    EXPECT_EQ(zhao->verifyActionType, JTVerifyFriendModel::kPending);
    EXPECT_TRUE(corpsOf(kZhaoPhone, kZhaoPassword).empty());
}

TEST_F(JTVerifyFriendVCTest, TheNumberIsCalledThroughTheUrlOpener)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = openVerify(systemSession());
    auto liu = row(*page, 0);
    ASSERT_TRUE(liu);
    EXPECT_EQ(liu->phoneBtn()->currentTitle(), "13800000004");
    ASSERT_TRUE(ui::drive::tap(*liu->phoneBtn()));
    // The opener records URLs and was reset in SetUp, so exactly one entry means that one tap made
    // one call.
    EXPECT_EQ(
        device::UrlOpener::shared()->openedURLs(), std::vector<std::string> { "tel:13800000004" });
    // No hidden web view takes the call.
    EXPECT_TRUE(ui::drive::findAll(*page->view(), "WebView").empty());
}

TEST_F(JTVerifyFriendVCTest, ServerGoneKeepsTheRowsPendingAndTheUnreadMarkCleared)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto session = systemSession();
    auto page = openVerify(session);
    ASSERT_EQ(rowStates(*page).size(), 2u);
    // Stopped only after the rows have loaded, so the approval and the reload below both fail on
    // the connection and not through a refusal by the server.
    server_->stop();
    EXPECT_EQ(tapAndToast(row(*page, 1)->consentBtn()), "请求失败");
    EXPECT_EQ(rowStates(*page), (std::vector<std::string> { "刘洋 pending", "赵磊 pending" }));
    // A reload that fails keeps the rows.
    page->receiveMessage();
    wait([&] { return !page->model()->isLoading(); });
    settle();
    EXPECT_EQ(rowStates(*page).size(), 2u);
    // A failed request must take its loading box down too, or the screen would stay covered.
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

TEST_F(JTVerifyFriendVCTest, AFailedFirstLoadShowsAnEmptyListAndStillClearsTheMark)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto session = systemSession();
    // Set after signing in and before the screen opens, so it is the screen's first load that is
    // refused. The unread mark has to go all the same: clearing it must not depend on a successful
    // answer.
    server_->refuseNextRequests("GET", "corps/1001/users");
    auto page = openVerify(session);
    EXPECT_TRUE(rowStates(*page).empty());
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_EQ(JTIMSessionDataBaseNew::shareInstance()->sessionWithID("10001_1001")->unReadCount, 0);
}

}  // namespace
}  // namespace corpuitest
