// BODYSTRUCTURE to Part: the IMAP section numbering (RFC 3501 6.4.5). A multipart's children
// are its section plus ".n"; a message/rfc822 part's body is numbered inside it ("3.1" for a
// single body, "3.1", "3.2"... for a multipart body); a single-part message's body is "".
#include "platform/mail/internal/ImapConvert.h"
#include "platform/foundation/TextUnits.h"

#include "platform/mail/MessageHeader.h"

#include <libetpan/libetpan.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mail::internal {

namespace {

// Numbers one child of a section. A top-level child has no prefix, so parent "" with index 1 gives
// "1", while parent "3" with index 2 gives "3.2". Indexes start at 1, as IMAP counts parts.
std::string childID(const std::string& parent, int index)
{
    return parent.empty() ? std::to_string(index) : parent + "." + std::to_string(index);
}

// RFC 2047 words to UTF-8; the text itself when it holds none or cannot be read.
std::string decodeWords(const char* text)
{
    // A missing field reads as empty text, so callers may pass libetpan's optional strings
    // straight in.
    if (!text)
        return {};
    size_t index = 0;
    char* decoded = nullptr;
    // The first "utf-8" is the charset assumed for text outside encoded words, the last one the
    // charset of the result. On success libetpan hands over a malloc'd string, which is copied and
    // then freed here.
    if (mailmime_encoded_phrase_parse("utf-8", text, std::strlen(text), &index, "utf-8", &decoded)
            == MAILIMF_NO_ERROR
        && decoded) {
        std::string out(decoded);
        free(decoded);
        return out;
    }
    return text;
}

// Value of one hex digit, or -1 for any other character; percentDecoded() relies on the negative
// value to tell a real escape from a stray '%'.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns %XX into the byte it names and works on bytes, not characters: "%C3%A9" becomes the two
// bytes 0xC3 0xA9. The charset is left to the caller.
std::string percentDecoded(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Both digits must exist and be hex, otherwise the '%' is kept literally: "%4" and "100%"
        // come out unchanged. The hex test runs only after the length test, so it can't read past
        // the end.
        if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0
            && hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            // Skips the two digits; the loop's own step then passes the '%'.
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// RFC 2231: name*=charset'lang'%XX..., or numbered pieces (name*0*=..., name*1=...).
std::string extendedParameter(const mailimap_body_fld_param* params, std::string_view name)
{
    // Keyed by number, so the pieces are joined in order even when the server lists them out of
    // order. A repeated number replaces the earlier piece.
    std::map<int, std::pair<std::string, bool>> pieces;  // index -> value, percent-encoded
    const std::string base = std::string(name) + "*";
    for (clistiter* it = clist_begin(params->pa_list); it; it = clist_next(it)) {
        auto* p = static_cast<mailimap_single_body_fld_param*>(clist_content(it));
        const std::string key = foundation::asciiLowercase(p->pa_name);
        // The unnumbered form name*=... is treated as an encoded piece 0, so it goes through the
        // same charset and percent handling as a numbered one.
        if (key == base) {
            pieces[0] = { p->pa_value, true };
            continue;
        }
        if (!key.starts_with(base) || key.size() == base.size())
            continue;
        std::string_view rest = std::string_view(key).substr(base.size());
        // A trailing '*' marks this piece as percent-encoded: for "name*0*" the rest is "0*",
        // giving index 0 and encoded. "name*1" is index 1 and taken literally. The two kinds may
        // be mixed within one parameter.
        const bool encoded = rest.ends_with("*");
        if (encoded)
            rest.remove_suffix(1);
        int index = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
        // What remains must be a number from 0 to 999 and nothing else; a key such as "name*1x" is
        // skipped.
        if (ec != std::errc() || end != rest.data() + rest.size() || index < 0 || index > 999)
            continue;
        pieces[index] = { p->pa_value, encoded };
    }
    std::string joined;
    std::string charset;
    int expected = 0;
    for (auto& [index, piece] : pieces) {
        // Stops at the first gap: with pieces 0, 1 and 3 only 0 and 1 are joined, and without a
        // piece 0 the result is empty.
        if (index != expected++)
            break;
        std::string value = piece.first;
        // Only the first piece carries the charset'lang' prefix. In "utf-8'en'a%20b" the quotes
        // are at 5 and 8, so the charset is "utf-8" and the value "a%20b". The split comes before
        // percent-decoding, so an encoded quote (%27) is not taken for a separator. With fewer
        // than two quotes the value is kept whole.
        if (piece.second && index == 0) {
            const std::size_t first = value.find('\'');
            const std::size_t second
                = first == std::string::npos ? first : value.find('\'', first + 1);
            if (second != std::string::npos) {
                charset = foundation::asciiLowercase(value.substr(0, first));
                value = value.substr(second + 1);
            }
        }
        joined += piece.second ? percentDecoded(value) : value;
    }
    // Converted only after joining, because a multi-byte character may be split between two
    // pieces. If the conversion fails, for instance on an unknown charset, the decoded bytes are
    // returned as they are.
    if (!charset.empty() && charset != "utf-8" && charset != "us-ascii") {
        char* converted = nullptr;
        if (charconv("utf-8", charset.c_str(), joined.data(), joined.size(), &converted)
                == MAIL_CHARCONV_NO_ERROR
            && converted) {
            joined = converted;
            free(converted);
        }
    }
    return joined;
}

// Looks up a parameter by name, ignoring the case of the server's spelling; `name` itself must be
// lower case. A plain parameter wins over the RFC 2231 forms, which are tried only when no plain
// one exists. Returns empty when neither is there.
std::string parameter(const mailimap_body_fld_param* params, std::string_view name)
{
    if (!params)
        return {};
    for (clistiter* it = clist_begin(params->pa_list); it; it = clist_next(it)) {
        auto* p = static_cast<mailimap_single_body_fld_param*>(clist_content(it));
        if (foundation::asciiLowercase(p->pa_name) == name)
            return decodeWords(p->pa_value);
    }
    return extendedParameter(params, name);
}

// Maps libetpan's encoding to ours. A missing field counts as 7bit, the MIME default.
Encoding encodingOf(const mailimap_body_fld_enc* enc)
{
    if (!enc)
        return Encoding::SevenBit;
    switch (enc->enc_type) {
    case MAILIMAP_BODY_FLD_ENC_7BIT:
        return Encoding::SevenBit;
    case MAILIMAP_BODY_FLD_ENC_8BIT:
        return Encoding::EightBit;
    case MAILIMAP_BODY_FLD_ENC_BINARY:
        return Encoding::Binary;
    case MAILIMAP_BODY_FLD_ENC_BASE64:
        return Encoding::Base64;
    case MAILIMAP_BODY_FLD_ENC_QUOTED_PRINTABLE:
        return Encoding::QuotedPrintable;
    default:
        // uuencode has no IMAP constant of its own and arrives as a named "other" encoding, so it
        // is recognised by its text.
        if (enc->enc_value) {
            const std::string value = foundation::asciiLowercase(enc->enc_value);
            if (value == "x-uuencode" || value == "uuencode")
                return Encoding::UUEncode;
        }
        return Encoding::Other;
    }
}

// Fills in what every kind of single part shares. Without fields the part keeps its defaults.
void applyFields(Part& part, const mailimap_body_fields* fields)
{
    if (!fields)
        return;
    part.charset = foundation::asciiLowercase(parameter(fields->bd_parameter, "charset"));
    // A first choice only: applyExtension() runs later and replaces it when the disposition names
    // a file.
    part.filename = parameter(fields->bd_parameter, "name");
    if (fields->bd_parameter)
        for (clistiter* it = clist_begin(fields->bd_parameter->pa_list); it; it = clist_next(it)) {
            auto* p = static_cast<mailimap_single_body_fld_param*>(clist_content(it));
            if (!p->pa_name || !p->pa_value)
                continue;
            const std::string key = foundation::asciiLowercase(p->pa_name);
            // Leaves out what was read above (charset and name, with the name*... pieces) and the
            // boundary. Other parameters keep the server's value undecoded, under a lower-case
            // key.
            if (key != "charset" && key != "boundary" && key != "name" && !key.starts_with("name*"))
                part.typeParameters.emplace_back(key, p->pa_value);
        }
    if (fields->bd_id) {
        std::string id = fields->bd_id;
        // Drops the enclosing angle brackets, so "<a@b>" is stored as "a@b". An id without both
        // brackets is kept as sent.
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
            id = id.substr(1, id.size() - 2);
        part.contentID = id;
    }
    if (fields->bd_description)
        part.contentDescription = decodeWords(fields->bd_description);
    part.encoding = encodingOf(fields->bd_encoding);
    part.encodedSize = fields->bd_size;
    part.size = fields->bd_size;
    if (part.encoding == Encoding::Base64) {
        // Lines of 76 characters and CRLF, 4 characters for 3 bytes: what the user will get,
        // so a listing and a parsed message state the same size.
        const std::uint64_t breaks = fields->bd_size / 78;
        // For 160 encoded bytes: 2 line breaks, 160 - 4 = 156 characters, 156 / 4 * 3 = 117 bytes.
        // The CRLF of a shorter last line vanishes in the division by 4. '=' padding is counted as
        // data, so the result may be up to two bytes high; treat it as an estimate, not as a
        // buffer length.
        part.size = (fields->bd_size - 2 * breaks) / 4 * 3;
    }
}

// Adds the optional location and disposition. Has to run after applyFields(), since a filename
// found here overrides the "name" parameter.
void applyExtension(Part& part, const mailimap_body_ext_1part* ext)
{
    if (!ext)
        return;
    if (ext->bd_loc)
        part.contentLocation = ext->bd_loc;
    if (const mailimap_body_fld_dsp* dsp = ext->bd_disposition) {
        const std::string type = foundation::asciiLowercase(dsp->dsp_type ? dsp->dsp_type : "");
        // Any other disposition type, or an empty one, leaves both flags false.
        part.isAttachment = type == "attachment";
        part.isInlineAttachment = type == "inline";
        const std::string name = parameter(dsp->dsp_attributes, "filename");
        // A disposition without a filename must not wipe out the name taken from the content type.
        if (!name.empty())
            part.filename = name;
    }
}

// Declared ahead because fill() and fillSingle() call each other: a message part contains a body,
// which may again be a multipart or a message.
void fill(Part& part, const mailimap_body* body, const std::string& id, bool inMessage);

// Fills a part that is not a multipart; `id` is already its final section number, worked out by
// fill().
void fillSingle(Part& part, const mailimap_body_type_1part* single, const std::string& id)
{
    part.kind = PartKind::Single;
    part.partID = part.uniqueID = id;
    switch (single->bd_type) {
    case MAILIMAP_BODY_TYPE_1PART_TEXT: {
        const mailimap_body_type_text* text = single->bd_data.bd_type_text;
        part.mimeType = "text/"
            + foundation::asciiLowercase(text->bd_media_text ? text->bd_media_text : "plain");
        applyFields(part, text->bd_fields);
        break;
    }
    case MAILIMAP_BODY_TYPE_1PART_MSG: {
        const mailimap_body_type_msg* msg = single->bd_data.bd_type_msg;
        part.kind = PartKind::Message;
        part.mimeType = "message/rfc822";
        applyFields(part, msg->bd_fields);
        if (msg->bd_body) {
            Part child;
            // Passes the message's own id and lets fill() number the body. In message "3" a single
            // text body becomes "3.1", while a multipart body takes "3" itself so that its
            // children are "3.1" and "3.2".
            fill(child, msg->bd_body, id, true);
            part.children.push_back(std::move(child));
        }
        break;
    }
    case MAILIMAP_BODY_TYPE_1PART_BASIC: {
        const mailimap_body_type_basic* basic = single->bd_data.bd_type_basic;
        const mailimap_media_basic* media = basic->bd_media_basic;
        std::string type = "application";
        switch (media->med_type) {
        case MAILIMAP_MEDIA_BASIC_AUDIO:
            type = "audio";
            break;
        case MAILIMAP_MEDIA_BASIC_IMAGE:
            type = "image";
            break;
        case MAILIMAP_MEDIA_BASIC_MESSAGE:
            type = "message";
            break;
        case MAILIMAP_MEDIA_BASIC_VIDEO:
            type = "video";
            break;
        case MAILIMAP_MEDIA_BASIC_OTHER:
            // For types outside libetpan's constants the server's own name is used; "application"
            // stands in when there is none.
            type = media->med_basic_type ? foundation::asciiLowercase(media->med_basic_type)
                                         : "application";
            break;
        default:
            break;
        }
        part.mimeType = type + "/"
            + foundation::asciiLowercase(media->med_subtype ? media->med_subtype : "octet-stream");
        applyFields(part, basic->bd_fields);
        break;
    }
    default:
        part.mimeType = "application/octet-stream";
        break;
    }
    // Last in every case, so the disposition has the final say on the filename.
    applyExtension(part, single->bd_ext_1part);
}

// Fills `part` from `body` and recurses through its children. `inMessage` is true only for the
// body directly inside a message/rfc822 part, where `id` is still the message's number rather than
// the body's own.
void fill(Part& part, const mailimap_body* body, const std::string& id, bool inMessage)
{
    if (body->bd_type == MAILIMAP_BODY_MPART && body->bd_data.bd_body_mpart) {
        const mailimap_body_type_mpart* multi = body->bd_data.bd_body_mpart;
        part.kind = PartKind::Multipart;
        part.partID = part.uniqueID = id;
        part.mimeType = "multipart/"
            + foundation::asciiLowercase(
                multi->bd_media_subtype ? multi->bd_media_subtype : "mixed");
        int index = 1;
        // The index advances with the list, so child n gets ".n": the root's children are "1",
        // "2"; those of "2" are "2.1", "2.2".
        for (clistiter* it = clist_begin(multi->bd_list); it; it = clist_next(it), ++index) {
            Part child;
            fill(child, static_cast<mailimap_body*>(clist_content(it)), childID(id, index), false);
            part.children.push_back(std::move(child));
        }
        return;
    }
    // Only a single body directly in a message gains ".1". A single-part root therefore keeps "",
    // which sectionFor() later turns into "1". A body matching neither form leaves `part` at its
    // defaults.
    if (body->bd_type == MAILIMAP_BODY_1PART && body->bd_data.bd_body_1part)
        fillSingle(part, body->bd_data.bd_body_1part, inMessage ? childID(id, 1) : id);
}

// The first charset the structure declares, in document order; empty when none.
std::string firstCharset(const Part& part)
{
    if (!part.charset.empty())
        return part.charset;
    for (const Part& child : part.children)
        if (std::string charset = firstCharset(child); !charset.empty())
            return charset;
    return {};
}

// Matches keywords without regard to case, so what flagListFor() writes as "$Forwarded" is read
// back whatever case the server returns. Unknown keywords give 0 and leave no trace in the flags.
int flagFromKeyword(const char* keyword)
{
    if (!keyword)
        return 0;
    const std::string k = foundation::asciiLowercase(keyword);
    if (k == "$forwarded")
        return MessageFlagForwarded;
    if (k == "$mdnsent")
        return MessageFlagMDNSent;
    if (k == "$submitpending")
        return MessageFlagSubmitPending;
    if (k == "$submitted")
        return MessageFlagSubmitted;
    return 0;
}

// Combines all flags of one FETCH answer into a bit mask; no list means 0.
int flagsFromDynamic(const mailimap_msg_att_dynamic* dynamic)
{
    int flags = 0;
    if (!dynamic || !dynamic->att_list)
        return 0;
    for (clistiter* it = clist_begin(dynamic->att_list); it; it = clist_next(it)) {
        auto* fetched = static_cast<mailimap_flag_fetch*>(clist_content(it));
        // Entries without an ordinary flag, such as \Recent, have no fl_flag to look at.
        if (fetched->fl_type != MAILIMAP_FLAG_FETCH_OTHER || !fetched->fl_flag)
            continue;
        switch (fetched->fl_flag->fl_type) {
        case MAILIMAP_FLAG_ANSWERED:
            flags |= MessageFlagAnswered;
            break;
        case MAILIMAP_FLAG_FLAGGED:
            flags |= MessageFlagFlagged;
            break;
        case MAILIMAP_FLAG_DELETED:
            flags |= MessageFlagDeleted;
            break;
        case MAILIMAP_FLAG_SEEN:
            flags |= MessageFlagSeen;
            break;
        case MAILIMAP_FLAG_DRAFT:
            flags |= MessageFlagDraft;
            break;
        case MAILIMAP_FLAG_KEYWORD:
            flags |= flagFromKeyword(fetched->fl_flag->fl_data.fl_keyword);
            break;
        default:
            break;
        }
    }
    return flags;
}

}  // namespace

// Starts the numbering with an empty id for the root. A null body gives a default Part.
Part partFromBodyStructure(const mailimap_body* body)
{
    Part root;
    if (body)
        fill(root, body, "", false);
    return root;
}

// Collects folder flags from two places: the single selectability flag (marked, unmarked or
// noselect) and the list of other flags, where the special-use roles arrive as extensions.
int folderFlagsFromList(const mailimap_mbx_list_flags* flags)
{
    if (!flags)
        return 0;
    int out = 0;
    if (flags->mbf_type == MAILIMAP_MBX_LIST_FLAGS_SFLAG) {
        switch (flags->mbf_sflag) {
        case MAILIMAP_MBX_LIST_SFLAG_MARKED:
            out |= FolderFlagMarked;
            break;
        case MAILIMAP_MBX_LIST_SFLAG_NOSELECT:
            out |= FolderFlagNoSelect;
            break;
        case MAILIMAP_MBX_LIST_SFLAG_UNMARKED:
            out |= FolderFlagUnmarked;
            break;
        default:
            break;
        }
    }
    if (!flags->mbf_oflags)
        return out;
    for (clistiter* it = clist_begin(flags->mbf_oflags); it; it = clist_next(it)) {
        auto* o = static_cast<mailimap_mbx_list_oflag*>(clist_content(it));
        if (o->of_type == MAILIMAP_MBX_LIST_OFLAG_NOINFERIORS) {
            out |= FolderFlagNoInferiors;
            continue;
        }
        if (o->of_type != MAILIMAP_MBX_LIST_OFLAG_FLAG_EXT || !o->of_flag_ext)
            continue;
        std::string name = foundation::asciiLowercase(o->of_flag_ext);
        // Compared without the leading backslash, so "\Sent" and "Sent" are the same.
        if (name.starts_with("\\"))
            name.erase(0, 1);
        // A folder reported as nonexistent can't be selected either, so both names set the same
        // flag.
        if (name == "noselect" || name == "nonexistent")
            out |= FolderFlagNoSelect;
        else if (name == "sent")
            out |= FolderFlagSentMail;
        else if (name == "trash")
            out |= FolderFlagTrash;
        else if (name == "drafts")
            out |= FolderFlagDrafts;
        else if (name == "junk" || name == "spam")
            out |= FolderFlagSpam;
        else if (name == "all" || name == "allmail")
            out |= FolderFlagAllMail;
        else if (name == "archive")
            out |= FolderFlagArchive;
        else if (name == "flagged" || name == "starred")
            out |= FolderFlagStarred;
        else if (name == "important")
            out |= FolderFlagImportant;
        else if (name == "inbox")
            out |= FolderFlagInbox;
    }
    return out;
}

// Builds a message from one FETCH answer, whose items may come in any order; an item not sent
// leaves its field at the default. `att` must not be null and stays the caller's.
ImapMessage messageFromFetch(const mailimap_msg_att* att)
{
    ImapMessage message;
    std::optional<std::string_view> header;
    message.sequenceNumber = att->att_number;
    for (clistiter* it = clist_begin(att->att_list); it; it = clist_next(it)) {
        auto* item = static_cast<mailimap_msg_att_item*>(clist_content(it));
        if (item->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC) {
            // Both start out equal, as the server reported them.
            message.flags = message.originalFlags = flagsFromDynamic(item->att_data.att_dyn);
            continue;
        }
        if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC || !item->att_data.att_static)
            continue;
        const mailimap_msg_att_static* s = item->att_data.att_static;
        switch (s->att_type) {
        case MAILIMAP_MSG_ATT_UID:
            message.uid = s->att_data.att_uid;
            break;
        case MAILIMAP_MSG_ATT_RFC822_SIZE:
            message.size = s->att_data.att_rfc822_size;
            break;
        case MAILIMAP_MSG_ATT_BODYSTRUCTURE:
            message.mainPart = partFromBodyStructure(s->att_data.att_bodystructure);
            break;
        case MAILIMAP_MSG_ATT_BODY_SECTION:
            // Any body section is taken for the header, and the last one wins, so the FETCH must
            // ask for no section but the header. The view points into `att` rather than copying.
            if (const mailimap_msg_att_body_section* section = s->att_data.att_body_section;
                section && section->sec_body_part)
                header = std::string_view(section->sec_body_part, section->sec_length);
            break;
        default:
            break;
        }
    }
    // Read after the structure, whose first charset is the message's for raw 8-bit names.
    if (header)
        message.header = MessageHeader::parse(*header, firstCharset(message.mainPart));
    return message;
}

// The reverse of flagsFromDynamic(), for sending flags to the server. Returns null when the list
// can't be allocated; otherwise the caller owns it. Flags of 0 give an empty list, not null.
mailimap_flag_list* flagListFor(int flags)
{
    mailimap_flag_list* list = mailimap_flag_list_new_empty();
    if (!list)
        return nullptr;
    auto add = [list](mailimap_flag* flag) {
        // The list owns a flag only once it was added, so a refused one is freed here.
        if (flag && mailimap_flag_list_add(list, flag) != MAILIMAP_NO_ERROR)
            mailimap_flag_free(flag);
    };
    if (flags & MessageFlagSeen)
        add(mailimap_flag_new_seen());
    if (flags & MessageFlagAnswered)
        add(mailimap_flag_new_answered());
    if (flags & MessageFlagFlagged)
        add(mailimap_flag_new_flagged());
    if (flags & MessageFlagDeleted)
        add(mailimap_flag_new_deleted());
    if (flags & MessageFlagDraft)
        add(mailimap_flag_new_draft());
    const std::pair<int, const char*> keywords[] = { { MessageFlagMDNSent, "$MDNSent" },
        { MessageFlagForwarded, "$Forwarded" }, { MessageFlagSubmitPending, "$SubmitPending" },
        { MessageFlagSubmitted, "$Submitted" } };
    // The keyword is duplicated because the flag takes ownership of the string and frees it with
    // itself; a literal can't be freed.
    for (const auto& [bit, name] : keywords)
        if (flags & bit)
            add(mailimap_flag_new_flag_keyword(strdup(name)));
    return list;
}

// The IMAP section to fetch for a part id. A single-part message has the id "", but BODY[] would
// return the whole message with its header; its body alone is section "1".
std::string sectionFor(const std::string& partID)
{
    return partID.empty() ? "1" : partID;
}

// Undoes base64 or quoted-printable on fetched bytes. Every other encoding, uuencode included, is
// returned unchanged.
std::string decodeTransfer(const std::string& bytes, Encoding encoding)
{
    int mechanism = MAILMIME_MECHANISM_8BIT;
    switch (encoding) {
    case Encoding::Base64:
        mechanism = MAILMIME_MECHANISM_BASE64;
        break;
    case Encoding::QuotedPrintable:
        mechanism = MAILMIME_MECHANISM_QUOTED_PRINTABLE;
        break;
    default:
        return bytes;
    }
    size_t index = 0;
    char* decoded = nullptr;
    size_t length = 0;
    // When libetpan can't decode, the caller gets the raw bytes instead of an error, so a result
    // equal to the input does not prove that nothing was encoded.
    if (mailmime_part_parse(bytes.data(), bytes.size(), &index, mechanism, &decoded, &length)
            != MAILIMF_NO_ERROR
        || !decoded)
        return bytes;
    // Built with the explicit length, since decoded attachments may contain zero bytes. The buffer
    // belongs to libetpan's own allocator and goes back through its matching free function, not
    // free().
    std::string out(decoded, length);
    mailmime_decoded_part_free(decoded);
    return out;
}

}  // namespace mail::internal
