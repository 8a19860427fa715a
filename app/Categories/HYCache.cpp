// The cache's getters read one entry under the lock and hand a one-entry dictionary to the
// dictionary getters, so both follow one set of rules.
#include "app/Categories/HYCache.h"

#include "platform/foundation/Log.h"

using foundation::Value;

// Takes mutex_ itself, so it must not be called with the lock held: std::mutex is not recursive.
// The getters call it first and convert the result after the lock is released, which keeps
// conversions and their logging out of the critical section. A key that is not a string gives an
// empty dictionary, and the getter then applies its own rule to the key.
Value HYCache::snapshot(ValueKey key) const
{
    foundation::Dictionary one;
    if (key.isString()) {
        std::lock_guard lock(mutex_);
        // The reference may point into entries_, so it is used up before the lock's scope ends.
        const Value& v = entries_.dictionary().get(key.text());
        if (!v.isAbsent())
            one.set(std::string(key.text()), v);
    }
    return Value(std::move(one));
}

// Reads the entry directly, without the key and type rules of the checking getters. The result is
// returned by value because a reference would outlive the lock.
Value HYCache::objectForKey(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return entries_.dictionary().get(key);
}

void HYCache::removeAllObjects()
{
    std::lock_guard lock(mutex_);
    // A Dictionary again rather than a bare Value, since the readers call dictionary() on
    // entries_.
    entries_ = Value(foundation::Dictionary {});
}

// The free function changes entries_ in place, so the lock covers the whole call. The "::" selects
// it; the member of the same name would hide it otherwise.
void HYCache::setObjectCheck(const Value& object, ValueKey forKey)
{
    std::lock_guard lock(mutex_);
    ::setObjectCheck(entries_, object, forKey);
}

void HYCache::removeObjectForKeyCheck(ValueKey key)
{
    std::lock_guard lock(mutex_);
    ::removeObjectForKeyCheck(entries_, key);
}

Value HYCache::objectForKeyCheck(ValueKey key) const
{
    return ::objectForKeyCheck(snapshot(key), key);
}
Value HYCache::objectForKeyCheck(ValueKey key, ValueClass cls, const Value& def) const
{
    return ::objectForKeyCheck(snapshot(key), key, cls, def);
}

std::optional<std::string> HYCache::stringForKey(ValueKey key) const
{
    // Names the default outright instead of relying on one chosen by the free function.
    return ::stringForKey(snapshot(key), key, std::nullopt);
}
std::optional<std::string> HYCache::stringForKeyToString(ValueKey key) const
{
    return ::stringForKeyToString(snapshot(key), key);
}
std::optional<std::string> HYCache::stringForKey(ValueKey key, std::optional<std::string> def) const
{
    return ::stringForKey(snapshot(key), key, std::move(def));
}

std::int8_t HYCache::charForKey(ValueKey key) const
{
    return ::charForKey(snapshot(key), key);
}
std::uint8_t HYCache::unsignedCharForKey(ValueKey key) const
{
    return ::unsignedCharForKey(snapshot(key), key);
}

// Defines a member that forwards to the free getter of the same name, so Name must exist in both
// places and Type must match the header's declaration. Default arguments stand only in the header.
#define ORBALT_CACHE_GETTER(Name, Type)                                                            \
    Type HYCache::Name(ValueKey key, Type defaultValue) const                                      \
    {                                                                                              \
        return ::Name(snapshot(key), key, defaultValue);                                           \
    }
// The same for getters that return a Value, whose default is taken by const reference.
#define ORBALT_CACHE_VALUE_GETTER(Name)                                                            \
    Value HYCache::Name(ValueKey key, const Value& defaultValue) const                             \
    {                                                                                              \
        return ::Name(snapshot(key), key, defaultValue);                                           \
    }
ORBALT_CACHE_VALUE_GETTER(arrayForKey)
ORBALT_CACHE_VALUE_GETTER(mutableArrayForKey)
ORBALT_CACHE_VALUE_GETTER(dictionaryForKey)
ORBALT_CACHE_VALUE_GETTER(mutableDictionaryForKey)
ORBALT_CACHE_VALUE_GETTER(dataForKey)
ORBALT_CACHE_VALUE_GETTER(numberForKey)
#undef ORBALT_CACHE_VALUE_GETTER
ORBALT_CACHE_GETTER(shortForKey, std::int16_t)
ORBALT_CACHE_GETTER(unsignedShortForKey, std::uint16_t)
ORBALT_CACHE_GETTER(intForKey, std::int32_t)
ORBALT_CACHE_GETTER(unsignedIntForKey, std::uint32_t)
ORBALT_CACHE_GETTER(longForKey, std::int64_t)
ORBALT_CACHE_GETTER(unsignedLongForKey, std::uint64_t)
ORBALT_CACHE_GETTER(longLongForKey, std::int64_t)
ORBALT_CACHE_GETTER(unsignedLongLongForKey, std::uint64_t)
ORBALT_CACHE_GETTER(floatForKey, float)
ORBALT_CACHE_GETTER(doubleForKey, double)
ORBALT_CACHE_GETTER(boolForKey, bool)
ORBALT_CACHE_GETTER(integerForKey, std::int64_t)
ORBALT_CACHE_GETTER(unsignedIntegerForKey, std::uint64_t)
ORBALT_CACHE_GETTER(pointForKey, ValuePoint)
ORBALT_CACHE_GETTER(sizeForKey, ValueSize)
ORBALT_CACHE_GETTER(rectForKey, ValueRect)
#undef ORBALT_CACHE_GETTER
