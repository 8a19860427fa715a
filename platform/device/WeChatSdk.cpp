/*
 * Keeps the registered app id, a version text and an installed flag in memory, and accepts URLs
 * addressed to that id. registerApp() must have stored an id before handleOpenURL() can accept
 * anything. Each instance guards its state with its own mutex; a separate one guards the shared
 * pointer.
 */
#include "platform/device/WeChatSdk.h"

#include <cctype>
#include <utility>

namespace device {
namespace {

std::mutex weChatSdkMutex;
std::shared_ptr<WeChatSdk> sharedSdk;

}  // namespace

std::shared_ptr<WeChatSdk> WeChatSdk::shared()
{
    std::lock_guard lock(weChatSdkMutex);
    if (!sharedSdk)
        sharedSdk = std::make_shared<WeChatSdk>();
    return sharedSdk;
}

void WeChatSdk::resetShared()
{
    std::lock_guard lock(weChatSdkMutex);
    sharedSdk.reset();
}

bool WeChatSdk::registerApp(std::string appId)
{
    // An empty id is turned down without touching the stored one, so an earlier registration stays
    // in force.
    if (appId.empty())
        return false;
    std::lock_guard lock(mutex_);
    appId_ = std::move(appId);
    return true;
}

std::string WeChatSdk::appId() const
{
    std::lock_guard lock(mutex_);
    return appId_;
}

std::string WeChatSdk::apiVersion() const
{
    std::lock_guard lock(mutex_);
    return apiVersion_;
}

void WeChatSdk::setApiVersion(std::string version)
{
    std::lock_guard lock(mutex_);
    apiVersion_ = std::move(version);
}

bool WeChatSdk::isWXAppInstalled() const
{
    std::lock_guard lock(mutex_);
    return installed_;
}

void WeChatSdk::setWXAppInstalled(bool installed)
{
    std::lock_guard lock(mutex_);
    installed_ = installed;
}

bool WeChatSdk::handleOpenURL(const std::string& url)
{
    std::lock_guard lock(mutex_);
    std::size_t colon = url.find(':');
    // Schemes compare without case; the id is registered as the app's scheme.
    if (appId_.empty() || colon != appId_.size())
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i]))
            != std::tolower(static_cast<unsigned char>(appId_[i])))
            return false;
    handled_.push_back(url);
    return true;
}

std::vector<std::string> WeChatSdk::handledURLs() const
{
    std::lock_guard lock(mutex_);
    return handled_;
}

}  // namespace device
