// The inviter pop-up on its own: its panel and rows at the three screen widths, the first five
// of seven recommenders, the row that confirms, the rows held while a confirmation runs, a
// failed one kept open for another try, and "不再提示".
#include "app/UI/services/PXRecommendPopView.h"
#include "app/UI/services/RecommendPrompt.h"
#include "tests/app/UI/services/RecommendTestSupport.h"

#include "app/service/JTPlatformManager.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace recommendtest {
namespace {

// Names count from 1 and ids from 20001, so row r shows "推荐人" with r + 1 and stands for id 20001 +
// r. Row 2, for example, is 推荐人3 with 20003.
std::vector<PXInvitorModel> popInviters(int n)
{
    std::vector<PXInvitorModel> out;
    for (int i = 0; i < n; ++i) {
        PXInvitorModel m;
        m.name = "推荐人" + std::to_string(i + 1);
        m.user_id = std::to_string(20001 + i);
        out.push_back(m);
    }
    return out;
}

// The callbacks only write down what the pop-up reports. A confirmation therefore stays open until
// a test answers it through `pending`, which makes the state in between easy to look at.
class PXRecommendPopViewTest : public RecommendUiTest {
protected:
    std::shared_ptr<PXRecommendPopView> present(int n)
    {
        auto pop = recommendprompt::present(
            popInviters(n),
            [this](const PXInvitorModel& inviter, std::function<void(bool)> done) {
                chosen.push_back(inviter.user_id);
                // Keeps the answer function for the test to call. A later choice overwrites it, so
                // `pending` belongs to the latest try.
                pending = std::move(done);
            },
            [this] { ++neverAgain; });
        settle();
        return pop;
    }

    // Ids in the order they were chosen, repeats included, so a second sending of the same person
    // shows.
    std::vector<std::string> chosen;
    std::function<void(bool)> pending;
    int neverAgain = 0;
};

TEST_F(PXRecommendPopViewTest, PanelFitsItsRowsAtEveryWidth)
{
    // The panel height in design units is 101 plus 53 for each row: 101 + 53 = 154 for one and 101
    // + 265 = 366 for five. Seven inviters give the same 366 as five, since the rows stop at five.
    struct Case {
        int inviters;
        long rows;
        double panelUnits;
    };
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        for (const Case& c : { Case { 7, 5, 366 }, Case { 1, 1, 154 }, Case { 5, 5, 366 } }) {
            SCOPED_TRACE(std::to_string(size.width) + " x" + std::to_string(c.inviters));
            ui::Screen::setSize(size);
            // The window is made after the size has changed and becomes the key window, because
            // that is where the pop-up puts itself.
            window = std::make_shared<ui::Window>();
            window->makeKeyAndVisible();
            auto pop = present(c.inviters);
            ASSERT_TRUE(pop);
            // Points for one unit of the 320 wide design: 1 at 320, 1.171875 at 375 and 1.29375 at
            // 414.
            const double u = size.width / 320;
            EXPECT_EQ(pop->frame(), ui::Screen::bounds());
            EXPECT_EQ(pop->visibleRows(), c.rows);
            EXPECT_EQ(pop->tableView()->numberOfRowsInSection(0), c.rows);
            const ui::Rect panel = pop->panel()->frame();
            EXPECT_DOUBLE_EQ(panel.size.height, c.panelUnits * u);
            EXPECT_DOUBLE_EQ(panel.size.width, 222 * u);
            // 49 units on the left, 222 of panel and 49 on the right make up the 320, so the panel
            // is centred across as well as down.
            EXPECT_DOUBLE_EQ(panel.origin.x, 49 * u);
            EXPECT_DOUBLE_EQ(panel.origin.y, (size.height - c.panelUnits * u) / 2);
            EXPECT_EQ(pop->titleLabel()->text(), "请选择您的推荐人");
            // The font size is rounded down to a whole number: 17 units give 19.92 at 375 and
            // become 19; at 414, 21.99 becomes 21.
            EXPECT_EQ(pop->titleLabel()->font().pointSize(), std::floor(17 * u));
            expectNear(pop->tableView()->frame(),
                ui::Rect { 0, 51 * u, 222 * u, 53 * u * static_cast<double>(c.rows) });
            // The button begins where the last row ends: with five rows at 51 + 265 = 316 units.
            // Its 56 + 110 + 56 fill the panel's 222, so it sits in the middle.
            expectNear(pop->neverAgainButton()->frame(),
                ui::Rect { 56 * u, (51 + 53 * static_cast<double>(c.rows)) * u, 110 * u, 25 * u });
            for (long row = 0; row < c.rows; ++row) {
                auto cell = pop->tableView()->cellForRowAtIndexPath({ 0, row });
                ASSERT_TRUE(cell);
                EXPECT_EQ(cell->textLabel().text(), "推荐人" + std::to_string(row + 1));
                EXPECT_DOUBLE_EQ(cell->frame().size.height, 53 * u);
                // The line is looked up by its tag. It has to exist in the first row as well,
                // where it is hidden and not left out.
                auto line = cell->contentView().subviews().empty()
                    ? nullptr
                    : cell->contentView().viewWithTag(7101);
                ASSERT_TRUE(line);
                EXPECT_EQ(line->isHidden(), row == 0) << "a line above every row but the first";
            }
            if (c.inviters == 7)
                saveArtifact(*window,
                    "recommend-popup-" + std::to_string(static_cast<int>(size.width)), "services");
            pop->removeFromSuperview();
        }
    }
}

TEST_F(PXRecommendPopViewTest, ShowsOnTheKeyWindowScaledIn)
{
    // Nothing is chosen in this test, so neither of the null callbacks is called.
    auto pop = PXRecommendPopView::create(ui::Screen::bounds(), popInviters(2), nullptr, nullptr);
    pop->show();
    EXPECT_EQ(pop->superview(), window);
    EXPECT_EQ(window->subviews().back(), pop) << "above everything";
    // Read straight after show(), before the clock has moved, so this is the starting scale of the
    // animation. After 0.3 seconds it has to be back at identity.
    EXPECT_EQ(pop->transform(), ui::AffineTransform::scale(1.2, 1.2));
    settle(0.3);
    EXPECT_EQ(pop->transform(), ui::AffineTransform::identity());
}

TEST_F(PXRecommendPopViewTest, ThirdRowConfirmsItsRecommenderOnce)
{
    auto pop = present(4);
    ASSERT_TRUE(pop);
    pop->didSelectRow(*pop->tableView(), { 0, 2 });
    ASSERT_EQ(chosen, (std::vector<std::string> { "20003" }));
    // Held while it runs: another row or a second touch sends nothing.
    EXPECT_TRUE(pop->isConfirming());
    EXPECT_FALSE(pop->tableView()->isUserInteractionEnabled());
    EXPECT_FALSE(pop->neverAgainButton()->isEnabled());
    // chooseRow goes past the table, whose touches are off by now. This tests the pop-up's own
    // guard and not just the disabled controls.
    pop->chooseRow(0);
    pop->chooseRow(2);
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(pop->superview(), window);
    // Plays the server's yes. Only this closes the pop-up; the choice alone left it on the window.
    pending(true);
    EXPECT_FALSE(pop->superview()) << "closed once the server took it";
    EXPECT_FALSE(ui::AlertView::current());
    // Closing after a success must not count as "不再提示".
    EXPECT_EQ(neverAgain, 0);
}

TEST_F(PXRecommendPopViewTest, FailedConfirmationStaysForAnotherTry)
{
    auto pop = present(3);
    pop->chooseRow(1);
    // Calling an empty std::function throws, so the test stops here if the choice was not passed
    // on.
    ASSERT_TRUE(pending);
    pending(false);
    EXPECT_EQ(pop->superview(), window);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "推荐确认失败");
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_FALSE(pop->isConfirming());
    EXPECT_TRUE(pop->tableView()->isUserInteractionEnabled());
    // The same row again: the failure has to release the guard, or the second id would be missing
    // from `chosen`. The choice also renews `pending`, which the next answer needs.
    pop->chooseRow(1);
    EXPECT_EQ(chosen, (std::vector<std::string> { "20002", "20002" }));
    pending(true);
    EXPECT_FALSE(pop->superview());
}

TEST_F(PXRecommendPopViewTest, StandInKilledDuringTheConfirmationThenResentAfterItsRestart)
{
    // 张伟 recommended 李娜, who confirms him through the server as the shell does.
    auto zhang = other(kZhangPhone, kZhangPassword);
    ASSERT_EQ(
        zhang.post("invite/1001/10001/invite_users", { { "invite_users", "10002" } }).status, 200);
    // The app's session becomes 李娜, since she is the one who confirms; 张伟 acts only through the
    // separate client above.
    signIn(kLiPhone, kLiPassword);
    PXInvitorModel inviter;
    inviter.name = "张伟";
    inviter.user_id = "10001";
    int sent = 0;
    auto pop = recommendprompt::present(
        { inviter },
        [&](const PXInvitorModel& chosenOne, std::function<void(bool)> done) {
            ++sent;
            // `done` is copied into both callbacks, so it outlives this call, and success and
            // failure alike end the confirmation.
            JTPlatformManager::confirmRecommendWithUserID(
                "10002", chosenOne.user_id, [done] { done(true); },
                [done](const JTError&) { done(false); });
        },
        nullptr);
    ASSERT_TRUE(pop);
    // Held so that the stop of the server falls between the sending and the answer.
    server_->holdNextRequests("POST", "invite/10001/10002/confirm");
    pop->chooseRow(0);
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_TRUE(pop->isConfirming());
    // Killed before it stored anything: the held request, let go by the stop, is refused.
    server_->refuseNextRequests("POST", "invite/10001/10002/confirm");
    killServer();
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    EXPECT_EQ(ui::AlertView::current()->message(), "推荐确认失败");
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(pop->superview(), window) << "kept for another try";
    EXPECT_FALSE(pop->isConfirming());

    ASSERT_TRUE(restartServer());
    pop->chooseRow(0);
    // This time the answer comes from the restarted server, so the test waits for the pop-up's
    // state instead of giving the answer itself.
    ASSERT_TRUE(wait([&] { return !pop->isConfirming(); }));
    EXPECT_FALSE(pop->superview());
    EXPECT_FALSE(ui::AlertView::current());
    // One try before the kill and one after the restart, both started by chooseRow: the pop-up
    // does not resend by itself.
    EXPECT_EQ(sent, 2);
    auto invites = other(kZhangPhone, kZhangPassword).get("invite/10001/invite").json()["invites"];
    // Exactly one invitation, now confirmed: it outlived the restart, and the failed try left no
    // second one behind.
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0]["confirm"].asInt(), 1);
}

TEST_F(PXRecommendPopViewTest, NeverAgainClosesAndTellsTheShell)
{
    auto pop = present(2);
    ASSERT_TRUE(ui::drive::tap(*pop->neverAgainButton()));
    EXPECT_FALSE(pop->superview());
    EXPECT_EQ(neverAgain, 1);
    EXPECT_TRUE(chosen.empty());
    // Outside the panel nothing happens.
    auto again = present(2);
    // At a width of 375 the panel starts at 49 * 375 / 320 = 57.4, so the point 5, 5 hits the
    // pop-up beside it.
    ui::drive::tapAt(*window, { 5, 5 });
    settle();
    EXPECT_EQ(again->superview(), window);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PXRecommendPopViewTest, LongAndRightToLeftNamesStayInTheirRows)
{
    auto inviters = popInviters(2);
    // 3000 wide letters without a space, so there is no place to break the line.
    inviters[0].name = std::string(3000, 'W');
    inviters[1].name = "\u202Eمحمد\u202C";
    auto pop = PXRecommendPopView::create(ui::Screen::bounds(), inviters, nullptr, nullptr);
    pop->show();
    settle();
    for (long row = 0; row < 2; ++row) {
        auto cell = pop->tableView()->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel().text(), inviters[static_cast<std::size_t>(row)].name);
        // The label keeps the whole text, but its frame may not exceed the panel: 222 * 375 / 320
        // = 260.15625.
        EXPECT_LE(cell->textLabel().frame().size.width, 222 * 375 / 320.0);
    }
}

}  // namespace
}  // namespace recommendtest
