/*
 * Checks how the application's home folder is chosen and prepared. A home may come from the --home
 * argument, from setHome, or, when neither has set one, from ORBALT_HOME and then XDG_DATA_HOME.
 * The home is process-wide state, so the tests hold a TempHome, which sets a temporary home and
 * puts the former value back when it is destroyed. The last tests call ensureFolders on a new, a
 * blocked and an already existing home.
 */
#include "platform/foundation/AppHome.h"

#include "platform/foundation/FileManager.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> remaining;
    std::optional<std::string> home;  // nullopt: the home is not changed
    bool ok;
};

class AppHomeArgumentsTest : public testing::TestWithParam<ArgsCase> {
protected:
    testsupport::TempHome temp;
};

TEST_P(AppHomeArgumentsTest, ConsumesTheHomeFlag)
{
    const ArgsCase& c = GetParam();
    // consumeArguments works on writable char pointers, so the constant case data is copied first;
    // storage must outlive argv, which points into its strings.
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    EXPECT_EQ(AppHome::consumeArguments(argc, argv.data()), c.ok);

    // argc is now the count left by consumeArguments, so this takes just the arguments that were
    // kept.
    std::vector<std::string> remaining(argv.begin(), argv.begin() + argc);
    EXPECT_EQ(remaining, c.remaining);
    // The terminating null has to move down with the arguments: after "--home /srv/o" is taken out
    // of four, argv[2] must be null.
    EXPECT_EQ(argv[argc], nullptr);
    // Where no home is expected, the fixture's temporary home must still stand, also after a
    // refused flag.
    EXPECT_EQ(AppHome::home(), c.home ? fs::path(*c.home) : temp.path());
}

// The two failing cases still expect the flag to be removed, so a refused --home does not stay
// among the remaining arguments.
INSTANTIATE_TEST_SUITE_P(, AppHomeArgumentsTest,
    testing::Values(ArgsCase { "NoFlag", { "orbalt", "--screen", "414x736" },
                        { "orbalt", "--screen", "414x736" }, std::nullopt, true },
        ArgsCase { "SeparateValue", { "orbalt", "--home", "/srv/o", "--headless" },
            { "orbalt", "--headless" }, "/srv/o", true },
        ArgsCase { "EqualsValue", { "orbalt", "--headless", "--home=/srv/p" },
            { "orbalt", "--headless" }, "/srv/p", true },
        ArgsCase { "NormalisesThePath", { "orbalt", "--home", "/srv//o/./x/" }, { "orbalt" },
            "/srv/o/x/", true },
        ArgsCase { "MissingValue", { "orbalt", "--home" }, { "orbalt" }, std::nullopt, false },
        ArgsCase { "EmptyEqualsValue", { "orbalt", "--home=" }, { "orbalt" }, std::nullopt, false },
        ArgsCase { "LookalikeFlagKept", { "orbalt", "--homework" }, { "orbalt", "--homework" },
            std::nullopt, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppHomeTest, EnvironmentGivesTheHomeWhenNothingIsSet)
{
    testsupport::TempHome temp;
    // TempHome has set a home, which would win over the environment; an empty path clears it so
    // that the variables are consulted.
    AppHome::setHome({});
    ::setenv("ORBALT_HOME", "/var/orbalt-home", 1);
    EXPECT_EQ(AppHome::home(), fs::path("/var/orbalt-home"));
    EXPECT_EQ(AppHome::caches(), fs::path("/var/orbalt-home/Library/Caches"));
    ::setenv("ORBALT_HOME", "relative/home", 1);
    // A relative value is resolved against the current directory.
    EXPECT_EQ(AppHome::home(), (fs::current_path() / "relative/home").lexically_normal());
    ::unsetenv("ORBALT_HOME");
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    // The XDG folder is shared between programs, so "orbalt" is appended here, unlike with
    // ORBALT_HOME.
    EXPECT_EQ(AppHome::home(), fs::path("/xdg/orbalt"));
    ::unsetenv("XDG_DATA_HOME");
}

// A temporary home puts back what was set: nothing stays nothing, so a later change of the
// environment still moves the home; a set home comes back as it was.
TEST(AppHomeTest, ATemporaryHomePutsBackWhatWasSetNotWhatItResolvedTo)
{
    AppHome::setHome({});
    testsupport::ScopedEnv env("ORBALT_HOME", std::nullopt);
    testsupport::ScopedEnv xdg("XDG_DATA_HOME", "/xdg-before");
    {
        testsupport::TempHome temp;
        EXPECT_EQ(AppHome::setHomeValue(), temp.path());
    }
    // An empty path means that no home is set, which differs from home(), where the environment
    // would fill in a folder.
    EXPECT_EQ(AppHome::setHomeValue(), fs::path());
    ::setenv("XDG_DATA_HOME", "/xdg-after", 1);
    EXPECT_EQ(AppHome::home(), fs::path("/xdg-after/orbalt"));

    AppHome::setHome("/var/set-home");
    {
        testsupport::TempHome temp;
        EXPECT_NE(AppHome::home(), fs::path("/var/set-home"));
    }
    EXPECT_EQ(AppHome::home(), fs::path("/var/set-home"));
    AppHome::setHome({});
}

TEST(AppHomeTest, EnsureFoldersMakesThePlatformLayoutWithAPrivateHome)
{
    testsupport::TempHome temp;
    // The folder does not exist yet, so ensureFolders has to create the home itself as well as the
    // folders in it.
    fs::path home = temp.path() / "fresh";
    AppHome::setHome(home);
    ASSERT_TRUE(AppHome::ensureFolders());
    const FileManager& files = FileManager::defaultManager();
    for (const char* folder :
        { "Documents", "Library", "Library/Caches", "Library/Preferences", "tmp" }) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(files.directoryExists(home / folder));
    }
    EXPECT_EQ(files.attributes(home)->permissions, 0700u);
    EXPECT_EQ(homeDirectory(), home);
    EXPECT_EQ(temporaryDirectory(), home / "tmp");

    // A file where the home should be is reported, not replaced.
    AppHome::setHome(temp.path() / "Documents" / "blocker");
    ASSERT_TRUE(files.writeAtomically(AppHome::home(), std::string_view("x")));
    EXPECT_FALSE(AppHome::ensureFolders());
}

TEST(AppHomeTest, EnsureFoldersMakesAnOpenHomePrivate)
{
    testsupport::TempHome temp;
    fs::path home = temp.path() / "made-by-hand";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0755), 0);  // whatever the umask
    AppHome::setHome(home);
    // The home already exists with mode 0755, so creating folders with the right mode is not
    // enough: the existing one must be changed to 0700.
    ASSERT_TRUE(AppHome::ensureFolders());
    EXPECT_EQ(FileManager::defaultManager().attributes(home)->permissions, 0700u);
}

}  // namespace
}  // namespace foundation
