// The receive path: classifying what arrives, the merge of each ordinary message on the writer
// queue in arrival order, a new group's room load, and the refresh of its row. Store first,
// enrich later: the message's merge is queued in the turn it arrives, with the store of the
// user who received it, and runs even when the engine stops meanwhile; the room load and the
// list refresh come after it and update only the conversation row. A repeat merges as nothing:
// no count, no alert, no refresh.
#include "app/UI/conversations/engine/JTConversationEngine.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "app/storage/DataHelpers.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <optional>
#include <utility>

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

// The store of the signed-in user and corp: the kept one while it is theirs, which spares a
// burst of messages a look-up of the file for each.
std::shared_ptr<JTIMSessionDataBaseNew> currentStore()
{
    auto provider = JTCurrentUserProvider::current();
    auto kept = JTIMSessionDataBaseNew::currentInstance();
    if (provider && kept && kept->userID() == provider->userID()
        && kept->corpID() == provider->corpID())
        return kept;
    return JTIMSessionDataBaseNew::shareInstance();
}

}  // namespace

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
    receive(message, std::nullopt);
}

void JTConversationEngine::receiveFromServer(const MessagePtr& message)
{
    receive(message, message ? std::optional(message->messageID) : std::nullopt);
}

void JTConversationEngine::receive(const MessagePtr& message, std::optional<std::string> ack)
{
    if (!message || stopped_)
        return;
    // What is merged is acknowledged to the server once it is stored; the rest at once.
    auto acknowledged = [&] {
        if (ack)
            JTIM_SDK_Manager::acknowledgeStored(*ack);
    };
    if (message->msg.empty() && message->fileType != MessageModel::kNotice)
        return acknowledged();
    if (message->chatType != MessageModel::kChatNotice) {
        queueMerge(message, std::move(ack));
        return;
    }
    std::string content = message->systemMessageModel ? message->systemMessageModel->content : "";
    if (content.empty())
        return acknowledged();
    // Notices sign users out, delete folders and rewrite letters: only the server may send them.
    if (!isSystemSender(message->from)) {
        foundation::logWarning(kTag, "notice " + message->messageID + " from a sender not allowed");
        return acknowledged();
    }
    if (content == kEcirclePush) {
        foundation::logInfo(kTag, "work-circle push");
        foundation::NotificationCenter::defaultCenter().post(kXmppSystemEcircleNotify,
            foundation::Value(std::static_pointer_cast<foundation::Object>(
                std::shared_ptr<SystemMessageModel>(message->systemMessageModel))));
        return acknowledged();
    }
    std::string error;
    foundation::Value parsed = foundation::Json::parse(content, &error);
    foundation::Dictionary json;
    if (parsed.isDictionary())
        json = parsed.dictionary();
    else
        foundation::logWarning(kTag, "notice " + message->messageID + " is not a JSON object");
    if (textOf(json["module"]) == "admin") {
        queueMerge(message, std::move(ack));
    } else if (!textOf(json["notify_type"]).empty()) {
        packageTeamMessage(message, json, std::move(ack));
    } else {
        dealWithSystemMessage(message, json);
        acknowledged();
    }
}

// The merge ----

void JTConversationEngine::processNewMsg(const MessagePtr& message)
{
    queueMerge(message, std::nullopt);
}

void JTConversationEngine::queueMerge(const MessagePtr& message, std::optional<std::string> ack)
{
    if (!message || stopped_)
        return;
    // The store of the user who received it, taken now: a logout before the merge runs must
    // neither lose the message nor write it into the next user's file.
    auto store = currentStore();
    if (!store) {
        foundation::logWarning(kTag, "message " + message->messageID + " came without a store");
        return;
    }
    ++*mergesInFlight_;
    bool schedule = false;
    {
        std::lock_guard lock(incoming_->mutex);
        incoming_->messages.push_back({ message, std::move(store), std::move(ack) });
        schedule = !std::exchange(incoming_->scheduled, true);
    }
    if (!schedule)
        return;
    // What has come by the time the writer gets to it merges in one commit.
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    receiveMsgQueue_->async([weak, incoming = incoming_, inFlight = mergesInFlight_] {
        std::vector<Incoming::Item> batch;
        {
            std::lock_guard lock(incoming->mutex);
            batch.swap(incoming->messages);
            incoming->scheduled = false;
        }
        struct Merged {
            MessagePtr message;
            JTMergeResult result;
            std::optional<std::string> ack;
        };
        std::vector<Merged> merged;
        merged.reserve(batch.size());
        // Runs of one store (a corp change may come between two messages).
        for (std::size_t begin = 0; begin < batch.size();) {
            std::size_t end = begin;
            std::vector<MessagePtr> run;
            while (end < batch.size() && batch[end].store == batch[begin].store)
                run.push_back(batch[end++].message);
            auto results = JTMessageMerger::mergeAll(*batch[begin].store, run);
            for (std::size_t i = 0; i < run.size(); ++i) {
                if (!results[i].stored)
                    foundation::logWarning(
                        kTag, "message " + run[i]->messageID + " was not stored");
                merged.push_back({ run[i], std::move(results[i]), batch[begin + i].ack });
            }
            begin = end;
        }
        foundation::DispatchQueue::main()->async([weak, merged, inFlight] {
            *inFlight -= static_cast<int>(merged.size());
            // Stored: the server may forget them. One not stored is left to come again.
            for (const auto& m : merged) {
                if (m.ack && m.result.stored)
                    JTIM_SDK_Manager::acknowledgeStored(*m.ack);
            }
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            for (const auto& m : merged) {
                if (self->stopped_)
                    return;
                self->finishMerge(m.message, m.result);
            }
        });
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

void JTConversationEngine::finishMerge(const MessagePtr& message, const JTMergeResult& result)
{
    // A repeat is the row that is there: nothing to count, show or sound again.
    if (!result.stored || !result.isNew || result.sessionID.empty() || !result.session)
        return;
    if (message->attribute == "jimao")
        cache4JMX_[result.sessionID].push_back(message);
    const SessionPtr& session = result.session;
    if (session->isTmp) {
        // A group whose room is not known yet: listed once its room is loaded; messages merged
        // meanwhile are counted in its row and shown with it.
        if (!livedTaskSet_.count(result.sessionID))
            loadRoom(session, result.createdSession ? false : session->isSilence);
        return;
    }
    auto chat = chatVC_.lock();
    if (chat && chat->sessionID() == result.sessionID) {
        chat->receiveMessage(message);
        session->unReadCount = 0;
        refreshDataWithSession(session);
        return;
    }
    refreshAfterMerge(session, session->isSilence);
}

void JTConversationEngine::loadRoom(const SessionPtr& session, bool silenced)
{
    const std::string sessionID = session->sessionID;
    livedTaskSet_[sessionID] = session;
    auto store = JTIMSessionDataBaseNew::shareInstance();
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    // One answer, on the main queue, within the room look-up's own time limit.
    fetchGroupRoomInfo(
        sessionID,
        [weak, store, sessionID, silenced](const std::shared_ptr<RoomInfoModel>& room) {
            auto self = weak.lock();
            if (!self || self->stopped_ || !store)
                return;
            // Only the room's columns: the row counts every message merged meanwhile.
            self->receiveMsgQueue_->async([weak, store, sessionID, room, silenced] {
                JTSessionColumns columns;
                columns.room = room;
                columns.sessionName = room->roomName;
                columns.isTmp = false;
                if (!store->updateSessionColumns(sessionID, columns))
                    foundation::logWarning(kTag, "room of " + sessionID + " not stored");
                auto loaded = store->sessionWithID(sessionID);
                foundation::DispatchQueue::main()->async([weak, sessionID, loaded, silenced] {
                    auto s = weak.lock();
                    if (!s || s->stopped_)
                        return;
                    s->livedTaskSet_.erase(sessionID);
                    if (loaded && !loaded->isTmp)
                        s->refreshAfterMerge(loaded, silenced);
                });
            });
        },
        [weak, sessionID](const NRIMError& error) {
            foundation::logWarning(kTag,
                "room of " + sessionID + " not loaded (code " + std::to_string(error.code())
                    + "); the next message tries again");
            if (auto self = weak.lock(); self && !self->stopped_)
                self->livedTaskSet_.erase(sessionID);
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
        // A new conversation takes its place by time in the newest-first list: its first
        // message may be older than the rows listed (an offline page, a room loaded late).
        auto place = std::find_if(norSessionArray_.begin(), norSessionArray_.end(),
            [&](const SessionPtr& s) { return !s || s->timeStampSort <= session->timeStampSort; });
        const int row = static_cast<int>(place - norSessionArray_.begin());
        norSessionArray_.insert(place, session);
        sessionSet_[id] = session;
        if (d)
            d->engineDidInsertRow({ 2, row });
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
