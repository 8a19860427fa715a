// Push facade: forwards to the hub, which builds and sends the stanzas.
#include "app/EIM_XMPP/NRIMPushNotification.h"

#include "app/EIM_XMPP/XMPPManager.h"

namespace {

std::shared_ptr<NRIMPushNotification>& holder()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* instance = new std::shared_ptr<NRIMPushNotification>();
    return *instance;
}

}  // namespace

std::shared_ptr<NRIMPushNotification> NRIMPushNotification::defaultManager()
{
    auto& h = holder();
    if (!h)
        h = std::shared_ptr<NRIMPushNotification>(new NRIMPushNotification());
    return h;
}

void NRIMPushNotification::releaseDefaultManager()
{
    holder().reset();
}

void NRIMPushNotification::configWithDeviceToken(std::vector<std::uint8_t> token)
{
    XMPPManager::defaultManager()->configToken(std::move(token));
}

void NRIMPushNotification::subscribePushNotification(std::string certificateType,
    std::function<void()> subscribeSuccessful, std::function<void(std::string)> subscribeFail)
{
    XMPPManager::defaultManager()->subscribePushNotification(
        std::move(certificateType), std::move(subscribeSuccessful), std::move(subscribeFail));
}

void NRIMPushNotification::cancelPushNotification()
{
    XMPPManager::defaultManager()->cancelPushNotification();
}

void NRIMPushNotification::setUnReadMessageCount(std::int64_t count)
{
    XMPPManager::defaultManager()->setUnReadMessageCount(count);
}
