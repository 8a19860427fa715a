// The pending-request table of the modules.
#include "platform/xmpp/IqTracker.h"

#include <cassert>

namespace xmpp {

IqTracker::IqTracker(
    std::shared_ptr<foundation::Clock> clock, std::shared_ptr<foundation::DispatchQueue> queue)
    : clock_(std::move(clock))
    , queue_(std::move(queue))
    , self_(std::make_shared<IqTracker*>(this))
{
    // self_ is a shared cell holding the raw pointer; timer callbacks keep only a weak reference
    // to it, so one that runs after the tracker is gone does nothing.
    assert(clock_ && queue_ && "an IqTracker needs a clock and a queue");
}

IqTracker::~IqTracker()
{
    removeAll();
}

void IqTracker::add(const std::string& id, Handler handler, double timeoutSeconds)
{
    // Adding an id that is still pending replaces it: the old timer is cancelled and the old
    // handler dropped without a call.
    auto old = pending_.find(id);
    if (old != pending_.end()) {
        clock_->cancel(old->second.timer);
        pending_.erase(old);
    }
    std::weak_ptr<IqTracker*> weak = self_;
    // The timer id is known only after after() returns; the callback reads it from a cell.
    auto cell = std::make_shared<foundation::TimerID>(0);
    const foundation::TimerID timer = clock_->after(
        timeoutSeconds,
        [weak, id, cell] {
            if (auto self = weak.lock())
                (*self)->timeOut(id, *cell);
        },
        queue_);
    *cell = timer;
    pending_[id] = Pending { std::move(handler), timer };
}

void IqTracker::timeOut(const std::string& id, foundation::TimerID timer)
{
    auto it = pending_.find(id);
    // Guards against a late timer of a reused id: if "a" was added with timer 7 and again with
    // timer 8, a callback from 7 finds 8 and leaves the new request alone.
    if (it == pending_.end() || it->second.timer != timer)
        return;
    // The entry is gone before the handler runs, so the handler may add the same id again. A null
    // argument means time-out.
    Handler handler = std::move(it->second.handler);
    pending_.erase(it);
    handler(nullptr);
}

bool IqTracker::invoke(const XmlElement& iq)
{
    const std::string& type = iq.attribute("type");
    if (iq.name() != "iq" || (type != "result" && type != "error"))
        return false;
    auto it = pending_.find(iq.attribute("id"));
    // An answer that comes after its time-out ends here too, and the caller may pass it on.
    if (it == pending_.end())
        return false;
    Handler handler = std::move(it->second.handler);
    clock_->cancel(it->second.timer);
    pending_.erase(it);
    handler(&iq);
    return true;
}

void IqTracker::removeAll()
{
    // Handlers are dropped without being called, so their requests get neither an answer nor a
    // time-out.
    for (auto& [id, pending] : pending_)
        clock_->cancel(pending.timer);
    pending_.clear();
}

}  // namespace xmpp
