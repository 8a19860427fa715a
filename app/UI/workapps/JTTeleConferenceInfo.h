// The detail of one conference (the detail answer), read by the booking screen. The server
// sends "start_time" in milliseconds; the record keeps seconds. Nothing here is stored.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

struct JTTeleConferenceInfo {
    // nullopt (logged) when `object` is not an object or its "start_time" is not a JSON number.
    [[nodiscard]] static std::optional<JTTeleConferenceInfo> fromJSON(
        const foundation::Value& object);

    std::string conf_id;
    std::string corp_id;
    std::string creator;  // the host's phone number
    std::string creator_name;
    foundation::Array point;  // weekday numbers 1 (Monday) to 7 of a repeating conference
    std::int64_t duration = 0;
    std::int64_t length = 0;  // milliseconds
    foundation::Array members;  // objects with "name" and "phone" (some servers: "number")
    std::string name;
    std::int64_t number = 0;
    std::string phone;
    double start_time = 0;  // seconds since 1970
    std::int64_t status = 0;
    std::int64_t type = 0;
};
