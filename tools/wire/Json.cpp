// JSON reading goes through simdjson's DOM parser, then is copied into wire::Json so callers
// can edit and keep values; writing is our own (compact or two-space pretty).
#include "tools/wire/Json.h"

#include <simdjson.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace wire {
namespace {

// Parsing checks the whole text with simdjson and then deep-copies its element tree into Json
// values, so a result outlives the parser. Each value carries a kind tag beside its storage
// fields, and every accessor tests that tag before it reads. A mismatch answers with zero or with
// one of the shared constants here, which lets chained look-ups run through absent data without
// checks. Writing walks the same tree recursively and appends to one string.
const Json kNull;
const std::string kEmptyString;
const Json::Array kEmptyArray;
const Json::Object kEmptyObject;

// Copies one element and, by recursion, everything below it. Strings are copied too, because
// simdjson's views point into memory the parser owns. Repeated keys in an object are all kept, in
// text order.
Json convert(simdjson::dom::element e)
{
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::ARRAY: {
        Json::Array a;
        for (auto child : e.get_array())
            a.push_back(convert(child));
        return Json(std::move(a));
    }
    case T::OBJECT: {
        Json::Object o;
        for (auto field : e.get_object())
            o.emplace_back(std::string(field.key), convert(field.value));
        return Json(std::move(o));
    }
    case T::INT64:
        return Json(static_cast<long long>(int64_t(e)));
    case T::UINT64: {
        // Integers are stored signed, so a value above INT64_MAX becomes the nearest double:
        // 9223372036854775808 is kept as 2^63, but larger ones may lose their low digits.
        uint64_t u = uint64_t(e);
        if (u > uint64_t(INT64_MAX))
            return Json(double(u));
        return Json(static_cast<long long>(u));
    }
    case T::DOUBLE:
        return Json(double(e));
    case T::STRING:
        return Json(std::string_view(e));
    case T::BOOL:
        return Json(bool(e));
    case T::NULL_VALUE:
        return Json();
    }
    return Json();
}

// Starts a new line at the given depth, two spaces a level: depth 2 gives a line break and four
// spaces.
void indent(std::string& out, int depth)
{
    out += '\n';
    out.append(size_t(depth) * 2, ' ');
}

}  // namespace

std::optional<Json> Json::parse(std::string_view text)
{
    // The parser owns the memory behind root, so it must stay alive until convert() has copied the
    // tree.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return convert(root);
}

// Only bools and numbers can be true; text, even "true", reads as false.
bool Json::asBool() const
{
    if (kind_ == Kind::Bool || kind_ == Kind::Int)
        return int_ != 0;
    if (kind_ == Kind::Double)
        return double_ != 0;
    return false;
}

// Doubles lose their fraction toward zero, so -2.7 gives -2; infinities and NaN give 0, as do
// null, arrays and objects.
int64_t Json::asInt() const
{
    switch (kind_) {
    case Kind::Bool:
    case Kind::Int:
        return int_;
    case Kind::Double:
        return std::isfinite(double_) ? int64_t(double_) : 0;
    case Kind::String: {
        // Ids travel as text or as numbers; both read as the same integer.
        long long v = 0;
        // sscanf skips leading blanks and stops at the first character that is no digit, so "42"
        // and "42x" both give 42, while "x42" gives 0.
        if (std::sscanf(string_.c_str(), "%lld", &v) == 1)
            return v;
        return 0;
    }
    default:
        return 0;
    }
}

// Everything but a double goes through asInt(), so true reads as 1.0 and the text "12" as 12.0.
double Json::asDouble() const
{
    if (kind_ == Kind::Double)
        return double_;
    return double(asInt());
}

// The reference is to this value's own text or to a shared constant, so it must not be held after
// this value changes or dies.
const std::string& Json::asString() const
{
    return kind_ == Kind::String ? string_ : kEmptyString;
}
const Json::Array& Json::items() const
{
    return kind_ == Kind::Array ? array_ : kEmptyArray;
}
const Json::Object& Json::members() const
{
    return kind_ == Kind::Object ? object_ : kEmptyObject;
}

size_t Json::size() const
{
    if (kind_ == Kind::Array)
        return array_.size();
    if (kind_ == Kind::Object)
        return object_.size();
    return 0;
}

// Scans in order and returns the first match, so with repeated keys the earliest wins. The pointer
// leads into object_, and a later set() that adds a key may move the members and leave it
// dangling.
const Json* Json::find(std::string_view key) const
{
    if (kind_ != Kind::Object)
        return nullptr;
    for (const auto& [k, v] : object_)
        if (k == key)
            return &v;
    return nullptr;
}

const Json& Json::operator[](std::string_view key) const
{
    const Json* v = find(key);
    return v ? *v : kNull;
}

// An index past the end answers null, like a value that is no array.
const Json& Json::operator[](size_t index) const
{
    return kind_ == Kind::Array && index < array_.size() ? array_[index] : kNull;
}

// Takes the value by copy or move, so a value can be set inside itself: the argument is complete
// before this object changes. Returns *this for chaining.
Json& Json::set(std::string_view key, Json value)
{
    // Any other kind is replaced by an empty object here, and its old content is dropped.
    if (kind_ != Kind::Object) {
        *this = object();
    }
    for (auto& [k, v] : object_) {
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    }
    object_.emplace_back(std::string(key), std::move(value));
    return *this;
}

Json& Json::push(Json value)
{
    if (kind_ != Kind::Array)
        *this = array();
    array_.push_back(std::move(value));
    return *this;
}

// Other bytes pass through unchanged, so UTF-8 text stays UTF-8. The loop variable is unsigned
// because bytes from 0x80 up could otherwise be negative and be taken for control characters.
void appendEscaped(std::string& out, std::string_view s)
{
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
}

// Appends to out without clearing it, so nested values share one buffer. depth matters only for
// pretty text and is the level of the closing bracket; children sit one level deeper.
void Json::write(std::string& out, bool pretty, int depth) const
{
    switch (kind_) {
    case Kind::Null:
        out += "null";
        break;
    case Kind::Bool:
        out += int_ ? "true" : "false";
        break;
    case Kind::Int:
        out += std::to_string(int_);
        break;
    case Kind::Double: {
        // JSON has no form for infinities and NaN.
        if (!std::isfinite(double_)) {
            out += "null";
            break;
        }
        // The shortest text that reads back as the same double, kept a double: "1" or "-0"
        // would read back as integers, so a text with neither "." nor an exponent gets ".0".
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, double_);
        assert(ec == std::errc() && "32 bytes hold any double's shortest form");
        // to_chars writes no terminator, so the length has to come from end.
        std::string_view text(buf, static_cast<size_t>(end - buf));
        out += text;
        if (text.find_first_of(".e") == std::string_view::npos)
            out += ".0";
        break;
    }
    case Kind::String:
        out += '"';
        appendEscaped(out, string_);
        out += '"';
        break;
    case Kind::Array:
        out += '[';
        for (size_t i = 0; i < array_.size(); ++i) {
            if (i)
                out += ',';
            if (pretty)
                indent(out, depth + 1);
            array_[i].write(out, pretty, depth + 1);
        }
        // An empty array skips the line break and stays "[]" even in pretty text.
        if (pretty && !array_.empty())
            indent(out, depth);
        out += ']';
        break;
    case Kind::Object:
        out += '{';
        for (size_t i = 0; i < object_.size(); ++i) {
            if (i)
                out += ',';
            if (pretty)
                indent(out, depth + 1);
            out += '"';
            appendEscaped(out, object_[i].first);
            out += pretty ? "\": " : "\":";
            object_[i].second.write(out, pretty, depth + 1);
        }
        if (pretty && !object_.empty())
            indent(out, depth);
        out += '}';
        break;
    }
}

std::string Json::dump(bool pretty) const
{
    std::string out;
    write(out, pretty, 0);
    return out;
}

// Numbers compare by value across kinds, so 1 equals 1.0, but true does not equal 1. Two integers
// are compared as integers, since above 2^53 different ones can round to the same double. NaN
// equals nothing, itself included.
bool operator==(const Json& a, const Json& b)
{
    if (a.isNumber() && b.isNumber()) {
        if (a.kind_ == Json::Kind::Int && b.kind_ == Json::Kind::Int)
            return a.int_ == b.int_;
        return a.asDouble() == b.asDouble();
    }
    if (a.kind_ != b.kind_)
        return false;
    switch (a.kind_) {
    case Json::Kind::Null:
        return true;
    case Json::Kind::Bool:
        return a.int_ == b.int_;
    case Json::Kind::String:
        return a.string_ == b.string_;
    case Json::Kind::Array:
        return a.array_ == b.array_;
    case Json::Kind::Object:
        // Members are compared in order, so {"a":1,"b":2} differs from {"b":2,"a":1}.
        return a.object_ == b.object_;
    default:
        return false;
    }
}

}  // namespace wire
