// Where the platform tokens, the conference sign-in token, the saved login password and the
// work-circle session cookie and token live: the Keychain, never the user defaults and never the
// logs. An absent value removes the entry.
#pragma once

#include <functional>
#include <optional>
#include <string>

class JTCredentialStore {
public:
    [[nodiscard]] static std::optional<std::string> accessToken();
    static void setAccessToken(const std::optional<std::string>& token);
    [[nodiscard]] static std::optional<std::string> refreshToken();
    static void setRefreshToken(const std::optional<std::string>& token);
    // The password saved with the login phone (the phone itself is no secret and stays in the
    // user defaults under "save_login_phone").
    [[nodiscard]] static std::optional<std::string> savedLoginPassword();
    static void setSavedLoginPassword(const std::optional<std::string>& password);
    // The work-circle account server's JSESSIONID cookie value.
    [[nodiscard]] static std::optional<std::string> sessionCookie();
    static void setSessionCookie(const std::optional<std::string>& cookie);
    // The work-circle server's access token ("tokenid").
    [[nodiscard]] static std::optional<std::string> workCircleToken();
    static void setWorkCircleToken(const std::optional<std::string>& token);
    // The token of the last immediate conference's sign-in, sent with the calls on a running
    // conference.
    [[nodiscard]] static std::optional<std::string> conferenceToken();
    static void setConferenceToken(const std::optional<std::string>& token);
    // Logout: every secret the keychain keeps for the app home, the entries above and every mail
    // account's alike (one user is signed in at a time). The keychain removes them by the home,
    // locked keyring items included, whatever it could read at the start; the call never waits
    // on the keyring.
    static void clearAll();

    // False when the secrets above can be read now. True while the keychain's start still reads
    // them, which waits for the user when the keyring is locked and its unlock prompt is up, for
    // as long as the user takes: `then` runs on the main queue once the read has ended (the
    // secrets read, or the keyring left locked). Never waits.
    [[nodiscard]] static bool whenReadable(std::function<void()> then);
    // False while the secrets could not be read (the keyring stayed locked or did not answer):
    // a secret missing is then unknown, not absent, and nothing may act as if it were gone.
    // Never waits.
    [[nodiscard]] static bool secretsKnown();
    // The user did something that needs the keyring (a sign-in, a mail account saved): a locked
    // keyring whose unlock prompt was refused this session may ask once more.
    static void userNeedsKeyring();
};
