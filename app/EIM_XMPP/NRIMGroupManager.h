// The IM library's group facade: the group list, a group's detail, owner, members and name,
// creation, member and owner changes, renames, nicknames, silence, leaving, admins, join
// requests, and the receiver of group-change events.
//
// Every operation checks in a fixed order and reports a failed check at once, on the caller's
// thread, sending nothing: a missing required callback is logged and ends the call; then 18 no
// network, 4 for the operation's missing arguments, 57 not logged in, then its argument
// checks. Otherwise it sends one request and its callback runs once, on the main queue, with
// the answer to that very call (or 65 when none came). Lists handed over are copies. Main
// thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RoomInfoModel;
class UserModel;

class NRIMGroupManager {
public:
    using ErrorBlock = std::function<void(NRIMError)>;
    using RoomBlock = std::function<void(std::shared_ptr<RoomInfoModel>)>;
    using RoomListBlock = std::function<void(std::vector<std::shared_ptr<RoomInfoModel>>)>;
    using UserBlock = std::function<void(std::shared_ptr<UserModel>)>;
    using Members = std::vector<std::shared_ptr<UserModel>>;
    using MembersBlock = std::function<void(Members)>;
    using Text = std::optional<std::string>;

    [[nodiscard]] static std::shared_ptr<NRIMGroupManager> defaultManager();
    // Drops the process-wide facade. Tests and logout.
    static void releaseDefaultManager();
    NRIMGroupManager(const NRIMGroupManager&) = delete;
    NRIMGroupManager& operator=(const NRIMGroupManager&) = delete;

    // Queries ----
    // The user's groups; the failure callback (required) gets local codes and 65 only.
    void RequestGroupListSuccess(RoomListBlock requestGroupList, ErrorBlock requestGroupListFail);
    // The detail of one group: a refusal gives its state.
    void requestGroupDetailViaGroupId(
        Text groupId, RoomBlock requestSuccess, ErrorBlock requestError);
    // The owner: any refusal is 42.
    void requestGroupMasterViaGroupId(
        Text groupId, UserBlock requestSucess, ErrorBlock requestError);
    // The members: a refusal gives its state.
    void requestMembersViaGroupId(
        Text groupId, MembersBlock requestSuccess, ErrorBlock requestError);
    // The name and creation date: any refusal is 87.
    void requestGroupNameViaGroupId(Text groupId, RoomBlock requestSuccess, ErrorBlock requestFail);

    // Creation ----
    // Checks every member's user name, then the name (29); the signed-in user and repeated
    // names are left out of the members. `success` gets the new group's id and name; `error`
    // (required) the server's code or 31, 65 after 60 s without an answer, 56 when the
    // connection drops first.
    void createGroupWithName(Text name, Text withDescribe, std::optional<Members> withMembers,
        RoomBlock success, ErrorBlock error);

    // Changes ----
    // Each reports through its one callback (required): 0 done, the server's state, the local
    // codes, or 65.
    void removeGroupMemberUsername(Text userName, Text FromGroupId, ErrorBlock removeResultBlock);
    // An empty member list is 27 (after the user names and the group id are checked).
    void addGroupMembers(std::optional<Members> members, Text toGroupId, ErrorBlock result);
    void acceptJoinInGroup(Text groupId, Text invitedByUsername, ErrorBlock resultBlock);
    void refuseJoinInGroup(Text groupId, Text invitedByUsername, ErrorBlock resultBlock);
    // Handing over to oneself (letter case ignored) is 45.
    void handOverGroupId(Text groupId, Text toNewMaster, ErrorBlock result);
    void destroyGroupViaGroupId(Text groupId, ErrorBlock resultBlock);
    // Settled by the reply or by the server's rename answer, whichever comes first.
    void modifyToNewGroupName(Text name, Text ViaGroupId, ErrorBlock modifyGroupNameResult);
    void modifyToNewNickname(Text nickname, Text ForGroupId, ErrorBlock ModifyGroupNicknameBlock);
    void setGroupMsgToBeSilent(bool silent, Text ForGroupId, ErrorBlock setGroupSilentBlock);
    void ExitGroupViaGroupId(Text groupId, ErrorBlock ExitGroupBlock);
    // A missing list is 4 and a list left empty once repeats are dropped is 27.
    void setGroupAdmin(
        std::optional<Members> members, Text ViaGroupId, ErrorBlock SetGroupAdminBlock);
    void cancelGroupAdmin(
        std::optional<Members> members, Text ViaGroupId, ErrorBlock CancelGroupAdminBlock);
    // A reason of 51 UTF-16 units or more is 85; it is sent without leading and trailing blanks.
    void requestJoinGroupViaGroupId(Text groupId, Text WithJoinReason, Text WithGroupNickName,
        bool NeedAgreeByAdmin, ErrorBlock RequestJoinGroupBlock);
    void agreeJoinGroupViaGroupId(Text groupId, Text Requestor, ErrorBlock AgreeJoinGroupBlock);
    void disagreeJoinGroupViaGroupId(
        Text groupId, Text Requestor, Text WithReason, ErrorBlock DisagreeJoinGroupBlock);

    // Events ----
    // Keeps `moniterGroup` for every group-change event from now on, also across logins and
    // when registered offline. Answers 4 (no callback, which clears the receiver), 18 or 57,
    // or nothing.
    std::optional<NRIMError> moniterGroupChangeInfo(RoomBlock moniterGroup);
    // The hub: one group-change event for the receiver.
    void groupDidChange(const std::shared_ptr<RoomInfoModel>& group) const;

private:
    NRIMGroupManager() = default;

    RoomBlock moniterGroup_;
};
