// The file server's multipart upload. It bypasses the request layer: none of the standard
// headers, no bearer token, no refresh. Both blocks run on the main queue.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

class JTFileUploader {
public:
    // Success: (true, the decoded answer). Failure: (false, the HTTP client's error, or a
    // status error when the server answered outside 200 to 299 or not with JSON).
    using Block = std::function<void(
        bool ok, const foundation::Value& answer, const std::optional<foundation::Error>& error)>;

    // uploadFileWithFileName:data:withParameters:type:success:failure:
    static void uploadFileWithFileName(const std::string& fileName, const foundation::Data& data,
        const foundation::Dictionary& parameters, const std::string& mimeType, Block success,
        Block failure);
};
