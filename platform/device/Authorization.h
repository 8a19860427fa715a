// The permission state that the device stand-ins share (address book, photo library), the
// errors they answer with, and the one access question they all ask. The "user" behind the
// question is a test switch: a status that is already decided answers at once, an undecided
// one takes the configured answer, and every answer runs on the stand-in's own queue, never on
// the caller's thread and never on main. Thread-safe.
#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <mutex>

namespace foundation {
class DispatchQueue;
}  // namespace foundation

namespace device {

enum class AuthorizationStatus {
    NotDetermined = 0,  // the user has not been asked yet
    Restricted = 1,  // a policy (parental control) forbids it; the user cannot change it
    Denied = 2,
    Authorized = 3,
};

inline constexpr const char* kDeviceErrorDomain = "device";

enum class DeviceError : int {
    AccessNotDetermined = 1,
    AccessRestricted,
    AccessDenied,
    Unavailable,  // the source or service is switched off
    NotFound,
    InvalidArgument,
    Failed,  // an injected or outside failure
};

[[nodiscard]] foundation::Error deviceError(DeviceError code, std::string message);
// The refusal that goes with a status other than Authorized.
[[nodiscard]] foundation::Error accessError(AuthorizationStatus status, const char* what);

class AccessGate {
public:
    using Answer = std::function<void(AuthorizationStatus)>;

    // Answers run on `answerQueue`, which must not be the main queue.
    explicit AccessGate(std::shared_ptr<foundation::DispatchQueue> answerQueue);
    AccessGate(const AccessGate&) = delete;
    AccessGate& operator=(const AccessGate&) = delete;

    [[nodiscard]] AuthorizationStatus status() const;
    // Test switch: the status as the user or a policy left it.
    void setStatus(AuthorizationStatus status);
    // Test switch: what the user answers when asked (grant by default).
    void setAnswerWhenAsked(bool grant);

    // Asks for access. Undecided: the configured answer settles the status (Authorized or
    // Denied) just before `answer` runs. Decided: the status is handed back unchanged. Either
    // way `answer` runs once, later, on the answer queue.
    void request(Answer answer);

private:
    // Shared with queued answers, so an answer still pending when the gate dies stays safe.
    struct State {
        std::mutex mutex;
        AuthorizationStatus status = AuthorizationStatus::NotDetermined;
        bool grantWhenAsked = true;
    };

    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace device
