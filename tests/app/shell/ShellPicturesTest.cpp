#include "app/common/ScreenRegistry.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/ShellMain.h"
#include "app/shell/ShellScreens.h"
#include "app/shell/SkinsViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

class ShellPicturesTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        foundation::setLogSink(nullptr);
        UiTest::TearDown();
    }
};

// Every picture the shell's screens ask for by name is drawn, at each screen size (the guide
// and transition pictures are chosen by the screen's height).
TEST_F(ShellPicturesTest, NoShellScreenDrawsAMissingPicture)
{
    std::mutex mutex;
    std::set<std::string> missing;
    foundation::setLogSink([&](foundation::LogLevel, std::string_view tag, std::string_view line) {
        if (tag == "ui.Image" && line.find("missing image") != std::string_view::npos) {
            std::lock_guard lock(mutex);
            missing.insert(std::string(line));
        }
    });
    ScreenRegistry registry;
    registerShellScreens(registry);
    registerShellPageScreens(registry);
    registerShellDrawerScreens(registry);
    ASSERT_GT(registry.entries().size(), 10u);

    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "shell-pictures";
    std::filesystem::remove_all(dir);
    for (const ScreenEntry* screen : registry.entries()) {
        SCOPED_TRACE(screen->name);
        std::string error;
        auto files
            = writeScreenshots(*screen, dir, { { 375, 667 }, { 414, 736 }, { 320, 568 } }, &error);
        ASSERT_EQ(files.size(), 3u) << error;
    }
    signOutFixtureUser();
    foundation::setLogSink(nullptr);
    EXPECT_THAT(missing, testing::IsEmpty());
}

// Each skin has its four previews, and every skin but the standard one its own bar band at the
// three widths and its own selected picture for every tab of the main tab bar.
TEST_F(ShellPicturesTest, EverySkinHasItsPreviewsBarsAndTabs)
{
    for (const MainTabRoot& tab : mainTabRoots()) {
        SCOPED_TRACE(tab.title);
        EXPECT_TRUE(ui::Image::namedIfExists(tab.image)) << tab.image;
        EXPECT_TRUE(ui::Image::namedIfExists(tab.selectedImage)) << tab.selectedImage;
    }
    for (const JTSkinEntry& skin : kJTSkins) {
        SCOPED_TRACE(skin.name);
        std::vector<std::string> names { skin.image };
        for (int i = 1; i <= 3; ++i)
            names.push_back(std::string(skin.image) + "_" + std::to_string(i));
        if (skin.skinType != 0) {
            std::string suffix = "_" + std::to_string(skin.skinType);
            for (const char* base : { "nav_bg_640_128", "nav_bg_750_128", "nav_bg_1242_192" })
                names.push_back(base + suffix);
            for (const MainTabRoot& tab : mainTabRoots())
                names.push_back(tab.selectedImage + suffix);
        }
        for (const auto& name : names)
            EXPECT_TRUE(ui::Image::namedIfExists(name)) << name;
    }
    // The bands are as wide as the screens they are made for, and one bar high.
    struct Band {
        const char* name;
        double width;
    };
    for (const Band& b : { Band { "nav_bg_640_128_3", 320 }, Band { "nav_bg_750_128_3", 375 },
             Band { "nav_bg_1242_192_3", 414 } }) {
        SCOPED_TRACE(b.name);
        auto image = ui::Image::namedIfExists(b.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (ui::Size { b.width, 64 }));
    }
}

}  // namespace
