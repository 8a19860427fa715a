// A small JSON value for the wire tools and the stand-in servers: parse (simdjson underneath),
// build, and write compact or pretty text. Objects keep insertion order, like the answers the
// real servers give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

class Json {
public:
    enum class Kind { Null, Bool, Int, Double, String, Array, Object };
    using Array = std::vector<Json>;
    using Member = std::pair<std::string, Json>;
    using Object = std::vector<Member>;

    Json() = default;
    Json(std::nullptr_t) { }
    Json(bool b)
        : kind_(Kind::Bool)
        , int_(b ? 1 : 0)
    {
    }
    Json(int i)
        : kind_(Kind::Int)
        , int_(i)
    {
    }
    Json(long i)
        : kind_(Kind::Int)
        , int_(i)
    {
    }
    Json(long long i)
        : kind_(Kind::Int)
        , int_(i)
    {
    }
    Json(double d)
        : kind_(Kind::Double)
        , double_(d)
    {
    }
    Json(const char* s)
        : kind_(Kind::String)
        , string_(s)
    {
    }
    Json(std::string s)
        : kind_(Kind::String)
        , string_(std::move(s))
    {
    }
    Json(std::string_view s)
        : kind_(Kind::String)
        , string_(s)
    {
    }
    Json(Array a)
        : kind_(Kind::Array)
        , array_(std::move(a))
    {
    }
    Json(Object o)
        : kind_(Kind::Object)
        , object_(std::move(o))
    {
    }

    [[nodiscard]] static Json array() { return Json(Array {}); }
    [[nodiscard]] static Json object() { return Json(Object {}); }

    // Parses one JSON text (a bare top-level value is accepted); nullopt when it is not JSON.
    [[nodiscard]] static std::optional<Json> parse(std::string_view text);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool isNull() const { return kind_ == Kind::Null; }
    [[nodiscard]] bool isBool() const { return kind_ == Kind::Bool; }
    [[nodiscard]] bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
    [[nodiscard]] bool isString() const { return kind_ == Kind::String; }
    [[nodiscard]] bool isArray() const { return kind_ == Kind::Array; }
    [[nodiscard]] bool isObject() const { return kind_ == Kind::Object; }

    // Accessors answer an empty default for the wrong kind instead of failing.
    [[nodiscard]] bool asBool() const;
    [[nodiscard]] int64_t asInt() const;
    [[nodiscard]] double asDouble() const;
    [[nodiscard]] const std::string& asString() const;
    [[nodiscard]] const Array& items() const;
    [[nodiscard]] const Object& members() const;
    [[nodiscard]] size_t size() const;

    // Object look-up: nullptr when absent or when this is no object.
    [[nodiscard]] const Json* find(std::string_view key) const;
    // Object look-up that answers a null value when absent.
    [[nodiscard]] const Json& operator[](std::string_view key) const;
    [[nodiscard]] const Json& operator[](size_t index) const;

    // Sets (replacing an existing key in place) on an object; turns a null value into one.
    Json& set(std::string_view key, Json value);
    // Appends to an array; turns a null value into one.
    Json& push(Json value);

    // Doubles are written in the shortest text that reads back as the same double, with ".0"
    // when that text would read as an integer ("1.0", "-0.0"); infinities and NaN, which JSON
    // cannot hold, as null.
    [[nodiscard]] std::string dump(bool pretty = false) const;

    friend bool operator==(const Json& a, const Json& b);

private:
    void write(std::string& out, bool pretty, int depth) const;

    Kind kind_ = Kind::Null;
    int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    Array array_;
    Object object_;
};

// Escapes `s` as the body of a JSON string (without the quotes).
void appendEscaped(std::string& out, std::string_view s);

}  // namespace wire
