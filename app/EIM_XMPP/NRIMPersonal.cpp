// The process-wide signed-in IM user.
#include "app/EIM_XMPP/NRIMPersonal.h"

namespace {

std::shared_ptr<NRIMPersonal>& instance()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* shared = new std::shared_ptr<NRIMPersonal>();
    return *shared;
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
