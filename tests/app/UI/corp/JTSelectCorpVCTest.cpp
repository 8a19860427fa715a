#include "app/UI/corp/JTSelectCorpVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include "app/UI/account/JTLoginVC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corpuitest {
namespace {

// An empty lastLogin means unmarked; automaticChoice reads this field to find the corp to enter.
std::shared_ptr<JTCorpInfo> corp(
    const std::string& id, const std::string& name, const std::string& lastLogin = "")
{
    auto c = std::make_shared<JTCorpInfo>();
    c->corpID = id;
    c->corpName = name;
    c->lastLogin = lastLogin;
    return c;
}

// A single corp is taken even when marked "0". Among several, the first one marked "1", "true" or
// "YES" wins: with a unmarked and b and c both "1", the choice is b, ID "2". With no mark or no
// corps the result is null, written here as "", and the user has to pick.
TEST(JTSelectCorpVCRuleTest, AutomaticChoice)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<JTCorpInfo>> corps;
        std::string chosen;  // "" for the picker
    };
    for (const Case& c : {
             Case { "OneCorpWhateverItsMark", { corp("1", "a", "0") }, "1" },
             Case { "FirstMarkedWins", { corp("1", "a"), corp("2", "b", "1"), corp("3", "c", "1") },
                 "2" },
             Case { "TrueMarks", { corp("1", "a", "false"), corp("2", "b", "true") }, "2" },
             Case { "YesMarks", { corp("1", "a", "YES"), corp("2", "b") }, "1" },
             Case { "NoneMarkedAsksTheUser", { corp("1", "a", "0"), corp("2", "b") }, "" },
             Case { "EmptyListAsksTheUser", {}, "" },
         }) {
        SCOPED_TRACE(c.name);
        auto chosen = JTSelectCorpVC::automaticChoice(c.corps);
        EXPECT_EQ(chosen ? chosen->corpID : "", c.chosen);
    }
}

class JTSelectCorpVCTest : public CorpScreensTest {
protected:
    // Shows a picker over a plain root screen and returns it.
    std::shared_ptr<JTSelectCorpVC> showPicker(
        std::optional<JTSelectCorpVC::CorpList> corps, std::function<void()> callback)
    {
        // Every call builds a new navigation controller, so a picker shown in a loop does not land
        // on top of the previous one.
        open(std::make_shared<ui::ViewController>());
        auto picker = std::make_shared<JTSelectCorpVC>(std::move(corps), std::move(callback));
        picker->show(nav);
        settle();
        return picker;
    }
};

TEST_F(JTSelectCorpVCTest, TableShowsAtMostThreeRows)
{
    struct Case {
        std::size_t count;
        double height;
    };
    // Rows are 55 high and the table stops growing at three: two rows give 110, five give 165 and
    // scroll. An empty list also gets the full 165 and not zero. The dialog adds another 55 to the
    // table's height.
    for (const Case& c :
        { Case { 1, 55 }, Case { 2, 110 }, Case { 3, 165 }, Case { 5, 165 }, Case { 0, 165 } }) {
        SCOPED_TRACE(c.count);
        JTSelectCorpVC::CorpList corps;
        for (std::size_t i = 0; i < c.count; ++i)
            corps.push_back(corp(std::to_string(1001 + i), "团队" + std::to_string(i + 1)));
        auto picker = showPicker(corps, [] {});
        ASSERT_TRUE(picker->tableView());
        EXPECT_DOUBLE_EQ(picker->tableView()->frame().height(), c.height);
        EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), static_cast<long>(c.count));
        EXPECT_EQ(picker->dialogView()->frame().height(), c.height + 55);
        EXPECT_TRUE(ui::drive::findShownByText(*picker->view(), JTSelectCorpVC::kTitle));
        nav->dismissViewController(false);
    }
}

TEST_F(JTSelectCorpVCTest, TapEntersThatCorpAndThePickerGoes)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, ""));
    int entered = 0;
    auto picker = showPicker(JTSelectCorpVC::CorpList { corp("1001", "橙子科技有限公司"),
                                 corp("1002", "蓝海贸易有限公司") },
        [&] { ++entered; });
    ASSERT_TRUE(ui::drive::tap(*ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司")));
    settle();
    EXPECT_FALSE(nav->presentedViewController());  // gone without waiting for the login
    ASSERT_TRUE(wait([&] { return entered > 0; }));
    // Letting the network settle before the exact count would expose a callback that runs twice.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(currentCorp(), "1002");
}

TEST_F(JTSelectCorpVCTest, APickerThatWentIsReleased)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, ""));
    int entered = 0;
    // Weak pointers observe the picker and its tapped cell without keeping them alive. The block
    // below drops the test's own reference before the login is awaited, so the callback has to
    // arrive without the test holding the picker, and a reference cycle between picker, cell and
    // handler would leave one of them unexpired.
    std::weak_ptr<JTSelectCorpVC> weak;
    std::weak_ptr<ui::TableViewCell> cell;
    {
        auto picker = showPicker(JTSelectCorpVC::CorpList { corp("1001", "橙子科技有限公司"),
                                     corp("1002", "蓝海贸易有限公司") },
            [&] { ++entered; });
        weak = picker;
        cell = picker->tableView()->cellForRowAtIndexPath({ 0, 1 });
        // Proves that the cell existed; otherwise the final expiry check would pass on a pointer
        // that was empty from the start.
        ASSERT_FALSE(cell.expired());
        ASSERT_TRUE(
            ui::drive::tap(*ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司")));
    }
    ASSERT_TRUE(wait([&] { return entered > 0; }));
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(cell.expired());
}

TEST_F(JTSelectCorpVCTest, RefusedLoginNeverRunsTheCallback)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kLiPhone, kLiPassword, ""));
    int entered = 0;
    // 李娜 is no member of 1002: the server refuses the corp login.
    auto picker = showPicker(JTSelectCorpVC::CorpList { corp("1001", "橙子科技有限公司"),
                                 corp("1002", "蓝海贸易有限公司") },
        [&] { ++entered; });
    ASSERT_TRUE(ui::drive::tap(*ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司")));
    // The alert is the sign that the refusal has arrived; checking the count earlier would prove
    // nothing.
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    settle();
    EXPECT_EQ(entered, 0);
    EXPECT_NE(alertTitle(), "");
    EXPECT_EQ(currentCorp(), "0");
}

TEST_F(JTSelectCorpVCTest, FailedListLoadOffersRetryThenShowsTheCorps)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, ""));
    server_->clearRecordedRequests();
    // Only the first list request is refused, so the retry goes through. That makes the two
    // requests counted below: the refused one and the one started by the alert's button.
    server_->refuseNextRequests("GET", "user/corps");
    auto picker = showPicker(std::nullopt, [] {});
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    auto alert = ui::AlertView::current();
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), JTSelectCorpVC::kRetryTitle);
    // The dialog is built only once there is a list to show, which is why its appearance can be
    // awaited after the retry.
    EXPECT_FALSE(picker->dialogView());
    alert->dismissWithClickedButtonIndex(0);
    ASSERT_TRUE(wait([&] { return picker->dialogView() != nullptr; }));
    settle();
    EXPECT_EQ(received("GET /rizi_za/v1/user/corps"), 2);
    EXPECT_TRUE(ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司"));
}

TEST_F(JTSelectCorpVCTest, EmptyListPresentsTheLoginScreen)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhaoPhone, kZhaoPassword, ""));
    auto picker = showPicker(std::nullopt, [] {});
    // This user is in no corp, so the loaded list is empty. The login screen is presented by the
    // picker itself, inside a navigation controller of its own, and not by nav.
    ASSERT_TRUE(wait([&] { return picker->presentedViewController() != nullptr; }));
    auto presented
        = std::dynamic_pointer_cast<ui::NavigationController>(picker->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTLoginVC>(presented->topViewController()));
}

}  // namespace
}  // namespace corpuitest
