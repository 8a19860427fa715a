/*
 * Sends one file with its form parameters as a multipart POST and turns the HTTP result into a
 * call of one of the two blocks. The address comes from the current platform set and the body from
 * JTMultipartBody, but the request goes straight to the HTTP client.
 */
#include "app/api/JTFileUploader.h"

#include "app/api/JTPlatformAPI.h"

#include "platform/foundation/Json.h"

void JTFileUploader::uploadFileWithFileName(const std::string& fileName,
    const foundation::Data& data, const foundation::Dictionary& parameters,
    const std::string& mimeType, Block success, Block failure)
{
    auto set = JTPlatformAPI::getPlatformUrl();
    foundation::HttpRequest request;
    request.method = "POST";
    request.url = set ? set->uploadUrl : std::string();
    // Header and body must name the same boundary, so both take it from here.
    const std::string boundary = "Boundary+0F1E2D3C4B5A6978";
    request.headers = { { "Content-Type", "multipart/form-data; boundary=" + boundary } };
    request.body = JTMultipartBody(
        boundary, parameters, { JTMultipartFile { data, fileName, fileName, mimeType } });
    JTPlatformAPI::httpClient().send(std::move(request),
        [success = std::move(success), failure = std::move(failure)](
            foundation::HttpResult result) {
            if (result.response && result.response->status >= 200
                && result.response->status < 300) {
                foundation::Value answer = foundation::Json::parse(result.response->body);
                // A 200 whose body is no list or dictionary falls through to the failure block,
                // with 200 as the error code.
                if (answer.isDictionary() || answer.isArray()) {
                    if (success)
                        success(true, answer, std::nullopt);
                    return;
                }
            }
            std::optional<foundation::Error> error = result.error;
            if (!error) {
                error = foundation::Error { "JTFileUploader",
                    static_cast<int>(result.response->status), "upload refused",
                    foundation::RetryHint::Never };
            }
            if (failure)
                failure(false, foundation::Value(), error);
        });
}
