// The fixed table of IM result codes and their texts.
#include "app/EIM_XMPP/NRIMError.h"

#include <algorithm>
#include <iterator>

namespace {

// Sorted by code; looked up by binary search.
constexpr NRIMError::Row kRows[] = {
    { 0, "NRIMErrorCodeSucess", "成功" },
    { 1, "NRIMErrorCodeFileWrong", "文件错误" },
    { 2, "NRIMErrorCodeDisConnected", "未连网" },
    { 3, "NRIMErrorCodeSendnilTextMessage", "发送文本时空指针" },
    { 4, "NRIMErrorCodeParaNil", "参数为nil" },
    { 5, "NRIMErrorCodeParaNull", "参数为null" },
    { 6, "NRIMErrorCodeFilerSendFail", "发送文件失败" },
    { 7, "NRIMErrorCodeGroupIdIllegal", "群组id不合法" },
    { 8, "NRIMErrorCodeModelIsNil", "传入的model为nil" },
    { 9, "NRIMErrorCodeGroupIllegal", "传入的群组名称为空或不合法" },
    { 10, "NRIMErrorCodeToIsIllegal", "传入的对方用户名为空或不合法" },
    { 11, "NRIMErrorCodeUsernameIllegal", "获取本地自己的用户名失败" },
    { 12, "NRIMErrorCodeLimitIllegal", "查询条数不大于0" },
    { 13, "NRIMErrorCodeLocationModelIsNil", "传入的Location的信息为nil或为空" },
    { 14, "NRIMErrorCodeLocationFail", "传入的Location的经纬度不符合规则" },
    { 15, "NRIMErrorCodeLocationImageNotExist", "传入的LocationImage图片不存在或为空" },
    { 16, "NRIMErrorCodeUserNameIsNil", "" },
    { 17, "NRIMErrorCodeImageTypeNotMatch", "图片格式不支持" },
    { 18, "NRIMErrorCodeNoNetwork", "当前网络不可用,请检查网络设置" },
    { 19, "NRIMErrorCodeCannotLinkToServer", "无法连接服务器" },
    { 20, "NRIMErrorCodeMessageIdIllegal", "" },
    { 21, "NRIMErrorCodeGuidIllegal", "消息guid参数不合法" },
    { 22, "NRIMErrorCodeFailSizefail", "文件大小错误" },
    { 23, "NRIMErrorCodeFailTypeNotMatch", "文件格式不支持" },
    { 24, "NRIMErrorCodeFailNotExist", "不存在" },
    { 25, "NRIMErrorCodeShortMsgWrongLength", "短消息长度不符合要求" },
    { 26, "NRIMErrorCodeUserNameIllegal", "用户名不合法" },
    { 27, "NRIMErrorCodeParaInvalid", "无效参数" },
    { 28, "NRIMErrorCodeModifyGroupNameFail", "群名称修改失败" },
    { 29, "NRIMErrorCodeGroupNameillegal", "群名称不合法" },
    { 30, "NRIMErrorCodeGroupPersonCount", "" },
    { 31, "NRIMErrorCodeCreateGroupFail", "创建失败" },
    { 32, "NRIMErrorCodeAddGroupMemberFail", "拉好友入群失败" },
    { 33, "NRIMErrorCodeAcceptIntoGroupFail", "接受好友邀请入群失败" },
    { 34, "NRIMErrorCodeRefuseIntoGroupFail", "拒绝入群失败" },
    { 35, "NRIMErrorCodeHandoverGroupMasterFail", "移交群主失败" },
    { 36, "NRIMErrorCodeDestroyGroupFail", "解散群失败" },
    { 37, "NRIMErrorCodeExitGroupFail", "退群失败" },
    { 38, "NRIMErrorCodeRemoveGroupMemberFail", "删除群成员失败" },
    { 39, "NRIMErrorCodeRequestGroupMemberFail", "获取群成员失败" },
    { 40, "NRIMErrorCodeRequestGroupListFail", "获取群列表失败" },
    { 41, "NRIMErrorCodeRequestGroupDetailFail", "获取群详情失败" },
    { 42, "NRIMErrorCodeRequestGroupMasterFail", "获取群主失败" },
    { 45, "NRIMErrorCodeHandOverSelf", "群主移交，不能移交给自己" },
    { 46, "NRIMErrorCodeCardTitleIllegal", "" },
    { 47, "NRIMErrorCodeCardWebsiteIllegal", "" },
    { 48, "NRIMErrorCodeBccIllegal", "Bcc信息非法" },
    { 50, "NRIMErrorCodeAlterPasswordFail", "修改密码失败" },
    { 51, "NRIMErrorCodeGetPasswordFail", "获取密码失败" },
    { 52, "NRIMErrorCodeSetUserSilentFail", "设置好友的静默失败" },
    { 53, "NRIMErrorCodeRequestRosterSilentListFail", "获取好友的静默列表失败" },
    { 54, "NRIMErrorCodeLoginNoAppkey", "未调用oncreateappkey接口" },
    { 55, "NRIMErrorCodeConnectServerSuccess", "连接服务器成功" },
    { 56, "NRIMErrorCodeConnectServerFail", "连接服务器失败" },
    { 57, "NRIMErrorCodeNotLogin", "未登录" },
    { 58, "NRIMErrorCodeUserOrPasswordWrong", "用户名或密码错误" },
    { 59, "NRIMErrorCodePasswordIllegal", "密码不合法" },
    { 60, "NRIMErrorCodePhoneNumIllegal", "手机号码不合法" },
    { 61, "NRIMErrorCodeNicknameIllegal", "昵称不合法" },
    { 62, "NRIMErrorCodeCaptchaIllegal", "验证码不合法" },
    { 63, "NRIMErrorCodeAlterPhoneFail", "修改手机号码失败" },
    { 64, "NRIMErrorCodeLoginTimeout", "登录超时" },
    { 65, "NRIMErrorCodeBlockTimeout", "回调超时" },
    { 66, "NRIMErrorCodeRepeatLogin", "重复登陆，其他端登陆" },
    { 67, "NRIMErrorCodeDeletedByServer", "被平台删除账户" },
    { 68, "NRIMErrorCodeRegisterUserExist", "注册的用户已存在" },
    { 69, "NRIMErrorCodeRegisterPhoneExist", "注册的手机号码已经存在" },
    { 70, "NRIMErrorCodeAlterPhoneExist", "修改的手机号码已经存在" },
    { 71, "NRIMErrorCodeRegisterCaptchaWrong", "注册的验证码错误" },
    { 73, "NRIMErrorCodeRegisterNoPhoneNumer",
        "注册发送验证码时没有可用手机号，未调用带手机号注册接口" },
    { 74, "NRIMErrorCodeNoPhoneAvailable", "没有可用的手机号码" },
    { 75, "NRIMErrorCodeAddSelfBeFriend", "不能加自己为好友" },
    { 76, "NRIMErrorCodeDeleteSelfOfFriend", "不能删除自己" },
    { 77, "NRIMErrorCodeFriendNotInRoster", "用户不在好友列表中" },
    { 78, "NRIMErrorCodeFriendRemoveFail", "删除好友失败" },
    { 79, "NRIMErrorCodeAcceptSelfOfFriend", "不能接受自己为好友" },
    { 80, "NRIMErrorCodeRejectSelfOfFriend", "不能拒绝添加自己为好友" },
    { 81, "NRIMErrorCodeSearchUserFail", "搜索好友失败" },
    { 83, "NRIMErrorCodeChatTypeNotMatch", "聊天类型不匹配" },
    { 84, "NRIMErrorCodeFileTypeNotMatch", "文件类型不匹配" },
    { 85, "NRIMErrorCodeContentLengthExceedLimit", "内容长度超过限制" },
    { 86, "NRIMErrorCodeLogLeverError", "打印日志等级错误" },
    { 87, "NRIMErrorCodeRequestGroupNameFail", "获取群名称失败" },
    { 88, "NRIMErrorCodeJoinGroupRequestHasBeenApproved", "申请入群请求已被他人处理，结果为同意" },
    { 89, "NRIMErrorCodeJoinGroupRequestHasBeenRefused", "申请入群请求已被他人处理，结果为拒绝" },
    { 500, "NRIMErrorCodeInternalError", "服务器内部错误" },
    { 1001, "NRIMErrorCodeNotInGroup", "不是该群成员" },
    { 1002, "NRIMErrorCodeNotGroupOwner", "不是该群群主" },
    { 1003, "NRIMErrorCodeGroupNotExist", "该群不存在" },
    { 1004, "NRIMErrorCodeGroupMemberExceedLimit", "群成员数量超过限制" },
    { 1005, "NRIMErrorCodeGroupNameExceedLimit", "群名称长度超过限制" },
    { 1006, "NRIMErrorCodeNoDestinations", "操作成员为空" },
    { 1007, "NRIMErrorCodeAlreadyInGroup", "成员已在群中" },
    { 1008, "NRIMErrorCodeActorAuthFail", "操作者不合法" },
    { 1009, "NRIMErrorCodeGroupOwnerExit", "禁止群主直接退群" },
    { 1010, "NRIMErrorCodeInvitationNotFound", "受邀者不存在" },
    { 1011, "NRIMErrorCodeInvitationIsOverdue", "邀请已过期" },
    { 1012, "NRIMErrorCodeHandoverGroupOwnerToSelf", "禁止转移群主权利给自己" },
    { 1013, "NRIMErrorCodeSilentSetIllegal", "群静默操作非法" },
    { 1014, "NRIMErrorCodeSilentStateIllegal", "群静默状态非法" },
    { 1016, "NRIMErrorCodeActorUnregister", "操作者未注册" },
    { 1017, "NRIMErrorCodeUserUnregister", "用户未注册" },
    { 1018, "NRIMErrorCodeJoinGroupRequestHasBeenProcessed", "申请入群请求已经被他人处理" },
    { 1019, "NRIMErrorCodeGroupOwnerCannotBeSetAdmin", "群管理员不能为群主" },
    { 1020, "NRIMErrorCodeActorNotGroupOwnerOrAdmin", "操作者不是群主或管理员" },
    { 1021, "NRIMErrorCodeJoinReasonLengthExceedLimit", "申请入群原因超出字数限制" },
    { 1022, "NRIMErrorCodeRefuseReasonLengthExceedLimit", "拒绝入群原因超出字数" },
    { 1023, "NRIMErrorCodeNeverJoiningGroup", "对方从未申请加入群" },
    { 1024, "NRIMErrorCodeNotGroupAdmin", "不是管理员" },
    { 1025, "NRIMErrorCodeAdminCannotKickGroupOwner", "管理员不可以踢群主出群" },
    { 1026, "NRIMErrorCodeAdminCannotKickOtherAdmin", "管理员不可以踢其他管理员出群" },
    { 1027, "NRIMErrorCodeAdminAlready", "对方已经是管理员" },
    { -1, "NRIMErrorCodeFailUnKnow", "未知错误" },
};
// The last row is the default one and stays out of the searched range: its code, -1, follows 1027
// and would break the ascending order that the binary search needs. A new code belongs at its
// sorted place above that row. A row added below it would become the default itself, and the -1
// row would then sit out of order inside the searched range.
constexpr std::size_t kKnownRows = std::size(kRows) - 1;

}  // namespace

// The error keeps the caller's code even when the table has no row for it; only the texts fall
// back to the default row. NRIMError(43), for instance, answers 43 from code() and carries the
// texts of the -1 row, so a receiver that wants to recognise unknown codes can't do it by
// comparing code() with -1.
NRIMError::NRIMError(std::int32_t code)
    : code_(code)
{
    // Holding a reference is enough, because the rows are constants that live as long as the
    // process. The texts are then copied into the error's own strings, so its setters change this
    // one error and leave the table as it is.
    const Row& row = rowForCode(code);
    codeDescription_ = row.codeDescription;
    detailDescription_ = row.detailDescription;
}

// Hands out the rows in place, without a copy. The count includes the default row, so a caller
// that walks the whole table meets -1 after 1027 and must not run a binary search over the full
// length.
const NRIMError::Row* NRIMError::table(std::size_t* count)
{
    // The count is optional: a null pointer skips it and the rows are still returned. Without it
    // the caller has no length to stop at.
    if (count)
        *count = std::size(kRows);
    return kRows;
}

// Every code gets a row, so callers need no test for a miss. The result is either the row with
// exactly this code or the default row, whose own code then differs from the one asked for unless
// that was -1.
const NRIMError::Row& NRIMError::rowForCode(std::int32_t code)
{
    // This is the address of the default row, used here only as the end of the known ones.
    const Row* end = kRows + kKnownRows;
    // Finds the first known row whose code is not less than the wanted one, which need not be an
    // exact match: 45 stops at row 45, but so do 43 and 44, since the table jumps from 42 to 45.
    const Row* it = std::lower_bound(
        kRows, end, code, [](const Row& row, std::int32_t c) { return row.code < c; });
    // Both tests are needed. For 2000 the search runs to the end, as every known code is smaller;
    // for 44 it stops at row 45, where the codes differ; for -5 it stops at the very first row,
    // code 0, which must not be taken for success.
    if (it != end && it->code == code)
        return *it;
    // A request for -1 also ends here: the search stops at code 0, the codes differ, and the
    // default row happens to be the one with code -1, so it needs no case of its own.
    return kRows[kKnownRows];
}
