// The discover page's plain rules: banner pages, dots and jumps; tile names and actions; and
// where the approval app's address may carry the user's token.
#include "app/UI/workapps/JTCloudDiscRules.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace discrules {
namespace {

TEST(JTCloudDiscRulesTest, PagesShowTheAdsWithACopyAtEachEnd)
{
    EXPECT_EQ(bannerPageCount(0), 0);
    EXPECT_EQ(bannerPageCount(1), 3);
    EXPECT_EQ(bannerPageCount(3), 5);
    // Three ads: copy of the third, the three, copy of the first.
    const std::vector<int> shown
        = { adOfPage(0, 3), adOfPage(1, 3), adOfPage(2, 3), adOfPage(3, 3), adOfPage(4, 3) };
    EXPECT_EQ(shown, (std::vector<int> { 2, 0, 1, 2, 0 }));
    EXPECT_EQ(adOfPage(5, 3), -1);
    EXPECT_EQ(adOfPage(-1, 3), -1);
    EXPECT_EQ(adOfPage(0, 0), -1);
    // Tapped copies open the real ad.
    EXPECT_EQ(adOfTag(50000, 3), 2);
    EXPECT_EQ(adOfTag(50004, 3), 0);
    EXPECT_EQ(adOfTag(50002, 3), 1);
    EXPECT_EQ(adOfTag(49999, 3), -1);
    EXPECT_EQ(adOfTag(50005, 3), -1);
}

TEST(JTCloudDiscRulesTest, ScrollingPastACopyJumpsToTheRealAd)
{
    struct Case {
        double offset;
        double shift;
        int dot;
        int count;
    };
    const double w = 375;
    const Case cases[] = {
        { w, 0, 0, 1 }, { 1.5 * w, 0, 0, 1 }, { 2 * w, 0, 1, 2 }, { 3 * w, 0, 2, 3 },
        { 3.9 * w, 0, 2, 3 }, { 4 * w, -3 * w, 0, 1 },  // the first ad's copy: back to the first ad
        { 0, 3 * w, 2, 3 },  // the last ad's copy: on to the last ad
        { 0.5 * w, 0, -1, 0 },  // half-way into the copy, before it is reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        BannerScroll s = afterBannerScroll(c.offset, w, 3);
        EXPECT_DOUBLE_EQ(s.shift, c.shift);
        EXPECT_EQ(s.currentDot, c.dot);
        EXPECT_EQ(s.scrollPageCount, c.count);
    }
    BannerScroll none = afterBannerScroll(100, w, 0);
    EXPECT_EQ(none.shift, 0);
}

TEST(JTCloudDiscRulesTest, TilesAreFourAtMostWithActionsByPosition)
{
    EXPECT_EQ(tileCount(0), 0);
    EXPECT_EQ(tileCount(3), 3);
    EXPECT_EQ(tileCount(4), 4);
    EXPECT_EQ(tileCount(6), 4);
    const std::vector<std::pair<std::string, TileAction>> expected = {
        { "YunPan", TileAction::CloudRoot },
        { "ShenPi", TileAction::Approval },
        { "QianDao", TileAction::RecordOnly },
        { "GongGao", TileAction::RecordOnly },
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto rule = tileRule(i);
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(rule->analyticsEvent, expected[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(rule->action, expected[static_cast<std::size_t>(i)].second);
    }
    EXPECT_FALSE(tileRule(4).has_value());
    EXPECT_FALSE(tileRule(-1).has_value());
}

TEST(JTCloudDiscRulesTest, TileNameIsTheTitleElseByAppID)
{
    const std::pair<const char*, const char*> cases[] = {
        { R"({"app_id":"yupan"})", "云盘" },
        { R"({"app_id":"yunpan"})", "公告" },
        { R"({"app_id":"shenpi"})", "审批" },
        { R"({"app_id":"qiandao"})", "签到" },
        { R"({"app_id":"gonggao"})", "公告" },
        { R"({"app_id":"yupan","title":"文件柜"})", "文件柜" },
        { R"({"app_id":"shenpi","title":""})", "" },
        { R"({"app_id":"shenpi","title":7})", "审批" },
        { R"({"app_id":7})", "公告" },
        { R"({})", "公告" },
        { R"("not an entry")", "公告" },
    };
    for (const auto& [json, name] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(tileName(foundation::Json::parse(json)), name);
    }
}

TEST(JTCloudDiscRulesTest, TokenGoesOnlyToAllowedSecureHosts)
{
    const std::vector<std::string> hosts = { "web.orbalt.example", "127.0.0.1:8080" };
    const std::optional<std::string> token = "a/b+c=d&e";
    const std::string enc = "a%2Fb%2Bc%3Dd%26e";
    struct Case {
        const char* link;
        std::string address;
    };
    const Case cases[] = {
        { "https://web.orbalt.example/approval/index.html",
            "https://web.orbalt.example/approval/index.html?token=" + enc },
        { "https://WEB.orbalt.example:443/approval/index.html?corp=1",
            "https://web.orbalt.example/approval/index.html?corp=1&token=" + enc },
        { "https://web.orbalt.example/a?#/form",
            "https://web.orbalt.example/a?token=" + enc + "#/form" },
        { "https://web.orbalt.example/a#/form",
            "https://web.orbalt.example/a?token=" + enc + "#/form" },
        { "http://127.0.0.1:8080/approval/index.html",
            "http://127.0.0.1:8080/approval/index.html?token=" + enc },
        // Written loosely, read by the engine as an allowed host: the token goes on the address
        // as the engine will load it.
        { "  https://web.orbalt.example/a  ", "https://web.orbalt.example/a?token=" + enc },
        { "\thttps://web.orbalt.example/a\n", "https://web.orbalt.example/a?token=" + enc },
        { "HTTPS://WEB.ORBALT.EXAMPLE/a", "https://web.orbalt.example/a?token=" + enc },
        { "https://web.orbalt.example./a", "https://web.orbalt.example./a?token=" + enc },
        { "https://web.orbalt.example:0443/a", "https://web.orbalt.example/a?token=" + enc },
        { "https:\\\\web.orbalt.example\\approval\\index.html",
            "https://web.orbalt.example/approval/index.html?token=" + enc },
        { "https:web.orbalt.example/a", "https://web.orbalt.example/a?token=" + enc },
        { "https:///web.orbalt.example/a", "https://web.orbalt.example/a?token=" + enc },
        { "https://web.orb\talt.exam\nple/a?x=1\r#f",
            "https://web.orbalt.example/a?x=1&token=" + enc + "#f" },
        { "http://127.0.0.1:08080/a", "http://127.0.0.1:8080/a?token=" + enc },
        { "HTTP://127.0.0.1:8080\\a", "http://127.0.0.1:8080/a?token=" + enc },
        // Plain http off loopback, other ports, other hosts and look-alikes keep the token.
        { "http://web.orbalt.example/approval/index.html", "" },
        { "https://web.orbalt.example:8443/a", "" },
        { "http://127.0.0.1:9090/approval/index.html", "" },
        { "http://localhost:8080/approval/index.html", "" },
        { "https://evil.example/approval/index.html", "" },
        { "https://web.orbalt.example.evil.example/a", "" },
        { "https://web.orbalt.example@evil.example/a", "" },
        { "ftp://web.orbalt.example/a", "" },
        // Look-alikes, as the engine or a plainer reader sees them: elsewhere, or user
        // information before the host.
        { "https://web.orbalt.example\\@evil.example/", "" },
        { "https://evil.example/\\web.orbalt.example", "" },
        { "https://evil.example\\web.orbalt.example/a", "" },
        { "https://evil.example?@web.orbalt.example/a", "" },
        { "https://evil.example#@web.orbalt.example/a", "" },
        { "https://web.orbalt.example\t.evil.example/a", "" },
        { "https://web.orbalt.example:443@evil.example/a", "" },
        { "https:\\\\web.orbalt.example\\@evil.example/a", "" },
        { "https://web.orbalt.example%2Eevil.example/a", "" },
        { "https://web.orbalt.example:8443.evil.example/a", "" },
        { "http://127.0.0.1.evil.example:8080/a", "" },
        { "http://0x7f.0.0.1:8080/a", "" },
        { "javascript:https://web.orbalt.example/a", "" },
        { "", "" },
        { "not a link", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string expected = c.address.empty() ? std::string(c.link) : c.address;
        EXPECT_EQ(approvalAddress(c.link, token, hosts), expected);
        EXPECT_EQ(mayCarryToken(c.link, hosts), !c.address.empty());
    }
    EXPECT_EQ(approvalAddress("https://web.orbalt.example/a", std::nullopt, hosts),
        "https://web.orbalt.example/a");
    EXPECT_EQ(approvalAddress("https://web.orbalt.example/a", std::string(), hosts),
        "https://web.orbalt.example/a");
}

TEST(JTCloudDiscRulesTest, ApprovalHostsComeFromTheSettingElseTheWebHost)
{
    testsupport::TempHome home;
    {
        testsupport::ScopedEnv web("ORBALT_PLATFORMWEBHOST", std::string("127.0.0.1:4100"));
        testsupport::ScopedEnv hosts("ORBALT_APPROVALHOSTS", std::nullopt);
        EXPECT_EQ(approvalHosts(), std::vector<std::string> { "127.0.0.1:4100" });
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("Approve.Example, ,web.orbalt.example"), "approvalHosts");
        EXPECT_EQ(approvalHosts(),
            (std::vector<std::string> { "approve.example", "web.orbalt.example" }));
    }
    testsupport::ScopedEnv hosts("ORBALT_APPROVALHOSTS", std::string("a.example,b.example:8443"));
    EXPECT_EQ(approvalHosts(), (std::vector<std::string> { "a.example", "b.example:8443" }));
}

TEST(JTCloudDiscRulesTest, TokensAreRedactedInLogs)
{
    const std::pair<const char*, const char*> cases[] = {
        { "https://h/a?token=abc", "https://h/a?token=***" },
        { "https://h/a?x=1&token=abc&y=2", "https://h/a?x=1&token=***&y=2" },
        { "https://h/a?token=abc#frag", "https://h/a?token=***#frag" },
        { "https://h/a?access_token=abc&token=def", "https://h/a?access_token=***&token=***" },
        { "https://h/a?x=1", "https://h/a?x=1" },
        { "", "" },
    };
    for (const auto& [url, redacted] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(redactToken(url), redacted);
    }
}

}  // namespace
}  // namespace discrules
