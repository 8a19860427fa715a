// The IM session of the engine: login on every trigger (start, foreground, network back,
// dropped connection, the kick-off answer), the receivers registered after each login, logout
// in the background and without network, the kick-off alert and the offline fetch. Every
// callback holds the engine weakly and does nothing once it is stopped. Main thread only.
#include "app/UI/conversations/engine/JTConversationEngine.h"

#include "app/Categories/DateHelpers.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTSendSettler.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kTag = "ConversationEngine";

}  // namespace

void JTConversationEngine::xmppLogin()
{
    if (stopped_)
        return;
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || self->stopped_)
            return;
        self->setTitle("消息 (连接中)", true);
        self->isDisConnect_ = true;
    });
    foundation::logInfo(kTag, "IM login starts");
    JTIM_SDK_Manager::xmppLogin(
        [weak] {
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            foundation::DispatchQueue::main()->async([weak] {
                auto s = weak.lock();
                if (s && !s->stopped_)
                    s->setTitle("消息", false);
            });
            foundation::logInfo(kTag, "IM login succeeded");
            self->isDisConnect_ = false;
            // What reaches the list is acknowledged to the server once it is stored, so that a
            // kill between its arrival and its row loses nothing.
            JTIM_SDK_Manager::acknowledgeAfterStoring();
            JTIM_SDK_Manager::receiveLatestOfflineMessage([weak](const MessagePtr& announcement) {
                auto s = weak.lock();
                if (!s || s->stopped_ || !announcement)
                    return;
                // A stanza announcing one waiting message (or none) is that message, and the
                // library delivers it through the receive block as well: merged from there only.
                if (announcement->offlineCount >= 2)
                    s->receiveOfflineMsg(announcement);
            });
            JTIM_SDK_Manager::moniterGroupChangeInfo(
                [weak](const std::shared_ptr<RoomInfoModel>& event) {
                    if (auto s = weak.lock(); s && !s->stopped_)
                        s->receiveGroupChange(event);
                });
            JTIM_SDK_Manager::receiveMessage([weak](const MessagePtr& message) {
                if (auto s = weak.lock(); s && !s->stopped_)
                    s->receiveFromServer(message);
            });
            JTIM_SDK_Manager::receiveReceipt(
                [weak](const std::string& from, const std::string& guid) {
                    if (auto s = weak.lock(); s && !s->stopped_)
                        s->receiveReceipt(from, guid);
                });
            self->xmppConnectState();
            JTIM_SDK_Manager::subscribePushNotification("product");
            self->resendStale();
        },
        [weak](const NRIMError& error) {
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            foundation::DispatchQueue::main()->async([weak] {
                auto s = weak.lock();
                if (s && !s->stopped_)
                    s->setTitle("消息 (未连接)", false);
            });
            foundation::logWarning(kTag,
                "IM login failed: " + std::to_string(error.code()) + " "
                    + (error.codeDescription().empty() ? error.detailDescription()
                                                       : error.codeDescription()));
        });
}

void JTConversationEngine::xmppConnectState()
{
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    auto alive = [weak]() -> std::shared_ptr<JTConversationEngine> {
        auto s = weak.lock();
        return s && !s->stopped_ ? s : nullptr;
    };
    JTIM_SDK_Manager::xmppConnectState([](const NRIMError&) {},
        [alive](const NRIMError&) {
            // The library reports the drop before it ends the dropped attempt, and ending it
            // cancels whatever login has started meanwhile: log in on the next turn instead.
            foundation::DispatchQueue::main()->async([alive] {
                if (auto s = alive())
                    s->xmppLogin();
            });
        },
        [alive](const NRIMError&) {
            if (auto s = alive()) {
                JTIM_SDK_Manager::xmppLogout();
                s->isDisConnect_ = true;
                s->kickOffAlert();
            }
        },
        [](const NRIMError&) { foundation::logWarning(kTag, "the IM server deleted the user"); });
}

void JTConversationEngine::kickOffAlert()
{
    std::string time
        = stringWithFormat(foundation::Date { foundation::Clock::shared()->now() }, "HH:mm");
    if (isShowAlert_)
        return;
    isShowAlert_ = true;
    if (auto d = delegate()) {
        d->engineShowAlert(JTEngineAlert::KickOff,
            "当前账号于" + time
                + "在另一台设备登录，若非本人操作，你的登录密码可能泄露，请及时修改密码!");
    }
}

void JTConversationEngine::updateWithReachability(foundation::NetworkStatus status)
{
    if (stopped_)
        return;
    auto value = static_cast<std::int64_t>(status);
    if (value == 1 || value == 2) {
        if (networkStatus_ != 0)
            return;
        networkStatus_ = value;
        xmppLogin();
        if (auto d = delegate()) {
            d->engineDidChangeNetworkRow(false);
            d->engineDidReloadAll();
        }
        return;
    }
    if (value != 0 || networkStatus_ == 0)
        return;
    networkStatus_ = 0;
    JTIM_SDK_Manager::xmppLogout();
    if (auto d = delegate()) {
        d->engineDidChangeNetworkRow(true);
        d->engineDidReloadAll();
    }
}

void JTConversationEngine::applicationWillResignActive()
{
    if (!stopped_)
        JTIM_SDK_Manager::xmppLogout();
}

void JTConversationEngine::applicationDidBecomeActive()
{
    if (!stopped_)
        xmppLogin();
}

void JTConversationEngine::receiveOfflineMsg(const MessagePtr& announcement)
{
    if (!announcement || stopped_)
        return;
    foundation::logInfo(kTag, "fetching offline messages of " + announcement->from);
    JTIM_SDK_Manager::requestOfflineMessage(
        announcement,
        [ack = announcement->messageID, queue = receiveMsgQueue_](
            const std::vector<MessagePtr>& messages) {
            // Every message of the page has reached the receive block already, oldest first,
            // unread and with its group's receiver set: the page itself is not merged again.
            foundation::logInfo(
                kTag, "offline page of " + std::to_string(messages.size()) + " messages fetched");
            // The announcement is acknowledged once the page is stored: behind the receive
            // block's hops, then behind their merges on the writer queue.
            foundation::DispatchQueue::main()->async([ack, queue] {
                queue->async([ack] {
                    foundation::DispatchQueue::main()->async(
                        [ack] { JTIM_SDK_Manager::acknowledgeStored(ack); });
                });
            });
        },
        [](const NRIMError& error) {
            foundation::logWarning(kTag, "offline fetch failed: " + std::to_string(error.code()));
        });
}

void JTConversationEngine::resendStale()
{
    if (stopped_)
        return;
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return;
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    // Read on the writer queue, after the merges queued before it.
    write([weak, store] {
        auto sending = store->messagesSending();
        if (sending.empty())
            return;
        foundation::DispatchQueue::main()->async([weak, store, sending] {
            auto self = weak.lock();
            if (!self || self->stopped_ || !JTIM_SDK_Manager::isLoggedIn())
                return;
            auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
            for (const auto& message : sending) {
                const std::string& id = message->messageID;
                // A send of this run still in the library reports by itself.
                if (JTSendSettler::isOnItsWay(id) && !JTSendSettler::isInterrupted(id))
                    continue;
                if (now - message->timeStamp
                    >= static_cast<std::int64_t>(JTSendSettler::kRetryWindowSeconds)) {
                    foundation::logInfo(kTag, id + " was left sending too long ago: failed");
                    JTSendSettler::Send send;
                    send.store = store;
                    send.record = message;
                    if (auto settler = JTSendSettler::begin(std::move(send)))
                        settler->fail();
                    continue;
                }
                foundation::logInfo(kTag, id + " was left sending: sent again");
                (void)JTSendSettler::sendAgain(store, message);
            }
        });
    });
}
