// Parsers of the group list and group detail replies and of the two legacy group messages.
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/foundation/Json.h"
#include "platform/xmpp/XmlElement.h"

using xmpp::XmlElement;

namespace {

// Turns group stanzas into fresh records, copying the text out of the XML tree. The two IQ parsers
// of RoomInfoModel fill their records directly, while the three message parsers start from
// legacyRecord, which sets the group id and name, and then read the members in their own format. A
// missing element ends the parsing early and gives an empty list or a partly filled record, not a
// null pointer. The parsers differ in whether the owner stays in roomMemberList, so check that
// before treating their results alike.
const XmlElement* firstChildElement(const XmlElement& e)
{
    return e.children().empty() ? nullptr : &e.children().front();
}

// A member entry from a full address: the user part, and the resource as nickname (the user
// name when there is none).
std::shared_ptr<RoomMemberModel> memberFromAddress(
    const std::string& address, const std::string& creationDate)
{
    auto member = std::make_shared<RoomMemberModel>();
    member->userName = ImAddress::userPartBeforeAppkey(address);
    // The cut is at the first slash, so later slashes stay in the nickname: "u1@host/a/b" gives
    // "a/b". An address ending in the slash gives an empty nickname, not the user name.
    std::size_t slash = address.find('/');
    member->userNickName
        = slash == std::string::npos ? member->userName : address.substr(slash + 1);
    member->creationDate = creationDate;
    return member;
}

// Copies the members themselves, not just the pointers, so a later change to one list does not
// show in the other. Entries must not be null.
RoomMemberList copyOf(const RoomMemberList& list)
{
    RoomMemberList out;
    for (const auto& m : list)
        out.push_back(m->copy());
    return out;
}

// The key for the name is a parameter because the legacy forms spell it differently, "groupName"
// or "groupname". Without an x element the name stays empty and the id is still set.
std::shared_ptr<RoomInfoModel> legacyRecord(const XmlElement& message, std::string_view nameKey)
{
    auto room = std::make_shared<RoomInfoModel>();
    // Starts as an empty array instead of nil, so the field has the same type when a parser
    // returns early or adds no nicknames.
    room->rooMberNike = foundation::Value(foundation::Array {});
    room->roomJid = ImAddress::userPartBeforeHash(ImAddress::bare(message.attribute("from")));
    if (const XmlElement* x = message.child("x"))
        room->roomName = x->childText(nameKey);
    return room;
}

}  // namespace

std::vector<std::shared_ptr<RoomInfoModel>> RoomInfoModel::parsedByUserStr(const XmlElement& iq)
{
    std::vector<std::shared_ptr<RoomInfoModel>> rooms;
    const XmlElement* query = iq.child("query");
    if (!query)
        return rooms;
    // Takes the query's children whatever their element name, so the reply order is kept and
    // nothing is filtered out.
    for (const XmlElement& item : query->children()) {
        auto room = std::make_shared<RoomInfoModel>();
        room->roomJid = ImAddress::userPartBeforeHash(item.attribute("jid"));
        room->roomName = item.attribute("roomName");
        room->silent = item.attribute("silent");
        rooms.push_back(std::move(room));
    }
    return rooms;
}

std::shared_ptr<RoomInfoModel> RoomInfoModel::parsedByRoomDetail(const XmlElement& iq)
{
    logStanza("room detail", iq);
    auto room = std::make_shared<RoomInfoModel>();
    // The form is looked for in the reply's first child, whatever that is called, and must be in
    // the data forms namespace. Without it the caller gets an empty record.
    const XmlElement* child = firstChildElement(iq);
    const XmlElement* form = child ? child->child("x", im::wire::kDataForms) : nullptr;
    if (!form)
        return room;
    // Kept outside the field loop so that a var that occurs twice adds up: two "members" fields
    // with 2 and 1 values leave 3 members in the record.
    RoomMemberList admins;
    RoomMemberList members;
    for (const XmlElement* field : form->childrenNamed("field")) {
        const std::string& var = field->attribute("var");
        if (var == "roomName") {
            room->roomName = field->stringValue();
        } else if (var == "creationDate") {
            room->roomCreationDate = field->stringValue();
        } else if (var == "maxNum") {
            room->roomMaxNum = field->stringValue();
        } else if (var == "owner") {
            // The address is the field's text, but the date is an attribute of the value element
            // inside it, so that element is fetched separately and may be absent.
            const XmlElement* value = field->child("value");
            room->roomOwner = memberFromAddress(
                field->stringValue(), value ? value->attribute("creationDate") : "");
        } else if (var == "admin" || var == "members") {
            RoomMemberList& list = var == "admin" ? admins : members;
            for (const XmlElement* value : field->childrenNamed("value"))
                list.push_back(memberFromAddress(value->text(), value->attribute("creationDate")));
            (var == "admin" ? room->adminList : room->roomMemberList) = copyOf(list);
        }
    }
    return room;
}

std::shared_ptr<RoomInfoModel> RoomInfoModel::getRoomInfoPareMessage_old(const XmlElement& message)
{
    auto room = legacyRecord(message, "groupName");
    const XmlElement* x = message.child("x");
    const XmlElement* occupants = x ? x->child("occupants") : nullptr;
    if (!occupants)
        return room;
    for (const XmlElement* item : occupants->childrenNamed("item")) {
        const std::string& nickname = item->attribute("nickname");
        // The attribute holds user name and nickname together, split at the first blank: "u1 Ann
        // Lee" gives "u1" and "Ann Lee". Without a blank the whole text is the user name and the
        // nickname is empty.
        std::size_t blank = nickname.find(' ');
        std::string userName = nickname.substr(0, blank);
        std::string nick = blank == std::string::npos ? std::string() : nickname.substr(blank + 1);
        room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(userName, nick));
        // In this form the owner is recorded in the owner fields and also stays in the member
        // list.
        if (item->attribute("affiliation") == "owner") {
            room->groupOwner = userName;
            room->groupOwnerNickName = nick;
        }
    }
    return room;
}

std::shared_ptr<RoomInfoModel> RoomInfoModel::getRoomInfoPareMessage(const XmlElement& message)
{
    auto room = legacyRecord(message, "groupname");
    const XmlElement* x = message.child("x");
    const XmlElement* occupants = x ? x->child("occupants") : nullptr;
    if (!occupants)
        return room;
    foundation::Array nicks;
    for (const XmlElement* item : occupants->childrenNamed("item")) {
        std::string userName = ImAddress::userPartBeforeAppkey(item->attribute("jid"));
        // Only a missing attribute falls back to the user name; one that is present but empty is
        // kept as an empty nickname.
        auto nickname = item->attributeIfPresent("nickname");
        std::string nick = nickname ? *nickname : userName;
        if (item->attribute("affiliation") == "owner") {
            room->groupOwner = userName;
            room->groupOwnerNickName = nick;
        } else {
            // The owner is left out here, and both lists grow together, so entry i of rooMberNike
            // is the nickname of entry i of roomMemberList.
            room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(userName, nick));
            nicks.emplace_back(nick);
        }
    }
    room->rooMberNike = foundation::Value(std::move(nicks));
    return room;
}

std::shared_ptr<RoomInfoModel> RoomInfoModel::pareMessage(const XmlElement& message)
{
    logStanza("member update", message);
    auto room = legacyRecord(message, "groupName");
    const XmlElement* x = message.child("x");
    room->roomMemberListStr = x ? x->childText("members") : std::string();
    // The members arrive as JSON text inside the XML. The raw text is kept in roomMemberListStr as
    // well, and entries that are not dictionaries are skipped.
    foundation::Value members = foundation::Json::parse(room->roomMemberListStr);
    for (const foundation::Value& entry : members.array()) {
        if (!entry.isDictionary())
            continue;
        // Gives a string value as it is, nil as "", and other types by their description, so an id
        // sent as a number is still read.
        auto text = [&entry](std::string_view key) {
            const foundation::Value& v = entry[key];
            return v.isString() ? v.string() : (v.isNil() ? std::string() : v.description());
        };
        auto member = std::make_shared<RoomMemberModel>(text("memberId"), text("memberNick"));
        if (text("affiliation") == "owner") {
            // The owner fields must be copied before the move below, which leaves the pointer
            // null. The owner goes to the front of the list, ahead of members already read.
            room->groupOwner = member->userName;
            room->groupOwnerNickName = member->userNickName;
            room->roomMemberList.insert(room->roomMemberList.begin(), std::move(member));
        } else {
            room->roomMemberList.push_back(std::move(member));
        }
    }
    return room;
}

std::shared_ptr<RoomDetailModel> RoomDetailModel::parsedByRoomDetail(const XmlElement& iq)
{
    logStanza("room detail", iq);
    auto detail = std::make_shared<RoomDetailModel>();
    const XmlElement* child = firstChildElement(iq);
    // Of this record only roomName is filled; it stays empty when the first child or its identity
    // element is missing.
    if (const XmlElement* identity = child ? child->child("identity") : nullptr)
        detail->roomName = identity->attribute("name");
    return detail;
}

std::vector<GroupListModel> GroupListModel::parsedByUserStr(const XmlElement& iq)
{
    std::vector<GroupListModel> groups;
    if (const XmlElement* query = iq.child("query")) {
        // Keeps the jid whole, while RoomInfoModel::parsedByUserStr cuts it down to the group id,
        // so the two values must not be compared directly.
        for (const XmlElement& item : query->children())
            groups.push_back({ item.attribute("jid"), item.attribute("name") });
    }
    return groups;
}
