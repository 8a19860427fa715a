// JSON reading through simdjson's DOM parser (validated tape, depth capped at Json::kMaxDepth,
// so the walk that builds Values recurses at most that deep) and a hand-written writer.
// Hot paths: server answers of tens of MB, so the tape is walked once, containers are sized
// before filling and strings are built straight from the unescaped tape text.
#include "platform/foundation/Json.h"

#include "platform/foundation/TextUnits.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace foundation {

namespace {

namespace dom = simdjson::dom;

// A parser keeps its buffers between calls (allocating them costs more than parsing a large
// answer); past this capacity they are released so a one-off 100 MB answer does not pin memory
// for the life of the thread.
constexpr std::size_t kKeepParserBelowBytes = 32u * 1024 * 1024;

}  // namespace

// A friend of Dictionary, for its bulk fill.
struct JsonReader {
    static Value convert(simdjson::dom::element e);
};

Value JsonReader::convert(simdjson::dom::element e)
{
    switch (e.type()) {
    case dom::element_type::ARRAY: {
        dom::array a = e.get_array().value_unsafe();
        Array out;
        out.reserve(a.size());
        for (dom::element child : a)
            out.push_back(convert(child));
        return Value(std::move(out));
    }
    case dom::element_type::OBJECT: {
        dom::object o = e.get_object().value_unsafe();
        Dictionary out;
        out.reserve(o.size());
        for (dom::key_value_pair field : o)
            out.appendUnchecked(std::string(field.key), convert(field.value));
        out.finishBulk();
        return Value(std::move(out));
    }
    case dom::element_type::INT64:
        return Value(static_cast<long long>(e.get_int64().value_unsafe()));
    case dom::element_type::UINT64:
        return Value(static_cast<unsigned long long>(e.get_uint64().value_unsafe()));
    case dom::element_type::DOUBLE:
        return Value(e.get_double().value_unsafe());
    case dom::element_type::STRING:
        return Value(e.get_string().value_unsafe());
    case dom::element_type::BOOL:
        return Value(e.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE:
        return Value::null();
    }
    return Value();
}

namespace {

// Calls `visit` with each number token outside strings, in text order. A token is the run of
// number characters from a '-' or a digit; it may be malformed, which the parser reports.
template <typename Visit> void forEachNumber(std::string_view text, Visit&& visit)
{
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, a quote included
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        std::size_t start = i++;
        for (; i < text.size(); ++i) {
            char t = text[i];
            bool numeric = (t >= '0' && t <= '9') || t == '.' || t == 'e' || t == 'E' || t == '+'
                || t == '-';
            if (!numeric)
                break;
        }
        visit(start, text.substr(start, i - start));
    }
}

bool isIntegerToken(std::string_view token)
{
    return token.find_first_of(".eE+") == std::string_view::npos
        && token.find('-', 1) == std::string_view::npos;
}

// Whether an integer token lies within int64 (negative) or uint64 (positive). Leading zeros,
// which JSON forbids, count as digits: such a token is refused by the parser anyway.
bool fitsSixtyFourBits(std::string_view token)
{
    bool negative = !token.empty() && token.front() == '-';
    std::string_view digits = negative ? token.substr(1) : token;
    std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

// simdjson refuses integers beyond 64 bits; JSON allows them and servers send them (long ids),
// so on a number error the text is read again with those integers, and only those, turned into
// fractions, which read as the nearest double. Every integer that fits int64 or uint64 is left as
// it is and stays exact. Answers nullopt when there is nothing to widen.
std::optional<std::string> widenBigIntegers(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    forEachNumber(text, [&](std::size_t start, std::string_view token) {
        if (!isIntegerToken(token) || fitsSixtyFourBits(token))
            return;
        if (out.empty())
            out.reserve(text.size() + 16);
        std::size_t end = start + token.size();
        out.append(text.substr(copied, end - copied));
        out += ".0";
        copied = end;
    });
    if (copied == 0)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

// Whether a number token is well formed but too large in magnitude for a double (1e400): the
// one number error that widening cannot mend, worth its own reason. Underflow (1e-400) is not
// this: it reads as zero.
bool isBeyondDoubleRange(std::string_view token)
{
    double ignored = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), ignored);
    if (ec != std::errc::result_out_of_range || end != token.data() + token.size())
        return false;
    // Out of range is overflow or underflow; the power of ten of the leading digit tells which.
    std::size_t exponentAt = token.find_first_of("eE");
    std::string_view mantissa = token.substr(0, exponentAt);
    if (!mantissa.empty() && mantissa.front() == '-')
        mantissa.remove_prefix(1);
    std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::size_t firstDigit = mantissa.find_first_not_of("0.");
    if (firstDigit == std::string_view::npos)
        return false;  // zero
    long long power = firstDigit < point ? static_cast<long long>(point - firstDigit - 1)
                                         : -static_cast<long long>(firstDigit - point);
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = token.substr(exponentAt + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        // Saturated far beyond any digit count a text within kMaxInputBytes can have, so the
        // sum below cannot overflow and only its sign matters.
        constexpr long long kExponentCap = 1LL << 40;
        long long exponent = 0;
        auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (parsed.ec == std::errc::result_out_of_range || exponent > kExponentCap)
            exponent = kExponentCap;
        power += negative ? -exponent : exponent;
    }
    return power >= 0;
}

bool hasNumberBeyondDoubleRange(std::string_view text)
{
    bool found = false;
    forEachNumber(text,
        [&](std::size_t, std::string_view token) { found = found || isBeyondDoubleRange(token); });
    return found;
}

void setError(std::string* error, std::string_view message)
{
    if (error != nullptr)
        *error = message;
}

}  // namespace

namespace {

// The parser and a padded copy of the input (simdjson reads up to SIMDJSON_PADDING bytes past
// the end), kept per thread: fresh buffers for a 20 MB answer cost more page faults than the
// parse itself.
struct ParserState {
    dom::parser parser;
    bool allocated = false;
    std::unique_ptr<char[]> padded;
    std::size_t paddedCapacity = 0;

    simdjson::error_code parse(std::string_view text, dom::element& root)
    {
        if (!allocated || parser.capacity() < text.size()) {
            if (parser.allocate(std::max<std::size_t>(text.size(), 4096), Json::kMaxDepth)
                != simdjson::SUCCESS)
                return simdjson::MEMALLOC;
            allocated = true;
        }
        std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (paddedCapacity < needed) {
            padded.reset(new (std::nothrow) char[needed]);
            paddedCapacity = padded ? needed : 0;
            if (!padded)
                return simdjson::MEMALLOC;
        }
        std::memcpy(padded.get(), text.data(), text.size());
        std::memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return parser.parse(padded.get(), text.size(), false).get(root);
    }

    void trim()
    {
        if (parser.capacity() > kKeepParserBelowBytes) {
            parser = dom::parser();
            allocated = false;
        }
        if (paddedCapacity > kKeepParserBelowBytes) {
            padded.reset();
            paddedCapacity = 0;
        }
    }
};

}  // namespace

namespace {

ParserState& parserState()
{
    thread_local ParserState state;
    return state;
}

// Parses `text` as parse() does (integers beyond 64 bits widened to doubles).
simdjson::error_code parseTape(ParserState& state, std::string_view text, dom::element& root)
{
    auto status = state.parse(text, root);
    if (status == simdjson::NUMBER_ERROR) {
        if (auto widened = widenBigIntegers(text))
            status = state.parse(*widened, root);
    }
    return status;
}

}  // namespace

Value Json::parse(std::string_view text, std::string* error)
{
    if (text.size() > kMaxInputBytes) {
        setError(error, "JSON text exceeds the size limit");
        return Value();
    }
    ParserState& state = parserState();
    Value result;
    dom::element root;
    auto status = parseTape(state, text, root);
    if (status == simdjson::SUCCESS)
        result = JsonReader::convert(root);
    else if (status == simdjson::NUMBER_ERROR && hasNumberBeyondDoubleRange(text))
        setError(error, "a number is beyond the range of a double");
    else
        setError(error, simdjson::error_message(status));
    state.trim();
    return result;
}

std::optional<std::vector<std::string>> Json::parseStringList(std::string_view text)
{
    if (text.size() > kMaxInputBytes)
        return std::nullopt;
    ParserState& state = parserState();
    std::optional<std::vector<std::string>> result;
    dom::element root;
    if (parseTape(state, text, root) == simdjson::SUCCESS && root.is_array()) {
        dom::array list = root.get_array().value_unsafe();
        result.emplace();
        result->reserve(list.size());
        for (dom::element entry : list) {
            if (entry.is_string())
                result->emplace_back(entry.get_string().value_unsafe());
        }
    }
    state.trim();
    return result;
}

bool Json::parseFields(std::string_view text, std::initializer_list<Field> fields)
{
    if (text.size() > kMaxInputBytes)
        return false;
    ParserState& state = parserState();
    dom::element root;
    bool ok = parseTape(state, text, root) == simdjson::SUCCESS && root.is_object();
    if (ok) {
        // Named first: value_unsafe() answers a reference into the result it is called on.
        dom::object members = root.get_object().value_unsafe();
        for (dom::key_value_pair member : members) {
            for (const Field& field : fields) {
                if (field.key == member.key)
                    *field.out = JsonReader::convert(member.value);
            }
        }
    }
    state.trim();
    return ok;
}

// Writing ---------------------------------------------------------------------------------

namespace {

class Writer {
public:
    explicit Writer(bool pretty)
        : pretty_(pretty)
    {
        out_.reserve(256);
    }

    bool write(const Value& v, std::size_t depth);
    std::string take() { return std::move(out_); }

private:
    void newline(std::size_t depth)
    {
        out_ += '\n';
        out_.append(depth * 2, ' ');
    }
    bool number(const Value& v);
    void string(std::string_view s);

    bool pretty_;
    std::string out_;
};

bool Writer::number(const Value& v)
{
    char buf[64];
    std::to_chars_result r {};
    switch (v.kind()) {
    case ValueKind::Bool:
        out_ += v.boolValue() ? "true" : "false";
        return true;
    case ValueKind::Int32:
    case ValueKind::Int64:
        r = std::to_chars(buf, buf + sizeof buf, v.longLongValue());
        break;
    case ValueKind::UInt32:
    case ValueKind::UInt64:
        r = std::to_chars(buf, buf + sizeof buf, v.unsignedLongLongValue());
        break;
    case ValueKind::Float: {
        float f = v.floatValue();
        if (!std::isfinite(f))
            return false;
        r = std::to_chars(buf, buf + sizeof buf, f);
        break;
    }
    default: {
        double d = v.doubleValue();
        if (!std::isfinite(d))
            return false;
        r = std::to_chars(buf, buf + sizeof buf, d);
        // Large whole doubles print as bare digits, which read back as integers of a different
        // exact value; the exponent form keeps them doubles.
        if (std::fabs(d) >= 0x1p53
            && std::find_if(buf, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr)
            r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
        break;
    }
    }
    out_.append(buf, r.ptr);
    return true;
}

void Writer::string(std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string sanitized;
    if (!simdjson::validate_utf8(s.data(), s.size())) {
        sanitized = sanitizedUtf8(s);
        s = sanitized;
    }
    out_ += '"';
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out_.append(s.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\f':
            out_ += "\\f";
            break;
        default:
            out_ += "\\u00";
            out_ += kHex[c >> 4];
            out_ += kHex[c & 15];
        }
    }
    out_.append(s.data() + runStart, s.size() - runStart);
    out_ += '"';
}

bool Writer::write(const Value& v, std::size_t depth)
{
    switch (v.kind()) {
    case ValueKind::Null:
        out_ += "null";
        return true;
    case ValueKind::String:
        string(v.string());
        return true;
    case ValueKind::Array: {
        if (depth >= Json::kMaxDepth)
            return false;
        const Array& a = v.array();
        if (a.empty()) {
            out_ += "[]";
            return true;
        }
        out_ += '[';
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i > 0)
                out_ += ',';
            if (pretty_)
                newline(depth + 1);
            if (!write(a[i], depth + 1))
                return false;
        }
        if (pretty_)
            newline(depth);
        out_ += ']';
        return true;
    }
    case ValueKind::Dictionary: {
        if (depth >= Json::kMaxDepth)
            return false;
        const Dictionary& d = v.dictionary();
        if (d.empty()) {
            out_ += "{}";
            return true;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, value] : d) {
            if (!first)
                out_ += ',';
            first = false;
            if (pretty_)
                newline(depth + 1);
            string(key);
            out_ += pretty_ ? " : " : ":";
            if (!write(value, depth + 1))
                return false;
        }
        if (pretty_)
            newline(depth);
        out_ += '}';
        return true;
    }
    default:
        if (v.isNumber())
            return number(v);
        return false;  // absent, data, date, object
    }
}

}  // namespace

std::optional<std::string> Json::write(const Value& value, bool pretty)
{
    Writer writer(pretty);
    if (!writer.write(value, 0))
        return std::nullopt;
    return writer.take();
}

}  // namespace foundation
