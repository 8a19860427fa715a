// A person's moments. Merges run once per answer on the main queue, linear in the moments
// shown; the rows are rebuilt from the moments and the two flags after every change, so a
// text row can never end up inside the list.
#include "app/UI/workCircle/logic/WorkCirclePersonModel.h"

#include "app/storage/NetworkState.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <unordered_set>

using workcircle::Cursor;
using workcircle::Outcome;

namespace {

// Shows one person's moments and handles likes on them. moments_ holds what the server sent, while
// rows_ is derived from it by rebuildRows(), which adds an empty-list text or an end marker as
// rows made here. Paging runs from sendList() to listAnswered(), which merges by cursor, rebuilds
// the rows and then tells the listener. A like changes the shared moment at once, and
// likeAnswered() later confirms it or has likeUndone() take it back. Code that changes moments_
// must rebuild the rows before the listener hears of it.
std::shared_ptr<EcircleMoment> personTextRow(const char* text, const char* id)
{
    auto row = std::make_shared<EcircleMoment>();
    row->content = text;
    row->moment_id = id;
    return row;
}

}  // namespace

std::shared_ptr<WorkCirclePersonModel> WorkCirclePersonModel::create(std::string blogger)
{
    return std::shared_ptr<WorkCirclePersonModel>(new WorkCirclePersonModel(std::move(blogger)));
}

// An empty uid counts as nobody, so an empty blogger_ is not taken for the user's own page.
bool WorkCirclePersonModel::isOwn() const
{
    const std::string uid = workcircle::currentUid();
    return !uid.empty() && blogger_ == uid;
}

// Judged by the content alone, so a new text given to personTextRow() has to be added here too, or
// like() would treat that row as a moment.
bool WorkCirclePersonModel::isTextRow(const EcircleMoment& row)
{
    return row.content == kEndMarkerText || row.content == kOwnEmptyText
        || row.content == kOtherEmptyText;
}

std::string WorkCirclePersonModel::dayText(const EcircleMoment& row)
{
    if (row.create_time.empty())
        return {};
    // A time that cannot be formatted gives an empty text, the same as a missing one.
    return FindingInterface::timeFormat(row.create_time).value_or(std::string());
}

// A day is shown where it differs from the row above: rows of Monday, Monday, Sunday give true,
// false, true. An index past the end gives false.
bool WorkCirclePersonModel::showsDayText(std::size_t index) const
{
    if (index >= rows_.size())
        return false;
    return index == 0 || dayText(*rows_[index - 1]) != dayText(*rows_[index]);
}

// Paging ----------------------------------------------------------------------------------

bool WorkCirclePersonModel::loadFirstPage()
{
    // Only the return value tells the caller that nothing was sent; no indicator is stopped on
    // this path.
    if (blogger_.empty() || !NSUtil::networkExist())
        return false;
    sendList(Cursor {});
    return true;
}

bool WorkCirclePersonModel::pullToRefresh()
{
    if (moments_.empty() || !NSUtil::networkExist()) {
        stopLater(Indicator::Refresh);
        return false;
    }
    // Taken from moments_ and not rows_, so the "0" id of the empty-list text cannot become a
    // cursor.
    sendList(Cursor { moments_.front()->moment_id, "0", 1 });
    return true;
}

bool WorkCirclePersonModel::loadMore()
{
    // The end marker is never a cursor: the last moment is.
    if (moments_.empty() || !NSUtil::networkExist()) {
        stopLater(Indicator::LoadMore);
        return false;
    }
    sendList(Cursor { "0", moments_.back()->moment_id, -1 });
    return true;
}

void WorkCirclePersonModel::sendList(const Cursor& cursor)
{
    ++pendingList_;
    std::weak_ptr<WorkCirclePersonModel> weak = weak_from_this();
    auto sent
        = FindingInterface::userTimeline(blogger_, cursor, {}, [weak](const Outcome& outcome) {
              if (auto self = weak.lock())
                  self->listAnswered(outcome);
          });
    // No network: the client's toast has said so; the indicator stops.
    sent->notSent = [weak, older = cursor.page == -1] {
        auto self = weak.lock();
        if (!self)
            return;
        --self->pendingList_;
        if (self->listener_.stopIndicator)
            self->listener_.stopIndicator(older ? Indicator::LoadMore : Indicator::Refresh);
    };
}

void WorkCirclePersonModel::listAnswered(const Outcome& outcome)
{
    --pendingList_;
    const Cursor cursor = outcome.request.cursor();
    if (listener_.stopIndicator)
        listener_.stopIndicator(cursor.page == -1 ? Indicator::LoadMore : Indicator::Refresh);
    if (!outcome.ok)
        return;  // the list stays as it was
    const EcircleMomentList& answer = outcome.result.moments;
    // Fewer moments than a full page are read as the end of the list. This is measured on the raw
    // answer, before repeats are dropped, so repeats alone do not end the paging.
    const bool shortPage = answer.size() < static_cast<std::size_t>(kRows);
    if (cursor.isFullLoad()) {
        moments_.clear();
        std::unordered_set<std::string> ids;
        for (const auto& m : answer) {
            if (ids.insert(m->moment_id).second)
                moments_.push_back(m);
        }
        ended_ = shortPage;
        // An empty answer also sets ended_, but rebuildRows() looks at the placeholder first, so
        // the text stands without an end marker.
        placeholder_ = moments_.empty()
            ? personTextRow(isOwn() ? kOwnEmptyText : kOtherEmptyText, "0")
            : nullptr;
    } else if (cursor.isNewer()) {
        // A newer page says nothing about the old end of the list, so ended_ is left as it is in
        // this branch.
        if (answer.empty())
            return;
        // Newer moments go on top; a moment shown again takes its place there once.
        std::unordered_set<std::string> ids;
        EcircleMomentList merged;
        merged.reserve(answer.size() + moments_.size());
        for (const auto& m : answer) {
            if (ids.insert(m->moment_id).second)
                merged.push_back(m);
        }
        // The answer's moments went in first, so its fresh copy wins over the one held: with 5, 4
        // shown and 6, 5 answered, the result is 6, 5, 4 with the new 5. Moving out of moments_ is
        // fine because it is replaced right after.
        for (auto& m : moments_) {
            if (ids.insert(m->moment_id).second)
                merged.push_back(std::move(m));
        }
        moments_ = std::move(merged);
        placeholder_ = nullptr;
    } else {
        // Here the moments already shown win, and repeats in the older page are dropped.
        std::unordered_set<std::string> ids;
        for (const auto& m : moments_)
            ids.insert(m->moment_id);
        for (const auto& m : answer) {
            if (ids.insert(m->moment_id).second)
                moments_.push_back(m);
        }
        ended_ = shortPage;
    }
    // The rows must be rebuilt before the listener runs, or the screen would reload the old ones.
    rebuildRows();
    if (listener_.listChanged)
        listener_.listChanged();
}

void WorkCirclePersonModel::rebuildRows()
{
    // Copies pointers only, so a change made to a moment shows in both lists without a rebuild.
    rows_ = moments_;
    if (moments_.empty() && placeholder_) {
        rows_.push_back(placeholder_);
        return;
    }
    if (ended_) {
        // Made once and reused, so the marker stays the same object from one rebuild to the next.
        if (!endMarker_)
            endMarker_ = personTextRow(kEndMarkerText, "");
        rows_.push_back(endMarker_);
    }
}

void WorkCirclePersonModel::stopLater(Indicator indicator)
{
    // After the handler that started the indicator has returned, as an answer would.
    std::weak_ptr<WorkCirclePersonModel> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, indicator] {
        auto self = weak.lock();
        if (self && self->listener_.stopIndicator)
            self->listener_.stopIndicator(indicator);
    });
}

// Changes ---------------------------------------------------------------------------------

void WorkCirclePersonModel::changed()
{
    rebuildRows();
    if (listener_.listChanged)
        listener_.listChanged();
}

bool WorkCirclePersonModel::like(const std::shared_ptr<EcircleMoment>& moment, bool like)
{
    // A second tap is refused while the first is pending; otherwise two answers could settle the
    // same moment in either order.
    if (!moment || isTextRow(*moment) || moment->liked == like || isLikePending(moment))
        return false;
    // Checked before anything is changed, so there is nothing to undo on this path.
    if (!NSUtil::networkExist()) {
        if (listener_.showMessage)
            listener_.showMessage("网络不给力啊");
        return false;
    }
    // Keyed by address. The callbacks below hold the moment itself, so the address cannot pass to
    // another moment while they wait.
    pendingLikes_.insert(moment.get());
    // The button shows the new state at once; the answer settles `liked`.
    moment->liked = like;
    // The count is held at zero or above, also when an unlike meets a count of 0.
    moment->like_num = std::max(0, moment->like_num + (like ? 1 : -1));
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
    std::weak_ptr<WorkCirclePersonModel> weak = weak_from_this();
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

// Mirrors the change made in like(): a like that took the count from 3 to 4 brings it back to 3.
// The pending mark goes first, so the listener already sees the moment as free to be liked again.
void WorkCirclePersonModel::likeUndone(const std::shared_ptr<EcircleMoment>& moment, bool like)
{
    pendingLikes_.erase(moment.get());
    moment->liked = !like;
    moment->like_num = std::max(0, moment->like_num + (like ? -1 : 1));
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
}

void WorkCirclePersonModel::likeAnswered(
    const std::shared_ptr<EcircleMoment>& moment, bool like, const Outcome& outcome)
{
    if (outcome.ok) {
        // The count is not touched: like() has already changed it.
        pendingLikes_.erase(moment.get());
        moment->liked = like;
        if (listener_.momentChanged)
            listener_.momentChanged(moment);
        return;
    }
    // Undone before the cause is looked at, so the moment object is right again for other holders
    // even when it leaves this list.
    likeUndone(moment, like);
    if (workcircle::failureCode(outcome.message) == workcircle::kMomentDeleted) {
        // The list is updated and announced before momentDeleted is heard. The id stays readable
        // after the removal because the callback still holds the moment.
        removeMoment(moment->moment_id);
        if (listener_.momentDeleted)
            listener_.momentDeleted(moment->moment_id);
        return;
    }
    if (listener_.showMessage)
        listener_.showMessage(outcome.message);
}

bool WorkCirclePersonModel::removeMoment(const std::string& momentId)
{
    // The first match is enough, since listAnswered() keeps each id once.
    auto it = std::find_if(moments_.begin(), moments_.end(),
        [&](const std::shared_ptr<EcircleMoment>& m) { return m->moment_id == momentId; });
    if (it == moments_.end())
        return false;
    moments_.erase(it);
    changed();
    return true;
}

void WorkCirclePersonModel::toggleExpanded(const std::shared_ptr<EcircleMoment>& moment)
{
    if (!moment)
        return;
    // The flag sits on the shared moment, so rows_ needs no rebuild and only this moment is
    // reported as changed.
    moment->isShowAll = !moment->isShowAll;
    if (listener_.momentChanged)
        listener_.momentChanged(moment);
}
