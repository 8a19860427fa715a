/*
 * Checks that the short version has two or three dotted numbers, while the build number may also
 * be a single number.
 */
#include "platform/foundation/AppInfo.h"

#include <gtest/gtest.h>

#include <regex>

namespace foundation {
namespace {

TEST(AppInfoTest, VersionsComeFromTheBuild)
{
    EXPECT_TRUE(std::regex_match(AppInfo::shortVersion(), std::regex(R"(\d+(\.\d+){1,2})")))
        << AppInfo::shortVersion();
    EXPECT_TRUE(std::regex_match(AppInfo::buildNumber(), std::regex(R"(\d+(\.\d+)*)")))
        << AppInfo::buildNumber();
}

}  // namespace
}  // namespace foundation
