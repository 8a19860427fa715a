// The MIME tree of a message, shared by the parser (parts carry their bytes) and by IMAP
// listings (parts carry their IMAP section and size only). `partID` is the IMAP section
// ("1", "1.2", ...; "" for a single-part message's body, fetched as "1"); `uniqueID` equals
// `partID`, so a parser rendering and an IMAP rendering of one message name the same parts.
// An embedded message "2" holds its body as one child: a multipart body keeps the id "2" (its
// parts are "2.1", "2.2"), a single body is "2.1".
#pragma once

#include "platform/mail/MessageHeader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail {

enum class Encoding {
    SevenBit = 0,
    EightBit = 1,
    Binary = 2,
    Base64 = 3,
    QuotedPrintable = 4,
    Other = 5,
    UUEncode = -1
};

enum class PartKind { Single, Message, Multipart };

struct Part {
    PartKind kind = PartKind::Single;
    std::string partID;
    std::string uniqueID;
    std::string mimeType;  // lower case, "text/html"
    std::string charset;  // lower case; empty when not declared
    // The other Content-Type parameters (not charset, name or boundary), names lower case, in
    // order; a forwarded part carries them on.
    std::vector<std::pair<std::string, std::string>> typeParameters;
    std::string filename;  // decoded UTF-8 (RFC 2231 / 2047); may be empty or hostile
    std::string contentID;  // without angle brackets
    std::string contentLocation;
    std::string contentDescription;
    Encoding encoding = Encoding::SevenBit;
    bool isInlineAttachment = false;  // Content-Disposition: inline
    bool isAttachment = false;  // Content-Disposition: attachment
    std::uint64_t size = 0;  // encoded size as the server reports it, or decoded size
    // IMAP parts: the size on the wire, for progress while fetching (`size` then holds the
    // decoded size as far as the server's numbers tell it).
    std::uint64_t encodedSize = 0;
    std::shared_ptr<MessageHeader> messageHeader;  // for message/rfc822 parts
    std::vector<Part> children;  // Multipart: the parts; Message: one, the body
    // Parser parts only: the decoded content (text parts still in their charset).
    std::optional<std::string> data;

    [[nodiscard]] const Part* partForContentID(std::string_view contentID) const;
    [[nodiscard]] const Part* partForUniqueID(std::string_view uniqueID) const;
    // Leaves that the user sees as attachments, in document order (not text shown inline,
    // not pictures referenced by cid: from the HTML).
    [[nodiscard]] std::vector<const Part*> attachments() const;
    // Leaves whose text makes the body rendering (text/plain, text/html), in document order.
    [[nodiscard]] std::vector<const Part*> textParts() const;
};

}  // namespace mail
