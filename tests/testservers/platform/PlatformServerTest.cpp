// Token grants, bearer enforcement, request rules, recording, the file server, the account
// server's challenge and HTTPS of the stand-in platform server, over real HTTP on loopback.
#include "tests/testservers/platform/ServerFixture.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platformserver::test {
namespace {

// The buffer holds four characters for every three bytes begun, plus one for the NUL that
// EVP_EncodeBlock writes. Five bytes need 4 * ((5 + 2) / 3) + 1 = 9, and the resize to the
// returned 8 drops the NUL. Without the extra one the call would write past the string.
std::string base64(const std::string& data)
{
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    out.resize(size_t(n));
    return out;
}

// Gives 32 lowercase hex digits for MD5's 16 bytes. challengeAnswer hashes this text again, so a
// change to upper case would change its result.
std::string md5Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    std::string out;
    // Two digits and the NUL that snprintf appends.
    char buf[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        out += buf;
    }
    return out;
}

// Token endpoint ----

struct GrantCase {
    const char* name;
    std::string authorization;  // empty: none
    std::string contentType;
    std::string body;
    int status;
    const char* error;  // expected "error" of the answer, nullptr for success
};

// GoogleTest builds a new fixture for every row, so rows do not see each other's sign-ins.
class TokenGrantTest : public ServerTest, public testing::WithParamInterface<GrantCase> { };

TEST_P(TokenGrantTest, AnswersLikeAnOAuthServer)
{
    const GrantCase& c = GetParam();
    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers headers { { "Accept", "application/json" } };
    // A row with an empty authorization sends no such header at all, which is a different request
    // from one with an empty value.
    if (!c.authorization.empty())
        headers.emplace("Authorization", c.authorization);
    // The body goes out as written, under the content type of the row, so a row can send JSON to
    // an endpoint that takes forms.
    Answer a = toAnswer(http.Post("/login_sc/oauth/token", headers, c.body, c.contentType.c_str()));
    EXPECT_EQ(a.status, c.status) << a.body;
    Json body = a.json();
    if (c.error) {
        EXPECT_EQ(body["error"].asString(), c.error);
        EXPECT_FALSE(body["error_description"].asString().empty());
        // A refusal must not carry a token along with its error.
        EXPECT_EQ(body.find("access_token"), nullptr);
    } else {
        EXPECT_EQ(body["access_token"].asString().size(), 40u);
        EXPECT_EQ(body["refresh_token"].asString().size(), 40u);
        // Two tokens of the right length are not enough: the same string handed out for both would
        // let an access token serve as a refresh token.
        EXPECT_NE(body["access_token"].asString(), body["refresh_token"].asString());
    }
}

const std::string kBasic = "Basic " + base64(kClientCredential);
const std::string kForm = "application/x-www-form-urlencoded";

// The rows with a wrong or absent client credential carry a right password, so their 401 can come
// from the client check alone. A wrong user or password gives 400 instead. The lambda uses the
// row's name as the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(, TokenGrantTest,
    testing::Values(
        GrantCase { "PasswordGrant", kBasic, kForm,
            "grant_type=password&username=13800000001&password=zhangwei-pass1", 200, nullptr },
        GrantCase { "WrongPassword", kBasic, kForm,
            "grant_type=password&username=13800000001&password=nope", 400, "invalid_grant" },
        GrantCase { "UnknownUser", kBasic, kForm,
            "grant_type=password&username=13999999999&password=x", 400, "invalid_grant" },
        GrantCase { "NoClientCredential", "", kForm,
            "grant_type=password&username=13800000001&password=zhangwei-pass1", 401,
            "invalid_client" },
        GrantCase { "WrongClientCredential", "Basic " + base64("someone-else:"), kForm,
            "grant_type=password&username=13800000001&password=zhangwei-pass1", 401,
            "invalid_client" },
        GrantCase { "BearerInsteadOfBasic", "Bearer abc", kForm,
            "grant_type=password&username=13800000001&password=zhangwei-pass1", 401,
            "invalid_client" },
        GrantCase { "JsonBody", kBasic, "application/json",
            R"({"grant_type":"password","username":"13800000001"})", 400, "invalid_request" },
        GrantCase { "MissingPassword", kBasic, kForm, "grant_type=password&username=13800000001",
            400, "invalid_request" },
        GrantCase { "UnknownGrant", kBasic, kForm, "grant_type=client_credentials", 400,
            "unsupported_grant_type" },
        GrantCase { "UnknownRefreshToken", kBasic, kForm,
            "grant_type=refresh_token&refresh_token=0123", 400, "invalid_grant" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, RefreshRotatesTokensAfterTheAccessTokenExpires)
{
    // Set before the grant, so that the token handed out below already gets the 60 seconds.
    server_->setAccessTokenLifetime(60);
    Answer first = grant("13800000001", "zhangwei-pass1");
    ApiClient api(server_->port());
    api.token = first.json()["access_token"].asString();
    EXPECT_EQ(api.get("user").status, 200);

    // The server's clock is moved instead of waiting. After 59 s the token still works; with the 2
    // s below it is 61 s old and past its 60.
    server_->advanceClock(59'000);
    EXPECT_EQ(api.get("user").status, 200);
    server_->advanceClock(2'000);
    Answer expired = api.get("user");
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["error"].asString(), "invalid_token");

    // Trades in a refresh token with a client of its own, apart from the bearer token held by api.
    auto refresh = [&](const std::string& token) {
        httplib::Client http("127.0.0.1", server_->port());
        return toAnswer(
            http.Post("/login_sc/oauth/token", httplib::Headers { { "Authorization", kBasic } },
                httplib::Params { { "grant_type", "refresh_token" }, { "refresh_token", token } }));
    };
    std::string oldRefresh = first.json()["refresh_token"].asString();
    Answer renewed = refresh(oldRefresh);
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    api.token = renewed.json()["access_token"].asString();
    EXPECT_EQ(api.get("user").json()["user_id"].asString(), "10001");

    // A refresh token works once: a second client replaying it is refused.
    EXPECT_EQ(refresh(oldRefresh).json()["error"].asString(), "invalid_grant");
    // The token from the renewal still works after the replay of the old one, so the refused
    // replay did not end the sign-in.
    EXPECT_EQ(refresh(renewed.json()["refresh_token"].asString()).status, 200);
}

TEST_F(ServerTest, StateFileHoldsNeitherTokensNorPasswords)
{
    (void)startOnFreshDatabaseFile("state");
    Json tokens = grant("13800000001", "zhangwei-pass1").json();
    ApiClient api(server_->port());
    api.token = tokens["access_token"].asString();
    ASSERT_EQ(api.get("user").status, 200);
    // The file is read after the stop, so whatever the server writes while stopping is searched
    // too.
    server_->stop();
    std::ifstream in(databaseFile_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching an empty file would find no secret either, so this keeps the test from passing
    // without any data.
    ASSERT_FALSE(bytes.empty());
    for (const std::string& secret : { tokens["access_token"].asString(),
             tokens["refresh_token"].asString(), std::string("zhangwei-pass1") })
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

// The second server gets the same options, hence the same file and the same seed. A token from the
// first run has to open it.
TEST_F(ServerTest, TheDatabaseOfAnEarlierRunGoesOnWhereItEnded)
{
    const ServerOptions options = startOnFreshDatabaseFile("again");
    Json tokens = grant("13800000001", "zhangwei-pass1").json();
    server_->stop();
    // The first server is destroyed before another is started, so the two do not hold the file at
    // the same time.
    server_.reset();

    // The same file again, the seed given again: the user is still signed in, once.
    startServer(options);
    ApiClient api(server_->port());
    api.token = tokens["access_token"].asString();
    Answer user = api.get("user");
    EXPECT_EQ(user.status, 200) << user.body;
    EXPECT_EQ(user.json()["user_id"].asString(), "10001");
    // Giving the seed again to a database that already has its users must neither stop the start
    // nor spoil the password sign-in.
    EXPECT_EQ(grant("13800000001", "zhangwei-pass1").status, 200);
    server_->stop();
}

TEST_F(ServerTest, StoppingHangsUpAHeldRequestUnansweredAndUnapplied)
{
    // A test that stops the stand-in under a held request means a server that died: the
    // request must neither be answered nor change anything, however late the stop lands.
    const ServerOptions options = startOnFreshDatabaseFile("held");
    const std::string token
        = grant("13800000001", "zhangwei-pass1").json()["access_token"].asString();
    ApiClient held(server_->port());
    held.token = token;
    // The hold has to be in place before the sender starts, or the request could be answered
    // straight away.
    server_->holdNextRequests("POST", "user/signature");
    // The -1 differs from the 0 that toAnswer gives for a request without an answer, so the check
    // below shows that the sender did get as far as writing its result.
    Answer answer { -1, {}, {} };
    std::thread sender([&] {
        answer = held.post("user/signature", { { "signature", "不该留下" } });
    });
    // Waits for the request to arrive, giving up after 10000 steps of at least 1 ms, about ten
    // seconds or more. Stopping earlier would merely refuse a connection and test nothing about
    // held requests.
    for (int i = 0; i < 10000 && server_->heldRequestCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server_->heldRequestCount(), 1);
    server_->stop();
    // The sender writes answer on its own thread, so it may be read only after the join. The stop
    // above is what ends the blocked post.
    sender.join();
    EXPECT_EQ(answer.status, 0) << answer.body;
    server_.reset();

    // Whether the change was applied is visible only to a new server on the same file. The token
    // from before the stop is good there too, so no new sign-in is needed.
    startServer(options);
    ApiClient api(server_->port());
    api.token = token;
    Answer signature = api.get("users/10001/signature");
    EXPECT_EQ(signature.status, 200) << signature.body;
    EXPECT_EQ(signature.body.find("不该留下"), std::string::npos) << signature.body;
    server_->stop();
}

TEST_F(ServerTest, SmsCodeStandsInForThePasswordOnce)
{
    // This client has no token: someone who signs in by code does not have one yet.
    ApiClient anonymous(server_->port());
    ASSERT_EQ(
        anonymous.post("msgs/verify_code", { { "to", "13800000003" }, { "expires_in", "600" } })
            .status,
        200);
    // The code does not come with the answer, so the test asks the server object for it.
    auto code = server_->lastVerifyCode("13800000003");
    ASSERT_TRUE(code);
    EXPECT_EQ(grant("13800000003", *code).status, 200);
    // The same code a second time gets the answer of a wrong password.
    EXPECT_EQ(grant("13800000003", *code).json()["error"].asString(), "invalid_grant");

    ASSERT_EQ(
        anonymous.post("msgs/verify_code", { { "to", "13800000003" }, { "expires_in", "600" } })
            .status,
        200);
    // The code was asked for with 600 seconds, and 601 have now passed. It is a new one because
    // the first is already used up, and its refusal would say nothing about expiry.
    server_->advanceClock(601'000);
    EXPECT_EQ(grant("13800000003", *server_->lastVerifyCode("13800000003")).status, 400);
}

// Bearer and request rules ----

struct RuleCase {
    const char* name;
    std::string method;
    std::string path;
    httplib::Headers headers;  // replaces the app's headers of the same name
    bool signedIn;
    std::string token;  // used instead of a real token when not empty
    std::string contentType;  // for POST/PUT bodies
    std::string body;
    int status;
    const char* error;
};

// A row starts from what the app sends and changes one thing, so the status it expects has one
// cause.
class RequestRuleTest : public ServerTest, public testing::WithParamInterface<RuleCase> { };

TEST_P(RequestRuleTest, RefusesWhatTheAppWouldNotSend)
{
    const RuleCase& c = GetParam();
    // A signed-in row starts with a real token. The row's own token, if given, then takes its
    // place, and a row that is not signed in has none.
    ApiClient api = c.signedIn ? zhang() : ApiClient(server_->port());
    if (!c.token.empty())
        api.token = c.token;
    httplib::Headers headers = api.headers(c.headers);
    // An empty value in a row means that the header is to be left out, which is how NoAccept
    // removes the Accept header. erase returns the next position, so the loop goes on without
    // touching the erased element.
    for (auto it = headers.begin(); it != headers.end();)
        it = it->second.empty() ? headers.erase(it) : std::next(it);
    // The path goes to the raw client unchanged, so that an escape such as %31 reaches the server
    // as written.
    std::string path = "/rizi_za/v1/" + c.path;
    Answer a;
    if (c.method == "GET")
        a = toAnswer(api.raw().Get(path.c_str(), headers));
    else if (c.method == "DELETE")
        a = toAnswer(api.raw().Delete(path.c_str(), headers, c.body, c.contentType.c_str()));
    else if (c.method == "POST")
        a = toAnswer(api.raw().Post(path.c_str(), headers, c.body, c.contentType.c_str()));
    else
        a = toAnswer(api.raw().Put(path.c_str(), headers, c.body, c.contentType.c_str()));
    EXPECT_EQ(a.status, c.status) << a.body;
    // Rows that succeed have no error to compare.
    if (c.error) {
        EXPECT_EQ(a.json()["error"].asString(), c.error) << a.body;
    }
}

// A request without a token is "unauthorized", one with a token that does not hold is
// "invalid_token". A bad token is refused even on a route that needs none. %31 is the digit 1, so
// corps/%31001 has to reach the same corp as corps/1001.
INSTANTIATE_TEST_SUITE_P(, RequestRuleTest,
    testing::Values(RuleCase { "SignedIn", "GET", "user", {}, true, "", "", "", 200, nullptr },
        RuleCase { "NoToken", "GET", "user", {}, false, "", "", "", 401, "unauthorized" },
        RuleCase { "UnknownToken", "GET", "user/corps", {}, true, "deadbeef", "", "", 401,
            "invalid_token" },
        RuleCase { "BasicInsteadOfBearer", "GET", "user", { { "Authorization", kBasic } }, true, "",
            "", "", 401, "invalid_token" },
        RuleCase { "PublicRouteWithoutToken", "GET", "users?phone=13800000001", {}, false, "", "",
            "", 200, nullptr },
        RuleCase { "PublicRouteWithBadToken", "GET", "users?phone=13800000001", {}, true, "bad", "",
            "", 401, "invalid_token" },
        RuleCase { "NoAccept", "GET", "user", { { "Accept", "" } }, true, "", "", "", 406,
            "invalid_request" },
        RuleCase { "JsonAccept", "GET", "user", { { "Accept", "application/json" } }, true, "", "",
            "", 406, "invalid_request" },
        RuleCase { "ForeignUserAgent", "GET", "user", { { "User-Agent", "curl/7.88" } }, true, "",
            "", "", 400, "invalid_request" },
        RuleCase { "JsonBodyOnFormRoute", "PUT", "user", {}, true, "", "application/json",
            R"({"name":"x"})", 415, "invalid_request" },
        RuleCase { "FormOnMultipartRoute", "POST", "user/avatar", {}, true, "", kForm, "file=x",
            415, "invalid_request" },
        RuleCase { "BodyOnDelete", "DELETE", "groups/g_1001_1", {}, true, "", kForm, "a=b", 400,
            "invalid_request" },
        RuleCase { "UnknownPath", "GET", "nothing/here", {}, true, "", "", "", 404, "not_found" },
        RuleCase {
            "WrongMethod", "DELETE", "user", {}, true, "", "", "", 405, "method_not_allowed" },
        RuleCase { "IdThatIsNotANumber", "GET", "corps/abc/depts", {}, true, "", "", "", 404,
            "not_found" },
        RuleCase {
            "PercentEncodedId", "GET", "corps/%31001/depts", {}, true, "", "", "", 200, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// Text is kept and served again inside JSON: well-formed UTF-8 of any script is stored, anything
// else is refused before it reaches the state.
TEST_F(ServerTest, StoredTextMustBeUtf8)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // Each refused row breaks a different rule of UTF-8. C0 AF and E0 80 AF spell '/' in more
    // bytes than it needs, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be
    // U+110000, one past the last code point. In the truncated row E5 announces three bytes and
    // two come.
    const Case cases[] = { { "Ascii", "Zhang Wei", true }, { "Chinese", "张伟伟", true },
        { "FourByteSequence", "\xf0\x9f\x98\x80", true }, { "LoneContinuation", "a\x80", false },
        { "ByteNeverInUtf8", "a\xff", false }, { "OverlongSlash", "\xc0\xaf", false },
        { "OverlongThreeBytes", "\xe0\x80\xaf", false }, { "Surrogate", "\xed\xa0\x80", false },
        { "PastLastCodePoint", "\xf4\x90\x80\x80", false }, { "Truncated", "\xe5\xbc", false } };
    // One user serves all rows, so a row meets the name that the last accepted row left behind.
    ApiClient api = zhang();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for every row, because a refused name has to leave exactly this one in place.
        std::string before = api.get("user").json()["name"].asString();
        Answer a = api.put("user", { { "name", c.text } });
        EXPECT_EQ(a.status, c.valid ? 200 : 400) << a.body;
        Answer after = api.get("user");
        ASSERT_EQ(after.status, 200);
        // A stray byte that got stored would show up here, as it would break the answer for every
        // later reader of the name.
        ASSERT_TRUE(after.json().isObject()) << "the answer must stay JSON";
        EXPECT_EQ(after.json()["name"].asString(), c.valid ? c.text : before);
    }
}

TEST_F(ServerTest, TextThatIsNotUtf8IsRefusedWhereverItArrives)
{
    ApiClient api = zhang();
    Json groupsBefore = api.get("user/groups").json();
    // Decodes to the same two bytes that the form and multipart rows send directly. A URL has to
    // carry them escaped, so this also shows that the check comes after the decoding.
    const std::string bad = "%C0%AF";  // an overlong '/', percent-encoded
    struct Case {
        const char* name;
        std::function<Answer()> send;
    };
    // One row for each way text can enter: form, query, path and the text part of a multipart
    // body. The lambdas refer to api and bad, so they must run while both exist.
    const Case cases[] = {
        { "FormField",
            [&] {
                return api.post("user/signature", { { "signature", "\xc0\xaf" } });
            } },
        { "QueryField", [&] { return api.get("corps/1001/users?user_state=1&x=" + bad); } },
        { "PathSegment", [&] { return api.post("groups/" + bad); } },
        { "MultipartTextPart",
            [&] {
                return api.multipart("bizCard/10001/upload",
                    { { "file", "PNG", "card.png", "image/png" }, { "note", "\xc0\xaf", "", "" } });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = c.send();
        EXPECT_EQ(a.status, 400) << a.body;
        // A 400 could have other reasons, for instance a missing field. The wording shows that the
        // encoding was what the server objected to.
        EXPECT_NE(a.json()["error_description"].asString().find("UTF-8"), std::string::npos)
            << a.body;
    }
    EXPECT_EQ(api.get("user/groups").json(), groupsBefore) << "nothing was stored";
}

// Recording and control ----

TEST_F(ServerTest, RecordsMethodPathQueryFormAndHeaders)
{
    ApiClient api = zhang();
    // Signing in is a recorded request too. Clearing it makes the GET below the first record.
    server_->clearRecordedRequests();
    api.get("corps/1001/users?user_state=12", { { "If-Modified-Since", "77" } });
    api.post("corps/1001/users", { { "users", "[{\"user_id\":10004}]" }, { "action", "approve" } });
    api.multipart("user/avatar", { { "file", "PNGDATA", "avatar.png", "image/png" } });

    auto records = server_->recordedRequests();
    ASSERT_EQ(records.size(), 3u);
    const RecordedRequest& get = records[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/rizi_za/v1/corps/1001/users");
    EXPECT_EQ(get.query, "user_state=12");
    EXPECT_EQ(get.queryFields, (Fields { { "user_state", "12" } }));
    EXPECT_EQ(get.status, 200);
    auto header = [](const RecordedRequest& r, const char* name) {
        for (const auto& [k, v] : r.headers)
            if (k == name)
                return v;
        return std::string("<none>");
    };
    EXPECT_EQ(header(get, "if-modified-since"), "77");
    EXPECT_EQ(header(get, "accept"), kAccept);
    EXPECT_EQ(header(get, "authorization"), "Bearer ***");
    // httplib's server adds REMOTE_ADDR to a request's headers on its own. The record is meant to
    // show what the client sent, so it must not appear.
    EXPECT_EQ(header(get, "remote_addr"), "<none>");

    // In the order sent (httplib's client sends its parameters sorted by name).
    EXPECT_EQ(records[1].formFields,
        (Fields { { "action", "approve" }, { "users", "[{\"user_id\":10004}]" } }));
    ASSERT_EQ(records[2].files.size(), 1u);
    EXPECT_EQ(records[2].files[0].name, "file");
    EXPECT_EQ(records[2].files[0].filename, "avatar.png");
    EXPECT_EQ(records[2].files[0].contentType, "image/png");
    // The record keeps the size of a file: 7 for the bytes of "PNGDATA".
    EXPECT_EQ(records[2].files[0].size, 7u);
}

// Secrets never reach the record, wherever a client puts them; what is not secret stays as sent.
TEST_F(ServerTest, RecordsMaskSecrets)
{
    ApiClient api = zhang();
    httplib::Client http("127.0.0.1", server_->port());
    const std::string basic = "Basic " + base64(kClientCredential);
    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<std::string> secrets;  // never anywhere in the records
        Fields formFields;  // the whole recorded form, in order
        std::string query;  // the raw query as recorded
        Fields headers;  // some recorded headers
    };
    // The same field can be secret in one place and plain in another: "code" is masked on the
    // token endpoint and kept when a corp is created. q%75ux decodes to quux, so both spellings
    // are searched for. A cookie without a value stays as it is, since there is nothing to hide.
    const Case cases[] = {
        { "PasswordGrant",
            [&] {
                // Sent as a ready string, so the fields stay in the order written here. The rows
                // that use api.post expect them sorted by name.
                http.Post("/login_sc/oauth/token", httplib::Headers { { "Authorization", basic } },
                    "grant_type=password&username=13800000001&password=zhangwei-pass1",
                    kForm.c_str());
            },
            { "zhangwei-pass1", base64(kClientCredential) },
            { { "grant_type", "password" }, { "username", "13800000001" }, { "password", "***" } },
            "", { { "authorization", "Basic ***" } } },
        { "RefreshGrantAndCodeOnTheTokenEndpoint",
            [&] {
                http.Post("/login_sc/oauth/token", httplib::Headers { { "Authorization", basic } },
                    "grant_type=refresh_token&refresh_token=r3fr3sh&code=c0d3", kForm.c_str());
            },
            { "r3fr3sh", "c0d3" },
            { { "grant_type", "refresh_token" }, { "refresh_token", "***" }, { "code", "***" } },
            "", {} },
        { "PasswordSpellingsAndSmsCode",
            [&] {
                api.post("users",
                    { { "name", "新人" }, { "phone", "13900000009" }, { "passWord", "pw-one" },
                        { "old_password", "pw-two" }, { "pwd", "pw-three" },
                        { "verify_code", "4711" } });
            },
            { "pw-one", "pw-two", "pw-three", "4711" },
            { { "name", "新人" }, { "old_password", "***" }, { "passWord", "***" },
                { "phone", "13900000009" }, { "pwd", "***" }, { "verify_code", "***" } },
            "", {} },
        { "BearerAndCookieAndControlTokenHeaders",
            [&] {
                api.get("user",
                    { { "Cookie", "JSESSIONID=s3ss10n; lang=zh; empty=" },
                        { "X-Control-Token", "c0ntr0l" } });
            },
            { api.token, "s3ss10n", "c0ntr0l" }, {}, "",
            { { "authorization", "Bearer ***" }, { "cookie", "JSESSIONID=***; lang=***; empty=" },
                { "x-control-token", "***" } } },
        { "TokensInTheQuery",
            [&] { api.get("teleconfs/online/1?conference_token=t0k3n&x=1&access_token=q%75ux"); },
            { "t0k3n", "q%75ux", "quux" }, {}, "conference_token=***&x=1&access_token=***", {} },
        { "ChallengeAnswer",
            [&] {
                http.Get("/rez_udud/moments",
                    httplib::Headers { { "Authorization", "user=\"1380\",response=\"r3sp\"" } });
            },
            { "r3sp" }, {}, "", { { "authorization", "***" } } },
        { "CorpCodeIsNoSecret",
            [&] {
                api.post("user/corps", { { "corp_name", "新公司" }, { "code", "PROMO1" } });
            },
            {}, { { "code", "PROMO1" }, { "corp_name", "新公司" } }, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the sign-in made by zhang() and the rows before, so that exactly one record
        // belongs to this row.
        server_->clearRecordedRequests();
        c.send();
        auto records = server_->recordedRequests();
        ASSERT_EQ(records.size(), 1u);
        const RecordedRequest& r = records.front();
        // The search runs over the records as they are served, so a secret left in any field is
        // found, including one this test does not compare by itself.
        std::string all = PlatformServer::recordsToJson(records);
        for (const std::string& secret : c.secrets)
            EXPECT_EQ(all.find(secret), std::string::npos) << secret;
        EXPECT_EQ(r.formFields, c.formFields);
        EXPECT_EQ(r.query, c.query);
        // Here x is the one query name allowed to keep its value; the others have to be masked in
        // the parsed fields as they are in the raw query.
        for (const auto& [name, value] : r.queryFields)
            EXPECT_TRUE(value == "***" || name == "x") << name;
        for (const auto& header : c.headers) {
            // A plain reference instead of a structured binding, because the lambda below captures
            // it, and capturing a structured binding is not allowed before C++20.
            const std::string& name = header.first;
            auto it = std::find_if(
                r.headers.begin(), r.headers.end(), [&](const auto& h) { return h.first == name; });
            ASSERT_NE(it, r.headers.end()) << name;
            EXPECT_EQ(it->second, header.second) << name;
        }
    }
}

// The log is bounded by bytes as well as by entries: the oldest records go first.
TEST_F(ServerTest, RecordingKeepsWithinItsByteBound)
{
    // The fixture's server is already running with its own limits, so it is replaced by one with a
    // small bound.
    server_.reset();
    ServerOptions options;
    options.maxRecordedBytes = 16 << 10;
    startServer(options);
    ApiClient api = zhang();
    // Each value is about 1000 characters, so 40 of them come to roughly 40 KB against a bound of
    // 16384 bytes. The older ones have to go.
    for (int i = 0; i < 40; ++i)
        api.post("user/feedback", { { "feedback", std::to_string(i) + std::string(1000, 'x') } });
    auto records = server_->recordedRequests();
    // The lower limit catches a log that throws away far more than it must. The upper one follows
    // from each record also taking room for its path and headers, so fewer than 16 fit.
    ASSERT_GT(records.size(), 4u);
    EXPECT_LT(records.size(), 16u);
    size_t bytes = 0;
    for (const RecordedRequest& r : records)
        for (const auto& [name, value] : r.formFields)
            bytes += value.size();
    // Only the form values are added up here, which is less than the records really hold, so they
    // must be well within the bound.
    EXPECT_LE(bytes, size_t(16 << 10));
    // The last request sent was number 39, so the newest record has to begin with it.
    EXPECT_EQ(records.back().formFields.front().second.substr(0, 3), "39x");
}

TEST_F(ServerTest, ControlPathServesRecordsAndIsNotRecordedItself)
{
    ApiClient api = zhang();
    api.get("users/permission");
    httplib::Client http("127.0.0.1", server_->port());
    // As a default header the token goes with every request of this client, including the DELETE
    // and the clock change below.
    http.set_default_headers({ { "X-Control-Token", server_->controlToken() } });
    Answer list = toAnswer(http.Get("/_control/requests"));
    ASSERT_EQ(list.status, 200);
    Json records = list.json();
    ASSERT_EQ(records.size(), 2u);  // the grant and the GET
    EXPECT_EQ(records[0]["path"].asString(), "/login_sc/oauth/token");
    EXPECT_EQ(records[1]["method"].asString(), "GET");
    EXPECT_EQ(records[1]["path"].asString(), "/rizi_za/v1/users/permission");
    EXPECT_EQ(records[1]["status"].asInt(), 200);

    // The list is empty afterwards although the DELETE and the reads came in meanwhile, so neither
    // kind leaves a record.
    EXPECT_EQ(toAnswer(http.Delete("/_control/requests")).status, 200);
    EXPECT_EQ(toAnswer(http.Get("/_control/requests")).json().size(), 0u);

    // Time moves through the control path too, and expires the token.
    server_->setAccessTokenLifetime(10);
    ApiClient shortLived = zhang();
    // 11000 ms is one second more than the token's life.
    EXPECT_EQ(
        toAnswer(http.Post("/_control/clock/advance?ms=11000", "", kForm.c_str())).status, 200);
    EXPECT_EQ(shortLived.get("user").status, 401);
}

// The control path is for whoever holds the token: others are refused and change nothing.
TEST_F(ServerTest, ControlRequestsNeedTheControlToken)
{
    const std::string token = server_->controlToken();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    struct Case {
        const char* name;
        std::optional<std::string> header;  // X-Control-Token sent, if any
        int status;
    };
    std::string wrong = token;
    // Changes the last digit to one that surely differs, so the length and the first 63 digits
    // still match. A comparison that stops early would let it through.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // The rows come close to the right token in different ways: half of it, one digit more, or the
    // same digits in upper case. A token that happens to have no letters is unchanged by upper
    // case, so that row then expects 200.
    const Case cases[] = { { "NoToken", std::nullopt, 403 }, { "Empty", "", 403 },
        { "WrongLastDigit", wrong, 403 }, { "Prefix", token.substr(0, 32), 403 },
        { "Longer", token + "0", 403 },
        { "UpperCase",
            [&] {
                std::string upper = token;
                for (char& c : upper)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                return upper;
            }(),
            token.find_first_of("abcdef") == std::string::npos ? 200 : 403 },
        { "Right", token, 200 } };
    httplib::Client http("127.0.0.1", server_->port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers;
        if (c.header)
            headers.emplace("X-Control-Token", *c.header);
        // Taken from the server object and not over HTTP, so it can be read whatever the control
        // path answers.
        int64_t before = server_->nowMs();
        Answer advance
            = toAnswer(http.Post("/_control/clock/advance?ms=1000", headers, "", kForm.c_str()));
        EXPECT_EQ(advance.status, c.status) << advance.body;
        // A refused request must leave the clock where it was. The status alone would not show a
        // change made before the refusal.
        EXPECT_EQ(server_->nowMs() - before, c.status == 200 ? 1000 : 0);
        Answer list = toAnswer(http.Get("/_control/requests", headers));
        EXPECT_EQ(list.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(list.json()["error"].asString(), "access_denied");
            EXPECT_EQ(list.body.find("/login_sc"), std::string::npos);
        }
    }
    // A server that has merely been constructed already has its token, so it need not be started
    // for this.
    EXPECT_NE(PlatformServer(ServerOptions {}).controlToken(), token) << "a new token per server";
}

TEST_F(ServerTest, RecordingKeepsTheNewestRequestsOnly)
{
    server_.reset();
    ServerOptions options;
    options.maxRecordedRequests = 3;
    startServer(options);
    // Without signing in, so that no grant takes one of the three places in the log.
    ApiClient api(server_->port());
    for (const char* phone : { "13800000001", "13800000002", "13800000003", "13800000004" })
        api.get(std::string("users?phone=") + phone);
    auto records = server_->recordedRequests();
    ASSERT_EQ(records.size(), 3u);
    // Four requests went in and three are kept, so the one for ...0001 is gone and ...0002 is the
    // oldest.
    EXPECT_EQ(records.front().query, "phone=13800000002");
    EXPECT_EQ(records.back().query, "phone=13800000004");
}

// The executable ----

TEST(PlatformServerExecutableTest, ReportsItsPortAndStopsOnSigterm)
{
    // The process id in the name keeps test runs at the same time from using each other's file.
    auto portFile
        = std::filesystem::temp_directory_path() / ("platsrv-port-" + std::to_string(getpid()));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's standard output becomes the pipe, so the parent can read the line the server
        // prints.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // The path is given twice: once as the program to run and once as its argv[0]. The closing
        // null needs the cast because execl takes variable arguments and looks for a char pointer
        // there.
        execl(PLATFORMSERVER_PATH, PLATFORMSERVER_PATH, "--port-file", portFile.c_str(),
            "--token-lifetime", "5", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves out the exit handlers and buffers that the
        // child copied from the test process.
        _exit(127);
    }
    // While the parent kept this end open, the read below would not see the end of the pipe if the
    // child died, and would wait for ever.
    close(out[1]);
    // The line comes once the server listens; reading blocks until then (or EOF on failure).
    std::string line;
    char c;
    // Reads byte by byte so as to stop right at the newline.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    // A line that does not parse becomes an empty value, and the port check below then fails and
    // prints the line.
    Json report = Json::parse(line).value_or(Json());
    int port = int(report["port"].asInt());
    ASSERT_GT(port, 0) << line;
    EXPECT_EQ(report["base"].asString(), "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(line.find("controlToken"), std::string::npos) << "stdout is not for secrets";

    // The port file is one JSON line that only its owner may read.
    std::ifstream in(portFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json written = Json::parse(text).value_or(Json());
    EXPECT_EQ(written["port"].asInt(), port) << text;
    std::string controlToken = written["controlToken"].asString();
    EXPECT_EQ(controlToken.size(), 64u) << text;
    struct stat info { };
    // The file holds the control token, so its permission bits have to be exactly 0600: read and
    // write for the owner and nothing for others.
    ASSERT_EQ(stat(portFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Looks for leftovers named like the port file plus a dot and more; rfind with position 0
    // tests for a prefix. The dot keeps the file of another process, whose id merely starts with
    // the same digits, from counting.
    for (const auto& entry : std::filesystem::directory_iterator(portFile.parent_path()))
        EXPECT_NE(entry.path().string().rfind(portFile.string() + ".", 0), 0u)
            << "left behind: " << entry.path();

    httplib::Client http("127.0.0.1", port);
    Answer version = toAnswer(http.Get("/rizi_za/v1/versions",
        httplib::Headers { { "Accept", kAccept }, { "User-Agent", kUserAgent } }));
    EXPECT_EQ(version.status, 200);
    Answer token = toAnswer(
        http.Post("/login_sc/oauth/token", httplib::Headers { { "Authorization", kBasic } },
            httplib::Params { { "grant_type", "password" }, { "username", "13800000001" },
                { "password", "zhangwei-pass1" } }));
    // The lifetime given on the command line arrives in the grant, in seconds.
    EXPECT_EQ(token.json()["expires_in"].asInt(), 5);
    EXPECT_EQ(toAnswer(http.Get("/_control/requests")).status, 403);
    Answer records = toAnswer(
        http.Get("/_control/requests", httplib::Headers { { "X-Control-Token", controlToken } }));
    EXPECT_EQ(records.status, 200);
    // The version request and the grant. The refused control request just before is not among
    // them.
    EXPECT_EQ(records.json().size(), 2u) << records.body;
    EXPECT_EQ(records.body.find("zhangwei-pass1"), std::string::npos);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The server has to handle the signal and return 0. Being ended by the signal itself would
    // make WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::filesystem::remove(portFile);
}

// File server ----

struct UploadCase {
    const char* name;
    // In rows that succeed the file has to be the last part, since the test compares the download
    // with the last item.
    httplib::MultipartFormDataItems items;
    int status;
    std::vector<std::string> links;  // keys expected in a good answer
};

class FileServerTest : public ServerTest, public testing::WithParamInterface<UploadCase> { };

TEST_P(FileServerTest, UploadAnswersTheLinks)
{
    const UploadCase& c = GetParam();
    httplib::Client http("127.0.0.1", server_->port());
    Answer a = toAnswer(http.Post("/pafs/rest/uploadservices/upload", c.items));
    ASSERT_EQ(a.status, c.status) << a.body;
    Json body = a.json();
    if (c.status != 200) {
        EXPECT_EQ(body["error"].asString(), "invalid_request");
        return;
    }
    // With the same number of keys, and each expected one leading to the file, there can be no
    // unexpected link in the answer.
    EXPECT_EQ(body.size(), c.links.size());
    for (const std::string& key : c.links) {
        std::string link = body[key].asString();
        ASSERT_EQ(link.rfind(server_->baseUrl(), 0), 0u) << link;
        // The base URL ends in a slash, which is cut off with it and put back to make an absolute
        // path.
        Answer file = toAnswer(http.Get(("/" + link.substr(server_->baseUrl().size())).c_str()));
        // All three links of a picture give the uploaded bytes, so the middle and small ones are
        // not scaled.
        EXPECT_EQ(file.body, c.items.back().content);
    }
}

// The file part has to bear the name given in the fileName field, which is what PartNamedOtherwise
// breaks. Kind "0" answers three links and kind "5" one. Each refused row departs from a good
// upload in one point.
INSTANTIATE_TEST_SUITE_P(, FileServerTest,
    testing::Values(UploadCase { "Picture",
                        { { "newimagetype", "0", "", "" }, { "fileName", "a.jpg", "", "" },
                            { "a.jpg", "JPEGBYTES", "a.jpg", "image/jpeg" } },
                        200, { "original_link", "middle_link", "small_link" } },
        UploadCase { "Voice",
            { { "newimagetype", "5", "", "" }, { "fileName", "v.amr", "", "" },
                { "v.amr", "AMRBYTES", "v.amr", "application/octet-stream" } },
            200, { "original_link" } },
        UploadCase { "MissingFileName",
            { { "newimagetype", "0", "", "" }, { "a.jpg", "JPEG", "a.jpg", "image/jpeg" } }, 400,
            {} },
        UploadCase { "PartNamedOtherwise",
            { { "newimagetype", "0", "", "" }, { "fileName", "a.jpg", "", "" },
                { "file", "JPEG", "a.jpg", "image/jpeg" } },
            400, {} },
        UploadCase { "UnknownKind",
            { { "newimagetype", "3", "", "" }, { "fileName", "a.jpg", "", "" },
                { "a.jpg", "JPEG", "a.jpg", "image/jpeg" } },
            400, {} },
        UploadCase { "EmptyFile",
            { { "newimagetype", "0", "", "" }, { "fileName", "a.jpg", "", "" },
                { "a.jpg", "", "a.jpg", "image/jpeg" } },
            400, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, FileLinksWithMalformedIdsAreRefused)
{
    httplib::Client http("127.0.0.1", server_->port());
    Answer upload = toAnswer(http.Post("/pafs/rest/uploadservices/upload",
        httplib::MultipartFormDataItems { { "newimagetype", "5", "", "" },
            { "fileName", "v.amr", "", "" }, { "v.amr", "AMR", "v.amr", "audio/amr" } }));
    ASSERT_EQ(upload.status, 200) << upload.body;
    std::string link = upload.json()["original_link"].asString();
    // "/files/" is 7 characters long, and the 16 after it are the id.
    std::string id = link.substr(link.find("/files/") + 7, 16);
    EXPECT_EQ(link.substr(link.rfind('/') + 1), id + ".amr") << "a voice link ends in its name";
    struct Case {
        const char* name;
        std::string path;
        int status;
    };
    // An id that is not 16 lowercase hex digits is refused with 400 before any lookup matters. A
    // well-formed one that leads nowhere gives 404, and so does a known id with another name or
    // size behind it.
    const Case cases[] = { { "Uploaded", "/pafs/files/" + id + "/original", 200 },
        { "VoiceByItsName", "/pafs/files/" + id + "/" + id + ".amr", 200 },
        { "VoiceByAnotherName", "/pafs/files/" + id + "/0123456789abcdef.amr", 404 },
        { "UploadedUnknownSize", "/pafs/files/" + id + "/huge", 404 },
        { "WellFormedButUnknown", "/pafs/files/0123456789abcdef/original", 404 },
        { "TwentyDigits", "/pafs/files/12345678901234567890/original", 400 },
        { "TwentyDigitsNoSize", "/pafs/files/12345678901234567890", 400 },
        { "UpperCaseHex", "/pafs/files/0123456789ABCDEF/original", 400 },
        { "NotHex", "/pafs/files/zzzzzzzzzzzzzzzz/small", 400 },
        { "Empty", "/pafs/files//original", 400 }, { "DotDot", "/pafs/files/../original", 400 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = toAnswer(http.Get(c.path.c_str()));
        EXPECT_EQ(a.status, c.status) << a.body;
    }
}

TEST_F(ServerTest, BrokenMultipartBodyIsRefusedWithAnErrorBody)
{
    httplib::Client http("127.0.0.1", server_->port());
    // The body is split with XYZ while the header announces OTHER, and it lacks a closing
    // boundary. The server cannot read any part of it, and must still answer with its own JSON
    // error.
    std::string body
        = "--XYZ\r\nContent-Disposition: form-data; name=\"fileName\"\r\n\r\na.jpg\r\n";
    Answer a = toAnswer(
        http.Post("/pafs/rest/uploadservices/upload", body, "multipart/form-data; boundary=OTHER"));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.json()["error"].asString(), "invalid_request");
}

TEST_F(ServerTest, TenMegabyteUploadArrivesWhole)
{
    std::string big(10 << 20, 'x');
    // One different byte gives the comparison a position to check. With 10 MB of equal bytes,
    // chunks put together in the wrong order would go unnoticed.
    big[12345] = 'y';
    httplib::Client http("127.0.0.1", server_->port());
    // The answer ends the wait. Its bound is the server's own for a body rather than the
    // library's 5 s: a busy machine takes longer than that to copy and hand over 10 MB.
    const auto bound = std::chrono::milliseconds(ServerOptions {}.bodyTimeoutMs);
    http.set_read_timeout(bound);
    http.set_write_timeout(bound);
    Answer a = toAnswer(http.Post("/pafs/rest/uploadservices/upload",
        httplib::MultipartFormDataItems { { "newimagetype", "5", "", "" },
            { "fileName", "big.bin", "", "" },
            { "big.bin", big, "big.bin", "application/octet-stream" } }));
    ASSERT_EQ(a.status, 200);
    std::string link = a.json()["original_link"].asString();
    Answer file = toAnswer(http.Get(("/" + link.substr(server_->baseUrl().size())).c_str()));
    // Compared inside EXPECT_TRUE so that a failure does not print both 10 MB strings.
    EXPECT_TRUE(file.body == big);
}

// Work-circle account server ----

std::string challengeAnswer(
    const std::string& nonce, const std::string& phone, const std::string& password)
{
    // Works from the inside out: the password's MD5 as 32 hex digits becomes 44 base64 characters,
    // these follow nonce and phone, and the whole is hashed and encoded the same way. What gets
    // encoded is the hex text and not the 16 raw bytes, so the result is 44 characters as well.
    return base64(md5Hex(nonce + phone + base64(md5Hex(password))));
}

struct ChallengeCase {
    const char* name;
    std::string phone;
    std::string password;
    int secondStatus;
};

class AccountChallengeTest : public ServerTest,
                             public testing::WithParamInterface<ChallengeCase> { };

// The exchange takes two requests: the first brings a nonce and a session, the second answers the
// nonce on that same session. An answer without the cookie of the first would meet another
// challenge.
TEST_P(AccountChallengeTest, AnswerFromPhoneAndPasswordOpensTheSession)
{
    const ChallengeCase& c = GetParam();
    httplib::Client http("127.0.0.1", server_->port());
    const std::string path = "/rez_udud/moments?gid=2343452345&cid=80751&version=1.0.0-1";
    Answer first = toAnswer(http.Post(
        path.c_str(), httplib::Headers { { "Cookie", "JSESSIONID=" } }, "", kForm.c_str()));
    ASSERT_EQ(first.status, 401);
    // The whole header value is the nonce; there is no scheme or quoting around it to take off.
    std::string nonce = first.header("Www-Authenticate");
    std::string cookie = first.header("Set-Cookie");
    ASSERT_FALSE(nonce.empty());
    ASSERT_EQ(cookie.rfind("JSESSIONID=", 0), 0u);
    // Takes what stands between "JSESSIONID=", 11 characters, and the first semicolon. Without a
    // semicolon the count is huge, and substr stops at the end of the string.
    std::string session = cookie.substr(11, cookie.find(';') - 11);

    httplib::Headers answer { { "Cookie", "JSESSIONID=" + session },
        { "Authorization",
            "user=\"" + c.phone + "\",response=\"" + challengeAnswer(nonce, c.phone, c.password)
                + "\"" } };
    Answer second = toAnswer(http.Post(path.c_str(), answer, "", kForm.c_str()));
    EXPECT_EQ(second.status, c.secondStatus) << second.body;
    if (c.secondStatus == 200) {
        EXPECT_EQ(second.json()["result"].asInt(), 0);
        // The work circle's token request is answered on the open session.
        Answer token = toAnswer(http.Post(
            "/rez_udud/1001/oauth/token?gid=1001&cid=80751&version=1.0.0-1",
            httplib::Headers { { "Cookie", "JSESSIONID=" + session } }, "appkey=k", kForm.c_str()));
        EXPECT_EQ(token.json()["status"].asInt(), 1);
        EXPECT_EQ(token.json()["access_token"].asString().size(), 40u);
        // The session stays open without answering again.
        EXPECT_EQ(toAnswer(http.Get(path.c_str(),
                               httplib::Headers { { "Cookie", "JSESSIONID=" + session } }))
                      .status,
            200);
        // Replaying the answer on another session fails: each challenge has its own nonce.
        httplib::Headers replay { { "Cookie", "JSESSIONID=other" },
            { "Authorization", answer.find("Authorization")->second } };
        EXPECT_EQ(toAnswer(http.Get(path.c_str(), replay)).status, 401);
    } else {
        // A failed attempt gets a fresh nonce, so the next try has to compute its answer anew.
        EXPECT_NE(second.header("Www-Authenticate"), nonce);
    }
}

INSTANTIATE_TEST_SUITE_P(, AccountChallengeTest,
    testing::Values(ChallengeCase { "RightPassword", "13800000001", "zhangwei-pass1", 200 },
        ChallengeCase { "WrongPassword", "13800000001", "zhangwei-pass2", 401 },
        ChallengeCase { "UnknownPhone", "13900000000", "zhangwei-pass1", 401 },
        ChallengeCase { "EmptyPhoneAndPassword", "", "", 401 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, AccountServerCanChallengeWithoutAHeader)
{
    // Afterwards the refusal still has status 401 and still sets the session cookie, but the
    // header with the nonce is absent.
    server_->setAccountChallengeEnabled(false);
    httplib::Client http("127.0.0.1", server_->port());
    Answer a = toAnswer(http.Get("/rez_udud/moments?gid=1&cid=2&version=1.0.0-1"));
    EXPECT_EQ(a.status, 401);
    EXPECT_FALSE(a.headers.count("Www-Authenticate"));
    EXPECT_TRUE(a.headers.count("Set-Cookie"));
}

// HTTPS ----

class TlsServerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = std::filesystem::temp_directory_path()
            / ("platsrv-certs-" + std::to_string(getpid()));
        std::string command = "bash " + std::string(ORBALT_SOURCE_DIR)
            + "/tests/support/make-test-certs.sh " + certs_.string() + " >/dev/null 2>&1";
        // Just remembers whether the script worked. The tests that need certificates assert it
        // themselves, and the one about a missing certificate can run without them.
        made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(certs_); }

    static inline std::filesystem::path certs_;
    static inline bool made_ = false;
};

TEST_F(TlsServerTest, ServesHttpsWithTheTestCertificate)
{
    ASSERT_TRUE(made_) << "make-test-certs.sh failed";
    ServerOptions options;
    options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
    options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
    options.tlsCertPath = (certs_ / "server.pem").string();
    options.tlsKeyPath = (certs_ / "server.key").string();
    // A local server, so it is gone at the end of the test and before the suite removes the
    // certificates.
    PlatformServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);

    httplib::Headers headers { { "Accept", kAccept }, { "User-Agent", kUserAgent } };
    httplib::SSLClient trusted("127.0.0.1", server.port());
    trusted.set_ca_cert_path((certs_ / "ca.pem").string().c_str());
    // With verification on, the client checks the chain up to the given CA and the name it
    // connected to, so the certificate must be good for 127.0.0.1.
    trusted.enable_server_certificate_verification(true);
    Answer a = toAnswer(trusted.Get("/rizi_za/v1/versions", headers));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json()["version"].asString(), "1.1.0");

    // A client that trusts another CA does not get through.
    httplib::SSLClient untrusted("127.0.0.1", server.port());
    untrusted.set_ca_cert_path((certs_ / "unknown-ca.pem").string().c_str());
    untrusted.enable_server_certificate_verification(true);
    // Status 0 means that no HTTP answer came at all: the connection fails in the handshake,
    // before a request is sent.
    EXPECT_EQ(toAnswer(untrusted.Get("/rizi_za/v1/versions", headers)).status, 0);

    // Plain HTTP to the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", server.port());
    // Only a good answer is ruled out here; how the failed attempt looks to a plain client is left
    // open.
    EXPECT_NE(toAnswer(plain.Get("/rizi_za/v1/versions", headers)).status, 200);
}

// The stand-in serves the broken certificates too, so client tests can see them refused.
TEST_F(TlsServerTest, BrokenCertificatesAreServedAndRefusedByAVerifyingClient)
{
    ASSERT_TRUE(made_) << "make-test-certs.sh failed";
    struct Case {
        const char* name;
        const char* cert;
        const char* key;
        bool accepted;
    };
    // Every row uses the same CA and the same client settings, so the server's certificate alone
    // decides. The valid row shows that the set-up would otherwise work.
    for (const Case& c : { Case { "Valid", "server.pem", "server.key", true },
             Case { "Expired", "expired.pem", "expired.key", false },
             Case { "WrongHost", "wronghost.pem", "wronghost.key", false },
             Case { "UnknownCa", "untrusted.pem", "untrusted.key", false } }) {
        SCOPED_TRACE(c.name);
        ServerOptions options;
        options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
        options.tlsCertPath = (certs_ / c.cert).string();
        options.tlsKeyPath = (certs_ / c.key).string();
        PlatformServer server(options);
        std::string error;
        // Starting has to succeed even with an expired or foreign certificate: refusing it is the
        // client's part.
        ASSERT_TRUE(server.start(&error)) << error;
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path((certs_ / "ca.pem").string().c_str());
        client.enable_server_certificate_verification(true);
        Answer a = toAnswer(client.Get("/rizi_za/v1/versions",
            httplib::Headers { { "Accept", kAccept }, { "User-Agent", kUserAgent } }));
        EXPECT_EQ(a.status == 200, c.accepted) << a.status;
    }
}

TEST_F(TlsServerTest, MissingCertificateFailsToStart)
{
    ServerOptions options;
    // The schema is a good one, so the missing certificate files are what the start fails on.
    options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
    options.tlsCertPath = "/nonexistent/server.pem";
    options.tlsKeyPath = "/nonexistent/server.key";
    PlatformServer server(options);
    std::string error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_FALSE(error.empty());
}

TEST(PlatformServerStartTest, BadSchemaOrSeedFailsToStart)
{
    struct Case {
        const char* name;
        std::string schema;
        std::string seed;
    };
    std::string src = ORBALT_SOURCE_DIR;
    // The last two rows use a good schema, so that the start gets as far as the seed. The repeated
    // user shows that a seed which can be read may still be refused for its content.
    for (const Case& c : { Case { "MissingSchema", "/nonexistent.json", "" },
             Case { "MissingSeed", src + "/resources/wire/models.json", "/nonexistent.json" },
             Case { "SeedWithRepeatedUser", src + "/resources/wire/models.json",
                 src + "/tests/fixtures/platform/bad-seed.json" } }) {
        SCOPED_TRACE(c.name);
        ServerOptions options;
        options.schemaPath = c.schema;
        options.seedPath = c.seed;
        PlatformServer server(options);
        std::string error;
        EXPECT_FALSE(server.start(&error));
        // The caller learns the reason from this text, so a failed start must not leave it empty.
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace platformserver::test
