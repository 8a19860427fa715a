// The parser of group-change event messages: the namespace of the first x names the event,
// its children name the actors and targets.
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "platform/xmpp/XmlElement.h"

#include <algorithm>
#include <array>
#include <string_view>

using xmpp::XmlElement;

namespace {

// Both strings stay empty when the element they are read from is absent.
struct Pair {
    std::string userName;
    std::string nickName;
};

// A person element: the user part of its address (in `addressAttribute`) and its nick, which
// falls back to the user name.
Pair personOf(const XmlElement* e, std::string_view addressAttribute = "jid")
{
    Pair p;
    // Accepting null lets callers pass the result of a child lookup straight in. Events that can
    // do without the person then get empty names instead of failing.
    if (!e)
        return p;
    p.userName = ImAddress::userPartBeforeAppkey(e->attribute(addressAttribute));
    p.nickName = e->attribute("nick");
    if (p.nickName.empty())
        p.nickName = p.userName;
    return p;
}

// Gives one member per item child, without dropping repeats or items that lack an address.
RoomMemberList membersOf(const XmlElement& x)
{
    RoomMemberList list;
    for (const XmlElement* item : x.childrenNamed("item")) {
        Pair p = personOf(item);
        list.push_back(std::make_shared<RoomMemberModel>(p.userName, p.nickName));
    }
    return list;
}

// Null has two causes, no item at all or an item without an actor. Code that must tell them apart
// has to test for the item first.
const XmlElement* actorOfFirstItem(const XmlElement& x)
{
    const XmlElement* item = x.child("item");
    return item ? item->child("actor") : nullptr;
}

// The name is a view, so it must point at text that outlives the table, as the string literals
// below do.
struct Event {
    std::string_view name;
    std::int32_t code;
};

// Codes are not positions: "newowner" sits at index 16 but has code 17. Code 16 has no wire name;
// it is set while a "newmember" event is read. The array size must grow with each added row.
constexpr std::array<Event, 17> kEvents = { {
    { "roomcreated", 0 },
    { "newmember", 1 },
    { "exited", 2 },
    { "bekicked", 3 },
    { "set-natural-name", 4 },
    { "inviting", 5 },
    { "invitationaccepted", 6 },
    { "invitationdeclined", 7 },
    { "ownerbehandover", 8 },
    { "roomdestroyed", 9 },
    { "nicknamechanged", 10 },
    { "beadmin", 11 },
    { "admincanceled", 12 },
    { "joinrequest", 13 },
    { "beapproved", 14 },
    { "berefused", 15 },
    { "newowner", 17 },
} };

// Fills the fields of the event; false for an event without the element it is read from.
bool fill(RoomInfoModel& r, const XmlElement& x)
{
    // The caller sets groupType beforehand, as it selects the branch. Branches that return true
    // may still leave fields empty when optional elements are missing.
    switch (r.groupType) {
    case 0: {
        r.roomName = x.childText("groupname");
        r.rooMberNike = foundation::Value(foundation::Array {});
        if (const XmlElement* occupants = x.child("occupants")) {
            r.roomMemberList = membersOf(*occupants);
            // The member list keeps no affiliation here, so the items are walked again for the
            // owner, and the first one marked "owner" is taken.
            for (const XmlElement* item : occupants->childrenNamed("item")) {
                if (item->attribute("affiliation") == "owner") {
                    Pair owner = personOf(item);
                    r.groupOwner = owner.userName;
                    r.groupOwnerNickName = owner.nickName;
                    break;
                }
            }
        }
        if (const XmlElement* actor = x.child("actor"))
            r.actor = ImAddress::userPartBeforeAppkey(actor->attribute("jid"));
        return true;
    }
    case 1: {
        if (!x.child("item"))
            return false;
        // The actor decides what a "newmember" event means. With none, the first item is someone
        // who joined without an inviter, and the code changes from 1 to 16. With one, the actor is
        // the inviter.
        if (!actorOfFirstItem(x)) {
            r.groupType = 16;
            Pair joined = personOf(x.child("item"));
            r.joinGroupUserName = joined.userName;
            r.joinGroupNickName = joined.nickName;
            return true;
        }
        // All items are taken as invited members, but the inviter is read from the first item
        // only.
        r.isinviterList = membersOf(x);
        Pair inviter = personOf(actorOfFirstItem(x));
        r.invitename = inviter.userName;
        r.invitenikename = inviter.nickName;
        return true;
    }
    case 2:
    case 3: {
        Pair member = personOf(x.child("item"));
        r.exitgroupname = member.userName;
        r.exitgroupnickname = member.nickName;
        // Leaving and being kicked share the member fields; only a kick (3) also names who did it.
        if (r.groupType == 3) {
            Pair actor = personOf(actorOfFirstItem(x));
            r.bootActorUserName = actor.userName;
            r.bootActorNickName = actor.nickName;
        }
        return true;
    }
    case 4: {
        r.roomName = x.childText("newNaturalName");
        // Here the actor is a direct child of x, not nested in an item as for a kick or a
        // handover.
        Pair actor = personOf(x.child("actor"));
        r.modityGroupUsername = actor.userName;
        r.modityGroupNickname = actor.nickName;
        return true;
    }
    case 5: {
        const XmlElement* invite = x.child("invite");
        if (invite)
            r.roomName = invite->attribute("roomName");
        // A missing invite is null here, which gives an empty pair. The address is in "from"
        // rather than "jid".
        Pair inviter = personOf(invite, "from");
        r.invitename = inviter.userName;
        r.invitenikename = inviter.nickName;
        return true;
    }
    case 6:
    case 7: {
        Pair p = personOf(x.child(r.groupType == 6 ? "accept" : "decline"), "from");
        r.isinvitername = p.userName;
        r.isinviternikename = p.nickName;
        return true;
    }
    case 8: {
        // In a handover the actor is the previous owner and the item the new one, so swapping the
        // two would reverse the event.
        Pair previous = personOf(actorOfFirstItem(x));
        r.oriGroupOwner = previous.userName;
        r.oriGroupOwnerNickName = previous.nickName;
        Pair owner = personOf(x.child("item"));
        r.groupOwner = owner.userName;
        r.groupOwnerNickName = owner.nickName;
        return true;
    }
    case 9: {
        Pair actor = personOf(x.child("actor"));
        r.destroyGroupUserName = actor.userName;
        r.destroyGroupNickName = actor.nickName;
        return true;
    }
    case 10: {
        Pair target = personOf(x.child("item"));
        // The fields cross over: the item fills alterOriUsername and alterNickname, the actor
        // alterUsername and alterOriNickname. Check the source element rather than the name before
        // changing a reader.
        r.alterOriUsername = target.userName;
        r.alterNickname = target.nickName;
        Pair actor = personOf(actorOfFirstItem(x));
        r.alterUsername = actor.userName;
        r.alterOriNickname = actor.nickName;
        return true;
    }
    case 11:
    case 12: {
        // An admin change without an item would give an empty target list, so it is refused and no
        // record is made.
        if (!x.child("item"))
            return false;
        (r.groupType == 11 ? r.beSetAdminList : r.beCancelAdminList) = membersOf(x);
        Pair actor = personOf(actorOfFirstItem(x));
        r.adminActorUserName = actor.userName;
        r.adminActorNickName = actor.nickName;
        return true;
    }
    case 13: {
        const XmlElement* item = x.child("item");
        Pair requester = personOf(item);
        r.requestJoinGroupUserName = requester.userName;
        r.requestJoinGroupNickName = requester.nickName;
        // The room name is an attribute of the item, so it needs its own null test; personOf
        // covers only the person.
        if (item)
            r.roomName = item->attribute("roomName");
        r.requestJoinGroupReason = x.childText("joinreason");
        return true;
    }
    case 14:
    case 15: {
        Pair admin = personOf(x.child("actor"));
        r.requestActorUserName = admin.userName;
        r.requestActorNickName = admin.nickName;
        if (r.groupType == 15)
            r.refusedJoinGroupReason = x.childText("refusereason");
        return true;
    }
    case 17: {
        Pair owner = personOf(x.child("item"));
        r.groupOwner = owner.userName;
        r.groupOwnerNickName = owner.nickName;
        return true;
    }
    default:
        return false;
    }
}

void takeOut(std::vector<std::shared_ptr<RoomInfoModel>>& rooms, const std::string& roomJid)
{
    // Removes the first match only and skips null entries; when nothing matches, the list stays as
    // it was.
    auto it = std::find_if(rooms.begin(), rooms.end(),
        [&](const auto& room) { return room && room->roomJid == roomJid; });
    if (it != rooms.end())
        rooms.erase(it);
}

}  // namespace

std::shared_ptr<RoomInfoModel> RoomInfoModel::parsedByMessageForMoniterGroup(
    const XmlElement& message, std::vector<std::shared_ptr<RoomInfoModel>>* roomArray)
{
    // Only the first x is looked at, so an event in a later x is not found.
    const XmlElement* x = message.child("x");
    if (!x)
        return nullptr;
    const std::string ns = x->xmlns().empty() ? x->attribute("xmlns") : x->xmlns();
    auto event = std::find_if(
        kEvents.begin(), kEvents.end(), [&](const Event& e) { return e.name == ns; });
    if (event == kEvents.end())
        return nullptr;

    std::string senderName;
    std::string senderResource;
    if (auto full = message.attributeIfPresent("fromFullJID")) {
        senderName = ImAddress::userPartBeforeAppkey(*full);
        // The resource is what follows the domain and a slash. With domain "d", "amy@d/Smack"
        // matches "d/" at 4, and the text from 4 + 2 on is "Smack". Without the attribute both
        // sender strings stay empty.
        std::string separator = ImAddress::domain() + "/";
        std::size_t at = full->find(separator);
        if (at != std::string::npos)
            senderResource = full->substr(at + separator.size());
    }

    auto record = std::make_shared<RoomInfoModel>();
    record->guid = message.attribute("guid");
    record->receivedTime = message.attribute("sendtimestamp");
    record->roomJid = ImAddress::userPartBeforeAppkey(ImAddress::bare(message.attribute("from")));
    // The code must be set before fill, which switches on it and may turn 1 into 16. A failed fill
    // returns before the room list is touched.
    record->groupType = event->code;
    if (!fill(*record, *x))
        return nullptr;

    const std::string own = NRIMPersonal::shareInstance()->userName;
    if (roomArray) {
        // Only the user's own exit removes the room; another member's exit leaves the list alone.
        if (record->groupType == 2 && record->exitgroupname == own) {
            takeOut(*roomArray, record->roomJid);
        } else if (record->groupType == 4) {
            takeOut(*roomArray, record->roomJid);
            // A rename replaces the listed room with this event's record and moves it to the end,
            // or adds it if it wasn't listed. The list and the caller share the object, so
            // isShield set below shows in both.
            roomArray->push_back(record);
        }
    }

    // Without the empty test, a missing sender address and an empty own name would compare equal
    // and count as the user's own action.
    bool ownSender = !own.empty() && senderName == own;
    switch (record->groupType) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        // Shielding needs the own user and the fixed resource together, so the same account under
        // another resource is not shielded.
        record->isShield = ownSender && senderResource == im::wire::kResource;
        break;
    case 17:
        // For a new owner the user name is enough, whatever the resource.
        record->isShield = ownSender;
        break;
    // This covers joins, invitations and their answers, and the join request events, so they are
    // never shielded, even when the user caused them.
    default:
        record->isShield = false;
    }
    return record;
}
