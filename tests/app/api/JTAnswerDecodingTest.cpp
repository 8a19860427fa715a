// How the request layer takes 2xx answers that are not plainly JSON, against a scripted
// loopback peer: an empty body (or one blank) is success with nothing; a body of another
// content type, or one that does not parse, is a failure with "网络错误" and the 2xx status.
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformEndpoints.h"

#include "tests/support/TempHome.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// One scripted answer and the outcome expected for it. hasObject is checked only when success is
// true, and name becomes the test's suffix.
struct DecodeCase {
    const char* name;
    int status;
    const char* contentType;
    const char* body;
    bool success;
    bool hasObject;
};

// One loopback server serves the whole suite. Handlers run on the server's threads and find the
// running case through current_, so a test sets that pointer before it sends anything.
class JTAnswerDecodingTest : public testing::TestWithParam<DecodeCase> {
protected:
    // Binding comes before the thread starts, so port_ is known to the first test whether or not
    // the thread is running yet. listen_after_bind blocks until stop(), which is why it needs a
    // thread of its own.
    static void SetUpTestSuite()
    {
        slowRelease_ = false;  // the last suite run (--gtest_repeat) released it
        server_ = new httplib::Server();
        server_->Get("/answer", [](const httplib::Request& req, httplib::Response& res) {
            const DecodeCase& c = *current_;
            res.status = c.status;
            res.set_content(c.body, c.contentType);
        });
        server_->Put("/answer", [](const httplib::Request& req, httplib::Response& res) {
            res.status = current_->status;  // a 304 carries no body
        });
        // Holds the answer back until teardown, or for ten real seconds at most. The predicate
        // keeps a spurious wakeup from answering early.
        server_->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(slowMutex_);
            slowReleased_.wait_for(lock, std::chrono::seconds(10), [] { return slowRelease_; });
            res.set_content("{}", "application/json");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = new std::thread([] { server_->listen_after_bind(); });
    }
    // The held /slow handlers are released first, so the join need not wait out their ten seconds.
    // The thread is joined before the server is deleted, because it is still inside the server's
    // listen call until then.
    static void TearDownTestSuite()
    {
        {
            std::lock_guard lock(slowMutex_);
            slowRelease_ = true;
        }
        slowReleased_.notify_all();
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
    }

    static inline httplib::Server* server_ = nullptr;
    static inline std::thread* thread_ = nullptr;
    static inline int port_ = 0;
    // Not owned: it points at the test's parameter or at a local, which has to live until the
    // answer is in.
    static inline const DecodeCase* current_ = nullptr;
    static inline std::mutex slowMutex_;
    static inline std::condition_variable slowReleased_;
    static inline bool slowRelease_ = false;
};

TEST_P(JTAnswerDecodingTest, TwoHundredsAreAcceptedOnlyWhenEmptyOrJSON)
{
    testsupport::TempHome home;
    const DecodeCase& c = GetParam();
    current_ = &c;
    // Empty until a block runs, so it serves both as the finished flag and as the result.
    std::optional<bool> ok;
    foundation::Value decoded;
    std::optional<JTError> error;
    JTPlatformAPI::httpGet(
        "http://127.0.0.1:" + std::to_string(port_) + "/answer", {}, {},
        [&](const JTHTTPOperation&, const foundation::Value& v) {
            ok = true;
            decoded = v;
        },
        [&](const JTError& e) {
            ok = false;
            error = e;
        });
    // An ASSERT, because *ok is read next and would hold nothing if neither block had run.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return ok.has_value(); }, 10));
    EXPECT_EQ(*ok, c.success);
    if (c.success) {
        EXPECT_EQ(!decoded.isAbsent(), c.hasObject);
    } else {
        EXPECT_EQ(error->displayText(), "网络错误");
        EXPECT_EQ(error->statusCode, c.status);
    }
}

// Parsing alone is not enough: BareNumber's "3" is valid JSON, yet it fails because it is neither
// an object nor a list. OneBlank succeeds in spite of text/html, while HtmlBody fails with the
// same type.
INSTANTIATE_TEST_SUITE_P(, JTAnswerDecodingTest,
    testing::Values(DecodeCase { "JSONObject", 200, "application/json", "{\"a\":1}", true, true },
        DecodeCase { "TextJSON", 201, "text/json; charset=utf-8", "[1]", true, true },
        DecodeCase { "TextJavascript", 200, "text/javascript", "{}", true, true },
        DecodeCase { "EmptyBody", 200, "text/html", "", true, false },
        DecodeCase { "OneBlank", 200, "text/html", " ", true, false },
        DecodeCase { "HtmlBody", 200, "text/html", "<html>ok</html>", false, false },
        DecodeCase { "BrokenJSON", 200, "application/json", "{\"a\":", false, false },
        DecodeCase { "BareNumber", 200, "application/json", "3", false, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Run without a parameter, so it builds its own case and must not call GetParam().
TEST_F(JTAnswerDecodingTest, NotModifiedFailsForPut)
{
    testsupport::TempHome home;
    DecodeCase c { "Put304", 304, "text/plain", "", false, false };
    current_ = &c;
    std::optional<JTError> error;
    JTPlatformAPI::httpPut(
        "http://127.0.0.1:" + std::to_string(port_) + "/answer", {}, {},
        [&](const auto&, const auto&) { ADD_FAILURE() << "a 304 to PUT is no success"; },
        [&](const JTError& e) { error = e; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return error.has_value(); }, 10));
    EXPECT_EQ(error->displayText(), "网络错误");
    EXPECT_EQ(error->statusCode, 0);  // no answer bytes: no status, as for a lost answer
}

// Both requests hang on /slow while the test clock is moved by hand: nothing has failed at 19.9 s,
// the plain GET has at 20.1 s, and the typed one has at 60.1 s.
TEST_F(JTAnswerDecodingTest, PlainVerbsGiveUpAfterTwentySecondsTheTypedGetAfterSixty)
{
    testsupport::TempHome home;
    auto clock = std::make_shared<foundation::TestClock>();
    // Installed before the requests start, so that their time limits run on this clock and not on
    // real time.
    foundation::Clock::setShared(clock);
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/slow";
    std::optional<JTError> plain, typed;
    JTPlatformAPI::httpGet(
        url, {}, {}, [](const auto&, const auto&) {}, [&](const JTError& e) { plain = e; });
    JTPlatformAPI::httpGetRequestType(
        url, kJTRequestTypeRaw, {}, {}, [](const auto&, const auto&) {},
        [&](const JTError& e) { typed = e; });
    // Runs the main loop for 50 ms of real time; the condition is never true. Without it, the
    // check that nothing failed could pass merely because a failure had not been delivered yet.
    auto settle = [] { foundation::RunLoop::main().runUntil([] { return false; }, 0.05); };
    clock->runFor(19.9);
    settle();
    EXPECT_FALSE(plain || typed);
    clock->runFor(0.2);
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return plain.has_value(); }, 5));
    EXPECT_FALSE(typed);
    clock->runFor(40);
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return typed.has_value(); }, 5));
    // Taken out before the ASSERT, which returns on failure and would leave this clock in place
    // for later tests.
    foundation::Clock::setShared(nullptr);
    ASSERT_TRUE(plain && typed);
    EXPECT_EQ(plain->code, static_cast<int>(foundation::URLError::TimedOut));
    EXPECT_EQ(plain->displayText(), "网络错误");
    EXPECT_EQ(plain->statusCode, 0);
}

// 5000000000 is above the 32-bit limit of 4294967295, so a narrowed value would show here, as
// would an exponent form.
TEST(JTEndpointValuesTest, CreditAmountIsWrittenInFull)
{
    EXPECT_EQ(JTQueryString(foundation::Dictionary {
                  { "credit", foundation::Value(std::int64_t { 5000000000 }) },
                  { "phone", foundation::Value("13800000001") } }),
        "credit=5000000000&phone=13800000001");
}

}  // namespace
