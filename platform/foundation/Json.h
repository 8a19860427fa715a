// JSON text to Value and back.
//
// Reading accepts any JSON value at the top level ("3", "\"x\"", "null" as well as objects and
// arrays). Kinds read: null → Null, true/false → Bool, integers that fit int64 → Int64, larger
// positive integers that fit uint64 → UInt64, every other number (fractions, exponents, integers
// beyond 64 bits) → Double, strings → String, objects → Dictionary in text order (a repeated key
// keeps its first place and its last value), arrays → Array. An integer within int64 or uint64
// is exact whatever else the document holds; one beyond becomes the nearest double. A number too
// large in magnitude for a double (1e400, or an integer of 400 digits) fails the whole document
// with the reason "a number is beyond the range of a double": reading never answers infinity or
// a clamped value in place of what the text says. One too small (1e-400) reads as zero.
//
// Writing: compact has no blanks at all; pretty puts each member on its own line with a
// two-space indent and " : " between key and value, and writes empty containers as [] and {}.
// "/" is not escaped; control characters, '"' and '\' are; text other than ASCII is written as
// UTF-8 (malformed UTF-8 as U+FFFD). Doubles use the shortest text that reads back exactly;
// whole doubles of 2^53 and more use the exponent form so that they read back as doubles.
//
// Any thread may read and write. Each reading thread keeps its parser buffers for texts up to
// 32 MiB (about three times the text), since allocating them costs more than parsing.
#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class Json {
public:
    // Deeper nesting than this makes read and write fail: nothing recurses without bound.
    static constexpr std::size_t kMaxDepth = 512;
    // Longer input makes read fail.
    static constexpr std::size_t kMaxInputBytes = 256u * 1024 * 1024;

    // The value of `text`, or absent when it is not one well-formed JSON value (malformed,
    // invalid UTF-8, empty, trailing garbage, nested deeper than kMaxDepth or longer than
    // kMaxInputBytes). `error`, when given, receives a short reason on failure.
    [[nodiscard]] static Value parse(std::string_view text, std::string* error = nullptr);
    // The strings of `text` when it is a list, in order, entries of other kinds left out:
    // what parse() would give as an Array, without building Values. Absent when parse() would
    // give anything else (no well-formed JSON value, or no list).
    [[nodiscard]] static std::optional<std::vector<std::string>> parseStringList(
        std::string_view text);
    // One member of an object to read with parseFields().
    struct Field {
        std::string_view key;
        Value* out;
    };
    // The named members of `text` when it is one object, each read into its Value as parse()
    // would read it (a repeated key gives its last value), without building the object: members
    // not named are skipped, and a named member the object lacks leaves its Value untouched.
    // False, with nothing written, when parse() would give anything but a Dictionary.
    static bool parseFields(std::string_view text, std::initializer_list<Field> fields);

    // The JSON text of `value`, or nullopt when it holds what JSON cannot: absent (at the top or
    // inside a container), Data, Date, Object, a non-finite number, or nesting deeper than
    // kMaxDepth.
    [[nodiscard]] static std::optional<std::string> write(const Value& value, bool pretty = false);
};

}  // namespace foundation
