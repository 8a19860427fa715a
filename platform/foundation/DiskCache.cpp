// The key-value disk cache. Workload: small entries (avatars, pictures, short archives) read
// far more often than written, from the main thread and from download queues at once.
//
// One file per entry, named by the SHA-256 of the key and written atomically:
//   "ODC1"        4-byte magic
//   kind          1 byte: 0 bytes as given, 1 a KeyedArchiver archive
//   expiresAt     8 bytes, the IEEE bits of seconds since 1970 (0: never), little-endian
//   key length    4 bytes, little-endian, then the key itself (checked on read)
//   payload       the rest of the file
#include "platform/foundation/DiskCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <openssl/evp.h>

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace foundation {
namespace {

constexpr char kMagic[4] = { 'O', 'D', 'C', '1' };
constexpr std::uint8_t kKindBytes = 0;
constexpr std::uint8_t kKindArchive = 1;
// 17 bytes: magic at offset 0, kind at 4, expiry at 5, key length at 13, and the key from 17.
// decodeFile and trimExpired read at these offsets, and setObject appends in this order, so all
// three must change together.
constexpr std::size_t kHeaderSize = 4 + 1 + 8 + 4;
const char* const kTag = "DiskCache";

struct EvpMdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Hexadecimal SHA-256 of `key`; empty when OpenSSL fails, which callers treat as a miss.
std::string sha256Hex(std::string_view key)
{
    std::unique_ptr<EVP_MD_CTX, EvpMdCtxDeleter> ctx(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1
        || EVP_DigestUpdate(ctx.get(), key.data(), key.size()) != 1
        || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        logError(kTag, "SHA-256 failed");
        return {};
    }
    static const char* const hex = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0x3a becomes "3a" and the 32-byte digest becomes 64
        // digits.
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0xf]);
    }
    return text;
}

// Appends the low `bytes` bytes of v, least significant first: 0x0102 in 4 bytes is 02 01 00 00.
void putLE(Data& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t getLE(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

struct Decoded {
    Value value;
    double expiresAt = 0;
    // Payload bytes only, without header and key; the memory limit is counted in this unit.
    std::size_t cost = 0;
};

// The entry in `file` if it is one, for `key`; nullopt for anything damaged or foreign.
std::optional<Decoded> decodeFile(const Data& file, std::string_view key)
{
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, 4) != 0)
        return std::nullopt;
    std::uint8_t kind = file[4];
    double expiresAt = std::bit_cast<double>(getLE(file.data() + 5, 8));
    std::uint64_t keyLength = getLE(file.data() + 13, 4);
    // The size check above keeps this subtraction from wrapping. A 20-byte file has 3 bytes after
    // the header, so a key length of 4 is rejected before anything is read past the end.
    if (keyLength > file.size() - kHeaderSize)
        return std::nullopt;
    std::string_view storedKey(reinterpret_cast<const char*>(file.data() + kHeaderSize), keyLength);
    // The file name is only a hash, so the stored key is what proves that the entry belongs to
    // this key.
    if (storedKey != key)
        return std::nullopt;
    std::size_t payloadStart = kHeaderSize + keyLength;
    std::span<const std::uint8_t> payload(file.data() + payloadStart, file.size() - payloadStart);
    Decoded decoded;
    decoded.expiresAt = expiresAt;
    decoded.cost = payload.size();
    if (kind == kKindBytes) {
        // Copies the payload, since the span only borrows from `file`.
        decoded.value = Value(Data(payload.begin(), payload.end()));
    } else if (kind == kKindArchive) {
        std::optional<Value> value = KeyedArchiver::unarchive(payload);
        if (!value)
            return std::nullopt;
        decoded.value = std::move(*value);
    } else {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace

DiskCache::DiskCache(
    std::filesystem::path folder, std::size_t memoryCostLimit, std::shared_ptr<Clock> clock)
    : folder_(std::move(folder))
    , memoryCostLimit_(memoryCostLimit)
    , clock_(std::move(clock))
{
    assert(!folder_.empty() && "a DiskCache needs a folder");
}

double DiskCache::now() const
{
    return clock_ ? clock_->now() : Clock::shared()->now();
}

bool DiskCache::isExpired(const Entry& entry) const
{
    // The expiry moment itself counts as expired: an entry stored at 1000 for 60 seconds is live
    // at 1059.9 and gone at 1060. Zero or less never expires.
    return entry.expiresAt > 0 && now() >= entry.expiresAt;
}

std::filesystem::path DiskCache::pathForKey(std::string_view key) const
{
    // If hashing failed, the path has no file name; lookup and setObject test for that before
    // using it.
    return folder_ / sha256Hex(key);
}

// Lookups ----------------------------------------------------------------------------------

std::shared_ptr<const DiskCache::Entry> DiskCache::lookup(std::string_view key)
{
    // The caller must hold mutex_. Memory is tried first, then the file, and an entry found on
    // disk is put in memory for the next call. An expired entry is removed from wherever it was
    // found.
    if (key.empty())
        return nullptr;
    std::string keyText(key);
    if (auto it = memory_.find(keyText); it != memory_.end()) {
        std::shared_ptr<const Entry> entry = it->second.entry;
        if (isExpired(*entry)) {
            forgetInMemory(keyText);
            removeFile(pathForKey(key));
            return nullptr;
        }
        // splice moves the list node without invalidating iterators, so the slot's position stays
        // correct.
        lru_.splice(lru_.begin(), lru_, it->second.position);
        return entry;
    }

    std::filesystem::path path = pathForKey(key);
    // Testing for existence first keeps an ordinary miss out of the warning log.
    if (path.filename().empty() || !FileManager::defaultManager().fileExists(path))
        return nullptr;
    Result<Data> file = FileManager::defaultManager().contents(path);
    if (!file) {
        logWarning(kTag, "cannot read " + path.string() + ": " + file.error().description());
        return nullptr;
    }
    std::optional<Decoded> decoded = decodeFile(*file, key);
    if (!decoded) {
        logWarning(kTag, "removing an unreadable entry " + path.string());
        // Without this the same bad file would be read and rejected again on each lookup.
        removeFile(path);
        return nullptr;
    }
    auto entry = std::make_shared<Entry>(
        Entry { std::move(decoded->value), decoded->expiresAt, decoded->cost });
    if (isExpired(*entry)) {
        removeFile(path);
        return nullptr;
    }
    // An entry too large for the memory layer is not kept there, but it is still returned to the
    // caller.
    rememberInMemory(keyText, entry);
    return entry;
}

bool DiskCache::containsKey(std::string_view key)
{
    std::lock_guard lock(mutex_);
    // A full lookup, not just a test: it can load the entry into memory, moves it to the front of
    // the LRU order and deletes it if expired.
    return lookup(key) != nullptr;
}

Value DiskCache::objectForKey(std::string_view key)
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<const Entry> entry = lookup(key);
    return entry ? entry->value : Value();
}

std::optional<Data> DiskCache::dataForKey(std::string_view key)
{
    // No lock is taken here because objectForKey takes it, and mutex_ is not recursive.
    Value value = objectForKey(key);
    if (!value.isData())
        return std::nullopt;
    return value.data();
}

// Changes ----------------------------------------------------------------------------------

Status DiskCache::setObject(const Value& object, std::string_view forKey, double expirySeconds)
{
    if (forKey.empty())
        return Error::foundation(FoundationError::InvalidArgument, "empty cache key");
    if (object.isAbsent()) {
        // remove locks mutex_ itself, so this call and the one after a failed archive must stay
        // above the lock taken further down.
        remove(forKey);
        return {};
    }

    Data file(kMagic, kMagic + 4);
    // Declared outside the branch because `payload` may point to it until the file is assembled
    // and the cost is taken.
    Data archive;
    const Data* payload = &object.data();
    if (object.isData()) {
        file.push_back(kKindBytes);
    } else {
        std::string reason;
        std::optional<Data> archived = KeyedArchiver::archivedData(object, &reason);
        if (!archived) {
            remove(forKey);
            return Error::foundation(FoundationError::InvalidArgument, "cannot archive: " + reason);
        }
        archive = std::move(*archived);
        payload = &archive;
        file.push_back(kKindArchive);
    }
    // Archiving is already done, so other threads do not wait for it; the lock covers the clock
    // reading, the disk write and the memory update.
    std::lock_guard lock(mutex_);
    // The file holds an absolute time: 60 seconds stored at 1000 gives 1060, while zero or a
    // negative expiry gives 0, meaning never.
    double expiresAt = expirySeconds > 0 ? now() + expirySeconds : 0;
    putLE(file, std::bit_cast<std::uint64_t>(expiresAt), 8);
    putLE(file, forKey.size(), 4);
    file.insert(file.end(), forKey.begin(), forKey.end());
    file.insert(file.end(), payload->begin(), payload->end());

    std::string keyText(forKey);
    std::filesystem::path path = pathForKey(forKey);
    Status written = path.filename().empty()
        ? Status(Error::foundation(FoundationError::Unknown, "no file name for the key"))
        : FileManager::defaultManager().createDirectory(folder_);
    if (written)
        written = FileManager::defaultManager().writeAtomically(path, file, 0600);
    if (!written) {
        logWarning(kTag, "cannot store an entry: " + written.error().description());
        // The memory copy has to go too, or lookups would go on returning the value that this call
        // was meant to replace.
        forgetInMemory(keyText);
        if (!path.filename().empty())
            removeFile(path);
        return written;
    }
    // Done only after the write succeeded, so a value that did not reach the disk is not served
    // from memory. The cost is the payload size, as decodeFile computes it.
    rememberInMemory(
        keyText, std::make_shared<Entry>(Entry { object, expiresAt, payload->size() }));
    return {};
}

void DiskCache::remove(std::string_view key)
{
    if (key.empty())
        return;
    std::lock_guard lock(mutex_);
    // Both layers are cleared under one lock; with the file left in place, the next lookup would
    // load the entry again.
    forgetInMemory(std::string(key));
    removeFile(pathForKey(key));
}

void DiskCache::removeAll()
{
    std::lock_guard lock(mutex_);
    // The map, the list and the total describe the same entries and must be reset together.
    memory_.clear();
    lru_.clear();
    memoryCost_ = 0;
    Result<std::vector<std::string>> names
        = FileManager::defaultManager().contentsOfDirectory(folder_);
    if (!names)
        return;
    // Names are not checked against the entry format, so the folder should hold nothing but this
    // cache.
    for (const std::string& name : *names)
        removeFile(folder_ / name);
}

std::size_t DiskCache::trimExpired()
{
    std::lock_guard lock(mutex_);
    for (auto it = memory_.begin(); it != memory_.end();) {
        // Taken before the erase, which invalidates only the iterator to the erased element.
        auto next = std::next(it);
        if (isExpired(*it->second.entry)) {
            std::string key = it->first;
            forgetInMemory(key);
        }
        it = next;
    }
    Result<std::vector<std::string>> names
        = FileManager::defaultManager().contentsOfDirectory(folder_);
    if (!names)
        return 0;
    std::size_t removed = 0;
    for (const std::string& name : *names) {
        std::filesystem::path path = folder_ / name;
        Result<Data> file = FileManager::defaultManager().contents(path);
        if (!file)
            continue;  // a folder or an unreadable file is not ours to judge
        bool keep = false;
        // The size test also guards the expiry read at offsets 5 to 12. The key and payload are
        // not checked here; lookup finds damage in those.
        if (file->size() >= kHeaderSize && std::memcmp(file->data(), kMagic, 4) == 0) {
            double expiresAt = std::bit_cast<double>(getLE(file->data() + 5, 8));
            // The opposite of isExpired, applied to the raw header so that no payload has to be
            // decoded.
            keep = expiresAt <= 0 || now() < expiresAt;
        }
        if (!keep) {
            removeFile(path);
            ++removed;
        }
    }
    return removed;
}

std::size_t DiskCache::memoryCost()
{
    std::lock_guard lock(mutex_);
    return memoryCost_;
}

// Memory layer -----------------------------------------------------------------------------

void DiskCache::rememberInMemory(const std::string& key, std::shared_ptr<const Entry> entry)
{
    // Dropping the old slot first matters because emplace does not replace an existing key, and
    // the old cost would stay in the total. It also means an oversized new value does not leave
    // the old one behind.
    forgetInMemory(key);
    if (entry->cost > memoryCostLimit_)
        return;  // it would push everything else out and still not fit
    memoryCost_ += entry->cost;
    lru_.push_front(key);
    memory_.emplace(key, Slot { std::move(entry), lru_.begin() });
    // With a limit of 100 and entries of 60 (oldest) and 30, adding 40 makes 130; evicting the 60
    // leaves 70. The new entry is at the front and fits by itself, so it is never the one evicted.
    while (memoryCost_ > memoryCostLimit_ && !lru_.empty()) {
        // Copied because forgetInMemory erases the list node that owns this string.
        std::string oldest = lru_.back();
        forgetInMemory(oldest);
    }
}

void DiskCache::forgetInMemory(const std::string& key)
{
    auto it = memory_.find(key);
    if (it == memory_.end())
        return;
    // The cost is read from the entry, so it must be subtracted before the slot is erased.
    // Removals of single entries go through here to keep the map, list and total in step.
    memoryCost_ -= it->second.entry->cost;
    lru_.erase(it->second.position);
    memory_.erase(it);
}

void DiskCache::removeFile(const std::filesystem::path& path)
{
    Status removed = FileManager::defaultManager().removeItem(path);
    // A file that is already gone is the wanted result, so ENOENT is not logged. Other failures
    // are logged but not reported to the caller.
    if (!removed && !removed.error().is(kPOSIXErrorDomain, ENOENT))
        logWarning(kTag, "cannot remove " + path.string() + ": " + removed.error().description());
}

}  // namespace foundation
