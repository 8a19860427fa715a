// A whole RFC 822 message read into its header and part tree, with its renderings.
// Bounded: MIME nesting past 50 and comment nesting past 100 are not followed (the part is
// kept as an opaque attachment), messages over 64 MB are not parsed (code 3). Embedded messages
// sent base64 or quoted-printable encoded are read decoded, up to four times the message's size
// in all (past that, their header only).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/mail/MessageHeader.h"
#include "platform/mail/Part.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

class MessageParser {
public:
    // Messages larger are not parsed.
    static constexpr std::size_t kMaxMessageBytes = 64u << 20;

    [[nodiscard]] static foundation::Result<MessageParser> parse(std::string data);

    [[nodiscard]] const MessageHeader& header() const { return header_; }
    [[nodiscard]] MessageHeader& header() { return header_; }
    [[nodiscard]] const Part& mainPart() const { return mainPart_; }
    [[nodiscard]] const std::string& data() const { return data_; }
    [[nodiscard]] std::vector<const Part*> attachments() const { return mainPart_.attachments(); }

    // An HTML body fragment: alternative prefers HTML; plain text escaped with line breaks;
    // HTML converted to UTF-8 and cut to its body; "<hr/>" and "- name, size" per attachment.
    [[nodiscard]] std::string htmlBodyRendering() const;
    [[nodiscard]] std::string plainTextBodyRendering(bool stripWhitespace = true) const;

private:
    MessageHeader header_;
    Part mainPart_;
    std::string data_;
};

// The renderings over any part tree, given the decoded bytes of its text parts (IMAP fetches
// only those; the parser has them all). Missing text parts render as empty.
using PartText = std::function<std::optional<std::string>(const Part&)>;
[[nodiscard]] std::string renderHtmlBody(const Part& root, const PartText& text);
[[nodiscard]] std::string renderPlainTextBody(
    const Part& root, const PartText& text, bool stripWhitespace);
// Both plain-text renderings made from an HTML rendering already made (what renderHtmlBody
// gave), with one parse of it: for a caller that needs all three, the body is not converted
// and rendered again.
struct PlainTextRenderings {
    std::string stripped;  // what renderPlainTextBody gives with stripWhitespace
    std::string lines;  // and without
};
[[nodiscard]] PlainTextRenderings plainTextRenderingsFromHtml(std::string_view htmlRendering);
// Plain text from an HTML fragment: flattened with libxml2, whitespace collapsed, trimmed.
[[nodiscard]] std::string flattenHtml(std::string_view html);
// Plain text from HTML for a message's text/plain part: line breaks and paragraphs kept (one
// empty line between blocks at most), blanks within a line collapsed.
[[nodiscard]] std::string htmlToPlainText(std::string_view html);

}  // namespace mail
