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

class HostTest : public ui::testing::UiTest {};

TEST_F(HostTest, HeadlessScreenshotHasTheScreenSizeAtScaleTwo)
{
    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "host";
    for (ui::Size size : {ui::Size{375, 667}, ui::Size{414, 736}, ui::Size{320, 568}}) {
        HeadlessHost host(size);
        EXPECT_EQ(ui::Screen::size(), size);
        EXPECT_TRUE(host.window().isKeyWindow());
        auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, size.width, 44});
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
