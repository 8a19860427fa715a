// The keychain's secrets in the desktop session's Secret Service, through libsecret: one item
// per (service, account) under a schema of the app's own, with the app home as a third
// attribute so that two homes never see each other's secrets. Every call is bounded by a
// time-out: a service that does not answer, or an unlock prompt nobody answers, fails the call
// instead of blocking its thread. Calls may come from any thread; a store is used by one
// keychain, which serialises them.
#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace foundation::internal {

using SecretEntries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;

// Whether the session names a bus to ask: DBUS_SESSION_BUS_ADDRESS, or the socket
// $XDG_RUNTIME_DIR/bus. Touches no D-Bus library, so nothing is launched to find out.
[[nodiscard]] bool sessionBusAvailable(std::string* why);

class SecretServiceStore {
public:
    // Opens a session with the session bus's Secret Service for the secrets of `home`.
    // nullptr, with the reason in `why`, when there is no session bus or no service answers
    // within the time-out.
    [[nodiscard]] static std::unique_ptr<SecretServiceStore> open(
        const std::filesystem::path& home, std::string* why);
    ~SecretServiceStore();
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    // Every secret of the home. nullopt when the keyring stays locked (the unlock was refused
    // or not answered in time) or the service fails; `why` says which.
    [[nodiscard]] std::optional<SecretEntries> load(std::string* why);
    // Creates or replaces the item of (service, account).
    [[nodiscard]] Status store(
        std::string_view service, std::string_view account, std::string_view secret);
    // Removing a missing item is success.
    [[nodiscard]] Status remove(std::string_view service, std::string_view account);
    // Every item of the home.
    [[nodiscard]] Status removeAll();

    [[nodiscard]] const std::string& home() const { return home_; }

private:
    struct Connection;
    SecretServiceStore(std::string home, std::unique_ptr<Connection> connection);

    const std::string home_;
    std::unique_ptr<Connection> connection_;
};

// Tests shorten the time-out (5 s by default). The service's bus name is libsecret's:
// SECRET_SERVICE_BUS_NAME, read once per process.
struct SecretServiceTestApi {
    static void setTimeoutSeconds(double seconds);
};

}  // namespace foundation::internal
