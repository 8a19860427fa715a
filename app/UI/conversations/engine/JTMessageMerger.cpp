// The merge of one message: reads before the store's transaction (the conversation's row, a new
// conversation's name, the summary with its sender's name), the transaction itself, and after
// its commit the mention mark and the analytics event of a new message.
#include "app/UI/conversations/engine/JTMessageMerger.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/DataHelpers.h"

#include "platform/device/Analytics.h"

#include <utility>

JTMergeResult JTMessageMerger::merge(JTIMSessionDataBaseNew& store,
    const std::shared_ptr<MessageModel>& message, std::shared_ptr<JTSessionInfo> fresh)
{
    if (!message)
        return {};
    const std::string own = store.userID() + "_" + store.corpID();
    const std::string sessionID = NSUtil::getSessionIDFromMessageModel(*message, own).value_or("");

    JTMessageMerge merge;
    // The stored conversation decides how the summary reads; a new one is made only when
    // there is none (it looks its peer up in the contacts store).
    std::shared_ptr<JTSessionInfo> shape
        = sessionID.empty() ? nullptr : store.sessionWithID(sessionID);
    if (!shape && !sessionID.empty()) {
        merge.fresh = fresh ? std::move(fresh) : sessionWithMessage(*message);
        shape = merge.fresh;
    }
    if (shape)
        merge.summary = sessionSummary(*shape, *message, false);
    merge.countsUnread = !message->isRead && message->from != own;

    JTMergeResult result = store.mergeMessage(message, merge);
    if (!result.stored || !result.isNew || result.sessionID.empty())
        return result;
    if (mentionsSignedInUser(*message))
        setAtMentionMark(result.sessionID);
    if (message->chatVoiceData || message->fileType == MessageModel::kVoice)
        device::Analytics::shared()->event("Voice_IM");
    return result;
}
