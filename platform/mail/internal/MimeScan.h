// The linear pass over a message that runs before libetpan's MIME parser, whose cost and stack
// grow with nesting. It walks header blocks and boundary lines once and rewrites, in a copy of
// the same length, what libetpan must not follow: a multipart or message part nested past
// kMaxMimeDepth gets a type nobody follows (libetpan then reads it as one opaque body), and
// parentheses nested past kMaxCommentDepth in a header become blanks; past kMaxParts parts the
// last one read keeps the rest as its opaque body (the later delimiter lines are blanked).
// It also leaves libetpan only the fields it needs, in a form it reads as we do: other fields
// renamed to names it does not parse, the first well-formed Content-Type alone, no empty
// parameters; so every part's body starts after its header's empty line, as for our readers.
// Delimiter lines are made to read alike too: what follows a boundary is blanked, lines libetpan
// would take for delimiters and RFC 2046 does not are hidden, a delimiter line right after one
// of the same multipart (an empty part, which libetpan cannot read) is a field of the part
// after it, a part with no header fields keeps its empty line, and the "?" of "=?" and the blanks
// of quoted values in a multipart's Content-Type (which libetpan reads as header text, losing a
// boundary at a "=?" and making a run of blanks one) become "_" there and on its delimiter lines;
// the blank a fold inside the quotes leaves stays one. Those rewrites read CRLF line ends;
// withCrlfLineEnds gives a message that has only those.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
    // Where libetpan starts the parts that have neither header fields nor body: it reads a
    // body of a byte or more there, which is none.
    std::unordered_set<std::size_t> emptyParts;
    // Parts whose header runs into the next delimiter, with no empty line: where libetpan
    // starts each, and where its header ends. They have no body; libetpan reads the last line
    // of the header, which it cannot end, as one.
    std::unordered_map<std::size_t, std::size_t> headerOnlyParts;
    // message/rfc822 parts sent base64 or quoted-printable encoded (gateways do, though RFC
    // 2046 forbids it): where libetpan starts each, reading its body as one, and the nesting
    // the part takes, counting itself. The parser reads the decoded body as a message.
    std::unordered_map<std::size_t, std::size_t> encodedMessages;
    // Where the bodies of the multiparts that no delimiter opened start: they have no parts,
    // where libetpan makes one of the whole body.
    std::unordered_set<std::size_t> partlessBodies;
    // Delimiter lines right after one of the same multipart, whose parts in between are empty:
    // libetpan reads them as fields of the part after them. Where libetpan starts such a
    // part, the keys (as where libetpan starts a part is elsewhere) of the parts after the
    // first that it stands for, in order; all but the last are empty.
    std::unordered_map<std::size_t, std::vector<std::size_t>> sharedParts;
    // Where the bodies of the multiparts start whose first delimiter line ends the body (an
    // enclosing multipart's delimiter follows at once): their one part is empty.
    std::unordered_set<std::size_t> soleEmptyPartBodies;
    // Bytes of the message the scan read, each pass counted: linear in the message's size.
    std::size_t bytesVisited = 0;
};

// Tests: the bytes every scan of this thread has read so far (embedded messages read decoded
// included), to check that a parse's work grows with the message and no faster.
struct MimeScanTestApi {
    [[nodiscard]] static std::size_t bytesVisited();
};

// `loneCrLineFeeds`: offsets, ascending, of the line feeds the CRLF copy added after lone CRs
// that end no line before a delimiter (CrlfCopy::loneCrLineFeeds). `baseDepth`: the nesting
// the message is read at (an encoded embedded message's), counted against kMaxMimeDepth.
[[nodiscard]] MimeScan scanMime(std::string_view message,
    std::span<const std::size_t> loneCrLineFeeds = {}, std::size_t baseDepth = 0);

// A message whose every line ends in CRLF: a CR added before each bare LF, a LF after each
// bare CR. `text` is empty when the message has no other line ends.
struct CrlfCopy {
    std::string text;
    std::vector<std::size_t> added;  // offsets in `text` of the added bytes, ascending
    // The offset in the message of offset `at` of the copy; an added byte maps to the next
    // byte of the message.
    [[nodiscard]] std::size_t originalOffset(std::size_t at) const;
    // The line feeds added after lone CRs that end no line, ascending: those before the last
    // line feed of the message's own, line breaks ending it aside. After that feed (all of
    // them when the message has none) lone CRs are the line ends of CR text.
    [[nodiscard]] std::vector<std::size_t> loneCrLineFeeds() const;
};
[[nodiscard]] CrlfCopy withCrlfLineEnds(std::string_view message);

// Whether the bytes hold a CR that ends no CRLF.
[[nodiscard]] bool hasLoneCr(std::string_view text);
// A header block (the start of a message, or a header fetched alone) with its lines ended as
// the parser reads them: in CR text (after the block's last line feed of its own) each lone CR
// ends a line, elsewhere it stays inside its line. Read so, a message of CR line ends behind a
// relay's line gives its own fields, not one field that runs through them.
[[nodiscard]] std::string headerWithReadLineEnds(std::string_view header);

}  // namespace mail::internal
