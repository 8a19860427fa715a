// One person's moments, headless: the list of a person's time line, newest first, paged with
// request type 13, with its text rows (the end marker and the two empty-list placeholders),
// likes, unfolding and deletions. Each answer is merged by the cursors of the request that
// asked (carried in its completion); repeats are dropped by moment id over the whole list.
// The end marker follows the list only after a first or older page of fewer than ten moments
// (an empty older page included), so it never stands between newer and older moments. Every
// pull or end-of-list request ends by stopping its own indicator, also when nothing was sent.
// Without a network nothing is sent. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/FindingInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class WorkCirclePersonModel : public std::enable_shared_from_this<WorkCirclePersonModel> {
public:
    enum class Indicator { Refresh, LoadMore };
    static constexpr int kRows = 10;
    static constexpr const char* kEndMarkerText = "没有更早的了";
    static constexpr const char* kOwnEmptyText = "大家都在等你发动态哦～";
    static constexpr const char* kOtherEmptyText = "Ta在用心感受，什么都没留下...";

    // What the screen hears; every member may be empty. All run on the main queue.
    struct Listener {
        // The rows changed: reload the list.
        std::function<void()> listChanged;
        // One record changed in place (a like, its count, unfolding): redraw the row only while
        // it shows this very record.
        std::function<void(const std::shared_ptr<EcircleMoment>&)> momentChanged;
        std::function<void(Indicator)> stopIndicator;
        // A text for a toast (a like that failed).
        std::function<void(const std::string&)> showMessage;
        // A like was refused because the moment is gone; the row has left the list.
        std::function<void(const std::string& momentId)> momentDeleted;
    };

    // The moments of `blogger` (a user id, never empty: an opener without one opens nothing).
    [[nodiscard]] static std::shared_ptr<WorkCirclePersonModel> create(std::string blogger);
    WorkCirclePersonModel(const WorkCirclePersonModel&) = delete;
    WorkCirclePersonModel& operator=(const WorkCirclePersonModel&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    [[nodiscard]] const std::string& blogger() const { return blogger_; }
    // The person is the signed-in user (his own placeholder shows).
    [[nodiscard]] bool isOwn() const;

    // Paging ----
    // The first page ("0", "0", page 1); its answer replaces the list. False without network.
    bool loadFirstPage();
    // Newer moments (the first moment's id, page 1). False, with the indicator stopped on the
    // next turn of the main queue, when there is no moment or no network.
    bool pullToRefresh();
    // Older moments (the last moment's id as max_id, page -1). False, with the indicator
    // stopped, when there is no moment (only a text row) or no network.
    bool loadMore();

    // Changes from the cells and the detail screen ----
    // Likes or withdraws the like of `moment` (a record of this list, captured now): its count
    // changes at once, the answer settles `liked`, a failure puts the count back. False when
    // nothing was sent (already in that state, a request pending, no network: the toast
    // "网络不给力啊").
    bool like(const std::shared_ptr<EcircleMoment>& moment, bool like);
    [[nodiscard]] bool isLikePending(const std::shared_ptr<EcircleMoment>& moment) const
    {
        return pendingLikes_.count(moment.get()) != 0;
    }
    // Removes the row of `momentId`; true when there was one.
    bool removeMoment(const std::string& momentId);
    // Folds or unfolds the long text of `moment`.
    void toggleExpanded(const std::shared_ptr<EcircleMoment>& moment);

    // State ----
    // The rows under the header: the moments, then the end marker or alone a placeholder.
    [[nodiscard]] const EcircleMomentList& rows() const { return rows_; }
    [[nodiscard]] const EcircleMomentList& moments() const { return moments_; }
    [[nodiscard]] bool showsEndMarker() const { return ended_ && !moments_.empty(); }
    // Whether a row is one of the screen's own text rows (never sent, opens nothing).
    [[nodiscard]] static bool isTextRow(const EcircleMoment& row);
    // The day text of a row (empty without a time) and whether row `index` shows it: the first
    // row always, a later one only when the row above falls on another day.
    [[nodiscard]] static std::string dayText(const EcircleMoment& row);
    [[nodiscard]] bool showsDayText(std::size_t index) const;
    [[nodiscard]] int pendingListRequests() const { return pendingList_; }

private:
    explicit WorkCirclePersonModel(std::string blogger)
        : blogger_(std::move(blogger))
    {
    }

    void sendList(const workcircle::Cursor& cursor);
    void listAnswered(const workcircle::Outcome& outcome);
    void likeAnswered(const std::shared_ptr<EcircleMoment>& moment, bool like,
        const workcircle::Outcome& outcome);
    // A like that did not go through: the button and the count go back.
    void likeUndone(const std::shared_ptr<EcircleMoment>& moment, bool like);
    void rebuildRows();
    void stopLater(Indicator indicator);
    void changed();

    std::string blogger_;
    Listener listener_;
    EcircleMomentList moments_;
    EcircleMomentList rows_;
    std::shared_ptr<EcircleMoment> endMarker_;
    std::shared_ptr<EcircleMoment> placeholder_;  // set after an empty first page
    std::set<const EcircleMoment*> pendingLikes_;
    bool ended_ = false;
    int pendingList_ = 0;
};
