// A key-value cache kept in one folder, with a memory layer in front. Each entry is a Value
// (bytes are stored as they are, anything else as a KeyedArchiver archive) with its own
// expiry on foundation::Clock. Keys may be any text (URLs, names): each maps to a file named
// by the SHA-256 of the key, never to a path built from the key itself.
//
// Thread-safe: the download queues read and write one cache at once. Every call runs under
// one lock, disk work included, so a reader never sees half of a concurrent change.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace foundation {

class Clock;

class DiskCache {
public:
    // Expiry meaning "kept until removed".
    static constexpr double kNeverExpires = 0;
    static constexpr std::size_t kDefaultMemoryCostLimit = 8 * 1024 * 1024;

    // Entries live as files in `folder`, created (with its parents) on first write. The
    // memory layer holds at most `memoryCostLimit` bytes of payload, least recently used first
    // out. `clock` decides expiry; null means Clock::shared() at each use.
    explicit DiskCache(std::filesystem::path folder,
        std::size_t memoryCostLimit = kDefaultMemoryCostLimit,
        std::shared_ptr<Clock> clock = nullptr);
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    // True when an entry that has not expired is stored under `key`.
    [[nodiscard]] bool containsKey(std::string_view key);
    // The value stored under `key`; absent when missing, expired (the entry is then removed)
    // or unreadable (a damaged file is removed too).
    [[nodiscard]] Value objectForKey(std::string_view key);
    // The bytes stored under `key`; nullopt as for objectForKey, or when the entry is not bytes.
    [[nodiscard]] std::optional<Data> dataForKey(std::string_view key);

    // Stores `object` under `key`, replacing what was there, for `expirySeconds` from now
    // (kNeverExpires, or any value <= 0, keeps it until removed). An absent object removes the
    // entry. Fails for an empty key, an object the archiver refuses, or a disk error; on
    // failure the previous entry is gone rather than left stale.
    [[nodiscard]] Status setObject(
        const Value& object, std::string_view forKey, double expirySeconds = kNeverExpires);

    void remove(std::string_view key);
    // Removes every entry, in memory and on disk.
    void removeAll();
    // Removes the expired entries from disk and memory, and files that do not read as
    // entries. Returns how many files were removed.
    std::size_t trimExpired();

    // The file that holds `key`'s entry (64 hexadecimal digits, inside folder()).
    [[nodiscard]] std::filesystem::path pathForKey(std::string_view key) const;
    // Payload bytes held in memory now.
    [[nodiscard]] std::size_t memoryCost();

private:
    struct Entry {
        Value value;
        double expiresAt = 0;  // seconds since 1970; 0 never
        std::size_t cost = 0;
    };
    using LruList = std::list<std::string>;  // keys, most recently used first

    [[nodiscard]] double now() const;
    [[nodiscard]] bool isExpired(const Entry& entry) const;
    // Under mutex_: the live entry of `key`, from memory or disk; nullptr when none.
    std::shared_ptr<const Entry> lookup(std::string_view key);
    void rememberInMemory(const std::string& key, std::shared_ptr<const Entry> entry);
    void forgetInMemory(const std::string& key);
    void removeFile(const std::filesystem::path& path);

    std::filesystem::path folder_;
    std::size_t memoryCostLimit_;
    std::shared_ptr<Clock> clock_;

    std::mutex mutex_;
    LruList lru_;
    struct Slot {
        std::shared_ptr<const Entry> entry;
        LruList::iterator position;
    };
    std::unordered_map<std::string, Slot> memory_;
    std::size_t memoryCost_ = 0;
};

}  // namespace foundation
