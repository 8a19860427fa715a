// The one dynamic value of the app, shaped like the platform containers the app was written
// against: absent (nil) and Null differ, numbers keep their stored kind, strings are UTF-8 in
// memory but count UTF-16 units for lengths and ranges, dictionaries keep insertion order, and
// data, dates and object references are values too. Every accessor is defined on every kind and
// answers its empty default instead of failing. Copies are cheap: containers are shared and
// copied on write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

class Value;
class Dictionary;
using Array = std::vector<Value>;
using Data = std::vector<std::uint8_t>;

// A moment as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// Base of every model that can travel inside a Value (object references). Models declared in
// the ModelRegistry derive from it.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    // The registered class name ("JTContacter"); empty for unregistered objects.
    [[nodiscard]] virtual std::string className() const { return {}; }
    // Identity by default; models may compare fields.
    [[nodiscard]] virtual bool isEqual(const Object& other) const { return this == &other; }
};

enum class ValueKind : std::uint8_t {
    Absent,  // nil: no value at all
    Null,  // the JSON null value
    Bool,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    String,
    Data,
    Date,
    Array,
    Dictionary,
    Object,
};

class Value {
public:
    // Construction -------------------------------------------------------------------------
    Value() noexcept;  // absent
    Value(std::nullptr_t) noexcept;  // absent too: nullptr reads as nil, not Null
    static Value null();
    Value(bool v);
    Value(int v);
    Value(unsigned v);
    Value(long v);
    Value(unsigned long v);
    Value(long long v);
    Value(unsigned long long v);
    Value(float v);
    Value(double v);
    Value(const char* v);  // nullptr gives absent
    Value(std::string v);
    Value(std::string_view v);
    Value(Data v);
    Value(Date v);
    Value(Array v);
    Value(Dictionary v);
    Value(std::shared_ptr<Object> v);  // nullptr gives absent
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> v)
        : Value(std::static_pointer_cast<Object>(std::move(v)))
    {
    }

    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    // Scalars (every kind before String) own nothing: their destruction stays inline.
    ~Value()
    {
        if (kind_ >= ValueKind::String)
            release();
    }

    // Kind ---------------------------------------------------------------------------------
    [[nodiscard]] ValueKind kind() const noexcept;
    [[nodiscard]] bool isAbsent() const noexcept { return kind() == ValueKind::Absent; }
    [[nodiscard]] bool isNull() const noexcept { return kind() == ValueKind::Null; }
    // Absent or Null.
    [[nodiscard]] bool isNil() const noexcept { return isAbsent() || isNull(); }
    [[nodiscard]] bool isNumber() const noexcept;  // Bool counts as a number, as on the platform
    [[nodiscard]] bool isBool() const noexcept { return kind() == ValueKind::Bool; }
    [[nodiscard]] bool isIntegral() const noexcept;  // Bool, Int32, UInt32, Int64, UInt64
    [[nodiscard]] bool isString() const noexcept { return kind() == ValueKind::String; }
    [[nodiscard]] bool isData() const noexcept { return kind() == ValueKind::Data; }
    [[nodiscard]] bool isDate() const noexcept { return kind() == ValueKind::Date; }
    [[nodiscard]] bool isArray() const noexcept { return kind() == ValueKind::Array; }
    [[nodiscard]] bool isDictionary() const noexcept { return kind() == ValueKind::Dictionary; }
    [[nodiscard]] bool isObject() const noexcept { return kind() == ValueKind::Object; }
    explicit operator bool() const noexcept { return !isAbsent(); }

    // Scalars: numbers convert between kinds (C casts, truncating doubles toward zero, out of
    // range saturating); strings parse as the platform's text-to-number does (leading blanks,
    // a leading number, else 0); everything else answers 0 / false.
    [[nodiscard]] bool boolValue() const noexcept;
    [[nodiscard]] std::int32_t intValue() const noexcept;
    [[nodiscard]] std::int64_t longLongValue() const noexcept;
    [[nodiscard]] std::uint64_t unsignedLongLongValue() const noexcept;
    [[nodiscard]] float floatValue() const noexcept;
    [[nodiscard]] double doubleValue() const noexcept;

    // The string if this is a String; "" otherwise.
    [[nodiscard]] const std::string& string() const noexcept;
    // The text description the platform would print: numbers as text ("1", "1.5", bools as
    // "1"/"0"), strings as they are, absent as "(null)", Null as "<null>".
    [[nodiscard]] std::string description() const;
    // UTF-16 length of a String (0 for other kinds).
    [[nodiscard]] std::size_t length() const noexcept;

    [[nodiscard]] const Data& data() const noexcept;  // empty unless Data
    [[nodiscard]] Date date() const noexcept;  // 1970 unless Date

    // Containers: the contents if this is that kind; an empty container otherwise.
    [[nodiscard]] const Array& array() const noexcept;
    [[nodiscard]] const Dictionary& dictionary() const noexcept;
    // Mutable access: turns an absent value into an empty container of that kind first; any
    // other kind is replaced. Copies the shared storage if another Value shares it.
    Array& mutableArray();
    Dictionary& mutableDictionary();

    // Object references: the object if this is Object; nullptr otherwise.
    [[nodiscard]] const std::shared_ptr<Object>& object() const noexcept;
    template <class T> [[nodiscard]] std::shared_ptr<T> objectAs() const
    {
        return std::dynamic_pointer_cast<T>(object());
    }

    // Dictionary and array shortcuts: absent for a missing key, an out-of-range index or a
    // value of another kind.
    [[nodiscard]] const Value& operator[](std::string_view key) const noexcept;
    [[nodiscard]] const Value& operator[](std::size_t index) const noexcept;
    [[nodiscard]] std::size_t count() const noexcept;  // elements of Array/Dictionary, else 0

    // Equality as the platform's isEqual: numbers compare by value across kinds (1 == 1.0 ==
    // true), strings by content, containers element-wise (dictionaries ignore order), objects
    // by Object::isEqual. Absent equals only absent; Null only Null.
    friend bool operator==(const Value& a, const Value& b) noexcept;
    friend bool operator!=(const Value& a, const Value& b) noexcept { return !(a == b); }

    // Shared static absent value for references to "nothing".
    static const Value& absent() noexcept;

private:
    struct Storage;  // refcount header of every heap kind
    template <class T> struct Box;  // Storage plus the payload of one kind
    void release() noexcept;
    static void destroyTree(ValueKind kind, Storage* storage) noexcept;  // containers

    ValueKind kind_ = ValueKind::Absent;
    union {
        bool b_;
        std::int64_t i_;
        std::uint64_t u_;
        double d_;
        Storage* p_;  // refcounted heap storage for strings, data, containers and objects
    };
};

// An insertion-ordered dictionary from UTF-8 keys to values. Setting an existing key keeps its
// place; removing a key closes the gap. Setting an absent value removes the key.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    // A dictionary of `entries` in their order; a repeated key keeps its first place and its
    // last value, and absent values are left out. Faster than set() per entry.
    [[nodiscard]] static Dictionary fromEntries(std::vector<Entry> entries);

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    // Absent for a missing key.
    [[nodiscard]] const Value& get(std::string_view key) const noexcept;
    [[nodiscard]] const Value& operator[](std::string_view key) const noexcept { return get(key); }
    [[nodiscard]] bool contains(std::string_view key) const noexcept;
    // The stored value for in-place changes; nullptr for a missing key. Use remove() rather
    // than assigning absent through it, which would leave an absent entry behind.
    [[nodiscard]] Value* find(std::string_view key) noexcept;
    [[nodiscard]] const Value* find(std::string_view key) const noexcept;
    void set(std::string key, Value value);
    void remove(std::string_view key);
    void clear();
    void reserve(std::size_t n)
    {
        entries_.reserve(n);
        hashes_.reserve(n);
    }

    // Keys and values in insertion order.
    [[nodiscard]] std::vector<std::string> keys() const;
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] auto end() const noexcept { return entries_.end(); }

    friend bool operator==(const Dictionary& a, const Dictionary& b) noexcept;

private:
    friend class Value;  // destroys deep trees without recursion
    friend struct JsonReader;  // fills dictionaries in bulk

    // Appends without looking for the key; finishBulk() then resolves repeated keys (first
    // place, last value) and builds the index. Only for a dictionary being filled from scratch.
    void appendUnchecked(std::string key, Value value);
    void finishBulk();

    static constexpr std::size_t kIndexThreshold = 32;

    [[nodiscard]] std::ptrdiff_t indexOf(std::string_view key, std::uint32_t hash) const noexcept;
    void rebuildIndex();
    void insertIntoIndex(std::uint32_t hash, std::uint32_t position);

    std::vector<Entry> entries_;
    // One hash per entry, in entry order: small dictionaries scan these instead of the keys.
    std::vector<std::uint32_t> hashes_;
    // Open-addressing table of entry positions + 1 (0 = free), kept up to date eagerly once the
    // dictionary reaches kIndexThreshold keys so that reads never mutate shared state.
    std::vector<std::uint32_t> table_;
};

}  // namespace foundation
