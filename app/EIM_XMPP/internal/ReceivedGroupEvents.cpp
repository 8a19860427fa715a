// The older group-event stanzas turned into group records: address pieces are cut out of
// attribute texts (the user part before "#", the occupant resource after the domain and "/",
// a "user nick" resource split at its first blank).
#include "app/EIM_XMPP/internal/ReceivedGroupEvents.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "platform/foundation/Log.h"
#include "platform/xmpp/XmlElement.h"

#include <utility>

using xmpp::XmlElement;

namespace im::internal {

namespace {

// An absent rest differs from an empty one: "bob" leaves rest unset, while "bob " with a trailing
// blank sets it to "". Callers that fall back with value_or see that difference.
struct Words {
    std::string first;
    std::optional<std::string> rest;  // nothing when no blank follows the first word
};

// Later blanks stay in the rest, so a nickname of several words survives whole: "bob Bob Lee"
// gives "bob" and "Bob Lee". A text that starts with a blank gives an empty first word.
Words splitAtFirstBlank(std::string_view text)
{
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return { std::string(text), std::nullopt };
    return { std::string(text.substr(0, blank)), std::string(text.substr(blank + 1)) };
}

// The text after the last occurrence of the separator; the whole text without one.
std::string occupantResource(std::string_view address, const GroupEventContext& context)
{
    // Needed because rfind with an empty separator matches at the end of the text, which would
    // turn every address into an empty resource.
    if (context.separator.empty())
        return std::string(address);
    std::size_t at = address.rfind(context.separator);
    if (at == std::string_view::npos)
        return std::string(address);
    return std::string(address.substr(at + context.separator.size()));
}

std::string userPart(std::string_view address)
{
    return ImAddress::userPartBeforeHash(address);
}

// A null record passes through unchanged, so the callers can wrap a parser's result without
// testing it a second time.
std::shared_ptr<RoomInfoModel> withType(std::shared_ptr<RoomInfoModel> record, int type)
{
    if (record)
        record->groupType = type;
    return record;
}

// Makes no namespace check of its own. isRenameAnswer compares the namespace itself; the record
// builders below rely on their caller having chosen the right stanza.
const XmlElement* firstX(const XmlElement& message)
{
    return message.child("x");
}

}  // namespace

const XmlElement* xIn(const XmlElement& message, const char* ns)
{
    return message.child("x", ns);
}

bool isRenameAnswer(const XmlElement& message)
{
    const XmlElement* x = firstX(message);
    if (!x)
        return false;
    // The plain "xmlns" attribute counts only when the element carries no namespace of its own.
    const std::string& ns = x->xmlns().empty() ? x->attribute("xmlns") : x->xmlns();
    return ns == wire::kRenameXNs && !x->child("newNaturalName");
}

// The parser's roomJid is cut down to the part before "#", so that these records name a group in
// the same form as the ones built by hand below.
std::shared_ptr<RoomInfoModel> memberUpdateEvent(const XmlElement& message)
{
    auto record = RoomInfoModel::pareMessage(message);
    if (record)
        record->roomJid = userPart(record->roomJid);
    return withType(std::move(record), 0);
}

std::shared_ptr<RoomInfoModel> createRoomEvent(const XmlElement& message)
{
    auto record = RoomInfoModel::getRoomInfoPareMessage_old(message);
    if (record)
        record->roomJid = userPart(record->roomJid);
    return withType(std::move(record), 0);
}

std::shared_ptr<RoomInfoModel> roomDestroyedEvent(
    const XmlElement& message, const GroupEventContext& context)
{
    const std::string& from = message.attribute("from");
    Words who = splitAtFirstBlank(occupantResource(from, context));
    auto record = std::make_shared<RoomInfoModel>();
    record->destroyGroupUserName = who.first;
    record->destroyGroupNickName = who.rest.value_or(std::string());
    record->roomJid = userPart(from);
    return withType(std::move(record), 9);
}

// Always returns a record: without an x child the new name is simply empty, and without a blank in
// the resource the renamer fields stay unset.
std::shared_ptr<RoomInfoModel> renameEvent(
    const XmlElement& message, const GroupEventContext& context)
{
    const XmlElement* x = firstX(message);
    const std::string& from = message.attribute("from");
    auto record = std::make_shared<RoomInfoModel>();
    record->roomName = x ? x->text() : std::string();
    record->roomJid = userPart(from);
    // Split at every blank: the first two pieces are the renamer's name and nickname.
    std::string resource = occupantResource(from, context);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t blank = resource.find(' ', start);
        // For the last piece blank is npos, and npos - start is still a count far beyond the text,
        // which substr clamps to the end. Even an empty resource therefore yields one piece. "bob
        // Bob Lee" yields three, of which the first two are used.
        pieces.push_back(resource.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    if (pieces.size() >= 2) {
        record->modityGroupUsername = pieces[0];
        record->modityGroupNickname = pieces[1];
    }
    return withType(std::move(record), 4);
}

std::shared_ptr<RoomInfoModel> changeNickEvent(
    const XmlElement& message, const GroupEventContext& context)
{
    const XmlElement* x = firstX(message);
    const XmlElement* item = x ? x->child("item") : nullptr;
    auto record = std::make_shared<RoomInfoModel>();
    record->roomJid = ImAddress::userPartBeforeAppkey(message.attribute("from"), context.appkey);
    // Without an item the record still goes out as type 10, carrying only the group.
    if (item) {
        record->alterUsername
            = ImAddress::userPartBeforeAppkey(item->attribute("jid"), context.appkey);
        const std::string& nick = item->attribute("nick");
        // The nick attribute is read as user name, one separating character, nickname. Only the
        // length of the name is used: with "bob", skip is 4 and "bob Bob" gives "Bob". The size
        // test also keeps substr from throwing when nick is shorter than skip.
        std::size_t skip = record->alterUsername.size() + 1;
        record->alterNickname = nick.size() > skip ? nick.substr(skip) : std::string();
    }
    return withType(std::move(record), 10);
}

// One stanza can yield several records, since each item is judged alone by its affiliation and
// role. The group and, for joins, the inviter come from the stanza's sender and are the same for
// all its items.
std::vector<std::shared_ptr<RoomInfoModel>> roomUserItemEvents(
    const XmlElement& message, const GroupEventContext& context)
{
    std::vector<std::shared_ptr<RoomInfoModel>> out;
    const XmlElement* x = firstX(message);
    if (!x)
        return out;
    const std::string& from = message.attribute("from");
    const std::string roomJid = userPart(ImAddress::bare(from));
    for (const XmlElement* item : x->childrenNamed("item")) {
        const std::string& affiliation = item->attribute("affiliation");
        const std::string& role = item->attribute("role");
        auto record = std::make_shared<RoomInfoModel>();
        record->roomJid = roomJid;
        if (affiliation == "member" && role == "participant") {
            // The sender's occupant resource names the inviter. When it is a single word, that
            // word serves as the nickname too, whereas a joined member without a nickname gets an
            // empty one.
            Words inviter = splitAtFirstBlank(occupantResource(from, context));
            record->invitename = inviter.first;
            record->invitenikename = inviter.rest.value_or(inviter.first);
            const std::string& jid = item->attribute("jid");
            std::size_t at
                = context.separator.empty() ? std::string::npos : jid.find(context.separator);
            std::string joined = at == std::string::npos
                ? std::string()
                : jid.substr(at + context.separator.size());
            Words member = splitAtFirstBlank(joined);
            record->isinvitername = member.first;
            record->isinviternikename = member.rest.value_or(std::string());
            record->rooMberNike = textList({ record->isinviternikename });
            record->roomMemberList = { std::make_shared<RoomMemberModel>(
                record->isinvitername, record->isinviternikename) };
            // Both lists refer to the same RoomMemberModel object, so a change made through one
            // shows in the other.
            record->isinviterList = record->roomMemberList;
            record->groupType = 1;
        } else if (affiliation == "none" && (role == "none" || role == "participant")) {
            // Without an actor an empty string is split, giving empty names. Words owns copies of
            // its pieces, so the temporary string may go at the end of this statement.
            const XmlElement* actor = item->child("actor");
            Words actorName = splitAtFirstBlank(actor ? actor->attribute("nick") : std::string());
            // The presence of a nick on the item decides between the two cases. With it, the item
            // names the removed member and the actor is the one who removed them (3); without it,
            // the actor is the member who left (2).
            if (auto nick = item->attributeIfPresent("nick")) {
                foundation::logDebug("IM", "踢人");
                Words removed = splitAtFirstBlank(*nick);
                record->exitgroupname = removed.first;
                record->exitgroupnickname = removed.rest.value_or(std::string());
                record->bootActorUserName = actorName.first;
                record->bootActorNickName = actorName.rest.value_or(std::string());
                record->groupType = 3;
            } else {
                record->exitgroupname = actorName.first;
                record->exitgroupnickname = actorName.rest.value_or(std::string());
                record->groupType = 2;
            }
        } else if (affiliation == "owner" && item->attribute("oldaffiliation") == "member") {
            Words owner = splitAtFirstBlank(item->attribute("nick"));
            // The nickname field is set only when there is text after the first blank, so
            // otherwise it keeps the record's default.
            if (owner.rest && !owner.rest->empty())
                record->groupOwnerNickName = *owner.rest;
            record->groupOwner = userPart(item->attribute("jid"));
            record->groupType = 8;
        } else {
            // Skips the push below, so an unmatched item, such as an owner whose old affiliation
            // was not "member", leaves no half-filled record.
            continue;
        }
        out.push_back(std::move(record));
    }
    return out;
}

// A single x may hold an invite, an accept and a decline together; each gives its own record, so
// the result has none to three entries.
std::vector<std::shared_ptr<RoomInfoModel>> roomUserInvitationEvents(const XmlElement& message)
{
    std::vector<std::shared_ptr<RoomInfoModel>> out;
    const XmlElement* x = firstX(message);
    if (!x)
        return out;
    const std::string roomJid = userPart(message.attribute("from"));
    if (const XmlElement* invite = x->child("invite")) {
        auto record = std::make_shared<RoomInfoModel>();
        record->roomJid = roomJid;
        record->invitename = userPart(invite->attribute("from"));
        record->invitenikename = invite->attribute("nick");
        out.push_back(withType(std::move(record), 5));
    }
    // The table fixes the order of the records: accept comes before decline whatever their order
    // in the stanza.
    const std::pair<const char*, int> answers[] = { { "accept", 6 }, { "decline", 7 } };
    for (auto [name, type] : answers) {
        const XmlElement* answer = x->child(name);
        if (!answer)
            continue;
        auto record = std::make_shared<RoomInfoModel>();
        record->roomJid = roomJid;
        record->isinvitername = userPart(answer->attribute("from"));
        // Only the first word of the answerer's nick is kept, so "Amy Lee" becomes "Amy"; the
        // invite above takes its nick whole.
        record->isinviternikename = splitAtFirstBlank(answer->attribute("nick")).first;
        out.push_back(withType(std::move(record), type));
    }
    return out;
}

}  // namespace im::internal
