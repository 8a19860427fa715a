/*
 * Builds errors either from an errno, whose number decides the retry hint, or from a foundation
 * code with a hint the caller chose, and formats them as one line for logs.
 */
#include "platform/foundation/Error.h"

#include <cerrno>
#include <cstring>

namespace foundation {

Error Error::posix(int errnoValue, std::string what)
{
    RetryHint retry = RetryHint::Never;
    switch (errnoValue) {
    case EINTR:
    case EAGAIN:
        retry = RetryHint::Now;
        break;
    case ENOSPC:
    case EIO:
    case EBUSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EDQUOT:
        retry = RetryHint::Later;
        break;
    // An errno not listed above, such as ENOENT or EACCES, keeps the Never set at the start.
    default:
        break;
    }
    std::string message = std::move(what);
    message += ": ";
    message += std::strerror(errnoValue);
    return Error { kPOSIXErrorDomain, errnoValue, std::move(message), retry };
}

Error Error::foundation(FoundationError code, std::string message, RetryHint retry)
{
    return Error { kFoundationErrorDomain, static_cast<int>(code), std::move(message), retry };
}

std::string Error::description() const
{
    return domain + "(" + std::to_string(code) + "): " + message;
}

}  // namespace foundation
