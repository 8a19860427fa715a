#include "app/EIM_XMPP/NRIMChatManager.h"

namespace {

std::shared_ptr<NRIMChatManager>& sharedManager()
{
    static std::shared_ptr<NRIMChatManager> manager;
    return manager;
}

}  // namespace

NRIMChatManager::NRIMChatManager() = default;

std::shared_ptr<NRIMChatManager> NRIMChatManager::defaultManager()
{
    auto& manager = sharedManager();
    if (!manager)
        manager = std::shared_ptr<NRIMChatManager>(new NRIMChatManager());
    return manager;
}

void NRIMChatManager::releaseDefaultManager()
{
    sharedManager().reset();
}
