// What the composer shows when it opens, by the kind of mail: title, recipients, subject, the
// attachments that may go along, and the body (signature, or the source's body behind a quote
// header). Pure functions, any thread.
#pragma once

#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/MailBodyDocument.h"

#include "platform/mail/Address.h"
#include "platform/mail/ImapMessage.h"
#include "platform/mail/Part.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailcompose {

// The plain text of a new mail's untouched body; a draft save of only this has nothing to save.
inline constexpr const char* kSignatureText = "\n\n\n发自「Orbalt」客户端\n\n";
// A smaller message is fetched whole and parsed; a bigger one's HTML rendering is asked for.
inline constexpr std::uint32_t kParsedBodyLimit = 51200;

struct ComposerPrefill {
    std::string title;
    std::vector<mail::Address> to;
    std::vector<mail::Address> cc;
    std::vector<mail::Address> bcc;
    std::string subject;
    // The source's attachments the picker lists (draft and forward only), all chosen at first.
    std::vector<mail::Part> attachments;
    bool loadsBody = false;  // the source's body is asked for
    bool quotesBody = false;  // and put behind the quote header
};

// Recipients: a draft keeps its rows; a reply goes to the sender; a reply to all also to the
// source's To (into To) and Cc (into Cc) without the account's own address, each mailbox once
// over both rows (the first kept). Addresses that fail the check or are "Undisclosed" are left
// out everywhere. A new mail keeps the request's addresses.
[[nodiscard]] ComposerPrefill makePrefill(const MailComposeRequest& request);

// The source's HTML readied for the importer: "charset=gb2312" declared as UTF-8 (the engine
// hands over UTF-8), else a charset meta line put before the first "</head>" when the HTML
// has no "<meta". HTML with neither stays as it is.
[[nodiscard]] std::string preparedBodyHtml(std::string html);

// The source's body for editing: its HTML rendering (the parser's, or the engine's for a large
// message) without the attachment lines the rendering ends with, one per attachment of
// `root`; the attachments stay attachments. A rendering that does not end with them is kept.
[[nodiscard]] std::string editableBodyHtml(std::string rendering, const mail::Part& root);

// The composer's request for a draft kept in the account's cache: its message read from
// `data` (header and parts with their bytes); nullopt when `data` is no message.
[[nodiscard]] std::optional<MailComposeRequest> keptDraftRequest(
    std::string userName, std::int64_t keptID, std::string folder, std::string data);

// A new mail's body: kSignatureText.
[[nodiscard]] MailBodyDocument signatureDocument();

// The lines put in front of a quoted body: signature, separator, then sender, To, Cc (only
// when there is one), date ("yyyy-MM-dd HH:mm:ss" in `timeZone`, empty: the device's) and
// subject, each value in blue and those five lines on a grey background.
[[nodiscard]] MailBodyDocument quoteHeader(
    const mail::ImapMessage& source, std::string_view timeZone = {});

// The colours of the quote header.
inline constexpr std::uint32_t kQuoteValueColor = 0x3BA0ED;
inline constexpr std::uint32_t kQuoteBackground = 0xF2F2F2;

}  // namespace mailcompose
