// The headers of one message, decoded. Filled by the parser from raw header bytes (also the
// header fetched with an IMAP listing) and by the composer for the builder.
#pragma once

#include "platform/mail/Address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail {

struct MessageHeader {
    std::string messageID;  // without the angle brackets
    std::vector<std::string> references;
    std::vector<std::string> inReplyTo;
    std::int64_t date = 0;  // seconds since the epoch; 0 when the header has none
    std::int64_t receivedDate = 0;  // IMAP INTERNALDATE, else `date`
    std::optional<Address> from;
    std::optional<Address> sender;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;
    std::vector<Address> replyTo;
    std::string subject;  // decoded UTF-8
    std::string userAgent;
    // Other headers, in order, values unfolded and undecoded.
    std::vector<std::pair<std::string, std::string>> extraHeaders;

    // Parses an RFC 5322 header block (up to the blank line). Never fails: what cannot be read
    // is left empty, bad bytes become U+FFFD. Of a field that may appear once (From, Sender,
    // Subject, Date, Message-ID, References, In-Reply-To) the first copy counts. Raw 8-bit
    // text is read as UTF-8 when it is, else in `charset` (the message's declared charset;
    // when empty, the block's own Content-Type charset), else in a detected one.
    [[nodiscard]] static MessageHeader parse(
        std::string_view headerBytes, std::string_view charset = {});

    // The subject without the reply and forward prefixes ("Re: Fwd: x" gives "x"), for
    // threading and for a reply's or forward's own prefix.
    [[nodiscard]] std::string partialExtractedSubject() const;
};

}  // namespace mail
