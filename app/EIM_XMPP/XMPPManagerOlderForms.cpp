// The hub's older interface: each form checks what only it checks, hands the work to the facade
// operation of the same purpose and turns the facade's code into the older report (a text, or
// an older code). No request is built here, so both forms reach the server identically. Main
// thread only.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row of a code table: a facade code equal to `from` is reported to the older caller as `to`.
struct Mapping {
    std::int32_t from;
    std::int32_t to;
};

// The facade's error as the table's text, except where `texts` names its own.
using Texts = std::vector<std::pair<std::int32_t, std::string>>;

// Wraps a text callback as an error handler. The handler owns the callback and the texts, so it
// can run long after the calling form has returned. The first pair with a matching code wins.
NRIMCommon::ErrorBlock asText(XMPPManager::TextBlock block, Texts own = {})
{
    // A null callback stays null. Wrapping it would give a handler that looks set but has nothing
    // to call.
    if (!block)
        return nullptr;
    return [block = std::move(block), own = std::move(own)](NRIMError e) {
        for (const auto& [code, text] : own)
            if (code == e.code())
                return block(text);
        // Reached only when `own` has no entry for the code, so with the default empty list each
        // error is reported in the facade's own words.
        block(e.detailDescription());
    };
}

// The facade's code through `codes` (others pass unchanged). `offline`, the older code for no
// network or no login, is reported on the main queue as the older interface did.
NRIMCommon::ErrorBlock asCode(
    XMPPManager::CodeBlock block, std::int32_t offline, std::initializer_list<Mapping> codes)
{
    // The list's backing array lives only until the caller's full expression ends, while the
    // handler may run later, so the rows are copied into a vector it owns.
    std::vector<Mapping> table(codes);
    return [block = std::move(block), offline, table = std::move(table)](NRIMError e) {
        // Tested before the table, so a row for 18 or 57 would never be used; such a code can be
        // changed only through `offline`.
        if (e.code() == 18 || e.code() == 57) {
            // The block is copied into the queued task, which may run after this handler is gone.
            // Only this case is queued; other codes are reported on the spot, in the facade's own
            // call.
            foundation::DispatchQueue::main()->async([block, offline] { block(offline); });
            return;
        }
        // One pass with a return at the first match, so results are not mapped again. With the
        // rows 5 to 4 and 61 to 5, a 61 is reported as 5 and does not go on to 4.
        for (const Mapping& m : table)
            if (m.from == e.code())
                return block(m.to);
        block(e.code());
    };
}

// Takes a bool because the callbacks have different types. True means the callback is absent and
// has been logged; the caller must then return without starting the operation, as there is nobody
// to report to.
bool missing(bool present, const char* operation)
{
    if (!present)
        imLog(std::string(operation) + ": block is nil !");
    return !present;
}

// Strips the space and the control characters from tab to carriage return at both ends only. Bytes
// of multi-byte UTF-8 characters never match these, so no character is cut.
std::string trimmed(std::string_view text)
{
    auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    // An owned copy, so a caller may assign the result back to the string that `text` views.
    return std::string(text);
}

}  // namespace

// Login and connection state ------------------------------------------------------------------

std::shared_ptr<UserModel> XMPPManager::currentUser()
{
    // A new object on each call, so two callers never share one instance.
    return std::make_shared<UserModel>();
}

void XMPPManager::loginWithUserName(std::optional<std::string> userName,
    std::optional<std::string> password, VoidBlock loginblockSucessful, TextBlock loginFail)
{
    if (missing(static_cast<bool>(loginFail), "loginWithUserName"))
        return;
    // The facade reports 5 for either empty text; the older form names which one.
    std::string name = userName.value_or("");
    // Only spaces are removed, and only from this copy; the facade receives the name as typed. A
    // name of two spaces counts as empty here and picks the user name text, while "a b" with an
    // empty password picks the password text.
    std::erase(name, ' ');
    const char* emptyText = name.empty() ? "用户名不能为空" : "密码不能为空";
    // `userName` is moved away here, so the choice of `emptyText` has to come first.
    NRIMCommon::defaultManager()->loginWithUserName(std::move(userName), std::move(password),
        std::move(loginblockSucessful),
        asText(std::move(loginFail),
            { { 4, "空指针异常" }, { 5, emptyText }, { 54, "请先调用onCreateAppkey接口配置appkey" },
                { 56, "连接失败" }, { 58, "用户名或密码错误" }, { 64, "连接超时" } }));
}

void XMPPManager::repeatLoginblock(TextBlock repeatLogin, TextBlock contectSuccessful,
    TextBlock contectFail, TextBlock platformDeleteUser)
{
    // None of the four callbacks is required: an absent one reaches the facade as a null handler.
    // The success report also travels as an error object, with code 0 turned into its text.
    NRIMCommon::defaultManager()->repeatLoginblock(
        asText(std::move(repeatLogin), { { 66, "账号在其他设备重复登录" } }),
        asText(std::move(contectSuccessful), { { 0, "服务器连接成功" } }),
        asText(std::move(contectFail), { { 56, "服务器连接失败" } }),
        asText(std::move(platformDeleteUser), { { 67, "用户已被删除" } }));
}

void XMPPManager::goOffLine()
{
    // The older form also forgot that a connection was ever tried; that would make the
    // logout's own disconnect report a failed connection, so it is not repeated here.
    NRIMCommon::defaultManager()->goOffLine();
}

void XMPPManager::xmlAddChild(
    xmpp::XmlElement& parent, std::string_view field, std::string_view fieldValue)
{
    XmlMessage::xmlParent(parent, field, fieldValue);
}

void XMPPManager::returnOwernInfoModel(UserBlock block)
{
    // Kept rather than called: a later call replaces the block, and an empty one clears it.
    returnowerinfomodel_ = std::move(block);
}

void XMPPManager::returnUserInfoModel(UserBlock block)
{
    if (missing(static_cast<bool>(block), "returnUserInfoModel"))
        return;
    // Unlike the two neighbouring forms, which store their block, this one starts a request and
    // hands the block over with it.
    requestSelfInfo(std::move(block));
}

void XMPPManager::returnOtherUserinfoModel(UserBlock block)
{
    returnuserInfo_ = std::move(block);
}

// Account ---------------------------------------------------------------------------------------

namespace {

constexpr const char* kAccountIllegal = "注册的账号信息不合法";

// Shared by both registration forms. Five codes collapse into one account text; only 61, the
// nickname, keeps a text of its own. Built afresh each time because `asText` takes the list over.
Texts registrationTexts()
{
    return { { 4, kAccountIllegal }, { 5, kAccountIllegal }, { 26, kAccountIllegal },
        { 59, kAccountIllegal }, { 60, kAccountIllegal }, { 61, "注册的昵称不合法" } };
}

}  // namespace

void XMPPManager::registerWithUserName(std::optional<std::string> userName,
    std::optional<std::string> userPassword, std::optional<std::string> affirmPassword,
    std::optional<std::string> nikeName, std::optional<std::string> phoneNumber,
    VoidBlock registerSuccessful, TextBlock registerfail)
{
    if (missing(static_cast<bool>(registerfail), "registerWithUserName"))
        return;
    // Has to run before the passwords are moved. The optionals are compared whole: two absent
    // values count as equal and go on to the facade, while an absent one and an empty text differ
    // and are reported as a mismatch.
    if (affirmPassword != userPassword)
        return registerfail("确认密码与密码不符合");
    NRIMCommon::defaultManager()->registerWithUserName(std::move(userName), std::move(userPassword),
        std::move(nikeName), std::move(phoneNumber), std::move(registerSuccessful),
        asText(std::move(registerfail), registrationTexts()));
}

void XMPPManager::registerWithNoPhoneUserName(std::optional<std::string> userName,
    std::optional<std::string> userPassword, std::optional<std::string> affirmPassword,
    std::optional<std::string> nikeName, VoidBlock registerSuccessful, TextBlock registerfail)
{
    if (missing(static_cast<bool>(registerfail), "registerWithNoPhoneUserName"))
        return;
    if (affirmPassword != userPassword)
        return registerfail("确认密码与密码不符合");
    NRIMCommon::defaultManager()->registerNoPhoneWithUserName(std::move(userName),
        std::move(userPassword), std::move(nikeName), std::move(registerSuccessful),
        asText(std::move(registerfail), registrationTexts()));
}

void XMPPManager::sendVerificationcode(
    std::optional<std::string> code, VoidBlock registercode, TextBlock registerfail)
{
    if (missing(static_cast<bool>(registerfail), "sendVerificationcode"))
        return;
    NRIMCommon::defaultManager()->sendCaptcha(
        std::move(code), std::move(registercode), asText(std::move(registerfail)));
}

void XMPPManager::alterNickname(std::optional<std::string> nickname, CodeBlock alternickblock)
{
    if (missing(static_cast<bool>(alternickblock), "alterNickname"))
        return;
    // An absent nickname stays absent, while one made only of blanks becomes an empty text; the
    // facade judges both.
    if (nickname)
        nickname = trimmed(*nickname);
    // Offline becomes 3, 4 and 5 both become 4, and 61 becomes 5. An older 5 therefore does not
    // mean the facade's 5.
    NRIMCommon::defaultManager()->alterNickname(std::move(nickname),
        asCode(std::move(alternickblock), 3, { { 4, 4 }, { 5, 4 }, { 61, 5 } }));
}

void XMPPManager::alterPhonenumber(
    std::optional<std::string> phoneNumber, CodeBlock alterphoneblock)
{
    if (missing(static_cast<bool>(alterphoneblock), "alterPhonenumber"))
        return;
    // The older numbers differ between forms: offline is 7 here but 3 for the nickname, so a table
    // cannot be reused for another operation.
    NRIMCommon::defaultManager()->alterPhonenumber(std::move(phoneNumber),
        asCode(std::move(alterphoneblock), 7, { { 4, 8 }, { 5, 8 }, { 60, 9 } }));
}

void XMPPManager::alterPhoneByCaptcha(std::optional<std::string> captcha, CodeBlock alterphoneblock)
{
    if (missing(static_cast<bool>(alterphoneblock), "alterPhoneByCaptcha"))
        return;
    NRIMCommon::defaultManager()->alterPhoneByCaptcha(std::move(captcha),
        asCode(std::move(alterphoneblock), 3, { { 4, 4 }, { 5, 4 }, { 62, 5 }, { 74, 2 } }));
}

void XMPPManager::alterPasswordOldPassword(std::optional<std::string> oldPassword,
    std::optional<std::string> newPassword, CodeBlock alterPasswordBlock)
{
    if (missing(static_cast<bool>(alterPasswordBlock), "alterPasswordOldPassword"))
        return;
    NRIMCommon::defaultManager()->alterOldPassword(std::move(oldPassword), std::move(newPassword),
        asCode(std::move(alterPasswordBlock), 2, { { 59, 43 } }));
}

bool XMPPManager::isRestrict(std::string_view text)
{
    return SymbolMatch::isRestrict(text);
}

bool XMPPManager::isRestrictlength(std::string_view text)
{
    // Judged without surrounding blanks, so " ab " counts as "ab"; `isRestrict` above gets its
    // text untouched.
    return SymbolMatch::isRestrictlength(trimmed(text));
}

std::int32_t XMPPManager::judgeUser(std::optional<std::string_view> text)
{
    // `text` may be absent. It is dereferenced below only after the code has proved to be
    // `kUserNameIllegal`, so the order of that condition matters, and it relies on an absent text
    // getting another code.
    std::int32_t code = JudgePara::judgeUser(text);
    // 26 covers both a wrong length and a wrong character; the older check told them apart.
    if (code == NRIMErrorCode::kUserNameIllegal && SymbolMatch::isRestrictlength(*text))
        return NRIMErrorCode::kParaInvalid;
    return code;
}

// Friends -------------------------------------------------------------------------------------

void XMPPManager::XMPPAddFriendSubscribe(
    std::optional<std::string> userName, VoidBlock addSucess, TextBlock addFail)
{
    if (missing(static_cast<bool>(addFail), "XMPPAddFriendSubscribe"))
        return;
    // The four friend operations pass no texts of their own, so their failures carry the facade's
    // descriptions.
    NRIMRoster::defaultManager()->addFriend(
        std::move(userName), std::move(addSucess), asText(std::move(addFail)));
}

void XMPPManager::removeFriend(
    std::optional<std::string> userName, VoidBlock deleteSucess, TextBlock deletefail)
{
    if (missing(static_cast<bool>(deletefail), "removeFriend"))
        return;
    NRIMRoster::defaultManager()->removeFriend(
        std::move(userName), std::move(deleteSucess), asText(std::move(deletefail)));
}

void XMPPManager::acceptPresenceSubscriptionRequestFrom(
    std::optional<std::string> userName, VoidBlock addSucess, TextBlock addFail)
{
    if (missing(static_cast<bool>(addFail), "acceptPresenceSubscriptionRequestFrom"))
        return;
    NRIMRoster::defaultManager()->acceptAddFriendRequestFromUsername(
        std::move(userName), std::move(addSucess), asText(std::move(addFail)));
}

void XMPPManager::rejectPresenceSubscriptionRequestFrom(
    std::optional<std::string> userName, VoidBlock rejectSucess, TextBlock rejectfail)
{
    if (missing(static_cast<bool>(rejectfail), "rejectPresenceSubscriptionRequestFrom"))
        return;
    NRIMRoster::defaultManager()->rejectFriendRequestFrom(
        std::move(userName), std::move(rejectSucess), asText(std::move(rejectfail)));
}

void XMPPManager::setUserSilent(
    std::optional<std::string> userName, bool to, CodeBlock setUserSilentBlock)
{
    if (missing(static_cast<bool>(setUserSilentBlock), "setUserSilent"))
        return;
    // With an empty table only 18 and 57 change, both to 2; every other code passes as it is.
    NRIMRoster::defaultManager()->setUserName(
        std::move(userName), to, asCode(std::move(setUserSilentBlock), 2, {}));
}

void XMPPManager::userSilentList(SilentListBlock block)
{
    if (missing(static_cast<bool>(block), "userSilentList"))
        return;
    // Both outcomes share one block, so each handler holds a copy. Success gives 0 with the names,
    // possibly none; failure gives a code with no list at all, for example 2 and `nullopt` when
    // offline. An empty list is thus distinct from a failed request.
    NRIMRoster::defaultManager()->requestRosterSilentListSuccess(
        [block](std::vector<std::string> names) { block(0, std::move(names)); },
        asCode([block](std::int32_t code) { block(code, std::nullopt); }, 2, {}));
}

void XMPPManager::returnPresenceFromUser(FriendRequestBlock block)
{
    returnPresenceFromUser_ = std::move(block);
}

void XMPPManager::returnPresenceFromUserListern(FriendRequestBlock block)
{
    // Fills the same slot as `returnPresenceFromUser`, so whichever form is called last decides
    // who is told.
    returnPresenceFromUser(std::move(block));
}

void XMPPManager::rosterDidEndPopulating(RosterBlock block)
{
    rosterDidEndPopulating_ = std::move(block);
}
