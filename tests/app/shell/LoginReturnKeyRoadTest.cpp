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
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
    }
    void TearDown() override
    {
        app_.reset();
        foundation::UserDefaults::resetStandard();
        ShellRoutingTest::TearDown();
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(LoginReturnKeyRoadTest, ReturnInThePasswordFieldSignsIn)
{
    std::shared_ptr<JTLoginVC> login;
    ASSERT_NO_FATAL_FAILURE(launchToLogin(app_, login, "test"));
    ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
    window->typeText(kZhangPhone);
    // Tab moves on to the password, as on any desktop form.
    ASSERT_TRUE(window->focusNextTextInput());
    ASSERT_TRUE(login->pswTextField()->isFirstResponder());
    window->typeText(kZhangPassword);
    ASSERT_TRUE(window->pressReturnKey());

    ASSERT_NO_FATAL_FAILURE(passTheTransition(*app_));
    EXPECT_TRUE(shownTabBar());
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1001");
    EXPECT_TRUE(received("oauth/token"));
}

}  // namespace
}  // namespace shelltest
