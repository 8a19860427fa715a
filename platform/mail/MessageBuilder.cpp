// RFC 5322 / MIME output for sending and filing: header fields folded and RFC 2047-encoded,
// text in quoted-printable UTF-8, attachments in base64 with RFC 2231 names. Boundaries hold
// "=_", which neither quoted-printable nor base64 output can contain.
#include "platform/mail/MessageBuilder.h"

#include "platform/foundation/Base64.h"
#include "platform/mail/MessageParser.h"
#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

namespace mail {

namespace {

using namespace mail::internal;

// Two digits per byte, so randomHex(12) gives 24 characters. Each thread seeds a generator of its
// own once, which spares a lock.
std::string randomHex(std::size_t bytes)
{
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        auto byte = static_cast<unsigned>(generator() & 0xFF);
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

// Header values never carry a line break of their own (no injected fields): each break (CR LF,
// CR or LF) and NUL becomes one blank.
std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The CR of a CR LF pair is skipped and its LF gives the one blank, so "a\r\nb" becomes "a
        // b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += c == '\r' || c == '\n' || c == '\0' ? ' ' : c;
    }
    return out;
}

std::string addressList(const std::vector<Address>& list)
{
    std::string out;
    for (const Address& address : list) {
        if (!out.empty())
            out += ", ";
        // oneLine works on the finished address text, so a line break inside a display name cannot
        // start a new header field.
        out += oneLine(address.rfc822String());
    }
    return out;
}

// The time is given in UTC, hence the fixed +0000: 0 becomes "Thu, 1 Jan 1970 00:00:00 +0000". The
// names come from tables because strftime would follow the process's locale.
std::string rfc5322Date(std::int64_t seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&time, &utc);
    static constexpr const char* kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d +0000",
        kDays[utc.tm_wday % 7], utc.tm_mday, kMonths[utc.tm_mon % 12], utc.tm_year + 1900,
        utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

std::string quotedPrintable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 11 / 10);
    std::size_t lineLength = 0;
    // Adds one character or one whole =XX escape and never splits it. Stopping at 75 columns
    // leaves room for the "=" of the soft break within the 76 that quoted-printable allows. With
    // 73 columns filled, an escape would reach 76, so the line is broken first.
    auto put = [&](std::string_view piece) {
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // CR LF and a lone LF both come out as one CR LF; a CR without an LF after it goes on and
        // is encoded as =0D.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            // A blank before a line break would be lost in transport.
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                // The blank is already in `out`, so it is taken back, uncounted and written again
                // as =20 or =09: "ab " before a break becomes "ab=20". Going through put() keeps
                // the longer form within the line limit.
                char blank = out.back();
                out.pop_back();
                --lineLength;
                char encoded[3] = { '=', kHex[static_cast<unsigned char>(blank) >> 4],
                    kHex[static_cast<unsigned char>(blank) & 0xF] };
                put(std::string_view(encoded, 3));
            }
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        // What is not literal becomes =XX, each byte of a multi-byte UTF-8 character by itself:
        // "é" is =C3=A9. "=" is escaped because it opens an escape.
        bool literal = (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t';
        // A line starting with "." or "From " is left alone by every transport when encoded.
        if (lineLength == 0 && (c == '.' || c == 'F'))
            literal = false;
        if (literal) {
            put(std::string_view(reinterpret_cast<const char*>(&text[i]), 1));
        } else {
            char encoded[3] = { '=', kHex[c >> 4], kHex[c & 0xF] };
            put(std::string_view(encoded, 3));
        }
    }
    // Text that ends in a blank gets a soft break, so the blank is not the last thing on its line.
    // Decoding removes the break again, and the text gains no line end.
    if (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out += "=\r\n";
    return out;
}

std::string base64Lines(std::string_view data)
{
    std::string encoded = foundation::Base64::encode(data);
    std::string out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    // An encoded text of 136 characters gives lines of 76 and 60, the last one closed by CR LF
    // too. Empty data gives no line at all.
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        out.append(encoded, i, 76);
        out += "\r\n";
    }
    return out;
}

bool isTokenText(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte < 127
            && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
    });
}

// One MIME parameter: as a token or a quoted string when it is short printable ASCII, else in
// RFC 2231 form (name*=utf-8''%XX...), cut into numbered pieces (name*0*=, name*1*=) when
// long, so no header line grows past the limit whatever the file's name.
std::string parameterText(std::string_view parameter, std::string_view value)
{
    // With " filename*12*=" in front and ";" after, a piece keeps its line within 78.
    constexpr std::size_t kPiece = 50;
    std::string name;
    // "*" is legal in a token but marks the RFC 2231 forms, so a name that kept it could be read
    // as one of them.
    for (char c : parameter)
        if (isTokenText(std::string_view(&c, 1)) && c != '*')
            name += c;
    std::string clean = oneLine(sanitizeUtf8(value));
    // "report.pdf" goes out bare and "a;b.pdf" in quotes. A quote or a backslash would need
    // escaping inside quotes, so a value with one falls through to the percent form, as a long or
    // non-ASCII one does.
    if (clean.size() <= kPiece) {
        if (isTokenText(clean))
            return name + "=" + clean;
        if (isPrintableAscii(clean) && clean.find('"') == std::string::npos
            && clean.find('\\') == std::string::npos)
            return name + "=\"" + clean + "\"";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::vector<std::string> pieces(1);
    for (char ch : clean) {
        auto c = static_cast<unsigned char>(ch);
        std::string unit;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_') {
            unit = std::string(1, ch);
        } else {
            unit = { '%', kHex[c >> 4], kHex[c & 0xF] };
        }
        // A unit is one character or a whole %XX and is never divided between pieces. With 48
        // characters in the piece, a %XX would make 51, so it opens the next one.
        if (pieces.back().size() + unit.size() > kPiece)
            pieces.emplace_back();
        pieces.back() += unit;
    }
    if (pieces.size() == 1)
        return name + "*=utf-8''" + pieces.front();
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += "; ";
        // The charset stands in the first piece only. A filename of 60 letters gives
        // filename*0*=utf-8'' with 50 of them and filename*1*= with the other 10.
        out += name + "*" + std::to_string(i) + "*=" + (i == 0 ? "utf-8''" : "") + pieces[i];
    }
    return out;
}

// Returns header lines and body together, so the result can be one piece of a multipart or follow
// directly on the message's own header fields. The text is sanitized because the header declares
// it as utf-8.
std::string textPart(std::string_view type, std::string_view text)
{
    std::string out = "Content-Type: " + std::string(type) + "; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += quotedPrintable(sanitizeUtf8(text));
    return out;
}

std::string attachmentPart(const Attachment& attachment, bool inlinePart)
{
    std::string type
        = oneLine(attachment.mimeType.empty() ? "application/octet-stream" : attachment.mimeType);
    // "name" is written below from the filename, so a second one is kept out. "boundary" would
    // describe a multipart body, while this part is written as one base64 block.
    for (const auto& [name, value] : attachment.typeParameters)
        if (!name.empty() && name != "name" && name != "boundary")
            type += "; " + parameterText(name, value);
    if (!attachment.filename.empty())
        type += "; " + parameterText("name", attachment.filename);
    std::string out = foldedField("Content-Type", type);
    out += "Content-Transfer-Encoding: base64\r\n";
    std::string disposition = inlinePart || attachment.isInline ? "inline" : "attachment";
    if (!attachment.filename.empty())
        disposition += "; " + parameterText("filename", attachment.filename);
    out += foldedField("Content-Disposition", disposition);
    if (!attachment.contentID.empty())
        out += foldedField("Content-ID", "<" + oneLine(attachment.contentID) + ">");
    out += "\r\n";
    out += base64Lines(attachment.data);
    return out;
}

std::string multipart(std::string_view subtype, const std::vector<std::string>& parts)
{
    // Each call draws its own boundary, so a multipart nested in another does not end the outer
    // one. It is 35 characters long, within MIME's limit of 70.
    std::string boundary = "----=_Part_" + randomHex(12);
    std::string out = foldedField("Content-Type",
                          "multipart/" + std::string(subtype) + "; boundary=\"" + boundary + "\"")
        + "\r\n";
    for (const std::string& part : parts) {
        out += "--" + boundary + "\r\n";
        out += part;
        // A delimiter counts only at the start of a line, so a part that does not end in a line
        // break, as text may not, gets one.
        if (!part.ends_with("\r\n"))
            out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

std::string domainOf(const MessageHeader& header)
{
    if (header.from) {
        // The last "@" is taken, since a quoted local part may hold one too. Without a sender, or
        // with nothing after the "@", the generated Message-ID uses the fixed name below.
        auto at = header.from->mailbox.rfind('@');
        if (at != std::string::npos && at + 1 < header.from->mailbox.size())
            return oneLine(header.from->mailbox.substr(at + 1));
    }
    return "orbalt.local";
}

std::string idList(const std::vector<std::string>& ids)
{
    std::string out;
    for (const std::string& id : ids) {
        if (!out.empty())
            out += ' ';
        out += "<" + oneLine(id) + ">";
    }
    return out;
}

// Keys are lower case and without the dot, because mimeTypeForFilename looks up the lowered
// extension; a key added in capitals would not be found.
const std::map<std::string, std::string, std::less<>>& mimeTypes()
{
    static const std::map<std::string, std::string, std::less<>> kTypes = {
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "png", "image/png" },
        { "gif", "image/gif" },
        { "bmp", "image/bmp" },
        { "webp", "image/webp" },
        { "heic", "image/heic" },
        { "tif", "image/tiff" },
        { "tiff", "image/tiff" },
        { "svg", "image/svg+xml" },
        { "pdf", "application/pdf" },
        { "doc", "application/msword" },
        { "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
        { "xls", "application/vnd.ms-excel" },
        { "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
        { "ppt", "application/vnd.ms-powerpoint" },
        { "pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
        { "txt", "text/plain" },
        { "csv", "text/csv" },
        { "htm", "text/html" },
        { "html", "text/html" },
        { "xml", "application/xml" },
        { "json", "application/json" },
        { "zip", "application/zip" },
        { "rar", "application/vnd.rar" },
        { "7z", "application/x-7z-compressed" },
        { "gz", "application/gzip" },
        { "mp3", "audio/mpeg" },
        { "amr", "audio/amr" },
        { "wav", "audio/wav" },
        { "m4a", "audio/mp4" },
        { "mp4", "video/mp4" },
        { "mov", "video/quicktime" },
        { "eml", "message/rfc822" },
        { "ics", "text/calendar" },
    };
    return kTypes;
}

}  // namespace

std::string mimeTypeForFilename(std::string_view filename)
{
    auto dot = filename.rfind('.');
    // The last extension counts, so "a.tar.GZ" is looked up as "gz". A name without a dot, or
    // ending in one, gets the general type.
    if (dot == std::string_view::npos || dot + 1 == filename.size())
        return "application/octet-stream";
    std::string extension = lowerAscii(filename.substr(dot + 1));
    auto it = mimeTypes().find(extension);
    return it == mimeTypes().end() ? "application/octet-stream" : it->second;
}

foundation::Result<Attachment> Attachment::fromFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return foundation::Error::posix(errno ? errno : ENOENT, "open " + path);
    std::ostringstream content;
    content << file.rdbuf();
    // Only a read error is tested. An empty file sets the fail bit on `content`, not the bad bit
    // on `file`, and so gives an empty attachment.
    if (file.bad())
        return foundation::Error::posix(EIO, "read " + path);
    Attachment attachment;
    auto slash = path.rfind('/');
    attachment.filename = slash == std::string::npos ? path : path.substr(slash + 1);
    attachment.mimeType = mimeTypeForFilename(attachment.filename);
    attachment.data = std::move(content).str();
    return attachment;
}

// Writes the header fields, then builds the body from the inside out. A missing date or message ID
// and the boundaries are made afresh in each call, so two calls can give different bytes: a filed
// copy that must match the sent one has to come from the same call.
std::string MessageBuilder::data() const
{
    std::string out;
    std::int64_t date
        = header.date != 0 ? header.date : static_cast<std::int64_t>(std::time(nullptr));
    out += foldedField("Date", rfc5322Date(date));
    std::string messageID = header.messageID.empty() ? randomHex(16) + "@" + domainOf(header)
                                                     : oneLine(header.messageID);
    out += foldedField("Message-ID", "<" + messageID + ">");
    out += "MIME-Version: 1.0\r\n";
    if (header.from)
        out += foldedField("From", addressList({ *header.from }));
    if (header.sender)
        out += foldedField("Sender", addressList({ *header.sender }));
    if (!header.to.empty())
        out += foldedField("To", addressList(header.to));
    if (!header.cc.empty())
        out += foldedField("Cc", addressList(header.cc));
    if (!header.bcc.empty())
        out += foldedField("Bcc", addressList(header.bcc));
    if (!header.replyTo.empty())
        out += foldedField("Reply-To", addressList(header.replyTo));
    if (!header.inReplyTo.empty())
        out += foldedField("In-Reply-To", idList(header.inReplyTo));
    if (!header.references.empty())
        out += foldedField("References", idList(header.references));
    out += unstructuredField("Subject", oneLine(header.subject));
    if (!header.userAgent.empty())
        out += unstructuredField("User-Agent", oneLine(header.userAgent));
    for (const auto& [name, value] : header.extraHeaders) {
        // A field name ends at its colon and holds no blanks, so such characters are dropped:
        // "X-My Note:" becomes "X-MyNote". A name with nothing left is skipped.
        std::string cleanName;
        for (char c : name)
            if (c > 32 && c < 127 && c != ':')
                cleanName += c;
        if (!cleanName.empty())
            out += unstructuredField(cleanName, oneLine(value));
    }

    std::string body;
    if (htmlBody.empty()) {
        body = textPart("text/plain", textBody);
    } else {
        std::string text = textBody.empty() ? htmlToPlainText(htmlBody) : textBody;
        std::string html = textPart("text/html", htmlBody);
        if (!relatedAttachments.empty()) {
            std::vector<std::string> related { html };
            for (const Attachment& attachment : relatedAttachments)
                related.push_back(attachmentPart(attachment, true));
            html = multipart("related", related);
        }
        // Plain text comes first because in multipart/alternative the later form is the preferred
        // one.
        body = multipart("alternative", { textPart("text/plain", text), html });
    }
    // With HTML, one inline image and one PDF, the nesting is mixed(alternative(plain,
    // related(html, image)), pdf).
    if (!attachments.empty()) {
        std::vector<std::string> mixed { body };
        for (const Attachment& attachment : attachments)
            mixed.push_back(attachmentPart(attachment, false));
        body = multipart("mixed", mixed);
    }
    // `body` opens with its own Content-Type lines, which complete the message's header. That is
    // why no blank line is written before it.
    out += body;
    return out;
}

}  // namespace mail
