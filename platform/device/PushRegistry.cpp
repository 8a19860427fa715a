// Push registration state behind one mutex; every answer to the app is posted to the main
// queue so the delegate sees them in order and never on a service thread.
#include "platform/device/PushRegistry.h"

#include "platform/foundation/DispatchQueue.h"

#include <cstdio>
#include <utility>

namespace device {
namespace {

// Pairs the app's registration request with the push service's answer, which may come in either
// order, and reports to a weakly held delegate. Methods read or change the state under the
// instance mutex, release it, then hand any callback to notifyDelegate, which queues it on main. A
// token delivered early is stored and announced when the app registers; one delivered after the
// request is announced on delivery.
std::mutex pushRegistryMutex;
std::shared_ptr<PushRegistry> sharedRegistry;

foundation::Error noPushService()
{
    return foundation::Error { kPushErrorDomain,
        static_cast<int>(foundation::FoundationError::Unsupported),
        "remote notifications are not supported on this device", foundation::RetryHint::Never };
}

}  // namespace

std::shared_ptr<PushRegistry> PushRegistry::shared()
{
    std::lock_guard lock(pushRegistryMutex);
    if (!sharedRegistry)
        sharedRegistry = std::make_shared<PushRegistry>();
    return sharedRegistry;
}

void PushRegistry::resetShared()
{
    std::lock_guard lock(pushRegistryMutex);
    sharedRegistry.reset();
}

void PushRegistry::setDelegate(std::weak_ptr<PushRegistryDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// The delegate is picked when this is called, not when the block runs, so a setDelegate in between
// does not redirect a queued answer. The block holds only a weak reference: if the delegate is
// destroyed first, the call is dropped. Takes mutex_ itself, so callers release it beforehand.
template <class Call> void PushRegistry::notifyDelegate(Call call)
{
    std::weak_ptr<PushRegistryDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
    }
    foundation::DispatchQueue::main()->async([delegate, call = std::move(call)] {
        if (auto target = delegate.lock())
            call(*target);
    });
}

// Registration ------------------------------------------------------------------------------------

void PushRegistry::registerUserNotificationSettings(unsigned types)
{
    {
        std::lock_guard lock(mutex_);
        settings_ = types;
    }
    notifyDelegate(
        [types](PushRegistryDelegate& d) { d.didRegisterUserNotificationSettings(types); });
}

unsigned PushRegistry::currentUserNotificationSettings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

void PushRegistry::registerForRemoteNotifications()
{
    std::optional<foundation::Data> token;
    bool available;
    {
        // Setting the flag and reading the token under one lock pairs with deliverDeviceToken:
        // whichever runs second sees what the other stored, so the token is announced.
        std::lock_guard lock(mutex_);
        registrationRequested_ = true;
        token = token_;
        available = serviceAvailable_;
    }
    // A stored token wins even while the service is marked unavailable, and registering again
    // repeats the success answer.
    if (token) {
        notifyDelegate([token = *token](PushRegistryDelegate& d) {
            d.didRegisterForRemoteNotifications(token);
        });
    } else if (!available) {
        notifyDelegate([](PushRegistryDelegate& d) {
            d.didFailToRegisterForRemoteNotifications(noPushService());
        });
    }
    // Otherwise the push service answers through deliverDeviceToken / deliverRegistrationFailure.
}

void PushRegistry::registerForRemoteNotificationTypes(unsigned types)
{
    {
        std::lock_guard lock(mutex_);
        settings_ = types;
    }
    // Runs after the scope above has released mutex_, which it locks again. No settings callback
    // is sent on this path.
    registerForRemoteNotifications();
}

bool PushRegistry::isRegisteredForRemoteNotifications() const
{
    std::lock_guard lock(mutex_);
    // A token that came before the app asked does not count. A delivered failure clears the token
    // and so turns this false, though the request flag stays set.
    return registrationRequested_ && token_.has_value();
}

std::optional<foundation::Data> PushRegistry::deviceToken() const
{
    std::lock_guard lock(mutex_);
    return token_;
}

// Badge -------------------------------------------------------------------------------------------

void PushRegistry::setApplicationIconBadgeNumber(std::int64_t number)
{
    std::lock_guard lock(mutex_);
    badge_ = number;
}

std::int64_t PushRegistry::applicationIconBadgeNumber() const
{
    std::lock_guard lock(mutex_);
    return badge_;
}

// Push service side -------------------------------------------------------------------------------

void PushRegistry::setPushServiceAvailable(bool available)
{
    std::lock_guard lock(mutex_);
    serviceAvailable_ = available;
}

void PushRegistry::deliverDeviceToken(foundation::Data token)
{
    bool requested;
    {
        std::lock_guard lock(mutex_);
        // Copied rather than moved, because the parameter is still needed for the callback below.
        token_ = token;
        requested = registrationRequested_;
    }
    // A token that arrives before the app asked waits for registerForRemoteNotifications().
    if (requested) {
        notifyDelegate([token = std::move(token)](PushRegistryDelegate& d) {
            d.didRegisterForRemoteNotifications(token);
        });
    }
}

void PushRegistry::deliverRegistrationFailure(foundation::Error error)
{
    {
        std::lock_guard lock(mutex_);
        // The request flag is kept, so a token delivered later is announced without the app
        // registering again.
        token_.reset();
    }
    notifyDelegate([error = std::move(error)](PushRegistryDelegate& d) {
        d.didFailToRegisterForRemoteNotifications(error);
    });
}

void PushRegistry::deliverRemoteNotification(foundation::Dictionary userInfo)
{
    notifyDelegate([userInfo = std::move(userInfo)](
                       PushRegistryDelegate& d) { d.didReceiveRemoteNotification(userInfo); });
}

std::string PushRegistry::tokenDescription(const foundation::Data& token)
{
    std::string text = "<";
    char hex[3];
    for (std::size_t i = 0; i < token.size(); ++i) {
        // The space goes before bytes 4, 8, 12 and so on, never at the end: bytes 01 02 03 04 ab
        // give <01020304 ab>, and an empty token gives <>.
        if (i > 0 && i % 4 == 0)
            text += ' ';
        std::snprintf(hex, sizeof hex, "%02x", token[i]);
        text += hex;
    }
    text += '>';
    return text;
}

}  // namespace device
