// Reads a whole message into its header and part tree. libetpan's MIME parser finds the
// structure behind the linear pre-scan of internal/MimeScan; each part's own header is read
// again with our header readers (RFC 2231 names, encoded words in any charset) and its body
// decoded here. Part ids follow IMAP section numbering, so both renderings name parts alike.
#include "platform/mail/MessageParser.h"

#include "platform/mail/MailError.h"
#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"
#include "platform/mail/internal/MimeScan.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

namespace mail {

namespace {

using namespace mail::internal;

constexpr std::size_t kMaxMessageBytes = MessageParser::kMaxMessageBytes;

struct MimeFree {
    void operator()(mailmime* m) const { mailmime_free(m); }
};

// libetpan reads every Content-Type through charconv, which opens an iconv converter per call
// (a dozen allocations) even for ASCII text, which reads the same in UTF-8. This converts that
// case alone; "unknown charset" hands every other one on to libetpan's own iconv path.
int asciiCharconv(const char* tocode, const char* fromcode, const char* str, size_t length,
    char* result, size_t* resultLength)
{
    auto isUtf8 = [](std::string_view name) {
        return equalsIgnoringCase(name, "utf-8") || equalsIgnoringCase(name, "utf8");
    };
    auto isAscii = [](std::string_view name) {
        return equalsIgnoringCase(name, "us-ascii") || equalsIgnoringCase(name, "ascii");
    };
    std::string_view text(str, length);
    if (!tocode || !fromcode || !isUtf8(tocode) || !(isUtf8(fromcode) || isAscii(fromcode))
        || length > *resultLength || hasEightBit(text))
        return MAIL_CHARCONV_ERROR_UNKNOWN_CHARSET;
    std::copy(text.begin(), text.end(), result);
    *resultLength = length;
    return MAIL_CHARCONV_NO_ERROR;
}

// Installed as the process starts, before any thread can be in libetpan.
[[maybe_unused]] const bool kAsciiCharconvInstalled = [] {
    extended_charconv = asciiCharconv;
    return true;
}();

Encoding encodingFromName(std::string_view name)
{
    std::string lower = lowerAscii(trim(name));
    if (lower.empty() || lower == "7bit")
        return Encoding::SevenBit;
    if (lower == "8bit")
        return Encoding::EightBit;
    if (lower == "binary")
        return Encoding::Binary;
    if (lower == "base64")
        return Encoding::Base64;
    if (lower == "quoted-printable")
        return Encoding::QuotedPrintable;
    if (lower == "x-uuencode" || lower == "uuencode")
        return Encoding::UUEncode;
    return Encoding::Other;
}

std::string decodeBody(std::string_view body, Encoding encoding)
{
    if (encoding == Encoding::Base64) {
        return decodeBase64(body);
    }
    if (encoding == Encoding::QuotedPrintable) {
        size_t index = 0;
        char* decoded = nullptr;
        size_t length = 0;
        if (mailmime_quoted_printable_body_parse(
                body.data(), body.size(), &index, &decoded, &length, 0)
            != MAILIMF_NO_ERROR)
            return std::string(body);
        std::string out(decoded, length);
        mailmime_decoded_part_free(decoded);
        return out;
    }
    return std::string(body);
}

std::string_view bodyOf(const mailmime* m)
{
    if (!m->mm_body || m->mm_body->dt_type != MAILMIME_DATA_TEXT
        || !m->mm_body->dt_data.dt_text.dt_data)
        return {};
    return { m->mm_body->dt_data.dt_text.dt_data, m->mm_body->dt_data.dt_text.dt_length };
}

// A message read into its header and its body part.
struct ReadMessage {
    MessageHeader header;
    Part body;
};

// Reads the message `data` nested `depth` levels deep: its body part's id is `multipartID` for
// a multipart, else `singleID`. `budget` is what may still be decoded of encoded embedded
// messages; nullopt when libetpan cannot read the structure.
std::optional<ReadMessage> readMessage(std::string_view data, std::size_t depth,
    const std::string& multipartID, const std::string& singleID, std::size_t& budget);

// libetpan's tree read from the copy the scan made (`base`, offsets in the message with CRLF line
// ends) and the header and body bytes taken from the message itself (`original`).
class TreeBuilder {
public:
    TreeBuilder(std::string_view original, std::string_view base, const MimeScan& scan,
        const CrlfCopy& lineEnds, std::span<const std::size_t> loneCrLineFeeds, std::size_t& budget)
        : original_(original)
        , base_(base)
        , scan_(scan)
        , lineEnds_(lineEnds)
        , loneCrLineFeeds_(loneCrLineFeeds)
        , budget_(budget)
    {
    }

    // The header block between two offsets of the copy as its line ends read: the copy's
    // bytes but the line feeds it added after lone CRs that end no line, so fields that lone
    // CRs end in CR text stay apart and a lone CR inside a CRLF line stays in it.
    std::string headerIn(std::size_t from, std::size_t to) const
    {
        if (lineEnds_.text.empty())
            return std::string(inOriginal(from, to));
        const std::string& text = lineEnds_.text;
        from = std::min(from, text.size());
        to = std::clamp(to, from, text.size());
        std::string out;
        out.reserve(to - from);
        auto feed = std::lower_bound(loneCrLineFeeds_.begin(), loneCrLineFeeds_.end(), from);
        for (std::size_t at = from; at < to; ++at) {
            if (feed != loneCrLineFeeds_.end() && *feed == at) {
                ++feed;
                continue;
            }
            out += text[at];
        }
        return out;
    }

    // `m` is a part whose own header starts at `headerStart` in the copy.
    Part build(const mailmime* m, std::size_t headerStart, const std::string& partID)
    {
        Part part;
        part.partID = partID;
        part.uniqueID = partID;
        std::string_view body = bodyOf(m);
        std::size_t bodyStart
            = body.data() ? static_cast<std::size_t>(body.data() - base_.data()) : headerStart;
        if (bodyStart < headerStart || bodyStart > base_.size())
            bodyStart = headerStart;
        std::size_t bodyEnd
            = body.data() ? std::min(bodyStart + body.size(), base_.size()) : bodyStart;
        if (scan_.emptyParts.contains(headerStart)) {
            part.mimeType = "text/plain";
            part.data = std::string();
            return part;
        }
        if (auto headerOnly = scan_.headerOnlyParts.find(headerStart);
            headerOnly != scan_.headerOnlyParts.end()) {
            readHeader(part, headerIn(headerStart, headerOnly->second));
            if (part.mimeType.empty() || part.mimeType.starts_with("multipart/")
                || part.mimeType.starts_with("message/rfc822"))
                part.mimeType = "text/plain";
            part.data = std::string();
            return part;
        }
        readHeader(part, headerIn(headerStart, bodyStart));
        bool opaque = scan_.opaqueHeaders.contains(headerStart);
        std::string_view originalBody = inOriginal(bodyStart, bodyEnd);
        if (auto encoded = scan_.encodedMessages.find(headerStart);
            encoded != scan_.encodedMessages.end()) {
            readEncodedMessage(part, decodeBody(originalBody, part.encoding), encoded->second);
            return part;
        }
        if (opaque) {
            // Nested past the bound: one attachment holding the rest as it is.
            part.kind = PartKind::Single;
            part.mimeType = "application/octet-stream";
            part.isAttachment = true;
            part.data = decodeBody(originalBody, part.encoding);
            part.size = part.data->size();
            return part;
        }
        switch (m->mm_type) {
        case MAILMIME_MULTIPLE: {
            part.kind = PartKind::Multipart;
            if (!part.mimeType.starts_with("multipart/"))
                part.mimeType = "multipart/mixed";
            auto childID = [&](std::size_t index) {
                return partID.empty() ? std::to_string(index)
                                      : partID + "." + std::to_string(index);
            };
            if (scan_.partlessBodies.contains(bodyStart))
                return part;
            if (scan_.soleEmptyPartBodies.contains(bodyStart)) {
                Part& empty = part.children.emplace_back();
                empty.partID = childID(1);
                empty.uniqueID = empty.partID;
                empty.mimeType = "text/plain";
                empty.data = std::string();
                return part;
            }
            auto childStart = [&](const mailmime* child) {
                return child->mm_mime_start
                    ? static_cast<std::size_t>(child->mm_mime_start - base_.data())
                    : bodyStart;
            };
            std::size_t count = 0;
            for (clistiter* it = clist_begin(m->mm_data.mm_multipart.mm_mp_list); it;
                 it = clist_next(it)) {
                auto shared = scan_.sharedParts.find(
                    childStart(static_cast<const mailmime*>(clist_content(it))));
                count += 1 + (shared == scan_.sharedParts.end() ? 0 : shared->second.size());
            }
            part.children.reserve(count);
            std::size_t index = 0;
            for (clistiter* it = clist_begin(m->mm_data.mm_multipart.mm_mp_list); it;
                 it = clist_next(it)) {
                auto* child = static_cast<const mailmime*>(clist_content(it));
                const std::size_t start = childStart(child);
                part.children.push_back(build(child, start, childID(++index)));
                // Delimiter lines libetpan read as fields: the parts it read as one.
                if (auto shared = scan_.sharedParts.find(start); shared != scan_.sharedParts.end())
                    for (std::size_t key : shared->second)
                        part.children.push_back(build(child, key, childID(++index)));
            }
            return part;
        }
        case MAILMIME_MESSAGE: {
            part.kind = PartKind::Message;
            part.mimeType = "message/rfc822";
            part.data = std::string(originalBody);
            part.size = originalBody.size();
            std::size_t embeddedHeader = bodyStart;
            const std::string_view copy = lineEnds_.text.empty() ? original_ : lineEnds_.text;
            part.messageHeader = std::make_shared<MessageHeader>(MessageHeader::parse(headerIn(
                bodyStart, bodyStart + headerEnd(copy.substr(bodyStart, bodyEnd - bodyStart)))));
            if (const mailmime* inner = m->mm_data.mm_message.mm_msg_mime) {
                // The embedded message's body: a multipart keeps the message's id, its parts
                // and a single body are numbered below it.
                bool multipart = inner->mm_type == MAILMIME_MULTIPLE;
                std::string innerID = partID.empty() ? "1" : partID + ".1";
                part.children.push_back(build(inner, embeddedHeader, multipart ? partID : innerID));
            }
            return part;
        }
        default: {
            part.kind = PartKind::Single;
            if (part.mimeType.empty() || part.mimeType.starts_with("multipart/")
                || part.mimeType.starts_with("message/rfc822"))
                part.mimeType = "text/plain";
            part.data = decodeBody(originalBody, part.encoding);
            part.size = part.data->size();
            return part;
        }
        }
    }

private:
    // An embedded message whose body was sent encoded, `decoded`, is read as the message it is
    // (numbered as an embedded message's body is), within what is left to decode; past that,
    // only its header is read.
    void readEncodedMessage(Part& part, std::string decoded, std::size_t depth)
    {
        part.kind = PartKind::Message;
        part.mimeType = "message/rfc822";
        part.size = decoded.size();
        std::optional<ReadMessage> message;
        if (decoded.size() <= budget_) {
            budget_ -= decoded.size();
            const std::string& id = part.partID;
            message = readMessage(decoded, depth, id, id.empty() ? "1" : id + ".1", budget_);
        }
        if (message) {
            part.messageHeader = std::make_shared<MessageHeader>(std::move(message->header));
            part.children.push_back(std::move(message->body));
        } else {
            part.messageHeader = std::make_shared<MessageHeader>(
                MessageHeader::parse(std::string_view(decoded).substr(0, headerEnd(decoded))));
        }
        part.data = std::move(decoded);
    }

    // The bytes of the message between two offsets of the copy.
    std::string_view inOriginal(std::size_t from, std::size_t to) const
    {
        if (!lineEnds_.text.empty()) {
            from = lineEnds_.originalOffset(from);
            to = lineEnds_.originalOffset(to);
        }
        from = std::min(from, original_.size());
        return original_.substr(from, std::max(from, std::min(to, original_.size())) - from);
    }

    void readHeader(Part& part, std::string_view block) const
    {
        std::vector<HeaderField> fields = splitHeader(block);
        // The first Content-Type counts; one that is malformed, RFC 2045 says, is plain ASCII
        // text. Its charset (else the message's) also reads the part's raw 8-bit names.
        const HeaderField* typeField = nullptr;
        for (const HeaderField& field : fields)
            if (equalsIgnoringCase(field.name, "Content-Type")) {
                typeField = &field;
                break;
            }
        if (typeField) {
            MimeValue value = parseMimeValue(typeField->value);
            if (!value.isWellFormedType()) {
                part.mimeType = "text/plain";
                part.charset = "us-ascii";
            } else {
                part.mimeType = sanitizeUtf8(value.value);
                part.charset = lowerAscii(sanitizeUtf8(value.parameter("charset")));
                // The charset named reads the other parameters' raw 8-bit text.
                std::string_view names;
                if (hasEightBit(typeField->value))
                    names = part.charset.empty() ? declaredCharset_ : part.charset;
                part.filename = value.parameter("name", names);
                for (const MimeValue::Parameter& parameter : value.parameters)
                    if (parameter.name != "charset" && parameter.name != "name"
                        && parameter.name != "boundary")
                        part.typeParameters.emplace_back(
                            parameter.name, sanitizeUtf8(MimeValue::decoded(parameter, names)));
            }
        }
        const std::string& names = part.charset.empty() ? declaredCharset_ : part.charset;
        for (const HeaderField& field : fields) {
            const std::string& name = field.name;
            if (equalsIgnoringCase(name, "Content-Disposition")) {
                MimeValue value = parseMimeValue(field.value);
                part.isAttachment = value.value == "attachment";
                part.isInlineAttachment = value.value == "inline";
                if (std::string name = value.parameter("filename", names); !name.empty())
                    part.filename = std::move(name);
            } else if (equalsIgnoringCase(name, "Content-Transfer-Encoding")) {
                part.encoding = encodingFromName(field.value);
            } else if (equalsIgnoringCase(name, "Content-ID")) {
                std::string_view id = trim(field.value);
                if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
                    id = id.substr(1, id.size() - 2);
                part.contentID = sanitizeUtf8(id);
            } else if (equalsIgnoringCase(name, "Content-Location")) {
                part.contentLocation = sanitizeUtf8(trim(field.value));
            } else if (equalsIgnoringCase(name, "Content-Description")) {
                part.contentDescription = decodeHeaderText(field.value, names);
            }
        }
    }

    std::string_view original_;
    std::string_view base_;
    const MimeScan& scan_;
    const CrlfCopy& lineEnds_;
    std::span<const std::size_t> loneCrLineFeeds_;
    std::size_t& budget_;
    const std::string& declaredCharset_ = scan_.declaredCharset;
};

std::optional<ReadMessage> readMessage(std::string_view data, std::size_t depth,
    const std::string& multipartID, const std::string& singleID, std::size_t& budget)
{
    // The scan and libetpan read the structure with CRLF line ends, as the wire has them; the
    // parts' bytes come from the message as it is.
    const CrlfCopy lineEnds = withCrlfLineEnds(data);
    const std::string_view text = lineEnds.text.empty() ? data : lineEnds.text;
    const std::vector<std::size_t> loneCrLineFeeds = lineEnds.loneCrLineFeeds();
    MimeScan scan = scanMime(text, loneCrLineFeeds, depth);
    std::string_view bounded = scan.bounded.empty() ? text : scan.bounded;
    TreeBuilder builder(data, bounded, scan, lineEnds, loneCrLineFeeds, budget);
    ReadMessage message;
    message.header
        = MessageHeader::parse(builder.headerIn(0, headerEnd(text)), scan.declaredCharset);
    size_t index = 0;
    mailmime* rawRoot = nullptr;
    int status = mailmime_parse(bounded.data(), bounded.size(), &index, &rawRoot);
    std::unique_ptr<mailmime, MimeFree> root(rawRoot);
    if (status != MAILIMF_NO_ERROR || !root)
        return std::nullopt;
    const mailmime* body = root.get();
    if (body->mm_type == MAILMIME_MESSAGE && body->mm_data.mm_message.mm_msg_mime)
        body = body->mm_data.mm_message.mm_msg_mime;
    message.body
        = builder.build(body, 0, body->mm_type == MAILMIME_MULTIPLE ? multipartID : singleID);
    return message;
}

// Mailbox files and many .eml exports start with the mbox line "From " and a sender, which is
// no field; "From :" (blanks before the colon, RFC 5322's obsolete syntax) is the From field.
bool startsWithMboxLine(std::string_view data)
{
    if (!data.starts_with("From "))
        return false;
    std::size_t after = data.find_first_not_of(" \t", 5);
    return after == std::string_view::npos || data[after] != ':';
}

}  // namespace

foundation::Result<MessageParser> MessageParser::parse(std::string data)
{
    if (data.size() > kMaxMessageBytes)
        return makeError(ErrorCode::Parse,
            "message of " + std::to_string(data.size()) + " bytes is over the parser's bound");
    if (startsWithMboxLine(data)) {
        std::size_t eol = data.find('\n');
        data.erase(0, eol == std::string::npos ? data.size() : eol + 1);
    }
    // Embedded messages sent encoded are decoded and read up to four times the message's size
    // in all: a chain of base64 ones, each a quarter smaller, takes three; one of
    // quoted-printable ones, which need not shrink, stops there instead of costing its depth.
    std::size_t budget = 4 * data.size();
    std::optional<ReadMessage> message = readMessage(data, 0, "", "", budget);
    if (!message)
        return makeError(ErrorCode::Parse, "unreadable message structure");
    MessageParser parser;
    parser.header_ = std::move(message->header);
    parser.mainPart_ = std::move(message->body);
    parser.data_ = std::move(data);
    return parser;
}

std::string MessageParser::htmlBodyRendering() const
{
    return renderHtmlBody(mainPart_, [](const Part& part) { return part.data; });
}

std::string MessageParser::plainTextBodyRendering(bool stripWhitespace) const
{
    return renderPlainTextBody(
        mainPart_, [](const Part& part) { return part.data; }, stripWhitespace);
}

}  // namespace mail
