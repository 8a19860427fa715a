// Group facade over the hub: the checks of each operation in their fixed order, then the hub's
// request primitive with the caller's own callbacks, so that every call is answered by the
// reply to its own request. Main thread only.
#include "app/EIM_XMPP/NRIMGroupManager.h"

#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>

namespace {

// The limit is inclusive: 50 units pass and 51 are refused. A character outside the basic plane
// takes two UTF-16 units, so 26 such emoji count as 52 and are too long.
constexpr std::size_t kMaxReasonUnits = 50;

std::shared_ptr<NRIMGroupManager>& holder()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* instance = new std::shared_ptr<NRIMGroupManager>();
    return *instance;
}

// The hub is asked for anew at each use, so the facade keeps no reference that could outlive a
// replaced hub. The returned pointer holds the hub alive until the end of the statement that uses
// it.
std::shared_ptr<XMPPManager> hub()
{
    return XMPPManager::defaultManager();
}

// A missing text stays missing instead of turning into an empty one, so the judge functions can
// tell the two apart.
JudgePara::Text view(const std::optional<std::string>& text)
{
    return text ? JudgePara::Text(*text) : std::nullopt;
}

using Check = std::function<std::int32_t()>;

// The network, the operation's missing arguments (`missing`) and the login, then `checks` in
// order: the first code that is not 0.
std::int32_t stateOf(bool missing, std::initializer_list<Check> checks = {})
{
    if (!NRIMNetwork::sharedInstance()->isReachable())
        return 18;
    if (missing)
        return 4;
    if (!hub()->isLogined())
        return 57;
    for (const Check& check : checks)
        if (std::int32_t code = check(); code != 0)
            return code;
    return 0;
}

// The user-name check of every member in list order; a null entry has no user name.
std::int32_t membersState(const std::optional<NRIMGroupManager::Members>& members)
{
    // A missing list passes, as does an empty one, because a group can be created without members.
    // Operations that need a list have to test for it themselves.
    if (!members)
        return 0;
    for (const auto& m : *members) {
        std::int32_t code = JudgePara::judgeUser(m ? JudgePara::Text(m->userName) : std::nullopt);
        if (code != 0)
            return code;
    }
    return 0;
}

// Compares byte by byte, so "Alice" equals "alice". The sizes are compared first because this form
// of std::equal takes no end for the second range and would read past a shorter one.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // The cast is required: tolower is undefined for negative values other than EOF, and the
        // bytes of non-ASCII UTF-8 text can be negative as plain char.
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

// 85 for a reason of more than 50 UTF-16 units; measured before trimming.
std::int32_t reasonState(const std::optional<std::string>& reason)
{
    return reason && foundation::utf16Length(*reason) > kMaxReasonUnits ? 85 : 0;
}

// Without leading and trailing spaces and tabs; line breaks stay.
std::optional<std::string_view> trimmed(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::string_view v = *text;
    const std::size_t first = v.find_first_not_of(" \t");
    // Without this return a text of blanks only would reach substr with npos as its start, which
    // throws std::out_of_range.
    if (first == std::string_view::npos)
        return std::string_view();
    // Both positions are inclusive, hence the + 1: for two spaces, "hi" and a tab, first is 2 and
    // last is 3, which gives a length of 2.
    return v.substr(first, v.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::shared_ptr<NRIMGroupManager> NRIMGroupManager::defaultManager()
{
    auto& h = holder();
    // The instance is built on first use and again after a release. It uses plain new because the
    // constructor is private and std::make_shared could not reach it.
    if (!h)
        h = std::shared_ptr<NRIMGroupManager>(new NRIMGroupManager());
    return h;
}

// Gives up only the holder's own reference; whoever still has the pointer keeps the old facade
// alive. The next defaultManager() builds another one, which starts without a group-change
// receiver.
void NRIMGroupManager::releaseDefaultManager()
{
    holder().reset();
}

// Queries -------------------------------------------------------------------------------------

void NRIMGroupManager::RequestGroupListSuccess(
    RoomListBlock requestGroupList, ErrorBlock requestGroupListFail)
{
    // The failure callback is tested before anything else because it is the only way to report:
    // without it even a missing network could not be told. A missing success callback, in
    // contrast, is reported through it as 4.
    if (!requestGroupListFail)
        return imLog("RequestGroupListSuccess:requestError: block is nil !");
    if (std::int32_t state = stateOf(!requestGroupList); state != 0)
        return requestGroupListFail(NRIMError(state));
    // The callbacks are moved only here, after the last local use of the failure callback; moved
    // any earlier, a refused check would call an empty function, which throws.
    hub()->sendRequestGroupListXml(std::move(requestGroupList), std::move(requestGroupListFail));
}

void NRIMGroupManager::requestGroupDetailViaGroupId(
    Text groupId, RoomBlock requestSuccess, ErrorBlock requestError)
{
    if (!requestError)
        return imLog("requestGroupDetailViaGroupId:requestSuccess:requestError: block is nil !");
    std::int32_t state
        = stateOf(!requestSuccess, { [&] { return JudgePara::judgeGroupId(view(groupId)); } });
    if (state != 0)
        return requestError(NRIMError(state));
    // Dereferencing the id relies on judgeGroupId having refused a missing one with a non-zero
    // code. The other operations rest on their judge checks in the same way, so dropping a check
    // also removes the guard of the dereference below it.
    hub()->requestGroupDetail(*groupId, std::move(requestSuccess), std::move(requestError));
}

void NRIMGroupManager::requestGroupMasterViaGroupId(
    Text groupId, UserBlock requestSucess, ErrorBlock requestError)
{
    if (!requestError)
        return imLog("requestGroupMasterViaGroupId:requestSucess:requestError: block is nil !");
    std::int32_t state
        = stateOf(!requestSucess, { [&] { return JudgePara::judgeGroupId(view(groupId)); } });
    if (state != 0)
        return requestError(NRIMError(state));
    hub()->sendRequestGroupMasterXmlWithGroupId(
        *groupId, std::move(requestSucess), std::move(requestError));
}

void NRIMGroupManager::requestMembersViaGroupId(
    Text groupId, MembersBlock requestSuccess, ErrorBlock requestError)
{
    if (!requestError)
        return imLog("requestMembersViaGroupId:requestSuccess:requestError: block is nil !");
    std::int32_t state
        = stateOf(!requestSuccess, { [&] { return JudgePara::judgeGroupId(view(groupId)); } });
    if (state != 0)
        return requestError(NRIMError(state));
    hub()->sendRequestGroupMembersXmlWithGroupId(
        *groupId, std::move(requestSuccess), std::move(requestError));
}

void NRIMGroupManager::requestGroupNameViaGroupId(
    Text groupId, RoomBlock requestSuccess, ErrorBlock requestFail)
{
    // Tested first as elsewhere, since neither a refusal nor an answer could be reported without
    // it.
    if (!requestFail)
        return;  // this operation logs nothing for a missing callback
    std::int32_t state
        = stateOf(!requestSuccess, { [&] { return JudgePara::judgeGroupId(view(groupId)); } });
    if (state != 0)
        return requestFail(NRIMError(state));
    hub()->requestGroupName(*groupId, std::move(requestSuccess), std::move(requestFail));
}

// Creation ------------------------------------------------------------------------------------

void NRIMGroupManager::createGroupWithName(Text name, Text withDescribe,
    std::optional<Members> withMembers, RoomBlock success, ErrorBlock error)
{
    if (!error)
        return imLog("createGroupWithName:withDescribe:withMembers:success:error: block is nil !");
    // Name and success callback count as missing arguments and give 4 before the login is looked
    // at; the description and the member list may be absent. Members are judged before the name,
    // so a bad member together with a bad name reports the member's code.
    std::int32_t state = stateOf(!name || !success,
        { [&] { return membersState(withMembers); },
            [&] { return JudgePara::judgeGroupName(view(name)); } });
    if (state != 0)
        return error(NRIMError(state));
    // The reduction comes after the checks, so a bad user name is refused even in an entry that
    // would have been dropped here. A missing list is treated as an empty one.
    Members members
        = JudgePara::judgeMembersContainCurrentUserOrSame(withMembers.value_or(Members {}));
    hub()->createRoomWithGroupName(
        *name, members, withDescribe.value_or(""), std::move(success), std::move(error));
}

// Changes -------------------------------------------------------------------------------------

void NRIMGroupManager::removeGroupMemberUsername(
    Text userName, Text FromGroupId, ErrorBlock removeResultBlock)
{
    if (!removeResultBlock)
        return imLog("removeGroupMemberUsername:FromGroupId:removeResultBlock: block is nil !");
    // Passing false means that no argument is reported as missing up front: an absent user name or
    // id is left to the judge functions, after the login check. The group id is judged first
    // although it is the second parameter.
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(FromGroupId)); },
            [&] { return JudgePara::judgeUser(view(userName)); } });
    if (state != 0)
        return removeResultBlock(NRIMError(state));
    hub()->sendXmlRemoveGroupMember(*userName, *FromGroupId, std::move(removeResultBlock));
}

void NRIMGroupManager::addGroupMembers(
    std::optional<Members> members, Text toGroupId, ErrorBlock result)
{
    if (!result)
        return imLog("addGroupMembers:toGroupId:result: block is nil !");
    // A missing list or id is 4 even when logged out. That early return also makes
    // members->empty() in the last check valid. Emptiness comes last, so an empty list with a bad
    // group id reports the id's code, not 27.
    std::int32_t state = stateOf(!members || !toGroupId,
        { [&] { return membersState(members); },
            [&] { return JudgePara::judgeGroupId(view(toGroupId)); },
            [&] { return members->empty() ? NRIMErrorCode::kParaInvalid : 0; } });
    if (state != 0)
        return result(NRIMError(state));
    // The list goes on as given; unlike in creation and the admin changes, repeated members are
    // not taken out here.
    hub()->sendXmlAddGroupMemberArray(*members, *toGroupId, std::move(result));
}

void NRIMGroupManager::acceptJoinInGroup(
    Text groupId, Text invitedByUsername, ErrorBlock resultBlock)
{
    if (!resultBlock)
        return imLog("acceptJoinInGroup:invitedByUsername:resultBlock: block is nil !");
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return JudgePara::judgeUser(view(invitedByUsername)); } });
    if (state != 0)
        return resultBlock(NRIMError(state));
    // The hub takes the user name before the group id, the reverse of this method's parameters.
    // Both are plain strings, so a swap would compile unnoticed.
    hub()->sendXmlAcceptInvitedByGroupMember(*invitedByUsername, *groupId, std::move(resultBlock));
}

void NRIMGroupManager::refuseJoinInGroup(
    Text groupId, Text invitedByUsername, ErrorBlock resultBlock)
{
    if (!resultBlock)
        return imLog("refuseJoinInGroup:invitedByUsername:resultBlock: block is nil !");
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return JudgePara::judgeUser(view(invitedByUsername)); } });
    if (state != 0)
        return resultBlock(NRIMError(state));
    // User name first and group id second here too, as for accepting.
    hub()->sendXmlRefuseInvitedByGroupMember(*invitedByUsername, *groupId, std::move(resultBlock));
}

void NRIMGroupManager::handOverGroupId(Text groupId, Text toNewMaster, ErrorBlock result)
{
    if (!result)
        return imLog("handOverGroupId:toNewMaster:result: block is nil !");
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return JudgePara::judgeUser(view(toNewMaster)); },
            [&] {
                // Runs only after judgeUser has accepted the name, which is what the dereference
                // counts on. Letter case is ignored, so the user signed in as "alice" can't hand
                // over to "Alice" either.
                return equalsIgnoringCase(*toNewMaster, NRIMPersonal::shareInstance()->userName)
                    ? 45
                    : 0;
            } });
    if (state != 0)
        return result(NRIMError(state));
    hub()->sendXmlHandoverNewMaster(*toNewMaster, *groupId, std::move(result));
}

void NRIMGroupManager::destroyGroupViaGroupId(Text groupId, ErrorBlock resultBlock)
{
    if (!resultBlock)
        return imLog("destroyGroupViaGroupId:resultBlock: block is nil !");
    // Only the id is judged locally; whether the user may destroy the group is not checked here,
    // so such a refusal has to come back through the same callback.
    std::int32_t state = stateOf(false, { [&] { return JudgePara::judgeGroupId(view(groupId)); } });
    if (state != 0)
        return resultBlock(NRIMError(state));
    hub()->sendXmlDestroyGroupViaGroupid(*groupId, std::move(resultBlock));
}

void NRIMGroupManager::modifyToNewGroupName(
    Text name, Text ViaGroupId, ErrorBlock modifyGroupNameResult)
{
    if (!modifyGroupNameResult)
        return imLog("modifyToNewGroupName:ViaGroupId:modifyGroupNameResult: block is nil !");
    // The group id is judged before the new name, so two bad arguments report the id's code.
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(ViaGroupId)); },
            [&] { return JudgePara::judgeGroupName(view(name)); } });
    if (state != 0)
        return modifyGroupNameResult(NRIMError(state));
    hub()->sendXmlModifyToNewGroupName(*name, *ViaGroupId, std::move(modifyGroupNameResult));
}

void NRIMGroupManager::modifyToNewNickname(
    Text nickname, Text ForGroupId, ErrorBlock ModifyGroupNicknameBlock)
{
    if (!ModifyGroupNicknameBlock)
        return imLog("modifyToNewNickname:ForGroupId:ModifyGroupNicknameBlock: block is nil !");
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(ForGroupId)); },
            [&] { return JudgePara::judgeNickName(view(nickname)); } });
    if (state != 0)
        return ModifyGroupNicknameBlock(NRIMError(state));
    hub()->sendElementWithSetGroupMemberNickName(
        *nickname, *ForGroupId, std::move(ModifyGroupNicknameBlock));
}

void NRIMGroupManager::setGroupMsgToBeSilent(
    bool silent, Text ForGroupId, ErrorBlock setGroupSilentBlock)
{
    if (!setGroupSilentBlock)
        return imLog("setGroupMsgToBeSilent:ForGroupId:setGroupSilentBlock: block is nil !");
    std::int32_t state
        = stateOf(false, { [&] { return JudgePara::judgeGroupId(view(ForGroupId)); } });
    if (state != 0)
        return setGroupSilentBlock(NRIMError(state));
    // The flag goes through unchanged: one request serves both turning silence on and turning it
    // off.
    hub()->sendXmlSetGroupSilent(silent, *ForGroupId, std::move(setGroupSilentBlock));
}

void NRIMGroupManager::ExitGroupViaGroupId(Text groupId, ErrorBlock ExitGroupBlock)
{
    if (!ExitGroupBlock)
        return imLog("ExitGroupViaGroupId:ExitGroupBlock: block is nil !");
    std::int32_t state = stateOf(false, { [&] { return JudgePara::judgeGroupId(view(groupId)); } });
    if (state != 0)
        return ExitGroupBlock(NRIMError(state));
    hub()->sendExitGroup(*groupId, std::move(ExitGroupBlock));
}

namespace {

// The shared path of granting and withdrawing admin rights; isSet tells them apart. It calls
// `done` without testing it, so callers must have made sure that it is set.
void changeAdmins(std::optional<NRIMGroupManager::Members> members,
    const std::optional<std::string>& groupId, bool isSet, NRIMGroupManager::ErrorBlock done)
{
    // Filled by the last check while stateOf runs, so its content counts only when the state is 0.
    NRIMGroupManager::Members reduced;
    // The missing list is tested as the first check and not through the `missing` argument, so a
    // logged-out user gets 57 here where addGroupMembers would give 4. It must stay ahead of the
    // last check, which dereferences the list.
    std::int32_t state = stateOf(false,
        { [&] { return members ? 0 : NRIMErrorCode::kParaNil; },
            [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return membersState(members); },
            [&] {
                reduced = JudgePara::judgeMembersContainSame(*members);
                return reduced.empty() ? NRIMErrorCode::kParaInvalid : 0;
            } });
    if (state != 0)
        return done(NRIMError(state));
    hub()->sendXmlAboutGroupAdmin(reduced, *groupId, isSet, std::move(done));
}

}  // namespace

void NRIMGroupManager::setGroupAdmin(
    std::optional<Members> members, Text ViaGroupId, ErrorBlock SetGroupAdminBlock)
{
    // Tested here and not in changeAdmins, so that the log names the operation that was called.
    if (!SetGroupAdminBlock)
        return imLog("setGroupAdmin:ViaGroupId:SetGroupAdminBlock: block is nil !");
    changeAdmins(std::move(members), ViaGroupId, true, std::move(SetGroupAdminBlock));
}

void NRIMGroupManager::cancelGroupAdmin(
    std::optional<Members> members, Text ViaGroupId, ErrorBlock CancelGroupAdminBlock)
{
    if (!CancelGroupAdminBlock)
        return imLog("cancelGroupAdmin:ViaGroupId:CancelGroupAdminBlock: block is nil !");
    changeAdmins(std::move(members), ViaGroupId, false, std::move(CancelGroupAdminBlock));
}

void NRIMGroupManager::requestJoinGroupViaGroupId(Text groupId, Text WithJoinReason,
    Text WithGroupNickName, bool NeedAgreeByAdmin, ErrorBlock RequestJoinGroupBlock)
{
    if (!RequestJoinGroupBlock)
        return imLog("requestJoinGroupViaGroupId:WithJoinReason:WithGroupNickName:"
                     "NeedAgreeByAdmin:RequestJoinGroupBlock: block is nil !");
    // The reason comes last, so a bad nickname hides an overlong reason. The nickname is required,
    // as it is dereferenced below; the reason may be missing.
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return JudgePara::judgeNickName(view(WithGroupNickName)); },
            [&] { return reasonState(WithJoinReason); } });
    if (state != 0)
        return RequestJoinGroupBlock(NRIMError(state));
    // The trimmed reason is a view into this method's own parameter and is valid only until the
    // method returns.
    hub()->sendRequestJoinGroupXmlWithGroupId(*groupId, trimmed(WithJoinReason), *WithGroupNickName,
        NeedAgreeByAdmin, std::move(RequestJoinGroupBlock));
}

void NRIMGroupManager::agreeJoinGroupViaGroupId(
    Text groupId, Text Requestor, ErrorBlock AgreeJoinGroupBlock)
{
    if (!AgreeJoinGroupBlock)
        return imLog("agreeJoinGroupViaGroupId:Requestor:AgreeJoinGroupBlock: block is nil !");
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return JudgePara::judgeUser(view(Requestor)); } });
    if (state != 0)
        return AgreeJoinGroupBlock(NRIMError(state));
    // Here the hub takes the group id first, unlike in the invitation calls above.
    hub()->sendAgreeJoinGroupXmlWithGroupId(*groupId, *Requestor, std::move(AgreeJoinGroupBlock));
}

void NRIMGroupManager::disagreeJoinGroupViaGroupId(
    Text groupId, Text Requestor, Text WithReason, ErrorBlock DisagreeJoinGroupBlock)
{
    if (!DisagreeJoinGroupBlock)
        return imLog("disagreeJoinGroupViaGroupId:Requestor:WithReason:DisagreeJoinGroupBlock: "
                     "block is nil !");
    // The reason is judged before the requestor: 51 units together with a bad user name give 85,
    // whereas the id still comes ahead of both.
    std::int32_t state = stateOf(false,
        { [&] { return JudgePara::judgeGroupId(view(groupId)); },
            [&] { return reasonState(WithReason); },
            [&] { return JudgePara::judgeUser(view(Requestor)); } });
    if (state != 0)
        return DisagreeJoinGroupBlock(NRIMError(state));
    hub()->sendDisagreeJoinGroupXmlWithGroupId(
        *groupId, *Requestor, trimmed(WithReason), std::move(DisagreeJoinGroupBlock));
}

// Events --------------------------------------------------------------------------------------

std::optional<NRIMError> NRIMGroupManager::moniterGroupChangeInfo(RoomBlock moniterGroup)
{
    // Stored before any check, so the receiver stays registered even when the answer is 18 or 57;
    // such an answer is no reason to register again. An empty callback replaces the earlier one
    // and thereby ends the reports.
    moniterGroup_ = std::move(moniterGroup);
    std::int32_t state = 0;
    // The member is tested because the parameter has been moved from. A missing callback comes
    // ahead of the network here, the reverse of stateOf, so an offline caller who clears the
    // receiver gets 4 and not 18.
    if (!moniterGroup_)
        state = NRIMErrorCode::kParaNil;
    else if (!NRIMNetwork::sharedInstance()->isReachable())
        state = 18;
    else if (!hub()->isLogined())
        state = 57;
    // Success is an empty optional, not an error with code 0, so callers test for presence and not
    // for isSuccess().
    if (state == 0)
        return std::nullopt;
    return NRIMError(state);
}

// An event without a receiver or without a group is dropped and not kept for a later registration.
// The receiver runs directly inside this call, on the hub's stack.
void NRIMGroupManager::groupDidChange(const std::shared_ptr<RoomInfoModel>& group) const
{
    // A copy: the receiver may register another one while it runs.
    if (RoomBlock receiver = moniterGroup_; receiver && group)
        receiver(group);
}
