// What every service operation shares: sending one endpoint, reading its answer as JSON, and
// the standard writers of the signed-in state. Main queue only.
#pragma once

#include "app/api/JTPlatformEndpoints.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace jtservice {

// The answer's body parsed as JSON (a bare top-level value allowed); absent when there is no
// body or it does not parse. An endpoint that hands over a parsed object gives that object.
[[nodiscard]] foundation::Value parseAnswer(const JTEndpointAnswer& answer);

// Arguments with path placeholders and form or query fields.
[[nodiscard]] JTEndpointArgs args(
    std::map<std::string, std::string> path, foundation::Dictionary parameters = {});

// Sends `endpoint`; the failure block gets the endpoint's JTError unchanged.
void send(const char* endpoint, JTEndpointArgs arguments, JTEndpointSuccess success,
    JTFailureBlock failure);

// Sends `endpoint` and calls `success` without arguments (an absent block is skipped).
void sendDroppingAnswer(const char* endpoint, JTEndpointArgs arguments,
    std::function<void()> success, JTFailureBlock failure);
// Sends `endpoint` and hands `success` the answer's body bytes ("" when there are none).
void sendForBytes(const char* endpoint, JTEndpointArgs arguments,
    std::function<void(const std::string& bytes)> success, JTFailureBlock failure);
// Sends `endpoint` and hands `success` the answer parsed as parseAnswer() does.
void sendForValue(const char* endpoint, JTEndpointArgs arguments,
    std::function<void(const foundation::Value& value)> success, JTFailureBlock failure);

// A text value, nullopt for anything else (absent, null, numbers).
[[nodiscard]] std::optional<std::string> optionalText(const foundation::Value& value);

// A positive decimal id; nullopt for anything else.
[[nodiscard]] std::optional<std::int64_t> parseId(std::string_view text);

// The user defaults: stores, and has the defaults saved in the background (a write that cannot
// reach the disk is logged there).
void storeDefault(std::string_view key, foundation::Value value);

}  // namespace jtservice
