// The receive path's decisions, in the order the stanza meets them. A live stanza: an
// instruction is dropped; everything else is acknowledged; an own message's echo or an arrive
// receipt settles a sent record; a read receipt goes to its callback; an offline announcement
// is reported, and with a count of 1 or less the stanza goes on. Going on (live or from an
// offline page): an error is nothing unless it answers the user's rename; group events go to
// the group side; the rest is a message, unless it is the user's own. One stanza per call,
// a handful of attribute look-ups plus the parsers; nothing here is kept between calls.
#include "app/EIM_XMPP/ImReceiveClassifier.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImSenderRules.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/internal/DuplicateFilter.h"
#include "app/EIM_XMPP/internal/ReceivedGroupEvents.h"
#include "platform/xmpp/XmlElement.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <utility>

using im::internal::DuplicateFilter;
using xmpp::XmlElement;
namespace wire = im::wire;

namespace {

// The server's refusal of the user's own rename.
constexpr std::int32_t kRenameRefused = 28;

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

}  // namespace

ImReceiveClassifier::ImReceiveClassifier(Context context, const ImSenderRules& senders)
    : context_(std::move(context))
    , senders_(senders)
{
}

// Live stanzas --------------------------------------------------------------------------------

ImReceiveClassifier::LiveAnswer ImReceiveClassifier::classifyLive(const XmlElement& message) const
{
    if (message.child("Instruction"))
        return { std::nullopt, Instruction {} };
    const XmlElement* receipt = message.child("received", wire::kReceipts);
    const std::string receiptId = receipt ? receipt->attribute("id") : std::string();
    const std::string& id = message.attribute("id");
    LiveAnswer answer { receiptId.empty() ? id : receiptId, Onward {} };

    // Only an id the user is waiting for makes the stanza an echo, and a group's copy only in
    // the user's own name: another member's message may carry any id, and it is a message.
    const std::string& type = message.attribute("type");
    if (receiptId.empty() && isWaiting(id)
        && (type == "error"
            || (type == "groupchat"
                && (isOwnGroupCopy(message) || isFromWaitingTarget(message))))) {
        answer.verdict = classifyEcho(message);
        return answer;
    }
    if (receipt) {
        const std::string& kind = receipt->attribute("type");
        if (kind == "arrive") {
            answer.verdict = classifyArrive(message, *receipt);
            return answer;
        }
        if (auto read = readReceipt(message)) {
            answer.verdict = std::move(*read);
            return answer;
        }
    }

    Onward onward;
    const std::int64_t count = offlineCount(message);
    if (count >= 1) {
        onward.announcement
            = OfflineAnnouncement { count, MessageModel::parseOfflineMessage(message) };
    }
    onward.isDelivered = count <= 1;
    answer.verdict = std::move(onward);
    return answer;
}

bool ImReceiveClassifier::isOwnGroupCopy(const XmlElement& message) const
{
    // From the group, in the user's name.
    const std::string& from = message.attribute("from");
    return senders_.isGroupService(from, context_.domain)
        && equalFolded(resourceUser(from), context_.ownUserName);
}

ImReceiveClassifier::LiveVerdict ImReceiveClassifier::classifyEcho(const XmlElement& message) const
{
    const std::string& from = message.attribute("from");
    const bool sent = message.attribute("type") == "groupchat";
    // A stanza sent to an address of its own choosing may be answered from there.
    const bool fromTarget = isFromWaitingTarget(message);
    if (sent) {
        if (!isOwnGroupCopy(message) && !fromTarget)
            return Ignored { Reason::EchoSender };
    } else if (!senders_.maySendErrorEcho(from, context_.domain) && !fromTarget) {
        return Ignored { Reason::EchoSender };
    }
    return OwnEcho { message.attribute("id"), sent };
}

ImReceiveClassifier::LiveVerdict ImReceiveClassifier::classifyArrive(
    const XmlElement& message, const XmlElement& receipt) const
{
    if (!senders_.maySendArriveReceipt(message.attribute("from"), context_.domain))
        return Ignored { Reason::ArriveReceiptSender };
    const std::string& id = receipt.attribute("id");
    return ArriveReceipt { id, receipt.attribute("guid"),
        ImAddress::userPartBeforeHash(message.attribute("to")),
        DuplicateFilter::arriveReceiptKey(id) };
}

std::optional<ImReceiveClassifier::ReadReceipt> ImReceiveClassifier::readReceipt(
    const XmlElement& message)
{
    const XmlElement* receipt = message.child("received", wire::kReceipts);
    if (!receipt || receipt->attribute("type") != wire::kReadReceiptType)
        return std::nullopt;
    std::string reader = ImAddress::userPartBeforeHash(message.attribute("from"));
    const std::string& guid = receipt->attribute("guid");
    std::string key = DuplicateFilter::readReceiptKey(reader, guid);
    return ReadReceipt { std::move(reader), guid, std::move(key) };
}

std::int64_t ImReceiveClassifier::offlineCount(const XmlElement& message)
{
    const XmlElement* count = message.child("x", wire::kOfflineCount);
    return count ? leadingInteger(count->text()) : 0;
}

// Delivery ------------------------------------------------------------------------------------

ImReceiveClassifier::Delivery ImReceiveClassifier::classifyDelivery(
    const XmlElement& message, Source source) const
{
    // An error is an answer about some message, never a message of its own; the one the app
    // waits for is the refusal of its own rename.
    if (message.attribute("type") == "error" && !im::internal::isRenameAnswer(message))
        return Ignored { Reason::ErrorType };
    if (auto event = classifyGroupEvent(message))
        return std::move(*event);
    return classifyMessage(message, source);
}

std::optional<ImReceiveClassifier::Delivery> ImReceiveClassifier::classifyGroupEvent(
    const XmlElement& message) const
{
    using namespace im::internal;
    std::optional<GroupEventKind> kind;
    if (xIn(message, wire::kLegacyMemberUpdate))
        kind = GroupEventKind::MemberUpdate;
    else if (xIn(message, "jabber:x:roomdestroyed"))
        kind = GroupEventKind::RoomDestroyed;
    else if (xIn(message, wire::kLegacyCreateRoom))
        kind = GroupEventKind::RoomCreated;
    else if (isRenameAnswer(message))
        kind = GroupEventKind::RenameAnswer;
    else if (xIn(message, wire::kMucChangeNick))
        kind = GroupEventKind::NickChange;
    else if (xIn(message, wire::kMucUser))
        kind = GroupEventKind::RoomUser;
    std::shared_ptr<RoomInfoModel> monitored;
    if (!kind) {
        monitored = RoomInfoModel::parsedByMessageForMoniterGroup(message);
        if (!monitored)
            return std::nullopt;
        kind = GroupEventKind::Monitored;
    }
    if (!senders_.isGroupService(message.attribute("from"), context_.domain))
        return Ignored { Reason::GroupEventSender };

    GroupEvent event { *kind, {}, std::nullopt, {}, DuplicateFilter::groupEventKey(message) };
    const GroupEventContext context { context_.ownUserName, context_.appkey,
        context_.domain + "/" };
    // The event's own time, so that its notice sorts among the messages by when it happened,
    // also when it waited offline behind them.
    std::string stamp = message.attribute("sendtimestamp");
    if (stamp.empty())
        stamp = message.attribute("recvtimestamp");
    const std::int64_t seconds = DateText::secondsOfTimeStamp(stamp).value_or(0);
    auto add = [&event, seconds](std::shared_ptr<RoomInfoModel> record) {
        if (!record)
            return;
        if (record->timeStamp == 0)
            record->timeStamp = seconds;
        event.records.push_back(std::move(record));
    };
    switch (*kind) {
    case GroupEventKind::MemberUpdate:
        add(memberUpdateEvent(message));
        break;
    case GroupEventKind::RoomDestroyed:
        add(roomDestroyedEvent(message, context));
        break;
    case GroupEventKind::RoomCreated:
        add(createRoomEvent(message));
        break;
    case GroupEventKind::RenameAnswer: {
        // The answer names its group by its sender, so it settles that group's rename only.
        auto renamed = renameEvent(message, context);
        event.renamedGroup = renamed->roomJid;
        if (message.attribute("type") == "error") {
            event.renameResult = kRenameRefused;
            break;
        }
        event.renameResult = 0;
        add(std::move(renamed));
        break;
    }
    case GroupEventKind::NickChange:
        add(changeNickEvent(message, context));
        break;
    case GroupEventKind::RoomUser:
        for (auto& record : roomUserItemEvents(message, context))
            add(std::move(record));
        for (auto& record : roomUserInvitationEvents(message))
            add(std::move(record));
        break;
    case GroupEventKind::Monitored:
        add(std::move(monitored));
        break;
    }
    return event;
}

ImReceiveClassifier::Delivery ImReceiveClassifier::classifyMessage(
    const XmlElement& message, Source source) const
{
    auto record = MessageModel::parsedByMessageStr(message);
    if (!record)
        return Ignored { Reason::NoRecord };
    record->isRead = false;
    if (record->offlineCount >= 2)
        return Ignored { Reason::ManyOffline };
    if (record->chatType == MessageModel::kChatNotice
        && !senders_.mayNotify(message.attribute("from"), context_.domain))
        return Ignored { Reason::NoticeSender };
    // The user's own message, as a page or a late echo shows it.
    const std::string& own = context_.ownUserName;
    const bool ownMessage = record->chatType == MessageModel::kChatGroup
        ? equalFolded(record->sendUserName, own)
        : equalFolded(
            ImAddress::userPartBeforeHash(ImAddress::bare(message.attribute("from"))), own);
    if (ownMessage && !own.empty())
        return OwnMessage { record->messageID };
    if (source == Source::OfflinePage && record->chatType == MessageModel::kChatGroup)
        record->to = own;
    return Message { std::move(record), DuplicateFilter::messageKey(message) };
}

bool ImReceiveClassifier::isWaiting(std::string_view messageID) const
{
    return context_.isWaiting && context_.isWaiting(messageID);
}

bool ImReceiveClassifier::isFromWaitingTarget(const XmlElement& message) const
{
    if (!context_.waitingTarget)
        return false;
    const std::string target = context_.waitingTarget(message.attribute("id"));
    const std::string& from = message.attribute("from");
    if (target.empty() || !equalFolded(ImAddress::bare(from), target))
        return false;
    // A group copy counts only in the user's own name; an error comes from the address itself.
    return message.attribute("type") != "groupchat"
        || equalFolded(resourceUser(from), context_.ownUserName);
}

const char* ImReceiveClassifier::describe(Reason reason)
{
    switch (reason) {
    case Reason::EchoSender:
        return "echo from a sender that may not send one";
    case Reason::ArriveReceiptSender:
        return "arrive receipt from a sender that may not send one";
    case Reason::GroupEventSender:
        return "group event from outside the group service";
    case Reason::NoticeSender:
        return "notice from a sender that may not send one";
    case Reason::ErrorType:
        return "error stanza";
    case Reason::NoRecord:
        return "no message record";
    case Reason::ManyOffline:
        return "more offline messages wait";
    }
    assert(false && "every reason has a text");
    return "";
}
