/*
 * Builds an error value from what a failed call left behind, or from a local message. The
 * transport error decides domain and code, while the answer body supplies the reason and the
 * description. `create` may leave both texts unset, so fillMissingDescription is run before the
 * error is handed on.
 */
#include "app/api/JTError.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

JTError JTError::create(const std::optional<foundation::HttpResponse>& response,
    const std::optional<foundation::Error>& transport)
{
    JTError error;
    if (transport) {
        error.domain = transport->domain;
        error.code = transport->code;
        error.userInfo.set("NSLocalizedDescription", foundation::Value(transport->message));
    } else {
        error.domain = "JTErrorDomain";
        // Without a transport error the code is the HTTP status, such as 404, or 0 when there was
        // no answer.
        error.code = response ? static_cast<int>(response->status) : 0;
    }
    if (!response || response->body.empty()) {
        foundation::logInfo("api", "[operation responseData] 返回空");
        return error;
    }
    foundation::Value body = foundation::Json::parse(response->body);
    const foundation::Dictionary& dict = body.dictionary();  // empty for anything else
    const foundation::Value& reason = dict["error"];
    // A reason that is not a string, such as a number, is kept as its printed text.
    if (reason.isString())
        error.reason = reason.string();
    else if (!reason.isNil())
        error.reason = reason.description();
    const foundation::Value& description = dict["error_description"];
    if (description.isString() && !description.string().empty())
        error.desc = description.string();
    else
        error.desc = kJTNetworkErrorText;
    error.statusCode = response->status;
    return error;
}

JTError JTError::local(std::string message)
{
    JTError error;
    error.domain = "JTErrorDomain";
    error.code = -1;
    error.userInfo.set("NSLocalizedDescription", foundation::Value(std::move(message)));
    error.desc = kJTNetworkErrorText;
    return error;
}

void JTError::fillMissingDescription()
{
    // A missing reason replaces even a description the server did send.
    if (!reason || !desc || desc->empty())
        desc = kJTNetworkErrorText;
}

std::string JTError::displayText() const
{
    return desc.value_or(kJTNetworkErrorText);
}
