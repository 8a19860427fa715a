// The merge of one message: reads before the store's transaction (the conversation's row, a new
// conversation's name, the summary with its sender's name), the transaction itself, and after
// its commit the mention mark and the analytics event of a new message.
#include "app/UI/conversations/engine/JTMessageMerger.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/DataHelpers.h"

#include "platform/device/Analytics.h"

#include <map>
#include <utility>

namespace {

// What the merge of one message needs, worked out before the transaction.
struct Prepared {
    std::shared_ptr<MessageModel> message;
    JTMessageMerge merge;
};

// What only a message that was new may do, once its commit is done.
void afterCommit(const MessageModel& message, const JTMergeResult& result)
{
    if (!result.stored || !result.isNew || result.sessionID.empty())
        return;
    if (mentionsSignedInUser(message))
        setAtMentionMark(result.sessionID);
    if (message.chatVoiceData || message.fileType == MessageModel::kVoice)
        device::Analytics::shared()->event("Voice_IM");
}

}  // namespace

JTMergeResult JTMessageMerger::merge(JTIMSessionDataBaseNew& store,
    const std::shared_ptr<MessageModel>& message, std::shared_ptr<JTSessionInfo> fresh)
{
    auto results = mergeAll(store, { message }, std::move(fresh));
    return results.empty() ? JTMergeResult {} : results.front();
}

std::vector<JTMergeResult> JTMessageMerger::mergeAll(JTIMSessionDataBaseNew& store,
    const std::vector<std::shared_ptr<MessageModel>>& messages,
    std::shared_ptr<JTSessionInfo> fresh)
{
    const std::string own = store.userID() + "_" + store.corpID();
    // The stored conversation decides how a summary reads; a conversation is made from a
    // message (with its peer's name from the contacts store) only when it has no row, once per
    // conversation of the batch.
    struct Shape {
        std::shared_ptr<JTSessionInfo> session;
        bool stored = false;
    };
    std::map<std::string, Shape> shapes;
    std::vector<Prepared> prepared;
    prepared.reserve(messages.size());
    for (const auto& message : messages) {
        Prepared p;
        p.message = message;
        if (!message) {
            prepared.push_back(std::move(p));
            continue;
        }
        const std::string sessionID
            = NSUtil::getSessionIDFromMessageModel(*message, own).value_or("");
        if (!sessionID.empty()) {
            auto [it, isNew] = shapes.try_emplace(sessionID);
            if (isNew) {
                it->second.session = store.sessionWithID(sessionID);
                it->second.stored = it->second.session != nullptr;
                if (!it->second.stored)
                    it->second.session = fresh ? fresh : sessionWithMessage(*message);
            }
            if (!it->second.stored)
                p.merge.fresh = it->second.session;
            p.merge.summary = sessionSummary(*it->second.session, *message, false);
        }
        p.merge.countsUnread = !message->isRead && message->from != own;
        prepared.push_back(std::move(p));
    }

    std::vector<JTMergeResult> results(prepared.size());
    auto mergeEach = [&] {
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            if (!prepared[i].message)
                continue;
            results[i] = store.mergeMessage(prepared[i].message, prepared[i].merge);
            if (!results[i].stored)
                return false;
        }
        return true;
    };
    // One commit for the batch: a commit syncs the disk, which costs more than the batch's SQL.
    bool committed = prepared.size() > 1 ? store.performInTransaction(mergeEach) : mergeEach();
    if (!committed && prepared.size() > 1) {
        // One at a time, so that a message that cannot be stored loses no other.
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            if (prepared[i].message)
                results[i] = store.mergeMessage(prepared[i].message, prepared[i].merge);
        }
    }
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i].message)
            afterCommit(*prepared[i].message, results[i]);
    }
    return results;
}
