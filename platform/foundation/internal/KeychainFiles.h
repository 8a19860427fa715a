// The keychain's two files in <home>/Library/Keychains (a folder of mode 0700), both KeyedArchiver
// archives of mode 0600 written atomically:
//  - the keychain file: secrets by service and account, the store itself when no keyring is
//    used, else where secrets written without one wait to move into it;
//  - the removal list ("<keychain file>.removals"): what a keyring did not let the keychain
//    remove (its unlock refused or not answered, the service gone), by name only, never a
//    secret; worked off before anything else the next time the keyring answers.
// A damaged file is set aside ("<file>.corrupt-<unix time>"): a damaged keychain file reads as
// empty, a damaged removal list as "everything", since what it named is unknown.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/internal/KeyringStore.h"

#include <filesystem>
#include <optional>
#include <set>

namespace foundation::internal {

// The secrets of the keychain file; nullopt when it is missing, unreadable or damaged (set
// aside). A file readable by others is narrowed to 0600 first.
[[nodiscard]] std::optional<SecretEntries> readKeychainFile(const std::filesystem::path& file);
// Writes `entries` (none: an empty archive).
[[nodiscard]] Status saveKeychainFile(
    const std::filesystem::path& file, const SecretEntries& entries);
// Writes `entries`, or with none removes the file (a missing file is success).
[[nodiscard]] Status saveOrRemoveKeychainFile(
    const std::filesystem::path& file, const SecretEntries& entries);

// What must still leave the keyring: every item of the home, or these (service, account).
struct KeyringRemovals {
    bool everything = false;
    std::set<SecretKey> keys;

    [[nodiscard]] bool empty() const { return !everything && keys.empty(); }
    // Adds `key` (nullopt: everything). False when it was already covered.
    bool add(const std::optional<SecretKey>& key);
    friend bool operator==(const KeyringRemovals&, const KeyringRemovals&) = default;
};

[[nodiscard]] std::filesystem::path removalsFile(const std::filesystem::path& keychainFile);
// The list in `file`: empty when it is missing, everything when it is damaged (set aside) or
// cannot be read.
[[nodiscard]] KeyringRemovals readRemovals(const std::filesystem::path& file);
// Writes the list; an empty one removes the file.
[[nodiscard]] Status saveRemovals(
    const std::filesystem::path& file, const KeyringRemovals& removals);

}  // namespace foundation::internal
