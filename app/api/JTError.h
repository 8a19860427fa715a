// The error of every failed platform server call: the transport error's domain and code, and
// what the server's OAuth-style answer body said ("error" → reason, "error_description" →
// desc) with the HTTP status. Errors travel by value; each failure is its own object.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// The text shown when the server gave none.
inline constexpr const char* kJTNetworkErrorText = "网络错误";

class JTError {
public:
    JTError() = default;

    // initWithOperation:error: the answer (if any) and the transport error (if any).
    [[nodiscard]] static JTError create(const std::optional<foundation::HttpResponse>& response,
        const std::optional<foundation::Error>& transport);
    // A failure that never reached the server (a missing argument, a bad address).
    [[nodiscard]] static JTError local(std::string message);

    // What the verbs apply: "网络错误" when the reason is absent or the text empty.
    void fillMissingDescription();

    std::string domain;
    int code = 0;
    foundation::Dictionary userInfo;
    std::optional<std::string> reason;
    std::optional<std::string> desc;
    std::int64_t statusCode = 0;

    // desc, or "网络错误" when absent.
    [[nodiscard]] std::string displayText() const;
};
