#include "app/api/JTPlatformUrlObject.h"

#include "tests/support/TempHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

namespace {

TEST(JTPlatformUrlObjectTest, FirstLaunchTakesTheProductionSet)
{
    testsupport::TempHome home;
    auto set = JTPlatformUrlObject::loadCurrentFromPlist();
    EXPECT_EQ(set->title, "商用地址");
    EXPECT_EQ(set->platformUrl.rfind("https://", 0), 0u);
    EXPECT_EQ(set->platformUrl.substr(set->platformUrl.size() - 11), "rizi_za/v1/");
    EXPECT_EQ(
        set->platformOauthUrl.substr(set->platformOauthUrl.size() - 20), "login_sc/oauth/token");
}

TEST(JTPlatformUrlObjectTest, PickedSetSurvivesARelaunchAndTheFileHoldsOneElement)
{
    testsupport::TempHome home;
    auto test = JTPlatformUrlObject::createWithDevelopUrl();
    EXPECT_EQ(test->title, "测试地址");
    ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(test));
    ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformUrlObject::createWithDevelopUrl()));
    auto loaded = JTPlatformUrlObject::loadCurrentFromPlist();
    EXPECT_EQ(loaded->title, "测试地址");
    EXPECT_TRUE(loaded->isCurrent);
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
    ASSERT_TRUE(files.createDirectory(foundation::AppHome::documents()).ok());
    ASSERT_TRUE(
        files.writeAtomically(JTPlatformUrlObject::plistPath(), std::string_view("garbage")).ok());
    EXPECT_EQ(JTPlatformUrlObject::loadCurrentFromPlist()->title, "商用地址");

    auto notCurrent = JTPlatformUrlObject::createWithDevelopUrl();
    auto element = foundation::KeyedArchiver::archivedData(foundation::Value(notCurrent));
    auto file = foundation::KeyedArchiver::archivedData(
        foundation::Value(foundation::Array { foundation::Value(*element) }));
    ASSERT_TRUE(files.writeAtomically(JTPlatformUrlObject::plistPath(), *file).ok());
    EXPECT_EQ(JTPlatformUrlObject::loadCurrentFromPlist()->title, "商用地址");
}

}  // namespace
