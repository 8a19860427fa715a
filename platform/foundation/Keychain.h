// Secrets (tokens, saved passwords, session cookies) by service and account, in one of two
// kinds of keychain:
//  - a file keychain: one file of mode 0600 in <home>/Library/Keychains (a folder of mode 0700),
//    every change written at once, atomically, before it is applied in memory; a truncated or
//    garbage file is logged, renamed to "<file>.corrupt-<unix time>" and the keychain starts
//    empty. Throw-away homes (tests, screens opened by name) use this kind.
//  - a keyring keychain: the session's Secret Service where one opens (see
//    internal/SecretServiceStore.h), else the same file. Its keyring input and output run on a
//    worker thread (internal/KeyringWorker.h): callers read and write a copy in memory, and the
//    worker takes writes and removals to the keyring in the order they were made. The keyring
//    is read once, at the start, off the caller's thread; a call made before that read ends
//    waits for it (it is bounded by the keyring's time-out), except while the keyring is locked
//    and its unlock prompt waits for the user: then callers go on with what memory holds, and
//    whenRead() tells them when the secrets are in. A keyring that stays locked reads as
//    holding nothing but the file's secrets, and secretsKnown() says that a secret missing is
//    unknown rather than absent; a value written while it is locked or silent is kept in
//    memory for the session; a removal it does not take is listed beside the file (no secret
//    in the list) and done before anything else the next time it answers, at the latest
//    before the next start reads a secret. Secrets found in the file move into the keyring,
//    whoever unlocks it, and leave the file.
// Secrets are never logged. Thread-safe.
#pragma once

#include "platform/foundation/Error.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

namespace internal {
class KeyringStore;
class KeyringWorker;
struct KeyringAbsence;
using KeyringOpener = std::function<std::unique_ptr<KeyringStore>(KeyringAbsence* absence)>;
}  // namespace internal

class Keychain {
public:
    using Path = std::filesystem::path;
    // Opens the keyring on the worker; nullptr, with the reason in `why`, when there is none.
    using KeyringOpener = internal::KeyringOpener;

    enum class Store {
        File,
        SecretService,
    };

    // The keychain of the current app home, made on first use without waiting on the keyring;
    // rebinds when the home changes. A keyring keychain when allowed, else a file keychain; the
    // log says which store is used, once per change.
    [[nodiscard]] static std::shared_ptr<Keychain> shared();
    static void resetShared();
    [[nodiscard]] static Path sharedPath();
    // False keeps shared() on the file whatever the session offers: throw-away homes (tests,
    // screens opened by name) must not leave their secrets in the desktop's keyring. True by
    // default; applies from the next binding (resetShared() or a new home).
    static void setSecretServiceAllowed(bool allowed);
    [[nodiscard]] static bool isSecretServiceAllowed();

    // A file keychain in `file`.
    explicit Keychain(Path file);
    // A keyring keychain for the secrets of `home` in the session's Secret Service, into which
    // the secrets of `file` move; the file when no Secret Service answers. Returns at once.
    [[nodiscard]] static std::shared_ptr<Keychain> inSecretService(Path file, const Path& home);
    // A keyring keychain over the keyring `opener` makes (tests hand in stand-ins).
    [[nodiscard]] static std::shared_ptr<Keychain> withKeyring(Path file, KeyringOpener opener);
    // A keyring keychain first runs what it still has queued (see KeyringWorker).
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // Stores `secret` (any bytes). An empty service or account is InvalidArgument. A file
    // keychain saves first and, on failure, changes nothing. A keyring keychain applies it in
    // memory and queues it for the keyring: it never fails for the keyring's sake.
    [[nodiscard]] Status setSecret(
        std::string_view secret, std::string_view service, std::string_view account);
    [[nodiscard]] std::optional<std::string> secret(
        std::string_view service, std::string_view account) const;
    // Removing a missing entry is success. A keyring keychain removes from memory and queues the
    // removal, which reaches items the keyring holds locked or the memory never saw, and a copy
    // still waiting in the file.
    [[nodiscard]] Status removeSecret(std::string_view service, std::string_view account);
    // Every secret of the keychain (of the app home, in the keyring).
    [[nodiscard]] Status removeAll();
    // Accounts that hold a secret for `service`, sorted.
    [[nodiscard]] std::vector<std::string> accounts(std::string_view service) const;

    // The file: the store itself, or where secrets wait to move into the Secret Service.
    [[nodiscard]] const Path& path() const { return path_; }
    // Which store holds the secrets (a keyring keychain waits for its start to know).
    [[nodiscard]] Store store() const;
    // Whether the secrets are still being read at the start (a keyring keychain's start, which
    // may wait on the user's answer to the keyring's unlock prompt for as long as the user
    // takes). False: they are read, or the keyring stayed locked; nothing happens with `then`.
    // True: `then` runs once, on the keychain's worker thread, when the read has ended. Never
    // waits.
    [[nodiscard]] bool whenRead(std::function<void()> then);
    // Whether memory holds every secret the keychain keeps, so that a secret missing is absent:
    // always for a file keychain; for a keyring keychain once the keyring was read (at the start
    // or later, once unlocked), when the session has no keyring, or once removeAll() left
    // nothing of the home. False while the start reads, while the keyring stays locked or
    // fails, and for the session when its service did not answer: a secret missing then is
    // unknown, and nothing may act as if it were gone. Never waits.
    [[nodiscard]] bool secretsKnown() const;
    // The user did something that needs the keyring (signed in, saved a mail account): a keyring
    // whose unlock prompt the user refused or dismissed earlier this session may ask again.
    // Without it, the keychain asks at most once a session.
    void allowUnlockPrompt();
    // Blocks until the keyring has had every write and removal made so far (or they are kept
    // for later as above). Tests and benchmarks only; a file keychain returns at once.
    void waitUntilIdle() const;

private:
    using Entries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;
    using Announce = std::function<void(Store, const std::string& why)>;

    Keychain(Path file, KeyringOpener opener, Announce announce);
    [[nodiscard]] Status save(const Entries& entries) const;
    // Keyring keychains, mutex_ held: waits for the start's read.
    void waitForStart(std::unique_lock<std::mutex>& lock) const;
    // From the worker: what it read, for the keys nobody wrote or removed since the start;
    // `whole` when that is everything the keychain keeps.
    void adopt(Entries read, bool whole);
    void started(bool keyring, const std::string& why, bool unlocking);
    void unlockEnded();

    const Path path_;
    mutable std::mutex mutex_;
    Entries entries_;
    // Keyring keychains only.
    Announce announce_;
    mutable std::condition_variable startedCondition_;
    bool started_ = false;
    bool unlocking_ = false;  // the start's read waits on the user's unlock
    bool known_ = false;  // see secretsKnown()
    std::vector<std::function<void()>> whenRead_;
    Store store_ = Store::File;
    std::set<std::pair<std::string, std::string>> touched_;
    bool touchedAll_ = false;
    std::unique_ptr<internal::KeyringWorker> worker_;  // last: it calls back into the above
};

// Tests: installs `keychain` (a keyring keychain over a stand-in, say) as the shared one while
// its path is the shared path; resetShared() lets it go.
struct KeychainTestApi {
    static void setShared(std::shared_ptr<Keychain> keychain);
};

}  // namespace foundation
