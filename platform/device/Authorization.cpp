// The access question of the device stand-ins. The answer is always posted to the stand-in's
// queue, so a caller that blocks its own thread on the answer (as the address-book readers do)
// is released from elsewhere and never answered re-entrantly.
#include "platform/device/Authorization.h"

#include "platform/foundation/DispatchQueue.h"

#include <cassert>
#include <utility>

namespace device {

foundation::Error deviceError(DeviceError code, std::string message)
{
    auto retry
        = code == DeviceError::Failed ? foundation::RetryHint::Later : foundation::RetryHint::Never;
    return foundation::Error { kDeviceErrorDomain, static_cast<int>(code), std::move(message),
        retry };
}

foundation::Error accessError(AuthorizationStatus status, const char* what)
{
    std::string subject = what;
    switch (status) {
    case AuthorizationStatus::NotDetermined:
        return deviceError(DeviceError::AccessNotDetermined, subject + ": access not asked yet");
    case AuthorizationStatus::Restricted:
        return deviceError(DeviceError::AccessRestricted, subject + ": access restricted");
    case AuthorizationStatus::Denied:
        return deviceError(DeviceError::AccessDenied, subject + ": access denied");
    case AuthorizationStatus::Authorized:
        break;
    }
    assert(false && "accessError() of an authorised status");
    return deviceError(DeviceError::Failed, subject);
}

AccessGate::AccessGate(std::shared_ptr<foundation::DispatchQueue> answerQueue)
    : queue_(std::move(answerQueue))
{
    assert(queue_ && !queue_->isMain() && "access answers need a queue other than main");
}

AuthorizationStatus AccessGate::status() const
{
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

void AccessGate::setStatus(AuthorizationStatus status)
{
    std::lock_guard lock(state_->mutex);
    state_->status = status;
}

void AccessGate::setAnswerWhenAsked(bool grant)
{
    std::lock_guard lock(state_->mutex);
    state_->grantWhenAsked = grant;
}

void AccessGate::request(Answer answer)
{
    assert(answer && "an access request needs a completion");
    queue_->async([state = state_, answer = std::move(answer)] {
        AuthorizationStatus status;
        {
            std::lock_guard lock(state->mutex);
            // The user is asked once; a second request finds the question settled.
            if (state->status == AuthorizationStatus::NotDetermined)
                state->status = state->grantWhenAsked ? AuthorizationStatus::Authorized
                                                      : AuthorizationStatus::Denied;
            status = state->status;
        }
        answer(status);
    });
}

}  // namespace device
