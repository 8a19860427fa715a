/*
 * Works out what the composer opens with and readies HTML for its editor. makePrefill fills the
 * header fields and sets loadsBody and quotesBody, which tell its caller whether a source body is
 * wanted and whether the lines of quoteHeader belong in front of it. A draft from the cache first
 * becomes a request through keptDraftRequest, whose Draft kind makes makePrefill take over its
 * rows and attachments. preparedBodyHtml and editableBodyHtml treat a body's HTML as plain text
 * and return the changed copy.
 */
#include "app/UI/Mail_Nav/model/ComposerPrefill.h"

#include "app/UI/Mail_Nav/model/ComposerRecipients.h"
#include "app/UI/Mail_Nav/model/MailAddressCheck.h"

#include "platform/foundation/Locale.h"
#include "platform/mail/MessageParser.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace mailcompose {
namespace {

using Kind = MailComposeRequest::Kind;

// Ends with the closing head tag because preparedBodyHtml puts it in that tag's place.
constexpr const char* kMetaLine
    = "<meta content=\"text/html; charset=utf-8;\" http-equiv=\"Content-Type\" /></head>";

bool usable(const mail::Address& a)
{
    return isValidMailAddress(a.mailbox) && !isUndisclosed(a);
}

void appendUsable(std::vector<mail::Address>& into, const std::vector<mail::Address>& from)
{
    for (const mail::Address& a : from) {
        if (usable(a))
            into.push_back(a);
    }
}

std::string names(const std::vector<mail::Address>& list)
{
    std::string out;
    for (const mail::Address& a : list)
        out += (a.displayName.empty() ? a.mailbox : a.displayName) + "; ";
    return out;
}

}  // namespace

// Fields a kind does not set keep their defaults, so a forward opens with three empty rows.
ComposerPrefill makePrefill(const MailComposeRequest& request)
{
    ComposerPrefill p;
    const mail::MessageHeader& h = request.message.header;
    switch (request.kind) {
    case Kind::Draft:
        p.title = "编辑邮件";
        appendUsable(p.to, h.to);
        appendUsable(p.cc, h.cc);
        appendUsable(p.bcc, h.bcc);
        p.subject = h.subject;
        break;
    case Kind::Reply:
    case Kind::ReplyAll: {
        p.title = request.kind == Kind::Reply ? "回复邮件" : "回复全部";
        if (h.from && usable(*h.from))
            p.to.push_back(*h.from);
        if (request.kind == Kind::ReplyAll) {
            // Starts with the sender, so a sender who also stands in the source's To or Cc is not
            // listed twice. To is walked before Cc, and a mailbox found in both therefore stays in
            // To. The own-address test is not applied to the sender: a reply to all on one's own
            // mail still goes to oneself.
            std::vector<mail::Address> seen = p.to;
            auto take = [&](std::vector<mail::Address>& into, const mail::Address& a) {
                if (!usable(a) || sameMailbox(a.mailbox, request.userName))
                    return;
                bool known = std::any_of(seen.begin(), seen.end(),
                    [&](const mail::Address& s) { return sameMailbox(s.mailbox, a.mailbox); });
                if (known)
                    return;
                seen.push_back(a);
                into.push_back(a);
            };
            for (const mail::Address& a : h.to)
                take(p.to, a);
            for (const mail::Address& a : h.cc)
                take(p.cc, a);
        }
        p.subject = "回复：" + h.subject;
        break;
    }
    case Kind::Forward:
        p.title = "转发邮件";
        p.subject = "转发：" + h.subject;
        break;
    case Kind::New:
        p.title = "新建邮件";
        for (const std::string& mailbox : request.to) {
            mail::Address a { "", mailbox };
            if (!isUndisclosed(a))
                p.to.push_back(std::move(a));
        }
        break;
    }
    if (request.kind == Kind::Draft || request.kind == Kind::Forward) {
        // The parts are stored as values, not as pointers, so the prefill does not need the
        // request to stay alive.
        for (const mail::Part* part : request.message.attachments())
            p.attachments.push_back(*part);
    }
    p.loadsBody = request.kind != Kind::New;
    p.quotesBody = request.kind == Kind::Reply || request.kind == Kind::ReplyAll
        || request.kind == Kind::Forward;
    return p;
}

std::string preparedBodyHtml(std::string html)
{
    constexpr std::string_view kGb = "charset=gb2312";
    if (html.find(kGb) != std::string::npos) {
        // 13 is the length of "charset=utf-8", one less than the text it replaces, so the search
        // goes on right behind what was just written.
        for (std::size_t at = html.find(kGb); at != std::string::npos; at = html.find(kGb, at + 13))
            html.replace(at, kGb.size(), "charset=utf-8");
        return html;
    }
    if (html.find("<meta") == std::string::npos) {
        std::size_t head = html.find("</head>");
        // 7 is the length of "</head>". Only the first one is replaced.
        if (head != std::string::npos)
            html.replace(head, 7, kMetaLine);
    }
    return html;
}

std::string editableBodyHtml(std::string rendering, const mail::Part& root)
{
    const std::vector<const mail::Part*> attachments = root.attachments();
    if (attachments.empty())
        return rendering;
    // The list alone, as the rendering writes it after the body: the same leaves under a
    // multipart with no text renders nothing but them. Their bytes are not needed for it.
    mail::Part listOnly;
    listOnly.kind = mail::PartKind::Multipart;
    listOnly.mimeType = "multipart/mixed";
    for (const mail::Part* attachment : attachments) {
        mail::Part entry = *attachment;
        entry.data.reset();
        entry.children.clear();
        listOnly.children.push_back(std::move(entry));
    }
    const std::string list
        = mail::renderHtmlBody(listOnly, [](const mail::Part&) { return std::nullopt; });
    // Cuts exactly the list's bytes: a rendering of 900 bytes that ends with a list of 120 keeps
    // its first 780.
    if (!list.empty() && rendering.ends_with(list))
        rendering.resize(rendering.size() - list.size());
    return rendering;
}

std::optional<MailComposeRequest> keptDraftRequest(
    std::string userName, std::int64_t keptID, std::string folder, std::string data)
{
    auto parsed = mail::MessageParser::parse(data);
    if (!parsed.ok())
        return std::nullopt;
    MailComposeRequest request;
    request.kind = MailComposeRequest::Kind::Draft;
    request.userName = std::move(userName);
    request.folderPath = std::move(folder);
    request.message.header = parsed.value().header();
    request.message.mainPart = parsed.value().mainPart();
    // Taken before data is moved into keptData, as a moved-from string no longer has a reliable
    // size. The cap keeps a huge draft from wrapping: 5,000,000,000 bytes would turn into
    // 705,032,704 in 32 bits, but are reported as 4,294,967,295.
    request.message.size = static_cast<std::uint32_t>(
        std::min<std::size_t>(data.size(), std::numeric_limits<std::uint32_t>::max()));
    request.keptID = keptID;
    request.keptData = std::move(data);
    return request;
}

MailBodyDocument signatureDocument()
{
    return MailBodyDocument({ BodyRun { kSignatureText, {}, std::nullopt } });
}

MailBodyDocument quoteHeader(const mail::ImapMessage& source, std::string_view timeZone)
{
    const mail::MessageHeader& h = source.header;
    std::vector<BodyRun> runs;
    runs.push_back(
        { std::string(kSignatureText) + "--------------------原始邮件--------------------\n\n", {},
            std::nullopt });
    mail::TextStyle value;
    value.color = kQuoteValueColor;
    // Each line is three runs. When the document merges them, the newline joins the next label,
    // since both have the plain style and the same grey, and an empty value disappears while its
    // label stays.
    auto line = [&](std::string label, std::string text) {
        runs.push_back({ std::move(label), {}, kQuoteBackground });
        runs.push_back({ std::move(text), value, kQuoteBackground });
        runs.push_back({ "\n", {}, kQuoteBackground });
    };
    std::string sender;
    if (h.from)
        sender = h.from->displayName.empty() ? h.from->mailbox : h.from->displayName;
    line("发件人: ", sender);
    line("收件人: ", names(h.to));
    if (!h.cc.empty())
        line("抄送人: ", names(h.cc));
    // A date of 0 counts as unknown and leaves the value empty instead of showing 1970.
    line("时间: ",
        h.date == 0 ? std::string()
                    : foundation::formatDate(foundation::Date { static_cast<double>(h.date) },
                        "yyyy-MM-dd HH:mm:ss", timeZone));
    line("主题: ", h.subject);
    return MailBodyDocument(std::move(runs));
}

}  // namespace mailcompose
