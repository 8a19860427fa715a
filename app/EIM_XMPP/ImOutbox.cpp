// Waiting records and pending sends of the hub. Records wait in one list, oldest first (their
// deadlines come in that order), indexed by id, so that settling one costs the same however
// many others wait.
#include "app/EIM_XMPP/ImOutbox.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cassert>
#include <utility>

// Tracks messages that wait for an answer and sends still in preparation. A waiting record enters
// through wait() and leaves by being settled, by its deadline or by failAllWaiting(); report()
// then sets its state and runs its callback. One timer, set for the oldest record, serves them
// all, while each pending send has its own. Timer callbacks hold only a weak pointer to self_, so
// one that fires after destruction does nothing. Nothing here locks and the timers run on the main
// queue, so calls belong there too.
ImOutbox::ImOutbox(std::shared_ptr<foundation::Clock> clock)
    : clock_(std::move(clock))
    , self_(std::make_shared<ImOutbox*>(this))
{
    assert(clock_ && "an outbox needs a clock");
}

// Stops the timers without running any callback: records still waiting are dropped unreported.
ImOutbox::~ImOutbox()
{
    if (deadlineTimer_)
        clock_->cancel(*deadlineTimer_);
    for (const auto& [id, pending] : pending_)
        if (pending.timer)
            clock_->cancel(*pending.timer);
}

// Waiting records ------------------------------------------------------------------------------

void ImOutbox::wait(std::shared_ptr<MessageModel> model, StateBlock done, std::string target)
{
    assert(model && "only a record can wait");
    // Copied before the model is moved into the record, because the index needs it afterwards.
    std::string id = model->messageID;
    // Every deadline is the current monotonic time plus the same constant, so appending keeps the
    // list sorted. A different delay per record would break the rule that the front is due first.
    waiting_.push_back({ std::move(model), std::move(done), clock_->monotonic() + kDeadlineSeconds,
        std::move(target), id });
    byId_[std::move(id)].push_back(std::prev(waiting_.end()));
    armDeadline();
}

void ImOutbox::armDeadline()
{
    // While expireDue() runs, it arms the timer itself once it is done.
    if (deadlineTimer_ || expiring_ || waiting_.empty())
        return;
    std::weak_ptr<ImOutbox*> weak = self_;
    deadlineTimer_ = clock_->after(
        waiting_.front().deadline - clock_->monotonic(),
        [weak] {
            if (auto self = weak.lock()) {
                (*self)->deadlineTimer_.reset();
                (*self)->expireDue();
            }
        },
        foundation::DispatchQueue::main());
}

bool ImOutbox::settle(std::string_view messageID, bool success)
{
    auto found = byId_.find(std::string(messageID));
    if (found == byId_.end())
        return false;
    // When several records wait under one id, an answer settles the oldest only. The record has
    // left the list and the index before its callback runs, so the callback may wait again under
    // the same id.
    Waiting record = take(found->second.front());
    // The timer stays: when it fires for a record settled meanwhile, it moves on to the next.
    report(std::move(record), success, success ? 0 : kRefusedCode);
    return true;
}

bool ImOutbox::isWaiting(std::string_view messageID) const
{
    return byId_.count(std::string(messageID)) != 0;
}

std::string ImOutbox::waitingTarget(std::string_view messageID) const
{
    auto found = byId_.find(std::string(messageID));
    return found == byId_.end() ? std::string() : found->second.front()->target;
}

void ImOutbox::failAllWaiting(std::int32_t code)
{
    // The list is swapped out first, so a record that a callback adds lands in the new list and is
    // not failed with the old ones. The index must be cleared along with it, as its iterators
    // point into the old list.
    WaitingList all = std::exchange(waiting_, {});
    byId_.clear();
    if (deadlineTimer_)
        clock_->cancel(*std::exchange(deadlineTimer_, std::nullopt));
    for (Waiting& record : all)
        report(std::move(record), false, code);
}

void ImOutbox::expireDue()
{
    // A callback may wait again, clear the box or end the hub with it.
    std::weak_ptr<ImOutbox*> alive = self_;
    expiring_ = true;
    // A millisecond of slack: the timer's delay was computed from the clock's time.
    while (!waiting_.empty() && waiting_.front().deadline <= clock_->monotonic() + 1e-3) {
        Waiting record = take(waiting_.begin());
        report(std::move(record), false, kTimeoutCode);
        // The callback may have destroyed this object, so no member, not even expiring_, may be
        // touched from here.
        if (alive.expired())
            return;
    }
    expiring_ = false;
    armDeadline();
}

ImOutbox::Waiting ImOutbox::take(WaitingList::iterator it)
{
    // The oldest record of its id is the first of its index entry.
    auto entry = byId_.find(it->id);
    assert(entry != byId_.end() && entry->second.front() == it && "the index names each record");
    entry->second.pop_front();
    // An id without records must not stay in the index, since isWaiting() only asks whether the
    // entry exists.
    if (entry->second.empty())
        byId_.erase(entry);
    Waiting record = std::move(*it);
    waiting_.erase(it);
    return record;
}

void ImOutbox::report(Waiting record, bool success, std::int32_t code)
{
    // Set before the callback, which gets the same model and so sees its final state. The record
    // is held by value, which keeps the model alive throughout.
    record.model->sendState = success ? MessageSendState::kSucceeded : MessageSendState::kFailed;
    if (record.done)
        record.done(success, NRIMError(code), record.model);
}

// Pending sends --------------------------------------------------------------------------------

ImOutbox::PendingID ImOutbox::addPending(std::function<void()> onCancel, std::string messageID)
{
    // Ids are handed out in rising order and not reused, so a late timer cannot hit a newer send.
    PendingID id = nextPending_++;
    pending_[id] = { std::move(onCancel), std::nullopt, std::move(messageID) };
    return id;
}

bool ImOutbox::holds(std::string_view messageID) const
{
    // Pending sends may carry an empty id, so without this check an empty question would match
    // them.
    if (messageID.empty())
        return false;
    if (isWaiting(messageID))
        return true;
    return std::any_of(pending_.begin(), pending_.end(),
        [messageID](const auto& entry) { return entry.second.messageID == messageID; });
}

void ImOutbox::schedule(PendingID id, double seconds, std::function<void()> fire)
{
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    // A send has at most one timer; scheduling again replaces the earlier one.
    if (it->second.timer)
        clock_->cancel(*it->second.timer);
    std::weak_ptr<ImOutbox*> weak = self_;
    it->second.timer = clock_->after(
        seconds,
        [weak, id, fire = std::move(fire)] {
            auto self = weak.lock();
            if (!self)
                return;
            // Looked up again by id, because the send may have been removed since the timer was
            // set.
            auto found = (*self)->pending_.find(id);
            if (found == (*self)->pending_.end())
                return;
            // Cleared before `fire`, which may schedule the next step or remove the send. The
            // entry itself stays until it is removed or cancelled.
            found->second.timer.reset();
            fire();
        },
        foundation::DispatchQueue::main());
}

// Ends a send quietly: its timer stops, but onCancel does not run, unlike in cancelPending().
void ImOutbox::removePending(PendingID id)
{
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    if (it->second.timer)
        clock_->cancel(*it->second.timer);
    pending_.erase(it);
}

void ImOutbox::cancelPending(std::string_view messageID)
{
    if (messageID.empty())
        return;
    // Matching sends are collected first and told afterwards, since an onCancel that adds or
    // removes sends would disturb the loop over the map.
    std::vector<Pending> ended;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.messageID != messageID) {
            ++it;
            continue;
        }
        if (it->second.timer)
            clock_->cancel(*it->second.timer);
        ended.push_back(std::move(it->second));
        it = pending_.erase(it);
    }
    for (auto& pending : ended)
        if (pending.onCancel)
            pending.onCancel();
}

void ImOutbox::cancelAllPending()
{
    // Sends added by an onCancel go into the new map and survive. All timers are stopped before
    // the first callback runs, so none of the old ones can still come due.
    std::map<PendingID, Pending> all = std::exchange(pending_, {});
    for (auto& [id, pending] : all)
        if (pending.timer)
            clock_->cancel(*pending.timer);
    for (auto& [id, pending] : all)
        if (pending.onCancel)
            pending.onCancel();
}
