// The approval web app on the web host, for the app's approval page: /approval/index.html
// (opens only with a live access token in "token", asks the app for an approver through the
// page object OrbaltBridge and shows who came back), /approval/next.html (a second page to walk
// back from) and /approval/foreign.html, linked from the first under "localhost" instead of
// "127.0.0.1" (another origin on the same server), which asks the app for an approver at once.
// Each page keeps what the bridge brought in window.approvalLog.
#pragma once

#include "testservers/platform/internal/State.h"

#include <optional>
#include <string>

namespace platformserver::internal {

// The page at the request's path; nothing for other paths. Takes the state's lock itself.
[[nodiscard]] std::optional<Reply> approvalPage(State& state, const Request& r);

// `text` with every kBaseAddressPlaceholder replaced by the stand-in's own address (its port is
// picked at start), without the final "/". The seed writes the corp's ad and app links so.
inline constexpr const char* kBaseAddressPlaceholder = "{{BASE}}";
[[nodiscard]] std::string withBaseAddress(const State& state, std::string text);

}  // namespace platformserver::internal
