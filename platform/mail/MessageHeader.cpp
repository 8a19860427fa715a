// The decoded header of a message, from raw header bytes.
#include "platform/mail/MessageHeader.h"

#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"
#include "platform/mail/internal/MimeScan.h"

#include <array>
#include <utility>

namespace mail {

namespace {

using internal::equalsIgnoringCase;

// Reply and forward prefixes that mail programs put in front of a subject.
constexpr std::array<std::string_view, 10> kSubjectPrefixes
    = { "re", "fw", "fwd", "aw", "wg", "sv", "vs", "tr", "回复", "转发" };

// Length of one "Re:" / "Fwd[2]:" / "回复：" prefix (with blanks after it) at the start, or 0.
std::size_t prefixLength(std::string_view text)
{
    for (std::string_view prefix : kSubjectPrefixes) {
        if (text.size() < prefix.size()
            || !equalsIgnoringCase(text.substr(0, prefix.size()), prefix))
            continue;
        std::size_t i = prefix.size();
        if (i < text.size() && text[i] == '[') {
            std::size_t close = text.find(']', i);
            if (close == std::string_view::npos || close - i > 4)
                continue;
            i = close + 1;
        }
        std::size_t colon = 0;
        if (text.substr(i, 1) == ":")
            colon = 1;
        else if (text.substr(i, 3) == "\xEF\xBC\x9A")  // full-width colon
            colon = 3;
        if (colon == 0)
            continue;
        i += colon;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        return i;
    }
    return 0;
}

}  // namespace

MessageHeader MessageHeader::parse(std::string_view headerBytes, std::string_view charset)
{
    // A header of CR line ends (behind a relay's line, fetched alone) is read with its lines
    // ended as the parser ends the message's: otherwise its first field runs through the rest.
    std::string readable;
    if (internal::hasLoneCr(headerBytes)) {
        readable = internal::headerWithReadLineEnds(headerBytes);
        headerBytes = readable;
    }
    MessageHeader header;
    std::vector<internal::HeaderField> fields = internal::splitHeader(headerBytes);
    // Raw 8-bit text that is not UTF-8 is read in the charset the message declares; looked up
    // only for such headers, since listings parse thousands.
    std::string ownCharset;
    if (charset.empty() && internal::hasEightBit(headerBytes)) {
        for (const internal::HeaderField& field : fields)
            if (equalsIgnoringCase(field.name, "Content-Type")) {
                ownCharset = internal::lowerAscii(
                    internal::parseMimeValue(field.value).parameter("charset"));
                break;
            }
        charset = ownCharset;
    }
    // A field that may appear once is taken from its first copy, the one signatures cover and
    // verifiers judge; a second From or Subject is a forger's.
    bool seenSubject = false;
    bool seenDate = false;
    bool seenMessageID = false;
    bool seenReferences = false;
    bool seenInReplyTo = false;
    for (internal::HeaderField& field : fields) {
        const std::string& name = field.name;
        const std::string& value = field.value;
        if (equalsIgnoringCase(name, "Subject")) {
            if (!std::exchange(seenSubject, true))
                header.subject = internal::decodeHeaderText(value, charset);
        } else if (equalsIgnoringCase(name, "From")) {
            if (!header.from)
                header.from = Address::parse(value, charset);
        } else if (equalsIgnoringCase(name, "Sender")) {
            if (!header.sender)
                header.sender = Address::parse(value, charset);
        } else if (equalsIgnoringCase(name, "To")) {
            auto list = Address::parseList(value, charset);
            header.to.insert(header.to.end(), list.begin(), list.end());
        } else if (equalsIgnoringCase(name, "Cc")) {
            auto list = Address::parseList(value, charset);
            header.cc.insert(header.cc.end(), list.begin(), list.end());
        } else if (equalsIgnoringCase(name, "Bcc")) {
            auto list = Address::parseList(value, charset);
            header.bcc.insert(header.bcc.end(), list.begin(), list.end());
        } else if (equalsIgnoringCase(name, "Reply-To")) {
            auto list = Address::parseList(value, charset);
            header.replyTo.insert(header.replyTo.end(), list.begin(), list.end());
        } else if (equalsIgnoringCase(name, "Date")) {
            if (!std::exchange(seenDate, true))
                header.date = internal::parseDate(value).value_or(0);
        } else if (equalsIgnoringCase(name, "Message-ID")) {
            if (!std::exchange(seenMessageID, true)) {
                auto ids = internal::parseMessageIDs(value);
                if (!ids.empty())
                    header.messageID = ids.front();
            }
        } else if (equalsIgnoringCase(name, "References")) {
            if (!std::exchange(seenReferences, true))
                header.references = internal::parseMessageIDs(value);
        } else if (equalsIgnoringCase(name, "In-Reply-To")) {
            if (!std::exchange(seenInReplyTo, true))
                header.inReplyTo = internal::parseMessageIDs(value);
        } else if (equalsIgnoringCase(name, "User-Agent") || equalsIgnoringCase(name, "X-Mailer")) {
            if (header.userAgent.empty())
                header.userAgent = internal::decodeHeaderText(value, charset);
        } else {
            header.extraHeaders.emplace_back(
                internal::sanitizeUtf8(name), internal::sanitizeUtf8(value));
        }
    }
    header.receivedDate = header.date;
    return header;
}

std::string MessageHeader::partialExtractedSubject() const
{
    std::string_view text = internal::trim(subject);
    // "Re: Fwd: Re[2]: x" gives "x"; each round takes one prefix, so the loop is linear.
    while (std::size_t length = prefixLength(text))
        text = internal::trim(text.substr(length));
    return std::string(text);
}

}  // namespace mail
