// The IM library's push facade: hands the device token to the hub, subscribes it with the
// server's push service, cancels the subscription and reports the unread count. Main thread
// only; the subscription's result arrives on the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NRIMPushNotification {
public:
    [[nodiscard]] static std::shared_ptr<NRIMPushNotification> defaultManager();
    static void releaseDefaultManager();

    void configWithDeviceToken(std::vector<std::uint8_t> token);
    // Sends the subscription, then switches the server's unread counting on. `subscribeFail`
    // gets a text: a refused token, or the time-out text when no answer comes.
    void subscribePushNotification(std::string certificateType,
        std::function<void()> subscribeSuccessful, std::function<void(std::string)> subscribeFail);
    // Switches unread counting off, then cancels the subscription.
    void cancelPushNotification();
    void setUnReadMessageCount(std::int64_t count);

private:
    NRIMPushNotification() = default;
};
