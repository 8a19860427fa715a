// A signed-in user whose secrets the keychain could not read (a keyring in memory that stays
// locked, tests/support/StandInKeyring.h): the request layer sends nothing without his token,
// sends him to sign in again once and signs nobody out. Calls made after that go as a
// signed-out user's, and a 401 to one that showed no token is no refused token: no refresh,
// no expiry. Once the keyring is read, his token goes with every call again. The stand-in
// platform server records what reached it.
#include "tests/app/api/ApiTestFixture.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "tests/support/StandInKeyring.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"

#include <optional>
#include <string>
#include <vector>

namespace {

class SignedInProvider : public JTCurrentUserProvider {
public:
    std::string userID() const override { return "10001"; }
    std::string corpID() const override { return "1001"; }
};

struct Outcome {
    int successes = 0;
    int failures = 0;
    std::optional<JTError> error;
    [[nodiscard]] int calls() const { return successes + failures; }
};

class UnknownSecretsTest : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        JTPlatformAPI::setSignInAgain([this] { events.push_back("sign in again"); });
        JTPlatformAPI::setSignOut([this] { events.push_back("sign out"); });
        JTPlatformAPI::setExpiryPresenter([this](const std::string& text, auto done) {
            events.push_back("toast " + text);
            done();
        });
    }
    void TearDown() override
    {
        if (keyring)
            keyring->release();
        foundation::Keychain::resetShared();
        JTCurrentUserProvider::install(nullptr);
        JTPlatformAPI::setSignInAgain(nullptr);
        JTPlatformAPI::setSignOut(nullptr);
        ApiTest::TearDown();
    }

    // 张伟 signed in earlier: his tokens are in a keyring that is locked at this start (its
    // unlock refused), and the app home names him as the signed-in user.
    void startWithALockedKeyring()
    {
        login();
        auto access = JTCredentialStore::accessToken();
        auto refresh = JTCredentialStore::refreshToken();
        ASSERT_TRUE(access && refresh);
        // His session called with it. That also ends a sign-in-again episode an earlier test
        // left in this process, as a new process would start without one.
        Outcome used;
        get(used);
        ASSERT_TRUE(waitAndSettle([&] { return used.calls() > 0; }));
        ASSERT_EQ(used.successes, 1);
        token = *access;
        const auto file = foundation::Keychain::sharedPath();
        foundation::Keychain::resetShared();
        ASSERT_TRUE(foundation::FileManager::defaultManager().removeItem(file).ok());
        keyring = std::make_shared<testsupport::StandInKeyring>();
        keyring->setItems({ { { "orbalt.platform", "access_token" }, *access },
            { { "orbalt.platform", "refresh_token" }, *refresh } });
        keyring->setLocked(true);
        keychain = foundation::Keychain::withKeyring(file, keyring->opener());
        keychain->waitUntilIdle();
        foundation::KeychainTestApi::setShared(keychain);
        ASSERT_FALSE(JTCredentialStore::secretsKnown());
        ASSERT_EQ(JTCredentialStore::accessToken(), std::nullopt);
        JTCurrentUserProvider::install(std::make_shared<SignedInProvider>());
        server_->clearRecordedRequests();
    }
    void get(Outcome& o, const std::string& path = "user")
    {
        JTPlatformAPI::httpGet(
            api(path), {}, {},
            [&o](const JTHTTPOperation&, const foundation::Value&) { ++o.successes; },
            [&o](const JTError& e) {
                ++o.failures;
                o.error = e;
            });
    }
    [[nodiscard]] std::vector<std::string> reached() const
    {
        std::vector<std::string> paths;
        for (const auto& r : server_->recordedRequests())
            paths.push_back(r.method + " " + r.path);
        return paths;
    }

    std::vector<std::string> events;
    std::shared_ptr<testsupport::StandInKeyring> keyring;
    std::shared_ptr<foundation::Keychain> keychain;
    std::string token;
};

TEST_F(UnknownSecretsTest, NothingGoesWithoutTheUnreadTokenAndNobodyIsSignedOut)
{
    ASSERT_NO_FATAL_FAILURE(startWithALockedKeyring());

    // The signed-in session's calls: none reaches the server, each fails once.
    Outcome first, second, third;
    get(first);
    get(second, "user/corps");
    get(third);
    ASSERT_TRUE(waitAndSettle([&] { return first.calls() + second.calls() + third.calls() == 3; }));
    for (const Outcome* o : { &first, &second, &third }) {
        EXPECT_EQ(o->failures, 1);
        ASSERT_TRUE(o->error);
        EXPECT_EQ(o->error->reason, "credentials_unreadable");
    }
    EXPECT_EQ(reached(), std::vector<std::string> {});
    EXPECT_EQ(events, std::vector<std::string> { "sign in again" });

    // Made on the login screen since: it goes as a signed-out user's, and its 401 is nobody's
    // refused token.
    Outcome later;
    get(later);
    ASSERT_TRUE(waitAndSettle([&] { return later.calls() > 0; }));
    EXPECT_EQ(later.failures, 1);
    EXPECT_EQ(later.error->statusCode, 401);
    EXPECT_EQ(reached(), std::vector<std::string> { "GET /rizi_za/v1/user" });
    EXPECT_EQ(events, std::vector<std::string> { "sign in again" });

    // The keyring read at last (the user unlocked it): his token goes again.
    keyring->setLocked(false);
    keychain->allowUnlockPrompt();
    keychain->waitUntilIdle();
    EXPECT_TRUE(JTCredentialStore::secretsKnown());
    EXPECT_EQ(JTCredentialStore::accessToken(), token);
    Outcome read;
    get(read);
    ASSERT_TRUE(waitAndSettle([&] { return read.calls() > 0; }));
    EXPECT_EQ(read.successes, 1);
    EXPECT_EQ(events, std::vector<std::string> { "sign in again" });
    EXPECT_EQ(keyring->items().size(), 2u) << "nothing was removed";
}

// The same locked keyring, with a token written this session (a sign-in while it is locked):
// calls carry it, and when the server refuses it there is no refresh token in memory to try,
// which is unknown rather than absent: the user signs in again, nobody is signed out.
TEST_F(UnknownSecretsTest, ARefusedTokenWithoutAKnownRefreshTokenSignsNobodyOut)
{
    ASSERT_NO_FATAL_FAILURE(startWithALockedKeyring());
    JTCredentialStore::setAccessToken(std::string("written-while-locked"));

    Outcome o;
    get(o);
    ASSERT_TRUE(waitAndSettle([&] { return o.calls() > 0; }));
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(o.error->statusCode, 401);
    EXPECT_EQ(reached(), std::vector<std::string> { "GET /rizi_za/v1/user" });
    EXPECT_EQ(events, std::vector<std::string> { "sign in again" });
    EXPECT_EQ(keyring->items().size(), 2u);
}

}  // namespace
