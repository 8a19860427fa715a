// App-wide named events. Delivery is synchronous, on the posting thread, in registration order.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct Notification {
    std::string name;
    Value object;  // the sender or subject; absent when none
    Dictionary userInfo;
};

using ObservationID = std::uint64_t;

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    [[nodiscard]] static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `handler` for every post of `name` (every name when empty) whose object equals
    // `object` (any object when absent). `observer` groups observations for removal; it is only
    // compared, never dereferenced. Returns an id for removeObservation().
    ObservationID addObserver(
        const void* observer, std::string name, Handler handler, Value object = {});
    void removeObservation(ObservationID id);
    // Removes every observation of `observer`, or only those for `name` when given.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, std::string_view name);

    // Delivers at once on this thread. An observation removed during delivery is not called
    // afterwards; one added during delivery waits for the next post.
    void post(const Notification& notification);
    void post(std::string name, Value object = {}, Dictionary userInfo = {});

    [[nodiscard]] std::size_t observationCount() const;

private:
    struct Observation;
    template <class Matches> void removeWhere(Matches matches);
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Observation>> observations_;
    ObservationID nextID_ = 1;
};

}  // namespace foundation
