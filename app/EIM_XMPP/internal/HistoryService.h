// Requests to the history server: pages of stored messages and the read receipts kept while
// the user was offline. The server asks for no credential, only the user name the request
// speaks for, so anyone who reaches it can read any user's history; the client cannot mend
// that. What it can: https with certificate checks, and plain http only to a stand-in on this
// machine, so that pages and receipts do not cross the network in the clear.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace im::internal {

inline constexpr const char* kSelectChatPath = "/hms/manage/selectchat";
inline constexpr const char* kSelectGroupPath = "/hms/manage/selectgroup";
inline constexpr const char* kSelectReceivedPath = "/hms/manage/selectreceived";
inline constexpr double kHistoryTimeoutSeconds = 30;

// The address of `path` on the history server `hms` ("host:port"): https, or http for a
// loopback host. Nothing when `hms` is no "host:port".
[[nodiscard]] std::optional<std::string> historyUrl(std::string_view hms, std::string_view path);

// Posts `body` (a JSON object, written pretty-printed) to `path` of the configured history
// server. `done` runs once on the main queue with the stanza texts of a 200 answer that is a
// JSON list (entries that are no text are left out), with an error object answer as its
// "error_code" (0 when it has none), or with nothing for anything else (no server address,
// transport error, other status). False, and `done` is not called, when the body cannot be
// written as JSON.
struct HistoryAnswer {
    std::optional<std::vector<std::string>> stanzas;
    std::optional<std::int64_t> errorCode;
};
[[nodiscard]] bool postToHistoryServer(std::string_view path, const foundation::Value& body,
    std::function<void(std::optional<HistoryAnswer>)> done);

}  // namespace im::internal
