/*
 * Drives the personal page and its signature screen as a user would and checks the drawn labels,
 * the screen on top and the requests the server recorded. Tests sign in first, since the page
 * shows the signed-in user, and then push the page through openPage. The page stays in a shared
 * member: the cell helpers read from it, and a saved signature counts as done when that same
 * object is back on top. Texts that come from the server are polled with wait, while limits and
 * toasts that need no answer are read straight after the action.
 */
#include "app/UI/account/PersonalViewController.h"

#include "app/UI/account/signViewController.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace accountuitest {
namespace {

class PersonalViewControllerTest : public ProfileScreensTest {
protected:
    std::shared_ptr<PersonalViewController> openPage()
    {
        page = std::make_shared<PersonalViewController>();
        push(page);
        return page;
    }
    // A missing cell gives a text no test expects, so a wait that polls this keeps polling instead
    // of dereferencing null.
    std::string detail(long section, long row)
    {
        auto cell = page->infoTable()->cellForRowAtIndexPath({ section, row });
        return cell ? cell->detailTextLabel().text() : "<no cell>";
    }
    void setSignatureOnServer(const std::string& text)
    {
        // Both callbacks set the flag, so a refused save fails with its own message at once
        // instead of running into the 30 s limit of wait.
        bool done = false;
        JTPlatformManager::setSignatureWithSignature(
            text, [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    std::shared_ptr<signViewController> openSignature()
    {
        openPage();
        // Goes in through the signature row of the page, so the page lies beneath and is what a
        // save returns to. If another screen is on top the result is null with a non-fatal
        // failure, which is why callers assert it.
        page->didSelectRow(*page->infoTable(), { 0, 1 });
        clock->runFor(0.5);
        window->layoutIfNeeded();
        auto sign = std::dynamic_pointer_cast<signViewController>(top());
        EXPECT_TRUE(sign);
        // typeText is sent to the window and not to a view, so the text view must hold the focus
        // before a test types.
        if (sign)
            sign->signContent()->becomeFirstResponder();
        return sign;
    }

    // The row's title and detail as the screen draws them: shown, and each label wide enough
    // for its whole text (a label laid out for another text cuts it with "…").
    std::vector<std::string> cutLabels(long section, long row)
    {
        window->layoutIfNeeded();
        std::vector<std::string> cut;
        auto cell = page->infoTable()->cellForRowAtIndexPath({ section, row });
        // A placeholder entry, since an empty list means that nothing is cut and a row that is not
        // drawn would pass.
        if (!cell || !ui::drive::isShown(*cell))
            return { "<row not shown>" };
        for (ui::Label* label : { &cell->textLabel(), &cell->detailTextLabel() }) {
            if (label->text().empty())
                continue;
            double needed = label->sizeThatFits({ 0, 0 }).width;
            // Half a point is allowed for rounding: for a text needing 100, a label 99.6 wide
            // passes and one 99.4 wide counts as cut.
            if (!ui::drive::isShown(*label) || label->frame().width() + 0.5 < needed)
                cut.push_back(label->text());
        }
        return cut;
    }

    // The page opened last; null until openPage runs, so detail and cutLabels may only be called
    // after it.
    std::shared_ptr<PersonalViewController> page;
};

// Every row of the page with a text, as (section, row).
const std::vector<std::pair<long, long>> kTextRows { { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 },
    { 2, 1 }, { 2, 2 }, { 2, 3 } };

TEST_F(PersonalViewControllerTest, RowsShowTheSignedInUser)
{
    signInZhang();
    setSignatureOnServer("专注产品");
    openPage();
    // The signature is the one row waited for; the name and phone are expected to be there by
    // then.
    ASSERT_TRUE(wait([&] { return detail(0, 1) == "专注产品"; }));
    EXPECT_EQ(detail(1, 0), "张伟");
    EXPECT_EQ(detail(2, 1), kZhangPhone);
    EXPECT_EQ(page->infoTable()->cellForRowAtIndexPath({ 2, 3 })->accessoryType,
        ui::TableViewCellAccessory::DisclosureIndicator);
}

// The signature comes after the rows were laid out; it is shown whole all the same, and so is
// every row after a new one was saved on the signature screen and the page came back.
TEST_F(PersonalViewControllerTest, TheSignatureAndEveryRowAreShownWhole)
{
    signInZhang();
    setSignatureOnServer("专注产品，认真做事");
    openPage();
    ASSERT_TRUE(wait([&] { return detail(0, 1) == "专注产品，认真做事"; }));
    for (auto [section, row] : kTextRows) {
        SCOPED_TRACE(std::to_string(section) + "," + std::to_string(row));
        EXPECT_EQ(cutLabels(section, row), std::vector<std::string> {});
    }

    // Selects the row here instead of calling openSignature, which would push a new page; the test
    // is about this page, already laid out, coming back.
    page->didSelectRow(*page->infoTable(), { 0, 1 });
    clock->runFor(0.5);
    window->layoutIfNeeded();
    auto sign = std::dynamic_pointer_cast<signViewController>(top());
    ASSERT_TRUE(sign);
    sign->signContent()->becomeFirstResponder();
    window->typeText("早睡早起");
    ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    ASSERT_TRUE(wait([&] { return top() == page; }));
    clock->runFor(0.5);
    // The page being on top does not prove its row is up to date, so the new text is waited for
    // separately. It must equal the typed text alone, with nothing left of the old signature.
    ASSERT_TRUE(wait([&] { return detail(0, 1) == "早睡早起"; }));
    for (auto [section, row] : kTextRows) {
        SCOPED_TRACE(std::to_string(section) + "," + std::to_string(row));
        EXPECT_EQ(cutLabels(section, row), std::vector<std::string> {});
    }
    EXPECT_EQ(detail(1, 0), "张伟");
    EXPECT_EQ(detail(2, 1), kZhangPhone);
}

TEST_F(PersonalViewControllerTest, EmptySignatureShowsNotSet)
{
    signInZhang();
    setSignatureOnServer("");
    openPage();
    ASSERT_TRUE(wait([&] { return detail(0, 1) == "未设置"; }));
}

TEST_F(PersonalViewControllerTest, WithoutNetworkRowsOnlyToast)
{
    signInZhang();
    openPage();
    // Cut only after the page has opened, so that the row tap is the first action to meet the
    // missing network.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    page->didSelectRow(*page->infoTable(), { 0, 1 });
    EXPECT_EQ(toast(), "网络连接失败，请检查网络设置");
    EXPECT_EQ(top(), page);
}

TEST_F(PersonalViewControllerTest, SignatureIsCutToThirtyAndSavedByTheButton)
{
    signInZhang();
    auto sign = openSignature();
    ASSERT_TRUE(sign);
    // The hint is gone as soon as the field has the focus, before a single character is typed.
    EXPECT_TRUE(sign->initTextLabel()->isHidden());
    window->typeText(std::string(40, 'a'));
    EXPECT_EQ(sign->signContent()->text(), std::string(30, 'a'));
    ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    ASSERT_TRUE(wait([&] { return top() == page; }));
    // signInZhang cleared the record, so the single POST expected here is the one the button sent.
    auto posts = requests("POST", "user/signature");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(
        posts[0].formFields, (platformserver::Fields { { "signature", std::string(30, 'a') } }));
}

TEST_F(PersonalViewControllerTest, ReturnKeySavesWithoutTheNewline)
{
    signInZhang();
    auto sign = openSignature();
    ASSERT_TRUE(sign);
    window->typeText("早睡早起");
    // Typed apart from the text, as the Return key would arrive, so that it triggers the save.
    window->typeText("\n");
    // The newline never reaches the text, whether or not the save has answered yet.
    EXPECT_EQ(sign->signContent()->text(), "早睡早起");
    ASSERT_TRUE(wait([&] { return top() == page; }));
    auto posts = requests("POST", "user/signature");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formFields, (platformserver::Fields { { "signature", "早睡早起" } }));
}

TEST_F(PersonalViewControllerTest, SaveFailureSaysWhatWentWrong)
{
    struct Case {
        const char* name;
        bool serverDown;
        const char* toast;
    };
    // The network case has to be last, because the stopped server is not started again.
    for (const Case& c :
        { Case { "refused", false, "暂不支持输入法表情" }, Case { "network", true, "网络错误" } }) {
        SCOPED_TRACE(c.name);
        // The sign-in of the first case still holds in the second, so it is not repeated.
        if (!JTUserInfoManager::shareInstance()->getUID().size())
            signInZhang();
        auto sign = openSignature();
        ASSERT_TRUE(sign);
        // The server refuses a signature over 256 bytes; typing cannot get there.
        sign->signContent()->setText(std::string(300, 'x'));
        if (c.serverDown)
            server_->stop();
        sign->changeSig();
        ASSERT_TRUE(wait([&] { return !toast().empty(); }));
        EXPECT_EQ(toast(), c.toast);
        // A failed save must leave the user on the signature screen, with the text still at hand.
        EXPECT_EQ(top(), sign);
        Alert::dismissLoadingView();
    }
}

}  // namespace
}  // namespace accountuitest
