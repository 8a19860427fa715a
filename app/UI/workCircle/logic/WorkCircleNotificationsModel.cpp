// The notifications' lists. Merges run once per answer on the main queue, linear in the rows
// of the tab (a set of the ids shown, one pass).
#include "app/UI/workCircle/logic/WorkCircleNotificationsModel.h"

#include "app/storage/NetworkState.h"

#include "platform/foundation/DispatchQueue.h"

#include <unordered_set>

using workcircle::Cursor;
using workcircle::Outcome;

// Pages the two notification tabs and joins their rows. A load works on the tab shown, and send()
// binds that tab into the callback, so answered() merges into the right list whatever tab_ has
// become by then. The cursor that comes back with the answer decides whether rows are replaced,
// put on top or appended, and which indicator stops. selectTab() either loads a first page or
// copies the new tab's rows into the history without a request.
std::shared_ptr<WorkCircleNotificationsModel> WorkCircleNotificationsModel::create()
{
    return std::shared_ptr<WorkCircleNotificationsModel>(new WorkCircleNotificationsModel());
}

std::string WorkCircleNotificationsModel::rowText(const notifyModel& n)
{
    switch (n.notify_type) {
    case 1:
        return n.comment ? n.comment->content : std::string();
    case 2:
    case 3: {
        // A reply whose answered author is missing still gets its row, with the name left empty
        // between the label and the colon.
        std::string answered = n.replyComment && n.replyComment->userInfo
            ? n.replyComment->userInfo->name
            : std::string();
        return "回复" + answered + " : " + (n.comment ? n.comment->content : std::string());
    }
    default:
        return "点了赞";
    }
}

// Paging ----------------------------------------------------------------------------------

void WorkCircleNotificationsModel::loadFirstPage()
{
    if (NSUtil::networkExist())
        send(tab_, Cursor {});
}

bool WorkCircleNotificationsModel::refresh()
{
    if (!NSUtil::networkExist()) {
        stopLater(Indicator::Refresh);
        return false;
    }
    const NotifyList& rows = shownRows();
    // A row id is a usable cursor because answered() lists no notification without one.
    send(tab_, rows.empty() ? Cursor {} : Cursor { rows.front()->notifyId, "0", 1 });
    return true;
}

bool WorkCircleNotificationsModel::loadMore()
{
    const NotifyList& rows = shownRows();
    if (rows.empty() || !NSUtil::networkExist()) {
        stopLater(Indicator::LoadMore);
        return false;
    }
    send(tab_, Cursor { "0", rows.back()->notifyId, -1 });
    return true;
}

void WorkCircleNotificationsModel::send(Tab tab, const Cursor& cursor)
{
    ++pending_;
    std::weak_ptr<WorkCircleNotificationsModel> weak = weak_from_this();
    auto sent = FindingInterface::notifications(
        cursor, tab == Tab::New ? "0" : "1", {}, [weak, tab](const Outcome& outcome) {
            if (auto self = weak.lock())
                self->answered(tab, outcome);
        });
    // No network: the client's toast has said so; the indicator stops.
    sent->notSent = [weak, newer = cursor.isNewer()] {
        auto self = weak.lock();
        if (!self)
            return;
        --self->pending_;
        if (self->listener_.stopIndicator)
            self->listener_.stopIndicator(newer ? Indicator::Refresh : Indicator::LoadMore);
    };
}

void WorkCircleNotificationsModel::answered(Tab tab, const Outcome& outcome)
{
    --pending_;
    const Cursor cursor = outcome.request.cursor();
    // Comes before the check for failure, so the indicator also stops when the request failed.
    if (listener_.stopIndicator)
        listener_.stopIndicator(cursor.isNewer() ? Indicator::Refresh : Indicator::LoadMore);
    if (!outcome.ok)
        return;  // the tab keeps its rows
    NotifyList& rows = rowsOf(tab);
    std::unordered_set<std::string> ids;
    NotifyList fresh;
    const bool fullLoad = cursor.isFullLoad();
    // The old rows count as known only when they stay. On a full load they are about to be
    // replaced, and counting them would drop the rows the server sent again.
    if (!fullLoad) {
        for (const auto& n : rows)
            ids.insert(n->notifyId);
    }
    for (const auto& n : outcome.result.notifications) {
        // The id goes into the set only after the null and empty checks. With 9, 8 shown, a newer
        // page 10, 9 leaves 10 as fresh, and the tab becomes 10, 9, 8.
        if (n && !n->notifyId.empty() && ids.insert(n->notifyId).second)
            fresh.push_back(n);
    }
    // A full load takes over even an empty answer, which clears the tab; a page without fresh rows
    // returns without telling the listener.
    if (fullLoad)
        rows = std::move(fresh);
    else if (fresh.empty())
        return;
    else if (cursor.isNewer())
        rows.insert(rows.begin(), fresh.begin(), fresh.end());
    else
        rows.insert(rows.end(), fresh.begin(), fresh.end());
    if (listener_.listChanged)
        listener_.listChanged(tab);
}

void WorkCircleNotificationsModel::stopLater(Indicator indicator)
{
    // After the handler that started the indicator has returned, as an answer would.
    std::weak_ptr<WorkCircleNotificationsModel> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, indicator] {
        auto self = weak.lock();
        if (self && self->listener_.stopIndicator)
            self->listener_.stopIndicator(indicator);
    });
}

// Tabs ------------------------------------------------------------------------------------

void WorkCircleNotificationsModel::selectTab(Tab tab)
{
    if (tab == tab_)
        return;
    // Set before loading, because loadFirstPage() asks for whatever tab_ names.
    tab_ = tab;
    if (tab == Tab::New) {
        loadFirstPage();
        return;
    }
    if (!historyEntered_) {
        // Marks the first visit, so later visits take the merging path below and keep the history
        // pages already loaded.
        historyEntered_ = true;
        loadFirstPage();
        return;
    }
    // What the new tab fetched since was delivered, so it now belongs to the history.
    std::unordered_set<std::string> ids;
    // Seeding the set with the history keeps its own rows in place. History 5, 4 and new rows 7,
    // 6, 5 give front 7, 6, and the history becomes 7, 6, 5, 4.
    for (const auto& n : historyRows_)
        ids.insert(n->notifyId);
    NotifyList front;
    for (const auto& n : newRows_) {
        if (ids.insert(n->notifyId).second)
            front.push_back(n);
    }
    // Nothing was added, so the screen is not asked to reload.
    if (front.empty())
        return;
    // The rows are copied, not taken: the new tab keeps them until its next first page replaces
    // them.
    historyRows_.insert(historyRows_.begin(), front.begin(), front.end());
    if (listener_.listChanged)
        listener_.listChanged(Tab::History);
}
