// Fetches what a person's avatar address serves, as a plain download without the REST client's
// headers, so the card pages can tell whether the person has an avatar worth naming (more than
// 100 bytes) and whether the server has none at all (404). Times out after 5 s on the clock.
// Completes once, on the main queue.
#pragma once

#include "platform/foundation/HttpClient.h"

#include <functional>
#include <string>

struct AvatarProbeResult {
    long status = 0;  // the answer's status; 0 when none came (time-out, refused connection)
    std::size_t bytes = 0;  // body bytes of a 2xx answer
    std::string body;  // the body of a 2xx answer

    // The card names the avatar address only for more than 100 bytes.
    [[nodiscard]] bool isWorthNaming() const { return status / 100 == 2 && bytes > 100; }
    [[nodiscard]] bool isMissing() const { return status == 404; }
};

class AvatarProbe {
public:
    static constexpr double kTimeoutSeconds = 5;
    // Avatars are small; anything larger is no avatar.
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    AvatarProbe() = delete;
    static foundation::HttpRequestID probe(
        const std::string& avatarUrl, std::function<void(AvatarProbeResult)> completion);
};
