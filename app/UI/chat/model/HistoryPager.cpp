// Cloud history pages: the request for the page before the oldest row, the filter a page
// passes before it goes in at the front, and the list's own edits. Pages are kept in memory
// only; nothing here opens the conversation store.
#include "app/UI/chat/model/HistoryPager.h"

#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/UI/conversations/engine/JTForwardSender.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kTag = "history";
constexpr std::int64_t kDaySeconds = 86400;

// Floor puts each second into its day since 1970 in UTC, not into a span counted back from now:
// 86399 gives 0 and 86400 gives 1. Two moments a second apart can therefore lie a day apart.
std::int64_t wholeDays(double seconds)
{
    return static_cast<std::int64_t>(std::floor(seconds / kDaySeconds));
}

}  // namespace

HistoryPager::Request HistoryPager::standardRequest()
{
    return &JTIM_SDK_Manager::requestHistoryMessage;
}

std::shared_ptr<HistoryPager> HistoryPager::create(
    const JTSessionInfo& session, std::string ownName, Request request)
{
    // The message list, unread count and index are reset on the pager's own session object, so the
    // caller's conversation keeps its values.
    auto copy = JTSessionInfo::createWithSession(session);
    copy->messageArray.clear();
    copy->unReadCount = 0;
    copy->msgCurrentIndex = 0;
    return std::make_shared<HistoryPager>(
        Passkey {}, std::move(copy), std::move(ownName), std::move(request));
}

HistoryPager::HistoryPager(
    Passkey, std::shared_ptr<JTSessionInfo> copy, std::string ownName, Request request)
    : session_(std::move(copy))
    , ownName_(std::move(ownName))
    , request_(std::move(request))
{
    // request_ is called without a test in loadHistory, so an empty function must not get past
    // here. isGroup_ is read once, in the constructor, and later pages rely on it.
    assert(session_ && request_ && "a history pager needs its conversation and a request");
    isGroup_ = session_->isGroup();
}

// Pages ----------------------------------------------------------------------------------------

bool HistoryPager::loadHistory(Done done)
{
    // A second page for the same begin guid would put the same rows in twice.
    if (loading_)
        return false;
    // The guid of the oldest row marks where the next page starts. With no rows, or a null one in
    // front, it is empty and the request asks for the newest page.
    std::string begin = messages_.empty() || !messages_.front() ? "" : messages_.front()->guid;
    auto request = std::make_shared<HistoryMessageRequestModel>(isGroup_
            ? HistoryMessageRequestModel::initWithGourpName(
                session_->buddyID, begin, std::string(), kPageSize, true)
            : HistoryMessageRequestModel(session_->buddyID, begin, std::string(), kPageSize, true));
    // The oldest row itself is not asked for again.
    request->includebegin = false;

    // Set before the request goes out: if the answer came back inside the call, setting it
    // afterwards would leave the pager loading for good.
    loading_ = true;
    // The request holds the pager weakly, so closing the screen frees it while a page is on its
    // way. Both callbacks share one Done, as either of them may be the one to run.
    std::weak_ptr<HistoryPager> weak = weak_from_this();
    auto shared = std::make_shared<Done>(std::move(done));
    request_(
        std::move(request),
        [weak, shared](std::vector<MessagePtr> page) {
            if (auto self = weak.lock())
                self->pageArrived(std::move(page), *shared);
        },
        [weak, shared](NRIMError error) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before `done` runs, so the caller may start the next try from inside it. The
            // rows held stay as they were.
            self->loading_ = false;
            foundation::logWarning(kTag,
                "history page failed: " + std::to_string(error.code()) + " "
                    + error.detailDescription());
            if (*shared)
                (*shared)(Outcome { 0, true, error.code() });
        });
    return true;
}

// Walks the page backwards to turn newest first into oldest first: a page of m3, m2 with a hint,
// m1 comes out as m1, m3. The messages are shared, not copied, so the group's `from` and `to` are
// written into the objects of the page itself.
std::vector<HistoryPager::MessagePtr> HistoryPager::keptOfPage(
    const std::vector<MessagePtr>& newestFirst, bool isGroup, const std::string& ownName)
{
    std::vector<MessagePtr> kept;
    kept.reserve(newestFirst.size());
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        const MessagePtr& m = *it;
        if (!m || !m->hint.empty())
            continue;
        if (isGroup) {
            if (m->sendUserName == ownName)
                m->from = m->sendUserName;
            else
                m->to = ownName;
        }
        kept.push_back(m);
    }
    return kept;
}

void HistoryPager::pageArrived(std::vector<MessagePtr> page, const Done& done)
{
    // The flag falls first, so that `done` can ask for another page. That page then starts from
    // the new front row, which is why the insert also comes before `done`.
    loading_ = false;
    auto kept = keptOfPage(page, isGroup_, ownName_);
    messages_.insert(messages_.begin(), kept.begin(), kept.end());
    // The session's array is a second copy of the list and has to follow each change to messages_,
    // here and in remove().
    session_->messageArray = messages_;
    // The count is of rows kept: a page of 20 with 3 notices reports 17.
    if (done)
        done(Outcome { kept.size(), false, 0 });
}

bool HistoryPager::isOutOfRange(double nowSeconds) const
{
    if (messages_.empty() || !messages_.front())
        return false;
    // Both sides are cut to whole days before the subtraction. With the oldest row on day 100, any
    // time on day 130 gives 30 and is still in range; day 131 gives 31 and is out.
    return wholeDays(nowSeconds) - wholeDays(double(messages_.front()->timeStamp)) > kRangeDays;
}

// Rows -----------------------------------------------------------------------------------------

std::optional<std::size_t> HistoryPager::remove(const MessagePtr& message)
{
    if (!message)
        return std::nullopt;
    // The row itself first; a bubble showing a stand-in copy hands over its id instead.
    auto it = std::find(messages_.begin(), messages_.end(), message);
    // An empty id is not searched for, because it would match the first row that has no id either.
    if (it == messages_.end() && !message->messageID.empty())
        it = std::find_if(messages_.begin(), messages_.end(),
            [&](const MessagePtr& m) { return m && m->messageID == message->messageID; });
    if (it == messages_.end())
        return std::nullopt;
    // The row is worked out before the erase, which invalidates the iterator.
    auto row = static_cast<std::size_t>(it - messages_.begin());
    messages_.erase(it);
    session_->messageArray = messages_;
    return row;
}

bool HistoryPager::showsTimeStampAt(std::size_t row) const
{
    return JTChatRules::showsTimeStampAt(messages_, row);
}

double HistoryPager::heightForRow(std::size_t row, const JTChatRules::RowContext& context)
{
    if (row >= messages_.size() || !messages_[row])
        return 0;
    const MessageModel& m = *messages_[row];
    const bool stamp = showsTimeStampAt(row);
    // Cloud-file rows bypass the height cache: their base depends on the screen height alone,
    // 110.4 at 736, 85.33 at 568 and 100 otherwise, with the time row added on top.
    if (JTChatRules::bubbleFor(m).kind == JTChatRules::BubbleKind::CloudFile) {
        double base = context.screenHeight == 736 ? 110.4
            : context.screenHeight == 568         ? 85.33
                                                  : 100;
        return base + (stamp ? JTChatRules::kTimeRowHeight : 0);
    }
    return heights_.height(m, stamp, context);
}

// Forwarding -----------------------------------------------------------------------------------

std::optional<std::filesystem::path> HistoryPager::fileInFolder(std::string_view name) const
{
    // The name is checked before the join, since joining an absolute path would replace the folder
    // altogether. Whether the file exists is not looked at.
    if (!isSafeSessionFolderName(name))
        return std::nullopt;
    auto folder = sessionCacheFolder(session_->sessionID);
    if (!folder)
        return std::nullopt;
    return *folder / std::string(name);
}

bool HistoryPager::forward(
    const MessagePtr& message, const std::vector<std::shared_ptr<JTContacter>>& contacts) const
{
    // The null test has to come first, as the message is dereferenced for the call.
    return message
        && postChatForward(*message, contacts, session_->sessionID) == JTChatForwardOutcome::Posted;
}
