// Secrets by (service, account), in the session's Secret Service or in one 0600 file. A file
// keychain writes each change before applying it in memory, so a failed write changes nothing.
// A keyring keychain answers from memory and hands the keyring's input and output to its
// worker, so no caller waits on the keyring past the start's read. Secret values never reach a
// log line.
#include "platform/foundation/Keychain.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/GObjectTypes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/internal/KeychainFiles.h"
#include "platform/foundation/internal/KeyringWorker.h"
#include "platform/foundation/internal/SecretServiceStore.h"
#include "platform/foundation/internal/WorkerPool.h"

#include <utility>

namespace foundation {
namespace {

constexpr std::string_view kTag = "Keychain";

std::mutex sharedMutex;
std::shared_ptr<Keychain> sharedInstance;
// The shared keychain last let go of, which may still be working off its queue.
std::weak_ptr<Keychain> formerInstance;
bool secretServiceAllowed = true;

// What the log last said shared() uses, so that it says it once; the worker says it too.
std::mutex announcedMutex;
std::optional<Keychain::Store> announcedStore;

void announce(Keychain::Store store, const Keychain::Path& path, const std::string& why)
{
    std::lock_guard lock(announcedMutex);
    if (announcedStore == store)
        return;
    announcedStore = store;
    if (store == Keychain::Store::SecretService)
        logInfo(kTag, "secrets are kept in the session's Secret Service");
    else
        logInfo(kTag, "secrets are kept in " + path.string() + " (Secret Service: " + why + ")");
}

Status invalidKey()
{
    return Error::foundation(
        FoundationError::InvalidArgument, "keychain: service and account must not be empty");
}

}  // namespace

std::shared_ptr<Keychain> Keychain::shared()
{
    Path path = sharedPath();
    std::lock_guard lock(sharedMutex);
    if (sharedInstance && sharedInstance->path() == path)
        return sharedInstance;
    if (sharedInstance)
        formerInstance = std::exchange(sharedInstance, nullptr);
    if (secretServiceAllowed) {
        Path home = AppHome::home();
        // A former keychain of the same file may still have writes queued: the new one's start
        // reads after them (on its worker; nobody's caller waits).
        std::shared_ptr<Keychain> former = formerInstance.lock();
        if (former && former->path() != path)
            former.reset();
        sharedInstance = std::shared_ptr<Keychain>(new Keychain(
            path,
            [home, former](internal::KeyringAbsence* absence) mutable
            -> std::unique_ptr<internal::KeyringStore> {
                if (former) {
                    former->waitUntilIdle();
                    former.reset();
                }
                return internal::SecretServiceStore::open(home, absence);
            },
            [path](Store store, const std::string& why) { announce(store, path, why); }));
    } else {
        sharedInstance = std::make_shared<Keychain>(path);
        announce(Store::File, path, "not used for this home");
    }
    return sharedInstance;
}

void Keychain::resetShared()
{
    std::shared_ptr<Keychain> dropped;
    {
        std::lock_guard lock(sharedMutex);
        dropped = std::move(sharedInstance);
        formerInstance = dropped;
    }
    // A keyring keychain's end runs its queue: not under the lock its worker's log line takes.
}

void KeychainTestApi::setShared(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard lock(sharedMutex);
    sharedInstance = std::move(keychain);
}

Keychain::Path Keychain::sharedPath()
{
    return AppHome::library() / "Keychains" / "orbalt.keychain";
}

void Keychain::setSecretServiceAllowed(bool allowed)
{
    std::lock_guard lock(sharedMutex);
    secretServiceAllowed = allowed;
}

bool Keychain::isSecretServiceAllowed()
{
    std::lock_guard lock(sharedMutex);
    return secretServiceAllowed;
}

Keychain::Keychain(Path file)
    : path_(std::move(file))
{
    std::optional<Entries> stored = internal::readKeychainFile(path_);
    std::lock_guard lock(mutex_);
    entries_ = stored.value_or(Entries {});
}

Keychain::Keychain(Path file, KeyringOpener opener, Announce announce)
    : path_(std::move(file))
    , announce_(std::move(announce))
{
    // On the caller's thread, before the worker's: libsecret's first use registers GIO's D-Bus
    // types, which must not race another thread doing the same.
    prepareGObjectTypes();
    worker_ = std::make_unique<internal::KeyringWorker>(path_, std::move(opener),
        internal::KeyringWorker::Events {
            [this](Entries read, bool whole) { adopt(std::move(read), whole); },
            [this](bool keyring, const std::string& why, bool unlocking) {
                started(keyring, why, unlocking);
            },
            [this] { unlockEnded(); },
        });
}

Keychain::~Keychain()
{
    // The worker calls back into the members; it ends before them.
    worker_.reset();
}

std::shared_ptr<Keychain> Keychain::inSecretService(Path file, const Path& home)
{
    return withKeyring(std::move(file), [home](internal::KeyringAbsence* absence) {
        return std::unique_ptr<internal::KeyringStore>(
            internal::SecretServiceStore::open(home, absence));
    });
}

std::shared_ptr<Keychain> Keychain::withKeyring(Path file, KeyringOpener opener)
{
    return std::shared_ptr<Keychain>(new Keychain(std::move(file), std::move(opener), {}));
}

Status Keychain::save(const Entries& entries) const
{
    return internal::saveKeychainFile(path_, entries);
}

// Keyring ----------------------------------------------------------------------------------

void Keychain::waitForStart(std::unique_lock<std::mutex>& lock) const
{
    if (started_)
        return;
    // A pool thread waiting here must not keep the pool from running the keyring's time-out,
    // which falls due on a global queue.
    internal::WorkerPool::BlockingScope blocking;
    startedCondition_.wait(lock, [this] { return started_; });
}

void Keychain::adopt(Entries read, bool whole)
{
    std::lock_guard lock(mutex_);
    if (whole)
        known_ = true;
    if (touchedAll_)
        return;
    for (auto& [key, secret] : read) {
        if (!touched_.count(key))
            entries_[key] = std::move(secret);
    }
}

void Keychain::started(bool keyring, const std::string& why, bool unlocking)
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        unlocking_ = unlocking;
        store_ = keyring ? Store::SecretService : Store::File;
        if (!unlocking)
            waiting.swap(whenRead_);
    }
    startedCondition_.notify_all();
    if (announce_)
        announce_(keyring ? Store::SecretService : Store::File, why);
    for (auto& then : waiting)
        then();
}

void Keychain::unlockEnded()
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        unlocking_ = false;
        waiting.swap(whenRead_);
    }
    for (auto& then : waiting)
        then();
}

bool Keychain::whenRead(std::function<void()> then)
{
    if (!worker_)
        return false;
    std::lock_guard lock(mutex_);
    if (started_ && !unlocking_)
        return false;
    whenRead_.push_back(std::move(then));
    return true;
}

bool Keychain::secretsKnown() const
{
    if (!worker_)
        return true;
    std::lock_guard lock(mutex_);
    return known_;
}

void Keychain::allowUnlockPrompt()
{
    if (worker_)
        worker_->allowUnlockPrompt();
}

Keychain::Store Keychain::store() const
{
    if (!worker_)
        return Store::File;
    std::unique_lock lock(mutex_);
    waitForStart(lock);
    return store_;
}

void Keychain::waitUntilIdle() const
{
    if (worker_)
        worker_->waitUntilIdle();
}

// Entries ----------------------------------------------------------------------------------

Status Keychain::setSecret(
    std::string_view secret, std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return invalidKey();
    auto key = std::make_pair(std::string(service), std::string(account));
    std::unique_lock lock(mutex_);
    if (worker_) {
        waitForStart(lock);
        entries_[key] = std::string(secret);
        touched_.insert(key);
        // Queued under the lock, so that the keyring sees the writes in the order memory did.
        worker_->store(std::move(key), std::string(secret));
        return {};
    }
    Entries next = entries_;
    next[std::move(key)] = std::string(secret);
    if (Status saved = save(next); !saved)
        return saved;
    entries_ = std::move(next);
    return {};
}

std::optional<std::string> Keychain::secret(
    std::string_view service, std::string_view account) const
{
    std::unique_lock lock(mutex_);
    if (worker_)
        waitForStart(lock);
    auto it = entries_.find(std::make_pair(std::string(service), std::string(account)));
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

Status Keychain::removeSecret(std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return invalidKey();
    auto key = std::make_pair(std::string(service), std::string(account));
    std::unique_lock lock(mutex_);
    if (worker_) {
        waitForStart(lock);
        entries_.erase(key);
        touched_.insert(key);
        // Queued even when memory knows nothing of it: a locked keyring may still hold it.
        worker_->remove(std::move(key));
        return {};
    }
    if (!entries_.count(key))
        return {};
    Entries next = entries_;
    next.erase(key);
    if (Status saved = save(next); !saved)
        return saved;
    entries_ = std::move(next);
    return {};
}

Status Keychain::removeAll()
{
    std::unique_lock lock(mutex_);
    if (worker_) {
        waitForStart(lock);
        entries_.clear();
        touched_.clear();
        touchedAll_ = true;
        // Nothing of the home is left to be unknown.
        known_ = true;
        worker_->removeAll();
        return {};
    }
    if (entries_.empty())
        return {};
    if (Status saved = save({}); !saved)
        return saved;
    entries_.clear();
    return {};
}

std::vector<std::string> Keychain::accounts(std::string_view service) const
{
    std::unique_lock lock(mutex_);
    if (worker_)
        waitForStart(lock);
    std::vector<std::string> result;
    for (const auto& [key, secret] : entries_) {
        if (key.first == service)
            result.push_back(key.second);
    }
    return result;
}

}  // namespace foundation
