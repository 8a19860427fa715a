#include "platform/host/HeadlessHost.h"
#include "platform/host/SdlHost.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace host {
namespace {

class HostTest : public ui::testing::UiTest { };

TEST_F(HostTest, HeadlessScreenshotHasTheScreenSizeAtScaleTwo)
{
    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "host";
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        HeadlessHost host(size);
        EXPECT_EQ(ui::Screen::size(), size);
        EXPECT_TRUE(host.window().isKeyWindow());
        auto button = std::make_shared<ui::Button>(ui::Rect { 0, 0, size.width, 44 });
        button->setBackgroundColor(ui::Color::tint());
        host.window().addSubview(button);
        auto path = dir / ("host-" + std::to_string(int(size.width)) + ".png");
        ASSERT_TRUE(host.screenshot(path));
        auto img = ui::Image::contentsOfFile(path);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), int(size.width * 2));
        EXPECT_EQ(img->pixelHeight(), int(size.height * 2));
        EXPECT_EQ(img->pixelColor(10, 10).blue > 0.9, true);
    }
}

TEST_F(HostTest, ScreenshotIntoAnUnwritablePlaceFails)
{
    HeadlessHost host;
    EXPECT_FALSE(host.screenshot("/proc/definitely/not/here.png"));
}

TEST_F(HostTest, NoDisplayMeansNoWindow)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string savedDisplay = display ? display : "", savedWayland = wayland ? wayland : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(SdlHost::displayAvailable());
    if (display)
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (wayland)
        ::setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

}  // namespace
}  // namespace host

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace host {
namespace {

TEST(SdlHostTest, WindowPositionsBecomeScreenPoints)
{
    struct Case {
        int x, y;
        ui::Size window;
        ui::Point p;
    };
    for (auto c : { Case { 100, 200, { 375, 667 }, { 100, 200 } },
             Case { 750, 1334, { 750, 1334 }, { 375, 667 } },
             Case { 375, 0, { 750, 1334 }, { 187.5, 0 } }, Case { 5, 5, { 0, 0 }, { 5, 5 } } }) {
        EXPECT_EQ(SdlHost::pointForWindowPosition(c.x, c.y, c.window, { 375, 667 }), c.p);
    }
}

// Starts a private Xvfb (unix socket only) so the SDL window really opens.
class XvfbTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (::access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        display_ = ":" + std::to_string(90 + ::getpid() % 500);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-nolisten", "tcp", "-screen", "0",
                "1024x1400x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
        for (int i = 0; i < 100 && ::access(socket.c_str(), F_OK) != 0; ++i)
            ::usleep(50000);  // real process start-up, not test timing
        saved_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (saved_.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", saved_.c_str(), 1);
        UiTest::TearDown();
    }
    pid_t pid_ = -1;
    std::string display_, saved_;
};

TEST_F(XvfbTest, WindowOpensAndShowsTheTree)
{
    ASSERT_TRUE(SdlHost::displayAvailable());
    window->setBackgroundColor(ui::Color { 1, 0, 0, 1 });
    SdlHost sdl(window, "test");
    int frames = 0;
    sdl.setFrameHook([&](int n) {
        frames = n;
        return n < 3;
    });
    ASSERT_TRUE(sdl.run());
    EXPECT_EQ(frames, 3);
    ASSERT_TRUE(sdl.lastFrame());
    EXPECT_EQ(sdl.lastFrame()->pixelWidth(), 750);
    EXPECT_GT(sdl.lastFrame()->pixelColor(10, 10).red, 0.99);
}

}  // namespace
}  // namespace host
