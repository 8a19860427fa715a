// The approval web app's pages on the stand-in's web host, and the corp configuration's links,
// which carry the stand-in's own address in place of the seed's placeholder.
#include "tests/testservers/platform/ServerFixture.h"

#include <string>

namespace platformserver::test {
namespace {

// Pages are fetched as raw HTTP and judged by status and by text found in the body, while the corp
// configuration is read as JSON from a login call. Addresses are built from the running server's
// port or base URL, so no test depends on a fixed port.
TEST_F(ServerTest, ApprovalIndexOpensOnlyWithALiveToken)
{
    ApiClient api = zhang();
    struct Case {
        std::string query;
        int status;
        const char* title;
    };
    // A missing, unknown or empty token gets the login page with 401, and that page must be HTML
    // too.
    const Case cases[] = {
        { "?token=" + api.token, 200, "<title>审批</title>" },
        { "", 401, "<title>请先登录</title>" },
        { "?token=not-a-token", 401, "<title>请先登录</title>" },
        { "?token=", 401, "<title>请先登录</title>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Answer a = toAnswer(api.raw().Get(("/approval/index.html" + c.query).c_str()));
        EXPECT_EQ(a.status, c.status);
        EXPECT_NE(a.body.find(c.title), std::string::npos) << a.body;
        EXPECT_NE(a.header("Content-Type").find("text/html"), std::string::npos);
    }
    Answer page = toAnswer(api.raw().Get(("/approval/index.html?token=" + api.token).c_str()));
    // The applicant, the page object's calls, and the link under the other origin.
    EXPECT_NE(page.body.find("张伟"), std::string::npos);
    EXPECT_NE(page.body.find("OrbaltBridge.callHandler('addApproval'"), std::string::npos);
    EXPECT_NE(page.body.find("OrbaltBridge.registerHandler('sendApproval'"), std::string::npos);
    // A different host name makes a different origin, even when the same server answers on the
    // same port.
    EXPECT_NE(page.body.find(
                  "http://localhost:" + std::to_string(server_->port()) + "/approval/foreign.html"),
        std::string::npos);
}

TEST_F(ServerTest, ApprovalSecondAndForeignPagesNeedNoToken)
{
    ApiClient api = li();
    // No token in the path, which on the index page would give 401.
    Answer next = toAnswer(api.raw().Get("/approval/next.html"));
    EXPECT_EQ(next.status, 200);
    EXPECT_NE(next.body.find("<title>审批进度</title>"), std::string::npos);
    Answer foreign = toAnswer(api.raw().Get("/approval/foreign.html"));
    EXPECT_EQ(foreign.status, 200);
    EXPECT_NE(foreign.body.find("ask('foreign')"), std::string::npos);
    EXPECT_EQ(toAnswer(api.raw().Get("/approval/other.html")).status, 404);
    // A page that exists for GET answers POST with 404, not 405.
    EXPECT_EQ(toAnswer(api.raw().Post("/approval/index.html", "", "text/plain")).status, 404);
}

TEST_F(ServerTest, CorpLoginGivesAdsAndAppsWithTheStandInsAddress)
{
    ApiClient api = zhang();
    Answer a = api.post("user/login_corp", { { "corp_id", "1001" } });
    ASSERT_EQ(a.status, 200) << a.body;
    wire::Json more = a.json()["config"]["more"];
    // The sizes are asserted before the entries are indexed below.
    ASSERT_EQ(more["ads"].size(), 3u);
    ASSERT_EQ(more["apps"].size(), 4u);
    // Paths are appended without a slash, so the base URL has to end with one.
    const std::string base = server_->baseUrl();
    EXPECT_EQ(more["ads"][0]["logo"].asString(), base + "ads/1.png");
    EXPECT_EQ(more["ads"][0]["link"].asString(), base + "mobile/index.html");
    const char* ids[] = { "yupan", "shenpi", "qiandao", "gonggao" };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(more["apps"][i]["app_id"].asString(), ids[i]);
    EXPECT_EQ(more["apps"][1]["link"].asString(), base + "approval/index.html");
    // Searches the whole answer, so a placeholder left in any field fails, not only in the links
    // compared above.
    EXPECT_EQ(a.body.find("{{BASE}}"), std::string::npos);
    // The switches are one string read by position; this is the eleventh character. substr throws
    // if the string has fewer than ten.
    EXPECT_EQ(a.json()["config"]["switches"].asString().substr(10, 1), "1");
}

}  // namespace
}  // namespace platformserver::test
