// Group-change events: the group's stored members and name kept current, groupChangeNameNtf
// for another member's rename, and a grey notice worded from the user's point of view, sent
// through the receive path as a group message of the group-change kind. Main thread; stored
// member changes run on the writer queue.
#include "app/UI/conversations/engine/JTConversationEngine.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace {

// Turns a group event into a grey line in the conversation and, where the event calls for it, a
// change to the group's stored record. receiveGroupChange asks for the room of a listed group,
// then switches on the event's code. The cases word a text through isMe and memberName and pass it
// to sendGroupNotice, while a new group is worded in loadMessageModelFromGroupSessionChanges.
// Notices and record changes are queued, so neither is stored yet when the call returns.
// isDeleted_ is shared with deleteSessionInfo, which sets it; the switch reads it for one code and
// most events clear it.
constexpr const char* kTag = "ConversationEngine";
constexpr std::int64_t kGroupChangeKind = 7;

// Cuts at the first underscore: "1001_55" gives "1001". Without an underscore find returns npos
// and substr keeps the whole string, so a bare contact id passes unchanged.
std::string contactIDOf(const std::string& userName)
{
    return userName.substr(0, userName.find('_'));
}

// Values of groupType that the switch acts on. Others, 2 or 7 for example, reach its default: no
// notice, but isDeleted_ is still cleared.
enum Code : int {
    kCreated = 0,
    kInvited = 1,
    kKicked = 3,
    kRenamed = 4,
    kInviting = 5,
    kAccepted = 6,
    kHandedOver = 8,
    kNewOwner = 17,
};

}  // namespace

bool JTConversationEngine::isMe(const std::string& userName) const
{
    auto provider = JTCurrentUserProvider::current();
    std::string uid = provider ? provider->userID() : std::string();
    // The empty check matters when nobody is signed in: an event field left empty would otherwise
    // equal the empty uid and be worded as "你". The corp part after the underscore plays no role
    // here.
    return !uid.empty() && contactIDOf(userName) == uid;
}

std::optional<std::string> JTConversationEngine::memberName(const std::string& userName) const
{
    // An empty id, no contact store, an unknown contact and a contact without a name all end as
    // nullopt, so callers need only one test to leave a name out.
    std::string id = contactIDOf(userName);
    if (id.empty())
        return std::nullopt;
    auto store = JTContactsDatabase::create();
    auto contact = store ? store->getLocalContacterWithContactID(id) : nullptr;
    if (!contact || contact->name.empty())
        return std::nullopt;
    return contact->name;
}

void JTConversationEngine::sendGroupNotice(
    const std::shared_ptr<RoomInfoModel>& event, const std::string& text)
{
    auto notice = MessageModel::create();
    // The sender is the room, not the member who acted; that member appears only in the text.
    notice->from = event->roomJid;
    notice->chatType = MessageModel::kChatGroup;
    notice->fileType = kGroupChangeKind;
    notice->isRead = true;
    notice->msg = text;
    // Without a positive event time the notice keeps the timestamp it was created with.
    if (event->timeStamp > 0)
        notice->timeStamp = event->timeStamp;
    // Queued without an acknowledgement id, because this message was made here and the server
    // waits for no receipt of it.
    processNewMsg(notice);
}

void JTConversationEngine::receiveGroupChange(const std::shared_ptr<RoomInfoModel>& event)
{
    if (!event || stopped_)
        return;
    foundation::logInfo(
        kTag, "group change " + std::to_string(event->groupType) + " in " + event->roomJid);
    std::string roomJid = event->roomJid;
    // Asked only for a listed group. The engine is captured weakly, as the answer may come after
    // it has stopped or gone.
    if (isSessionExistWithID(roomJid)) {
        std::weak_ptr<JTConversationEngine> weak = weak_from_this();
        fetchGroupRoomInfo(
            roomJid,
            [weak, roomJid](const std::shared_ptr<RoomInfoModel>& room) {
                auto self = weak.lock();
                if (!self || self->stopped_)
                    return;
                // Merged into the conversation as stored when the answer comes, on the writer
                // queue: a copy taken when the event came would write back the summary, times
                // and counts of before the event's own notice.
                self->write([roomJid, room] {
                    JTSessionColumns columns;
                    // Replaces the whole stored room record, so the member edits queued by the
                    // switch below last only until the fetched room is written over them.
                    columns.room = room;
                    columns.sessionName = room->roomName;
                    (void)updateSessionColumns(roomJid, columns);
                });
            },
            [](const NRIMError&) { foundation::logWarning(kTag, "group members not fetched"); });
    }
    // An unknown member becomes an empty string, which keeps the rest of the sentence. The lambda
    // holds a plain this and must stay within this call.
    auto name = [this](const std::string& user) { return memberName(user).value_or(""); };
    // Changes the stored group's room record on the writer queue.
    auto changeStoredMembers = [this, roomJid](std::function<void(RoomInfoModel&)> change) {
        // Captures copies of the id and the edit, since the closure runs after this function has
        // returned.
        write([roomJid, change] {
            auto store = JTIMSessionDataBaseNew::shareInstance();
            if (!store)
                return;
            // The room's columns only, read and written in one transaction.
            (void)store->performInTransaction([&] {
                auto stored = store->sessionWithID(roomJid);
                // A group that is not stored, or has no room record, is left as it is and the edit
                // is not run.
                if (!stored || !stored->roomInfoModel)
                    return true;
                change(*stored->roomInfoModel);
                JTSessionColumns columns;
                columns.room = stored->roomInfoModel;
                (void)store->updateSessionColumns(roomJid, columns);
                return true;
            });
        });
    };
    // Stays true on every path but one: a removal in which the user is neither the one removed nor
    // the one removing.
    bool clearDeleted = true;
    switch (event->groupType) {
    case kCreated:
        loadMessageModelFromGroupSessionChanges(event);
        break;
    case kInvited: {
        std::string text;
        if (isMe(event->invitename))
            text = "你邀请";
        else if (auto inviter = memberName(event->invitename))
            text = *inviter + "邀请";
        const auto& list = event->isinviterList;
        // With the user inviting Li and Wang the text becomes "你邀请Li, Wang加入群聊". The separator
        // follows every entry but the last, and a null entry counts as a user without a name.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& user = list[i] ? list[i]->userName : std::string();
            bool last = i + 1 == list.size();
            if (isMe(user))
                text += last ? "你" : "你,";
            else
                text += name(user) + (last ? "" : ", ");
        }
        sendGroupNotice(event, text + "加入群聊");
        break;
    }
    case kKicked: {
        std::string text;
        // Tested before the actor, so a user who was removed reads who did it.
        if (isMe(event->exitgroupname)) {
            text = name(event->bootActorUserName) + "将你从群聊中移除";
        } else if (isMe(event->bootActorUserName)) {
            if (auto removed = memberName(event->exitgroupname))
                text = "你将" + *removed + "从群聊中移除";
        } else {
            // A removal between two others gives no notice and no edit here; the fetched room
            // brings the new member list.
            clearDeleted = false;
            break;
        }
        std::string removed = event->exitgroupname;
        changeStoredMembers([removed](RoomInfoModel& room) {
            // Compares the full user name, corp part included, unlike isMe. Null entries stay in
            // the list.
            std::erase_if(
                room.roomMemberList, [&](const auto& m) { return m && m->userName == removed; });
        });
        sendGroupNotice(event, text);
        break;
    }
    case kRenamed: {
        // For the user's own rename only the notice is sent: the row's new name comes with the
        // fetched room, and kGroupChangeNameNtf is not posted.
        if (isMe(event->modityGroupUsername)) {
            sendGroupNotice(event, "你将群名称修改为: " + event->roomName);
            break;
        }
        if (auto listed = isSessionExistWithID(event->roomJid)) {
            // The listed object takes the name at once, for the list on screen; the lambda given
            // to saveChange repeats the edit with its own copy of the name.
            listed->sessionName = event->roomName;
            if (listed->roomInfoModel)
                listed->roomInfoModel->roomName = event->roomName;
            saveChange(listed, [name = event->roomName](auto& s) {
                s.sessionName = name;
                if (s.roomInfoModel)
                    s.roomInfoModel->roomName = name;
            });
        }
        foundation::Dictionary info;
        // Observers receive this same event object, not a copy, under kUserInfoKey.
        info.set(
            kUserInfoKey, foundation::Value(std::static_pointer_cast<foundation::Object>(event)));
        foundation::NotificationCenter::defaultCenter().post(kGroupChangeNameNtf, {}, info);
        sendGroupNotice(
            event, name(event->modityGroupUsername) + "将群名称修改为: " + event->roomName);
        break;
    }
    // Both codes share one wording, such as "你邀请:Li加入了群聊"; only kInviting also adds the member to
    // the stored record.
    case kInviting:
    case kAccepted: {
        std::string text;
        if (isMe(event->invitename))
            text = "你邀请:";
        else if (auto inviter = memberName(event->invitename))
            text = *inviter + "邀请:";
        auto invited = memberName(event->isinvitername);
        if (invited)
            text += *invited + "加入了群聊";
        if (event->groupType == kInviting) {
            std::string user = event->isinvitername;
            // The member is stored with an empty nickname when the contact is unknown.
            std::string nick = invited.value_or("");
            changeStoredMembers([user, nick](RoomInfoModel& room) {
                room.roomMemberList.push_back(std::make_shared<RoomMemberModel>(user, nick));
            });
        }
        sendGroupNotice(event, text);
        break;
    }
    case kHandedOver: {
        std::weak_ptr<JTConversationEngine> weak = weak_from_this();
        // The owner is read from the room asked for here, not from the event, so the notice waits
        // for the answer. Capturing the event keeps its room id and time alive until then; a
        // failed request sends no notice.
        JTIM_SDK_Manager::getRoomInfo(
            event->roomJid,
            [weak, event](const std::shared_ptr<RoomInfoModel>& room) {
                auto self = weak.lock();
                if (!self || self->stopped_)
                    return;
                std::string owner = room && room->roomOwner ? room->roomOwner->userName : "";
                self->sendGroupNotice(event,
                    self->isMe(owner) ? "你已成为新的群主"
                                      : self->memberName(owner).value_or("") + "成为新的群主");
            },
            [](const NRIMError&) { foundation::logWarning(kTag, "new owner not fetched"); });
        break;
    }
    case kNewOwner:
        // Here the event itself names the owner, so no request is needed. After a deletion the
        // notice is held back, since merging it could list the conversation again.
        if (!isDeleted_) {
            sendGroupNotice(event,
                isMe(event->groupOwner) ? "你已成为新的群主"
                                        : name(event->groupOwner) + "成为新的群主");
        }
        break;
    default:
        break;
    }
    // Runs after the switch because kNewOwner still has to see the flag as the last deletion left
    // it.
    if (clearDeleted)
        isDeleted_ = false;
}

void JTConversationEngine::loadMessageModelFromGroupSessionChanges(
    const std::shared_ptr<RoomInfoModel>& event)
{
    if (!event || stopped_)
        return;
    // For the user's own group "A" with Li and Wang the text is "你创建了群聊 「A」, 群成员包括:Li, Wang".
    std::string text = isMe(event->groupOwner)
        ? "你创建了群聊 「" + event->roomName + "」, 群成员包括:"
        : memberName(event->groupOwner).value_or("") + "创建了群聊 「" + event->roomName
            + "」, 群成员包括:";
    const auto& members = event->roomMemberList;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The user gets no "你" in this list but the stored contact name, like the other members. A
        // null or unknown member leaves an empty place between the commas.
        text += memberName(members[i] ? members[i]->userName : "").value_or("");
        if (i + 1 < members.size())
            text += ", ";
    }
    auto notice = MessageModel::create();
    notice->from = event->roomJid;
    notice->chatType = MessageModel::kChatGroup;
    // The same fields as in sendGroupNotice; a change to one belongs in the other too. Only the
    // entry differs: receiveMessage, which passes a group message with text on to the same merge
    // queue.
    notice->fileType = kGroupChangeKind;
    notice->isRead = true;
    notice->msg = text;
    if (event->timeStamp > 0)
        notice->timeStamp = event->timeStamp;
    // The receive path upserts it before anything else.
    receiveMessage(notice);
}
