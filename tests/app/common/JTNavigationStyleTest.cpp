/*
 * Checks how the navigation controllers the app makes get their bar's look: from an installed
 * style callback, or else from a white-on-picture default. The callback is global and runs when a
 * bar is made, so bars made earlier are unaffected. Each test must therefore leave none installed.
 */
#include "app/common/JTNavigationStyle.h"

#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>

namespace {

class JTNavigationStyleTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        // The test's callback refers to local variables of the test body, so it must not outlive
        // it, even when an ASSERT returns early.
        JTNavigationStyle::install(nullptr);
        UiTest::TearDown();
    }
};

TEST_F(JTNavigationStyleTest, ABarTakesTheInstalledStyleElseWhiteOnTheSkinColour)
{
    // Nothing installed: white titles and buttons on a picture of the bar colour.
    auto plain = JTNavigationStyle::navigationController(std::make_shared<ui::ViewController>());
    auto bar = plain->navigationBar();
    EXPECT_EQ(bar->titleColor, ui::Color::white());
    EXPECT_EQ(bar->tintColor, ui::Color::white());
    ASSERT_TRUE(bar->backgroundImage);
    EXPECT_FALSE(bar->translucent);

    // Installed: every bar made from now on gets it, and only it.
    int styled = 0;
    auto picture = std::make_shared<ui::Image>(2, 2);
    JTNavigationStyle::install([&](ui::NavigationBar& b) {
        ++styled;
        b.titleColor = ui::Color::rgb(1, 2, 3);
        b.backgroundImage = picture;
    });
    auto nav = JTNavigationStyle::navigationController(std::make_shared<ui::ViewController>());
    EXPECT_EQ(styled, 1);
    EXPECT_EQ(nav->navigationBar()->titleColor, ui::Color::rgb(1, 2, 3));
    EXPECT_EQ(nav->navigationBar()->backgroundImage, picture);
    EXPECT_NE(bar->backgroundImage, picture) << "a bar made before keeps its look";

    // Taken back: the skin colour again.
    JTNavigationStyle::install(nullptr);
    auto again = JTNavigationStyle::navigationController(std::make_shared<ui::ViewController>());
    // Still one: the removed callback was not called for this bar.
    EXPECT_EQ(styled, 1);
    EXPECT_EQ(again->navigationBar()->titleColor, ui::Color::white());
}

}  // namespace
