// The keychain's secrets in the desktop session's Secret Service, through libsecret: one item
// per (service, account) under a schema of the app's own, with the app home as a third
// attribute so that two homes never see each other's secrets, stored in the default keyring.
// A read or a removal counts only with the default keyring unlocked: a locked one may hide
// items from a search. Every call is bounded by a
// time-out for a service that does not answer, which fails the call instead of blocking its
// thread; an unlock prompt the service shows is a person's to answer and is not timed (see
// KeyringStore). Calls may come from any thread, one at a time: a store is used by one
// keychain's worker; interrupt() from any thread.
#pragma once

#include "platform/foundation/internal/KeyringStore.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct _GCancellable;

namespace foundation::internal {

// Whether the session names a bus to ask: DBUS_SESSION_BUS_ADDRESS, or the socket
// $XDG_RUNTIME_DIR/bus. Touches no D-Bus library, so nothing is launched to find out.
[[nodiscard]] bool sessionBusAvailable(std::string* why);

class SecretServiceStore final : public KeyringStore {
public:
    // Opens a session with the session bus's Secret Service for the secrets of `home`.
    // nullptr, with the reason in `absence`, when there is no session bus, no service, or one
    // that does not answer within the time-out (`unanswered`).
    [[nodiscard]] static std::unique_ptr<SecretServiceStore> open(
        const std::filesystem::path& home, KeyringAbsence* absence);
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    // Overrides of KeyringStore:
    [[nodiscard]] Result<SecretEntries> load(Unlock unlock) override;
    [[nodiscard]] Status store(std::string_view service, std::string_view account,
        std::string_view secret, Unlock unlock) override;
    // libsecret's own clear would skip locked items and count "nothing matched" as done: the
    // search here takes locked items too and unlocks them before each is deleted.
    [[nodiscard]] Status remove(
        std::string_view service, std::string_view account, Unlock unlock) override;
    [[nodiscard]] Status removeAll(Unlock unlock) override;
    void interrupt() override;

    [[nodiscard]] const std::string& home() const { return home_; }

private:
    struct Connection;
    SecretServiceStore(std::string home, std::unique_ptr<Connection> connection);
    // Deletes the home's items of `service` and `account` (every item of the home when both
    // are null), locked ones unlocked first; `what` names the removal in the error.
    [[nodiscard]] Status removeFound(const std::string* service, const std::string* account,
        std::string_view what, Unlock unlock);
    // Unlocks the default keyring, where every item is stored, when it is locked: success when
    // there is none or it is unlocked, keyringLocked() when it stays locked.
    [[nodiscard]] Status unlockDefaultCollection(Unlock unlock);
    // Asks the service to unlock the objects at `paths`. Its answer is bounded by the time-out;
    // a prompt it hands back is shown only for Unlock::Ask, and then waited on with no time-out.
    [[nodiscard]] Status unlockPaths(const std::vector<std::string>& paths, Unlock unlock);
    [[nodiscard]] Status runPrompt(const std::string& path);

    const std::string home_;
    std::unique_ptr<Connection> connection_;

    std::mutex interruptMutex_;
    bool interrupted_ = false;
    ::_GCancellable* prompting_ = nullptr;  // the prompt being waited on
};

// Tests shorten the time-out (5 s by default). The service's bus name is libsecret's:
// SECRET_SERVICE_BUS_NAME, read once per process.
struct SecretServiceTestApi {
    static void setTimeoutSeconds(double seconds);
};

}  // namespace foundation::internal
