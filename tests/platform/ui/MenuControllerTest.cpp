/*
 * Checks how the shared menu picks, places, fades and runs its items. The fixture gives the menu
 * two items and a target rectangle, and each test then sets what its Target allows and, except
 * where the lack of a first responder is the point, makes it first responder before showing the
 * menu. Target records what it is asked to run, so tests compare that list with what the menu
 * reports. The menu outlives each fixture, so teardown puts it back to hidden and empty.
 */
#include "platform/ui/MenuController.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui {
namespace {

// A view that takes menu commands: those in `allowed` only.
class Target final : public View, public MenuActionTarget {
public:
    using View::View;
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    [[nodiscard]] bool canPerformMenuAction(const std::string& action) const override
    {
        return std::find(allowed.begin(), allowed.end(), action) != allowed.end();
    }
    // Records without checking allowed, so an action that the controller ought to have withheld
    // would show up in performed.
    void performMenuAction(const std::string& action) override { performed.push_back(action); }

    std::vector<std::string> allowed;
    std::vector<std::string> performed;
};

class MenuControllerTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        target = std::make_shared<Target>(Rect { 20, 300, 300, 60 });
        window->addSubview(target);
        menu().setMenuItems({ { "复制", "myCopy" }, { "删除", "myDel" } });
        // The rectangle is in the target's own coordinates; with the target at (20, 300) it covers
        // x 20 to 320 and y 300 to 360 of the window, which the placement test relies on.
        menu().setTargetRect({ 0, 0, 300, 60 }, target);
    }
    void TearDown() override
    {
        menu().setMenuVisible(false, false);
        menu().setMenuItems({});
        UiTest::TearDown();
    }
    static MenuController& menu() { return MenuController::shared(); }
    static std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (const auto& item : menu().visibleItems())
            out.push_back(item.title);
        return out;
    }

    std::shared_ptr<Target> target;
};

TEST_F(MenuControllerTest, ShowsOnlyTheFirstRespondersOwnActions)
{
    struct Case {
        const char* name;
        std::vector<std::string> allowed;
        std::vector<std::string> shown;
    };
    std::vector<Case> cases {
        { "Both", { "myCopy", "myDel" }, { "复制", "删除" } },
        { "CopyOnly", { "myCopy" }, { "复制" } },
        { "ForeignActionIgnored", { "paste", "myDel" }, { "删除" } },
        { "None", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target->allowed = c.allowed;
        ASSERT_TRUE(target->becomeFirstResponder());
        menu().setMenuVisible(true, false);
        EXPECT_EQ(titles(), c.shown);
        // With no permitted item the menu does not open empty: it stays not visible, as the None
        // case shows.
        EXPECT_EQ(menu().isMenuVisible(), !c.shown.empty());
        menu().setMenuVisible(false, false);
    }
}

TEST_F(MenuControllerTest, WithoutAFirstResponderNothingShows)
{
    // The target would accept myCopy and the menu's rectangle belongs to it, but permission is
    // looked up through the first responder, and nobody has taken that role here.
    target->allowed = { "myCopy" };
    menu().setMenuVisible(true, true);
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_EQ(menu().menuView(), nullptr);
}

TEST_F(MenuControllerTest, PointsAboveTheTargetOrBelowWhenThereIsNoRoom)
{
    target->allowed = { "myCopy", "myDel" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, false);
    Rect frame = menu().menuFrame();
    // The box ends kArrowGap above the target's top edge at y 300, and is centred on it: 20 + 300
    // / 2 = 170.
    EXPECT_DOUBLE_EQ(frame.origin.y + frame.size.height, 300 - MenuController::kArrowGap);
    EXPECT_NEAR(frame.origin.x + frame.size.width / 2, 170, 0.01);
    menu().setMenuVisible(false, false);

    menu().setTargetRect({ 0, 0, 300, 10 }, nullptr);  // window coordinates, at the very top
    menu().setMenuVisible(true, false);
    // A target from y 0 to 10 leaves no space above, so the box starts kArrowGap below its bottom
    // edge at 10.
    EXPECT_DOUBLE_EQ(menu().menuFrame().origin.y, 10 + MenuController::kArrowGap);
}

TEST_F(MenuControllerTest, FadesInAndOutOnTheClock)
{
    target->allowed = { "myCopy" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, true);
    // Kept in a local because menuView() turns null once the fade-out ends, while the test still
    // has to look at the host.
    auto host = menu().menuView();
    ASSERT_TRUE(host);
    const double start = clock->monotonic();
    EXPECT_LT(host->presentationAlpha(start), 0.01);
    clock->runFor(MenuController::kFadeDuration / 2);
    EXPECT_GT(host->presentationAlpha(clock->monotonic()), 0.1);
    clock->runFor(MenuController::kFadeDuration);
    EXPECT_DOUBLE_EQ(host->presentationAlpha(clock->monotonic()), 1);

    menu().setMenuVisible(false, true);
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_TRUE(host->superview()) << "still fading out";
    drive::advance(MenuController::kFadeDuration + 0.05);
    EXPECT_FALSE(host->superview());
    EXPECT_EQ(menu().menuView(), nullptr);
}

TEST_F(MenuControllerTest, HidingWithoutAFadeEndsOneRunning)
{
    target->allowed = { "myCopy" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, false);
    auto host = menu().menuView();
    ASSERT_TRUE(host);
    menu().setMenuVisible(false, true);
    ASSERT_TRUE(host->superview()) << "fading out";
    menu().setMenuVisible(false, false);
    EXPECT_FALSE(host->superview());
    EXPECT_EQ(menu().menuView(), nullptr);
    // The fade's end, later, leaves a menu shown meanwhile alone.
    menu().setMenuVisible(true, false);
    drive::advance(MenuController::kFadeDuration + 0.05);
    EXPECT_TRUE(menu().isMenuVisible());
    ASSERT_TRUE(menu().menuView());
    EXPECT_TRUE(menu().menuView()->superview());
}

TEST_F(MenuControllerTest, AFadeOutEndingAfterANewShowingLeavesTheNewMenu)
{
    target->allowed = { "myCopy" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, false);
    menu().setMenuVisible(false, true);
    // Shown again while the fade-out is still running, with no immediate hide between them as in
    // the test above; when the old fade's time is up it must not take the new menu away.
    menu().setMenuVisible(true, false);
    drive::advance(MenuController::kFadeDuration + 0.05);
    EXPECT_TRUE(menu().isMenuVisible());
    ASSERT_TRUE(menu().menuView());
    EXPECT_TRUE(menu().menuView()->superview());
}

TEST_F(MenuControllerTest, TappingAnItemRunsItOnTheFirstResponderAndHides)
{
    target->allowed = { "myCopy", "myDel" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(drive::tapButton(*window, "删除"));
    EXPECT_EQ(target->performed, (std::vector<std::string> { "myDel" }));
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_FALSE(menu().performItem("myDel")) << "hidden: nothing to tap";
    EXPECT_EQ(target->performed.size(), 1u);
}

TEST_F(MenuControllerTest, ATouchBesideTheBoxHidesItAndRunsNothing)
{
    target->allowed = { "myCopy" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, false);
    // The point is left of and below the target, and the box sits above the target, so the tap
    // meets neither.
    drive::tapAt(*window, { 10, 600 });
    drive::advance(MenuController::kFadeDuration + 0.05);
    EXPECT_FALSE(menu().isMenuVisible());
    EXPECT_EQ(menu().menuView(), nullptr);
    EXPECT_TRUE(target->performed.empty());
}

TEST_F(MenuControllerTest, AnActionTheNewFirstResponderRefusesIsNotRun)
{
    target->allowed = { "myDel" };
    ASSERT_TRUE(target->becomeFirstResponder());
    menu().setMenuVisible(true, false);
    // Its allowed list is empty, so it refuses myDel. The item was shown for target, yet neither
    // view may run it once the first responder has changed.
    auto other = std::make_shared<Target>(Rect { 0, 0, 10, 10 });
    window->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(menu().performItem("myDel"));
    EXPECT_TRUE(target->performed.empty());
    EXPECT_TRUE(other->performed.empty());
}

}  // namespace
}  // namespace ui
