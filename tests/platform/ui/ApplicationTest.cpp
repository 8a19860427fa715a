/*
 * Checks the shared application object: the notifications its state changes post, its key window,
 * its badge number and how it hands URLs to a handler. A separate table covers reading a screen
 * size from text.
 */
#include "platform/ui/Application.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class ApplicationTest : public testing::UiTest { };

TEST_F(ApplicationTest, StateChangesPostWhatAPhonePosts)
{
    std::vector<std::string> posted;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    nc.addObserver(this, "", [&](const foundation::Notification& n) {
        if (n.name.rfind("UIApplication", 0) == 0)
            posted.push_back(n.name);
    });
    auto& app = Application::shared();
    struct Case {
        ApplicationState to;
        std::vector<std::string> names;
    };
    // The cases run in order and each starts from the state the last one left, so they cannot be
    // rearranged freely. Background reached from Inactive posts one notification, but from Active
    // it posts the resigning one first; setting the same state again posts nothing.
    std::vector<Case> cases = {
        { ApplicationState::Inactive, { kApplicationWillResignActiveNotification } },
        { ApplicationState::Background, { kApplicationDidEnterBackgroundNotification } },
        { ApplicationState::Active,
            { kApplicationWillEnterForegroundNotification,
                kApplicationDidBecomeActiveNotification } },
        { ApplicationState::Background,
            { kApplicationWillResignActiveNotification,
                kApplicationDidEnterBackgroundNotification } },
        { ApplicationState::Background, {} },
    };
    for (auto& c : cases) {
        posted.clear();
        app.setState(c.to);
        EXPECT_EQ(posted, c.names) << static_cast<int>(c.to);
        EXPECT_EQ(app.state(), c.to);
    }
    // The observer writes to the local `posted`, so it must be removed before that vector goes out
    // of scope.
    nc.removeObserver(this);
}

TEST_F(ApplicationTest, KeyWindowBadgeAndOpenURL)
{
    auto& app = Application::shared();
    EXPECT_EQ(app.keyWindow(), window);
    EXPECT_TRUE(window->isKeyWindow());
    app.setIconBadgeNumber(5);
    EXPECT_EQ(app.iconBadgeNumber(), 5);
    // A negative badge becomes 0; it does not leave the earlier 5 in place.
    app.setIconBadgeNumber(-3);
    EXPECT_EQ(app.iconBadgeNumber(), 0);

    EXPECT_FALSE(app.openURL("tel://10086"));
    std::vector<std::string> opened;
    // The handler's answer is what `openURL` returns, so "weird:" is recorded and still gives
    // false.
    app.setURLHandler([&](const std::string& u) {
        opened.push_back(u);
        return u.rfind("tel:", 0) == 0;
    });
    EXPECT_TRUE(app.openURL("tel://10086"));
    EXPECT_FALSE(app.openURL("weird:"));
    EXPECT_FALSE(app.openURL(""));
    EXPECT_EQ(opened, (std::vector<std::string> { "tel://10086", "weird:" }));
}

TEST_F(ApplicationTest, ScreenSizeParsing)
{
    struct Case {
        const char* text;
        std::optional<Size> size;
    };
    // The separator may be x, X or ×. A missing side, a zero or negative side, or a third number
    // gives no size at all.
    for (auto c : { Case { "375x667", Size { 375, 667 } }, Case { "414X736", Size { 414, 736 } },
             Case { "320×568", Size { 320, 568 } }, Case { "375", std::nullopt },
             Case { "0x667", std::nullopt }, Case { "375x667x1", std::nullopt },
             Case { "-1x5", std::nullopt }, Case { "x", std::nullopt } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Screen::parseSize(c.text), c.size);
    }
}

}  // namespace
}  // namespace ui
