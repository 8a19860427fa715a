// What the keychain's worker asks of a keyring: the secrets of one app home by (service,
// account). The session's Secret Service (SecretServiceStore) is the one the app uses; tests
// hand in stand-ins. A store is used by one thread at a time, the keychain's worker. Each call
// is bounded by the store's time-out while it waits on the service; a call that lets the
// service ask the user to unlock (Unlock::Ask) waits for the user's answer however long it
// takes, and only interrupt() ends that wait early.
#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace foundation::internal {

using SecretKey = std::pair<std::string, std::string>;  // (service, account)
using SecretEntries = std::map<SecretKey, std::string, std::less<>>;

// What a call does when the items it needs are locked.
enum class Unlock {
    Quietly,  // nothing is shown to the user: the call fails as locked
    Ask,  // the service shows its unlock prompt; the call waits for the user's answer
};

// The failure of a call that left the keyring locked: the unlock was not asked for, or the user
// refused or dismissed its prompt.
[[nodiscard]] inline Error keyringLocked(std::string message)
{
    return Error { "Keyring", 1, std::move(message), RetryHint::Later };
}
[[nodiscard]] inline bool isKeyringLocked(const Error& error)
{
    return error.is("Keyring", 1);
}

class KeyringStore {
public:
    virtual ~KeyringStore() = default;

    // Every secret of the home; keyringLocked() when the keyring, or some of its items, stay
    // locked (a locked keyring's answer would not be the whole), another error when the
    // service fails.
    [[nodiscard]] virtual Result<SecretEntries> load(Unlock unlock) = 0;
    // Creates or replaces the item of (service, account).
    [[nodiscard]] virtual Status store(
        std::string_view service, std::string_view account, std::string_view secret, Unlock unlock)
        = 0;
    // Removes the item of (service, account), or every item of the home: found by a search
    // that includes locked items, which are unlocked first. Success only when the search ran
    // and left nothing it found (finding nothing is success); an item left locked, or a
    // service that does not answer, is a failure.
    [[nodiscard]] virtual Status remove(
        std::string_view service, std::string_view account, Unlock unlock)
        = 0;
    [[nodiscard]] virtual Status removeAll(Unlock unlock) = 0;
    // From any thread: an unlock prompt being waited on is dismissed and its call fails as
    // locked; later calls ask no more (the keychain is closing).
    virtual void interrupt() { }
};

// Why no keyring opened. `unanswered`: a service is there but did not answer in time, so the
// secrets it may hold are unknown this session rather than absent (no bus, no service: the
// keychain file is all there is).
struct KeyringAbsence {
    std::string why;
    bool unanswered = false;
};

// Opens the keyring; nullptr, with the reason in `absence`, when there is none to use. Run on
// the keychain's worker.
using KeyringOpener = std::function<std::unique_ptr<KeyringStore>(KeyringAbsence* absence)>;

}  // namespace foundation::internal
