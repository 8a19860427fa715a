// The receive path: classifying what arrives, the receive gate, the merge of one ordinary
// message on the writer queue, a new group's room load under a deadline, and the refresh of
// its row. The gate lets one message through at a time in arrival order; its ticket makes
// every release after the first (a late room answer, the deadline after an answer) a no-op.
#include "app/UI/conversations/engine/JTConversationEngine.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "app/storage/DataHelpers.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace {

constexpr const char* kTag = "ConversationEngine";
constexpr const char* kEcirclePush = "工作圈推送";
constexpr std::int64_t kLetterMaxAgeSeconds = 179;

bool equalFolded(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string textOf(const foundation::Value& v)
{
    if (v.isString())
        return v.string();
    if (v.isIntegral() && !v.isBool())
        return std::to_string(v.longLongValue());
    return {};
}

}  // namespace

struct JTConversationEngine::Merge {
    enum class Path { StoredOnly, Known, NewSingle, GroupReady, GroupLoad };
    Path path = Path::StoredOnly;
    MessagePtr message;
    std::string sessionID;
    SessionPtr session;
    // The conversation as stored before this message was silenced.
    bool silenced = false;
    std::uint64_t ticket = 0;
};

bool JTConversationEngine::isSystemSender(const std::string& from) const
{
    if (from.empty())
        return false;
    if (settings_.systemSenders.empty()) {
        std::string domain = ImAddress::domain();
        return !domain.empty() && equalFolded(from, domain);
    }
    return std::any_of(settings_.systemSenders.begin(), settings_.systemSenders.end(),
        [&](const std::string& s) { return !s.empty() && equalFolded(from, s); });
}

// Classifying ----

void JTConversationEngine::receiveMessage(const MessagePtr& message)
{
    if (!message || stopped_)
        return;
    if (message->msg.empty() && message->fileType != MessageModel::kNotice)
        return;
    if (message->chatType != MessageModel::kChatNotice) {
        processNewMsg(message);
        return;
    }
    std::string content = message->systemMessageModel ? message->systemMessageModel->content : "";
    if (content.empty())
        return;
    // Notices sign users out, delete folders and rewrite letters: only the server may send them.
    if (!isSystemSender(message->from)) {
        foundation::logWarning(kTag, "notice " + message->messageID + " from a sender not allowed");
        return;
    }
    if (content == kEcirclePush) {
        foundation::logInfo(kTag, "work-circle push");
        foundation::NotificationCenter::defaultCenter().post(kXmppSystemEcircleNotify,
            foundation::Value(std::static_pointer_cast<foundation::Object>(
                std::shared_ptr<SystemMessageModel>(message->systemMessageModel))));
        return;
    }
    std::string error;
    foundation::Value parsed = foundation::Json::parse(content, &error);
    foundation::Dictionary json;
    if (parsed.isDictionary())
        json = parsed.dictionary();
    else
        foundation::logWarning(kTag, "notice " + message->messageID + " is not a JSON object");
    if (textOf(json["module"]) == "admin") {
        processNewMsg(message);
    } else if (!textOf(json["notify_type"]).empty()) {
        packageTeamMessage(message, json);
    } else {
        dealWithSystemMessage(message, json);
    }
}

// The gate ----

void JTConversationEngine::processNewMsg(const MessagePtr& message)
{
    if (!message || stopped_)
        return;
    waiting_.push_back(message);
    pumpGate();
}

void JTConversationEngine::pumpGate()
{
    if (stopped_ || gateHeld_ || waiting_.empty())
        return;
    gateHeld_ = true;
    std::uint64_t ticket = ++gateTicket_;
    MessagePtr message = std::move(waiting_.front());
    waiting_.pop_front();
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    receiveMsgQueue_->async([weak, message, ticket] {
        if (auto self = weak.lock(); self && !self->stopped_)
            self->mergeOnQueue(message, ticket);
    });
}

bool JTConversationEngine::releaseGate(std::uint64_t ticket, const char* why)
{
    if (!gateHeld_ || ticket != gateTicket_) {
        foundation::logInfo(kTag, std::string("stale gate release ignored: ") + why);
        return false;
    }
    gateHeld_ = false;
    ++gateTicket_;
    if (gateDeadline_) {
        foundation::Clock::shared()->cancel(*gateDeadline_);
        gateDeadline_.reset();
    }
    pumpGate();
    return true;
}

// The merge (writer queue) ----

void JTConversationEngine::mergeInTransaction(JTIMSessionDataBaseNew& store, Merge& merge)
{
    const MessagePtr& message = merge.message;
    merge.sessionID = NSUtil::getSessionIDFromMessageModel(*message).value_or("");
    if (merge.sessionID.empty()) {
        store.updateMessageTable({ message });
        return;
    }
    // addMessage stores the message with its conversation.
    auto stored = store.sessionWithID(merge.sessionID);
    if (stored && !stored->isTmp) {
        merge.path = Merge::Path::Known;
        addMessage(stored, message);
        auto reread = store.sessionWithID(merge.sessionID);
        merge.session = reread ? reread : stored;
        return;
    }
    merge.silenced = stored && stored->isSilence;
    auto session = stored ? stored : sessionWithMessage(*message);
    addMessage(session, message);
    if (session->sessionType == std::int64_t(JTSessionType::Single)) {
        merge.path = Merge::Path::NewSingle;
        merge.session = session;
    } else if (auto reread = store.sessionWithID(merge.sessionID); reread && !reread->isTmp) {
        merge.path = Merge::Path::GroupReady;
        merge.session = reread;
    } else {
        merge.path = Merge::Path::GroupLoad;
        merge.session = session;
    }
}

void JTConversationEngine::mergeOnQueue(const MessagePtr& message, std::uint64_t ticket)
{
    auto merge = std::make_shared<Merge>();
    merge->message = message;
    merge->ticket = ticket;
    auto store = JTIMSessionDataBaseNew::shareInstance();
    // One commit for the message's whole store work: each separate write would sync the disk.
    bool stored = store && store->performInTransaction([&] {
        mergeInTransaction(*store, *merge);
        return true;
    });
    if (store && !stored) {
        foundation::logWarning(kTag, "message " + message->messageID + " was not stored");
        *merge = Merge { Merge::Path::StoredOnly, message, {}, {}, false, ticket };
    }
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, merge] {
        if (auto self = weak.lock(); self && !self->stopped_)
            self->finishMerge(merge);
    });
}

// Back on the main thread ----

void JTConversationEngine::refreshAfterMerge(const SessionPtr& session, bool silenced)
{
    if (!silenced) {
        if (auto d = delegate())
            d->enginePlayIncomingSound();
    }
    refreshDataWithSession(session);
}

void JTConversationEngine::finishMerge(const std::shared_ptr<Merge>& merge)
{
    if (merge->ticket != gateTicket_ || !gateHeld_)
        return;
    const auto& m = *merge->message;
    if (m.attribute == "jimao" && !merge->sessionID.empty())
        cache4JMX_[merge->sessionID].push_back(merge->message);
    switch (merge->path) {
    case Merge::Path::StoredOnly:
        break;
    case Merge::Path::Known: {
        auto chat = chatVC_.lock();
        if (chat && chat->sessionID() == merge->sessionID) {
            chat->receiveMessage(merge->message);
            merge->session->unReadCount = 0;
            refreshDataWithSession(merge->session);
        } else {
            refreshAfterMerge(merge->session, merge->session->isSilence);
        }
        break;
    }
    case Merge::Path::NewSingle:
        refreshAfterMerge(merge->session, merge->silenced);
        break;
    case Merge::Path::GroupReady:
        refreshAfterMerge(merge->session, merge->session->isSilence);
        break;
    case Merge::Path::GroupLoad:
        if (livedTaskSet_.count(merge->sessionID))
            break;
        loadRoom(merge);
        return;  // the room's answer or the deadline opens the gate
    }
    releaseGate(merge->ticket, "merged");
}

void JTConversationEngine::loadRoom(const std::shared_ptr<Merge>& merge)
{
    livedTaskSet_[merge->sessionID] = merge->session;
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    std::uint64_t ticket = merge->ticket;
    std::string sessionID = merge->sessionID;
    auto fail = [weak, ticket, sessionID](const char* why) {
        auto self = weak.lock();
        if (!self || self->stopped_)
            return;
        // The ticket decides: a failure after the deadline must not open the gate for the
        // message behind, nor drop the room load that message may have started.
        if (!self->releaseGate(ticket, why)) {
            foundation::logInfo(kTag, "late room answer for " + sessionID + " dropped");
            return;
        }
        self->livedTaskSet_.erase(sessionID);
    };
    gateDeadline_
        = foundation::Clock::shared()->after(settings_.roomLoadDeadlineSeconds, [fail, weak] {
              if (auto self = weak.lock())
                  self->gateDeadline_.reset();
              foundation::logWarning(kTag, "room load passed its deadline");
              fail("deadline");
          });
    loadRoomInfo(
        merge->session,
        [weak, merge](const SessionPtr& loaded) {
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            if (merge->ticket != self->gateTicket_) {
                foundation::logInfo(kTag, "late room answer for " + merge->sessionID + " dropped");
                return;
            }
            if (self->gateDeadline_) {
                foundation::Clock::shared()->cancel(*self->gateDeadline_);
                self->gateDeadline_.reset();
            }
            auto copy = JTSessionInfo::createWithSession(*loaded);
            std::string id = merge->sessionID;
            self->receiveMsgQueue_->async([weak, merge, copy, id] {
                updateLocalSave(copy);
                auto store = JTIMSessionDataBaseNew::shareInstance();
                auto reread = store ? store->sessionWithID(id) : nullptr;
                foundation::DispatchQueue::main()->async([weak, merge, reread, copy] {
                    auto s = weak.lock();
                    if (!s || s->stopped_ || merge->ticket != s->gateTicket_)
                        return;
                    s->refreshAfterMerge(reread ? reread : copy, merge->silenced);
                    s->livedTaskSet_.erase(merge->sessionID);
                    s->releaseGate(merge->ticket, "room loaded");
                });
            });
        },
        [fail, merge](const NRIMError& error) {
            foundation::logWarning(kTag,
                "room load failed (message " + merge->message->messageID + ", kind "
                    + std::to_string(merge->message->fileType) + ", code "
                    + std::to_string(error.code()) + ")");
            fail("room failed");
        });
}

// Rows ----

void JTConversationEngine::refreshDataWithSession(const SessionPtr& session)
{
    if (!session || stopped_)
        return;
    const std::string id = session->sessionID;
    if (id.empty()) {
        foundation::logWarning(kTag, "a conversation without id was not listed");
        return;
    }
    auto d = delegate();
    if (auto old = isSessionExistWithID(id)) {
        auto from = indexOf(old);
        if (!from) {
            foundation::logError(kTag, "listed conversation " + id + " is in no section");
            return;
        }
        auto& oldList = from->section == 1 ? topSessionArray_ : norSessionArray_;
        oldList.erase(oldList.begin() + from->row);
        int section = session->isTop ? 1 : 2;
        auto& target = session->isTop ? topSessionArray_ : norSessionArray_;
        target.insert(target.begin(), session);
        sessionSet_[id] = session;
        if (d) {
            d->engineDidMoveRow(*from, { section, 0 });
            d->engineDidReloadRow({ section, 0 });
        }
    } else {
        norSessionArray_.insert(norSessionArray_.begin(), session);
        sessionSet_[id] = session;
        if (d)
            d->engineDidInsertRow({ 2, 0 });
    }
    if (d)
        d->engineDidReloadAll();
    if (auto it = cache4JMX_.find(id); it != cache4JMX_.end()) {
        auto letters = std::move(it->second);
        cache4JMX_.erase(it);
        for (const auto& letter : letters)
            popUpJMXMessage(letter);
    }
    updateBadgeValue();
}

void JTConversationEngine::popUpJMXMessage(const MessagePtr& message)
{
    if (!message)
        return;
    auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
    if (now - message->timeStamp > kLetterMaxAgeSeconds)
        return;
    if (message->from == NSUtil::ownIMName() || message->attribute != "jimao")
        return;
    auto session = isSessionExistWithID(message->from);
    if (!session)
        return;
    int slot = std::min(JMXNum_, 3);
    ++JMXNum_;
    if (auto d = delegate()) {
        d->enginePopUpUrgentLetter(message, session, slot);
        d->enginePlayIncomingSound();
    }
}
