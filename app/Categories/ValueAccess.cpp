// The safe getters and setters on dictionaries and arrays. Each getter is one fetch (by key or
// index), one kind test and one conversion; the per-type rows share the templates below.
#include "app/Categories/ValueAccess.h"

#include "app/Categories/StringNumbers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <variant>

using foundation::Value;
using foundation::ValueKind;

namespace {

// Tags the warnings of the ...Check setters below; the safe... setters skip bad input without
// logging.
constexpr std::string_view kLogTag = "Categories";

// Geometry stored in a Value -----------------------------------------------------------------
class GeometryValue final : public foundation::Object {
public:
    // The type passed in decides which alternative the variant holds, and that alternative is
    // later the only record of whether a point, a size or a rectangle was stored.
    explicit GeometryValue(std::variant<ValuePoint, ValueSize, ValueRect> v)
        : v_(v)
    {
    }
    [[nodiscard]] const std::variant<ValuePoint, ValueSize, ValueRect>& geometry() const
    {
        return v_;
    }
    [[nodiscard]] bool isEqual(const foundation::Object& other) const override
    {
        auto* g = dynamic_cast<const GeometryValue*>(&other);
        // Variants are equal only when they hold the same alternative with equal contents, so a
        // point {1, 2} and a size {1, 2} differ although their numbers match. The cast gives null
        // for an object of another class, which makes the answer false.
        return g && g->v_ == v_;
    }

private:
    std::variant<ValuePoint, ValueSize, ValueRect> v_;
};

// The pointer is borrowed from the object inside `v`, so use it only while that object is alive.
// Null covers both a Value that holds no object and an object of another class.
const GeometryValue* geometryOf(const Value& v)
{
    return v.isObject() ? dynamic_cast<const GeometryValue*>(v.object().get()) : nullptr;
}

// Reads up to `n` numbers from text such as "{{1, 2}, {3, 4}}"; false when fewer are found.
bool readNumbers(std::string_view text, double* out, int n)
{
    // Counts the slots of `out` already filled. Numbers past the nth are left unread, and when the
    // text runs out early `out` is only partly written, so callers must test the result before
    // reading it.
    int found = 0;
    std::size_t i = 0;
    while (found < n && i < text.size()) {
        char c = text[i];
        // A number may begin with a digit, a sign or a point; braces, commas, spaces and letters
        // before it are stepped over one character at a time.
        bool starts = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        if (!starts) {
            ++i;
            continue;
        }
        std::size_t j = i;
        // The piece runs to the next comma or brace, not to the first non-digit, so an exponent
        // stays in one piece. In "{{1, 2}, {3, 4}}" the pieces are "1", "2", "3" and "4", found in
        // that order.
        while (j < text.size() && text[j] != ',' && text[j] != '}' && text[j] != '{')
            ++j;
        // Each piece counts as found whatever doubleValue makes of it, so a lone "-" still fills a
        // slot.
        out[found++] = doubleValue(text.substr(i, j - i));
        i = j;
    }
    return found == n;
}

// Fetching ------------------------------------------------------------------------------------
// The raw value under `key`, with Null as absent. Only called on dictionaries.
const Value& fetch(const Value& dict, const ValueKey& key)
{
    // A key made from a non-string Value is not nil but has an empty text(). Without the isString
    // test it would be looked up as the empty key and could match an entry stored there.
    if (key.isNil() || !key.isString())
        return Value::absent();
    const Value& v = dict.dictionary().get(key.text());
    return v.isNull() ? Value::absent() : v;
}

// Returns a reference, as the keyed overload does, so the result must not outlive the array it
// came from. The caller has already checked that the receiver is an array.
const Value& fetch(const Value& array, std::size_t index)
{
    // The index is not compared with the count here; answering absent past the end is left to
    // Value's own operator[].
    const Value& v = array[index];
    return v.isNull() ? Value::absent() : v;
}

// The type of the second argument picks the overload: a ValueKey asks for a dictionary, an index
// asks for an array. Together with the two fetch overloads this lets one getter template serve
// both the ...ForKey and the ...AtIndex functions.
bool isReceiver(const Value& v, const ValueKey&)
{
    return v.isDictionary();
}
bool isReceiver(const Value& v, std::size_t)
{
    return v.isArray();
}

// Expects a value that has come through fetch, where Null is already absent. It tests the kind
// only and converts nothing, so the text "5" does not match Number.
bool matches(const Value& v, ValueClass cls)
{
    switch (cls) {
    case ValueClass::Number:
        return v.isNumber();
    case ValueClass::String:
        return v.isString();
    case ValueClass::Array:
        return v.isArray();
    case ValueClass::Dictionary:
        return v.isDictionary();
    case ValueClass::Data:
        return v.isData();
    case ValueClass::Date:
        return v.isDate();
    case ValueClass::Object:
        // Geometry is itself stored as an object, so it is shut out here to keep the Object and
        // Geometry classes apart: a stored point answers only to Geometry.
        return v.isObject() && !geometryOf(v);
    case ValueClass::Geometry:
        return geometryOf(v) != nullptr;
    }
    // Reached only when `cls` holds a number that is none of the enumerators.
    return false;
}

// A number narrowed to T as the platform number's accessor of that width does: integers wrap,
// floating values are cut toward zero and held to T's range (NaN gives 0).
template <class T> T narrowNumber(const Value& v)
{
    // The stored kind picks the accessor, so integers never pass through double, which cannot hold
    // every 64-bit integer exactly.
    switch (v.kind()) {
    case ValueKind::Bool:
        return static_cast<T>(v.boolValue() ? 1 : 0);
    case ValueKind::Int32:
    case ValueKind::Int64:
        // The cast keeps the low bits for a narrower integer type: 300 read as an 8-bit value
        // gives 300 - 256 = 44. For bool, any non-zero number gives true.
        return static_cast<T>(v.longLongValue());
    case ValueKind::UInt32:
    case ValueKind::UInt64:
        // Unsigned kinds are read unsigned first, so values above the signed 64-bit maximum arrive
        // whole. The largest 64-bit value read as a signed 64-bit integer then wraps to -1.
        return static_cast<T>(v.unsignedLongLongValue());
    default:
        break;
    }
    // Only floating numbers should get this far; callers test isNumber before calling. The
    // branches below are chosen at compile time by T.
    double d = v.doubleValue();
    if constexpr (std::is_same_v<T, float>) {
        // Past float's range the narrowing is undefined in C++; IEEE answers infinity.
        if (d > double(std::numeric_limits<float>::max()))
            return std::numeric_limits<float>::infinity();
        if (d < -double(std::numeric_limits<float>::max()))
            return -std::numeric_limits<float>::infinity();
        return static_cast<float>(d);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Compared with zero instead of cut to an integer, so 0.5 gives true.
        return d != 0;
    } else {
        // NaN must be handled first: it fails both range tests below and would reach the cast,
        // which is undefined for it.
        if (std::isnan(d))
            return 0;
        // The limits are applied before the cast because converting an out-of-range double to an
        // integer is undefined. -5.0 read as an unsigned 16-bit value gives 0, and 70000.0 read as
        // a signed 16-bit value gives 32767.
        if (d <= double(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        // The test must include equality. For 64-bit types the maximum rounds up when turned into
        // a double (2^63 - 1 becomes 2^63), so a value equal to that bound is already too large to
        // cast.
        if (d >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(d);
    }
}

// One function type per result type, so that scalarGetter can take the text conversion as an
// argument.
template <class T> using TextConversion = T (*)(std::string_view);

// The shape of every scalar row: number → narrowed, string → the row's text conversion.
template <class T, class Where>
T scalarGetter(const Value& receiver, Where where, T defaultValue, TextConversion<T> fromText)
{
    // A wrong receiver gives zero, not `defaultValue`; the default is only for a right receiver
    // with nothing usable stored.
    if (!isReceiver(receiver, where))
        return T {};
    const Value& v = fetch(receiver, where);
    // Left unset on purpose: both branches that go on assign it, and the third returns. Text goes
    // straight to the conversion, so text that is no number gives the conversion's answer and not
    // `defaultValue`.
    T result;
    if (v.isNumber())
        result = narrowNumber<T>(v);
    else if (v.isString())
        result = fromText(v.string());
    else
        return defaultValue;
    // Catches a NaN from a stored number as well as one from text. Infinity passes through. The
    // test is compiled only for float and double.
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(result))
            return defaultValue;
    }
    return result;
}

// For kinds that need no conversion: the stored value is returned as it is when the member test
// passes. Text is not parsed, so a string holding a JSON array counts as the wrong kind and gives
// the default.
template <class Where>
Value kindGetter(const Value& receiver, Where where, const Value& defaultValue,
    bool (Value::*test)() const noexcept)
{
    if (!isReceiver(receiver, where))
        return {};
    const Value& v = fetch(receiver, where);
    return (v.*test)() ? v : defaultValue;
}

// The same path as kindGetter, but the kind is chosen by a ValueClass at run time. This is what
// makes Geometry and Object selectable, since telling them apart needs a look inside the object.
template <class Where>
Value objectGetter(const Value& receiver, Where where, ValueClass cls, const Value& defaultValue)
{
    if (!isReceiver(receiver, where))
        return {};
    const Value& v = fetch(receiver, where);
    return matches(v, cls) ? v : defaultValue;
}

// The result is optional only to fit stringGetter's return type; it holds a text each time.
std::optional<std::string> textOfNumber(const Value& v)
{
    return v.description();
}

// Three outcomes: nullopt for a wrong receiver, the text of a stored string or number, and
// `defaultValue` for the rest. A stored empty string counts as found and is returned, not replaced
// by the default.
template <class Where>
std::optional<std::string> stringGetter(
    const Value& receiver, Where where, std::optional<std::string> defaultValue)
{
    if (!isReceiver(receiver, where))
        return std::nullopt;
    const Value& v = fetch(receiver, where);
    if (v.isNumber())
        return textOfNumber(v);
    if (v.isString())
        return v.string();
    return defaultValue;
}

// A stored number is returned untouched, so its kind survives; only text is converted. The two
// successful branches do not look at `defaultValue`.
template <class Where>
Value numberGetter(const Value& receiver, Where where, const Value& defaultValue)
{
    if (!isReceiver(receiver, where))
        return {};
    const Value& v = fetch(receiver, where);
    if (v.isString())
        return numberValue(v.string());
    if (v.isNumber())
        return v;
    return defaultValue;
}

// G is fixed by the default and the parser together, so a row that pairs a point default with the
// size parser does not compile.
template <class G, class Where>
G geometryGetter(
    const Value& receiver, Where where, G defaultValue, G (*fromText)(std::string_view))
{
    if (!isReceiver(receiver, where))
        return G {};
    const Value& v = fetch(receiver, where);
    // Empty text is treated like a missing entry and falls through to the default, while non-empty
    // text that lacks enough numbers gives zero geometry from the parser.
    if (v.isString() && !v.string().empty())
        return fromText(v.string());
    if (const GeometryValue* g = geometryOf(v)) {
        if (auto* p = std::get_if<G>(&g->geometry()))
            return *p;
        // A stored rectangle also answers for its parts: {{1, 2}, {3, 4}} gives the point {1, 2}
        // and the size {3, 4}. The reverse does not hold, as a point or a size alone cannot fill a
        // rectangle.
        if constexpr (std::is_same_v<G, ValuePoint>) {
            if (auto* r = std::get_if<ValueRect>(&g->geometry()))
                return r->origin;
        } else if constexpr (std::is_same_v<G, ValueSize>) {
            if (auto* r = std::get_if<ValueRect>(&g->geometry()))
                return r->size;
        }
    }
    // Also reached when geometry is stored in a shape that does not fit, such as a size asked for
    // as a point.
    return defaultValue;
}

// This wrapper and those after it give each conversion the exact signature TextConversion<T>
// needs. A function pointer must match its type exactly, while a return statement may convert the
// result.
std::int8_t charFromText(std::string_view t)
{
    return theCharValue(t);
}
std::uint8_t ucharFromText(std::string_view t)
{
    return unsignedCharValue(t);
}
std::int16_t shortFromText(std::string_view t)
{
    return shortValue(t);
}
std::uint16_t ushortFromText(std::string_view t)
{
    return unsignedShortValue(t);
}
std::int32_t intFromText(std::string_view t)
{
    return intValue(t);
}
std::uint32_t uintFromText(std::string_view t)
{
    return unsignedIntValue(t);
}
std::int64_t longFromText(std::string_view t)
{
    return longValue(t);
}
std::uint64_t ulongFromText(std::string_view t)
{
    return unsignedLongValue(t);
}
std::int64_t longLongFromText(std::string_view t)
{
    return longLongValue(t);
}
std::uint64_t ulongLongFromText(std::string_view t)
{
    return unsignedLongLongValue(t);
}
float floatFromText(std::string_view t)
{
    return floatValue(t);
}
double doubleFromText(std::string_view t)
{
    return doubleValue(t);
}
bool boolFromText(std::string_view t)
{
    return boolValue(t);
}
// Has the same type as the long and long long wrappers but calls its own conversion, so keep the
// rows separate: equal result types do not prove equal parsing.
std::int64_t integerFromText(std::string_view t)
{
    return integerValue(t);
}
std::uint64_t uintegerFromText(std::string_view t)
{
    return unsignedIntegerValue(t);
}

// The one place where geometry numbers become text; the three stringFrom... functions all go
// through it.
std::string formatNumber(double d)
{
    return shortestText(d);
}

}  // namespace

// Geometry ------------------------------------------------------------------------------------
Value valueWithPoint(ValuePoint p)
{
    return Value(std::make_shared<GeometryValue>(p));
}
Value valueWithSize(ValueSize s)
{
    return Value(std::make_shared<GeometryValue>(s));
}
Value valueWithRect(ValueRect r)
{
    return Value(std::make_shared<GeometryValue>(r));
}

ValuePoint pointFromString(std::string_view text)
{
    // Not initialised, and read only when readNumbers reports that both slots were filled. "{1}"
    // yields one number and so gives the zero point.
    double n[2];
    return readNumbers(text, n, 2) ? ValuePoint { n[0], n[1] } : ValuePoint {};
}

ValueSize sizeFromString(std::string_view text)
{
    double n[2];
    return readNumbers(text, n, 2) ? ValueSize { n[0], n[1] } : ValueSize {};
}

ValueRect rectFromString(std::string_view text)
{
    double n[4];
    // The numbers are taken in text order: x, y, width, height. With three or fewer the whole
    // rectangle is zero, not a partly filled one.
    return readNumbers(text, n, 4) ? ValueRect { { n[0], n[1] }, { n[2], n[3] } } : ValueRect {};
}

std::string stringFromPoint(ValuePoint p)
{
    // The braces and the comma are the marks at which readNumbers ends a number, so changing them
    // here breaks reading the text back.
    return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}";
}
std::string stringFromSize(ValueSize s)
{
    return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}";
}
std::string stringFromRect(ValueRect r)
{
    return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}

// Keys ----------------------------------------------------------------------------------------
ValueKey::ValueKey(const char* text) noexcept
{
    // A null pointer leaves the field defaults in place, which make a nil key. Otherwise the key
    // only views the characters, so they must outlive it.
    if (text) {
        text_ = text;
        isNil_ = false;
        isString_ = true;
    }
}

// Gives three states: absent makes a nil key, a string makes a usable key, and any other value
// makes a key that is neither nil nor a string. For a string the key views the Value's own text,
// so the Value must outlive the key.
ValueKey::ValueKey(const Value& value) noexcept
{
    if (value.isAbsent())
        return;
    isNil_ = false;
    if (value.isString()) {
        isString_ = true;
        text_ = value.string();
    }
}

// Getters -------------------------------------------------------------------------------------
#define ORBALT_GETTER_PAIR(Name, Type, FromText)                                                   \
    Type Name##ForKey(const Value& dict, ValueKey key, Type defaultValue)                          \
    {                                                                                              \
        return scalarGetter<Type>(dict, key, defaultValue, FromText);                              \
    }                                                                                              \
    Type Name##AtIndex(const Value& array, std::size_t index, Type defaultValue)                   \
    {                                                                                              \
        return scalarGetter<Type>(array, index, defaultValue, FromText);                           \
    }
// Each row defines a pair, here shortForKey and shortAtIndex. The result type appears once per row
// and settles both the narrowing of numbers and the text conversion that is accepted.
ORBALT_GETTER_PAIR(short, std::int16_t, shortFromText)
ORBALT_GETTER_PAIR(unsignedShort, std::uint16_t, ushortFromText)
ORBALT_GETTER_PAIR(int, std::int32_t, intFromText)
ORBALT_GETTER_PAIR(unsignedInt, std::uint32_t, uintFromText)
ORBALT_GETTER_PAIR(long, std::int64_t, longFromText)
ORBALT_GETTER_PAIR(unsignedLong, std::uint64_t, ulongFromText)
ORBALT_GETTER_PAIR(longLong, std::int64_t, longLongFromText)
ORBALT_GETTER_PAIR(unsignedLongLong, std::uint64_t, ulongLongFromText)
ORBALT_GETTER_PAIR(float, float, floatFromText)
ORBALT_GETTER_PAIR(double, double, doubleFromText)
ORBALT_GETTER_PAIR(bool, bool, boolFromText)
ORBALT_GETTER_PAIR(integer, std::int64_t, integerFromText)
ORBALT_GETTER_PAIR(unsignedInteger, std::uint64_t, uintegerFromText)
#undef ORBALT_GETTER_PAIR

std::int8_t charForKey(const Value& d, ValueKey k)
{
    // Written out by hand because the four character getters take no default: a wrong receiver and
    // an unusable entry both give 0.
    return scalarGetter<std::int8_t>(d, k, 0, charFromText);
}
std::int8_t charAtIndex(const Value& a, std::size_t i)
{
    return scalarGetter<std::int8_t>(a, i, 0, charFromText);
}
std::uint8_t unsignedCharForKey(const Value& d, ValueKey k)
{
    return scalarGetter<std::uint8_t>(d, k, 0, ucharFromText);
}
std::uint8_t unsignedCharAtIndex(const Value& a, std::size_t i)
{
    return scalarGetter<std::uint8_t>(a, i, 0, ucharFromText);
}

// Stamps out a ...ForKey and an ...AtIndex function that differ only in the Value member used as
// the kind test.
#define ORBALT_KIND_PAIR(Name, Test)                                                               \
    Value Name##ForKey(const Value& dict, ValueKey key, const Value& defaultValue)                 \
    {                                                                                              \
        return kindGetter(dict, key, defaultValue, &Value::Test);                                  \
    }                                                                                              \
    Value Name##AtIndex(const Value& array, std::size_t index, const Value& defaultValue)          \
    {                                                                                              \
        return kindGetter(array, index, defaultValue, &Value::Test);                               \
    }
ORBALT_KIND_PAIR(array, isArray)
ORBALT_KIND_PAIR(mutableArray, isArray)
ORBALT_KIND_PAIR(dictionary, isDictionary)
ORBALT_KIND_PAIR(mutableDictionary, isDictionary)
ORBALT_KIND_PAIR(data, isData)
#undef ORBALT_KIND_PAIR

Value objectForKeyCheck(const Value& dict, ValueKey key)
{
    // Accepts a value of any kind, unlike the overload with a ValueClass. The reference from fetch
    // is copied into the result, so the caller's Value does not depend on the dictionary staying
    // alive.
    return dict.isDictionary() ? fetch(dict, key) : Value();
}
Value objectAtIndexCheck(const Value& array, std::size_t index)
{
    return array.isArray() ? fetch(array, index) : Value();
}
Value objectForKeyCheck(const Value& dict, ValueKey key, ValueClass cls, const Value& def)
{
    return objectGetter(dict, key, cls, def);
}
Value objectAtIndexCheck(const Value& array, std::size_t index, ValueClass cls, const Value& def)
{
    return objectGetter(array, index, cls, def);
}

std::optional<std::string> stringForKey(const Value& d, ValueKey k)
{
    return stringGetter(d, k, std::string());
}
std::optional<std::string> stringForKeyToString(const Value& d, ValueKey k)
{
    return stringGetter(d, k, std::string());
}
std::optional<std::string> stringForKey(const Value& d, ValueKey k, std::optional<std::string> def)
{
    // With a nullopt default the caller can no longer tell a missing entry from a receiver that is
    // not a dictionary.
    return stringGetter(d, k, std::move(def));
}
std::optional<std::string> stringAtIndex(const Value& a, std::size_t i)
{
    return stringGetter(a, i, std::string());
}
std::optional<std::string> stringAtIndexToString(const Value& a, std::size_t i)
{
    return stringGetter(a, i, std::string());
}
std::optional<std::string> stringAtIndex(
    const Value& a, std::size_t i, std::optional<std::string> def)
{
    return stringGetter(a, i, std::move(def));
}

Value numberForKey(const Value& d, ValueKey k, const Value& def)
{
    return numberGetter(d, k, def);
}
Value numberAtIndex(const Value& a, std::size_t i, const Value& def)
{
    return numberGetter(a, i, def);
}

ValuePoint pointForKey(const Value& d, ValueKey k, ValuePoint def)
{
    return geometryGetter(d, k, def, pointFromString);
}
ValueSize sizeForKey(const Value& d, ValueKey k, ValueSize def)
{
    return geometryGetter(d, k, def, sizeFromString);
}
ValueRect rectForKey(const Value& d, ValueKey k, ValueRect def)
{
    return geometryGetter(d, k, def, rectFromString);
}
ValuePoint pointAtIndex(const Value& a, std::size_t i, ValuePoint def)
{
    return geometryGetter(a, i, def, pointFromString);
}
ValueSize sizeAtIndex(const Value& a, std::size_t i, ValueSize def)
{
    return geometryGetter(a, i, def, sizeFromString);
}
ValueRect rectAtIndex(const Value& a, std::size_t i, ValueRect def)
{
    return geometryGetter(a, i, def, rectFromString);
}

// Other dictionary accessors --------------------------------------------------------------------
Value safeObjectForKey(const Value& dict, ValueKey key)
{
    return objectForKeyCheck(dict, key);
}
Value safeValueForKey(const Value& dict, ValueKey key)
{
    return objectForKeyCheck(dict, key);
}

void safeSetObject(Value& dict, const Value& object, ValueKey forKey)
{
    if (!dict.isDictionary() || object.isAbsent() || forKey.isNil() || !forKey.isString())
        return;
    // The key is only a view, so its text is copied into a string that the dictionary can own.
    dict.mutableDictionary().set(std::string(forKey.text()), object);
}

void safeSetValue(Value& dict, const Value& value, ValueKey forKey)
{
    // No separate nil test is needed, because a nil key also reports isString() as false.
    if (!dict.isDictionary() || !forKey.isString())
        return;
    if (value.isAbsent())
        dict.mutableDictionary().remove(forKey.text());
    else
        dict.mutableDictionary().set(std::string(forKey.text()), value);
}

// Builds a set for lookup by key. Repeated elements collapse into one entry, as do a string and a
// number with the same text; elements of other kinds are left out.
Value dictionaryWithArray(const Value& array)
{
    foundation::Dictionary result;
    for (const Value& element : array.array()) {
        if (element.isString())
            result.set(element.string(), Value(true));
        else if (element.isNumber())
            result.set(element.description(), Value(true));
    }
    return Value(std::move(result));
}

bool arrayIsKeys(const Value& dict, const Value& keys)
{
    if (!dict.isDictionary())
        return false;
    for (const Value& key : keys.array()) {
        // Going through fetch means that a key mapped to Null counts as missing. An element that
        // is not a string also makes the answer false: numbers are not turned into text here, as
        // dictionaryWithArray does.
        if (fetch(dict, ValueKey(key)).isAbsent())
            return false;
    }
    return true;
}

std::string skuDictionaryToDescription(const Value& dict)
{
    std::string out;
    for (const auto& [key, value] : dict.dictionary()) {
        // Puts the separator before every entry but the first. Testing the output works even for
        // an entry with an empty key, since each entry adds at least its colon.
        if (!out.empty())
            out += "，";
        out += key + "：" + value.description();
    }
    return out;
}

Value dictionaryWithContentsOfData(const foundation::Data& data)
{
    foundation::Result<Value> v = foundation::PropertyList::read(data);
    // Success is tested first, because the result has a value to look at only then. A property
    // list whose root is an array gives absent.
    return v && v.value().isDictionary() ? v.value() : Value();
}

Value tm_AllKeys(const Value& dict)
{
    if (!dict.isDictionary())
        return {};
    foundation::Array keys;
    // Walks the dictionary in its own order, and the keys come out as string Values, ready to be
    // passed back as a ValueKey.
    for (const auto& entry : dict.dictionary())
        keys.emplace_back(entry.first);
    return Value(std::move(keys));
}

// Logging dictionary setters ------------------------------------------------------------------
void setObjectCheck(Value& dict, const Value& object, ValueKey forKey)
{
    // A wrong receiver is skipped without a warning; only a nil key or a nil object is logged.
    if (!dict.isDictionary())
        return;
    // The key is checked before the object, so a call with both nil logs one warning, about the
    // key.
    if (forKey.isNil()) {
        foundation::logWarning(
            kLogTag, foundation::redactedDescription(dict) + " setObjectCheck: aKey 为 nil");
        return;
    }
    if (object.isAbsent()) {
        foundation::logWarning(
            kLogTag, foundation::redactedDescription(dict) + " setObjectCheck: anObject 为 nil");
        return;
    }
    // A key that is neither nil nor a string drops the object with no warning.
    if (forKey.isString())
        dict.mutableDictionary().set(std::string(forKey.text()), object);
}

void removeObjectForKeyCheck(Value& dict, ValueKey key)
{
    if (!dict.isDictionary())
        return;
    if (key.isNil()) {
        foundation::logWarning(kLogTag,
            foundation::redactedDescription(dict) + " removeObjectForKeyCheck: aKey 为 nil");
        return;
    }
    // As in setObjectCheck, a non-string key is ignored without a warning.
    if (key.isString())
        dict.mutableDictionary().remove(key.text());
}

namespace {
// The box overloads pick the number kind under which each C++ type is stored. The types of 8 and
// 16 bits all fit in an int, so they are stored as plain numbers and not as characters.
Value box(std::int8_t v)
{
    return Value(int(v));
}
Value box(std::uint8_t v)
{
    return Value(int(v));
}
Value box(std::int16_t v)
{
    return Value(int(v));
}
Value box(std::uint16_t v)
{
    return Value(int(v));
}
Value box(std::int32_t v)
{
    return Value(int(v));
}
// Kept unsigned so that large values survive: 4000000000 turned into a 32-bit int would become
// -294967296.
Value box(std::uint32_t v)
{
    return Value(unsigned(v));
}
// std::int64_t is long on some platforms and long long on others; the cast settles on one type for
// both.
Value box(std::int64_t v)
{
    return Value(static_cast<long long>(v));
}
Value box(std::uint64_t v)
{
    return Value(static_cast<unsigned long long>(v));
}
Value box(float v)
{
    return Value(v);
}
Value box(double v)
{
    return Value(v);
}
// Needed for the value to stay a boolean: without this overload a bool would be promoted to int
// and stored as the number 1 or 0.
Value box(bool v)
{
    return Value(v);
}
Value box(ValuePoint v)
{
    return valueWithPoint(v);
}
Value box(ValueSize v)
{
    return valueWithSize(v);
}
Value box(ValueRect v)
{
    return valueWithRect(v);
}
}  // namespace

// Each row defines one typed setter that boxes its value and hands it to setObjectCheck, so the
// receiver and key rules and the warnings live in one place.
#define ORBALT_DICT_SETTER(Name, Type)                                                             \
    void set##Name(Value& dict, Type value, ValueKey forKey)                                       \
    {                                                                                              \
        setObjectCheck(dict, box(value), forKey);                                                  \
    }
ORBALT_DICT_SETTER(Char, std::int8_t)
ORBALT_DICT_SETTER(UnsignedChar, std::uint8_t)
ORBALT_DICT_SETTER(Short, std::int16_t)
ORBALT_DICT_SETTER(UnsignedShort, std::uint16_t)
ORBALT_DICT_SETTER(Int, std::int32_t)
ORBALT_DICT_SETTER(UnsignedInt, std::uint32_t)
ORBALT_DICT_SETTER(Long, std::int64_t)
ORBALT_DICT_SETTER(UnsignedLong, std::uint64_t)
ORBALT_DICT_SETTER(LongLong, std::int64_t)
ORBALT_DICT_SETTER(UnsignedLongLong, std::uint64_t)
ORBALT_DICT_SETTER(Float, float)
ORBALT_DICT_SETTER(Double, double)
ORBALT_DICT_SETTER(Bool, bool)
ORBALT_DICT_SETTER(Integer, std::int64_t)
ORBALT_DICT_SETTER(UnsignedInteger, std::uint64_t)
ORBALT_DICT_SETTER(PointValue, ValuePoint)
ORBALT_DICT_SETTER(SizeValue, ValueSize)
ORBALT_DICT_SETTER(RectValue, ValueRect)
#undef ORBALT_DICT_SETTER

// Other array accessors -------------------------------------------------------------------------
Value safeObjectAtIndex(const Value& array, std::size_t index)
{
    return objectAtIndexCheck(array, index);
}

void safeAddObject(Value& array, const Value& object)
{
    // Does nothing, and logs nothing, for a wrong receiver or an absent object; addObjectCheck is
    // the variant that warns.
    if (array.isArray() && !object.isAbsent())
        array.mutableArray().push_back(object);
}

void safeInsertObject(Value& array, const Value& object, std::size_t atIndex)
{
    // The index must be checked before the iterator is formed, since moving past the end of an
    // array is undefined. With three elements, 0 to 3 are accepted and 3 appends.
    if (!array.isArray() || object.isAbsent() || atIndex > array.count())
        return;
    auto& a = array.mutableArray();
    a.insert(a.begin() + std::ptrdiff_t(atIndex), object);
}

Value anyObject(const Value& array)
{
    // Takes the first element only. An empty array gives absent, and so does an array that starts
    // with Null, even when later elements hold values.
    return objectAtIndexCheck(array, 0);
}

void addObjectCheck(Value& array, const Value& object)
{
    if (!array.isArray())
        return;
    if (object.isAbsent()) {
        foundation::logWarning(kLogTag, "NSArray addObject: anObject 为 nil");
        return;
    }
    array.mutableArray().push_back(object);
}

void addObjects(Value& array, std::initializer_list<Value> objects)
{
    for (const Value& object : objects) {
        // Stops before addObjectCheck sees the absent object, so the end of the list is not logged
        // as a mistake. From {a, absent, b} only a is added.
        if (object.isAbsent())
            return;
        addObjectCheck(array, object);
    }
}

void insertObjectCheck(Value& array, const Value& object, std::size_t atIndex)
{
    if (!array.isArray())
        return;
    if (object.isAbsent()) {
        foundation::logWarning(kLogTag, "insertObjectCheck:atIndex: anObject 为 nil");
        return;
    }
    // The object was checked first, so a call with both arguments bad logs only the nil object. An
    // index equal to the count is allowed here and appends.
    if (atIndex > array.count()) {
        foundation::logWarning(kLogTag, "insertObjectCheck:atIndex: index 越界");
        return;
    }
    auto& a = array.mutableArray();
    a.insert(a.begin() + std::ptrdiff_t(atIndex), object);
}

void replaceObjectCheckAtIndex(Value& array, std::size_t index, const Value& withObject)
{
    if (!array.isArray())
        return;
    if (withObject.isAbsent()) {
        foundation::logWarning(kLogTag, "replaceObjectCheckAtIndex:withObject: anObject 为 nil");
        return;
    }
    // Stricter than the insert test, because the element must already exist: with three elements,
    // 0 to 2 can be replaced while an insert also accepts 3.
    if (index >= array.count()) {
        foundation::logWarning(kLogTag, "replaceObjectCheckAtIndex:withObject: index 越界");
        return;
    }
    array.mutableArray()[index] = withObject;
}

// Each row defines three functions, for example addInt, insertInt and replaceIntAtIndex. All of
// them box the value and leave the checks and warnings to the matching ...Check function.
#define ORBALT_ARRAY_SETTERS(Name, Type)                                                           \
    void add##Name(Value& array, Type value)                                                       \
    {                                                                                              \
        addObjectCheck(array, box(value));                                                         \
    }                                                                                              \
    void insert##Name(Value& array, Type value, std::size_t atIndex)                               \
    {                                                                                              \
        insertObjectCheck(array, box(value), atIndex);                                             \
    }                                                                                              \
    void replace##Name##AtIndex(Value& array, std::size_t index, Type with##Name)                  \
    {                                                                                              \
        replaceObjectCheckAtIndex(array, index, box(with##Name));                                  \
    }
ORBALT_ARRAY_SETTERS(Char, std::int8_t)
ORBALT_ARRAY_SETTERS(UnsignedChar, std::uint8_t)
ORBALT_ARRAY_SETTERS(Short, std::int16_t)
ORBALT_ARRAY_SETTERS(UnsignedShort, std::uint16_t)
ORBALT_ARRAY_SETTERS(Int, std::int32_t)
ORBALT_ARRAY_SETTERS(UnsignedInt, std::uint32_t)
ORBALT_ARRAY_SETTERS(Long, std::int64_t)
ORBALT_ARRAY_SETTERS(UnsignedLong, std::uint64_t)
ORBALT_ARRAY_SETTERS(LongLong, std::int64_t)
ORBALT_ARRAY_SETTERS(UnsignedLongLong, std::uint64_t)
ORBALT_ARRAY_SETTERS(Float, float)
ORBALT_ARRAY_SETTERS(Double, double)
ORBALT_ARRAY_SETTERS(Bool, bool)
ORBALT_ARRAY_SETTERS(Integer, std::int64_t)
ORBALT_ARRAY_SETTERS(UnsignedInteger, std::uint64_t)
ORBALT_ARRAY_SETTERS(PointValue, ValuePoint)
ORBALT_ARRAY_SETTERS(SizeValue, ValueSize)
ORBALT_ARRAY_SETTERS(RectValue, ValueRect)
#undef ORBALT_ARRAY_SETTERS

bool isEmpty(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::String:
        return value.string().empty();
    case ValueKind::Array:
    case ValueKind::Dictionary:
        return value.count() == 0;
    default:
        // Every other kind lands here, including numbers and data, even data without bytes. A
        // false answer therefore does not prove that the value holds text or elements.
        return false;
    }
}
