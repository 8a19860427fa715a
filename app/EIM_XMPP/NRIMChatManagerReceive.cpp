// The facade's incoming side: the receive and receipt callbacks the hub reports to, the read
// receipt the user sends, and the history and offline pages. A page request keeps no state of
// its own: each completes once, on the main queue, with its records or one error.
#include "app/EIM_XMPP/NRIMChatManager.h"

#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/internal/DuplicateFilter.h"
#include "app/EIM_XMPP/internal/HistoryService.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/xmpp/XmlElement.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::int32_t kNoNetwork = 18;
constexpr std::int32_t kRequestFailed = 19;
constexpr std::int32_t kIllegalGuid = 21;
constexpr std::int32_t kNotLoggedIn = 57;
constexpr std::int32_t kNoRequest = 8;
// The history server's answer for a begin or end guid that is no number.
constexpr std::int64_t kServerIllegalGuid = 200002;

bool isPlainGuid(std::string_view guid)
{
    return !guid.empty() && std::all_of(guid.begin(), guid.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::string signedInUser()
{
    auto me = NRIMPersonal::shareInstance();
    return me->userName + me->appkey;
}

}  // namespace

// Callback slots ------------------------------------------------------------------------------

void NRIMChatManager::receiveMessageBlock(NRIMReceiveMessageBlock block)
{
    receiveMessageSuccess_ = std::move(block);
}

void NRIMChatManager::receiveLatestOfflineMessageWithCount(NRIMReceiveMessageBlock block)
{
    receiveLatestOfflineMessage_ = std::move(block);
}

void NRIMChatManager::didreceiveMessageReadReceipt(NRIMReadReceiptBlock block)
{
    receiveMessageReadReceipt_ = std::move(block);
}

void NRIMChatManager::didreceiveMessageArriveReceipt(NRIMArriveReceiptBlock block)
{
    receiveMessageArriveReceipt_ = std::move(block);
}

void NRIMChatManager::setAcknowledgesAfterStoring(bool afterStoring)
{
    XMPPManager::defaultManager()->setAcknowledgesAfterStoring(afterStoring);
}

void NRIMChatManager::acknowledgeStored(std::string_view messageID)
{
    XMPPManager::defaultManager()->acknowledgeStored(messageID);
}

// Read receipts -------------------------------------------------------------------------------

std::optional<NRIMError> NRIMChatManager::sendMessageReadReceiptWithUserName(
    std::string_view userName, std::string_view guid)
{
    if (!NRIMNetwork::sharedInstance()->isReachable())
        return NRIMError(kNoNetwork);
    auto hub = XMPPManager::defaultManager();
    if (!hub->isLogined())
        return NRIMError(kNotLoggedIn);
    if (!isPlainGuid(guid))
        return NRIMError(kIllegalGuid);
    if (std::int32_t code = JudgePara::judgeUser(userName); code != 0)
        return NRIMError(code);
    hub->sendMessageReadReceiptXmlWithUserName(userName, guid);
    return std::nullopt;
}

// History and offline pages -------------------------------------------------------------------

void NRIMChatManager::requestHistoryMessage(std::shared_ptr<HistoryMessageRequestModel> request,
    HistorySuccessBlock success, HistoryFailBlock fail)
{
    requestMessages(std::move(request), std::move(success), std::move(fail), false);
}

void NRIMChatManager::requestOfflineMessage(std::shared_ptr<HistoryMessageRequestModel> request,
    HistorySuccessBlock success, HistoryFailBlock fail)
{
    requestMessages(std::move(request), std::move(success), std::move(fail), true);
}

void NRIMChatManager::requestMessages(std::shared_ptr<HistoryMessageRequestModel> request,
    HistorySuccessBlock success, HistoryFailBlock fail, bool isOfflineMessage)
{
    if (!success || !fail) {
        foundation::logDebug("IM", "requestMessages: nil Exception: block is nil !");
        return;
    }
    if (!request) {
        fail(NRIMError(kNoRequest));
        return;
    }
    auto body = request->getModelJson();
    if (!body) {
        fail(request->getJsonNRIMError());
        return;
    }
    if (foundation::logLevel() <= foundation::LogLevel::Debug) {
        if (auto text = foundation::Json::write(*body, true))
            foundation::logDebug("IM", "xmppmanager chatHistory para: " + *text);
    }

    std::weak_ptr<XMPPManager> weakHub = XMPPManager::defaultManager();
    auto done = [weakHub, success, fail, isOfflineMessage, owner = signedInUser()](
                    std::optional<im::internal::HistoryAnswer> answer) {
        if (!answer) {
            fail(NRIMError(kRequestFailed));
            return;
        }
        if (!answer->stanzas) {
            if (answer->errorCode == kServerIllegalGuid)
                fail(NRIMError(kIllegalGuid));
            else
                success({});
            return;
        }
        auto hub = weakHub.lock();
        // A page that comes after a logout or another user's login is no one's to deliver.
        if (!hub || owner != signedInUser()) {
            fail(NRIMError(kRequestFailed));
            return;
        }
        const auto& texts = *answer->stanzas;
        auto parsed = [](const std::string& text) {
            auto stanza = xmpp::XmlElement::parse(text);
            if (stanza && stanza->name() != "message")
                stanza.reset();
            return stanza;
        };
        std::vector<std::shared_ptr<MessageModel>> records;
        if (isOfflineMessage) {
            std::vector<std::optional<xmpp::XmlElement>> stanzas;
            stanzas.reserve(texts.size());
            for (const std::string& text : texts)
                stanzas.push_back(parsed(text));
            // Oldest first into the receive path: the page lists the newest first. What was
            // handed on before (live, or by an overlapping page) is left out of the result too.
            std::vector<bool> listed(stanzas.size(), true);
            for (std::size_t i = stanzas.size(); i-- > 0;)
                listed[i] = stanzas[i] && hub->handleReceivedMessage(*stanzas[i], true);
            for (std::size_t i = 0; i < stanzas.size(); ++i) {
                if (stanzas[i] && listed[i])
                    hub->parseHistoryMessageFromMessage(*stanzas[i], records);
            }
        } else {
            // A page is what the server stores; only an entry it lists twice is left out. Each
            // stanza is read into its record and dropped before the next is parsed.
            std::unordered_set<std::string> keys;
            for (const std::string& text : texts) {
                auto stanza = parsed(text);
                if (!stanza)
                    continue;
                std::string key = im::internal::DuplicateFilter::messageKey(*stanza);
                if (key.empty() || keys.insert(std::move(key)).second)
                    hub->parseHistoryMessageFromMessage(*stanza, records);
            }
        }
        foundation::logDebug("IM", "xmppmanager chatHIstory: " + std::to_string(records.size()));
        success(std::move(records));
    };
    const char* path = request->isRequestGroupMessages() ? im::internal::kSelectGroupPath
                                                         : im::internal::kSelectChatPath;
    if (!im::internal::postToHistoryServer(path, *body, std::move(done)))
        fail(NRIMError(kRequestFailed));
}
