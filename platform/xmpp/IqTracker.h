// Pending IQ requests: id to handler, each with a time-out on the Clock. A handler runs once:
// with the reply, or with nothing when the time-out passes first. Used from one queue (the
// owning module's); the time-outs fire on that queue.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/XmlElement.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace xmpp {

class IqTracker {
public:
    using Handler = std::function<void(const XmlElement* reply)>;

    IqTracker(
        std::shared_ptr<foundation::Clock> clock, std::shared_ptr<foundation::DispatchQueue> queue);
    ~IqTracker();
    IqTracker(const IqTracker&) = delete;
    IqTracker& operator=(const IqTracker&) = delete;

    // Waits for the reply to `id` for `timeoutSeconds`. A second add with the same id replaces
    // the first without calling it.
    void add(const std::string& id, Handler handler, double timeoutSeconds);
    // Runs and removes the handler of a "result" or "error" IQ whose id is pending. True when
    // the IQ was such a reply.
    bool invoke(const XmlElement& iq);
    // Drops every pending request without calling anything (the stream went down).
    void removeAll();
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Handler handler;
        foundation::TimerID timer;
    };
    void timeOut(const std::string& id, foundation::TimerID timer);

    std::shared_ptr<foundation::Clock> clock_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::map<std::string, Pending> pending_;
    // Timers hold this weakly so a late time-out after destruction does nothing.
    std::shared_ptr<IqTracker*> self_;
};

}  // namespace xmpp
