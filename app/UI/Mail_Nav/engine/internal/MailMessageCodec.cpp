/*
 * Turns a fetched message, its header and its tree of parts into one keyed archive, and back.
 * encodeMessage() builds nested dictionaries and arrays from the helpers and archives the root;
 * decodeMessage() checks the root and its version before it reads any field. Each encoder has a
 * decoder that must use the same keys and the same order within pairs, so the two are changed
 * together, along with kCodecVersion. The cache's kept rows use both functions for the message a
 * draft replaces.
 */
#include "app/UI/Mail_Nav/engine/internal/MailMessageCodec.h"

#include "platform/foundation/KeyedArchiver.h"

#include <utility>

namespace mailcache {

namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Bumped when the fields change; an archive of another version decodes as absent, so the
// next fetch replaces it.
constexpr int kCodecVersion = 1;

Value encodeAddress(const mail::Address& a)
{
    return Value(Dictionary { { "n", Value(a.displayName) }, { "m", Value(a.mailbox) } });
}

mail::Address decodeAddress(const Value& v)
{
    // Filled by position: the display name comes first, then the mailbox.
    return mail::Address { v["n"].string(), v["m"].string() };
}

Value encodeAddresses(const std::vector<mail::Address>& list)
{
    Array out;
    for (const auto& a : list)
        out.push_back(encodeAddress(a));
    return Value(std::move(out));
}

std::vector<mail::Address> decodeAddresses(const Value& v)
{
    std::vector<mail::Address> out;
    for (const Value& item : v.array())
        out.push_back(decodeAddress(item));
    return out;
}

Value encodeStrings(const std::vector<std::string>& list)
{
    Array out;
    for (const auto& s : list)
        out.push_back(Value(s));
    return Value(std::move(out));
}

std::vector<std::string> decodeStrings(const Value& v)
{
    std::vector<std::string> out;
    for (const Value& item : v.array())
        out.push_back(item.string());
    return out;
}

Value encodeHeader(const mail::MessageHeader& h)
{
    // Name and value pairs in an array, not a dictionary, so the order of the headers and repeated
    // names survive.
    Array extra;
    for (const auto& [name, value] : h.extraHeaders)
        extra.push_back(Value(Array { Value(name), Value(value) }));
    Dictionary d { { "id", Value(h.messageID) }, { "refs", encodeStrings(h.references) },
        { "irt", encodeStrings(h.inReplyTo) }, { "date", Value(static_cast<long long>(h.date)) },
        { "rdate", Value(static_cast<long long>(h.receivedDate)) }, { "to", encodeAddresses(h.to) },
        { "cc", encodeAddresses(h.cc) }, { "bcc", encodeAddresses(h.bcc) },
        { "replyTo", encodeAddresses(h.replyTo) }, { "subject", Value(h.subject) },
        { "ua", Value(h.userAgent) }, { "extra", Value(std::move(extra)) } };
    // From and sender may be missing. The key is then left out instead of storing an empty
    // address, and the decoder leaves the field unset.
    if (h.from)
        d.set("from", encodeAddress(*h.from));
    if (h.sender)
        d.set("sender", encodeAddress(*h.sender));
    return Value(std::move(d));
}

mail::MessageHeader decodeHeader(const Value& v)
{
    mail::MessageHeader h;
    h.messageID = v["id"].string();
    h.references = decodeStrings(v["refs"]);
    h.inReplyTo = decodeStrings(v["irt"]);
    h.date = v["date"].longLongValue();
    h.receivedDate = v["rdate"].longLongValue();
    // A dictionary here means the address was present when encoded.
    if (v["from"].isDictionary())
        h.from = decodeAddress(v["from"]);
    if (v["sender"].isDictionary())
        h.sender = decodeAddress(v["sender"]);
    h.to = decodeAddresses(v["to"]);
    h.cc = decodeAddresses(v["cc"]);
    h.bcc = decodeAddresses(v["bcc"]);
    h.replyTo = decodeAddresses(v["replyTo"]);
    h.subject = v["subject"].string();
    h.userAgent = v["ua"].string();
    // Index 0 is the name and 1 the value, as encodeHeader() wrote them.
    for (const Value& pair : v["extra"].array())
        h.extraHeaders.emplace_back(pair[0].string(), pair[1].string());
    return h;
}

// Calls itself for the children, so the archive nests as deep as the message does: a multipart
// with two plain leaves becomes one dictionary whose "children" holds two, each with an empty
// "children" of its own.
Value encodePart(const mail::Part& p)
{
    Array children;
    for (const auto& child : p.children)
        children.push_back(encodePart(child));
    // Kind and encoding are stored as the enums' numbers, which makes the numbering part of the
    // format: renumbering either enum would change the meaning of archives already written unless
    // the version is raised.
    Dictionary d { { "kind", Value(static_cast<int>(p.kind)) }, { "id", Value(p.partID) },
        { "uid", Value(p.uniqueID) }, { "type", Value(p.mimeType) },
        { "charset", Value(p.charset) }, { "file", Value(p.filename) },
        { "cid", Value(p.contentID) }, { "loc", Value(p.contentLocation) },
        { "desc", Value(p.contentDescription) }, { "enc", Value(static_cast<int>(p.encoding)) },
        { "inline", Value(p.isInlineAttachment) }, { "att", Value(p.isAttachment) },
        { "size", Value(static_cast<unsigned long long>(p.size)) },
        { "children", Value(std::move(children)) } };
    if (p.messageHeader)
        d.set("header", encodeHeader(*p.messageHeader));
    // Written only when there are parameters; decodePart() reads a missing "params" as an empty
    // list.
    if (!p.typeParameters.empty()) {
        Array parameters;
        for (const auto& [name, value] : p.typeParameters)
            parameters.push_back(Value(Array { Value(name), Value(value) }));
        d.set("params", Value(std::move(parameters)));
    }
    return Value(std::move(d));
}

mail::Part decodePart(const Value& v)
{
    mail::Part p;
    p.kind = static_cast<mail::PartKind>(v["kind"].intValue());
    p.partID = v["id"].string();
    p.uniqueID = v["uid"].string();
    p.mimeType = v["type"].string();
    p.charset = v["charset"].string();
    p.filename = v["file"].string();
    p.contentID = v["cid"].string();
    p.contentLocation = v["loc"].string();
    p.contentDescription = v["desc"].string();
    p.encoding = static_cast<mail::Encoding>(v["enc"].intValue());
    p.isInlineAttachment = v["inline"].boolValue();
    p.isAttachment = v["att"].boolValue();
    p.size = v["size"].unsignedLongLongValue();
    // The decoded part gets a header object of its own; one that was shared before encoding is not
    // shared afterwards.
    if (v["header"].isDictionary())
        p.messageHeader = std::make_shared<mail::MessageHeader>(decodeHeader(v["header"]));
    for (const Value& pair : v["params"].array())
        p.typeParameters.emplace_back(pair[0].string(), pair[1].string());
    // Children are appended in stored order, so a part keeps its position among its siblings.
    for (const Value& child : v["children"].array())
        p.children.push_back(decodePart(child));
    return p;
}

}  // namespace

// Nullopt when the archiver gives no data; replacesData() then stores NULL.
std::optional<foundation::Data> encodeMessage(const mail::ImapMessage& m)
{
    // The version sits at the root, beside the fields, so it can be checked without decoding the
    // header or the parts.
    Dictionary d { { "v", Value(kCodecVersion) }, { "uid", Value(m.uid) },
        { "seq", Value(m.sequenceNumber) }, { "uidValidity", Value(m.uidValidity) },
        { "flags", Value(m.flags) }, { "originalFlags", Value(m.originalFlags) },
        { "size", Value(m.size) }, { "header", encodeHeader(m.header) },
        { "part", encodePart(m.mainPart) } };
    return foundation::KeyedArchiver::archivedData(Value(std::move(d)));
}

std::optional<mail::ImapMessage> decodeMessage(const foundation::Data& bytes)
{
    auto root = foundation::KeyedArchiver::unarchive(bytes);
    // The order matters: the root must exist before it is looked into, and be a dictionary before
    // "v" is read. Nullopt covers all three failures, so callers cannot tell a damaged archive
    // from one of another version.
    if (!root || !root->isDictionary() || (*root)["v"].intValue() != kCodecVersion)
        return std::nullopt;
    const Value& v = *root;
    mail::ImapMessage m;
    // Read as 64-bit unsigned and then narrowed: a UID may go up to 4294967295, more than a signed
    // 32-bit int holds. Nothing is lost, as the encoded field had 32 bits.
    m.uid = static_cast<std::uint32_t>(v["uid"].unsignedLongLongValue());
    m.sequenceNumber = static_cast<std::uint32_t>(v["seq"].unsignedLongLongValue());
    m.uidValidity = static_cast<std::uint32_t>(v["uidValidity"].unsignedLongLongValue());
    m.flags = v["flags"].intValue();
    m.originalFlags = v["originalFlags"].intValue();
    m.size = static_cast<std::uint32_t>(v["size"].unsignedLongLongValue());
    m.header = decodeHeader(v["header"]);
    m.mainPart = decodePart(v["part"]);
    return m;
}

}  // namespace mailcache
