// XML property lists to Value and back: the format of the app's shipped tables (skin colours,
// emoticons) and of settings files written by other tools.
//
// Kinds: <dict> ↔ Dictionary (document order; a repeated key keeps its first place and its last
// value), <array> ↔ Array, <string> ↔ String, <integer> ↔ Int64 (UInt64 above INT64_MAX),
// <real> ↔ Double (also "nan", "inf", "+infinity", "-infinity"), <true/> and <false/> ↔ Bool,
// <date> ↔ Date ("2024-05-01T08:30:00Z", whole seconds, UTC), <data> ↔ Data (Base64, blanks
// and line breaks allowed). Writing maps every integral kind to <integer> and Float to <real>.
//
// Reading never asserts or throws: malformed XML, an unknown element, text where it does not
// belong, a dictionary key without a value, a bad number, date or Base64, more than one root
// value, an entity declaration, or nesting deeper than kMaxDepth answers a Corrupt error.
// Stateless and thread-safe.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

class PropertyList {
public:
    // Containers nested deeper than this fail reading and writing alike.
    static constexpr std::size_t kMaxDepth = 512;

    // The one value of the document. The <plist> wrapper may be left out.
    [[nodiscard]] static Result<Value> read(std::string_view xml);
    [[nodiscard]] static Result<Value> read(const Data& xml);

    // The document as UTF-8 XML with a <plist version="1.0"> root and tab indents. Fails with
    // InvalidArgument for what a property list cannot hold: absent, Null and object values,
    // text that is not UTF-8 or holds control characters other than tab, line feed and
    // carriage return, dates outside the years 1 to 9999, and nesting deeper than kMaxDepth.
    [[nodiscard]] static Result<std::string> write(const Value& value);
};

}  // namespace foundation
