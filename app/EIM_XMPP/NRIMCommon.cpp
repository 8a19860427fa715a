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

std::shared_ptr<NRIMCommon>& holder()
{
    static std::shared_ptr<NRIMCommon> instance;
    return instance;
}

std::atomic<bool> logOn { false };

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

std::shared_ptr<NRIMCommon> NRIMCommon::defaultManager()
{
    auto& h = holder();
    if (!h)
        h = std::shared_ptr<NRIMCommon>(new NRIMCommon());
    return h;
}

void NRIMCommon::releaseDefaultManager()
{
    if (auto& h = holder())
        NRIMNetwork::sharedInstance()->removeDelegate(h.get());
    holder().reset();
}

void NRIMCommon::logMissingBlock(const char* operation)
{
    imLog(std::string(operation) + "\nnil Exception: block is nil !");
}

void NRIMCommon::onCreateAppkey(std::string_view key)
{
    XMPPManager::defaultManager()->onCreateAppkey(key);
    NRIMPersonal::shareInstance()->appkey = "#" + std::string(key);
}

void NRIMCommon::loginWithUserName(std::optional<std::string> userName,
    std::optional<std::string> password, VoidBlock loginblockSucess, ErrorBlock loginFail)
{
    loginsuccess = std::move(loginblockSucess);
    loginfail = loginFail;
    if (!loginFail)
        return logMissingBlock("loginWithUserName");
    if (!userName || !password || !loginsuccess)
        return loginFail(NRIMError(4));
    std::erase(*userName, ' ');
    if (userName->empty() || password->empty())
        return loginFail(NRIMError(5));
    auto personal = NRIMPersonal::shareInstance();
    personal->userName = *userName;
    personal->userPassword = *password;
    if (personal->appkey.empty())
        return loginFail(NRIMError(54));
    if (reachability() != 0)
        loginFail(NRIMError(18));  // goes on: the network watch logs in when it returns
    auto network = NRIMNetwork::sharedInstance();
    network->addDelegate(shared_from_this());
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
    if (!repetlogin && !servercontect && !servercontectfail && !platformDeleteUser)
        return logMissingBlock("repeatLoginblock");
    if (reachability() == 0)
        return;
    for (const ErrorBlock* block :
        { &repetlogin, &servercontect, &servercontectfail, &platformDeleteUser })
        if (*block)
            (*block)(NRIMError(18));
}

void NRIMCommon::goOffLine()
{
    XMPPManager::defaultManager()->offLine();
    toLogin = false;
    NRIMNetwork::sharedInstance()->removeDelegate(this);
}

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
    if (state == 0)
        state = JudgePara::judgeNickName(nickname);
    if (state != 0)
        return alternickblock(NRIMError(state));
    hub->sendIQ(XmlMessage::createAlterNicknameXmlWithNickname(*nickname),
        [block = std::move(alternickblock)](const xmpp::XmlElement* reply) {
            if (!reply)
                return block(NRIMError(65));
            block(NRIMError(XMPPManager::getOperationStateFromIQ(*reply) == 0 ? 0 : 61));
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
    auto passes = [](const std::string& p) {
        return !SymbolMatch::SymbolContainsChinese(p)
            && SymbolMatch::SymbolIsMatch(p, "^[^ ]{6,32}$");
    };
    if (state == 0 && (!passes(*oldPassword) || !passes(*newPassword)))
        state = 59;
    if (state != 0)
        return alterPasswordBlock(NRIMError(state));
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
    if (static_cast<std::uint32_t>(level) >= 2)
        setLogLevelState(NRIMError(1028));
    logOn.store(level != 0);
    setLogLevelState(NRIMError(0));
}
