// Synchronous notifications. Posting copies the matching observations under the lock and calls
// them outside it, so handlers may post, add and remove freely.
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace foundation {

// Keeps a list of shared observation records behind one mutex and runs the handlers of those that
// match a posted notification. Adding appends a record under a fresh id, and the removal methods
// all go through removeWhere, which flags a record and drops it from the list. Shared pointers
// keep a post's snapshot alive while other code removes entries. The atomic flag tells that post,
// which no longer holds the lock, about the removal.
struct NotificationCenter::Observation {
    ObservationID id;
    const void* observer;
    std::string name;
    Value object;
    Handler handler;
    std::atomic<bool> removed { false };
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // The object is never deleted, so code that runs during static destruction can still reach it.
    static NotificationCenter* center = new NotificationCenter();  // lives until exit
    return *center;
}

ObservationID NotificationCenter::addObserver(
    const void* observer, std::string name, Handler handler, Value object)
{
    // Refusing an empty handler here lets post() call without a check. The 0 cannot be a real id
    // because nextID_ starts at 1.
    if (!handler)
        return 0;
    auto observation = std::make_shared<Observation>();
    observation->observer = observer;
    observation->name = std::move(name);
    observation->object = std::move(object);
    observation->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    observation->id = nextID_++;
    observations_.push_back(observation);
    return observation->id;
}

template <class Matches> void NotificationCenter::removeWhere(Matches matches)
{
    std::lock_guard lock(mutex_);
    std::erase_if(observations_, [&](const std::shared_ptr<Observation>& o) {
        if (!matches(*o))
            return false;
        o->removed = true;  // a delivery in progress skips it from now on
        return true;
    });
}

void NotificationCenter::removeObservation(ObservationID id)
{
    removeWhere([id](const Observation& o) { return o.id == id; });
}

void NotificationCenter::removeObserver(const void* observer)
{
    removeWhere([observer](const Observation& o) { return o.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name)
{
    removeWhere([observer, name](
                    const Observation& o) { return o.observer == observer && o.name == name; });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observation>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observations_) {
            if (!o->name.empty() && o->name != notification.name)
                continue;
            if (!o->object.isAbsent() && !(o->object == notification.object))
                continue;
            matching.push_back(o);
        }
    }
    for (const auto& o : matching) {
        // The flag is read just before each call, so a handler can cancel a later one in the same
        // post. Removal does not wait for a handler already running on another thread.
        if (!o->removed)
            o->handler(notification);
    }
}

void NotificationCenter::post(std::string name, Value object, Dictionary userInfo)
{
    post(Notification { std::move(name), std::move(object), std::move(userInfo) });
}

std::size_t NotificationCenter::observationCount() const
{
    std::lock_guard lock(mutex_);
    return observations_.size();
}

}  // namespace foundation
