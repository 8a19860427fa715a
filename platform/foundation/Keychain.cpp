// Secrets by (service, account), in the session's Secret Service or in one 0600 file. Every
// change reaches the store before it is applied in memory, so a failed write changes nothing:
// a file change is encoded from a copy of the entries and written atomically. Reads are
// answered from memory, so only writes and the first load wait on the keyring, each within its
// time-out. Secret values never reach a log line.
#include "platform/foundation/Keychain.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/internal/SecretServiceStore.h"
#include "platform/foundation/internal/UserDefaultsFiles.h"

#include <sys/stat.h>

namespace foundation {
namespace {

constexpr std::string_view kTag = "Keychain";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::mutex sharedMutex;
std::shared_ptr<Keychain> sharedInstance;
bool secretServiceAllowed = true;
// What the log last said shared() uses, so that it says it once.
std::optional<Keychain::Store> announcedStore;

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
    std::string why = "not used for this home";
    std::shared_ptr<Keychain> made;
    if (secretServiceAllowed)
        made = inSecretService(path, AppHome::home(), &why);
    if (!made)
        made = std::make_shared<Keychain>(path);
    if (announcedStore != made->store()) {
        announcedStore = made->store();
        if (made->store() == Store::SecretService)
            logInfo(kTag, "secrets are kept in the session's Secret Service");
        else
            logInfo(
                kTag, "secrets are kept in " + path.string() + " (Secret Service: " + why + ")");
    }
    sharedInstance = made;
    return sharedInstance;
}

void Keychain::resetShared()
{
    std::lock_guard lock(sharedMutex);
    sharedInstance.reset();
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
    std::optional<Entries> stored = readFile();
    std::lock_guard lock(mutex_);
    entries_ = stored.value_or(Entries {});
}

Keychain::Keychain(Path file, std::unique_ptr<internal::SecretServiceStore> keyring)
    : path_(std::move(file))
    , keyring_(std::move(keyring))
{
    // Known before the keyring answers, so that a logout while it is locked still clears them.
    std::optional<Entries> inFile = readFile();
    std::lock_guard lock(mutex_);
    waitingInFile_ = inFile.value_or(Entries {});
    loadKeyring();
}

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::inSecretService(Path file, const Path& home, std::string* why)
{
    std::string reason;
    auto keyring = internal::SecretServiceStore::open(home, &reason);
    if (!keyring) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return std::shared_ptr<Keychain>(new Keychain(std::move(file), std::move(keyring)));
}

std::optional<Keychain::Entries> Keychain::readFile()
{
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        // Someone widened the mode; secrets must not stay readable by others.
        logWarning(kTag, "keychain file was readable by others; mode reset to 0600");
        ::chmod(path_.c_str(), kFileMode);
    }
    std::optional<Dictionary> stored = internal::loadStoreFile(path_, kTag, "keychain");
    if (!stored)
        return std::nullopt;
    Entries entries;
    for (const auto& [service, accounts] : *stored) {
        if (!accounts.isDictionary() || service.empty()) {
            internal::setAsideCorruptFile(path_, kTag, "unexpected entry");
            return std::nullopt;
        }
        for (const auto& [account, secret] : accounts.dictionary()) {
            if (!secret.isData() || account.empty()) {
                internal::setAsideCorruptFile(path_, kTag, "unexpected entry");
                return std::nullopt;
            }
            entries[{ service, account }] = std::string(secret.data().begin(), secret.data().end());
        }
    }
    return entries;
}

// Keyring ----------------------------------------------------------------------------------

void Keychain::loadKeyring()
{
    std::string why;
    std::optional<Entries> loaded = keyring_->load(&why);
    if (!loaded) {
        // Callers see missing secrets, as after a logout; the next write tries again.
        logWarning(kTag, "the Secret Service holds no readable secrets for now: " + why);
        return;
    }
    entries_ = std::move(*loaded);
    keyringLoaded_ = true;
    moveFileIntoKeyring();
}

void Keychain::moveFileIntoKeyring()
{
    if (waitingInFile_.empty())
        return;
    Entries left;
    std::size_t moved = 0;
    std::string failure;
    for (auto& [key, secret] : waitingInFile_) {
        // The file was written after the last move (while no keyring answered): it is newer.
        if (Status stored = keyring_->store(key.first, key.second, secret); !stored) {
            failure = stored.error().description();
            left.emplace(key, secret);
            continue;
        }
        entries_[key] = std::move(secret);
        ++moved;
    }
    waitingInFile_ = std::move(left);
    dropFromFile(nullptr);
    if (moved > 0)
        logInfo(kTag,
            "moved " + std::to_string(moved) + " secrets from the file into the Secret Service");
    if (!waitingInFile_.empty())
        logWarning(kTag,
            std::to_string(waitingInFile_.size())
                + " secrets stay in the file until the next start: " + failure);
}

// Rewrites the file with what still waits in it, without `key`; removes it when nothing waits.
void Keychain::dropFromFile(const std::pair<std::string, std::string>* key)
{
    if (key && !waitingInFile_.erase(*key))
        return;
    if (waitingInFile_.empty()) {
        const FileManager& files = FileManager::defaultManager();
        if (files.fileExists(path_)) {
            if (Status removed = files.removeItem(path_); !removed)
                logError(kTag, "cannot remove the keychain file: " + removed.error().description());
        }
        return;
    }
    (void)save(waitingInFile_);
}

Status Keychain::save(const Entries& entries) const
{
    Dictionary services;
    for (const auto& [key, secret] : entries) {
        Dictionary accounts = services.get(key.first).dictionary();
        accounts.set(key.second, Value(Data(secret.begin(), secret.end())));
        services.set(key.first, Value(std::move(accounts)));
    }
    const FileManager& files = FileManager::defaultManager();
    if (Status made = files.createDirectory(path_.parent_path(), true, kFolderMode); !made)
        return made;
    std::string reason;
    std::optional<Data> bytes = KeyedArchiver::archivedData(Value(std::move(services)), &reason);
    if (!bytes)
        return Error::foundation(FoundationError::InvalidArgument, "cannot archive: " + reason);
    Status wrote = files.writeAtomically(path_, *bytes, kFileMode);
    if (!wrote)
        logError(kTag, "cannot save keychain: " + wrote.error().description());
    return wrote;
}

// Entries ----------------------------------------------------------------------------------

Status Keychain::setSecret(
    std::string_view secret, std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return invalidKey();
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(std::string(service), std::string(account));
    if (keyring_) {
        if (!keyringLoaded_)
            loadKeyring();
        if (Status stored = keyring_->store(service, account, secret); !stored) {
            logError(kTag, "cannot store a secret: " + stored.error().description());
            return stored;
        }
        // An older copy waiting in the file would replace this one at the next move.
        dropFromFile(&key);
        entries_[std::move(key)] = std::string(secret);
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
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::make_pair(std::string(service), std::string(account)));
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

Status Keychain::removeSecret(std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return invalidKey();
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(std::string(service), std::string(account));
    if (keyring_) {
        dropFromFile(&key);
        // Asked even when nothing is known of it: a locked keyring may still hold it.
        if (Status removed = keyring_->remove(service, account); !removed) {
            logError(kTag, "cannot remove a secret: " + removed.error().description());
            return removed;
        }
        entries_.erase(key);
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
    std::lock_guard lock(mutex_);
    if (keyring_) {
        waitingInFile_.clear();
        dropFromFile(nullptr);
        if (Status removed = keyring_->removeAll(); !removed) {
            logError(kTag, "cannot remove the secrets: " + removed.error().description());
            return removed;
        }
        entries_.clear();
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
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& [key, secret] : entries_) {
        if (key.first == service)
            result.push_back(key.second);
    }
    return result;
}

}  // namespace foundation
