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
// An offline fetch follows at most this many pages back through the conversation.
constexpr int kMaxOfflinePages = 20;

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

// Pages ----

// One page request, or an offline fetch over the pages it needs.
struct PageFetch {
    std::shared_ptr<HistoryMessageRequestModel> request;  // the page asked for now
    bool isOffline = false;
    std::int64_t waiting = 0;  // announced messages of others not yet reached
    int pages = 0;
    std::vector<std::optional<xmpp::XmlElement>> stanzas;  // newest first, over all pages
    std::string owner;  // the signed-in user who asked
    std::weak_ptr<XMPPManager> hub;
    NRIMChatManager::HistorySuccessBlock success;
    NRIMChatManager::HistoryFailBlock fail;
};

void pageArrived(
    std::shared_ptr<PageFetch> fetch, std::optional<im::internal::HistoryAnswer> answer);
void handOn(PageFetch& fetch, XMPPManager& hub);

void postPage(std::shared_ptr<PageFetch> fetch, const foundation::Value& body)
{
    if (foundation::logLevel() <= foundation::LogLevel::Debug) {
        if (auto text = foundation::Json::write(body, true))
            foundation::logDebug("IM", "xmppmanager chatHistory para: " + *text);
    }
    const char* path = fetch->request->isRequestGroupMessages() ? im::internal::kSelectGroupPath
                                                                : im::internal::kSelectChatPath;
    auto fail = fetch->fail;
    if (!im::internal::postToHistoryServer(
            path, body, [fetch](std::optional<im::internal::HistoryAnswer> answer) mutable {
                pageArrived(std::move(fetch), std::move(answer));
            }))
        fail(NRIMError(kRequestFailed));
}

void pageArrived(
    std::shared_ptr<PageFetch> fetch, std::optional<im::internal::HistoryAnswer> answer)
{
    if (!answer) {
        fetch->fail(NRIMError(kRequestFailed));
        return;
    }
    if (!answer->stanzas) {
        if (answer->errorCode == kServerIllegalGuid)
            fetch->fail(NRIMError(kIllegalGuid));
        else if (fetch->stanzas.empty())
            fetch->success({});
        else if (auto hub = fetch->hub.lock(); hub && fetch->owner == signedInUser())
            handOn(*fetch, *hub);
        else
            fetch->fail(NRIMError(kRequestFailed));
        return;
    }
    auto hub = fetch->hub.lock();
    // A page that comes after a logout or another user's login is no one's to deliver.
    if (!hub || fetch->owner != signedInUser()) {
        fetch->fail(NRIMError(kRequestFailed));
        return;
    }
    const auto& texts = *answer->stanzas;
    auto parsed = [](const std::string& text) {
        auto stanza = xmpp::XmlElement::parse(text);
        if (stanza && stanza->name() != "message")
            stanza.reset();
        return stanza;
    };
    if (!fetch->isOffline) {
        // A page is what the server stores; only an entry it lists twice is left out. Each
        // stanza is read into its record and dropped before the next is parsed.
        std::vector<std::shared_ptr<MessageModel>> records;
        std::unordered_set<std::string> keys;
        for (const std::string& text : texts) {
            auto stanza = parsed(text);
            if (!stanza)
                continue;
            std::string key = im::internal::DuplicateFilter::messageKey(*stanza);
            if (key.empty() || keys.insert(std::move(key)).second)
                hub->parseHistoryMessageFromMessage(*stanza, records);
        }
        foundation::logDebug("IM", "xmppmanager chatHIstory: " + std::to_string(records.size()));
        fetch->success(std::move(records));
        return;
    }
    // The page is the conversation's history, newest first, the user's own messages among
    // those that wait for the user: a full page that did not reach as many of the others'
    // messages as were announced is followed by the page before it.
    std::int64_t others = 0;
    for (const std::string& text : texts) {
        auto stanza = parsed(text);
        if (stanza && !hub->isOwnMessage(*stanza))
            ++others;
        fetch->stanzas.push_back(std::move(stanza));
    }
    fetch->waiting -= others;
    ++fetch->pages;
    std::string before;
    if (!fetch->stanzas.empty() && fetch->stanzas.back())
        before = fetch->stanzas.back()->attribute("guid");
    if (fetch->waiting > 0 && static_cast<std::int64_t>(texts.size()) >= fetch->request->limit
        && fetch->pages < kMaxOfflinePages && !before.empty()) {
        auto next = std::make_shared<HistoryMessageRequestModel>(*fetch->request);
        next->begin = before;
        next->includebegin = false;
        if (auto body = next->getModelJson()) {
            fetch->request = std::move(next);
            postPage(std::move(fetch), *body);
            return;
        }
    }
    handOn(*fetch, *hub);
}

void handOn(PageFetch& fetch, XMPPManager& hub)
{
    auto& stanzas = fetch.stanzas;
    // Oldest first into the receive path: the pages list the newest first. What was handed on
    // before (live, or by an overlapping page) is left out of the result too.
    std::vector<bool> listed(stanzas.size(), true);
    for (std::size_t i = stanzas.size(); i-- > 0;)
        listed[i] = stanzas[i] && hub.handleReceivedMessage(*stanzas[i], true);
    std::vector<std::shared_ptr<MessageModel>> records;
    for (std::size_t i = 0; i < stanzas.size(); ++i) {
        if (stanzas[i] && listed[i])
            hub.parseHistoryMessageFromMessage(*stanzas[i], records);
    }
    foundation::logDebug("IM", "xmppmanager chatHIstory: " + std::to_string(records.size()));
    fetch.success(std::move(records));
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
    auto fetch = std::make_shared<PageFetch>();
    fetch->request = std::move(request);
    fetch->isOffline = isOfflineMessage;
    fetch->waiting = fetch->request->limit;
    fetch->owner = signedInUser();
    fetch->hub = XMPPManager::defaultManager();
    fetch->success = std::move(success);
    fetch->fail = std::move(fail);
    postPage(std::move(fetch), *body);
}
