// Header fields are read with libetpan's RFC 5322 parser; the header block is rewritten line
// by line so folded Bcc fields leave whole.
#include "platform/mail/internal/Envelope.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <strings.h>

namespace mail::internal {

namespace {

// Appends the bare address of each mailbox, without its display name. The strings are copies, so
// they outlive the parsed fields they come from. A null list adds nothing.
void addMailboxes(const mailimf_mailbox_list* list, std::vector<std::string>& out)
{
    if (!list || !list->mb_list)
        return;
    for (clistiter* it = clist_begin(list->mb_list); it; it = clist_next(it)) {
        auto* mb = static_cast<mailimf_mailbox*>(clist_content(it));
        if (mb->mb_addr_spec && *mb->mb_addr_spec)
            out.emplace_back(mb->mb_addr_spec);
    }
}

// Flattens To, Cc or Bcc into plain addresses. A group gives its members: "Team: a@x, b@x;" adds
// a@x and b@x, and an empty group adds none.
void addAddresses(const mailimf_address_list* list, std::vector<std::string>& out)
{
    if (!list || !list->ad_list)
        return;
    for (clistiter* it = clist_begin(list->ad_list); it; it = clist_next(it)) {
        auto* address = static_cast<mailimf_address*>(clist_content(it));
        if (address->ad_type == MAILIMF_ADDRESS_MAILBOX && address->ad_data.ad_mailbox) {
            if (address->ad_data.ad_mailbox->mb_addr_spec)
                out.emplace_back(address->ad_data.ad_mailbox->mb_addr_spec);
        } else if (address->ad_type == MAILIMF_ADDRESS_GROUP && address->ad_data.ad_group) {
            addMailboxes(address->ad_data.ad_group->grp_mb_list, out);
        }
    }
}

bool fieldNamed(std::string_view line, const char* name)
{
    // The length test comes first because a view has no terminator: strncasecmp must not read past
    // the line.
    const std::size_t length = std::char_traits<char>::length(name);
    if (line.size() <= length || strncasecmp(line.data(), name, length) != 0)
        return false;
    // Blanks may stand between name and colon, so "Bcc : a@x" matches "bcc", while "Bcc-Note:"
    // does not, as "-" follows the name.
    std::size_t i = length;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < line.size() && line[i] == ':';
}

}  // namespace

// Reads the header twice: libetpan's parse gives sender and recipients, then a pass over the raw
// lines builds the data without Bcc. The addresses come from the original header, so Bcc
// recipients are still in the envelope. If the parse fails, sender and recipients stay empty and
// the data is rewritten all the same.
Envelope envelopeFor(std::string_view messageData)
{
    Envelope envelope;
    // The header ends at the first empty line.
    std::size_t headerEnd = messageData.size();
    for (std::size_t pos = 0; pos < messageData.size();) {
        const std::size_t eol = messageData.find('\n', pos);
        const std::size_t next = eol == std::string_view::npos ? messageData.size() : eol + 1;
        std::string_view line = messageData.substr(pos, next - pos);
        // headerEnd is where the empty line starts, so that line goes with the body: in "A:
        // b\r\n\r\nHi" it is 6. With no empty line the whole message counts as header.
        if (line == "\r\n" || line == "\n") {
            headerEnd = pos;
            break;
        }
        pos = next;
    }
    const std::string_view header = messageData.substr(0, headerEnd);

    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    size_t index = 0;
    mailimf_fields* fields = nullptr;
    if (mailimf_fields_parse(header.data(), header.size(), &index, &fields) == MAILIMF_NO_ERROR
        && fields) {
        for (clistiter* it = clist_begin(fields->fld_list); it; it = clist_next(it)) {
            auto* field = static_cast<mailimf_field*>(clist_content(it));
            switch (field->fld_type) {
            case MAILIMF_FIELD_FROM:
                // The first From field that yields an address wins, and of several mailboxes in it
                // the first.
                if (envelope.from.empty() && field->fld_data.fld_from) {
                    std::vector<std::string> from;
                    addMailboxes(field->fld_data.fld_from->frm_mb_list, from);
                    if (!from.empty())
                        envelope.from = from.front();
                }
                break;
            case MAILIMF_FIELD_TO:
                if (field->fld_data.fld_to)
                    addAddresses(field->fld_data.fld_to->to_addr_list, to);
                break;
            case MAILIMF_FIELD_CC:
                if (field->fld_data.fld_cc)
                    addAddresses(field->fld_data.fld_cc->cc_addr_list, cc);
                break;
            case MAILIMF_FIELD_BCC:
                if (field->fld_data.fld_bcc)
                    addAddresses(field->fld_data.fld_bcc->bcc_addr_list, bcc);
                break;
            default:
                break;
            }
        }
        mailimf_fields_free(fields);
    }
    // To, Cc, then Bcc, each address once: To a@x, b@x with Cc b@x, c@x gives a@x, b@x, c@x. The
    // comparison is exact, so spellings that differ in case both stay.
    for (auto* list : { &to, &cc, &bcc })
        for (std::string& address : *list)
            if (std::find(envelope.recipients.begin(), envelope.recipients.end(), address)
                == envelope.recipients.end())
                envelope.recipients.push_back(std::move(address));

    // Rewrite the header without Bcc (a field and its folded continuation lines).
    std::string out;
    // The additions below come to at most 34 bytes: a missing line end, the 28-character To line
    // with its own, and the closing empty line.
    out.reserve(messageData.size() + 40);
    bool skipping = false;
    bool hasToOrCc = false;
    std::string lineEnd = "\r\n";
    for (std::size_t pos = 0; pos < header.size();) {
        const std::size_t eol = header.find('\n', pos);
        const std::size_t next = eol == std::string_view::npos ? header.size() : eol + 1;
        const std::string_view line = header.substr(pos, next - pos);
        pos = next;
        // A folded line keeps the `skipping` of the field it continues, so in "Bcc: a@x,\r\n
        // b@x\r\n" both lines go.
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation) {
            skipping = fieldNamed(line, "bcc");
            hasToOrCc = hasToOrCc || fieldNamed(line, "to") || fieldNamed(line, "cc");
            // One field line ending in a bare LF is enough to make the added lines end that way
            // too.
            if (line.ends_with("\n") && !line.ends_with("\r\n"))
                lineEnd = "\n";
        }
        if (!skipping)
            out.append(line);
    }
    // Without this, a header cut off at the end of the data would run into the line added next.
    if (!out.empty() && out.back() != '\n')
        out += lineEnd;
    // Reached when, for instance, all recipients are in Bcc. The added group is empty, and the
    // envelope's recipients are already collected, so it changes nobody's delivery.
    if (!hasToOrCc)
        out += "To: Undisclosed recipients:;" + lineEnd;
    // The empty line and the body as they were; a message of header only gets its empty line.
    out += headerEnd < messageData.size() ? std::string(messageData.substr(headerEnd)) : lineEnd;
    envelope.data = std::move(out);
    return envelope;
}

}  // namespace mail::internal
