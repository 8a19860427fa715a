/*
 * Checks how the sharing hosts and the chat-app keys are settled and turned into addresses. A
 * setting is looked up in the environment first, then in the user defaults, then among the
 * built-in values, and each call of `current()` gives a fresh snapshot. Hosts then get their
 * scheme from `baseAddress`, while `withoutScheme` goes the other way.
 */
#include "app/UI/sharing/SharingSettings.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharingSettingsTest, LoopbackHostsAloneGetPlainHttp)
{
    struct Case {
        const char* host;
        const char* address;
    };
    for (const Case& c : { Case { "127.0.0.1:8080", "http://127.0.0.1:8080" },
             Case { "127.1.2.3", "http://127.1.2.3" },
             Case { "localhost:99", "http://localhost:99" },
             Case { "[::1]:8080", "http://[::1]:8080" },
             Case { "127.evil.example", "https://127.evil.example" },
             Case { "127.0.0.1.evil.example", "https://127.0.0.1.evil.example" },
             Case { "www.orbalt.example", "https://www.orbalt.example" },
             Case { "localhost.example", "https://localhost.example" }, Case { "", "" } }) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(SharingSettings::baseAddress(c.host), c.address);
    }
}

TEST(SharingSettingsTest, UserDefaultsAndEnvironmentOverrideTheShippedValues)
{
    testsupport::TempHome home;
    // Unset for the length of the test, so that values on the machine running it can't hide the
    // built-in ones.
    testsupport::ScopedEnv noSite("ORBALT_PRODUCTSITEHOST", std::nullopt);
    testsupport::ScopedEnv noSecret("ORBALT_WECHATAPPSECRET", std::nullopt);
    testsupport::ScopedEnv shortHost("ORBALT_SHORTLINKHOST", "127.0.0.1:4000");
    SharingSettings shipped = SharingSettings::current();
    EXPECT_EQ(shipped.weChatAppId, SharingSettings::kWeChatAppIdDefault);
    EXPECT_EQ(shipped.weChatAppSecret, "") << "no secret is shipped";
    EXPECT_EQ(shipped.productSite, "https://www.orbalt.com.cn");
    EXPECT_EQ(shipped.shortLinkService, "http://127.0.0.1:4000");

    auto defaults = foundation::UserDefaults::standard();
    defaults->setObject(foundation::Value("site.example"), "productSiteHost");
    defaults->setObject(foundation::Value("wx0000000000000000"), "weChatAppId");
    defaults->setObject(foundation::Value("abc"), "weChatAppSecret");
    defaults->setObject(foundation::Value("s.example"), "shortLinkHost");
    SharingSettings stored = SharingSettings::current();
    EXPECT_EQ(stored.productSite, "https://site.example");
    EXPECT_EQ(stored.weChatAppId, "wx0000000000000000");
    EXPECT_EQ(stored.weChatAppSecret, "abc");
    // The user default "s.example" is stored too, but the variable set above takes precedence.
    EXPECT_EQ(stored.shortLinkService, "http://127.0.0.1:4000") << "the environment wins";
    // Removed again so that tests running later in the same process find the built-in values.
    defaults->removeObjectForKey("productSiteHost");
    defaults->removeObjectForKey("weChatAppId");
    defaults->removeObjectForKey("weChatAppSecret");
    defaults->removeObjectForKey("shortLinkHost");
}

TEST(SharingSettingsTest, WithoutSchemeKeepsHostAndPath)
{
    EXPECT_EQ(SharingSettings::withoutScheme("https://m.example:8/x"), "m.example:8/x");
    EXPECT_EQ(SharingSettings::withoutScheme("m.example"), "m.example");
}

}  // namespace
