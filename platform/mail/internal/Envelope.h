// What SMTP needs from complete message data: the sender and every recipient for the envelope,
// and the data as sent (Bcc fields taken out, "To: Undisclosed recipients:;" added when the
// message names neither To nor Cc, so the header stays valid).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail::internal {

struct Envelope {
    std::string from;  // the From mailbox's address, empty when there is none
    std::vector<std::string> recipients;  // To, Cc, then Bcc, in order, duplicates removed
    std::string data;  // what DATA sends
};

[[nodiscard]] Envelope envelopeFor(std::string_view messageData);

}  // namespace mail::internal
