// The keychain file and the keyring's removal list: encoding, reading with damaged files set
// aside, and atomic writes of mode 0600 in a folder of mode 0700. Called by the keychain (file
// store) and by its keyring worker, never both on one file at once.
#include "platform/foundation/internal/KeychainFiles.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/internal/UserDefaultsFiles.h"

#include <sys/stat.h>

#include <string>
#include <utility>

namespace foundation::internal {
namespace {

constexpr std::string_view kTag = "Keychain";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

// Someone widened the mode; what the file names must not stay readable by others.
void narrowMode(const std::filesystem::path& file)
{
    // A file that stat() cannot examine is left to the read that follows. The mask 077 keeps the
    // group and other bits: mode 0644 gives 044 and is reset, 0600 gives 0 and is left alone.
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        logWarning(kTag, file.filename().string() + " was readable by others; mode reset to 0600");
        ::chmod(file.c_str(), kFileMode);
    }
}

// A missing file counts as success, so a caller need not know whether one was ever written. A
// failure is logged as well as returned, because KeyringWorker drops the status.
Status removeIfThere(const std::filesystem::path& file, std::string_view what)
{
    const FileManager& files = FileManager::defaultManager();
    if (!files.fileExists(file))
        return {};
    Status removed = files.removeItem(file);
    if (!removed)
        logError(
            kTag, "cannot remove the " + std::string(what) + ": " + removed.error().description());
    return removed;
}

// The shared write path of both files. The root is archived in memory before the target is
// touched, so one that cannot be archived leaves the previous file as it was.
Status save(const std::filesystem::path& file, Dictionary root, std::string_view what)
{
    const FileManager& files = FileManager::defaultManager();
    if (Status made = files.createDirectory(file.parent_path(), true, kFolderMode); !made)
        return made;
    std::string reason;
    std::optional<Data> bytes = KeyedArchiver::archivedData(Value(std::move(root)), &reason);
    if (!bytes)
        return Error::foundation(FoundationError::InvalidArgument, "cannot archive: " + reason);
    Status wrote = files.writeAtomically(file, *bytes, kFileMode);
    if (!wrote)
        logError(kTag, "cannot save the " + std::string(what) + ": " + wrote.error().description());
    return wrote;
}

}  // namespace

// Keychain file ----------------------------------------------------------------------------

std::optional<SecretEntries> readKeychainFile(const std::filesystem::path& file)
{
    narrowMode(file);
    std::optional<Dictionary> stored = loadStoreFile(file, kTag, "keychain");
    if (!stored)
        return std::nullopt;
    SecretEntries entries;
    for (const auto& [service, accounts] : *stored) {
        // One bad entry condemns the whole file: the entries gathered so far are dropped and the
        // file is set aside, so that a later save does not overwrite it.
        if (!accounts.isDictionary() || service.empty()) {
            setAsideCorruptFile(file, kTag, "unexpected entry");
            return std::nullopt;
        }
        for (const auto& [account, secret] : accounts.dictionary()) {
            if (!secret.isData() || account.empty()) {
                setAsideCorruptFile(file, kTag, "unexpected entry");
                return std::nullopt;
            }
            entries[{ service, account }] = std::string(secret.data().begin(), secret.data().end());
        }
    }
    return entries;
}

Status saveKeychainFile(const std::filesystem::path& file, const SecretEntries& entries)
{
    // Turns the flat map into one dictionary per service: ("mail", "ann") and ("mail", "bob")
    // become {"mail": {"ann": ..., "bob": ...}}, the shape readKeychainFile() expects.
    Dictionary services;
    for (const auto& [key, secret] : entries) {
        // Works on a copy of the service's accounts, which is why it has to be set back below;
        // without that the new account would be lost.
        Dictionary accounts = services.get(key.first).dictionary();
        accounts.set(key.second, Value(Data(secret.begin(), secret.end())));
        services.set(key.first, Value(std::move(accounts)));
    }
    return save(file, std::move(services), "keychain");
}

Status saveOrRemoveKeychainFile(const std::filesystem::path& file, const SecretEntries& entries)
{
    return entries.empty() ? removeIfThere(file, "keychain") : saveKeychainFile(file, entries);
}

// Removal list -----------------------------------------------------------------------------
// {"everything": true} or {"keys": {service: [account, ...]}}.

bool KeyringRemovals::add(const std::optional<SecretKey>& key)
{
    // False tells the caller that the list is unchanged, so KeyringWorker skips rewriting the
    // file.
    if (everything)
        return false;
    // "Everything" covers each single name, so the names go: `keys` stays empty whenever
    // `everything` is set.
    if (!key) {
        everything = true;
        keys.clear();
        return true;
    }
    return keys.insert(*key).second;
}

std::filesystem::path removalsFile(const std::filesystem::path& keychainFile)
{
    // Appended to the full name, not swapped for its extension: "a/b.db" gives "a/b.db.removals",
    // in the same folder.
    return keychainFile.string() + ".removals";
}

KeyringRemovals readRemovals(const std::filesystem::path& file)
{
    // Must come before the load, which also gives nullopt for a missing file. Without this check,
    // a home with no list would read as "everything", and the worker would empty the keyring at
    // its start.
    if (!FileManager::defaultManager().fileExists(file))
        return {};
    narrowMode(file);
    KeyringRemovals removals;
    std::optional<Dictionary> stored = loadStoreFile(file, kTag, "keyring removal list");
    // The names are lost, so the list widens to all of them: the worker then calls removeAll()
    // before it loads any secret.
    if (!stored) {
        removals.everything = true;
        return removals;
    }
    removals.everything = stored->get("everything").boolValue();
    for (const auto& [service, accounts] : stored->get("keys").dictionary()) {
        for (const Value& account : accounts.array()) {
            if (!service.empty() && account.isString() && !account.string().empty())
                removals.keys.emplace(service, account.string());
        }
    }
    // Keeps the same rule as add(), even when a file holds both forms.
    if (removals.everything)
        removals.keys.clear();
    return removals;
}

Status saveRemovals(const std::filesystem::path& file, const KeyringRemovals& removals)
{
    Dictionary root;
    if (removals.everything) {
        root.set("everything", Value(true));
    } else if (!removals.keys.empty()) {
        Dictionary services;
        for (const auto& [service, account] : removals.keys) {
            // Same copy, extend and set back as in saveKeychainFile(), with an array of account
            // names in place of a dictionary of secrets.
            Array accounts = services.get(service).array();
            accounts.push_back(Value(account));
            services.set(service, Value(std::move(accounts)));
        }
        root.set("keys", Value(std::move(services)));
    }
    // True only for an empty list, since either form above sets a key. Removing the file makes the
    // next readRemovals() return an empty list.
    if (root.empty())
        return removeIfThere(file, "keyring removal list");
    return save(file, std::move(root), "keyring removal list");
}

}  // namespace foundation::internal
