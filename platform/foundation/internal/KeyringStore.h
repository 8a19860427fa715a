// What the keychain's worker asks of a keyring: the secrets of one app home by (service,
// account). The session's Secret Service (SecretServiceStore) is the one the app uses; tests
// hand in stand-ins. A store is used by one thread at a time, the keychain's worker, and each
// call may block that thread up to the store's own time-out.
#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace foundation::internal {

using SecretKey = std::pair<std::string, std::string>;  // (service, account)
using SecretEntries = std::map<SecretKey, std::string, std::less<>>;

class KeyringStore {
public:
    virtual ~KeyringStore() = default;

    // Every secret of the home. nullopt, with the reason in `why`, when the keyring stays
    // locked (its unlock refused or not answered in time) or the service fails.
    [[nodiscard]] virtual std::optional<SecretEntries> load(std::string* why) = 0;
    // Creates or replaces the item of (service, account).
    [[nodiscard]] virtual Status store(
        std::string_view service, std::string_view account, std::string_view secret)
        = 0;
    // Removes the item of (service, account), or every item of the home: found by a search
    // that includes locked items, which are unlocked first. Success only when the search ran
    // and left nothing it found (finding nothing is success); an unlock refused or not
    // answered, or a service that does not answer, is a failure.
    [[nodiscard]] virtual Status remove(std::string_view service, std::string_view account) = 0;
    [[nodiscard]] virtual Status removeAll() = 0;
};

// Opens the keyring; nullptr, with the reason in `why`, when there is none to use. Run on the
// keychain's worker.
using KeyringOpener = std::function<std::unique_ptr<KeyringStore>(std::string* why)>;

}  // namespace foundation::internal
