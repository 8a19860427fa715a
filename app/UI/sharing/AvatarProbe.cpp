/*
 * Sends one request for the avatar address and folds its outcome into an AvatarProbeResult.
 * Without a response the result keeps its defaults, and an answer outside 2xx passes on only its
 * status.
 */
#include "app/UI/sharing/AvatarProbe.h"

#include <cassert>
#include <utility>

foundation::HttpRequestID AvatarProbe::probe(
    const std::string& avatarUrl, std::function<void(AvatarProbeResult)> completion)
{
    assert(completion && "probe needs a completion");
    foundation::HttpRequest request;
    request.url = avatarUrl;
    request.timeoutSeconds = kTimeoutSeconds;
    request.maxBodyBytes = kMaxBytes;
    return foundation::HttpClient::shared().send(
        std::move(request), [completion = std::move(completion)](foundation::HttpResult result) {
            AvatarProbeResult probe;
            if (result.response) {
                probe.status = result.response->status;
                if (probe.status / 100 == 2) {
                    // The size is read before the move, since a moved-from string has no defined
                    // length.
                    probe.bytes = result.response->body.size();
                    probe.body = std::move(result.response->body);
                }
            }
            completion(std::move(probe));
        });
}
