// The hub's group side: one primitive per group request, group creation through a room module
// for the group service, the room list and the group events the receive path hands over.
// Main queue only. Every request reports once: its reply, its time-out (65) or, for a
// creation, the dropped connection (56). Records kept in the room list are the hub's own
// copies, so the app's records and the hub's never change each other.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImSenderRules.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/MucRoom.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// Sends group requests and keeps roomArray_ in step with the server's list and events. Plain
// requests pass through sendGroupRequest, whose single callback gets state 0 for success or a
// failure code; queries have separate success and failure callbacks. Renames and creations can be
// ended from more than one side, so they wait in pendingRenames_ and groupCreations_ and leave the
// list before their callback runs; whichever side comes second finds nothing and stops. Finishing
// a creation or a rename does not touch roomArray_: the group list reply and reportGroupEvent do
// that.
constexpr std::int32_t kCreateGroupFail = 31;
constexpr std::int32_t kConnectFail = 56;
constexpr std::int32_t kTimeout = 65;
constexpr std::int32_t kGroupOwnerFail = 42;
constexpr std::int32_t kGroupNameFail = 87;

// Null entries are kept as null, so the copy has the same length and positions as the source.
RoomMemberList copies(const RoomMemberList& list)
{
    RoomMemberList out;
    out.reserve(list.size());
    for (const auto& m : list)
        out.push_back(m ? m->copy() : nullptr);
    return out;
}

// A record that shares nothing the app could change with `r`.
std::shared_ptr<RoomInfoModel> deepCopy(const RoomInfoModel& r)
{
    // The copy constructor duplicates the lists but still shares the member objects behind their
    // pointers, so each list and the owner are replaced below. A new pointer field in
    // RoomInfoModel needs the same treatment here.
    auto c = std::make_shared<RoomInfoModel>(r);
    c->roomMemberList = copies(r.roomMemberList);
    c->isinviterList = copies(r.isinviterList);
    c->beSetAdminList = copies(r.beSetAdminList);
    c->beCancelAdminList = copies(r.beCancelAdminList);
    c->adminList = copies(r.adminList);
    if (r.roomOwner)
        c->roomOwner = r.roomOwner->copy();
    return c;
}

// Null records are dropped, unlike in copies, so the result can be shorter than the input.
std::vector<std::shared_ptr<RoomInfoModel>> deepCopies(
    const std::vector<std::shared_ptr<RoomInfoModel>>& list)
{
    std::vector<std::shared_ptr<RoomInfoModel>> out;
    out.reserve(list.size());
    for (const auto& r : list)
        if (r)
            out.push_back(deepCopy(*r));
    return out;
}

// roomJid is read throughout the sweep, so it must not belong to a record that only this list
// keeps alive. The callers pass the id of the event's record, while the list holds copies.
void takeOut(std::vector<std::shared_ptr<RoomInfoModel>>& rooms, const std::string& roomJid)
{
    std::erase_if(rooms, [&](const auto& room) { return room && room->roomJid == roomJid; });
}

// The server's numeric code of a refused creation; 31 when it gives none.
std::int32_t creationErrorCode(const xmpp::XmlElement& reply)
{
    const xmpp::XmlElement* error = reply.child("error");
    if (!error)
        return kCreateGroupFail;
    const std::string& text = error->attribute("code");
    std::int32_t code = 0;
    // The whole text must be a positive number that fits: "409" gives 409, while "409x", "", "-5"
    // and "99999999999" all give 31. Zero is refused too, because 0 stands for success.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (ec != std::errc() || end != text.data() + text.size() || code <= 0)
        return kCreateGroupFail;
    return code;
}

// Looks for the form one level down, as an x inside a child of the IQ, and returns the value of
// the first field with this var. The result is empty when no such field exists, so an absent field
// and an empty one look the same.
std::string formValue(const xmpp::XmlElement& iq, std::string_view var)
{
    for (const auto& child : iq.children()) {
        const xmpp::XmlElement* form = child.child("x");
        if (!form)
            continue;
        for (const xmpp::XmlElement* field : form->childrenNamed("field"))
            if (field->attribute("var") == var)
                return field->childText("value");
    }
    return {};
}

}  // namespace

// The room module of one creation and the caller's callbacks. The watcher is the module's
// delegate; it holds the hub weakly, so a report after the hub is gone does nothing.
struct XMPPManager::GroupCreation {
    class Watcher : public xmpp::MucRoomDelegate {
    public:
        // The weak pointer avoids a cycle, since the hub owns the creation and the creation owns
        // its watcher.
        Watcher(std::weak_ptr<XMPPManager> hub, const GroupCreation* creation)
            : hub_(std::move(hub))
            , creation_(creation)
        {
        }
        void roomDidConfigure(xmpp::MucRoom&, const xmpp::XmlElement& resultIQ) override
        {
            // A positive answer is not enough: the new group's id comes from the uri element, and
            // without a usable one the creation ends as failed with 31.
            const xmpp::XmlElement* uri = resultIQ.child("uri");
            std::string id = uri ? ImAddress::userPartBeforeHash(uri->text()) : std::string();
            if (auto hub = hub_.lock()) {
                if (id.empty())
                    hub->creationDidEnd(creation_, std::nullopt, kCreateGroupFail);
                else
                    hub->creationDidEnd(creation_, id, 0);
            }
        }
        void roomDidNotConfigure(xmpp::MucRoom&, const xmpp::XmlElement* iq) override
        {
            // A null iq means that no answer came and gives 65; otherwise the code is taken from
            // the refusal. The watcher reads none of its own members after creationDidEnd, which
            // may release the creation that holds it.
            if (auto hub = hub_.lock())
                hub->creationDidEnd(
                    creation_, std::nullopt, iq ? creationErrorCode(*iq) : kTimeout);
        }

    private:
        std::weak_ptr<XMPPManager> hub_;
        // Compared only, never followed: the hub looks it up among its running creations.
        const GroupCreation* creation_;
    };

    // The room is shared, so dropping this pointer alone need not end it. Taking the watcher off
    // and detaching stops its reports and its use of the stream.
    ~GroupCreation()
    {
        if (room) {
            room->removeDelegate(watcher.get());
            room->detach();
        }
    }

    std::shared_ptr<xmpp::MucRoom> room;
    std::shared_ptr<Watcher> watcher;
    // At most one of success and failure is called, once the creation has left groupCreations_.
    RoomBlock success;
    GroupStateBlock failure;
};

// A rename waiting for its answer: the IQ reply or the server's rename message.
struct XMPPManager::PendingRename {
    // Kept as the caller gave it, not as a full address, because reportOwnRenameResult compares it
    // with the id from the rename message.
    std::string groupId;
    GroupStateBlock done;
};

// Room list and events -----------------------------------------------------------------------

void XMPPManager::reportGroupEvent(std::shared_ptr<RoomInfoModel> group)
{
    if (!group)
        return;
    const std::string& own = personal_->userName;
    switch (group->groupType) {
    case 0:  // a new group, or the whole of one
    case 4:  // renamed
        // Removing before adding keeps one record per roomJid when a known group is announced
        // again or renamed; the record moves to the end of the list. The stored copy is the whole
        // event record, so nothing from the previous one is carried over.
        takeOut(roomArray_, group->roomJid);
        roomArray_.push_back(deepCopy(*group));
        break;
    case 2:  // someone left
    case 3:  // someone was removed
        // Another member's leaving keeps the group in the list; only the user's own exit or
        // removal takes it out. The empty check keeps an event without a name from matching an
        // unset user name.
        if (!own.empty() && group->exitgroupname == own)
            takeOut(roomArray_, group->roomJid);
        break;
    case 9:  // dissolved
        takeOut(roomArray_, group->roomJid);
        break;
    default:
        break;
    }
    // The manager is told after the list has changed, so a handler that calls roomArray already
    // sees the new state. Types without a case above are passed on as well.
    NRIMGroupManager::defaultManager()->groupDidChange(group);
}

void XMPPManager::reportOwnRenameResult(NRIMError error, std::string_view groupId)
{
    // With two renames of one group waiting, the one sent first is settled, since new ones are
    // added at the end. An empty id matches nothing.
    auto it = std::find_if(pendingRenames_.begin(), pendingRenames_.end(),
        [&](const auto& r) { return !groupId.empty() && r->groupId == groupId; });
    if (it == pendingRenames_.end()) {
        imLog("rename answer without a waiting rename");
        return;
    }
    settleRename(*it, std::move(error));
}

// The rename is looked up by identity, not by group id, so a late reply to one rename cannot
// settle another of the same group.
void XMPPManager::settleRename(const std::shared_ptr<PendingRename>& rename, NRIMError error)
{
    auto it = std::find(pendingRenames_.begin(), pendingRenames_.end(), rename);
    if (it == pendingRenames_.end())
        return;  // settled already
    // The callback is moved out before the erase because rename may be a reference to the very
    // list element being erased, as when reportOwnRenameResult calls. Running it last also lets it
    // start a new rename.
    GroupStateBlock done = std::move(rename->done);
    pendingRenames_.erase(it);
    if (done)
        done(std::move(error));
}

bool XMPPManager::isGroupServiceAddress(std::string_view address) const
{
    // The receive path's rule, so that both sides accept the same senders.
    return ImSenderRules::current().isGroupService(address, openFireNameStr_);
}

std::string XMPPManager::createGroupJidViaId(std::string_view groupId) const
{
    return ImAddress::groupAddress(groupId, personal_->appkey);
}

std::string XMPPManager::createUserJidViaId(std::string_view userName) const
{
    return ImAddress::bareUserAddress(userName, personal_->appkey);
}

// The caller gets fresh deep copies on each call, so editing them has no effect on the hub's list.
std::vector<std::shared_ptr<RoomInfoModel>> XMPPManager::roomArray() const
{
    return deepCopies(roomArray_);
}

// Requests ------------------------------------------------------------------------------------

void XMPPManager::sendGroupRequest(xmpp::XmlElement iq, GroupStateBlock done)
{
    // Success and failure share one callback: it gets the state read from the reply, or 65 without
    // one. It is called unchecked, so it must not be empty.
    sendIQ(std::move(iq), [done = std::move(done)](const xmpp::XmlElement* reply) {
        done(NRIMError(reply ? getOperationStateFromIQ(*reply) : kTimeout));
    });
}

void XMPPManager::sendRequestGroupListXml(RoomListBlock success, GroupStateBlock failure)
{
    sendIQ(XmlMessage::createRequestGroupListXml(),
        [weak = weak_from_this(), success = std::move(success), failure = std::move(failure)](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return failure(NRIMError(kTimeout));
            // The hub's list is replaced as a whole, with copies made before the parsed list is
            // moved to the caller. If the hub is gone, the caller still gets its list.
            auto list = RoomInfoModel::parsedByUserStr(*reply);
            if (auto self = weak.lock())
                self->roomArray_ = deepCopies(list);
            success(std::move(list));
        });
}

void XMPPManager::sendRequestGroupMasterXmlWithGroupId(std::string_view groupId,
    std::function<void(std::shared_ptr<UserModel>)> success, GroupStateBlock failure)
{
    sendIQ(XmlMessage::createRequestGroupMasterXmlWithGroupId(groupId, personal_->appkey),
        [success = std::move(success), failure = std::move(failure)](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return failure(NRIMError(kTimeout));
            // A refusal and a reply from which no owner can be read both end as 42; only a missing
            // reply is told apart, as 65.
            auto owner = getOperationStateFromIQ(*reply) == 0 ? UserModel::parsedByUserIq(*reply)
                                                              : nullptr;
            if (!owner)
                return failure(NRIMError(kGroupOwnerFail));
            success(std::move(owner));
        });
}

void XMPPManager::sendRequestGroupMembersXmlWithGroupId(
    std::string_view groupId, std::function<void(GroupMembers)> success, GroupStateBlock failure)
{
    sendIQ(XmlMessage::createRequestGroupMembersXmlWithGroupId(groupId, personal_->appkey),
        [success = std::move(success), failure = std::move(failure)](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return failure(NRIMError(kTimeout));
            // Here the server's own state is passed on to the caller, where the owner and name
            // queries replace it with a fixed code.
            if (std::int32_t state = getOperationStateFromIQ(*reply); state != 0)
                return failure(NRIMError(state));
            success(UserModel::parsedGroupMemberByIq(*reply));
        });
}

void XMPPManager::requestGroupName(
    std::string_view groupId, RoomBlock success, GroupStateBlock failure)
{
    // The appkey is captured by value so that the handler can cut down the sender's address
    // without needing the hub to be alive.
    sendIQ(XmlMessage::createXmlRequestGroupNameViaGroupJid(createGroupJidViaId(groupId)),
        [appkey = personal_->appkey, success = std::move(success), failure = std::move(failure)](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return failure(NRIMError(kTimeout));
            if (getOperationStateFromIQ(*reply) != 0)
                return failure(NRIMError(kGroupNameFail));
            // Only the id, name and creation date are filled in; the other fields keep their
            // defaults. The record goes to the caller alone and is not stored in roomArray_.
            auto record = std::make_shared<RoomInfoModel>();
            record->roomJid = ImAddress::userPartBeforeAppkey(reply->attribute("from"), appkey);
            record->roomName = formValue(*reply, "roomName");
            record->roomCreationDate = formValue(*reply, "creationDate");
            success(std::move(record));
        });
}

// Callers pass the plain user name and group id; both addresses are made here with the account's
// appkey. The same holds for the inviter and new owner in the requests below.
void XMPPManager::sendXmlRemoveGroupMember(
    std::string_view userName, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlRemoveGroupMemberName(
                         createUserJidViaId(userName), createGroupJidViaId(groupId)),
        std::move(done));
}

void XMPPManager::sendXmlAddGroupMemberArray(
    const GroupMembers& members, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlAddGroupMemberArray(
                         members, createGroupJidViaId(groupId), personal_->appkey),
        std::move(done));
}

void XMPPManager::sendXmlAcceptInvitedByGroupMember(
    std::string_view inviter, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlAcceptInvitedByUserJID(
                         createUserJidViaId(inviter), createGroupJidViaId(groupId)),
        std::move(done));
}

void XMPPManager::sendXmlRefuseInvitedByGroupMember(
    std::string_view inviter, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlRefuseInvitedByUserJID(
                         createUserJidViaId(inviter), createGroupJidViaId(groupId)),
        std::move(done));
}

void XMPPManager::sendXmlHandoverNewMaster(
    std::string_view newOwner, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlHandOverNewMaster(
                         createUserJidViaId(newOwner), createGroupJidViaId(groupId)),
        std::move(done));
}

// Success does not take the group out of roomArray_; that waits for an event of type 9 in
// reportGroupEvent.
void XMPPManager::sendXmlDestroyGroupViaGroupid(std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlDestroyGroupViaGroupJid(createGroupJidViaId(groupId)),
        std::move(done));
}

void XMPPManager::sendXmlModifyToNewGroupName(
    std::string_view name, std::string_view groupId, GroupStateBlock done)
{
    // The list and the reply handler share this object, which gives settleRename its identity to
    // look for. The id is copied because the view may not outlive the call.
    auto rename
        = std::make_shared<PendingRename>(PendingRename { std::string(groupId), std::move(done) });
    // The rename must be in the list before the request goes out: settleRename ignores one it
    // cannot find, and the callback would then never run.
    pendingRenames_.push_back(rename);
    sendIQ(XmlMessage::createXmlModifyToNewGroupName(name, createGroupJidViaId(groupId)),
        [weak = weak_from_this(), rename](const xmpp::XmlElement* reply) {
            // If the rename message has already settled this rename, the reply or time-out
            // arriving here finds it gone and the callback is not run twice.
            if (auto self = weak.lock())
                self->settleRename(
                    rename, NRIMError(reply ? getOperationStateFromIQ(*reply) : kTimeout));
        });
}

void XMPPManager::sendElementWithSetGroupMemberNickName(
    std::string_view nickName, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlModifyGroupMemberNickName(
                         nickName, createGroupJidViaId(groupId), *personal_),
        std::move(done));
}

void XMPPManager::sendXmlSetGroupSilent(bool silent, std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlSetGroupSilent(silent, createGroupJidViaId(groupId),
                         createUserJidViaId(personal_->userName)),
        std::move(done));
}

// A successful reply leaves roomArray_ as it is; the group goes when an event of type 2 names this
// user as the one who left.
void XMPPManager::sendExitGroup(std::string_view groupId, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createXmlExitGroupViaGroupJid(
                         createGroupJidViaId(groupId), createUserJidViaId(personal_->userName)),
        std::move(done));
}

void XMPPManager::sendXmlAboutGroupAdmin(
    const GroupMembers& members, std::string_view groupId, bool isSet, GroupStateBlock done)
{
    sendGroupRequest(
        XmlMessage::createXmlAboutGroupAdmin(members, createGroupJidViaId(groupId), isSet),
        std::move(done));
}

void XMPPManager::sendRequestJoinGroupXmlWithGroupId(std::string_view groupId,
    std::optional<std::string_view> reason, std::string_view nickName, bool needAgree,
    GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createRequestJoinGroupXmlWithGroupJid(
                         createGroupJidViaId(groupId), reason, nickName, needAgree),
        std::move(done));
}

// The requestor goes to the builder as given, without createUserJidViaId, unlike the inviter in
// the invitation requests.
void XMPPManager::sendAgreeJoinGroupXmlWithGroupId(
    std::string_view groupId, std::string_view requestor, GroupStateBlock done)
{
    sendGroupRequest(
        XmlMessage::createAgreeJoinGroupXmlWithGroupJid(createGroupJidViaId(groupId), requestor),
        std::move(done));
}

void XMPPManager::sendDisagreeJoinGroupXmlWithGroupId(std::string_view groupId,
    std::string_view requestor, std::optional<std::string_view> reason, GroupStateBlock done)
{
    sendGroupRequest(XmlMessage::createDisAgreeJoinGroupXmlWithGroupJid(
                         createGroupJidViaId(groupId), requestor, reason),
        std::move(done));
}

// Creation ------------------------------------------------------------------------------------

void XMPPManager::createRoomWithGroupName(std::string_view name, const GroupMembers& members,
    std::string_view description, RoomBlock success, GroupStateBlock failure)
{
    auto service = xmpp::Jid::parse(ImAddress::groupService());
    // Without a login or a valid service address the failure is reported before this call returns,
    // and nothing is added to groupCreations_.
    if (!isLogined() || !service)
        return failure(NRIMError(kConnectFail));
    auto creation = std::make_shared<GroupCreation>();
    creation->room = xmpp::MucRoom::create(*service, clock_);
    creation->room->setRoomName(std::string(name));
    creation->watcher = std::make_shared<GroupCreation::Watcher>(weak_from_this(), creation.get());
    creation->success = std::move(success);
    creation->failure = std::move(failure);
    creation->room->addDelegate(creation->watcher, foundation::DispatchQueue::main());
    creation->room->attach(stream_);
    // The creation is listed, with its callbacks and watcher in place, before configureRoom starts
    // the request. A report for an unlisted creation would be ignored by creationDidEnd and the
    // caller would never hear of it.
    groupCreations_.push_back(creation);
    creation->room->configureRoom(
        XmlMessage::createCreateGroupXmlWithPersonal(*personal_, members, name, description));
}

// The presence of groupId decides the outcome; code is read only when there is none.
void XMPPManager::creationDidEnd(
    const GroupCreation* creation, std::optional<std::string> groupId, std::int32_t code)
{
    auto it = std::find_if(groupCreations_.begin(), groupCreations_.end(),
        [creation](const auto& c) { return c.get() == creation; });
    if (it == groupCreations_.end())
        return;  // ended already (a report after the connection dropped)
    // This pointer keeps the room and the callbacks alive past the erase, as roomName is still
    // read below. The room is therefore not detached before the callback has returned.
    std::shared_ptr<GroupCreation> ended = *it;
    groupCreations_.erase(it);
    if (!groupId) {
        ended->failure(NRIMError(code));
        return;
    }
    auto record = std::make_shared<RoomInfoModel>();
    // The record holds just the new id and the name given at creation; it is not added to
    // roomArray_ here.
    record->roomJid = *groupId;
    record->roomName = ended->room->roomName();
    ended->success(std::move(record));
}

void XMPPManager::failGroupCreations(std::int32_t code)
{
    // Emptying the list first means that a callback may start another creation without disturbing
    // this loop, and that a later report from one of these rooms finds no entry and is ignored.
    auto ended = std::exchange(groupCreations_, {});
    for (const auto& creation : ended)
        creation->failure(NRIMError(code));
}
