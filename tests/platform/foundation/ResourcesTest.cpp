/*
 * Checks where resources are looked up and which names may be found. The fixture builds a small
 * resource folder inside a temporary home and clears the ORBALT_RESOURCES variable, so a test
 * starts from the default folder. Tests then choose a folder by setter or environment and look
 * names up in it. The setter and the variable are process-wide, hence both are cleared again at
 * the end.
 */
#include "platform/foundation/Resources.h"

#include "platform/foundation/FileManager.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

class ResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("ORBALT_RESOURCES");
        root = home.path() / "res";
        const FileManager& files = FileManager::defaultManager();
        ASSERT_TRUE(files.createDirectory(root / "images"));
        ASSERT_TRUE(files.writeAtomically(root / "skinColors.plist", std::string_view("plist")));
        ASSERT_TRUE(files.writeAtomically(root / "images" / "icon@2x.png", std::string("png")));
        // This file really exists one level above the resource folder. The lookups through .. must
        // therefore fail because they leave the folder, not because nothing is there.
        ASSERT_TRUE(files.writeAtomically(home.path() / "outside.txt", std::string_view("no")));
    }
    void TearDown() override
    {
        Resources::setDirectory({});
        ::unsetenv("ORBALT_RESOURCES");
    }

    testsupport::TempHome home;
    fs::path root;
};

TEST_F(ResourcesTest, DefaultIsTheRepositoryResourcesFolder)
{
    // The default comes from a source path fixed at build time, so this test needs the source tree
    // to be present where it runs.
    EXPECT_EQ(Resources::directory(), fs::path(ORBALT_SOURCE_DIR) / "resources");
    std::optional<fs::path> schema = Resources::pathForResource("models", "json", "wire");
    ASSERT_TRUE(schema);
    EXPECT_TRUE(FileManager::defaultManager().fileExists(*schema));
}

TEST_F(ResourcesTest, SetterBeatsEnvironmentWhichBeatsTheDefault)
{
    ::setenv("ORBALT_RESOURCES", "/from/env", 1);
    EXPECT_EQ(Resources::directory(), fs::path("/from/env"));
    Resources::setDirectory(root);
    EXPECT_EQ(Resources::directory(), root);
    // An empty path withdraws the setter's choice, and the environment counts again; the setter
    // hides the variable without replacing it.
    Resources::setDirectory({});
    EXPECT_EQ(Resources::directory(), fs::path("/from/env"));
}

TEST_F(ResourcesTest, FindsOnlyExistingNamesInsideTheFolder)
{
    Resources::setDirectory(root);
    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        const char* expected;  // relative to root; nullptr: not found
    };
    // The extension may come as the type or within the name, and a folder as the third argument or
    // within the name. An empty name finds nothing even with a type, and an absolute path is
    // refused.
    const std::vector<Case> cases = {
        { "skinColors", "plist", "", "skinColors.plist" },
        { "skinColors.plist", "", "", "skinColors.plist" },
        { "icon@2x", "png", "images", "images/icon@2x.png" },
        { "images/icon@2x.png", "", "", "images/icon@2x.png" },
        { "missing", "png", "", nullptr },
        { "skinColors", "json", "", nullptr },
        { "", "plist", "", nullptr },
        { "../outside", "txt", "", nullptr },
        { "outside", "txt", "..", nullptr },
        { "/etc/passwd", "", "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subdirectory) + "|" + c.name + "|" + c.type);
        std::optional<fs::path> path = Resources::pathForResource(c.name, c.type, c.subdirectory);
        ASSERT_EQ(path.has_value(), c.expected != nullptr);
        if (path) {
            EXPECT_EQ(*path, root / c.expected);
        }
    }
}

TEST_F(ResourcesTest, ReadsBytesOrReportsNotFound)
{
    Resources::setDirectory(root);
    Result<Data> plist = Resources::read("skinColors", "plist");
    ASSERT_TRUE(plist);
    EXPECT_EQ(std::string(plist->begin(), plist->end()), "plist");
    Result<Data> missing = Resources::read("../outside", "txt");
    ASSERT_FALSE(missing);
    // A path that leaves the folder gives the same error as a missing file, although outside.txt
    // exists.
    EXPECT_EQ(missing.error().code, static_cast<int>(FoundationError::NotFound));
}

}  // namespace
}  // namespace foundation
