// The keychain's keyring input and output, on a thread of its own so that no caller ever waits
// on the keyring. The thread opens the keyring and reads it once at the start, then runs the
// keychain's writes and removals in the order they were queued, as batches of what is queued.
// Within a batch the keyring is asked until one call fails (locked and its unlock refused, the
// service gone or silent); the rest of the batch then skips it, so a batch waits on at most one
// failing call:
//  - a write it did not take is kept by the keychain's memory only, for the session, and tried
//    again at the head of the next batch;
//  - a removal is listed in the removal file before the keyring is asked (names only), and
//    leaves the list once the keyring let go of it; a listed removal is worked off at the head
//    of every batch and of the next start, before any write and before any secret is read.
// A locked keyring: the start first reads without asking to unlock, and when that meets the
// lock the keychain hears it has started, with its read still to come, while the keyring's
// unlock prompt waits for the user (one call at a time, so one prompt at a time). Once the user
// unlocks, the secrets are read as at any start; once the user refuses or dismisses it, no call
// asks again until the keychain is told the user needs the keyring (allowUnlockPrompt()).
// Secrets in the keychain file move into the keyring at the head of every batch until they are
// in. While the keyring has not been read, or holds back a move, a write or a listed removal,
// it is asked again quietly every kRecheckSeconds on foundation::Clock, so that a keyring
// unlocked by anyone (the desktop, another program) gets them without waiting for a write.
// Without a keyring the secrets stay in the keychain file, which the worker writes; removals
// are still listed for a keyring that may hold older copies.
#pragma once

#include "platform/foundation/internal/KeychainFiles.h"
#include "platform/foundation/internal/KeyringStore.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace foundation::internal {

class KeyringWorker {
public:
    // Calls into the keychain, on the worker thread, with no lock of the worker held.
    struct Events {
        // Secrets read: the keyring's (at the start, or later when the start could not read
        // it) with the file's newer ones over them, or the file's when no keyring opened.
        // `whole`: nothing else is kept anywhere (the keyring was read, or there is none); else
        // only the file's were read (first thing at the start), and a secret missing is unknown.
        std::function<void(SecretEntries, bool whole)> read;
        // Once, after the start's read, or as soon as that read waits for the user to unlock
        // the keyring (`unlocking`): whether a keyring opened, and if not, why.
        std::function<void(bool keyring, const std::string& why, bool unlocking)> started;
        // After a started() with `unlocking`: the read has ended, the secrets read (read() came
        // first) or the keyring left locked.
        std::function<void()> unlockEnded;
    };

    // Starts the thread, which opens the keyring with `opener` and reads it and the keychain
    // `file` (and its removal list).
    KeyringWorker(std::filesystem::path file, KeyringOpener opener, Events events);
    // Runs what is still queued, each job once; when the keyring's last call failed, without
    // asking it again (the removals stay listed, the writes end with the session), and never
    // with a prompt. Dismisses an unlock prompt still up and waits for the call in progress,
    // which its time-out bounds.
    ~KeyringWorker();
    KeyringWorker(const KeyringWorker&) = delete;
    KeyringWorker& operator=(const KeyringWorker&) = delete;

    // The quiet asking again of a keyring that holds something back.
    static constexpr double kRecheckSeconds = 60;

    void store(SecretKey key, std::string secret);
    void remove(SecretKey key);
    void removeAll();
    // The user did something that needs the keyring: a keyring whose unlock the user refused
    // this session may ask once more, at the next batch, which this call starts.
    void allowUnlockPrompt();
    // Blocks until the start and every job queued before the call are done. Tests and
    // benchmarks only: the app never waits on the keyring.
    void waitUntilIdle();

private:
    struct Job {
        enum class Kind { Store, Remove, RemoveAll, AllowUnlockPrompt, Recheck };
        Kind kind;
        SecretKey key;
        std::string secret;
    };

    void enqueue(Job job);
    void run();
    // After the start and each batch, on the worker: schedules the next recheck when the
    // keyring holds something back and none is pending.
    void scheduleRecheck();
    void start();
    void runBatch(std::deque<Job>& batch, bool last);
    // The head of a batch: listed removals, the read the start could not make, the file's
    // secrets still to move, the writes the keyring did not take. False when the keyring
    // failed a call on the way.
    bool prepare(Unlock unlock);
    bool workOffRemovals(Unlock unlock);
    bool moveWaitingIntoKeyring(Unlock unlock);
    // Lists the removal of `key` (nullopt: everything) and, when `ask`, asks the keyring;
    // clears `ask` when the keyring fails.
    void removeFromKeyring(const std::optional<SecretKey>& key, bool& ask, Unlock unlock);
    // Logs a failed call; a prompt the user refused keeps later calls from asking.
    void failed(const std::string& what, const Error& error, Unlock unlock);
    void writeWaiting();
    void writeRemovals();

    const std::filesystem::path file_;
    const std::filesystem::path removalsFile_;
    const KeyringOpener opener_;
    const Events events_;

    // The worker thread's own.
    std::unique_ptr<KeyringStore> keyring_;
    SecretEntries waiting_;  // the keychain file's secrets
    SecretEntries unsaved_;  // written while the keyring did not take them
    KeyringRemovals removals_;
    bool loaded_ = false;
    bool answered_ = true;  // the keyring's last call succeeded
    bool lockedOut_ = false;  // the keyring's last failure was its lock
    bool mayAsk_ = true;  // a locked keyring may prompt the user to unlock it

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool started_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    KeyringStore* opened_ = nullptr;  // keyring_, for interrupt() at the end
    // The pending recheck's timer; its callback reaches the worker only through `recheck_`,
    // which the end empties.
    struct Recheck;
    std::shared_ptr<Recheck> recheck_;
    std::thread thread_;  // last: it starts once everything above is in place
};

}  // namespace foundation::internal
