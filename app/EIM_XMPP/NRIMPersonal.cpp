// The process-wide signed-in IM user.
#include "app/EIM_XMPP/NRIMPersonal.h"

namespace {

std::shared_ptr<NRIMPersonal>& instance()
{
    static std::shared_ptr<NRIMPersonal> shared;
    return shared;
}

}  // namespace

std::string NRIMPersonal::appid() const
{
    std::size_t hash = appkey.rfind('#');
    return hash == std::string::npos ? appkey : appkey.substr(hash + 1);
}

std::shared_ptr<NRIMPersonal> NRIMPersonal::shareInstance()
{
    if (!instance())
        instance() = std::make_shared<NRIMPersonal>();
    return instance();
}

void NRIMPersonal::releaseShareInstance()
{
    instance().reset();
}
