/*
 * Builds the mail layer's errors from a code and a text; a connection failure is marked for a
 * later retry, the others for none.
 */
#include "platform/mail/MailError.h"

#include <utility>

namespace mail {

foundation::Error makeError(ErrorCode code, std::string message)
{
    foundation::Error error;
    error.domain = kErrorDomain;
    error.code = static_cast<int>(code);
    error.message = std::move(message);
    error.retry = code == ErrorCode::Connection ? foundation::RetryHint::Later
                                                : foundation::RetryHint::Never;
    return error;
}

}  // namespace mail
