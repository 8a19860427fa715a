// The timeline's list, headless: the moments shown (newest first), paging both ways, the
// merges, the unread numbers, likes and unfolding. Each list answer is merged by the cursors
// of the request that asked (carried in its outcome), so overlapping answers cannot be read
// against each other's ids; repeats are dropped by moment id over the whole list; a pinned
// moment stays only while the newest answer carries it. Every list request ends by stopping
// its own indicator, also when nothing could be sent. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/FindingInterface.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class WorkCircleTimelineModel : public std::enable_shared_from_this<WorkCircleTimelineModel> {
public:
    enum class Indicator { Refresh, LoadMore };

    // What the screen hears; every member may be empty. All run on the main queue.
    struct Listener {
        // The rows changed: reload the whole list.
        std::function<void()> listChanged;
        // One record changed in place (a like, its count, unfolding): redraw the row only while
        // it shows this very record.
        std::function<void(const std::shared_ptr<EcircleMoment>&)> momentChanged;
        std::function<void(Indicator)> stopIndicator;
        std::function<void(const workcircle::Unread&)> unreadChanged;
        // A text for a toast (a like that failed).
        std::function<void(const std::string&)> showMessage;
        // A like was refused because the moment is gone (alert "该动态已被发布者删除").
        std::function<void(const std::string& momentId)> momentDeleted;
    };

    [[nodiscard]] static std::shared_ptr<WorkCircleTimelineModel> create();
    WorkCircleTimelineModel(const WorkCircleTimelineModel&) = delete;
    WorkCircleTimelineModel& operator=(const WorkCircleTimelineModel&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Paging ----
    // The full load ("0", "0", page 1): the screen's first load and after a publish.
    void loadFirstPage();
    // Newer moments (the first row's id, page 1), or a full load after
    // requestFullLoadOnNextPull(). False when nothing was sent (an empty list); the refresh
    // indicator is then stopped on the next turn of the main queue.
    bool pullToRefresh();
    // Older moments (the last row's id as max_id, page -1). False, with the indicator
    // stopped, when nothing was sent.
    bool loadMore();
    // The tab re-selection asks the next pull for a full load.
    void requestFullLoadOnNextPull() { fullLoadOnNextPull_ = true; }
    // Unread numbers (type 3).
    void requestUnread();

    // Changes from the cells and the other screens ----
    // Likes or withdraws the like of `moment` (a record of this list, captured now): its count
    // changes at once, the answer sets `liked` and the own like entry, a failure puts the
    // count back. False when nothing was sent (already in that state, a request pending, no
    // network: the toast "网络不给力啊 ").
    bool like(const std::shared_ptr<EcircleMoment>& moment, bool like);
    [[nodiscard]] bool isLikePending(const std::shared_ptr<EcircleMoment>& moment) const
    {
        return pendingLikes_.count(moment.get()) != 0;
    }
    // Removes every row of `momentId` and asks for the unread numbers.
    void removeMoment(const std::string& momentId);
    // New counts from the detail screen.
    void changeCounts(const std::string& momentId, std::int32_t comments, std::int32_t likes);
    // Folds or unfolds the long text of `moment`.
    void toggleExpanded(const std::shared_ptr<EcircleMoment>& moment);

    // State ----
    [[nodiscard]] const EcircleMomentList& moments() const { return moments_; }
    // True after a full load that left the list empty (the empty picture and the publish
    // button show); false once moments arrive.
    [[nodiscard]] bool showsEmptyState() const { return showsEmptyState_; }
    [[nodiscard]] const workcircle::Unread& unread() const { return unread_; }
    // List requests sent and not yet answered.
    [[nodiscard]] int pendingListRequests() const { return pendingList_; }

    // The like entry of the signed-in user as the server would list it.
    [[nodiscard]] static std::shared_ptr<EcircleMomentDelivery> ownLikeEntry();

private:
    WorkCircleTimelineModel() = default;

    void sendList(const workcircle::Cursor& cursor);
    void listAnswered(const workcircle::Outcome& outcome);
    void mergeNewer(const EcircleMomentList& answer);
    void mergeOlder(const EcircleMomentList& answer);
    void likeAnswered(const std::shared_ptr<EcircleMoment>& moment, bool like,
        const workcircle::Outcome& outcome);
    // A like that did not go through: the count goes back and the button may be used again.
    void likeUndone(const std::shared_ptr<EcircleMoment>& moment, bool like);
    void stop(Indicator indicator);
    void stopLater(Indicator indicator);

    Listener listener_;
    EcircleMomentList moments_;
    workcircle::Unread unread_;
    std::set<const EcircleMoment*> pendingLikes_;
    bool fullLoadOnNextPull_ = false;
    bool showsEmptyState_ = false;
    int pendingList_ = 0;
};
