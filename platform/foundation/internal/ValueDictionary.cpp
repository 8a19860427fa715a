// Dictionary: entries in insertion order with one 32-bit key hash each. Up to kIndexThreshold
// keys a lookup scans the hashes (a contact record has about 20 keys: one short scan beats any
// table); past it an open-addressing table of positions is kept up to date on every change,
// so reads never write and a shared dictionary can be read from several threads.
#include "platform/foundation/Value.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <random>

namespace foundation {

namespace {

// Drawn once per process, so a key's hash differs between runs and must not be stored or compared
// across processes. Entry order does not depend on it.
std::uint64_t hashSeed() noexcept
{
    static const std::uint64_t seed = [] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }();
    return seed;
}

// Mixes the key eight bytes at a time, then the tail. The length goes into the starting state,
// because short tails repeat bytes and could otherwise look alike.
std::uint32_t hashKey(std::string_view key) noexcept
{
    static const std::uint64_t seed = hashSeed();
    std::uint64_t h = seed ^ (key.size() * 0x9E3779B97F4A7C15ull);
    const char* p = key.data();
    std::size_t n = key.size();
    while (n >= 8) {
        std::uint64_t w;
        // memcpy because the key's bytes need not be aligned for a 64-bit read.
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        // Fixed-size loads only: a memcpy of variable length here became a library call.
        std::uint64_t w;
        if (n >= 4) {
            // Two loads that may overlap cover 4 to 7 bytes: with n = 5 they read bytes 0-3 and
            // 1-4.
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            w = lo | (static_cast<std::uint64_t>(hi) << 32);
        } else {
            auto* u = reinterpret_cast<const unsigned char*>(p);
            // Covers 1 to 3 bytes without a loop: n = 1 reads u[0] three times, n = 2 reads u[0],
            // u[1], u[1].
            w = u[0] | (static_cast<std::uint64_t>(u[n / 2]) << 8)
                | (static_cast<std::uint64_t>(u[n - 1]) << 16);
        }
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    reserve(entries.size());
    for (const Entry& e : entries)
        set(e.first, e.second);
}

// `hash` must be hashKey(key). An empty table_ selects the scan; equal hashes are still confirmed
// by comparing keys.
std::ptrdiff_t Dictionary::indexOf(std::string_view key, std::uint32_t hash) const noexcept
{
    if (table_.empty()) {
        const std::uint32_t* h = hashes_.data();
        for (std::size_t i = 0, n = hashes_.size(); i < n; ++i) {
            if (h[i] == hash && entries_[i].first == key)
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    std::size_t mask = table_.size() - 1;
    // Ends at a match or a free slot. A free slot exists because the table is kept at most half
    // full.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        std::uint32_t stored = table_[slot];
        if (stored == 0)
            return -1;
        std::size_t i = stored - 1;
        if (hashes_[i] == hash && entries_[i].first == key)
            return static_cast<std::ptrdiff_t>(i);
    }
}

// Does not look for an equal key. Slots hold position + 1, since 0 marks a free one.
void Dictionary::insertIntoIndex(std::uint32_t hash, std::uint32_t position)
{
    std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    while (table_[slot] != 0)
        slot = (slot + 1) & mask;
    table_[slot] = position + 1;
}

// Below the threshold the table stays empty, which sends indexOf() back to scanning. Otherwise
// capacity is a power of two, as the slot mask needs, and at least twice the entry count: 100
// entries get 256 slots.
void Dictionary::rebuildIndex()
{
    table_.clear();
    if (entries_.size() < kIndexThreshold)
        return;
    std::size_t capacity = 16;
    while (capacity < entries_.size() * 2)
        capacity *= 2;
    table_.assign(capacity, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        insertIntoIndex(hashes_[i], static_cast<std::uint32_t>(i));
}

const Value& Dictionary::get(std::string_view key) const noexcept
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    return i < 0 ? Value::absent() : entries_[static_cast<std::size_t>(i)].second;
}

bool Dictionary::contains(std::string_view key) const noexcept
{
    return indexOf(key, hashKey(key)) >= 0;
}

// The pointer aims into entries_, so adding or removing a key can invalidate it.
Value* Dictionary::find(std::string_view key) noexcept
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

const Value* Dictionary::find(std::string_view key) const noexcept
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

void Dictionary::set(std::string key, Value value)
{
    if (value.isAbsent()) {
        remove(key);
        return;
    }
    std::uint32_t hash = hashKey(key);
    std::ptrdiff_t i = indexOf(key, hash);
    if (i >= 0) {
        // Replacing keeps the entry's position, so neither its hash nor the table changes.
        entries_[static_cast<std::size_t>(i)].second = std::move(value);
        return;
    }
    assert(entries_.size() < std::numeric_limits<std::uint32_t>::max() - 1
        && "dictionary positions are 32-bit");
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(hash);
    if (entries_.size() < kIndexThreshold)
        return;
    // An empty table also lands here, so reaching the threshold builds the first one. With 128
    // slots the 64th entry is inserted directly and the 65th (130 > 128) forces a rebuild.
    if (entries_.size() * 2 > table_.size())
        rebuildIndex();
    else
        insertIntoIndex(hash, static_cast<std::uint32_t>(entries_.size() - 1));
}

Dictionary Dictionary::fromEntries(std::vector<Entry> entries)
{
    Dictionary d;
    std::erase_if(entries, [](const Entry& e) { return e.second.isAbsent(); });
    d.entries_ = std::move(entries);
    d.hashes_.reserve(d.entries_.size());
    for (const Entry& e : d.entries_)
        d.hashes_.push_back(hashKey(e.first));
    d.finishBulk();
    return d;
}

// Hashes the key before moving it away. Neither checks for repeats nor updates the table, so
// finishBulk() must follow the last append.
void Dictionary::appendUnchecked(std::string key, Value value)
{
    hashes_.push_back(hashKey(key));
    entries_.emplace_back(std::move(key), std::move(value));
}

void Dictionary::finishBulk()
{
    bool repeated = false;
    const std::size_t n = hashes_.size();
    if (n <= kIndexThreshold) {
        // A 256-bit filter over the hashes' top bytes: only a key whose bit is already set is
        // compared with the keys before it.
        const std::uint32_t* h = hashes_.data();
        std::uint64_t seen[4] = {};
        for (std::size_t i = 0; i < n && !repeated; ++i) {
            // The top byte picks one of 256 bits: 197 is word 3, bit 5. A clear bit proves the
            // hash is new.
            std::uint32_t top = h[i] >> 24;
            std::uint64_t bit = std::uint64_t { 1 } << (top & 63);
            if (seen[top >> 6] & bit) {
                for (std::size_t j = 0; j < i && !repeated; ++j)
                    repeated = h[j] == h[i] && entries_[i].first == entries_[j].first;
            }
            seen[top >> 6] |= bit;
        }
    } else {
        rebuildIndex();
        // Positions were inserted in ascending order, so a lookup finds the first of several equal
        // keys; a later one gets a position other than its own.
        for (std::size_t i = 0; i < n && !repeated; ++i)
            repeated = indexOf(entries_[i].first, hashes_[i]) != static_cast<std::ptrdiff_t>(i);
    }
    if (repeated) {
        // Rare: replay through set() for the usual first-place, last-value rule.
        std::vector<Entry> entries = std::move(entries_);
        // The entries were moved out, so the old hashes and table must go before set() looks
        // anything up.
        clear();
        for (Entry& e : entries) {
            if (!e.second.isAbsent())
                set(std::move(e.first), std::move(e.second));
        }
        return;
    }
    // The filter branch builds no table, yet at exactly kIndexThreshold entries one is due, as in
    // set().
    if (n >= kIndexThreshold && table_.empty())
        rebuildIndex();
}

void Dictionary::remove(std::string_view key)
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    if (i < 0)
        return;
    // Erasing shifts every later position down by one, so hashes_ must lose the same index and the
    // table is rebuilt from scratch.
    entries_.erase(entries_.begin() + i);
    hashes_.erase(hashes_.begin() + i);
    rebuildIndex();
}

void Dictionary::clear()
{
    entries_.clear();
    hashes_.clear();
    table_.clear();
}

std::vector<std::string> Dictionary::keys() const
{
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

}  // namespace foundation
