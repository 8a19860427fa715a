/*
 * Opens the screens that registerBaseScreens adds to a registry and checks what they show at three
 * screen sizes. Each test asks the registry for a screen by name, opens it in a fresh window, lets
 * the clock run and applies the screen's staging step if it has one. The resulting picture is
 * saved, and the test then inspects the window.
 */
#include "app/common/internal/CommonScreenGroups.h"

#include "app/common/Alert.h"
#include "app/common/JTDatePickerView.h"
#include "app/common/RXTableViewCell.h"
#include "app/common/ScreenRegistry.h"

#include "app/account/JTProfile.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <string>

namespace {

class BaseScreensTest : public ui::testing::UiTest, public ::testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The size has to be set before the window is made, so the window from the base set-up is
        // replaced by one created at the new size.
        ui::Screen::setSize(GetParam());
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // The profile and the date picker are shared instances. They are reset here and in
        // TearDown so that no state passes from one test to another.
        JTProfile::releaseShareInstance();
        JTDatePickerView::resetSharedForTesting();
        registry.clear();
        registerBaseScreens(registry);
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        JTDatePickerView::resetSharedForTesting();
        JTProfile::releaseShareInstance();
        UiTest::TearDown();
    }
    // Opens and stages the screen `name` and saves its picture.
    void open(const std::string& name)
    {
        const ScreenEntry* entry = registry.find(name);
        ASSERT_TRUE(entry) << name;
        // A new window for each screen, so a loop over several names finds nothing left from the
        // screen before.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        entry->open(*window);
        // Lets opening animations finish and lays the window out before staging, which acts on the
        // views as they then stand.
        clock->runFor(1);
        window->layoutIfNeeded();
        if (entry->stage)
            entry->stage(*window);
        clock->runFor(1);
        window->layoutIfNeeded();
        saveArtifact(*window, name + "-" + std::to_string(int(GetParam().height)), "common");
    }
    [[nodiscard]] std::string shownTitle() const
    {
        // Gives an empty title when the root is not a navigation controller, so a comparison fails
        // instead of crashing.
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        return nav ? nav->navigationBar()->titleLabel()->text() : "";
    }

    testsupport::TempHome home_;
    ScreenRegistry registry;
};

TEST_P(BaseScreensTest, EveryScreenOpensAndRenders)
{
    for (const char* name : { "base-screen", "swipe-cell", "text-edit-page", "text-inputs",
             "picker-view", "date-picker", "global-action-sheet", "small-widgets" }) {
        SCOPED_TRACE(name);
        open(name);
        EXPECT_FALSE(ui::drive::shownTexts(*window).empty());
    }
}

TEST_P(BaseScreensTest, BaseScreenTitleIsCutOnlyOn568)
{
    open("base-screen");
    // On the 320-point wide screen the nine-character title keeps six characters and gains three
    // dots.
    EXPECT_EQ(shownTitle(), GetParam().height == 568 ? "群聊设置和成..." : "群聊设置和成员管理");
    // The root is titled "会话", short enough to be its own back title.
    EXPECT_TRUE(ui::drive::findShownByText(*window, "‹ 会话"));
}

TEST_P(BaseScreensTest, SwipeCellStageOpensOneRow)
{
    open("swipe-cell");
    // From here on this counter hides the method of the same name. Each cell adds 1 if it is
    // swiped open, so the sum must be exactly one.
    int open = 0;
    for (auto& cell : ui::drive::findAllOf<RXTableViewCell>(*window))
        open += cell->swipeLeft();
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(ui::drive::findShownByText(*window, "删除"));
}

// The height names each case and also ends the picture's file name, so the heights must differ
// from one another.
INSTANTIATE_TEST_SUITE_P(, BaseScreensTest,
    ::testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) { return std::to_string(int(info.param.height)); });

}  // namespace
