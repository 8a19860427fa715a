// The notifications screen's two lists, headless: "新消息" (the server's undelivered
// notifications, unread "0") and "历史消息" (the delivered ones, unread "1"), each paged with
// request type 9. Every answer is merged into the list its request asked for, by that
// request's cursors (both carried in its completion), so an answer that arrives after the tab
// changed still lands where it belongs; repeats are dropped by notifyId over the whole list.
// A notification without an id (an unknown type, a part missing) cannot be paged or told
// apart and is not listed. Every refresh or next page ends by stopping its own indicator, also
// when nothing could be sent. Without a network nothing is sent and nothing is said. Main
// thread only.
#pragma once

#include "app/UI/workCircle/logic/FindingInterface.h"

#include <functional>
#include <memory>
#include <string>

class WorkCircleNotificationsModel
    : public std::enable_shared_from_this<WorkCircleNotificationsModel> {
public:
    enum class Tab { New = 0, History = 1 };
    enum class Indicator { Refresh, LoadMore };
    static constexpr int kRows = 10;

    // What the screen hears; every member may be empty. All run on the main queue.
    struct Listener {
        // The rows of `tab` changed (reload when it is the tab shown).
        std::function<void(Tab tab)> listChanged;
        std::function<void(Indicator)> stopIndicator;
    };

    [[nodiscard]] static std::shared_ptr<WorkCircleNotificationsModel> create();
    WorkCircleNotificationsModel(const WorkCircleNotificationsModel&) = delete;
    WorkCircleNotificationsModel& operator=(const WorkCircleNotificationsModel&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Paging ----
    // The first page of the tab shown ("0", "0", page 1); its answer replaces the tab's rows.
    void loadFirstPage();
    // Newer notifications of the tab shown (its first row's id, page 1; a first page when the
    // tab is empty). False when nothing was sent (no network); the indicator then stops on the
    // next turn of the main queue.
    bool refresh();
    // Older notifications of the tab shown (its last row's id as max_id, page -1). False, with
    // the indicator stopped, when the tab is empty or there is no network.
    bool loadMore();

    // Tabs ----
    // Shows `tab`. Back to the new tab loads its first page; the history tab's first entry
    // loads its first page, a later entry puts the new tab's notifications in front of the
    // history (only those not there yet) and sends nothing. The tab already shown: nothing.
    void selectTab(Tab tab);
    [[nodiscard]] Tab tab() const { return tab_; }

    // State ----
    [[nodiscard]] const NotifyList& rows(Tab tab) const
    {
        return tab == Tab::New ? newRows_ : historyRows_;
    }
    [[nodiscard]] const NotifyList& shownRows() const { return rows(tab_); }
    [[nodiscard]] int pendingRequests() const { return pending_; }

    // The text of a notification's row: the comment, "回复" + the answered author + " : " +
    // the comment for a reply, "点了赞" for anything else.
    [[nodiscard]] static std::string rowText(const notifyModel& notify);

private:
    WorkCircleNotificationsModel() = default;

    void send(Tab tab, const workcircle::Cursor& cursor);
    void answered(Tab tab, const workcircle::Outcome& outcome);
    void stopLater(Indicator indicator);
    [[nodiscard]] NotifyList& rowsOf(Tab tab) { return tab == Tab::New ? newRows_ : historyRows_; }

    Listener listener_;
    NotifyList newRows_;
    NotifyList historyRows_;
    Tab tab_ = Tab::New;
    bool historyEntered_ = false;
    int pending_ = 0;
};
