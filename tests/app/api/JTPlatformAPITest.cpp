#include "tests/app/api/ApiTestFixture.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <optional>

namespace {

// What the blocks of one call reported. These are counts and not flags, so that a second
// completion shows up.
struct Outcome {
    int successes = 0;
    int failures = 0;
    std::optional<JTHTTPOperation> operation;
    foundation::Value decoded;
    std::optional<JTError> error;
    [[nodiscard]] int calls() const { return successes + failures; }
};

// The block holds a reference, so the Outcome must outlive the call. The same goes for
// failureInto.
JTSuccessBlock successInto(Outcome& o)
{
    return [&o](const JTHTTPOperation& op, const foundation::Value& decoded) {
        ++o.successes;
        o.operation = op;
        o.decoded = decoded;
    };
}

JTFailureBlock failureInto(Outcome& o)
{
    return [&o](const JTError& e) {
        ++o.failures;
        o.error = e;
    };
}

std::string headerOf(const platformserver::RecordedRequest& r, const std::string& name)
{
    for (const auto& [n, v] : r.headers) {
        if (n == name)
            return v;
    }
    return "<none>";
}

// There is no login() here, and the temporary home is new for each test, so no token is stored
// when the call goes out.
TEST_F(ApiTest, WithoutATokenNoAuthorizationHeaderIsSent)
{
    Outcome o;
    JTPlatformAPI::httpGet(api("versions"), {}, {}, successInto(o), failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.calls(), 1) << "a call completes once";
    auto records = server_->recordedRequests();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(headerOf(records.back(), "authorization"), "<none>");
    EXPECT_EQ(headerOf(records.back(), "accept"), "application/vnd.direruz-cn.v1+json");
    EXPECT_EQ(headerOf(records.back(), "content-type"),
        "application/x-www-form-urlencoded;charset=UTF-8");
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the value open.
    EXPECT_EQ(headerOf(records.back(), "user-agent").rfind("direruz/ios/", 0), 0u);
}

// Two steps: login() fills the credential store, then an ordinary call has to pick the token up
// from there without being handed it.
TEST_F(ApiTest, LoginStoresTokensAndRequestsCarryTheBearer)
{
    login();
    auto token = JTCredentialStore::accessToken();
    ASSERT_TRUE(token.has_value());
    Outcome o;
    JTPlatformAPI::httpGet(api("user"), {}, {}, successInto(o), failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.calls(), 1) << "a call completes once";
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.decoded["name"].string(), "张伟");
    // The stand-in masks credentials in its records; the 200 shows it took the bearer.
    EXPECT_EQ(headerOf(server_->recordedRequests().back(), "authorization"), "Bearer ***");
}

// Calls the API directly because the login() helper reports a refused login as a test failure.
TEST_F(ApiTest, WrongPasswordGivesInvalidGrant)
{
    Outcome o;
    JTPlatformAPI::OAuthWithUsername(
        "13800000001", "wrong", [&](const std::string&) { ++o.successes; }, failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.calls(), 1) << "a call completes once";
    // An ASSERT, since o.error is empty unless the failure block ran.
    ASSERT_EQ(o.failures, 1);
    EXPECT_EQ(o.error->reason.value_or(""), "invalid_grant");
    EXPECT_NE(o.error->statusCode, 0);
}

// Content-Type is one of the headers the layer sets by itself, as the test without a token shows.
// The record must hold the caller's value in its place.
TEST_F(ApiTest, ExtraHeadersReplaceStandardOnesOfTheSameName)
{
    login();
    Outcome o;
    JTPlatformAPI::httpGetRequestType(api("corps/1001/contact?fast=true"), kJTRequestTypeRaw,
        { { "Content-Type", "application/octet-stream" }, { "Accept-Encoding", "gzip" },
            { "Content-Encoding", "gzip" } },
        {}, successInto(o), failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.calls(), 1) << "a call completes once";
    EXPECT_EQ(o.successes, 1) << (o.error ? o.error->displayText() : "");
    auto r = server_->recordedRequests().back();
    EXPECT_EQ(headerOf(r, "content-type"), "application/octet-stream");
    EXPECT_EQ(headerOf(r, "accept-encoding"), "gzip");
}

TEST_F(ApiTest, ExpiredTokenIsRefreshedAndTheCallRepeatedOnce)
{
    login();
    // Kept for the last check, which shows that the refresh put a different token in the store.
    auto oldToken = JTCredentialStore::accessToken();
    server_->expireAccessTokens();
    // Done after the login, so that its traffic is not among the three records counted below.
    server_->clearRecordedRequests();
    Outcome o;
    // The name it already has: the server is shared by the suite, and other tests read it.
    JTPlatformAPI::httpPut(api("user"), {},
        foundation::Dictionary { { "name", foundation::Value("张伟") } }, successInto(o),
        failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
    auto records = server_->recordedRequests();
    // The expected order is the PUT refused with 401, then the token request, then the PUT again
    // with 200. The size is asserted because the lines below index all three.
    ASSERT_EQ(records.size(), 3u);  // the call, the refresh, the repeat
    EXPECT_EQ(records[0].status, 401);
    EXPECT_EQ(records[1].path.find("oauth/token") != std::string::npos, true);
    // The repeat must carry the same form fields; a body lost on the way to the second attempt
    // would show here.
    EXPECT_EQ(records[2].formFields, records[0].formFields);
    // The expired token would be refused again: the repeat's 200 shows it carried the new one.
    EXPECT_EQ(records[2].status, 200);
    EXPECT_NE(JTCredentialStore::accessToken(), oldToken);
}

// The three calls are started before the main loop runs again, so all of them go out with the
// expired token. However many are refused, one token request has to serve them all.
TEST_F(ApiTest, CallsFailingTogetherShareOneRefresh)
{
    login();
    server_->expireAccessTokens();
    server_->clearRecordedRequests();
    Outcome a, b, c;
    JTPlatformAPI::httpGet(api("user"), {}, {}, successInto(a), failureInto(a));
    JTPlatformAPI::httpGet(api("users/permission"), {}, {}, successInto(b), failureInto(b));
    JTPlatformAPI::httpGet(api("user/corps"), {}, {}, successInto(c), failureInto(c));
    // Waits for all three calls and then lets the network settle, so that a surplus refresh would
    // already be in the records when they are counted.
    ASSERT_TRUE(waitAndSettle([&] { return a.calls() && b.calls() && c.calls(); }));
    EXPECT_EQ(a.calls() + b.calls() + c.calls(), 3) << "each call completes once";
    EXPECT_EQ(a.successes + b.successes + c.successes, 3);
    int refreshes = 0;
    for (const auto& r : server_->recordedRequests())
        refreshes += r.path.find("oauth/token") != std::string::npos;
    EXPECT_EQ(refreshes, 1);
}

// Both tokens are made useless, so the call gets a 401 and the refresh is refused too. The user
// must see the toast before the logout, and the caller must still get its failure, once.
TEST_F(ApiTest, FailedRefreshShowsExpiryPostsLogoutAndStillFailsTheCaller)
{
    login();
    server_->expireAccessTokens();
    JTCredentialStore::setRefreshToken(std::string("not-a-real-refresh-token"));
    std::vector<std::string> events;
    // Stands in for the toast: it notes the text and calls done at once, so the test does not
    // depend on how long a real one stays up.
    JTPlatformAPI::setExpiryPresenter([&](const std::string& text, std::function<void()> done) {
        events.push_back("toast:" + text);
        done();
    });
    JTPlatformAPI::setSignOut([&] { events.push_back("logout"); });
    Outcome o;
    JTPlatformAPI::httpGet(api("user"), {}, {}, successInto(o), failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.calls(), 1) << "a call completes once";
    // TearDown clears the presenter but not this block, which holds a reference to the local
    // events list.
    JTPlatformAPI::setSignOut(nullptr);
    EXPECT_EQ(events, (std::vector<std::string> { "toast:账号认证过期", "logout" }));
    EXPECT_EQ(o.failures, 1);
    // The caller sees the 401 of its own request, not the status of the refused refresh.
    EXPECT_EQ(o.error->statusCode, 401);
}

// Only an access token is stored, one the server never issued. With nothing to refresh with, the
// layer must go straight to the expiry notice, and the loop at the end checks that no token
// request was sent.
TEST_F(ApiTest, NoRefreshTokenMeansExpiryWithoutARefreshRequest)
{
    JTCredentialStore::setAccessToken(std::string("stale"));
    int expiries = 0;
    JTPlatformAPI::setExpiryPresenter([&](const std::string&, std::function<void()> done) {
        ++expiries;
        done();
    });
    Outcome o;
    JTPlatformAPI::httpGet(api("user"), {}, {}, successInto(o), failureInto(o));
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.calls(), 1) << "a call completes once";
    EXPECT_EQ(expiries, 1);
    for (const auto& r : server_->recordedRequests())
        EXPECT_EQ(r.path.find("oauth/token"), std::string::npos);
}

// The first call sends the stamp "0" and gets the list with its Last-Modified value. The second
// sends that value back, so the server answers 304, which must arrive as a success with status 304
// and no decoded object.
TEST_F(ApiTest, NotModifiedIsSuccessOnlyForGetVerbs)
{
    login();
    // The task list answers 304 when nothing changed since the stamp.
    Outcome first;
    JTPlatformAPI::httpGet(api("user/tasks"), { { "If-Modified-Since", "0" } }, {},
        successInto(first), failureInto(first));
    ASSERT_TRUE(waitAndSettle([&] { return first.calls() > 0; }));
    EXPECT_EQ(first.calls(), 1) << "a call completes once";
    ASSERT_EQ(first.successes, 1);
    std::string stamp = first.operation->headerField("Last-Modified").value_or("");
    // Without a stamp the second call would not be asking for a 304 at all, so the test stops
    // here.
    ASSERT_FALSE(stamp.empty());
    Outcome again;
    JTPlatformAPI::httpGet(api("user/tasks"), { { "If-Modified-Since", stamp } }, {},
        successInto(again), failureInto(again));
    ASSERT_TRUE(waitAndSettle([&] { return again.calls() > 0; }));
    EXPECT_EQ(again.calls(), 1) << "a call completes once";
    EXPECT_EQ(again.successes, 1);
    EXPECT_EQ(again.operation->statusCode(), 304);
    EXPECT_TRUE(again.decoded.isAbsent());
}

// A reason of std::nullopt means that none may be taken from the body; desc is the text shown to
// the user.
struct ErrorBodyCase {
    const char* name;
    const char* body;
    std::optional<std::string> reason;
    const char* desc;
};

class JTErrorBodyTest : public testing::TestWithParam<ErrorBodyCase> { };

// Builds the response by hand. create reads the body, and fillMissingDescription then sees to it
// that there is a text to show.
TEST_P(JTErrorBodyTest, ReasonAndDescriptionComeFromTheBody)
{
    const auto& c = GetParam();
    foundation::HttpResponse response;
    response.status = 400;
    response.body = c.body;
    JTError error = JTError::create(response, std::nullopt);
    error.fillMissingDescription();
    EXPECT_EQ(error.reason, c.reason);
    EXPECT_EQ(error.displayText(), c.desc);
    EXPECT_EQ(error.statusCode, 400);
}

// A description counts only beside an error key: OnlyDescription loses its "x" and shows the
// general text. An empty description is treated as missing, but the reason is kept. null and [1,2]
// are valid JSON without being objects, so they give neither.
INSTANTIATE_TEST_SUITE_P(, JTErrorBodyTest,
    testing::Values(
        ErrorBodyCase { "Both", R"({"error":"invalid_grant","error_description":"密码错误"})",
            "invalid_grant", "密码错误" },
        ErrorBodyCase { "EmptyDescription", R"({"error":"invalid_grant","error_description":""})",
            "invalid_grant", "网络错误" },
        ErrorBodyCase {
            "OnlyDescription", R"({"error_description":"x"})", std::nullopt, "网络错误" },
        ErrorBodyCase { "NotJSON", "<html>oops</html>", std::nullopt, "网络错误" },
        ErrorBodyCase { "JSONNull", "null", std::nullopt, "网络错误" },
        ErrorBodyCase { "JSONArray", "[1,2]", std::nullopt, "网络错误" }),
    [](const auto& info) { return std::string(info.param.name); });

// With no response there is no HTTP status, so statusCode is 0, while code keeps the number of the
// underlying error, here -1004.
TEST(JTErrorTest, NoAnswerGivesStatusZeroAndNetworkError)
{
    JTError error = JTError::create(
        std::nullopt, foundation::Error { foundation::kURLErrorDomain, -1004, "refused" });
    error.fillMissingDescription();
    EXPECT_EQ(error.statusCode, 0);
    EXPECT_EQ(error.code, -1004);
    EXPECT_FALSE(error.reason.has_value());
    EXPECT_EQ(error.displayText(), "网络错误");
}

// A GET given a success queue: its answer reaches the success block there, once; failures, the
// refresh and a 304 are settled on main first, and the 304's empty success still goes there.
struct SuccessQueueCase {
    const char* name;
    const char* path;
    // Makes the first attempt fail with 401, so the success has to come by way of a refresh and a
    // repeat.
    bool expireToken;
    const char* ifModifiedSince;  // nullptr: none
    // Picks which of the two blocks must run, exactly once; the other must not run at all.
    bool succeeds;
};

// ApiTest is a plain fixture, so the parameter comes in through WithParamInterface as a second
// base.
class SuccessQueueTest : public ApiTest, public testing::WithParamInterface<SuccessQueueCase> { };

TEST_P(SuccessQueueTest, SuccessRunsOnTheQueueAndFailureOnMain)
{
    const SuccessQueueCase& c = GetParam();
    login();
    if (c.expireToken)
        server_->expireAccessTokens();
    auto queue = foundation::DispatchQueue::createSerial("api.test.answers");
    // Atomic because the success block runs on the queue's thread while the main thread reads the
    // counters in its wait.
    std::atomic<int> successes { 0 };
    std::atomic<int> failures { 0 };
    std::atomic<bool> successOffQueue { false };
    std::atomic<bool> failureOffMain { false };
    foundation::HeaderList headers;
    if (c.ifModifiedSince)
        headers.emplace_back("If-Modified-Since", c.ifModifiedSince);
    JTPlatformAPI::httpGet(
        api(c.path), headers, {},
        [&](const JTHTTPOperation&, const foundation::Value&) {
            // The flag is set before the counter goes up, so once the main thread sees the count,
            // the flag is already final.
            if (foundation::DispatchQueue::currentLabel() != "api.test.answers")
                successOffQueue = true;
            ++successes;
        },
        [&](const JTError&) {
            if (!foundation::RunLoop::isMainThread())
                failureOffMain = true;
            ++failures;
        },
        queue);
    ASSERT_TRUE(waitAndSettle([&] { return successes + failures > 0; }));
    EXPECT_EQ(successes, c.succeeds ? 1 : 0);
    EXPECT_EQ(failures, c.succeeds ? 0 : 1);
    EXPECT_FALSE(successOffQueue);
    EXPECT_FALSE(failureOffMain);
}

// NotFound is the one case that must end in the failure block. NotModified sends a stamp to get a
// 304, which has no body but still has to reach the success block on the queue.
INSTANTIATE_TEST_SUITE_P(, SuccessQueueTest,
    testing::Values(SuccessQueueCase { "Answer", "user", false, nullptr, true },
        SuccessQueueCase { "NotFound", "no/such/path", false, nullptr, false },
        SuccessQueueCase { "RefreshedThenAnswered", "user", true, nullptr, true },
        SuccessQueueCase {
            "NotModified", "corps/1001/contact?fast=false", false, "999999999999", true }),
    [](const auto& info) { return std::string(info.param.name); });

// Entries keep the order given. A list repeats its key with [] (%5B%5D) for each entry, a
// dictionary puts the inner key in the brackets, a space becomes %20, null leaves the bare key
// without "=", and true is written as 1.
TEST(JTQueryStringTest, ListsAndDictionariesUseBracketKeys)
{
    foundation::Dictionary d { { "a", foundation::Value(1) },
        { "list",
            foundation::Value(foundation::Array { foundation::Value("x"), foundation::Value(2) }) },
        { "dict", foundation::Value(foundation::Dictionary { { "k", foundation::Value("v w") } }) },
        { "n", foundation::Value::null() }, { "t", foundation::Value(true) } };
    EXPECT_EQ(JTQueryString(d), "a=1&list%5B%5D=x&list%5B%5D=2&dict%5Bk%5D=v%20w&n&t=1");
}

TEST(JTMultipartBodyTest, TextPartsComeBeforeFilesAndNamesCannotBreakHeaders)
{
    std::string body = JTMultipartBody("B",
        foundation::Dictionary { { "fileName", foundation::Value("a.jpg") } },
        { JTMultipartFile { { 1, 2, 3 }, "file", "x\"\r\ny.png", "image/png" } });
    EXPECT_LT(body.find("name=\"fileName\""), body.find("filename="));
    // The quote, the carriage return and the line feed each become one underscore, hence three.
    // Left as they were, they would end the quoted name or start a new header line.
    EXPECT_NE(body.find("filename=\"x___y.png\""), std::string::npos);
    // The closing line is the boundary B between two pairs of dashes, five characters, plus the
    // line end, which makes seven.
    EXPECT_EQ(body.substr(body.size() - 7), "--B--\r\n");
}

// The base already ends in a slash, and the path is joined to it without another one.
TEST(JTAvatarUrlTest, AvatarAddressIsTheApiBaseFollowedByThePath)
{
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformUrl = "http://h/rizi_za/v1/";
    JTPlatformAPI::setPlatformUrl(set);
    EXPECT_EQ(JTPlatformAPI::getAvatarUrlStr("12"), "http://h/rizi_za/v1/users/12/avatar");
    // The address set is static state, and this test has no fixture whose TearDown would reset it.
    JTPlatformAPI::setPlatformUrl(nullptr);
}

}  // namespace
