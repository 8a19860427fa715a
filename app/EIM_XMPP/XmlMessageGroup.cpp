// Group stanzas: queries, member and ownership changes, renames, silence, join requests and
// the creation data form.
#include "app/EIM_XMPP/XmlMessage.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/internal/StanzaParts.h"

using im::internal::addEmptyChild;
using im::internal::addQuery;
using im::internal::addTextChild;
using im::internal::iq;
using xmpp::XmlElement;
namespace wire = im::wire;

namespace {

// <iq type= id= to=><query xmlns=ns/></iq>; the query is always the first child.
XmlElement simpleIq(
    std::string_view type, std::string_view id, std::string_view to, std::string_view ns)
{
    XmlElement e = iq(type, id, to);
    // Added before a builder can attach anything else; queryOf depends on that.
    addQuery(e, ns);
    return e;
}

// Valid for elements made by simpleIq. On an element without children front() is undefined, and
// with another child placed first it would return the wrong node.
XmlElement& queryOf(XmlElement& e)
{
    return e.children().front();
}

// Used by the member, invitation, hand-over, rename and destroy builders. An address that cannot
// be prepared comes back empty and is passed on like that. The silence, exit, admin and join
// builders hand their group address over unprepared.
std::string prepared(std::string_view groupJid)
{
    return im::internal::preparedAddress(groupJid);
}

XmlElement& addItem(XmlElement& query)
{
    return addEmptyChild(query, "item");
}

// An empty nickname falls back to the user name, so the part after the slash in a member address
// is filled whenever the user has a name.
std::string nickOrUserName(const UserModel& user)
{
    return user.nickName.empty() ? user.userName : user.nickName;
}

}  // namespace

// Goes to the group service, as no single group is involved. The detail, owner and member queries
// below address one group instead.
XmlElement XmlMessage::createRequestGroupListXml()
{
    return simpleIq("get", wire::kGroupListId, ImAddress::groupService(), wire::kGroupListNs);
}

// Takes a bare group id and builds the address with the given appkey, so a caller must not pass a
// finished address here.
XmlElement XmlMessage::createRequestGroupDetailXmlWithGroupId(
    std::string_view groupId, std::string_view appkey)
{
    return simpleIq("get", wire::kGroupDetailId, ImAddress::groupAddress(groupId, appkey),
        wire::kGroupDetailNs);
}

XmlElement XmlMessage::createRequestGroupMasterXmlWithGroupId(
    std::string_view groupId, std::string_view appkey)
{
    return simpleIq(
        "get", wire::kGroupOwnerId, ImAddress::groupAddress(groupId, appkey), wire::kGroupOwnerNs);
}

XmlElement XmlMessage::createRequestGroupMembersXmlWithGroupId(
    std::string_view groupId, std::string_view appkey)
{
    return simpleIq("get", wire::kGroupMembersId, ImAddress::groupAddress(groupId, appkey),
        wire::kGroupMembersNs);
}

// Takes a finished group address and uses it unchanged, unlike the three queries above, which
// build theirs from an id.
XmlElement XmlMessage::createXmlRequestGroupNameViaGroupJid(std::string_view groupJid)
{
    return simpleIq("get", wire::kGroupNameId, groupJid, wire::kGroupNameNs);
}

XmlElement XmlMessage::createXmlRemoveGroupMemberName(
    std::string_view userJid, std::string_view groupJid)
{
    XmlElement e = simpleIq("set", wire::kKickId, prepared(groupJid), wire::kKickNs);
    XmlElement& item = addItem(queryOf(e));
    // In XMPP group chat, the affiliation none means that the user no longer belongs to the room.
    item.setAttribute("affiliation", "none");
    item.setAttribute("jid", std::string(userJid));
    return e;
}

// One item per member, all in a single request. An empty list, or one with nothing but null
// entries, still gives a valid stanza with an empty query, so a caller that wants no request must
// check first.
XmlElement XmlMessage::createXmlAddGroupMemberArray(
    const Members& members, std::string_view groupJid, std::string_view appkey)
{
    XmlElement e = simpleIq("set", wire::kAddMemberId, prepared(groupJid), wire::kAddMemberNs);
    for (const auto& member : members) {
        if (!member)
            continue;
        XmlElement& item = addItem(queryOf(e));
        item.setAttribute("affiliation", "member");
        // The nickname takes the place of the resource: a bare address followed by "/Bobby" for a
        // user with that nickname, or by "/bob" for user bob without one.
        item.setAttribute("jid",
            ImAddress::bareUserAddress(member->userName, appkey) + "/" + nickOrUserName(*member));
        // The flag picks the attribute's name, not its value: an item has either invitee or member
        // set to "true", never both.
        item.setAttribute(member->isInvitee ? "invitee" : "member", "true");
    }
    return e;
}

// Two addresses are involved: the request itself goes to the group, while the accept child names
// the user given by userJid.
XmlElement XmlMessage::createXmlAcceptInvitedByUserJID(
    std::string_view userJid, std::string_view groupJid)
{
    XmlElement e
        = simpleIq("set", wire::kAcceptInvitationId, prepared(groupJid), wire::kAcceptInvitationNs);
    addEmptyChild(queryOf(e), "accept").setAttribute("to", std::string(userJid));
    return e;
}

// Mirrors the acceptance above, with its own id and namespace and a decline child. It has no place
// for a reason.
XmlElement XmlMessage::createXmlRefuseInvitedByUserJID(
    std::string_view userJid, std::string_view groupJid)
{
    XmlElement e = simpleIq(
        "set", wire::kDeclineInvitationId, prepared(groupJid), wire::kDeclineInvitationNs);
    addEmptyChild(queryOf(e), "decline").setAttribute("to", std::string(userJid));
    return e;
}

XmlElement XmlMessage::createXmlHandOverNewMaster(
    std::string_view userJid, std::string_view groupJid)
{
    XmlElement e = simpleIq("set", wire::kHandOverId, prepared(groupJid), wire::kHandOverNs);
    // The item carries the new owner's address alone. No affiliation is set, so the namespace is
    // what tells this request from a removal.
    addItem(queryOf(e)).setAttribute("jid", std::string(userJid));
    return e;
}

XmlElement XmlMessage::createXmlDestroyGroupViaGroupJid(std::string_view groupJid)
{
    return simpleIq("set", wire::kDestroyId, prepared(groupJid), wire::kDestroyNs);
}

// The new name is the text of an x element that has a namespace of its own inside the query. It
// goes in as given, with no check for an empty name.
XmlElement XmlMessage::createXmlModifyToNewGroupName(
    std::string_view name, std::string_view groupJid)
{
    XmlElement e = simpleIq("set", wire::kRenameId, prepared(groupJid), wire::kRenameNs);
    XmlElement x { "x", wire::kRenameXNs };
    x.setText(std::string(name));
    // The element is moved into the query, so its text must be set before this point.
    queryOf(e).addChild(std::move(x));
    return e;
}

XmlElement XmlMessage::createXmlModifyGroupMemberNickName(
    std::string_view nickName, std::string_view groupJid, const NRIMPersonal& personal)
{
    XmlElement e = simpleIq("set", wire::kChangeNickId, prepared(groupJid), wire::kChangeNickNs);
    XmlElement& item = addItem(queryOf(e));
    // The address comes from the given profile, so this request names that user and cannot be
    // aimed at another member.
    item.setAttribute("jid", ImAddress::bareUserAddress(personal.userName, personal.appkey));
    item.setAttribute("nick", std::string(nickName));
    return e;
}

// The item has the same silent and jid attributes as the friend version, but the request goes to
// the group itself.
XmlElement XmlMessage::createXmlSetGroupSilent(
    bool silent, std::string_view groupJid, std::string_view userJid)
{
    XmlElement e = simpleIq("set", wire::kGroupSilentId, groupJid, wire::kGroupSilentNs);
    XmlElement& item = addItem(queryOf(e));
    item.setAttribute("silent", silent ? "1" : "0");
    item.setAttribute("jid", std::string(userJid));
    return e;
}

// Builds the same item as a removal, affiliation none plus an address. The id, the namespace and
// the unprepared group address are what differ.
XmlElement XmlMessage::createXmlExitGroupViaGroupJid(
    std::string_view groupJid, std::string_view userJid)
{
    XmlElement e = simpleIq("set", wire::kExitId, groupJid, wire::kExitNs);
    XmlElement& item = addItem(queryOf(e));
    item.setAttribute("affiliation", "none");
    item.setAttribute("jid", std::string(userJid));
    return e;
}

XmlElement XmlMessage::createXmlAboutGroupAdmin(
    const Members& members, std::string_view groupJid, bool isSet)
{
    // The id and the namespace change together, so they are chosen in one place. The items that
    // follow are the same for granting and for cancelling.
    XmlElement e = isSet ? simpleIq("set", wire::kSetAdminId, groupJid, wire::kSetAdminNs)
                         : simpleIq("set", wire::kCancelAdminId, groupJid, wire::kCancelAdminNs);
    for (const auto& member : members) {
        // Null entries are skipped. These addresses carry no nickname and take no appkey, unlike
        // those in the add-member request.
        if (member)
            addItem(queryOf(e)).setAttribute("jid", ImAddress::bareUserAddress(member->userName));
    }
    return e;
}

XmlElement XmlMessage::createRequestJoinGroupXmlWithGroupJid(std::string_view groupJid,
    std::optional<std::string_view> reason, std::string_view nickName, bool needAgree)
{
    auto personal = NRIMPersonal::shareInstance();
    XmlElement e = simpleIq("set", wire::kJoinRequestId, groupJid, wire::kJoinRequestNs);
    XmlElement& query = queryOf(e);
    // The item is filled in completely before the query gets more children, so its reference is
    // not used after the query has grown.
    XmlElement& item = addItem(query);
    item.setAttribute("jid", ImAddress::bareUserAddress(personal->userName));
    // The given nickname counts only if the profile has one. With no profile nickname, a call with
    // "Bobby" for user bob sends "bob".
    item.setAttribute("nick", personal->nickName ? std::string(nickName) : personal->userName);
    // Tests for presence, not for content: a reason that is given but empty still adds the
    // element.
    if (reason)
        addTextChild(query, "joinreason", *reason);
    // The need for approval is shown by the element being there. When it is not needed, nothing is
    // sent in place of "yes".
    if (needAgree)
        addTextChild(query, "approvebyadmin", "yes");
    return e;
}

// The requester is given as a user name and turned into a bare address here, while the group comes
// as a finished address.
XmlElement XmlMessage::createAgreeJoinGroupXmlWithGroupJid(
    std::string_view groupJid, std::string_view requestor)
{
    XmlElement e = simpleIq("set", wire::kApproveJoinId, groupJid, wire::kApproveJoinNs);
    addItem(queryOf(e)).setAttribute("jid", ImAddress::bareUserAddress(requestor));
    return e;
}

XmlElement XmlMessage::createDisAgreeJoinGroupXmlWithGroupJid(
    std::string_view groupJid, std::string_view requestor, std::optional<std::string_view> reason)
{
    XmlElement e = simpleIq("set", wire::kRefuseJoinId, groupJid, wire::kRefuseJoinNs);
    XmlElement& query = queryOf(e);
    addItem(query).setAttribute("jid", ImAddress::bareUserAddress(requestor));
    // As with the join reason, an absent value leaves the element out and an empty one does not.
    if (reason)
        addTextChild(query, "refusereason", *reason);
    return e;
}

// Returns the bare data form, without an iq or query around it, so the caller has to wrap it
// before sending.
XmlElement XmlMessage::createCreateGroupXmlWithPersonal(const NRIMPersonal& personal,
    const Members& members, std::string_view groupName, std::string_view /*groupDescription*/)
{
    XmlElement form { "x", wire::kDataForms };
    form.setAttribute("type", "submit");
    // Returns the node inside the form. Each result is filled before the next field is added, so
    // no reference has to survive the form growing.
    auto field = [&form](std::string_view var, std::string_view type) -> XmlElement& {
        XmlElement& f = addEmptyChild(form, "field");
        f.setAttribute("var", std::string(var));
        f.setAttribute("type", std::string(type));
        return f;
    };
    addTextChild(field("roomName", "text-single"), "value", groupName);
    addTextChild(field("appkey", "text-single"), "value", personal.appid());
    // A missing nickname and an empty one are treated alike: both lead to the user name after the
    // slash below.
    std::string ownerNick = personal.nickName.value_or("");
    addTextChild(field("owner", "jid-multi"), "value",
        ImAddress::bareUserAddress(personal.userName, personal.appkey) + "/"
            + (ownerNick.empty() ? personal.userName : ownerNick));
    // Two passes over one list, members first and invitees second. Both fields are added even if
    // one stays without values: with Ann as a member and Bob as an invitee, the first holds Ann
    // and the second Bob.
    for (bool invitees : { false, true }) {
        XmlElement& f = field(invitees ? "invitees" : "members", "jid-multi");
        for (const auto& member : members) {
            // Skips null entries and those that belong to the other pass, so a member lands in
            // exactly one of the two fields.
            if (!member || member->isInvitee != invitees)
                continue;
            addTextChild(f, "value",
                ImAddress::bareUserAddress(member->userName, personal.appkey) + "/"
                    + nickOrUserName(*member));
        }
    }
    return form;
}
