// Safe access to the dictionaries and arrays read from server JSON. A value may be missing, the
// JSON null, or of another kind than the reader expects; none of that fails here:
//
// - Getters named ...ForKey read a Dictionary, getters named ...AtIndex read an Array. They
//   fetch the raw value (absent for a missing key, an out-of-range index or Null), accept it
//   only when it is of the row's kind, convert it, and otherwise answer `defaultValue`.
// - A receiver of the wrong kind (an Array asked ...ForKey, a Dictionary asked ...AtIndex,
//   Null, absent, anything else) answers the zero of the result type and ignores
//   `defaultValue`; its setters do nothing.
// - Setters need a mutable receiver: they take the Value by reference and change it only when
//   it is a container of the right kind. The ...Check setters log why they skip.
//
// Every container held in a Value is the caller's own copy and so mutable: the mutable-array
// and mutable-dictionary getters answer what the array and dictionary getters answer.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Geometry values ---------------------------------------------------------------------------
struct ValuePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ValuePoint&, const ValuePoint&) = default;
};
struct ValueSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const ValueSize&, const ValueSize&) = default;
};
struct ValueRect {
    ValuePoint origin;
    ValueSize size;
    friend bool operator==(const ValueRect&, const ValueRect&) = default;
};

// A point, size or rectangle stored in a Value (as an object reference).
[[nodiscard]] foundation::Value valueWithPoint(ValuePoint point);
[[nodiscard]] foundation::Value valueWithSize(ValueSize size);
[[nodiscard]] foundation::Value valueWithRect(ValueRect rect);
// The platform's text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}"; malformed text gives zero.
[[nodiscard]] ValuePoint pointFromString(std::string_view text);
[[nodiscard]] ValueSize sizeFromString(std::string_view text);
[[nodiscard]] ValueRect rectFromString(std::string_view text);
[[nodiscard]] std::string stringFromPoint(ValuePoint point);
[[nodiscard]] std::string stringFromSize(ValueSize size);
[[nodiscard]] std::string stringFromRect(ValueRect rect);

// Kinds for objectForKeyCheck(dict, key, class).
enum class ValueClass { Number, String, Array, Dictionary, Data, Date, Object, Geometry };

// A dictionary key that may be nil: nullptr and absent Values are nil keys; a non-string Value
// is a key that matches nothing and stores nothing.
class ValueKey {
public:
    ValueKey(std::nullptr_t) noexcept { }
    ValueKey(const char* text) noexcept;
    ValueKey(std::string_view text) noexcept
        : text_(text)
        , isNil_(false)
        , isString_(true)
    {
    }
    ValueKey(const std::string& text) noexcept
        : ValueKey(std::string_view(text))
    {
    }
    ValueKey(const foundation::Value& value) noexcept;

    [[nodiscard]] bool isNil() const noexcept { return isNil_; }
    [[nodiscard]] bool isString() const noexcept { return isString_; }
    [[nodiscard]] std::string_view text() const noexcept { return text_; }

private:
    std::string_view text_;
    bool isNil_ = true;
    bool isString_ = false;
};

// Dictionary getters ------------------------------------------------------------------------
[[nodiscard]] foundation::Value objectForKeyCheck(const foundation::Value& dict, ValueKey key);
[[nodiscard]] foundation::Value objectForKeyCheck(const foundation::Value& dict, ValueKey key,
    ValueClass cls, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value arrayForKey(
    const foundation::Value& dict, ValueKey key, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value mutableArrayForKey(
    const foundation::Value& dict, ValueKey key, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value dictionaryForKey(
    const foundation::Value& dict, ValueKey key, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value mutableDictionaryForKey(
    const foundation::Value& dict, ValueKey key, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value dataForKey(
    const foundation::Value& dict, ValueKey key, const foundation::Value& defaultValue = {});
// "" when nothing usable is stored; nullopt from a receiver that is not a dictionary.
[[nodiscard]] std::optional<std::string> stringForKey(const foundation::Value& dict, ValueKey key);
[[nodiscard]] std::optional<std::string> stringForKeyToString(
    const foundation::Value& dict, ValueKey key);
[[nodiscard]] std::optional<std::string> stringForKey(
    const foundation::Value& dict, ValueKey key, std::optional<std::string> defaultValue);
// Text is parsed by numberValue, and text that does not parse answers absent, not the default.
[[nodiscard]] foundation::Value numberForKey(
    const foundation::Value& dict, ValueKey key, const foundation::Value& defaultValue = {});
[[nodiscard]] std::int8_t charForKey(const foundation::Value& dict, ValueKey key);
[[nodiscard]] std::uint8_t unsignedCharForKey(const foundation::Value& dict, ValueKey key);
[[nodiscard]] std::int16_t shortForKey(
    const foundation::Value& dict, ValueKey key, std::int16_t defaultValue = 0);
[[nodiscard]] std::uint16_t unsignedShortForKey(
    const foundation::Value& dict, ValueKey key, std::uint16_t defaultValue = 0);
[[nodiscard]] std::int32_t intForKey(
    const foundation::Value& dict, ValueKey key, std::int32_t defaultValue = 0);
[[nodiscard]] std::uint32_t unsignedIntForKey(
    const foundation::Value& dict, ValueKey key, std::uint32_t defaultValue = 0);
[[nodiscard]] std::int64_t longForKey(
    const foundation::Value& dict, ValueKey key, std::int64_t defaultValue = 0);
[[nodiscard]] std::uint64_t unsignedLongForKey(
    const foundation::Value& dict, ValueKey key, std::uint64_t defaultValue = 0);
[[nodiscard]] std::int64_t longLongForKey(
    const foundation::Value& dict, ValueKey key, std::int64_t defaultValue = 0);
[[nodiscard]] std::uint64_t unsignedLongLongForKey(
    const foundation::Value& dict, ValueKey key, std::uint64_t defaultValue = 0);
// A NaN result answers the default.
[[nodiscard]] float floatForKey(
    const foundation::Value& dict, ValueKey key, float defaultValue = 0);
[[nodiscard]] double doubleForKey(
    const foundation::Value& dict, ValueKey key, double defaultValue = 0);
[[nodiscard]] bool boolForKey(
    const foundation::Value& dict, ValueKey key, bool defaultValue = false);
[[nodiscard]] std::int64_t integerForKey(
    const foundation::Value& dict, ValueKey key, std::int64_t defaultValue = 0);
[[nodiscard]] std::uint64_t unsignedIntegerForKey(
    const foundation::Value& dict, ValueKey key, std::uint64_t defaultValue = 0);
// A non-empty string is parsed from its text form; a stored geometry value gives its own.
[[nodiscard]] ValuePoint pointForKey(
    const foundation::Value& dict, ValueKey key, ValuePoint defaultValue = {});
[[nodiscard]] ValueSize sizeForKey(
    const foundation::Value& dict, ValueKey key, ValueSize defaultValue = {});
[[nodiscard]] ValueRect rectForKey(
    const foundation::Value& dict, ValueKey key, ValueRect defaultValue = {});

// Array getters (same rules, by index) ------------------------------------------------------
[[nodiscard]] foundation::Value objectAtIndexCheck(
    const foundation::Value& array, std::size_t index);
[[nodiscard]] foundation::Value objectAtIndexCheck(const foundation::Value& array,
    std::size_t index, ValueClass cls, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value arrayAtIndex(
    const foundation::Value& array, std::size_t index, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value mutableArrayAtIndex(
    const foundation::Value& array, std::size_t index, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value dictionaryAtIndex(
    const foundation::Value& array, std::size_t index, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value mutableDictionaryAtIndex(
    const foundation::Value& array, std::size_t index, const foundation::Value& defaultValue = {});
[[nodiscard]] foundation::Value dataAtIndex(
    const foundation::Value& array, std::size_t index, const foundation::Value& defaultValue = {});
[[nodiscard]] std::optional<std::string> stringAtIndex(
    const foundation::Value& array, std::size_t index);
[[nodiscard]] std::optional<std::string> stringAtIndexToString(
    const foundation::Value& array, std::size_t index);
[[nodiscard]] std::optional<std::string> stringAtIndex(
    const foundation::Value& array, std::size_t index, std::optional<std::string> defaultValue);
[[nodiscard]] foundation::Value numberAtIndex(
    const foundation::Value& array, std::size_t index, const foundation::Value& defaultValue = {});
[[nodiscard]] std::int8_t charAtIndex(const foundation::Value& array, std::size_t index);
[[nodiscard]] std::uint8_t unsignedCharAtIndex(const foundation::Value& array, std::size_t index);
[[nodiscard]] std::int16_t shortAtIndex(
    const foundation::Value& array, std::size_t index, std::int16_t defaultValue = 0);
[[nodiscard]] std::uint16_t unsignedShortAtIndex(
    const foundation::Value& array, std::size_t index, std::uint16_t defaultValue = 0);
[[nodiscard]] std::int32_t intAtIndex(
    const foundation::Value& array, std::size_t index, std::int32_t defaultValue = 0);
[[nodiscard]] std::uint32_t unsignedIntAtIndex(
    const foundation::Value& array, std::size_t index, std::uint32_t defaultValue = 0);
[[nodiscard]] std::int64_t longAtIndex(
    const foundation::Value& array, std::size_t index, std::int64_t defaultValue = 0);
[[nodiscard]] std::uint64_t unsignedLongAtIndex(
    const foundation::Value& array, std::size_t index, std::uint64_t defaultValue = 0);
[[nodiscard]] std::int64_t longLongAtIndex(
    const foundation::Value& array, std::size_t index, std::int64_t defaultValue = 0);
[[nodiscard]] std::uint64_t unsignedLongLongAtIndex(
    const foundation::Value& array, std::size_t index, std::uint64_t defaultValue = 0);
[[nodiscard]] float floatAtIndex(
    const foundation::Value& array, std::size_t index, float defaultValue = 0);
[[nodiscard]] double doubleAtIndex(
    const foundation::Value& array, std::size_t index, double defaultValue = 0);
[[nodiscard]] bool boolAtIndex(
    const foundation::Value& array, std::size_t index, bool defaultValue = false);
[[nodiscard]] std::int64_t integerAtIndex(
    const foundation::Value& array, std::size_t index, std::int64_t defaultValue = 0);
[[nodiscard]] std::uint64_t unsignedIntegerAtIndex(
    const foundation::Value& array, std::size_t index, std::uint64_t defaultValue = 0);
[[nodiscard]] ValuePoint pointAtIndex(
    const foundation::Value& array, std::size_t index, ValuePoint defaultValue = {});
[[nodiscard]] ValueSize sizeAtIndex(
    const foundation::Value& array, std::size_t index, ValueSize defaultValue = {});
[[nodiscard]] ValueRect rectAtIndex(
    const foundation::Value& array, std::size_t index, ValueRect defaultValue = {});

// Other dictionary accessors ----------------------------------------------------------------
// The value under the key with Null answered as absent; absent for other receivers.
[[nodiscard]] foundation::Value safeObjectForKey(const foundation::Value& dict, ValueKey key);
[[nodiscard]] foundation::Value safeValueForKey(const foundation::Value& dict, ValueKey key);
// Stores only into a dictionary, and only a non-nil object under a non-nil string key.
void safeSetObject(foundation::Value& dict, const foundation::Value& object, ValueKey forKey);
// With a string key: stores, or removes the key for an absent value.
void safeSetValue(foundation::Value& dict, const foundation::Value& value, ValueKey forKey);
// A dictionary with each element (strings, and numbers by their text) as a key mapped to true.
[[nodiscard]] foundation::Value dictionaryWithArray(const foundation::Value& array);
// True when every element names a key with a non-nil value (true for an empty array).
[[nodiscard]] bool arrayIsKeys(const foundation::Value& dict, const foundation::Value& keys);
// "key：value" for each entry in order, joined by "，".
[[nodiscard]] std::string skuDictionaryToDescription(const foundation::Value& dict);
// The bytes read as an XML property list: the result when it is a dictionary, else absent.
[[nodiscard]] foundation::Value dictionaryWithContentsOfData(const foundation::Data& data);
// A new array of the dictionary's keys in order; absent for other receivers.
[[nodiscard]] foundation::Value tm_AllKeys(const foundation::Value& dict);

// Logging dictionary setters ----------------------------------------------------------------
void setObjectCheck(foundation::Value& dict, const foundation::Value& object, ValueKey forKey);
void removeObjectForKeyCheck(foundation::Value& dict, ValueKey key);
void setChar(foundation::Value& dict, std::int8_t value, ValueKey forKey);
void setUnsignedChar(foundation::Value& dict, std::uint8_t value, ValueKey forKey);
void setShort(foundation::Value& dict, std::int16_t value, ValueKey forKey);
void setUnsignedShort(foundation::Value& dict, std::uint16_t value, ValueKey forKey);
void setInt(foundation::Value& dict, std::int32_t value, ValueKey forKey);
void setUnsignedInt(foundation::Value& dict, std::uint32_t value, ValueKey forKey);
void setLong(foundation::Value& dict, std::int64_t value, ValueKey forKey);
void setUnsignedLong(foundation::Value& dict, std::uint64_t value, ValueKey forKey);
void setLongLong(foundation::Value& dict, std::int64_t value, ValueKey forKey);
void setUnsignedLongLong(foundation::Value& dict, std::uint64_t value, ValueKey forKey);
void setFloat(foundation::Value& dict, float value, ValueKey forKey);
void setDouble(foundation::Value& dict, double value, ValueKey forKey);
void setBool(foundation::Value& dict, bool value, ValueKey forKey);
void setInteger(foundation::Value& dict, std::int64_t value, ValueKey forKey);
void setUnsignedInteger(foundation::Value& dict, std::uint64_t value, ValueKey forKey);
void setPointValue(foundation::Value& dict, ValuePoint value, ValueKey forKey);
void setSizeValue(foundation::Value& dict, ValueSize value, ValueKey forKey);
void setRectValue(foundation::Value& dict, ValueRect value, ValueKey forKey);

// Other array accessors ---------------------------------------------------------------------
// The element, or absent for an index at or past the end, a Null element or another receiver.
[[nodiscard]] foundation::Value safeObjectAtIndex(
    const foundation::Value& array, std::size_t index);
void safeAddObject(foundation::Value& array, const foundation::Value& object);
// An index equal to the count appends; a larger one does nothing.
void safeInsertObject(
    foundation::Value& array, const foundation::Value& object, std::size_t atIndex);
[[nodiscard]] foundation::Value anyObject(const foundation::Value& array);

// Logging array setters ---------------------------------------------------------------------
void addObjectCheck(foundation::Value& array, const foundation::Value& object);
// Adds in order up to the first absent object (the list's terminator).
void addObjects(foundation::Value& array, std::initializer_list<foundation::Value> objects);
void insertObjectCheck(
    foundation::Value& array, const foundation::Value& object, std::size_t atIndex);
void replaceObjectCheckAtIndex(
    foundation::Value& array, std::size_t index, const foundation::Value& withObject);

#define ORBALT_ARRAY_TYPED_SETTERS(Name, Type)                                                     \
    void add##Name(foundation::Value& array, Type value);                                          \
    void insert##Name(foundation::Value& array, Type value, std::size_t atIndex);                  \
    void replace##Name##AtIndex(foundation::Value& array, std::size_t index, Type with##Name);
ORBALT_ARRAY_TYPED_SETTERS(Char, std::int8_t)
ORBALT_ARRAY_TYPED_SETTERS(UnsignedChar, std::uint8_t)
ORBALT_ARRAY_TYPED_SETTERS(Short, std::int16_t)
ORBALT_ARRAY_TYPED_SETTERS(UnsignedShort, std::uint16_t)
ORBALT_ARRAY_TYPED_SETTERS(Int, std::int32_t)
ORBALT_ARRAY_TYPED_SETTERS(UnsignedInt, std::uint32_t)
ORBALT_ARRAY_TYPED_SETTERS(Long, std::int64_t)
ORBALT_ARRAY_TYPED_SETTERS(UnsignedLong, std::uint64_t)
ORBALT_ARRAY_TYPED_SETTERS(LongLong, std::int64_t)
ORBALT_ARRAY_TYPED_SETTERS(UnsignedLongLong, std::uint64_t)
ORBALT_ARRAY_TYPED_SETTERS(Float, float)
ORBALT_ARRAY_TYPED_SETTERS(Double, double)
ORBALT_ARRAY_TYPED_SETTERS(Bool, bool)
ORBALT_ARRAY_TYPED_SETTERS(Integer, std::int64_t)
ORBALT_ARRAY_TYPED_SETTERS(UnsignedInteger, std::uint64_t)
ORBALT_ARRAY_TYPED_SETTERS(PointValue, ValuePoint)
ORBALT_ARRAY_TYPED_SETTERS(SizeValue, ValueSize)
ORBALT_ARRAY_TYPED_SETTERS(RectValue, ValueRect)
#undef ORBALT_ARRAY_TYPED_SETTERS

// Both containers ---------------------------------------------------------------------------
// A String of length 0, or an Array or Dictionary of count 0. Null and absent answer false:
// they count neither as empty nor as not empty.
[[nodiscard]] bool isEmpty(const foundation::Value& value);
// urlEncodedString of a container is declared in Encodings.h beside the one of text.
