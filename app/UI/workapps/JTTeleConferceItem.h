// One row of the conference list, built from one element of the list answer. The server sends
// "start_time" in milliseconds; the record keeps seconds. Nothing here is stored.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct JTTeleConferceItem {
    // nullopt when `object` is not an object or its "start_time" is not a JSON number.
    [[nodiscard]] static std::optional<JTTeleConferceItem> fromJSON(
        const foundation::Value& object);
    // The elements of a list answer that map, in answer order; anything but a list gives none.
    [[nodiscard]] static std::vector<JTTeleConferceItem> listFromJSON(
        const foundation::Value& list);

    std::string conf_id;
    std::string corp_id;
    std::string creator;  // the host's phone number
    std::int64_t duration = 0;
    std::int64_t fee = 0;
    std::string name;
    std::int64_t number = 0;  // members
    std::int64_t online_number = 0;  // members in the call now
    double start_time = 0;  // seconds since 1970
    std::int64_t status = 0;  // 0 booked, 1 running, anything else finished
    std::int64_t type = 0;  // 0 instant, 1 once, 2 repeating on weekdays
};

// Conference status values both records carry.
inline constexpr std::int64_t kConferenceBooked = 0;
inline constexpr std::int64_t kConferenceRunning = 1;

namespace jtconference {

// A JSON number as a 64-bit integer; 0 for anything else.
[[nodiscard]] std::int64_t integerField(const foundation::Value& value);
// "start_time" in seconds, or nullopt when it is not a JSON number (a bool is none).
[[nodiscard]] std::optional<double> startSeconds(const foundation::Value& object);

}  // namespace jtconference
