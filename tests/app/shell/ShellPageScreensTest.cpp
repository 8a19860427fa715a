/*
 * Checks the list of registered shell pages by name, then draws each one to picture files at three
 * sizes and reads every file back as an image. A page added to the registry must be added to the
 * names here too.
 */
#include "app/common/ScreenRegistry.h"
#include "app/shell/ShellMain.h"
#include "app/shell/ShellScreens.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Image.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

class ShellPageScreensTest : public ui::testing::UiTest { };

// Each page opens by name and draws at the three screen sizes.
TEST_F(ShellPageScreensTest, EveryPageRendersAtThreeSizes)
{
    ScreenRegistry registry;
    registerShellPageScreens(registry);
    std::vector<std::string> names;
    for (const ScreenEntry* e : registry.entries())
        names.push_back(e->name);
    EXPECT_THAT(names,
        testing::UnorderedElementsAre("home", "more", "more-kept-question", "settings",
            "settings-list", "skins", "skins-in-more", "skin-preview", "about", "feedback",
            "about-older", "faq"));

    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "shell-pages";
    std::filesystem::remove_all(dir);
    for (const ScreenEntry* screen : registry.entries()) {
        SCOPED_TRACE(screen->name);
        std::string error;
        auto files
            = writeScreenshots(*screen, dir, { { 375, 667 }, { 414, 736 }, { 320, 568 } }, &error);
        // One file per size is expected; fewer ends the test at this screen with the writer's
        // error.
        ASSERT_EQ(files.size(), 3u) << error;
        for (const auto& file : files)
            EXPECT_TRUE(ui::Image::contentsOfFile(file));
    }
    // Drawing the pages may leave the fixture's user signed in, so the session is ended for later
    // tests.
    signOutFixtureUser();
}

}  // namespace
