// Asks the short-link service for a short form of an address: a plain GET of
// <service>/newShort/shorturl/long2short.json?url=<percent-encoded address>, no extra headers,
// answered {"shortUrl":"…"}. Completes once, on the main queue.
#pragma once

#include "platform/foundation/HttpClient.h"

#include <functional>
#include <optional>
#include <string>

class ShortLinkClient {
public:
    static constexpr const char* kPath = "/newShort/shorturl/long2short.json?url=";
    static constexpr double kTimeoutSeconds = 15;

    // The short link, or nullopt when the request failed or the answer holds no non-empty text
    // "shortUrl" (logged, with the answer's body).
    using Completion = std::function<void(std::optional<std::string> shortUrl)>;

    ShortLinkClient() = delete;

    [[nodiscard]] static std::string requestAddress(
        const std::string& service, const std::string& longUrl);
    static foundation::HttpRequestID shorten(
        const std::string& service, const std::string& longUrl, Completion completion);
    // The short link an answer body carries; nullopt for anything else.
    [[nodiscard]] static std::optional<std::string> shortUrlFromBody(const std::string& body);
};
