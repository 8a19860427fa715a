/*
 * Keeps each credential as one keychain entry, found by a fixed service name and an account name.
 * The getters and setters pass through one read and one write helper, and nothing is cached here,
 * so each getter asks the keychain again. Waiting for a locked keyring, knowing whether secrets
 * were read and allowing a prompt are handed on to the same shared keychain.
 */
#include "app/api/JTCredentialStore.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"

namespace {

// Part of every entry's address: changing it would leave the entries already stored out of reach.
constexpr const char* kService = "orbalt.platform";

std::optional<std::string> read(const char* account)
{
    return foundation::Keychain::shared()->secret(kService, account);
}

// nullopt removes the entry, while an empty string is stored as a value. A failure is logged with
// the account name, not the secret, and the caller is not told.
void write(const char* account, const std::optional<std::string>& value)
{
    auto keychain = foundation::Keychain::shared();
    foundation::Status status = value ? keychain->setSecret(*value, kService, account)
                                      : keychain->removeSecret(kService, account);
    if (!status)
        foundation::logError("api", std::string("keychain write failed for ") + account);
}

}  // namespace

std::optional<std::string> JTCredentialStore::accessToken()
{
    return read("access_token");
}
void JTCredentialStore::setAccessToken(const std::optional<std::string>& t)
{
    write("access_token", t);
}
std::optional<std::string> JTCredentialStore::refreshToken()
{
    return read("refresh_token");
}
void JTCredentialStore::setRefreshToken(const std::optional<std::string>& t)
{
    write("refresh_token", t);
}
std::optional<std::string> JTCredentialStore::savedLoginPassword()
{
    return read("save_login_passwd");
}
void JTCredentialStore::setSavedLoginPassword(const std::optional<std::string>& p)
{
    write("save_login_passwd", p);
}
std::optional<std::string> JTCredentialStore::sessionCookie()
{
    // This spelling is the stored name; setSessionCookie must use the same one.
    return read("jssionid");
}
void JTCredentialStore::setSessionCookie(const std::optional<std::string>& c)
{
    write("jssionid", c);
}

std::optional<std::string> JTCredentialStore::workCircleToken()
{
    return read("tokenid");
}
void JTCredentialStore::setWorkCircleToken(const std::optional<std::string>& t)
{
    write("tokenid", t);
}

std::optional<std::string> JTCredentialStore::conferenceToken()
{
    return read("conference_token");
}
void JTCredentialStore::setConferenceToken(const std::optional<std::string>& t)
{
    write("conference_token", t);
}

void JTCredentialStore::clearAll()
{
    // By the home, not by the names memory knows: a keyring locked at the start left memory
    // empty, and the mail accounts' passwords are named by a list this layer does not read.
    if (!foundation::Keychain::shared()->removeAll())
        foundation::logError("api", "keychain removal failed at logout");
}

bool JTCredentialStore::whenReadable(std::function<void()> then)
{
    // The keychain's callback only posts `then` to the main queue. The lambda is mutable because
    // it moves `then` out, so it is good for one call.
    return foundation::Keychain::shared()->whenRead([then = std::move(then)]() mutable {
        foundation::DispatchQueue::main()->async(std::move(then));
    });
}

bool JTCredentialStore::secretsKnown()
{
    return foundation::Keychain::shared()->secretsKnown();
}

void JTCredentialStore::userNeedsKeyring()
{
    foundation::Keychain::shared()->allowUnlockPrompt();
}
