// The hub's incoming side: every message stanza of the stream, in this order: instructions are
// dropped unacknowledged; everything else is acknowledged; echoes of own messages and arrive
// receipts end the wait of sent messages; read receipts and offline announcements go to their
// callbacks; group events go to the group side; the rest becomes a message for the chat
// facade. Offline pages come through handleReceivedMessage as well. Main thread only.
//
// Two rules guard what reaches the app: a stanza's meaning is trusted only from the senders
// ImSenderRules allows (notices and arrive receipts from the server, group events and echoes
// from the group service), and the duplicate filter hands each message, event and receipt on
// once, however often it comes (live, offline, in pages, resent by its sender).
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/GroupChangeNotice.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImSenderRules.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "app/EIM_XMPP/internal/HistoryService.h"
#include "app/EIM_XMPP/internal/ReceivedGroupEvents.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <charconv>
#include <utility>

using im::internal::DuplicateFilter;
using xmpp::XmlElement;
namespace wire = im::wire;

namespace {

// The namespace of the acknowledgement the server waits for.
constexpr const char* kAckNs = "urn:ravo:xmpp:receipts";
// Server guids count milliseconds from this instant above their lowest 18 bits.
constexpr std::int64_t kGuidEpochMillis = 1361753741828;

void imLog(std::string_view text)
{
    foundation::logDebug("IM", text);
}

// The leading integer of a text (blanks and a sign allowed); 0 without digits.
std::int64_t leadingInteger(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range)
        return text.front() == '-' ? INT64_MIN : INT64_MAX;
    return ec == std::errc() ? value : 0;
}

bool equalFolded(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The first word of an address's resource: the member of a group address "G/<user> <nick>".
std::string resourceUser(std::string_view address)
{
    std::size_t slash = address.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::string_view resource = address.substr(slash + 1);
    return std::string(resource.substr(0, resource.find(' ')));
}

// A page's time attribute: sendtimestamp, else recvtimestamp; the current time without one.
std::string stanzaTime(const XmlElement& message)
{
    std::string stamp = message.attribute("sendtimestamp");
    if (stamp.empty())
        stamp = message.attribute("recvtimestamp");
    return DateText::nowDateStringWithFormatter(std::nullopt, stamp);
}

std::shared_ptr<NRIMChatManager> chatManager()
{
    return NRIMChatManager::defaultManager();
}

}  // namespace

// Live stanzas --------------------------------------------------------------------------------

void XMPPManager::streamDidReceiveMessage(xmpp::Stream& stream, const XmlElement& message)
{
    if (&stream != stream_.get())
        return;
    // Instructions are the server's own business: not acknowledged, not shown.
    if (message.child("Instruction"))
        return;
    const XmlElement* receipt = message.child("received", wire::kReceipts);
    const std::string receiptId = receipt ? receipt->attribute("id") : std::string();
    const std::string& id = message.attribute("id");
    // A receipt is acknowledged under the id of the message it answers.
    sendMessageReceipt(receiptId.empty() ? id : receiptId);

    const std::string& type = message.attribute("type");
    if (receiptId.empty() && (type == "groupchat" || type == "error")
        && isReceiveSelfMessageReceipts(id)) {
        handleEcho(message);
        return;
    }
    if (receipt) {
        const std::string& kind = receipt->attribute("type");
        if (kind == "arrive") {
            handleArriveReceipt(message, *receipt);
            return;
        }
        if (kind == wire::kReadReceiptType) {
            handleReadReceipt(ImAddress::userPartBeforeHash(message.attribute("from")),
                receipt->attribute("guid"));
            return;
        }
    }

    const XmlElement* countElement = message.child("x", wire::kOfflineCount);
    const std::int64_t count = countElement ? leadingInteger(countElement->text()) : 0;
    if (countElement && count >= 1) {
        // The newest waiting message of a conversation, carrying how many wait; the app
        // fetches the rest through requestOfflineMessage.
        std::string key = DuplicateFilter::messageKey(message);
        if (seen().firstSight(key.empty() ? key : "o|" + key)) {
            auto record = MessageModel::parseOfflineMessage(message);
            if (const auto& announce = chatManager()->receiveLatestOfflineMessage(); announce)
                announce(record);
        }
    }
    if (count <= 1)
        (void)handleReceivedMessage(message, false);
}

void XMPPManager::handleEcho(const XmlElement& message)
{
    const std::string& from = message.attribute("from");
    const auto& rules = ImSenderRules::current();
    const bool sent = message.attribute("type") == "groupchat";
    if (sent) {
        // The group's copy of the user's own message: from the group, in the user's name.
        if (!rules.isGroupService(from, openFireNameStr_)
            || !equalFolded(resourceUser(from), personal_->userName)) {
            imLog("echo from a sender that may not send one; ignored");
            return;
        }
    } else if (!rules.maySendErrorEcho(from, openFireNameStr_)) {
        imLog("error echo from a sender that may not send one; ignored");
        return;
    }
    handleSendStateWithMessageID(message.attribute("id"), sent);
}

void XMPPManager::handleArriveReceipt(const XmlElement& message, const XmlElement& receipt)
{
    if (!ImSenderRules::current().maySendArriveReceipt(
            message.attribute("from"), openFireNameStr_)) {
        imLog("arrive receipt from a sender that may not send one; ignored");
        return;
    }
    const std::string& id = receipt.attribute("id");
    handleSendStateWithMessageID(id, true);
    if (!seen().firstSight(DuplicateFilter::arriveReceiptKey(id)))
        return;
    if (const auto& arrived = chatManager()->receiveMessageArriveReceipt(); arrived)
        arrived(
            ImAddress::userPartBeforeHash(message.attribute("to")), id, receipt.attribute("guid"));
}

void XMPPManager::handleReadReceipt(std::string_view reader, std::string_view guid)
{
    if (!seen().firstSight(DuplicateFilter::readReceiptKey(reader, guid)))
        return;
    if (const auto& read = chatManager()->receiveMessageReadReceipt(); read)
        read(std::string(reader), std::string(guid));
}

DuplicateFilter& XMPPManager::seen()
{
    // What one user was handed says nothing about the next user's messages.
    std::string owner = personal_->userName + personal_->appkey;
    if (owner != seenOwner_) {
        seen_.reset();
        seenOwner_ = std::move(owner);
    }
    return seen_;
}

// Messages and group events --------------------------------------------------------------------

bool XMPPManager::handleReceivedMessage(const XmlElement& message, bool isHistroyMessage)
{
    // An error is an answer about some message, never a message of its own; the one the app
    // waits for is the refusal of its own rename.
    if (message.attribute("type") == "error" && !im::internal::isRenameAnswer(message))
        return false;
    if (auto handled = handleGroupStanza(message))
        return *handled;
    return deliverMessage(message, isHistroyMessage);
}

std::optional<bool> XMPPManager::handleGroupStanza(const XmlElement& message)
{
    using namespace im::internal;
    const bool memberUpdate = xIn(message, wire::kLegacyMemberUpdate);
    const bool destroyed = xIn(message, "jabber:x:roomdestroyed");
    const bool created = xIn(message, wire::kLegacyCreateRoom);
    const bool renameAnswer = isRenameAnswer(message);
    const bool changeNick = xIn(message, wire::kMucChangeNick);
    const bool roomUser = xIn(message, wire::kMucUser);
    std::shared_ptr<RoomInfoModel> monitored;
    if (!memberUpdate && !destroyed && !created && !renameAnswer && !changeNick && !roomUser) {
        monitored = RoomInfoModel::parsedByMessageForMoniterGroup(message);
        if (!monitored)
            return std::nullopt;
    }
    const std::string& from = message.attribute("from");
    if (!ImSenderRules::current().isGroupService(from, openFireNameStr_)) {
        imLog("group event from outside the group service; ignored");
        return false;
    }
    if (!seen().firstSight(DuplicateFilter::groupEventKey(message)))
        return false;

    const GroupEventContext context { personal_->userName, personal_->appkey,
        openFireNameStr_ + "/" };
    bool reported = false;
    auto report = [&](std::shared_ptr<RoomInfoModel> record) {
        if (!record)
            return;
        reportGroupEvent(std::move(record));
        reported = true;
    };
    if (memberUpdate) {
        report(memberUpdateEvent(message));
    } else if (destroyed) {
        report(roomDestroyedEvent(message, context));
    } else if (created) {
        report(createRoomEvent(message));
    } else if (renameAnswer) {
        // The answer names its group by its sender, so it settles that group's rename only.
        auto event = renameEvent(message, context);
        if (message.attribute("type") == "error") {
            reportOwnRenameResult(NRIMError(28), event->roomJid);
            return true;
        }
        reportOwnRenameResult(NRIMError(0), event->roomJid);
        report(std::move(event));
    } else if (changeNick) {
        report(changeNickEvent(message, context));
    } else if (roomUser) {
        for (auto& record : roomUserItemEvents(message, context))
            report(std::move(record));
        for (auto& record : roomUserInvitationEvents(message))
            report(std::move(record));
    } else {
        report(std::move(monitored));
    }
    return reported;
}

bool XMPPManager::deliverMessage(const XmlElement& message, bool isHistroyMessage)
{
    auto record = MessageModel::parsedByMessageStr(message);
    if (!record)
        return false;
    record->isRead = false;
    if (record->offlineCount >= 2)
        return false;
    if (record->chatType == MessageModel::kChatNotice
        && !ImSenderRules::current().mayNotify(message.attribute("from"), openFireNameStr_)) {
        imLog("notice from a sender that may not send one; ignored");
        return false;
    }
    // The user's own message, as a page or a late echo shows it: never handed on as a received
    // one. The server has it, so a record still waiting for it is sent.
    const std::string& own = personal_->userName;
    const bool ownMessage = record->chatType == MessageModel::kChatGroup
        ? equalFolded(record->sendUserName, own)
        : equalFolded(
            ImAddress::userPartBeforeHash(ImAddress::bare(message.attribute("from"))), own);
    if (ownMessage && !own.empty()) {
        if (isReceiveSelfMessageReceipts(record->messageID))
            handleSendStateWithMessageID(record->messageID, true);
        return false;
    }
    if (!seen().firstSight(DuplicateFilter::messageKey(message)))
        return false;
    if (isHistroyMessage && record->chatType == MessageModel::kChatGroup)
        record->to = own;
    if (const auto& receive = chatManager()->receiveMessageSuccess(); receive)
        receive(record);
    return true;
}

// Acknowledgements and read receipts ------------------------------------------------------------

void XMPPManager::sendMessageReceipt(std::string_view messageID)
{
    if (!stream_)
        return;
    XmlElement ack { "message" };
    ack.setAttribute("id", stream_->generateId());
    ack.setAttribute("to", openFireNameStr_);
    ack.addChild(XmlElement { "received", kAckNs }).setAttribute("id", std::string(messageID));
    (void)send(std::move(ack));
}

void XMPPManager::sendMessageReadReceiptXmlWithUserName(
    std::string_view userName, std::string_view guid)
{
    if (!stream_)
        return;
    (void)send(
        XmlMessage::createMessageReadReceiptXmlWithUserName(userName, guid, stream_->generateId()));
}

void XMPPManager::requestOfflineReceipt()
{
    foundation::Dictionary body;
    const std::string owner = personal_->userName + personal_->appkey;
    body.set("from", owner);
    auto done
        = [weak = weak_from_this(), owner](std::optional<im::internal::HistoryAnswer> answer) {
              auto self = weak.lock();
              // A late answer for a user who has signed out is not this user's.
              if (!self || owner != self->personal_->userName + self->personal_->appkey)
                  return;
              if (!answer || !answer->stanzas) {
                  imLog("xmppmanager offlineReceipt: no answer");
                  return;
              }
              imLog("xmppmanager offlineReceipt: " + std::to_string(answer->stanzas->size()));
              for (const std::string& text : *answer->stanzas) {
                  auto stanza = XmlElement::parse(text);
                  if (!stanza || stanza->name() != "message")
                      continue;
                  const XmlElement* receipt = stanza->child("received", wire::kReceipts);
                  if (!receipt || receipt->attribute("type") != wire::kReadReceiptType)
                      continue;
                  self->handleReadReceipt(ImAddress::userPartBeforeHash(stanza->attribute("from")),
                      receipt->attribute("guid"));
              }
          };
    if (!im::internal::postToHistoryServer(
            im::internal::kSelectReceivedPath, foundation::Value(std::move(body)), std::move(done)))
        imLog("xmppmanager offlineReceipt: no request body");
}

// History pages -------------------------------------------------------------------------------

void XMPPManager::parseHistoryMessageFromMessage(
    const XmlElement& message, std::vector<std::shared_ptr<MessageModel>>& messages)
{
    using namespace im::internal;
    const std::string& guid = message.attribute("guid");
    auto appendNotice = [&messages](const std::shared_ptr<RoomInfoModel>& record) {
        if (!record)
            return;
        if (auto notice = GroupChangeNotice::handleGroupChangeInfo(*record))
            messages.push_back(std::move(notice));
    };
    const GroupEventContext context { personal_->userName, personal_->appkey,
        openFireNameStr_ + "/" };
    // Events count only when the group service wrote them into the page.
    const bool fromGroup
        = ImSenderRules::current().isGroupService(message.attribute("from"), openFireNameStr_);

    if (fromGroup && xIn(message, wire::kLegacyMemberUpdate)) {
        auto record = memberUpdateEvent(message);
        if (record) {
            record->receivedTime = stanzaTime(message);
            record->guid = guid;
        }
        appendNotice(record);
        return;
    }
    if (fromGroup && xIn(message, wire::kLegacyCreateRoom)) {
        auto record = createRoomEvent(message);
        if (record) {
            record->guid = guid;
            record->receivedTime = dateStrFromGuid(guid);
        }
        appendNotice(record);
        return;
    }
    if (fromGroup && isRenameAnswer(message)) {
        if (message.attribute("type") == "error")
            return;
        auto record = renameEvent(message, context);
        record->receivedTime = stanzaTime(message);
        record->guid = guid;
        appendNotice(record);
        return;
    }
    if (fromGroup && xIn(message, wire::kMucChangeNick)) {
        auto record = changeNickEvent(message, context);
        record->guid = guid;
        record->receivedTime = dateStrFromGuid(guid);
        appendNotice(record);
        return;
    }
    if (fromGroup && xIn(message, wire::kMucUser)) {
        auto records = roomUserItemEvents(message, context);
        // Newest change first, as the page lists messages.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if ((*it)->groupType != 8) {
                (*it)->guid = guid;
                (*it)->receivedTime = dateStrFromGuid(guid);
            }
            appendNotice(*it);
        }
        return;
    }
    if (message.child("body")) {
        auto record = MessageModel::parsedByMessageStr(message);
        if (!record)
            return;
        if (record->chatType == MessageModel::kChatNotice
            && !ImSenderRules::current().mayNotify(message.attribute("from"), openFireNameStr_))
            return;
        messages.push_back(std::move(record));
        return;
    }
    if (!fromGroup)
        return;
    if (auto record = RoomInfoModel::parsedByMessageForMoniterGroup(message)) {
        record->guid = guid;
        record->receivedTime = dateStrFromGuid(guid);
        if (auto notice = GroupChangeNotice::handleGroupChangeInfo(*record)) {
            notice->guid = record->guid;
            messages.push_back(std::move(notice));
        }
    }
}

std::string XMPPManager::dateStrFromGuid(std::string_view guid)
{
    const std::int64_t value = leadingInteger(guid);
    const std::int64_t millis = (value >> 18) + kGuidEpochMillis;
    const std::int64_t seconds = millis / 1000;
    return DateText::stringWithFormatter(foundation::Date { static_cast<double>(seconds) });
}
