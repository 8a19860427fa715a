/*
 * Looks up the two function-menu screens in a registry, opens each on a fresh window at three
 * screen sizes and checks that the menu is the topmost view, with a conference item on one screen
 * and none on the other. The fixture registers the screens in a registry of its own and puts a
 * test clock in place before any menu is made. The clock, the screen size and the profile are
 * shared by the whole process, so TearDown resets them.
 */
#include "app/UI/conversations/JTSessionFunctionView.h"
#include "app/UI/conversations/internal/ConversationScreenParts.h"
#include "app/account/JTProfile.h"
#include "app/common/ScreenRegistry.h"
#include "platform/foundation/TestClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class JTSessionFunctionViewScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock);
        ui::Application::reset();
        JTProfile::releaseShareInstance();
        registerFunctionMenuScreens(registry);
    }
    void TearDown() override
    {
        ui::Application::reset();
        JTProfile::releaseShareInstance();
        ui::Screen::setSize({ 375, 667 });
        foundation::Clock::setShared(nullptr);
    }

    testsupport::TempHome home_;
    std::shared_ptr<foundation::TestClock> clock;
    ScreenRegistry registry;
};

TEST_F(JTSessionFunctionViewScreensTest, OpenShowsTheMenuAndLeavesTheStoredSwitchAlone)
{
    struct Case {
        const char* screen;
        bool conference;
    };
    for (const Case& c :
        { Case { "function-menu", true }, Case { "function-menu-chat-only", false } }) {
        for (ui::Size size :
            { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
            SCOPED_TRACE(std::string(c.screen) + " " + std::to_string(size.width));
            // Six characters hold no eleventh flag, so the conference item on function-menu cannot
            // come from this value, which must also read the same after the screen was opened.
            JTProfile::shareInstance()->setcorpSwitches("stored");
            ui::Screen::setSize(size);
            auto window = std::make_shared<ui::Window>();
            window->makeKeyAndVisible();
            const ScreenEntry* entry = registry.find(c.screen);
            ASSERT_NE(entry, nullptr);
            entry->open(*window);
            // Work already due runs first, then a second passes so the opening animation is over
            // before the menu is looked at.
            clock->runUntilIdle();
            clock->runFor(1);

            auto menu = ui::drive::findOf<JTSessionFunctionView>(*window);
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->superviewPtr(), window.get());
            EXPECT_EQ(window->subviews().back(), menu);
            EXPECT_TRUE(menu->backImageView()->image());
            EXPECT_TRUE(ui::drive::isShown(*menu->createSessionBtn()));
            EXPECT_EQ(menu->teleconferenceBtn() != nullptr, c.conference);
            EXPECT_EQ(JTProfile::shareInstance()->getcorpSwitches(), "stored");
        }
    }
}

}  // namespace
