// The hub's incoming side: a thin dispatcher over ImReceiveClassifier's answers. For a live
// stanza: acknowledge (every stanza but an instruction), then settle the sent record an echo or
// arrive receipt answers, report receipts and offline announcements, and hand group events and
// messages on. Offline pages come through handleReceivedMessage. Main thread only.
//
// The duplicate filter stays here: whatever the classifier says may be handed on is handed on
// once, by the key its answer carries, however often it comes (live, offline, in pages,
// resent by its sender). Settling is not filtered: a waiting record ends once anyway.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/GroupChangeNotice.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImOutbox.h"
#include "app/EIM_XMPP/ImReceiveClassifier.h"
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

#include <charconv>
#include <climits>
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

ImReceiveClassifier XMPPManager::receiveClassifier() const
{
    // Made per stanza: the user, the domain and the waiting records are read as they are now.
    ImReceiveClassifier::Context context { personal_->userName, personal_->appkey, openFireNameStr_,
        [this](std::string_view messageID) { return isReceiveSelfMessageReceipts(messageID); },
        [this](std::string_view messageID) {
            return outbox_ ? outbox_->waitingTarget(messageID) : std::string();
        } };
    return ImReceiveClassifier(std::move(context), ImSenderRules::current());
}

void XMPPManager::streamDidReceiveMessage(xmpp::Stream& stream, const XmlElement& message)
{
    if (&stream != stream_.get())
        return;
    using Classifier = ImReceiveClassifier;
    Classifier::LiveAnswer answer = receiveClassifier().classifyLive(message);
    if (!answer.acknowledge)
        return;  // an instruction: the server's own business
    // What the app stores is acknowledged once it is stored, when the app asks for that;
    // everything else as it comes.
    const bool mayWithhold
        = acknowledgesAfterStoring_ && std::holds_alternative<Classifier::Onward>(answer.verdict);
    if (!mayWithhold)
        sendMessageReceipt(*answer.acknowledge);

    if (const auto* echo = std::get_if<Classifier::OwnEcho>(&answer.verdict)) {
        handleSendStateWithMessageID(echo->messageID, echo->isSent);
    } else if (const auto* arrive = std::get_if<Classifier::ArriveReceipt>(&answer.verdict)) {
        handleSendStateWithMessageID(arrive->messageID, true);
        if (!seen().firstSight(arrive->repeatKey))
            return;
        if (const auto& arrived = chatManager()->receiveMessageArriveReceipt(); arrived)
            arrived(arrive->to, arrive->messageID, arrive->guid);
    } else if (const auto* read = std::get_if<Classifier::ReadReceipt>(&answer.verdict)) {
        reportReadReceipt(*read);
    } else if (const auto* ignored = std::get_if<Classifier::Ignored>(&answer.verdict)) {
        imLog(std::string(Classifier::describe(ignored->reason)) + "; ignored");
    } else if (auto* onward = std::get_if<Classifier::Onward>(&answer.verdict)) {
        // The newest waiting message of a conversation, carrying how many wait; the app
        // fetches the rest through requestOfflineMessage. Reported each time it comes: the
        // server announces again only what was never acknowledged, so an earlier fetch failed
        // or its stream ended first, and what the fetch brings again is not handed on twice.
        bool announced = false;
        if (auto& announcement = onward->announcement; announcement) {
            if (const auto& announce = chatManager()->receiveLatestOfflineMessage(); announce) {
                announce(announcement->record);
                announced = true;
            }
        }
        // Asked after the announcement has been reported, as for a page's stanza.
        Handed handed = Handed::Nothing;
        if (onward->isDelivered)
            handed = deliverReceived(message, false);
        const bool withheld = handed == Handed::Message || (announced && !onward->isDelivered);
        if (mayWithhold && !withheld)
            sendMessageReceipt(*answer.acknowledge);
        return;
    }
    if (mayWithhold)
        sendMessageReceipt(*answer.acknowledge);
}

void XMPPManager::reportReadReceipt(const ImReceiveClassifier::ReadReceipt& receipt)
{
    if (!seen().firstSight(receipt.repeatKey))
        return;
    if (const auto& read = chatManager()->receiveMessageReadReceipt(); read)
        read(receipt.reader, receipt.guid);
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
    return deliverReceived(message, isHistroyMessage) != Handed::Nothing;
}

bool XMPPManager::isOwnMessage(const XmlElement& message) const
{
    return std::holds_alternative<ImReceiveClassifier::OwnMessage>(
        receiveClassifier().classifyDelivery(message, ImReceiveClassifier::Source::OfflinePage));
}

XMPPManager::Handed XMPPManager::deliverReceived(const XmlElement& message, bool isHistroyMessage)
{
    using Classifier = ImReceiveClassifier;
    Classifier::Delivery delivery = receiveClassifier().classifyDelivery(
        message, isHistroyMessage ? Classifier::Source::OfflinePage : Classifier::Source::Live);

    if (const auto* ignored = std::get_if<Classifier::Ignored>(&delivery)) {
        if (ignored->reason == Classifier::Reason::GroupEventSender
            || ignored->reason == Classifier::Reason::NoticeSender)
            imLog(std::string(Classifier::describe(ignored->reason)) + "; ignored");
        return Handed::Nothing;
    }
    if (const auto* own = std::get_if<Classifier::OwnMessage>(&delivery)) {
        // The server has it, so a record still waiting for it is sent.
        handleSendStateWithMessageID(own->messageID, true);
        return Handed::Nothing;
    }
    if (auto* event = std::get_if<Classifier::GroupEvent>(&delivery)) {
        if (!seen().firstSight(event->repeatKey))
            return Handed::Nothing;
        // A refused rename reports no event, yet its answer was handed on.
        const bool handedOn = event->renameResult || !event->records.empty();
        if (event->renameResult)
            reportOwnRenameResult(NRIMError(*event->renameResult), event->renamedGroup);
        for (auto& record : event->records)
            reportGroupEvent(std::move(record));
        return handedOn ? Handed::GroupEvent : Handed::Nothing;
    }
    auto& delivered = std::get<Classifier::Message>(delivery);
    if (!seen().firstSight(delivered.repeatKey))
        return Handed::Nothing;
    const auto& receive = chatManager()->receiveMessageSuccess();
    if (!receive)
        return Handed::Unclaimed;
    receive(delivered.record);
    return Handed::Message;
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

void XMPPManager::acknowledgeStored(std::string_view messageID)
{
    if (messageID.empty() || !isLogined())
        return;
    sendMessageReceipt(messageID);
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
                  if (auto receipt = ImReceiveClassifier::readReceipt(*stanza))
                      self->reportReadReceipt(*receipt);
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
