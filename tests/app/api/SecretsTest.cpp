// Secrets stay in the keychain: after a login, a refresh, a work-circle challenge, an immediate
// conference's sign-in and a logout, no token, password or cookie appears in the user defaults, the
// logs or any other file of the app home. And HTTPS to the stand-in is verified: only the test CA's
// valid certificate for the right host connects.
#include "tests/app/api/ApiTestFixture.h"

#include "app/api/AFClient.h"
#include "app/api/JTPlatformEndpoints.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// Reads in binary mode, so the search sees the exact bytes on disk. A file that can't be opened
// gives an empty string.
std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects each secret as it is issued, while the credential store still holds it, then logs out
// and searches for all of them at the end. The values have to be gathered along the way because a
// refresh replaces the tokens and clearAll removes them.
TEST_F(ApiTest, NoSecretLeavesTheKeychain)
{
    // Guards logs against lines arriving from more than one thread. The search at the end reads
    // logs without the lock, which works because the sink has been removed by then.
    std::mutex mutex;
    std::string logs;
    // The level and the sink are set before the login, so the lines logged during sign-in are
    // captured too.
    foundation::setLogLevel(foundation::LogLevel::Verbose);
    foundation::setLogSink([&](foundation::LogLevel, std::string_view tag, std::string_view line) {
        std::lock_guard lock(mutex);
        logs += std::string(tag) + " " + std::string(line) + "\n";
    });

    const std::string password = "zhangwei-pass1";
    login("13800000001", password);
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("13800000001"), "save_login_phone");
    JTCredentialStore::setSavedLoginPassword(password);
    // Both dereferences need a login that succeeded, since an absent token is an empty optional.
    // The strings are copied here because the refresh below puts new tokens in the store.
    std::vector<std::string> canaries
        = { password, *JTCredentialStore::accessToken(), *JTCredentialStore::refreshToken() };

    // A refresh on 401.
    server_->expireAccessTokens();
    // Either callback ends the wait. What counts here is which tokens the store holds afterwards.
    bool done = false;
    JTPlatformAPI::httpGet(
        api("user"), {}, {}, [&](const auto&, const auto&) { done = true; },
        [&](const JTError&) { done = true; });
    ASSERT_TRUE(wait([&] { return done; }));
    // The new pair is added to the old one, so tokens that have been replaced are still searched
    // for.
    canaries.push_back(*JTCredentialStore::accessToken());
    canaries.push_back(*JTCredentialStore::refreshToken());

    // The work-circle challenge and its cookie.
    AFClient::releaseAFClient();
    AFClient::setBaseUrl(server_->baseUrl());
    // Success and failure both set the flag, so the wait can't hang on a refused request. The
    // session cookie checked below shows whether the challenge was answered.
    struct Listener : ZizUradoziZaruzuvDelegate {
        bool finished = false;
        void didFinishedLoadSuccess(const foundation::Value&, const std::string&) override
        {
            finished = true;
        }
        void didFailedLoadApiName(const std::string&) override { finished = true; }
    };
    // This shared_ptr keeps the listener alive until the wait below has read its flag.
    auto listener = std::make_shared<Listener>();
    auto request = std::make_shared<ZizUradoziZaruzuv>();
    request->requestType = 1;
    request->delegate = listener;
    request->requestWithipaName("1001/oauth/token", {});
    ASSERT_TRUE(wait([&] { return listener->finished; }));
    // Asserted before the dereference on the next line, which would be undefined on an empty
    // optional.
    ASSERT_TRUE(JTCredentialStore::sessionCookie());
    canaries.push_back(*JTCredentialStore::sessionCookie());
    // The base address is static state and would outlast this test, so it is cleared here.
    AFClient::setBaseUrl(std::nullopt);

    // An immediate conference (type 0) signs in and keeps its conference token.
    std::optional<bool> created;
    JTPlatformEndpoints::createTeleconference(
        foundation::Dictionary { { "name", foundation::Value("周会") },
            { "members", foundation::Value(R"([{"name":"李娜","phone":"13800000002"}])") },
            { "type", foundation::Value("0") } },
        [&](const JTEndpointAnswer&) { created = true; },
        [&](const JTError& e) {
            // Records the reason and still gives created a value. The wait then ends at once
            // instead of running out, and the failure is already reported.
            ADD_FAILURE() << e.displayText();
            created = false;
        });
    ASSERT_TRUE(wait([&] { return created.has_value(); }));
    ASSERT_TRUE(JTCredentialStore::conferenceToken());
    canaries.push_back(*JTCredentialStore::conferenceToken());

    // Writes the defaults out first, so the file search below also covers their stored form.
    ASSERT_TRUE(foundation::UserDefaults::standard()->synchronize().ok());
    std::filesystem::path keychain = foundation::Keychain::sharedPath();
    // The search skips this one path. The check proves that a keychain file really exists there,
    // so the exclusion applies to a real file.
    ASSERT_TRUE(std::filesystem::exists(keychain));

    // Logout.
    JTCredentialStore::clearAll();
    // Removed only after clearAll, so that lines logged by the logout are captured. It must also
    // happen before the function returns, because the sink refers to the local mutex and string.
    foundation::setLogSink(nullptr);
    foundation::setLogLevel(foundation::LogLevel::Info);

    // Unredacted: the redaction would hide a token kept under a key that names it.
    std::string defaults
        = foundation::Value(foundation::UserDefaults::standard()->dictionaryRepresentation())
              .description();
    for (const std::string& canary : canaries) {
        // Names the canary by its first six characters, so a failure message doesn't print the
        // whole secret.
        SCOPED_TRACE(canary.substr(0, 6));
        // A very short value could match unrelated text by chance, and an empty one is found at
        // position 0 of every string.
        ASSERT_GE(canary.size(), 8u);
        EXPECT_EQ(logs.find(canary), std::string::npos);
        EXPECT_EQ(defaults.find(canary), std::string::npos);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            if (!entry.is_regular_file() || entry.path() == keychain)
                continue;
            EXPECT_EQ(readAll(entry.path()).find(canary), std::string::npos) << entry.path();
        }
    }
    // Logout must also empty the store itself, not just leave no copies elsewhere.
    EXPECT_FALSE(JTCredentialStore::accessToken());
    EXPECT_FALSE(JTCredentialStore::savedLoginPassword());
    EXPECT_FALSE(JTCredentialStore::conferenceToken());
}

// One server certificate and one way of reaching it. The cert field is the base name of a .pem and
// .key pair, host goes into the URL, and trustTestCA decides whether the client is given the test
// CA.
struct TlsCase {
    const char* name;
    const char* cert;
    const char* host;
    bool trustTestCA;
    bool connects;
};

class ApiTlsTest : public testing::TestWithParam<TlsCase> { };

// Starts a separate HTTPS server for each case and uses a password sign-in as the probe: it
// succeeds only if the TLS handshake did.
TEST_P(ApiTlsTest, StandInOverHttpsIsVerified)
{
    const TlsCase& c = GetParam();
    testsupport::TempHome home;
    std::string dir = API_TEST_CERTS;
    platformserver::ServerOptions options;
    options.seedPath = API_TEST_SEED;
    options.schemaPath = API_TEST_SCHEMA;
    options.tlsCertPath = dir + "/" + c.cert + ".pem";
    options.tlsKeyPath = dir + "/" + c.cert + ".key";
    platformserver::PlatformServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    foundation::HttpClient client;
    if (c.trustTestCA)
        client.setExtraCAFile(dir + "/ca.pem");
    JTPlatformAPI::setHttpClient(&client);
    auto set = std::make_shared<JTPlatformUrlObject>();
    // The host comes from the case, not from the server, because the certificate is checked
    // against the name in the URL. The port is known only once the server has started.
    std::string base = std::string("https://") + c.host + ":" + std::to_string(server.port()) + "/";
    set->platformUrl = base + "rizi_za/v1/";
    set->platformOauthUrl = base + "login_sc/oauth/token";
    JTPlatformAPI::setPlatformUrl(set);

    std::optional<bool> ok;
    JTPlatformAPI::OAuthWithUsername(
        "13800000001", "zhangwei-pass1", [&](const std::string&) { ok = true; },
        [&](const JTError&) { ok = false; });
    // A timeout leaves ok empty, which value_or would turn into false. This check keeps a sign-in
    // that never answered from passing as a refusal.
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return ok.has_value(); }, 10));
    EXPECT_EQ(ok.value_or(false), c.connects);
    if (!c.connects) {
        // Refused before any credential reached the server.
        EXPECT_TRUE(server.recordedRequests().empty());
    }
    // The client is a local object, so the request layer must let go of its pointer before this
    // function returns. The address set goes too, as its port is about to close.
    JTPlatformAPI::setHttpClient(nullptr);
    JTPlatformAPI::setPlatformUrl(nullptr);
    server.stop();
}

// The refused cases each differ from TestCA in one respect. NotTrusted, for example, uses the same
// certificate and host but doesn't add the CA. The two accepted cases share one certificate, which
// therefore has to be valid for both the address and the name.
INSTANTIATE_TEST_SUITE_P(, ApiTlsTest,
    testing::Values(TlsCase { "TestCA", "server", "127.0.0.1", true, true },
        TlsCase { "TestCAByName", "server", "localhost", true, true },
        TlsCase { "UnknownCA", "untrusted", "127.0.0.1", true, false },
        TlsCase { "NotTrusted", "server", "127.0.0.1", false, false },
        TlsCase { "Expired", "expired", "127.0.0.1", true, false },
        TlsCase { "WrongHost", "wronghost", "127.0.0.1", true, false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
