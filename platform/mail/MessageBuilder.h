// Builds RFC 822 data for sending and for Sent and Drafts: Date, Message-ID, MIME-Version;
// RFC 2047 for non-ASCII header text; HTML alone becomes multipart/alternative with a
// flattened text part; attachments in base64 inside multipart/mixed. Bcc stays in the data
// (the SMTP session takes it out before sending).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/mail/MessageHeader.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail {

struct Attachment {
    std::string filename;
    std::string mimeType;  // guessed from the name when built from a file
    std::string data;
    std::string contentID;  // set for inline pictures
    bool isInline = false;
    // Further Content-Type parameters, in order ("charset" of a text file); never "name".
    std::vector<std::pair<std::string, std::string>> typeParameters = {};
    [[nodiscard]] static foundation::Result<Attachment> fromFile(const std::string& path);
};

// The MIME type for a file name's extension; "application/octet-stream" when unknown.
[[nodiscard]] std::string mimeTypeForFilename(std::string_view filename);

class MessageBuilder {
public:
    MessageHeader header;
    std::string htmlBody;
    std::string textBody;
    std::vector<Attachment> attachments;
    std::vector<Attachment> relatedAttachments;  // inline, referenced by cid:

    [[nodiscard]] std::string data() const;
};

}  // namespace mail
