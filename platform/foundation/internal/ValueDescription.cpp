// Value::description(): the console text of a value, as the platform prints it. Containers nest
// at most kMaxDescriptionDepth levels in the text, so printing a deep value cannot exhaust the
// stack.
#include "platform/foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace foundation {

namespace {

constexpr int kMaxDescriptionDepth = 128;

// Handles the kinds describe() sends to its default branch. The 64-byte buffer holds the longest
// text these to_chars calls can write, so r.ec goes unchecked.
void appendNumber(std::string& out, const Value& v)
{
    char buf[64];
    std::to_chars_result r {};
    switch (v.kind()) {
    case ValueKind::Bool:
        out += v.boolValue() ? '1' : '0';
        return;
    case ValueKind::Int32:
    case ValueKind::Int64:
        r = std::to_chars(buf, buf + sizeof buf, v.longLongValue());
        break;
    // Unsigned kinds are read apart from the signed ones: a UInt64 above 2^63 - 1 would print as
    // negative through longLongValue().
    case ValueKind::UInt32:
    case ValueKind::UInt64:
        r = std::to_chars(buf, buf + sizeof buf, v.unsignedLongLongValue());
        break;
    // Formatting at float precision gives the shortest text that reads back as that float: 0.1f
    // prints 0.1, where its double would print 0.10000000149011612.
    case ValueKind::Float:
        r = std::to_chars(buf, buf + sizeof buf, v.floatValue());
        break;
    default:
        r = std::to_chars(buf, buf + sizeof buf, v.doubleValue());
        break;
    }
    out.append(buf, r.ptr);
}

// Container members print bare when they are plain words, quoted otherwise.
void appendQuotedIfNeeded(std::string& out, std::string_view s)
{
    // An empty string counts as not plain, so it shows as "" and not as a gap. Bytes from 0x80 up
    // are plain, which leaves UTF-8 letters unquoted; a space or a hyphen brings quotes.
    bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
    });
    if (plain) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

// Appends to one shared string while recursing. `nested` matters only to strings: a top-level one
// prints raw, a member goes through the quoting rule.
void describe(std::string& out, const Value& v, int depth, bool nested)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (v.kind()) {
    case ValueKind::Absent:
        out += "(null)";
        return;
    case ValueKind::Null:
        out += "<null>";
        return;
    case ValueKind::String:
        if (nested)
            appendQuotedIfNeeded(out, v.string());
        else
            out += v.string();
        return;
    case ValueKind::Data: {
        const Data& d = v.data();
        out += "{length = " + std::to_string(d.size()) + ", bytes = 0x";
        for (std::uint8_t byte : d) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        out += '}';
        return;
    }
    case ValueKind::Date: {
        // Rounds down, so half a second before 1970 becomes -1 and prints 23:59:59, not midnight.
        double s = std::floor(v.date().secondsSince1970);
        // Casting a double that time_t cannot hold is undefined. NaN fails this comparison too, so
        // such dates print as the epoch.
        std::time_t t = std::fabs(s) < 1e15 ? static_cast<std::time_t>(s) : 0;
        std::tm tm {};
        gmtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
        out += buf;
        return;
    }
    case ValueKind::Object: {
        std::string name = v.object()->className();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(v.object().get()));
        out += '<' + (name.empty() ? std::string("Object") : name) + ": " + buf + '>';
        return;
    }
    case ValueKind::Array:
    case ValueKind::Dictionary: {
        bool isArray = v.isArray();
        // Checked before any member is visited, which bounds the recursion; an empty container at
        // this depth is shortened as well.
        if (depth >= kMaxDescriptionDepth) {
            out += isArray ? "(...)" : "{...}";
            return;
        }
        // Members sit one level deeper than their brackets: at depth 1 they get 8 spaces and the
        // closing bracket gets 4.
        std::string indent(static_cast<std::size_t>(depth + 1) * 4, ' ');
        out += isArray ? "(\n" : "{\n";
        if (isArray) {
            const Array& a = v.array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += indent;
                describe(out, a[i], depth + 1, true);
                // Commas separate array members, so the last has none; dictionary entries each end
                // in a semicolon.
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
        } else {
            for (const auto& [key, value] : v.dictionary()) {
                out += indent;
                appendQuotedIfNeeded(out, key);
                out += " = ";
                describe(out, value, depth + 1, true);
                out += ";\n";
            }
        }
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
        out += isArray ? ')' : '}';
        return;
    }
    default:
        appendNumber(out, v);
        return;
    }
}

}  // namespace

std::string Value::description() const
{
    std::string out;
    describe(out, *this, 0, false);
    return out;
}

}  // namespace foundation
