// An in-memory key-value cache with the safe getters of dictionaries (ValueAccess.h): the same
// reading rule and conversions, except that stringForKey answers nullopt where nothing usable
// is stored (stringForKeyToString answers ""). Thread-safe.
#pragma once

#include "app/Categories/ValueAccess.h"

#include <mutex>

// Entries live in one dictionary Value behind one mutex. Each call locks for itself, so single
// calls are atomic but sequences are not: between a getter and a following setObjectCheck another
// thread may store or remove the same key. Callers that need such a pair to be indivisible must
// bring their own lock.
class HYCache {
public:
    HYCache() = default;
    // Copying is ruled out, as the mutex cannot be copied; share the cache by reference or
    // pointer.
    HYCache(const HYCache&) = delete;
    HYCache& operator=(const HYCache&) = delete;

    // The stored value; absent when none.
    [[nodiscard]] foundation::Value objectForKey(std::string_view key) const;
    void removeAllObjects();

    // Checking setters: a nil key or object logs "<cache> setObjectCheck: aKey 为 nil" (or
    // "anObject 为 nil", "removeObjectForKeyCheck: aKey 为 nil") and stores nothing.
    void setObjectCheck(const foundation::Value& object, ValueKey forKey);
    void removeObjectForKeyCheck(ValueKey key);

    // Getters --------------------------------------------------------------------------------
    [[nodiscard]] foundation::Value objectForKeyCheck(ValueKey key) const;
    // cls has no default argument, so a call with the key alone picks the overload above.
    [[nodiscard]] foundation::Value objectForKeyCheck(
        ValueKey key, ValueClass cls, const foundation::Value& defaultValue = {}) const;
    // This and the other Value getters take the default by const reference and return by value, so
    // a temporary such as {} is fine as an argument.
    [[nodiscard]] foundation::Value arrayForKey(
        ValueKey key, const foundation::Value& defaultValue = {}) const;
    [[nodiscard]] foundation::Value mutableArrayForKey(
        ValueKey key, const foundation::Value& defaultValue = {}) const;
    [[nodiscard]] foundation::Value dictionaryForKey(
        ValueKey key, const foundation::Value& defaultValue = {}) const;
    [[nodiscard]] foundation::Value mutableDictionaryForKey(
        ValueKey key, const foundation::Value& defaultValue = {}) const;
    [[nodiscard]] foundation::Value dataForKey(
        ValueKey key, const foundation::Value& defaultValue = {}) const;
    // Equivalent to the overload below with nullopt as its default.
    [[nodiscard]] std::optional<std::string> stringForKey(ValueKey key) const;
    [[nodiscard]] std::optional<std::string> stringForKeyToString(ValueKey key) const;
    // The second parameter has no default argument, because stringForKey(key) would then be
    // ambiguous between the two overloads.
    [[nodiscard]] std::optional<std::string> stringForKey(
        ValueKey key, std::optional<std::string> defaultValue) const;
    [[nodiscard]] foundation::Value numberForKey(
        ValueKey key, const foundation::Value& defaultValue = {}) const;
    // The two 8-bit getters accept no default; the fallback is the one of the free functions they
    // call.
    [[nodiscard]] std::int8_t charForKey(ValueKey key) const;
    [[nodiscard]] std::uint8_t unsignedCharForKey(ValueKey key) const;
    // A returned default looks just like a stored value: 0 may mean "stored 0" or "nothing
    // usable". Pass a default that cannot occur, or ask objectForKeyCheck, where the difference
    // matters.
    [[nodiscard]] std::int16_t shortForKey(ValueKey key, std::int16_t defaultValue = 0) const;
    [[nodiscard]] std::uint16_t unsignedShortForKey(
        ValueKey key, std::uint16_t defaultValue = 0) const;
    [[nodiscard]] std::int32_t intForKey(ValueKey key, std::int32_t defaultValue = 0) const;
    [[nodiscard]] std::uint32_t unsignedIntForKey(
        ValueKey key, std::uint32_t defaultValue = 0) const;
    [[nodiscard]] std::int64_t longForKey(ValueKey key, std::int64_t defaultValue = 0) const;
    [[nodiscard]] std::uint64_t unsignedLongForKey(
        ValueKey key, std::uint64_t defaultValue = 0) const;
    // The long, long long and integer getters all use 64-bit types, so their range does not depend
    // on the platform's long.
    [[nodiscard]] std::int64_t longLongForKey(ValueKey key, std::int64_t defaultValue = 0) const;
    [[nodiscard]] std::uint64_t unsignedLongLongForKey(
        ValueKey key, std::uint64_t defaultValue = 0) const;
    [[nodiscard]] float floatForKey(ValueKey key, float defaultValue = 0) const;
    [[nodiscard]] double doubleForKey(ValueKey key, double defaultValue = 0) const;
    [[nodiscard]] bool boolForKey(ValueKey key, bool defaultValue = false) const;
    [[nodiscard]] std::int64_t integerForKey(ValueKey key, std::int64_t defaultValue = 0) const;
    [[nodiscard]] std::uint64_t unsignedIntegerForKey(
        ValueKey key, std::uint64_t defaultValue = 0) const;
    [[nodiscard]] ValuePoint pointForKey(ValueKey key, ValuePoint defaultValue = {}) const;
    [[nodiscard]] ValueSize sizeForKey(ValueKey key, ValueSize defaultValue = {}) const;
    [[nodiscard]] ValueRect rectForKey(ValueKey key, ValueRect defaultValue = {}) const;

private:
    // A one-entry dictionary holding what is stored under `key`, for the dictionary getters.
    [[nodiscard]] foundation::Value snapshot(ValueKey key) const;

    // Guards entries_; mutable because the const getters lock it as well.
    mutable std::mutex mutex_;
    // Starts as an empty dictionary, so reads and removals work before anything is stored.
    foundation::Value entries_ { foundation::Dictionary {} };
};
