// The common facade: argument checks in their fixed order, then the hub. Main thread only.
#include "app/EIM_XMPP/NRIMCommon.h"

#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>

namespace {

// Turns account calls such as login, registration and phone, nickname and password changes into
// requests to the hub, and passes the hub's answers back through the caller's callbacks. Checks
// mostly run as a chain over one state code, so the first failure decides what is reported.
// onCreateAppkey has to come before login and registration, which otherwise end with 54. Login
// leaves the credentials in NRIMPersonal, where the network callback finds the name to log in
// again. The two-step operations keep their phone number in a field between the steps:
// registerWithUserName then sendCaptcha, alterPhonenumber then alterPhoneByCaptcha.
std::shared_ptr<NRIMCommon>& holder()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* instance = new std::shared_ptr<NRIMCommon>();
    return *instance;
}

// Atomic, so imLog may read the switch from another thread while setLogLever changes it.
std::atomic<bool> logOn { false };

// Gives 0 or 18, so the result can serve directly as the starting state of a check chain.
std::int32_t reachability()
{
    return NRIMNetwork::sharedInstance()->isReachable() ? 0 : 18;
}

}  // namespace

void imLog(std::string_view line)
{
    if (logOn.load())
        foundation::logDebug("IM", line);
}

// Created on first use. After releaseDefaultManager the next call builds a fresh instance, with
// empty callback slots and toLogin false.
std::shared_ptr<NRIMCommon> NRIMCommon::defaultManager()
{
    auto& h = holder();
    // Plain new, because the constructor is private and std::make_shared could not reach it.
    if (!h)
        h = std::shared_ptr<NRIMCommon>(new NRIMCommon());
    return h;
}

void NRIMCommon::releaseDefaultManager()
{
    // The delegate is taken off the network watch while its pointer is still valid; only then is
    // the reference dropped. Callers that still hold a shared_ptr keep the object alive past this
    // point.
    if (auto& h = holder())
        NRIMNetwork::sharedInstance()->removeDelegate(h.get());
    holder().reset();
}

// Goes through imLog, so a missing callback leaves no trace while the log switch is off.
void NRIMCommon::logMissingBlock(const char* operation)
{
    imLog(std::string(operation) + "\nnil Exception: block is nil !");
}

void NRIMCommon::onCreateAppkey(std::string_view key)
{
    XMPPManager::defaultManager()->onCreateAppkey(key);
    // The "#" is part of the stored value: key "demo" becomes "#demo", and user "ann" is then
    // identified as "ann#demo" where name and appkey are joined. The hub gets the key without it.
    NRIMPersonal::shareInstance()->appkey = "#" + std::string(key);
}

void NRIMCommon::loginWithUserName(std::optional<std::string> userName,
    std::optional<std::string> password, VoidBlock loginblockSucess, ErrorBlock loginFail)
{
    // Both slots are replaced before any check, so even a call that fails at once discards the
    // callbacks of the previous login. loginFail is copied, not moved, because the checks below
    // still call it.
    loginsuccess = std::move(loginblockSucess);
    loginfail = loginFail;
    if (!loginFail)
        return logMissingBlock("loginWithUserName");
    if (!userName || !password || !loginsuccess)
        return loginFail(NRIMError(4));
    // Removes spaces anywhere, not just at the ends: " an n " becomes "ann", and a name of spaces
    // alone becomes empty and reports 5. The password is left as typed.
    std::erase(*userName, ' ');
    if (userName->empty() || password->empty())
        return loginFail(NRIMError(5));
    // Stored ahead of the appkey and network checks, so the credentials stay in place after 54,
    // and after 18 a later networkBeganActive can use them.
    auto personal = NRIMPersonal::shareInstance();
    personal->userName = *userName;
    personal->userPassword = *password;
    if (personal->appkey.empty())
        return loginFail(NRIMError(54));
    if (reachability() != 0)
        loginFail(NRIMError(18));  // goes on: the network watch logs in when it returns
    auto network = NRIMNetwork::sharedInstance();
    // shared_from_this needs an object already owned by a shared_ptr, which defaultManager
    // guarantees as the only creator.
    network->addDelegate(shared_from_this());
    // Arms networkBeganActive. Without it a login begun offline would not be tried again when the
    // network returns.
    toLogin = true;
    auto hub = XMPPManager::defaultManager();
    hub->setLoginTimer();
    hub->loginConnectWithAppkey(personal->appid(), personal->userName);
}

void NRIMCommon::repeatLoginblock(ErrorBlock repeatLogin, ErrorBlock contectSuccess,
    ErrorBlock contectFail, ErrorBlock deleteUser)
{
    repetlogin = std::move(repeatLogin);
    servercontect = std::move(contectSuccess);
    servercontectfail = std::move(contectFail);
    platformDeleteUser = std::move(deleteUser);
    // One callback is enough to go on. With all four null the slots have already been cleared, and
    // the call is merely logged.
    if (!repetlogin && !servercontect && !servercontectfail && !platformDeleteUser)
        return logMissingBlock("repeatLoginblock");
    if (reachability() == 0)
        return;
    // When offline, each slot that is set hears 18 immediately, so one call can produce up to four
    // reports.
    for (const ErrorBlock* block :
        { &repetlogin, &servercontect, &servercontectfail, &platformDeleteUser })
        if (*block)
            (*block)(NRIMError(18));
}

// Clearing toLogin makes networkBeganActive return early, so a returning network does not undo the
// user's choice to go offline.
void NRIMCommon::goOffLine()
{
    XMPPManager::defaultManager()->offLine();
    toLogin = false;
    NRIMNetwork::sharedInstance()->removeDelegate(this);
}

// Logs in again with the stored name, but only between a login and the next goOffLine. Unlike
// loginWithUserName it sets no login timer and leaves the callback slots as they are.
void NRIMCommon::networkBeganActive()
{
    if (!toLogin)
        return;
    auto personal = NRIMPersonal::shareInstance();
    XMPPManager::defaultManager()->loginConnectWithAppkey(personal->appid(), personal->userName);
}

void NRIMCommon::alterNickname(std::optional<std::string> nickname, ErrorBlock alternickblock)
{
    if (!alternickblock)
        return logMissingBlock("alterNickname");
    auto hub = XMPPManager::defaultManager();
    std::int32_t state = reachability();
    if (state == 0 && !hub->isLogined())
        state = 57;
    // Runs only when online and logged in. The dereference of nickname further down relies on a
    // non-zero code for an absent one.
    if (state == 0)
        state = JudgePara::judgeNickName(nickname);
    if (state != 0)
        return alternickblock(NRIMError(state));
    // The callback is moved into the reply handler, so no failure may be reported through
    // alternickblock after this point. A null reply means no answer came and gives 65; an answer
    // with a non-zero state gives 61.
    hub->sendIQ(XmlMessage::createAlterNicknameXmlWithNickname(*nickname),
        [block = std::move(alternickblock)](const xmpp::XmlElement* reply) {
            if (!reply)
                return block(NRIMError(65));
            block(NRIMError(XMPPManager::getOperationStateFromIQ(*reply) == 0 ? 0 : 61));
        });
}

// Registration --------------------------------------------------------------------------------

namespace {

// The checks both registrations share, after the missing and absent arguments: 5, 26, 59,
// 60 (with a phone number), 61; 0 when all pass.
std::int32_t registrationState(const std::string& userName, const std::string& password,
    const std::string& nickName, const std::string* phone)
{
    // A null phone means registration without one and skips both phone checks; a phone that is
    // present but empty counts as an empty argument.
    if (userName.empty() || password.empty() || (phone && phone->empty()))
        return 5;
    if (!SymbolMatch::SymbolIsMatch(userName, ImPatterns::kUserName))
        return 26;
    // Chinese characters and a failed pattern share one code, so the caller cannot tell which rule
    // the password broke.
    if (SymbolMatch::SymbolContainsChinese(password)
        || !SymbolMatch::SymbolIsMatch(password, ImPatterns::kPassword))
        return 59;
    if (phone && !SymbolMatch::SymbolIsMatch(*phone, ImPatterns::kMobile))
        return 60;
    // An empty nickname is allowed here, since the callers put the user name in its place.
    if (!nickName.empty() && SymbolMatch::isIllegalForNickname(nickName))
        return 61;
    return 0;
}

}  // namespace

void NRIMCommon::registerWithUserName(std::optional<std::string> userName,
    std::optional<std::string> userPassword, std::optional<std::string> nickName,
    std::optional<std::string> phoneNumber, VoidBlock registerSuccess, ErrorBlock registerfail)
{
    if (!registerfail)
        return logMissingBlock("registerWithUserName");
    std::int32_t state = reachability();
    // Each check runs only while state is 0. Offline with no user name therefore reports 18, not
    // 4, and the optionals are dereferenced later only once this line has shown that they hold
    // values.
    if (state == 0 && (!userName || !userPassword || !phoneNumber || !registerSuccess))
        state = 4;
    auto personal = NRIMPersonal::shareInstance();
    if (state == 0 && personal->appkey.empty())
        state = 54;
    if (state == 0)
        state = registrationState(*userName, *userPassword, nickName.value_or(""), &*phoneNumber);
    if (state != 0)
        return registerfail(NRIMError(state));
    // The shared identity is overwritten only after all local checks pass, but before the server
    // answers, so a refused registration still leaves these values behind.
    personal->userName = *userName;
    personal->userPassword = *userPassword;
    // An absent and an empty nickname are treated alike: user "ann" without a nickname is
    // registered as "ann".
    personal->nickName = nickName.value_or("").empty() ? *userName : *nickName;
    personal->phoneNumber = *phoneNumber;
    // Set before the answer arrives; sendCaptcha reports 73 while this is empty.
    phoneToRegister = *phoneNumber;
    // The flag is true for a registration with phone and false in registerNoPhoneWithUserName. The
    // single result code picks exactly one of the two callbacks.
    XMPPManager::defaultManager()->registerConnectWithAppkey(personal->appid(), *userName, true,
        [success = std::move(registerSuccess), fail = std::move(registerfail)](
            std::int32_t code) { code == 0 ? success() : fail(NRIMError(code)); });
}

void NRIMCommon::registerNoPhoneWithUserName(std::optional<std::string> userName,
    std::optional<std::string> userPassword, std::optional<std::string> nickName,
    VoidBlock registerSuccess, ErrorBlock registerfail)
{
    if (!registerfail)
        return logMissingBlock("registerNoPhoneWithUserName");
    std::int32_t state = reachability();
    if (state == 0 && (!userName || !userPassword || !registerSuccess))
        state = 4;
    auto personal = NRIMPersonal::shareInstance();
    if (state == 0 && personal->appkey.empty())
        state = 54;
    // The null phone leaves 60 out of the possible results; the other checks match those of a
    // registration with phone.
    if (state == 0)
        state = registrationState(*userName, *userPassword, nickName.value_or(""), nullptr);
    if (state != 0)
        return registerfail(NRIMError(state));
    personal->userName = *userName;
    personal->userPassword = *userPassword;
    personal->nickName = nickName.value_or("").empty() ? *userName : *nickName;
    // Drops a number left by an earlier registration, so it is not taken for this account's.
    personal->phoneNumber.clear();
    XMPPManager::defaultManager()->registerConnectWithAppkey(personal->appid(), *userName, false,
        [success = std::move(registerSuccess), fail = std::move(registerfail)](
            std::int32_t code) { code == 0 ? success() : fail(NRIMError(code)); });
}

void NRIMCommon::sendCaptcha(
    std::optional<std::string> captcha, VoidBlock registersuccess, ErrorBlock registerfail)
{
    if (!registerfail)
        return logMissingBlock("sendCaptcha");
    std::int32_t state = reachability();
    if (state == 0 && (!captcha || !registersuccess))
        state = 4;
    if (state == 0 && captcha->empty())
        state = 5;
    if (state == 0 && NRIMPersonal::shareInstance()->appkey.empty())
        state = 54;
    // The code only makes sense after registerWithUserName has noted a number, so without one
    // nothing is sent.
    if (state == 0 && phoneToRegister.empty())
        state = 73;
    if (state != 0)
        return registerfail(NRIMError(state));
    // A weak reference, so a pending answer does not keep the facade alive. If the facade is gone
    // by then, the caller still gets the result and only the clearing is skipped.
    std::weak_ptr<NRIMCommon> weak = weak_from_this();
    XMPPManager::defaultManager()->sendRegisterCaptchaXmlWithCaptcha(*captcha,
        [weak, success = std::move(registersuccess), fail = std::move(registerfail)](
            std::int32_t code) {
            if (code != 0)
                return fail(NRIMError(code));
            // Cleared before success() runs, so a new phone registration started inside that
            // callback keeps its number. A refused code returns earlier and leaves the number for
            // another try.
            if (auto self = weak.lock())
                self->phoneToRegister.clear();
            success();
        });
}

// Phone change --------------------------------------------------------------------------------

void NRIMCommon::alterPhonenumber(
    std::optional<std::string> phoneNumber, ErrorBlock alterphoneblock)
{
    if (!alterphoneblock)
        return logMissingBlock("alterPhonenumber");
    auto hub = XMPPManager::defaultManager();
    std::int32_t state = reachability();
    if (state == 0 && !hub->isLogined())
        state = 57;
    if (state == 0 && !phoneNumber)
        state = 4;
    if (state == 0 && phoneNumber->empty())
        state = 5;
    if (state == 0 && !SymbolMatch::SymbolIsMatch(*phoneNumber, ImPatterns::kMobile))
        state = 60;
    if (state != 0)
        return alterphoneblock(NRIMError(state));
    // Success of this first step is reported as 72 rather than 0, because the phone number is not
    // changed until alterPhoneByCaptcha succeeds.
    hub->sendIQ(XmlMessage::createAlterPhoneNumXmlWithNumber(*phoneNumber),
        [block = std::move(alterphoneblock)](const xmpp::XmlElement* reply) {
            if (!reply)
                return block(NRIMError(65));
            // 72: the number is free and a code is on its way; the second step follows.
            block(NRIMError(XMPPManager::getOperationStateFromIQ(*reply) == 0 ? 72 : 70));
        });
    // The second step sends the number asked for last, whatever the answer to it.
    phoneTochange = *phoneNumber;
}

void NRIMCommon::alterPhoneByCaptcha(std::optional<std::string> captcha, ErrorBlock alterphoneblock)
{
    if (!alterphoneblock)
        return logMissingBlock("alterPhoneByCaptcha");
    auto hub = XMPPManager::defaultManager();
    std::int32_t state = reachability();
    if (state == 0 && !hub->isLogined())
        state = 57;
    if (state == 0 && !captcha)
        state = 4;
    if (state == 0 && captcha->empty())
        state = 5;
    if (state == 0 && !SymbolMatch::SymbolIsMatch(*captcha, ImPatterns::kCaptcha))
        state = 62;
    // Checked last: a well-formed code from a logged-in user still gives 74 when no first step has
    // left a number.
    if (state == 0 && phoneTochange.empty())
        state = 74;
    if (state != 0)
        return alterphoneblock(NRIMError(state));
    std::weak_ptr<NRIMCommon> weak = weak_from_this();
    // The request carries the number along with the code, taken from phoneTochange at the moment
    // of the call.
    hub->sendIQ(XmlMessage::createCaptchaXmlWithCaptcha(*captcha, phoneTochange),
        [weak, block = std::move(alterphoneblock)](const xmpp::XmlElement* reply) {
            if (!reply)
                return block(NRIMError(65));
            // After a refusal or a missing answer phoneTochange stays set, so the user can enter
            // the code again without repeating the first step.
            if (XMPPManager::getOperationStateFromIQ(*reply) != 0)
                return block(NRIMError(63));
            if (auto self = weak.lock())
                self->phoneTochange.clear();
            block(NRIMError(0));
        });
}

void NRIMCommon::getVersionNumWithAppkey(std::string_view appkey)
{
    std::weak_ptr<NRIMCommon> weak = weak_from_this();
    XMPPManager::defaultManager()->getVersionNumWithAppkey(
        std::string(appkey), [weak](std::int64_t version) {
            // The slot is read when the answer arrives, so versionInfoBlock may be set or replaced
            // after the call. Without a facade or a slot the version is dropped.
            auto self = weak.lock();
            if (self && self->versionInfoBlock)
                self->versionInfoBlock(version);
        });
}

void NRIMCommon::alterOldPassword(std::optional<std::string> oldPassword,
    std::optional<std::string> newPassword, ErrorBlock alterPasswordBlock)
{
    if (!alterPasswordBlock)
        return logMissingBlock("alterOldPassword");
    auto hub = XMPPManager::defaultManager();
    std::int32_t state = reachability();
    if (state == 0 && !hub->isLogined())
        state = 57;
    if (state == 0 && (!oldPassword || !newPassword))
        state = 4;
    if (state == 0 && (oldPassword->empty() || newPassword->empty()))
        state = 5;
    // Accepts 6 to 32 characters with no space and no Chinese: "abcdef" passes, "abcde" is too
    // short and "abc def" fails on its space. The old password must meet the same rule, so one
    // that does not is rejected with 59 before anything is sent.
    auto passes = [](const std::string& p) {
        return !SymbolMatch::SymbolContainsChinese(p)
            && SymbolMatch::SymbolIsMatch(p, "^[^ ]{6,32}$");
    };
    if (state == 0 && (!passes(*oldPassword) || !passes(*newPassword)))
        state = 59;
    if (state != 0)
        return alterPasswordBlock(NRIMError(state));
    // The handler carries its own copy of the new password, because the stored one may change only
    // once the server has accepted it. After 65 or 50 the old password remains stored.
    hub->sendIQ(XmlMessage::createAlterPasswordXmlFromOldPassword(*oldPassword, *newPassword),
        [block = std::move(alterPasswordBlock), newPassword = *newPassword](
            const xmpp::XmlElement* reply) {
            if (!reply)
                return block(NRIMError(65));
            if (XMPPManager::getOperationStateFromIQ(*reply) != 0)
                return block(NRIMError(50));
            // The next automatic reconnection authenticates with the new password.
            NRIMPersonal::shareInstance()->userPassword = newPassword;
            block(NRIMError(0));
        });
}

void NRIMCommon::setLogLever(std::int32_t level, ErrorBlock setLogLevelState)
{
    if (!setLogLevelState)
        return logMissingBlock("setLogLever");
    // The cast turns negative levels into large values, so -1 is reported as 1028 just like 2.
    // There is no return: both then switch logging on and report 0 as well, giving two calls of
    // the callback.
    if (static_cast<std::uint32_t>(level) >= 2)
        setLogLevelState(NRIMError(1028));
    logOn.store(level != 0);
    setLogLevelState(NRIMError(0));
}
