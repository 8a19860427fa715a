// Secrets by (service, account) in one 0600 file. Every change is encoded from a copy of the
// entries and written atomically before it is applied in memory, so a failed write changes
// nothing. Secret values never reach a log line.
#include "platform/foundation/Keychain.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/internal/UserDefaultsFiles.h"

#include <sys/stat.h>

namespace foundation {
namespace {

constexpr std::string_view kTag = "Keychain";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::mutex sharedMutex;
std::shared_ptr<Keychain> sharedInstance;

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
    if (!sharedInstance || sharedInstance->path() != path)
        sharedInstance = std::make_shared<Keychain>(path);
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

Keychain::Keychain(Path file)
    : path_(std::move(file))
{
    load();
}

void Keychain::load()
{
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        // Someone widened the mode; secrets must not stay readable by others.
        logWarning(kTag, "keychain file was readable by others; mode reset to 0600");
        ::chmod(path_.c_str(), kFileMode);
    }
    std::optional<Dictionary> stored = internal::loadStoreFile(path_, kTag, "keychain");
    if (!stored)
        return;
    Entries entries;
    for (const auto& [service, accounts] : *stored) {
        if (!accounts.isDictionary() || service.empty()) {
            internal::setAsideCorruptFile(path_, kTag, "unexpected entry");
            return;
        }
        for (const auto& [account, secret] : accounts.dictionary()) {
            if (!secret.isData() || account.empty()) {
                internal::setAsideCorruptFile(path_, kTag, "unexpected entry");
                return;
            }
            entries[{ service, account }] = std::string(secret.data().begin(), secret.data().end());
        }
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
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

Status Keychain::setSecret(
    std::string_view secret, std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return invalidKey();
    std::lock_guard lock(mutex_);
    Entries next = entries_;
    next[{ std::string(service), std::string(account) }] = std::string(secret);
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
