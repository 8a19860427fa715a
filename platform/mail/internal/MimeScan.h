// The linear pass over a message that runs before libetpan's MIME parser, whose cost and stack
// grow with nesting. It walks header blocks and boundary lines once and rewrites, in a copy of
// the same length, what libetpan must not follow: a multipart or message part nested past
// kMaxMimeDepth gets a type nobody follows (libetpan then reads it as one opaque body), and
// parentheses nested past kMaxCommentDepth in a header become blanks; past kMaxParts parts the
// last one read keeps the rest as its opaque body (the later delimiter lines are blanked).
// It also leaves libetpan only the fields it needs, in a form it reads as we do: other fields
// renamed to names it does not parse, the first well-formed Content-Type alone, no empty
// parameters; so every part's body starts after its header's empty line, as for our readers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace mail::internal {

inline constexpr std::size_t kMaxMimeDepth = 50;
inline constexpr std::size_t kMaxCommentDepth = 100;
// libetpan spends about 5 microseconds on each part; no mail of people has this many.
inline constexpr std::size_t kMaxParts = 10'000;

struct MimeScan {
    // The message as libetpan may read it, same length as the input; empty when nothing had to
    // be rewritten (the input itself is then read).
    std::string bounded;
    // Offsets of the header blocks whose part is kept opaque.
    std::unordered_set<std::size_t> opaqueHeaders;
    // The deepest nesting met; the scan goes no further than one level past the bound.
    std::size_t deepestNesting = 0;
    std::size_t commentsCut = 0;  // parentheses blanked
    std::size_t parts = 0;  // parts read, at most kMaxParts
    // The first charset a Content-Type names, in document order, lower case: the charset the
    // message declares, for raw 8-bit header text.
    std::string declaredCharset;
};

[[nodiscard]] MimeScan scanMime(std::string_view message);

}  // namespace mail::internal
