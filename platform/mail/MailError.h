// Error codes of the mail layer, in the numbering the screens compare against.
#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace mail {

inline constexpr const char* kErrorDomain = "mail";

enum class ErrorCode : int {
    Connection = 1,
    TlsNotAvailable = 2,
    Parse = 3,
    Certificate = 4,
    Authentication = 5,
    Append = 16,
    Copy = 17,
    FolderNotFound = 18,
    Fetch = 19,
    Idle = 20,
    Namespace = 22,
    Store = 23,
    Expunge = 24,
    SendMessageNotAllowed = 28,
    SendMessage = 30,
    NoSender = 37,
    NoRecipient = 38,
    // Ours, past the numbering above: the server answered and has no message of that UID in
    // the folder (removed, or a UID of the folder's earlier UIDVALIDITY).
    NoSuchMessage = 100,
};

[[nodiscard]] foundation::Error makeError(ErrorCode code, std::string message);

}  // namespace mail
