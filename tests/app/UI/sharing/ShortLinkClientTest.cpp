// The short-link client against the stand-in's service, and the answers it must not take.
#include "app/UI/sharing/ShortLinkClient.h"

#include "tests/app/UI/sharing/SharingTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sharingtest {
namespace {

class ShortLinkClientTest : public SharingTest { };

TEST_F(ShortLinkClientTest, ShortLinkLeadsBackToTheLongAddress)
{
    const std::string longUrl = site + "/zoz_uz/sharecard/shareCard.html?userinfo="
        + foundation::percentEncode(R"({"name":"A&B #1","phone":"","short":0})");
    // The outer optional tells whether the callback ran, the inner one what it brought, so an
    // empty result is not taken for one still pending.
    std::optional<std::optional<std::string>> answer;
    ShortLinkClient::shorten(site, longUrl, [&](std::optional<std::string> s) { answer = s; });
    ASSERT_TRUE(wait([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, site + "/s/1");
    auto sent = requests("GET /newShort/shorturl/long2short.json");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].queryFields.size(), 1u);
    // The long address already holds percent escapes, so it arrives unchanged only if the client
    // escapes it again: %26 travels as %2526 and is decoded once to %26.
    EXPECT_EQ(sent[0].queryFields[0].second, longUrl) << "the service gets the long address";
    EXPECT_EQ(sent[0].status, 200);
    std::string location;
    EXPECT_EQ(fetchStatus(**answer, &location), 302);
    EXPECT_EQ(location, longUrl);
}

TEST_F(ShortLinkClientTest, AnswersWithoutATextShortUrlGiveNothing)
{
    struct Case {
        const char* body;
        bool taken;
    };
    for (const Case& c : { Case { R"({"shortUrl":"http://s/1"})", true },
             Case { R"({"shortUrl":""})", false }, Case { R"({"shortUrl":5})", false },
             Case { R"({"shortUrl":null})", false }, Case { R"({})", false },
             Case { R"(["http://s/1"])", false }, Case { "<html>", false }, Case { "", false } }) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(ShortLinkClient::shortUrlFromBody(c.body).has_value(), c.taken);
    }
}

TEST_F(ShortLinkClientTest, RefusalAndDeadServiceKeepNothing)
{
    std::optional<std::optional<std::string>> answer;
    // The stand-in refuses an unencoded address; the client never sends one, so ask a path that
    // answers 404 instead.
    ShortLinkClient::shorten(
        site + "/nothing-here", "http://x/", [&](std::optional<std::string> s) { answer = s; });
    ASSERT_TRUE(wait([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());

    // Without the reset the second wait would end at once on the first call's answer.
    answer.reset();
    const std::string dead = site;
    server_->stop();
    ShortLinkClient::shorten(dead, "http://x/", [&](std::optional<std::string> s) { answer = s; });
    ASSERT_TRUE(wait([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

TEST_F(ShortLinkClientTest, RequestAddressEncodesTheWholeLongAddress)
{
    // A bare & would begin a second query field and a bare # would cut the rest off as a fragment,
    // so they go out as %26 and %23.
    EXPECT_EQ(ShortLinkClient::requestAddress("https://s.example", "http://a/b?c={\"d\":1}&e=#f"),
        "https://s.example/newShort/shorturl/long2short.json?url="
        "http%3A%2F%2Fa%2Fb%3Fc%3D%7B%22d%22%3A1%7D%26e%3D%23f");
}

}  // namespace
}  // namespace sharingtest
