// Reading RFC 5322 header text: unfolding and splitting a header block, RFC 2047 encoded
// words, MIME parameters with RFC 2231 continuations and charsets, dates and message ids.
// Every reader is linear in its input and never recursive, so hostile nesting costs nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail::internal {

// The line of `data` that starts at `pos`, without its LF or CRLF; `next` is set to the start
// of the line after it (the size at the end).
std::string_view lineAt(std::string_view data, std::size_t pos, std::size_t& next);

struct HeaderField {
    std::string name;  // as written
    std::string value;  // unfolded, raw bytes
};

// The fields of a header block, up to its first empty line, in order. Lines without a colon
// are skipped. A line of blanks alone ends the block as an empty line does when a text line
// follows it: one that starts no field, for libetpan's reading either (which allows comments
// and folds before the colon), and no continuation.
[[nodiscard]] std::vector<HeaderField> splitHeader(std::string_view block);
// The offset just past the header block's empty line (the body's start), or the size. The
// empty line may hold blanks when a text line follows it (see splitHeader). Text whose first
// line is such a text line and that holds no field before its empty line (or its end) has no
// header: 0.
[[nodiscard]] std::size_t headerEnd(std::string_view data);

// Decodes encoded words (any charset ICU knows; adjacent words of one charset joined before
// conversion, but for a stateful one such as ISO-2022-JP, whose words are read one by one) and
// reads raw 8-bit text as UTF-8 when it is valid UTF-8, else in `declaredCharset` (the charset
// the message declares, when it reads the bytes), else in the charset ICU detects. Unreadable
// bytes and NUL become U+FFFD; undecodable encoded words stay as written.
[[nodiscard]] std::string decodeHeaderText(
    std::string_view raw, std::string_view declaredCharset = {});

// "Content-Type" and "Content-Disposition" values, read once: the lower-cased value before the
// first ";" and the parameters (names lower-cased, RFC 2231 pieces joined) in order of first
// appearance. Empty parameters and pieces without "=" are skipped. A parameter is decoded when
// asked for, so a caller can first learn the charset that reads the others: encoded words
// decoded, raw 8-bit text read as decodeHeaderText does in `declaredCharset`.
struct MimeValue {
    struct Parameter {
        std::string name;
        std::string bytes;  // unquoted; RFC 2231 pieces joined and percent-decoded
        std::string charset;  // the RFC 2231 charset, lower case; empty: read as header text
    };
    std::string value;
    std::vector<Parameter> parameters;
    // The named parameter decoded, or "" when there is none.
    [[nodiscard]] std::string parameter(
        std::string_view name, std::string_view declaredCharset = {}) const;
    [[nodiscard]] static std::string decoded(
        const Parameter& parameter, std::string_view declaredCharset = {});
    // "type/subtype", both RFC 2045 tokens.
    [[nodiscard]] bool isWellFormedType() const;
};
[[nodiscard]] MimeValue parseMimeValue(std::string_view raw);
// True when `text` holds a byte of 0x80 or above.
[[nodiscard]] bool hasEightBit(std::string_view text);

// RFC 5322 (and obsolete) dates to seconds since the epoch; nullopt when unreadable.
[[nodiscard]] std::optional<std::int64_t> parseDate(std::string_view raw);

// The ids between angle brackets, in order; a value without brackets gives its words.
[[nodiscard]] std::vector<std::string> parseMessageIDs(std::string_view raw);

[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b);
[[nodiscard]] std::string_view trim(std::string_view text);
// Collapses runs of blanks to one space and trims.
[[nodiscard]] std::string collapseSpaces(std::string_view text);

}  // namespace mail::internal
