// Push registration and the icon badge, in the shape of the platform's application object.
// The app asks for user-notification settings and a remote-notification device token; the
// answers reach the delegate later, always on the main queue. A push service (or a test)
// feeds the registry through the "push service side" calls. Without a push service,
// registration fails with FoundationError::Unsupported, as on a device that has none.
// Thread-safe; delegate calls happen on the main queue only.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace device {

// Bit set of the ways a notification may show itself.
enum NotificationType : unsigned {
    kNotificationTypeNone = 0,
    kNotificationTypeBadge = 1 << 0,
    kNotificationTypeSound = 1 << 1,
    kNotificationTypeAlert = 1 << 2,
};

inline constexpr const char* kPushErrorDomain = "PushRegistry";

class PushRegistryDelegate {
public:
    virtual ~PushRegistryDelegate() = default;
    virtual void didRegisterUserNotificationSettings(unsigned types) { }
    virtual void didRegisterForRemoteNotifications(const foundation::Data& deviceToken) { }
    virtual void didFailToRegisterForRemoteNotifications(const foundation::Error& error) { }
    virtual void didReceiveRemoteNotification(const foundation::Dictionary& userInfo) { }
};

class PushRegistry {
public:
    [[nodiscard]] static std::shared_ptr<PushRegistry> shared();
    // Forgets the shared registry (tests).
    static void resetShared();

    PushRegistry() = default;
    PushRegistry(const PushRegistry&) = delete;
    PushRegistry& operator=(const PushRegistry&) = delete;

    // Held weakly; a delegate gone by delivery time is skipped.
    void setDelegate(std::weak_ptr<PushRegistryDelegate> delegate);

    // Registration -------------------------------------------------------------------------
    // Stores `types` and answers didRegisterUserNotificationSettings on the main queue.
    void registerUserNotificationSettings(unsigned types);
    [[nodiscard]] unsigned currentUserNotificationSettings() const;
    // Asks for a device token. A token already received is delivered again (as the platform
    // does on every registration); otherwise the push service delivers it later, and without
    // a push service the delegate receives an Unsupported failure. Main-queue delivery.
    void registerForRemoteNotifications();
    // The older way: stores `types` as the settings, then registers as above.
    void registerForRemoteNotificationTypes(unsigned types);
    [[nodiscard]] bool isRegisteredForRemoteNotifications() const;
    [[nodiscard]] std::optional<foundation::Data> deviceToken() const;

    // Badge --------------------------------------------------------------------------------
    void setApplicationIconBadgeNumber(std::int64_t number);
    [[nodiscard]] std::int64_t applicationIconBadgeNumber() const;

    // Push service side --------------------------------------------------------------------
    // Whether a push service is attached (off by default: this machine has none).
    void setPushServiceAvailable(bool available);
    // The service answers a registration: the token, or why there is none. A token is kept
    // and delivered; a failure forgets any earlier token.
    void deliverDeviceToken(foundation::Data token);
    void deliverRegistrationFailure(foundation::Error error);
    // A remote notification arrived (its payload, "aps" and the app's own keys).
    void deliverRemoteNotification(foundation::Dictionary userInfo);

    // The platform's text form of a token, for logs: "<a1b2c3d4 e5f60708 …>", lower-case hex
    // in groups of four bytes.
    [[nodiscard]] static std::string tokenDescription(const foundation::Data& token);

private:
    template <class Call> void notifyDelegate(Call call);

    mutable std::mutex mutex_;
    std::weak_ptr<PushRegistryDelegate> delegate_;
    unsigned settings_ = kNotificationTypeNone;
    bool serviceAvailable_ = false;
    bool registrationRequested_ = false;
    std::optional<foundation::Data> token_;
    std::int64_t badge_ = 0;
};

}  // namespace device
