/*
 * Exercises the account client, the helpers that build its login header and JSON, the file upload
 * and the settings that choose the account host. A request goes out, the server may answer with a
 * challenge, and the client replies from the saved phone and password until it succeeds or gives
 * up; a delegate then hears of one outcome. The tests judge this by the delegate's calls and by
 * the requests the test server recorded. Base URL and platform are static settings shared by all
 * tests, so whoever sets them has to put them back.
 */
#include "tests/app/api/ApiTestFixture.h"

#include "app/api/AFClient.h"
#include "app/api/JTFileUploader.h"
#include "tests/support/ScopedEnv.h"

#include "app/Categories/CrypoUtil.h"
#include "app/Categories/Encodings.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Keeps every callback, so a test can count them and notice a request that reports twice. Only the
// last successful answer is kept.
class Recorder : public ZizUradoziZaruzuvDelegate {
public:
    void didFinishedLoadSuccess(const foundation::Value& answer, const std::string& api) override
    {
        successes.push_back(api);
        last = answer;
    }
    void didFailedLoadApiName(const std::string& api) override { failures.push_back(api); }
    std::vector<std::string> successes, failures;
    foundation::Value last;
};

class AccountServerTest : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // The client is released before the address changes, so the next request builds a new one
        // on the test server with nothing left over from an earlier test.
        AFClient::releaseAFClient();
        AFClient::setBaseUrl(server_->baseUrl());
        server_->setAccountChallengeEnabled(true);
    }
    void TearDown() override
    {
        // Undone in the reverse order: the client and its address go before the base fixture takes
        // down its own part.
        AFClient::releaseAFClient();
        AFClient::setBaseUrl(std::nullopt);
        ApiTest::TearDown();
    }

    // Sends one token request and returns once it is over. The request object lives in this
    // function, so it outlasts the wait, and the recorder is handed back for the details.
    std::shared_ptr<Recorder> run(int requestType = 1)
    {
        auto recorder = std::make_shared<Recorder>();
        auto request = std::make_shared<ZizUradoziZaruzuv>();
        request->requestType = requestType;
        request->delegate = recorder;
        request->requestWithipaName("1001/oauth/token", {});
        // Waits for either callback and then lets things settle, so a second callback that comes
        // late is still counted by the check below.
        EXPECT_TRUE(waitAndSettle(
            [&] { return recorder->successes.size() + recorder->failures.size() > 0; }));
        EXPECT_EQ(recorder->successes.size() + recorder->failures.size(), 1u)
            << "a request completes once";
        return recorder;
    }

    // Counts the recorded requests whose path starts with the account prefix: rfind with position
    // 0 can match only at the start. Each match adds 1.
    int accountRequests()
    {
        int n = 0;
        for (const auto& r : server_->recordedRequests())
            n += r.path.rfind("/rez_udud/", 0) == 0;
        return n;
    }
};

TEST_F(AccountServerTest, ChallengeIsAnsweredFromTheSavedLogin)
{
    // The two halves of the login live apart: the phone in the user defaults, the password in the
    // credential store. Both must be there before the challenge arrives.
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("13800000001"), "save_login_phone");
    JTCredentialStore::setSavedLoginPassword(std::string("zhangwei-pass1"));
    auto recorder = run();
    ASSERT_EQ(recorder->successes.size(), 1u);
    EXPECT_EQ(recorder->last["user_id"].string(), "10001");
    EXPECT_EQ(accountRequests(), 2);  // the challenge, then the answer
    EXPECT_TRUE(JTCredentialStore::sessionCookie().has_value());
    auto records = server_->recordedRequests();
    // Ids that are not known are sent as the literal text "(null)", and the query has to begin
    // with them.
    EXPECT_EQ(records.front().query.find("gid=(null)&cid=(null)&version="), 0u);
}

TEST_F(AccountServerTest, WrongPasswordGivesUpAfterTwoAnswers)
{
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("13800000001"), "save_login_phone");
    JTCredentialStore::setSavedLoginPassword(std::string("wrong"));
    auto recorder = run();
    EXPECT_EQ(recorder->failures.size(), 1u);
    // One request that draws the challenge and two answers with the wrong password make three;
    // then the client stops and reports a single failure.
    EXPECT_EQ(accountRequests(), 3);
}

TEST_F(AccountServerTest, ChallengeWithoutNonceEndsInTheFailureCallback)
{
    // With challenges off the refusal carries no nonce, so there is nothing to compute an answer
    // from and no second request follows.
    server_->setAccountChallengeEnabled(false);
    auto recorder = run(0);
    EXPECT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(accountRequests(), 1);
    EXPECT_TRUE(JTCredentialStore::sessionCookie().has_value());  // the cookie is kept anyway
}

TEST_F(AccountServerTest, CookieHeaderIsSentEvenWhenEmpty)
{
    server_->setAccountChallengeEnabled(false);
    run(0);
    auto records = server_->recordedRequests();
    ASSERT_FALSE(records.empty());
    bool found = false;
    // No session cookie has been stored yet when the first request leaves, so the header carries
    // the name with nothing after the equals sign.
    for (const auto& [k, v] : records.front().headers)
        found = found || (k == "cookie" && v == "JSESSIONID=");
    EXPECT_TRUE(found);
}

TEST(CreateHttpHeaderTest, DigestMatchesTheFormulaAndNamesAMissingPhoneNull)
{
    testsupport::TempHome home;
    // Wrap width 0 keeps the text on one line, since a line break inside it would break the
    // header.
    auto b64 = [](const std::string& s) {
        return base64EncodedStringWithWrapWidth(foundation::Data(s.begin(), s.end()), 0)
            .value_or("");
    };
    // The inner part is the base64 of the password's MD5; nonce, phone and that text are joined
    // and hashed again. The new home holds no login, so phone and password are both empty here,
    // while the header's user field shows the missing phone as "(null)".
    std::string expected = b64(CrypoUtil::md5("nonce1" + std::string() + b64(CrypoUtil::md5(""))));
    EXPECT_EQ(CreateHttpHeader::createHttpHeaderWithNoce("nonce1"), expected);
    EXPECT_EQ(CreateHttpHeader::authorizationFor("nonce1"),
        "user=\"(null)\",response=\"" + expected + "\"");
}

TEST(JsonManagerTest, WrongKindsAnswerNothing)
{
    // Wrong input is reported, not thrown: the two encoders give nullopt, and the decoder gives an
    // absent value, also for text that is not valid JSON.
    EXPECT_FALSE(JsonManager::dataFromDict(foundation::Value("text")).has_value());
    EXPECT_FALSE(JsonManager::jsonFromDict(foundation::Value(3)).has_value());
    EXPECT_TRUE(JsonManager::dictFromJson(foundation::Value(3)).isAbsent());
    EXPECT_EQ(JsonManager::dictFromJson(foundation::Value(R"({"a":1})"))["a"].intValue(), 1);
    EXPECT_TRUE(JsonManager::dictFromJson(foundation::Value("{broken")).isAbsent());
}

TEST_F(ApiTest, FileServerUploadAnswersTheThreeLinks)
{
    struct Case {
        const char* type;
        const char* mime;
        bool threeLinks;
    };
    // Type "0" is answered with a small link beside the original, type "5" with the original only,
    // so callers cannot count on small_link.
    for (const Case& c :
        { Case { "0", "image/jpeg", true }, Case { "5", "application/octet-stream", false } }) {
        SCOPED_TRACE(c.type);
        // Empty means that no callback has run. The failure handler stores an absent value, so the
        // wait ends at once in that case too.
        std::optional<foundation::Value> answer;
        JTFileUploader::uploadFileWithFileName(
            "a.jpg", foundation::Data(1000, 7),
            foundation::Dictionary { { "newimagetype", foundation::Value(c.type) },
                { "fileName", foundation::Value("a.jpg") } },
            c.mime,
            [&](bool ok, const foundation::Value& v, const auto&) {
                EXPECT_TRUE(ok);
                answer = v;
            },
            [&](bool, const foundation::Value&, const auto& e) {
                ADD_FAILURE() << (e ? e->message : "");
                answer = foundation::Value();
            });
        ASSERT_TRUE(wait([&] { return answer.has_value(); }));
        EXPECT_TRUE((*answer)["original_link"].isString());
        EXPECT_EQ((*answer)["small_link"].isString(), c.threeLinks);
        auto r = server_->recordedRequests().back();
        for (const auto& [k, v] : r.headers)
            EXPECT_NE(k, "authorization");  // the file server gets no bearer
    }
}

TEST_F(ApiTest, FileServerRefusalFailsWithFalse)
{
    std::optional<bool> result;
    // Both handlers store their flag, so the wait ends whichever runs. A refusal has to arrive
    // with false and with an error.
    JTFileUploader::uploadFileWithFileName(
        "a.jpg", foundation::Data(10, 1),
        foundation::Dictionary { { "newimagetype", foundation::Value("9") },
            { "fileName", foundation::Value("a.jpg") } },
        "image/jpeg", [&](bool ok, const auto&, const auto&) { result = ok; },
        [&](bool ok, const auto&, const auto& error) {
            result = ok;
            EXPECT_TRUE(error.has_value());
        });
    ASSERT_TRUE(wait([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
}

}  // namespace

// Walks through the sources of the account address from weakest to strongest: the built-in host,
// the host in the user defaults, the environment variable, and a base set in code. The first three
// give only a host, and the platform set decides between https and http; the last is taken whole.
TEST(AFClientBaseUrlTest, AccountHostIsAServerHostOverHttpUnderTheTestSet)
{
    testsupport::TempHome home;
    // Clears the variable for this test, since a value from the machine's own environment would
    // win over the defaults.
    testsupport::ScopedEnv env("ORBALT_WORKCIRCLEACCOUNTHOST", std::nullopt);
    AFClient::setBaseUrl(std::nullopt);
    JTPlatformAPI::setPlatformUrl(JTPlatformUrlObject::createWithDistributionUrl());
    EXPECT_EQ(AFClient::baseUrl(), "https://circle.orbalt.example/");
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("127.0.0.1:8123"), "workCircleAccountHost");
    EXPECT_EQ(AFClient::baseUrl(), "https://127.0.0.1:8123/");
    // The stored host stays the same and only the scheme changes, from https to http.
    JTPlatformAPI::setPlatformUrl(JTPlatformUrlObject::createWithDevelopUrl());
    EXPECT_EQ(AFClient::baseUrl(), "http://127.0.0.1:8123/");
    {
        // Port 9 in place of 8123 shows that the variable beats the stored host. Its scope ends
        // with the block.
        testsupport::ScopedEnv over("ORBALT_WORKCIRCLEACCOUNTHOST", "127.0.0.1:9");
        EXPECT_EQ(AFClient::baseUrl(), "http://127.0.0.1:9/");
    }
    AFClient::setBaseUrl("http://127.0.0.1:7/");
    EXPECT_EQ(AFClient::baseUrl(), "http://127.0.0.1:7/") << "a test's whole base wins";
    // Both settings are static and would otherwise carry over into the tests that follow.
    AFClient::setBaseUrl(std::nullopt);
    JTPlatformAPI::setPlatformUrl(nullptr);
}

TEST(JTCredentialStoreTest, WorkCircleTokenLivesInTheKeychainUntilLogout)
{
    testsupport::TempHome home;
    JTCredentialStore::setWorkCircleToken(std::string("wc-token"));
    // Reads the keychain entry directly, then looks for the same key in the user defaults, where
    // it must not appear.
    EXPECT_EQ(foundation::Keychain::shared()->secret("orbalt.platform", "tokenid"), "wc-token");
    EXPECT_FALSE(foundation::UserDefaults::standard()->stringForKey("tokenid"));
    JTCredentialStore::clearAll();
    EXPECT_FALSE(JTCredentialStore::workCircleToken());
}
