// The application object: key window, icon badge, the active/background state with its
// notifications, and opening URLs through a handler the platform layer installs.
#pragma once

#include "platform/foundation/ApplicationNotifications.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Window;

using foundation::kApplicationDidBecomeActiveNotification;
using foundation::kApplicationDidEnterBackgroundNotification;
using foundation::kApplicationWillEnterForegroundNotification;
using foundation::kApplicationWillResignActiveNotification;
using foundation::kApplicationWillTerminateNotification;

enum class ApplicationState { Active, Inactive, Background };

class Application {
public:
    [[nodiscard]] static Application& shared();
    // Back to a fresh state (tests).
    static void reset();

    [[nodiscard]] std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

    [[nodiscard]] long iconBadgeNumber() const { return badge_; }
    void setIconBadgeNumber(long n) { badge_ = n < 0 ? 0 : n; }

    [[nodiscard]] ApplicationState state() const { return state_; }
    // Moves through the states posting what a phone posts on the way:
    // Active → Background: will-resign-active, did-enter-background;
    // Background → Active: will-enter-foreground, did-become-active.
    void setState(ApplicationState state);
    // Posts will-terminate: the process ends after this returns (its window was closed or a
    // quit signal came), so what must outlive it is written in the observers.
    void terminate();

    // Opens `url` through the installed handler; false without one or when it declines.
    bool openURL(const std::string& url);
    [[nodiscard]] bool canOpenURL(const std::string& url) const;
    void setURLHandler(std::function<bool(const std::string&)> handler,
        std::function<bool(const std::string&)> canOpen = nullptr);

private:
    std::weak_ptr<Window> keyWindow_;
    long badge_ = 0;
    ApplicationState state_ = ApplicationState::Active;
    std::function<bool(const std::string&)> urlHandler_;
    std::function<bool(const std::string&)> canOpen_;
};

}  // namespace ui
