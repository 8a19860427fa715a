// The timeline's list. Merges run once per answer on the main queue; each is linear in the
// rows shown (a set of the answer's ids, one pass over the list).
#include "app/UI/workCircle/logic/WorkCircleTimelineModel.h"

#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <unordered_set>

using workcircle::Cursor;
using workcircle::Outcome;

std::shared_ptr<WorkCircleTimelineModel> WorkCircleTimelineModel::create()
{
    return std::shared_ptr<WorkCircleTimelineModel>(new WorkCircleTimelineModel());
}

// Paging ----------------------------------------------------------------------------------

void WorkCircleTimelineModel::loadFirstPage()
{
    fullLoadOnNextPull_ = false;
    sendList(Cursor {});
}

bool WorkCircleTimelineModel::pullToRefresh()
{
    if (fullLoadOnNextPull_) {
        loadFirstPage();
        return true;
    }
    if (moments_.empty()) {
        stopLater(Indicator::Refresh);
        return false;
    }
    sendList(Cursor { moments_.front()->moment_id, "0", 1 });
    return true;
}

bool WorkCircleTimelineModel::loadMore()
{
    if (moments_.empty()) {
        stopLater(Indicator::LoadMore);
        return false;
    }
    sendList(Cursor { "0", moments_.back()->moment_id, -1 });
    return true;
}

void WorkCircleTimelineModel::sendList(const Cursor& cursor)
{
    ++pendingList_;
    std::weak_ptr<WorkCircleTimelineModel> weak = weak_from_this();
    auto sent = FindingInterface::timeline(cursor, {}, [weak](const Outcome& outcome) {
        if (auto self = weak.lock())
            self->listAnswered(outcome);
    });
    // No network: the client's toast has said so; the indicator stops, nothing more is asked.
    sent->notSent = [weak, newer = cursor.isNewer()] {
        if (auto self = weak.lock()) {
            --self->pendingList_;
            self->stop(newer ? Indicator::Refresh : Indicator::LoadMore);
        }
    };
}

void WorkCircleTimelineModel::listAnswered(const Outcome& outcome)
{
    --pendingList_;
    Cursor cursor = outcome.request.cursor();
    stop(cursor.isNewer() ? Indicator::Refresh : Indicator::LoadMore);
    if (outcome.ok) {
        const EcircleMomentList& answer = outcome.result.moments;
        if (!answer.empty()) {
            if (cursor.isFullLoad())
                moments_.clear();
            if (cursor.isNewer())
                mergeNewer(answer);
            else
                mergeOlder(answer);
        }
        if (cursor.isFullLoad())
            showsEmptyState_ = moments_.empty();
        else if (!moments_.empty())
            showsEmptyState_ = false;
        if (listener_.listChanged)
            listener_.listChanged();
    }
    requestUnread();
}

void WorkCircleTimelineModel::mergeNewer(const EcircleMomentList& answer)
{
    std::unordered_set<std::string> ids;
    EcircleMomentList merged;
    merged.reserve(answer.size() + moments_.size());
    for (const auto& moment : answer) {
        if (ids.insert(moment->moment_id).second)
            merged.push_back(moment);
    }
    // A pinned moment stays only while the newest answer carries it.
    for (auto& moment : moments_) {
        if (!moment->top && ids.insert(moment->moment_id).second)
            merged.push_back(std::move(moment));
    }
    moments_ = std::move(merged);
}

void WorkCircleTimelineModel::mergeOlder(const EcircleMomentList& answer)
{
    std::unordered_set<std::string> ids;
    ids.reserve(moments_.size() + answer.size());
    for (const auto& moment : moments_)
        ids.insert(moment->moment_id);
    for (const auto& moment : answer) {
        if (ids.insert(moment->moment_id).second)
            moments_.push_back(moment);
    }
}

void WorkCircleTimelineModel::stop(Indicator indicator)
{
    if (listener_.stopIndicator)
        listener_.stopIndicator(indicator);
}

void WorkCircleTimelineModel::stopLater(Indicator indicator)
{
    // After the handler that started the indicator has returned, as an answer would.
    std::weak_ptr<WorkCircleTimelineModel> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, indicator] {
        if (auto self = weak.lock())
            self->stop(indicator);
    });
}

void WorkCircleTimelineModel::requestUnread()
{
    std::weak_ptr<WorkCircleTimelineModel> weak = weak_from_this();
    FindingInterface::unreadNum({}, [weak](const Outcome& outcome) {
        auto self = weak.lock();
        if (!self || !outcome.ok)
            return;
        self->unread_ = outcome.result.unread;
        if (self->listener_.unreadChanged)
            self->listener_.unreadChanged(self->unread_);
    });
}

// Changes ---------------------------------------------------------------------------------

std::shared_ptr<EcircleMomentDelivery> WorkCircleTimelineModel::ownLikeEntry()
{
    auto user = JTUserInfoManager::shareInstance();
    auto entry = std::make_shared<EcircleMomentDelivery>();
    std::string uid = user->getUID();
    entry->owner_id = uid + "_" + workcircle::currentGid();
    entry->userInfo = std::make_shared<EmployeeModel>();
    entry->userInfo->name = user->getName();
    entry->userInfo->phone = user->getPhone();
    entry->userInfo->avatarimgurl = JTPlatformAPI::getAvatarUrlStr(uid);
    return entry;
}

bool WorkCircleTimelineModel::like(const std::shared_ptr<EcircleMoment>& moment, bool like)
{
    if (!moment || moment->liked == like || isLikePending(moment))
        return false;
    if (!NSUtil::networkExist()) {
        if (listener_.showMessage)
            listener_.showMessage("网络不给力啊 ");
        return false;
    }
    pendingLikes_.insert(moment.get());
    moment->like_num = std::max(0, moment->like_num + (like ? 1 : -1));
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
    std::weak_ptr<WorkCircleTimelineModel> weak = weak_from_this();
    auto sent
        = FindingInterface::like(*moment, like, {}, [weak, moment, like](const Outcome& outcome) {
              if (auto self = weak.lock())
                  self->likeAnswered(moment, like, outcome);
          });
    sent->notSent = [weak, moment, like] {
        if (auto self = weak.lock())
            self->likeUndone(moment, like);
    };
    return true;
}

void WorkCircleTimelineModel::likeUndone(const std::shared_ptr<EcircleMoment>& moment, bool like)
{
    pendingLikes_.erase(moment.get());
    moment->like_num = std::max(0, moment->like_num + (like ? -1 : 1));
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
}

void WorkCircleTimelineModel::likeAnswered(
    const std::shared_ptr<EcircleMoment>& moment, bool like, const Outcome& outcome)
{
    if (!outcome.ok) {
        likeUndone(moment, like);
        if (workcircle::failureCode(outcome.message) == workcircle::kMomentDeleted) {
            if (listener_.momentDeleted)
                listener_.momentDeleted(moment->moment_id);
            removeMoment(moment->moment_id);
            return;
        }
        if (listener_.showMessage)
            listener_.showMessage(outcome.message);
        return;
    }
    pendingLikes_.erase(moment.get());
    std::string uid = workcircle::currentUid();
    auto isOwn = [&uid](const std::shared_ptr<EcircleMomentDelivery>& entry) {
        return entry && workcircle::isOwnedBy(entry->owner_id, uid);
    };
    moment->liked = like;
    auto own = std::find_if(moment->likes.begin(), moment->likes.end(), isOwn);
    if (like && own == moment->likes.end())
        moment->likes.insert(moment->likes.begin(), ownLikeEntry());
    else if (!like && own != moment->likes.end())
        moment->likes.erase(own);
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
}

void WorkCircleTimelineModel::removeMoment(const std::string& momentId)
{
    requestUnread();
    auto end = std::remove_if(moments_.begin(), moments_.end(),
        [&](const std::shared_ptr<EcircleMoment>& m) { return m->moment_id == momentId; });
    moments_.erase(end, moments_.end());
    if (listener_.listChanged)
        listener_.listChanged();
}

void WorkCircleTimelineModel::changeCounts(
    const std::string& momentId, std::int32_t comments, std::int32_t likes)
{
    for (const auto& moment : moments_) {
        if (moment->moment_id == momentId) {
            moment->comment_num = std::max(0, comments);
            moment->like_num = std::max(0, likes);
            if (listener_.momentChanged)
                listener_.momentChanged(moment);
            return;
        }
    }
}

void WorkCircleTimelineModel::toggleExpanded(const std::shared_ptr<EcircleMoment>& moment)
{
    if (!moment)
        return;
    moment->isShowAll = !moment->isShowAll;
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
}
