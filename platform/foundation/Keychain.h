// Secrets (tokens, saved passwords, session cookies) by service and account. Where the desktop
// session's bus offers a Secret Service, they live there (see internal/SecretServiceStore.h);
// otherwise in one file of mode 0600 in <home>/Library/Keychains (a folder of mode 0700). The
// file is created 0600 from the start and every change is written at once, atomically. A
// truncated or garbage file is logged, renamed to "<file>.corrupt-<unix time>" and the keychain
// starts empty. Secrets found in the file when the Secret Service is reachable move into it and
// leave the file once stored there. Reads are answered from memory; a keyring call is bounded
// by a time-out, and a keyring that stays locked reads as holding nothing. Secrets are never
// logged. Thread-safe.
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

namespace internal {
class SecretServiceStore;
}

class Keychain {
public:
    using Path = std::filesystem::path;

    enum class Store {
        File,
        SecretService,
    };

    // The keychain of the current app home, loaded on first use; rebinds when the home
    // changes. It uses the Secret Service when allowed and one answers, else the file, and says
    // in the log which one, once per change.
    [[nodiscard]] static std::shared_ptr<Keychain> shared();
    static void resetShared();
    [[nodiscard]] static Path sharedPath();
    // False keeps shared() on the file whatever the session offers: throw-away homes (tests,
    // screens opened by name) must not leave their secrets in the desktop's keyring. True by
    // default; applies from the next binding (resetShared() or a new home).
    static void setSecretServiceAllowed(bool allowed);
    [[nodiscard]] static bool isSecretServiceAllowed();

    // A keychain in `file`.
    explicit Keychain(Path file);
    // A keychain in the session's Secret Service for the secrets of `home`, into which the
    // secrets of `file` move. nullptr, with the reason in `why`, when no Secret Service answers.
    [[nodiscard]] static std::shared_ptr<Keychain> inSecretService(
        Path file, const Path& home, std::string* why = nullptr);
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // Stores `secret` (any bytes) and saves. On failure nothing changes, in memory or in the
    // store. An empty service or account is InvalidArgument.
    [[nodiscard]] Status setSecret(
        std::string_view secret, std::string_view service, std::string_view account);
    [[nodiscard]] std::optional<std::string> secret(
        std::string_view service, std::string_view account) const;
    // Removing a missing entry is success. With the Secret Service, a copy still waiting in
    // the file goes too, even when the keyring refuses.
    [[nodiscard]] Status removeSecret(std::string_view service, std::string_view account);
    [[nodiscard]] Status removeAll();
    // Accounts that hold a secret for `service`, sorted.
    [[nodiscard]] std::vector<std::string> accounts(std::string_view service) const;

    // The file: the store itself, or where secrets wait to move into the Secret Service.
    [[nodiscard]] const Path& path() const { return path_; }
    [[nodiscard]] Store store() const { return keyring_ ? Store::SecretService : Store::File; }

private:
    using Entries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;
    Keychain(Path file, std::unique_ptr<internal::SecretServiceStore> keyring);
    [[nodiscard]] std::optional<Entries> readFile();
    [[nodiscard]] Status save(const Entries& entries) const;
    // Keyring only; mutex_ held.
    void loadKeyring();
    void moveFileIntoKeyring();
    void dropFromFile(const std::pair<std::string, std::string>* key);

    const Path path_;
    const std::unique_ptr<internal::SecretServiceStore> keyring_;
    mutable std::mutex mutex_;
    Entries entries_;
    // Keyring only: whether entries_ holds what the keyring holds (false while it is locked or
    // has not answered), and the secrets still waiting in the file.
    bool keyringLoaded_ = false;
    Entries waitingInFile_;
};

}  // namespace foundation
