// The sharing pages' servers: the short-link service and its redirects, the card page, the
// download pages and picture, and avatars read with plain GETs.
#include "tests/testservers/platform/ServerFixture.h"

#include <httplib.h>

#include <cctype>
#include <string>
#include <vector>

namespace platformserver::test {
namespace {

// Every byte but the unreserved ones as %XX, as the app encodes a query value.
std::string encodeQuery(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char is undefined for isalnum and would index before the hex
    // table. Each byte of a UTF-8 character is escaped by itself: 张 is E5 BC A0 and becomes
    // %E5%BC%A0, while '&' (0x26) gives hex[2] and hex[6], so %26.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Each request uses a new client, so no connection or header carries over. The result is empty
// when no answer came, so the tests assert it before they dereference it.
class SharingPagesTest : public ServerTest {
protected:
    // A plain GET without the REST client's headers, as picture loaders and web views send.
    httplib::Result plainGet(const std::string& target)
    {
        httplib::Client http("127.0.0.1", server_->port());
        // Keeps the 302 itself as the result, so that its status and Location can be checked; the
        // long address used here has no server to follow it to.
        http.set_follow_location(false);
        http.set_url_encode(false);  // the target goes out exactly as written
        return http.Get(target);
    }
};

TEST_F(SharingPagesTest, ShortLinkRedirectsToTheLongAddress)
{
    // (An address with escapes keeps them too: the app's short-link test reads its Location
    // through curl; this client decodes the header.)
    const std::string longUrl = "http://127.0.0.1:1/zoz_uz/sharecard/shareCard.html?userinfo=x";
    // The long address has its own '?' and '=', so it is encoded to travel as a single query
    // value.
    auto first = plainGet("/newShort/shorturl/long2short.json?url=" + encodeQuery(longUrl));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    auto answer = Json::parse(first->body);
    ASSERT_TRUE(answer && answer->isObject());
    const std::string shortUrl = answer->find("shortUrl")->asString();
    // Links are numbered from 1 in the order they are handed out. The number path is appended
    // directly, so baseUrl() must end in a slash.
    EXPECT_EQ(shortUrl, server_->baseUrl() + "s/1");

    auto second = plainGet("/newShort/shorturl/long2short.json?url=http%3A%2F%2Fexample.com%2Fx");
    ASSERT_TRUE(second);
    EXPECT_EQ(Json::parse(second->body)->find("shortUrl")->asString(), server_->baseUrl() + "s/2");

    // Followed only after the second link exists, which shows that a later link leaves the earlier
    // one intact.
    auto hop = plainGet("/s/1");
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->status, 302);
    EXPECT_EQ(hop->get_header_value("Location"), longUrl);
    auto other = plainGet("/s/2");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->get_header_value("Location"), "http://example.com/x");
}

TEST_F(SharingPagesTest, ShortLinkRefusesUnencodedAndMissingAddresses)
{
    struct Case {
        const char* target;
        int status;
    };
    // The first target carries raw braces and quotes, the next two an empty and an absent url.
    // Among the links, 0 lies below the first number and abc is no number.
    for (const Case& c : {
             Case { "/newShort/shorturl/long2short.json?url=http://x/?a={\"b\":1}", 400 },
             Case { "/newShort/shorturl/long2short.json?url=", 400 },
             Case { "/newShort/shorturl/long2short.json", 400 },
             Case { "/s/0", 404 },
             Case { "/s/1", 404 },  // none handed out yet
             Case { "/s/abc", 404 },
         }) {
        SCOPED_TRACE(c.target);
        auto answer = plainGet(c.target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
    }
}

TEST_F(SharingPagesTest, CardPageTakesOnlyTheCardJson)
{
    struct Case {
        std::string info;
        int status;
    };
    // The phone may be a number or a string, even an empty one, and the department may be left out
    // but not be null. A name that is a number and a short that is a string are refused. The
    // fourth case uses the raw-string delimiter j because its text contains )" after (null, which
    // would end a plain raw string early.
    const std::vector<Case> cases = {
        { R"({"name":"张伟","phone":13800000001,"short":0,"company":"A&B","department":"研发部","email":"","imgurl":""})",
            200 },
        { R"({"name":"\"Q\" #1","phone":"","short":5,"company":"","email":"a@b.c","imgurl":"http://x/a"})",
            200 },
        { R"({"name":"张伟","phone":,"short":0,"company":"","email":"","imgurl":""})", 400 },
        { R"j({"name":"张伟","phone":"1","short":0,"company":"(null)","email":""})j", 400 },
        { R"({"name":1,"phone":"1","short":0,"company":"","email":"","imgurl":""})", 400 },
        { R"({"name":"a","phone":"1","short":"0","company":"","email":"","imgurl":""})", 400 },
        { R"({"name":"a","phone":"1","short":0,"company":"","department":null,"email":"","imgurl":""})",
            400 },
        { "[]", 400 },
        { "not json", 400 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        auto answer = plainGet("/zoz_uz/sharecard/shareCard.html?userinfo=" + encodeQuery(c.info));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        // Searches within the header, so a charset after the type is allowed.
        if (c.status == 200) {
            EXPECT_NE(
                answer->get_header_value("Content-Type").find("text/html"), std::string::npos);
        }
    }
    auto none = plainGet("/zoz_uz/sharecard/shareCard.html");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 400);
}

TEST_F(SharingPagesTest, DownloadPageAndSharedPicture)
{
    auto page = plainGet("/ravo/10001");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("10001"), std::string::npos);
    // The text a null id turns into when formatted; it must not get a page.
    auto bad = plainGet("/ravo/(null)");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 404);
    auto picture = plainGet("/upload/appravo/orbalt_ravo.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    // A PNG file starts with the byte 0x89, so the letters sit at offsets 1 to 3.
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");
}

TEST_F(SharingPagesTest, AvatarsAnswerPlainGetsAndSetAvatarStoresExactBytes)
{
    auto missing = plainGet("/rizi_za/v1/users/10001/avatar");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << "no avatar yet, and no 406 for the missing headers";

    // The second round stores 101 bytes over the 100 of the first for the same user, so it also
    // shows that a new avatar replaces the old one. The bytes are no real picture, yet the answer
    // is still typed image/png.
    for (size_t size : { size_t(100), size_t(101) }) {
        SCOPED_TRACE(size);
        const std::string bytes(size, 'a');
        ASSERT_TRUE(server_->setAvatar(10001, bytes));
        auto avatar = plainGet("/rizi_za/v1/users/10001/avatar");
        ASSERT_TRUE(avatar);
        EXPECT_EQ(avatar->status, 200);
        EXPECT_EQ(avatar->body, bytes);
        EXPECT_EQ(avatar->get_header_value("Content-Type"), "image/png");
    }
    // No such user: the call reports false.
    EXPECT_FALSE(server_->setAvatar(99999, "x"));

    // Other API paths still want the REST client's headers.
    auto user = plainGet("/rizi_za/v1/users/10001");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->status, 406);
    // Being shaped like an avatar path is not enough: with an id that is no number, the header
    // check applies and the answer is 406, not 404.
    auto notAvatar = plainGet("/rizi_za/v1/users/abc/avatar");
    ASSERT_TRUE(notAvatar);
    EXPECT_EQ(notAvatar->status, 406);
}

}  // namespace
}  // namespace platformserver::test
