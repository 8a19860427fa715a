/*
 * Keeps the single application object and turns state changes and termination into notifications.
 * shared() creates the object on first use and reset() deletes it, so a reference must not be kept
 * across a reset. In setState() the "will" notifications go out while state() still gives the old
 * value, and the "did" ones after it has changed.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"

namespace ui {
namespace {
Application* instance = nullptr;
}

Application& Application::shared()
{
    if (!instance)
        instance = new Application();
    return *instance;
}

void Application::reset()
{
    delete instance;
    instance = nullptr;
}

void Application::setState(ApplicationState next)
{
    // Setting the current state again posts nothing.
    if (next == state_)
        return;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    ApplicationState from = state_;
    if (from == ApplicationState::Active)
        nc.post(kApplicationWillResignActiveNotification);
    if (next == ApplicationState::Background) {
        state_ = next;
        nc.post(kApplicationDidEnterBackgroundNotification);
        return;
    }
    if (from == ApplicationState::Background)
        nc.post(kApplicationWillEnterForegroundNotification);
    state_ = next;
    if (next == ApplicationState::Active)
        nc.post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate()
{
    foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
}

bool Application::openURL(const std::string& url)
{
    if (url.empty() || !urlHandler_)
        return false;
    return urlHandler_(url);
}

bool Application::canOpenURL(const std::string& url) const
{
    if (url.empty())
        return false;
    // Without a separate check, any non-empty URL counts as openable once a handler is installed.
    if (canOpen_)
        return canOpen_(url);
    return static_cast<bool>(urlHandler_);
}

void Application::setURLHandler(std::function<bool(const std::string&)> handler,
    std::function<bool(const std::string&)> canOpen)
{
    urlHandler_ = std::move(handler);
    canOpen_ = std::move(canOpen);
}

}  // namespace ui
