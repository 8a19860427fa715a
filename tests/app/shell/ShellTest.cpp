#include "app/shell/ShellMain.h"

#include "app/common/Alert.h"
#include "app/shell/DemoViewController.h"
#include "app/shell/ShellOptions.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <filesystem>

namespace {

TEST(ShellOptionsTest, ParsesTheCommandLine)
{
    std::string error;
    auto o = ShellOptions::parse(
        { "--home", "/tmp/h", "--screen", "414x736", "--headless", "--screenshot=out" }, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->home, "/tmp/h");
    EXPECT_EQ(o->screen, (ui::Size { 414, 736 }));
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->screenshotDir, "out");

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    for (const auto& b :
        { Bad { { "--home" }, "--home needs" }, Bad { { "--screen", "big" }, "not a size" },
            Bad { { "--screen=" }, "--screen needs" }, Bad { { "--fast" }, "unknown" } }) {
        SCOPED_TRACE(b.message);
        error.clear();
        EXPECT_FALSE(ShellOptions::parse(b.args, &error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

class ShellTest : public ui::testing::UiTest { };

TEST_F(ShellTest, HeadlessRunWritesTheDemoAtThreeSizes)
{
    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "shell";
    std::filesystem::remove_all(dir);
    auto files = writeDemoScreenshots(dir, { { 375, 667 }, { 414, 736 }, { 320, 568 } });
    ASSERT_EQ(files.size(), 3u);
    int widths[] = { 750, 828, 640 };
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto img = ui::Image::contentsOfFile(files[i]);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), widths[i]);
    }
}

TEST_F(ShellTest, DemoButtonShowsAToastAndTheFieldTakesDigits)
{
    auto demo = std::make_shared<DemoViewController>();
    window->setRootViewController(demo);
    ASSERT_TRUE(ui::drive::tap(*demo->field()));
    EXPECT_EQ(window->keyboard()->keyboardType(), ui::KeyboardType::NumberPad);
    window->typeText("10086");
    EXPECT_EQ(demo->field()->text(), "10086");
    ASSERT_TRUE(ui::drive::tapButton(*window, "登录"));
    EXPECT_TRUE(ui::drive::findShownByText(*window, "登录成功"));
    EXPECT_FALSE(demo->field()->isFirstResponder());
    clock->runFor(1.1);
    EXPECT_FALSE(ui::drive::findShownByText(*window, "登录成功"));
}

}  // namespace
