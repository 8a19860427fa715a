// Secrets (tokens, saved passwords, session cookies) by service and account, kept in one file
// of mode 0600 in <home>/Library/Keychains (a folder of mode 0700). The file is created 0600
// from the start and every change is written at once, atomically. A truncated or garbage file
// is logged, renamed to "<file>.corrupt-<unix time>" and the keychain starts empty. Secrets
// are never logged. Thread-safe.
#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

class Keychain {
public:
    using Path = std::filesystem::path;

    // The keychain of the current app home, loaded on first use; rebinds when the home
    // changes.
    [[nodiscard]] static std::shared_ptr<Keychain> shared();
    static void resetShared();
    [[nodiscard]] static Path sharedPath();

    explicit Keychain(Path file);
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // Stores `secret` (any bytes) and saves. On failure nothing changes, in memory or on disk.
    // An empty service or account is InvalidArgument.
    [[nodiscard]] Status setSecret(
        std::string_view secret, std::string_view service, std::string_view account);
    [[nodiscard]] std::optional<std::string> secret(
        std::string_view service, std::string_view account) const;
    // Removing a missing entry is success.
    [[nodiscard]] Status removeSecret(std::string_view service, std::string_view account);
    [[nodiscard]] Status removeAll();
    // Accounts that hold a secret for `service`, sorted.
    [[nodiscard]] std::vector<std::string> accounts(std::string_view service) const;

    [[nodiscard]] const Path& path() const { return path_; }

private:
    using Entries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;
    void load();
    [[nodiscard]] Status save(const Entries& entries) const;

    const Path path_;
    mutable std::mutex mutex_;
    Entries entries_;
};

}  // namespace foundation
