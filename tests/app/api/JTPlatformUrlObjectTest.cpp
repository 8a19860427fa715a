/*
 * Checks which set of server addresses the app uses and how built-in site pages are moved to
 * another host. Loading returns the element marked current in the plist, and falls back to the
 * production set when the file is absent, unreadable or marks none. Saving writes that file, so a
 * set picked in one run is found by the next load. Every test creates its temporary home before it
 * touches the sets, and the site page test also clears its environment variable at both ends
 * because the environment is shared by the whole process.
 */
#include "app/api/JTPlatformUrlObject.h"

#include "tests/support/TempHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(JTPlatformUrlObjectTest, FirstLaunchTakesTheProductionSet)
{
    testsupport::TempHome home;
    auto set = JTPlatformUrlObject::loadCurrentFromPlist();
    EXPECT_EQ(set->title, "商用地址");
    EXPECT_EQ(set->platformUrl.rfind("https://", 0), 0u);
    // The suffix lengths are counted by hand: "rizi_za/v1/" has 11 characters and
    // "login_sc/oauth/token" has 20. A changed suffix needs its number changed with it.
    EXPECT_EQ(set->platformUrl.substr(set->platformUrl.size() - 11), "rizi_za/v1/");
    EXPECT_EQ(
        set->platformOauthUrl.substr(set->platformOauthUrl.size() - 20), "login_sc/oauth/token");
}

TEST(JTPlatformUrlObjectTest, SitePagesComeFromTheWebHostOnlyWhenOneIsSet)
{
    testsupport::TempHome home;
    ::unsetenv("ORBALT_PLATFORMWEBHOST");
    struct Case {
        const char* webHost;  // nullptr: none set
        const char* builtIn;
        const char* page;
    };
    // A set web host replaces the scheme and host and keeps path, query and fragment, so
    // "?a=1#top" survives. An address without a path gets "/", and text that is no address comes
    // back unchanged.
    for (const Case& c : { Case { nullptr, "https://www.orbalt.com.cn/zoz_uz/QA/index.html",
                               "https://www.orbalt.com.cn/zoz_uz/QA/index.html" },
             Case { "127.0.0.1:8080", "https://www.orbalt.com.cn/zoz_uz/QA/index.html",
                 "http://127.0.0.1:8080/zoz_uz/QA/index.html" },
             Case { "127.0.0.1:8080", "https://hall.orbalt.com.cn/mobile/index.html?a=1#top",
                 "http://127.0.0.1:8080/mobile/index.html?a=1#top" },
             Case { "127.0.0.1:8080", "https://hall.orbalt.com.cn", "http://127.0.0.1:8080/" },
             Case { "127.0.0.1:8080", "not an address", "not an address" } }) {
        SCOPED_TRACE(c.builtIn);
        // setenv must not be given a null pointer, so the case without a host removes the
        // variable. As the expected pages change from round to round, sitePage has to read the
        // variable at each call.
        if (c.webHost)
            ::setenv("ORBALT_PLATFORMWEBHOST", c.webHost, 1);
        else
            ::unsetenv("ORBALT_PLATFORMWEBHOST");
        EXPECT_EQ(JTServerHosts::sitePage(c.builtIn), c.page);
    }
    ::unsetenv("ORBALT_PLATFORMWEBHOST");
}

TEST(JTPlatformUrlObjectTest, PickedSetSurvivesARelaunchAndTheFileHoldsOneElement)
{
    testsupport::TempHome home;
    auto test = JTPlatformUrlObject::createWithDevelopUrl();
    EXPECT_EQ(test->title, "测试地址");
    ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(test));
    // The second save has to replace the first element, not append to it; the count of 1 below
    // depends on that.
    ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformUrlObject::createWithDevelopUrl()));
    auto loaded = JTPlatformUrlObject::loadCurrentFromPlist();
    EXPECT_EQ(loaded->title, "测试地址");
    EXPECT_TRUE(loaded->isCurrent);
    // Reads the file itself, since loading returns a single set and would hide a second element.
    auto bytes
        = foundation::FileManager::defaultManager().contents(JTPlatformUrlObject::plistPath());
    ASSERT_TRUE(bytes.ok());
    auto list = foundation::KeyedArchiver::unarchive(bytes.value());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 1u);
}

TEST(JTPlatformUrlObjectTest, GarbageOrNoCurrentElementFallsBackToProduction)
{
    testsupport::TempHome home;
    auto& files = foundation::FileManager::defaultManager();
    // Nothing has been saved in this new home, so the test creates the documents directory before
    // writing into it by hand.
    ASSERT_TRUE(files.createDirectory(foundation::AppHome::documents()).ok());
    ASSERT_TRUE(
        files.writeAtomically(JTPlatformUrlObject::plistPath(), std::string_view("garbage")).ok());
    EXPECT_EQ(JTPlatformUrlObject::loadCurrentFromPlist()->title, "商用地址");

    // Rebuilds the file's layout by hand: the element is archived on its own, and an array holding
    // those bytes is archived again. The set never went through saveAsCurrent, so it is readable
    // but not marked current.
    auto notCurrent = JTPlatformUrlObject::createWithDevelopUrl();
    auto element = foundation::KeyedArchiver::archivedData(foundation::Value(notCurrent));
    auto file = foundation::KeyedArchiver::archivedData(
        foundation::Value(foundation::Array { foundation::Value(*element) }));
    ASSERT_TRUE(files.writeAtomically(JTPlatformUrlObject::plistPath(), *file).ok());
    EXPECT_EQ(JTPlatformUrlObject::loadCurrentFromPlist()->title, "商用地址");
}

}  // namespace
