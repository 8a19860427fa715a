// Hands one accepted message to Dovecot over LMTP on 127.0.0.1 (plain: loopback only).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace smtpserver::internal {

struct LmtpResult {
    std::vector<std::string> delivered;  // recipients whose final reply was 2xx
    std::string error;  // the first refusal or failure, empty when every one was taken
};

// `data` has CRLF line ends and no dot-stuffing; it is stuffed on the way out.
[[nodiscard]] LmtpResult deliverOverLmtp(std::uint16_t port, const std::string& from,
    const std::vector<std::string>& recipients, const std::string& data,
    std::chrono::milliseconds timeout);

}  // namespace smtpserver::internal
