// Signing in with the keyboard alone, from the launch against the platform stand-in: the user
// types the number, moves on to the password, presses Return and lands in the main tab bar.
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shelltest {
namespace {

class LoginReturnKeyRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        // The launch makes the app's own router; the fixture's would run every road twice.
        router.reset();
        foundation::UserDefaults::resetStandard();
        std::string base = server_->baseUrl();  // http://127.0.0.1:<port>/
        ::setenv("ORBALT_PLATFORMTESTAPIHOST", base.substr(7, base.size() - 8).c_str(), 1);
    }
    void TearDown() override
    {
        app_.reset();
        ::unsetenv("ORBALT_PLATFORMTESTAPIHOST");
        foundation::UserDefaults::resetStandard();
        ShellRoutingTest::TearDown();
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(LoginReturnKeyRoadTest, ReturnInThePasswordFieldSignsIn)
{
    JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
    app_ = AppDelegate::create("test");
    ASSERT_TRUE(app_->didFinishLaunching(window));
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
    ASSERT_TRUE(nav);
    auto login = std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController());
    ASSERT_TRUE(login);
    clock->runFor(0.5);
    window->layoutIfNeeded();
    while (auto bubble = login->guideBubbleView())
        bubble->removeFromSuperview();

    ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
    window->typeText(kZhangPhone);
    // Tab moves on to the password, as on any desktop form.
    ASSERT_TRUE(window->focusNextTextInput());
    ASSERT_TRUE(login->pswTextField()->isFirstResponder());
    window->typeText(kZhangPassword);
    ASSERT_TRUE(window->pressReturnKey());

    ASSERT_TRUE(wait(
        [&] { return static_cast<bool>(ui::drive::find(*window, "JTTransitionalPageView")); }));
    clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    ASSERT_EQ(app_->router()->route(), AppRouter::Route::Main);
    window->layoutIfNeeded();
    EXPECT_TRUE(shownTabBar());
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1001");
    EXPECT_TRUE(received("oauth/token"));
}

}  // namespace
}  // namespace shelltest
