// The IM hub's login road and connection state. Call order: onCreateAppkey, then
// setLoginTimer + loginConnectWithAppkey (configuration fetch, stream set-up, connect,
// authenticate); offLine ends it. Every event arrives on the main queue; each login attempt
// ends in one report, and a disconnect the hub caused itself carries kOwnDisconnectCode.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImOutbox.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/xmpp/Reconnect.h"

#include <cassert>
#include <charconv>
#include <utility>

namespace {

std::shared_ptr<XMPPManager>& holder()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* instance = new std::shared_ptr<XMPPManager>();
    return *instance;
}

std::shared_ptr<NRIMCommon> common()
{
    return NRIMCommon::defaultManager();
}

void report(const NRIMCommon::ErrorBlock& block, std::int32_t code)
{
    if (block)
        block(NRIMError(code));
}

}  // namespace

// Life ----------------------------------------------------------------------------------------

std::shared_ptr<XMPPManager> XMPPManager::defaultManager()
{
    auto& h = holder();
    if (!h)
        h = std::shared_ptr<XMPPManager>(new XMPPManager());
    return h;
}

void XMPPManager::releaseDefaultManager()
{
    holder().reset();
}

XMPPManager::XMPPManager()
    : clock_(foundation::Clock::shared())
    , personal_(NRIMPersonal::shareInstance())
    , serverModel_(CImServerConfigModel::defaultManager())
    , router_(clock_)
{
}

XMPPManager::~XMPPManager()
{
    invalidateLoginTimer();
    cancelConfigRequest();
    if (reconnectModule_)
        reconnectModule_->detach();
    if (rosterModule_) {
        rosterModule_->removeDelegate(this);
        rosterModule_->detach();
    }
    if (stream_) {
        stream_->removeDelegate(this);
        stream_->disconnect();
    }
}

void XMPPManager::onCreateAppkey(std::string_view key)
{
    personal_ = NRIMPersonal::shareInstance();
    personal_->appkey = "#" + std::string(key);
}

// Countdown -----------------------------------------------------------------------------------

void XMPPManager::setLoginTimer()
{
    if (loginTimer_)
        return;  // a second login during a countdown continues the first one
    secondsCountDown_ = kLoginTicks;
    loginTimer_ = 0;
    timeFire();
}

void XMPPManager::timeFire()
{
    if (--secondsCountDown_ <= 0) {
        loginTimer_.reset();
        cancelConfigRequest();
        NRIMCommon::ErrorBlock fail = std::exchange(common()->loginfail, nullptr);
        report(fail, 64);
        return;
    }
    std::weak_ptr<XMPPManager> weak = weak_from_this();
    loginTimer_ = clock_->after(
        1.0,
        [weak] {
            if (auto self = weak.lock(); self && self->loginTimer_)
                self->timeFire();
        },
        foundation::DispatchQueue::main());
}

void XMPPManager::invalidateLoginTimer()
{
    if (loginTimer_ && *loginTimer_ != 0)
        clock_->cancel(*loginTimer_);
    loginTimer_.reset();
}

void XMPPManager::failLoginAttempt(std::int32_t code, bool clear)
{
    if (!loginTimer_)
        return;  // the attempt already ended, or none runs (a reconnection)
    invalidateLoginTimer();
    cancelConfigRequest();
    auto c = common();
    NRIMCommon::ErrorBlock fail = clear ? std::exchange(c->loginfail, nullptr) : c->loginfail;
    report(fail, code);
}

// Configuration -------------------------------------------------------------------------------

void XMPPManager::cancelConfigRequest()
{
    ++configGeneration_;
    if (configRequest_)
        foundation::HttpClient::shared().cancel(*configRequest_);
    configRequest_.reset();
}

void XMPPManager::loginConnectWithAppkey(std::string bareAppKey, std::string userName)
{
    purpose_ = Purpose::Login;
    // A registration still waiting for its connection loses it to the login.
    if (auto done = std::exchange(registrationDone_, nullptr))
        done(56);
    queryConfigAndConnect(std::move(bareAppKey), std::move(userName));
}

void XMPPManager::registerConnectWithAppkey(std::string bareAppKey, std::string userName,
    bool withPhone, std::function<void(std::int32_t)> done)
{
    assert(done && "a registration needs its completion");
    if (auto earlier = std::exchange(registrationDone_, nullptr))
        earlier(56);
    purpose_ = withPhone ? Purpose::Register : Purpose::RegisterNoPhone;
    registrationDone_ = std::move(done);
    queryConfigAndConnect(std::move(bareAppKey), std::move(userName));
}

void XMPPManager::connectDidFail(std::int32_t code)
{
    if (purpose_ != Purpose::Login) {
        if (auto done = std::exchange(registrationDone_, nullptr))
            done(code);
        return;
    }
    failLoginAttempt(code, false);
}

void XMPPManager::queryConfigAndConnect(std::string bareAppKey, std::string userName)
{
    cancelConfigRequest();
    attemptConnected_ = false;
    auto url = CImServerConfigModel::configRequestUrl(
        ImServiceSettings::current().configServiceUrl, bareAppKey);
    if (!url) {
        imLog("请求服务器配置信息失败！ (the configuration service is not https)");
        connectDidFail(56);
        return;
    }
    foundation::HttpRequest request;
    request.url = *url;
    request.timeoutSeconds = kLoginTicks;
    request.maxBodyBytes = 64 * 1024;
    std::uint64_t generation = configGeneration_;
    std::weak_ptr<XMPPManager> weak = weak_from_this();
    configRequest_ = foundation::HttpClient::shared().send(std::move(request),
        [weak, generation, bareAppKey, userName](foundation::HttpResult result) {
            if (auto self = weak.lock())
                self->configDidArrive(generation, result, bareAppKey, userName);
        });
}

void XMPPManager::getVersionNumWithAppkey(
    std::string bareAppKey, std::function<void(std::int64_t)> done)
{
    auto url = CImServerConfigModel::configRequestUrl(
        ImServiceSettings::current().configServiceUrl, bareAppKey);
    std::weak_ptr<XMPPManager> weak = weak_from_this();
    auto fail = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->loginTimer_)
            self->failLoginAttempt(56, false);
        else
            report(common()->loginfail, 56);
    };
    if (!url)
        return fail();
    foundation::HttpRequest request;
    request.url = *url;
    request.timeoutSeconds = kLoginTicks;
    request.maxBodyBytes = 64 * 1024;
    (void)foundation::HttpClient::shared().send(
        std::move(request), [fail, done = std::move(done)](foundation::HttpResult result) {
            foundation::Value answer;
            if (result.response && result.response->status == 200)
                answer = foundation::Json::parse(result.response->body);
            if (!answer.isDictionary()
                || !(answer["version"].isNumber() || answer["version"].isString()))
                return fail();
            if (done)
                done(answer["version"].longLongValue());
        });
}

void XMPPManager::configDidArrive(std::uint64_t generation, const foundation::HttpResult& result,
    const std::string& bareAppKey, const std::string& userName)
{
    if (generation != configGeneration_)
        return;  // an answer for an attempt that ended or was replaced
    configRequest_.reset();
    foundation::Value answer;
    if (result.response && result.response->status == 200)
        answer = foundation::Json::parse(result.response->body);
    // A missing or garbled XMPP server address can never connect: report now, not after the
    // countdown.
    std::optional<ImHostPort> mrs;
    if (answer.isDictionary())
        mrs = ImHostPort::parse(answer["ravo-im-service-mrs"].string());
    if (!mrs) {
        imLog("请求服务器配置信息失败！");
        connectDidFail(56);
        return;
    }
    serverModel_ = CImServerConfigModel::ToServerModelByDic(answer);
    serverModel_->fileUpdateUrl
        = CImServerConfigModel::uploadUrlForFileServer(serverModel_->serverPafs);
    serverModel_->fileUpdateStr
        = CImServerConfigModel::fileUploadUrlForFileServer(serverModel_->serverPafs);
    auto shared = CImServerConfigModel::defaultManager();
    shared->serverHms = serverModel_->serverHms;
    shared->fileUpdateUrl = serverModel_->fileUpdateUrl;
    shared->fileUpdateStr = serverModel_->fileUpdateStr;
    configXmppSteam(mrs->host, mrs->port, userName);
    connectToServer(bareAppKey, userName);
}

// Stream --------------------------------------------------------------------------------------

void XMPPManager::configXmppSteam(
    const std::string& host, std::uint16_t port, const std::string& user)
{
    const bool hostChanged = !stream_ || host != host_;
    auto self = shared_from_this();
    auto main = foundation::DispatchQueue::main();
    const auto& settings = ImServiceSettings::current();
    if (hostChanged) {
        if (stream_) {
            if (reconnectModule_) {
                reconnectModule_->detach();
                reconnectModule_.reset();
            }
            stream_->removeDelegate(this);
            stream_->disconnect();
        }
        stream_ = xmpp::Stream::create(clock_);
        stream_->addDelegate(self, main);
        connectionLive_ = false;
    }
    // Settings may change between logins (tests point at another stand-in).
    stream_->setHostName(host);
    stream_->setHostPort(port);
    stream_->setTrustedCAFile(settings.trustedCAFile);
    stream_->setAllowPlaintext(settings.allowPlaintextStream);
    if (!rosterModule_ || hostChanged || lastLoginName_ != user) {
        if (rosterModule_) {
            rosterModule_->removeDelegate(this);
            rosterModule_->detach();
        }
        rosterModule_ = xmpp::Roster::create();
        rosterModule_->attach(stream_);
        rosterModule_->addDelegate(self, main);
    }
    host_ = host;
}

void XMPPManager::ownDisconnect()
{
    stream_->disconnectWithError(foundation::Error { "", kOwnDisconnectCode, "", {} });
}

void XMPPManager::connectToServer(const std::string& bareAppKey, const std::string& userName)
{
    // Before the first connect the domain is unknown: the header names none, and the server's
    // answer tells it.
    std::string own = userName + "#" + bareAppKey
        + (openFireNameStr_.empty() ? "" : "@" + openFireNameStr_) + "/" + im::wire::kResource;
    auto jid = xmpp::Jid::parse(own);
    if (!jid) {
        connectDidFail(56);
        return;
    }
    if (!stream_->isDisconnected() || connectionLive_) {
        // A login while connected rebuilds the connection: connect again once the hub has seen
        // the old connection's disconnect event (it may still be on its way after a drop).
        if (reconnectModule_)
            reconnectModule_->stop();
        connectAfterOwnDisconnect_ = { bareAppKey, userName };
        if (!stream_->isDisconnected())
            ownDisconnect();
        return;
    }
    stream_->setMyJid(*jid);
    everConnectToServer_ = true;
    if (auto status = stream_->connect(kConnectTimeoutSeconds); !status) {
        connectDidFail(56);
        return;
    }
    connectionLive_ = true;
    attemptConnected_ = true;
}

void XMPPManager::streamDidConnect(xmpp::Stream& stream)
{
    if (&stream != stream_.get())
        return;
    report(common()->servercontect, 0);
    if (auto root = stream.rootElement())
        openFireNameStr_ = root->attribute("from");
    ImAddress::setDomain(openFireNameStr_);
    auto jid = xmpp::Jid::parse(jidWithUsername(personal_->userName));
    if (jid)
        stream.setMyJid(*jid);
    if (purpose_ != Purpose::Login) {
        sendRegisterInfoWithOrNoPhone(purpose_ == Purpose::Register);
        return;  // a registration does not authenticate
    }
    if (!stream.isAuthenticating() && !stream.isAuthenticated())
        (void)stream.authenticate(personal_->userPassword);
}

void XMPPManager::streamDidNotAuthenticate(xmpp::Stream& stream, const xmpp::XmlElement& failure)
{
    if (&stream != stream_.get())
        return;
    ownDisconnect();
    // Every attempt ends with one report: a refusal other than not-authorized is a failed
    // connection.
    failLoginAttempt(failure.child("not-authorized") ? 58 : 56, true);
}

void XMPPManager::streamDidAuthenticate(xmpp::Stream& stream)
{
    if (&stream != stream_.get())
        return;
    if (auto own = stream.myJid())
        personal_->userName = ImAddress::userPartBeforeAppkey(own->node(), personal_->appkey);
    invalidateLoginTimer();
    cancelConfigRequest();
    startAutoConnect();
    if (lastLoginName_ != personal_->userName) {
        // Nothing of the previous user (or corp) may go out on this user's connection.
        cancelAllPendingSends();
        roomArray_.clear();
        rostersArray_.clear();
    }
    lastLoginName_ = personal_->userName;
    if (auto success = common()->loginsuccess)
        success();
    afterLogin();
}

void XMPPManager::startAutoConnect()
{
    if (reconnectModule_)
        return;
    reconnectModule_ = xmpp::Reconnect::create(clock_);
    reconnectModule_->attach(stream_);
}

void XMPPManager::afterLogin()
{
    xmpp::XmlElement presence { "presence" };
    presence.setAttribute("id", stream_->generateId());
    xmpp::XmlElement priority { "priority" };
    priority.setText("8");
    presence.addChild(std::move(priority));
    send(std::move(presence));

    xmpp::XmlElement receipts { "iq" };
    receipts.setAttribute("id", "B5kuz-2");
    receipts.setAttribute("to", openFireNameStr_);
    receipts.setAttribute("type", "set");
    receipts.addChild(xmpp::XmlElement { "request", "urn:ravo:xmpp:receipts" });
    send(std::move(receipts));

    if (isWatchingRoster())
        startFetchRoster();

    std::weak_ptr<NRIMPersonal> weakPersonal = personal_;
    requestSelfInfo([weakPersonal, weak = weak_from_this()](std::shared_ptr<UserModel> user) {
        auto personal = weakPersonal.lock();
        if (!personal || !user)
            return;
        personal->phoneNumber = user->phone;
        personal->nickName = user->nickName.empty() ? user->userName : user->nickName;
        if (auto self = weak.lock(); self && self->returnowerinfomodel_)
            self->returnowerinfomodel_(user);
    });
    requestOfflineReceipt();
}

void XMPPManager::streamDidDisconnect(
    xmpp::Stream& stream, const std::optional<foundation::Error>& error)
{
    if (&stream != stream_.get())
        return;
    connectionLive_ = false;
    // A room module drops its request silently with the connection; its caller hears of it.
    failGroupCreations(56);
    // Receipts of the dropped connection will not come: its messages fail now and are not
    // resent by themselves.
    if (outbox_)
        outbox_->failAllWaiting(ImOutbox::kTimeoutCode);
    // The connection a new attempt waited for has ended, whoever ended it.
    if (auto next = std::exchange(connectAfterOwnDisconnect_, std::nullopt)) {
        connectToServer(next->first, next->second);
        return;
    }
    if (error && error->domain.empty() && error->code == kOwnDisconnectCode)
        return;
    // Requests on the dropped connection will not be answered.
    router_.failAll();
    if (!attemptConnected_)
        return;  // the end of a connection from before the running attempt
    if (auto done = std::exchange(registrationDone_, nullptr)) {
        done(56);  // the registration's connection never opened
        return;
    }
    if (!loginTimer_) {
        if (!everConnectToServer_)
            report(common()->servercontectfail, 56);
        return;  // drops outside a login are silent; the reconnect module handles them
    }
    report(common()->servercontectfail, 56);
    failLoginAttempt(56, false);
}

void XMPPManager::streamDidReceiveError(xmpp::Stream& stream, const xmpp::XmlElement& error)
{
    if (&stream != stream_.get())
        return;
    std::int32_t code = 0;
    for (const auto& child : error.children()) {
        if (child.name() == "conflict") {
            code = 66;
            break;
        }
        if (child.name() == "not-authorized") {
            code = 67;
            break;
        }
    }
    if (code == 0)
        return;
    // After the stream's own error handling has returned.
    foundation::DispatchQueue::main()->async([code] {
        auto c = common();
        report(code == 66 ? c->repetlogin : c->platformDeleteUser, code);
    });
}

void XMPPManager::offLine()
{
    // No report may follow a logout.
    invalidateLoginTimer();
    cancelAllPendingSends();
    cancelConfigRequest();
    connectAfterOwnDisconnect_.reset();
    if (reconnectModule_) {
        reconnectModule_->detach();
        reconnectModule_.reset();
    }
    if (!stream_)
        return;
    if (stream_->isAuthenticated()) {
        xmpp::XmlElement presence { "presence" };
        presence.setAttribute("type", "unavailable");
        send(std::move(presence));
    }
    stream_->disconnect();
}

bool XMPPManager::isLogined() const
{
    return stream_ && stream_->isAuthenticated();
}

std::string XMPPManager::jidWithUsername(std::string_view userName) const
{
    return std::string(userName) + personal_->appkey + "@" + openFireNameStr_ + "/"
        + im::wire::kResource;
}

std::string XMPPManager::ownBareJid() const
{
    return std::string(personal_->userName) + personal_->appkey + "@" + openFireNameStr_;
}
