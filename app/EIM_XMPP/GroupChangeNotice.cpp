// The texts of group notices, chosen by event code and by whose part is the user's own.
#include "app/EIM_XMPP/GroupChangeNotice.h"

#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"

#include <string>

namespace GroupChangeNotice {
namespace {

// Turns a group-change event into one chat message. The event code picks a branch that composes
// the sentence, and the shared tail wraps that text in a MessageModel carrying the group-notice
// marks. Every branch except the one for code 10 first fills empty nicknames from user names, and
// it writes them into the caller's event, so the event can differ after the call. Whether a part
// is the user's own is decided by user name, never by nickname.
void fallBack(std::string& nickName, const std::string& userName)
{
    if (nickName.empty())
        nickName = userName;
}

// Null entries are skipped before the separator is considered, so a null at the front leaves no
// leading "、". With markOwn set, the signed-in user's entry is written as "你".
std::string memberList(const RoomMemberList& list, const std::string& own, bool markOwn)
{
    std::string out;
    for (const auto& member : list) {
        if (!member)
            continue;
        if (!out.empty())
            out += "、";
        out += markOwn && member->userName == own ? std::string("你") : member->userNickName;
    }
    return out;
}

// The search goes on one character after the quote just written, so that quote is not paired
// again: three quotes become two, and four also become two.
std::string collapseDoubledQuotes(std::string text)
{
    for (std::size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1))
        text.replace(at, 2, "'");
    return text;
}

}  // namespace

std::shared_ptr<MessageModel> handleGroupChangeInfo(RoomInfoModel& r)
{
    const std::string own = NRIMPersonal::shareInstance()->userName;
    auto isOwn = [&own](const std::string& name) { return name == own; };
    std::string text;
    switch (r.groupType) {
    case 0: {
        fallBack(r.groupOwnerNickName, r.groupOwner);
        // The owner's nickname stands for the creator only when the actor is absent or is the
        // owner. With owner "u1" called "Ann", an actor "" or "u1" gives "Ann", while an actor
        // "u2" is written as "u2".
        std::string creator
            = r.actor.empty() || r.actor == r.groupOwner ? r.groupOwnerNickName : r.actor;
        // Passing false keeps the user's own entry under its nickname here, unlike the invitation
        // and administrator texts.
        text = creator + "创建群（" + r.roomName + "）,包括成员"
            + memberList(r.roomMemberList, own, false);
        break;
    }
    case 1:
        fallBack(r.invitenikename, r.invitename);
        text = r.invitenikename + "邀请" + memberList(r.isinviterList, own, true) + "加入群";
        break;
    case 2:
        fallBack(r.exitgroupnickname, r.exitgroupname);
        text = isOwn(r.exitgroupname) ? "你退出该群" : r.exitgroupnickname + "退出该群";
        break;
    case 3:
        fallBack(r.exitgroupnickname, r.exitgroupname);
        fallBack(r.bootActorNickName, r.bootActorUserName);
        // The order matters: being the removed one wins over being the remover, so an event naming
        // the user in both parts reads "你被…".
        if (isOwn(r.exitgroupname))
            text = "你被" + r.bootActorNickName + "移出了群聊";
        else if (isOwn(r.bootActorUserName))
            text = "你将" + r.exitgroupnickname + "移出了群聊";
        else
            text = r.exitgroupnickname + "被" + r.bootActorNickName + "移出了群聊";
        break;
    case 4: {
        fallBack(r.modityGroupNickname, r.modityGroupUsername);
        // Works on a copy, so the room name in the event keeps its doubled quotes.
        std::string name = collapseDoubledQuotes(r.roomName);
        text = (isOwn(r.modityGroupUsername) ? std::string("你") : r.modityGroupNickname)
            + "将群组名称改为:“" + name + "”";
        break;
    }
    case 5:
        fallBack(r.invitenikename, r.invitename);
        text = r.invitenikename + "邀请你加入群(" + r.roomName + ")";
        break;
    case 6:
    case 7:
        fallBack(r.isinviternikename, r.isinvitername);
        text = r.isinviternikename + (r.groupType == 6 ? "同意加入群聊" : "拒绝加入群聊");
        break;
    // Both codes give the same text, but only 8 lies in the range that gets the event's guid
    // below.
    case 8:
    case 17:
        fallBack(r.groupOwnerNickName, r.groupOwner);
        text = "群主变更改为:“" + r.groupOwnerNickName + "”";
        break;
    case 9:
        fallBack(r.destroyGroupNickName, r.destroyGroupUserName);
        text = isOwn(r.destroyGroupUserName) ? "你解散了该群"
                                             : "该群已被" + r.destroyGroupNickName + "解散";
        break;
    case 10:
        text = isOwn(r.alterUsername) ? "你修改群昵称为:" + r.alterNickname
                                      : r.alterOriNickname + "修改群昵称为:" + r.alterNickname;
        break;
    case 11:
    case 12: {
        fallBack(r.adminActorNickName, r.adminActorUserName);
        std::string actor = isOwn(r.adminActorUserName) ? "你" : r.adminActorNickName;
        text = r.groupType == 11
            ? actor + "将" + memberList(r.beSetAdminList, own, true) + "设置成管理员"
            : actor + "取消" + memberList(r.beCancelAdminList, own, true) + "的管理员身份";
        break;
    }
    case 13:
        fallBack(r.requestJoinGroupNickName, r.requestJoinGroupUserName);
        text = r.requestJoinGroupNickName + "申请加入群";
        break;
    case 14:
        fallBack(r.requestActorNickName, r.requestActorUserName);
        text = r.requestActorNickName + "同意了你的入群邀请";
        break;
    case 15:
        fallBack(r.requestActorNickName, r.requestActorUserName);
        text = r.refusedJoinGroupReason.empty()
            ? r.requestActorNickName + "拒绝了你的入群邀请"
            : r.requestActorNickName + "拒绝了你的入群邀请，拒绝理由为:" + r.refusedJoinGroupReason;
        break;
    case 16:
        fallBack(r.joinGroupNickName, r.joinGroupUserName);
        text = isOwn(r.joinGroupUserName) ? "你加入了群聊" : r.joinGroupNickName + "加入了群聊";
        break;
    default:
        // Leaves before a message is created, so an unknown code has no effect on the event
        // either.
        return nullptr;
    }

    auto notice = MessageModel::create();
    notice->msg = std::move(text);
    notice->fileType = MessageModel::kText;
    notice->chatType = MessageModel::kChatGroup;
    notice->hint = im::wire::kGroupNoticeHint;
    notice->messageID = im::wire::kGroupNoticeId;
    notice->to = r.roomJid;
    // Only these codes name the room as sender; for the others `from` stays as create() left it.
    if (r.groupType == 2 || r.groupType == 3 || r.groupType == 9 || r.groupType == 10)
        notice->from = r.roomJid;
    // Codes 11 to 17 keep the guid that create() left, so a new code needs a decision here as well
    // as in the switch.
    if (r.groupType >= 0 && r.groupType <= 10)
        notice->guid = r.guid;
    notice->msgSendState = 0;
    return notice;
}

}  // namespace GroupChangeNotice
