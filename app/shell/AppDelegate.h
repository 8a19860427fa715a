// The application delegate: the launch from the process's start to the first routed screen,
// the answers to the application's state changes, push registration and URLs handed to the
// app. The routing itself is AppRouter's. Lives as long as the process; main thread only.
#pragma once

#include "app/shell/AppRouter.h"

#include "platform/device/PushRegistry.h"

#include <memory>
#include <string>

namespace foundation {
class UserDefaults;
}
namespace ui {
class Window;
}

// Values of third-party services the app is set up with: settings, not code. Each defaults to
// the shipped value and can be replaced by the user default of the key named beside it.
struct AppServiceSettings {
    static constexpr const char* kAnalyticsAppKeyDefault = "4c8e2a91f03d7b6e5a1c9f08";
    static constexpr const char* kWeChatAppIdDefault = "wx3c9e07b2d41f86a5";

    std::string analyticsAppKey = kAnalyticsAppKeyDefault;  // "analyticsAppKey"
    std::string weChatAppId = kWeChatAppIdDefault;  // "weChatAppId"

    // The defaults with any stored non-empty override applied.
    [[nodiscard]] static AppServiceSettings from(const foundation::UserDefaults& defaults);
};

class AppDelegate : public device::PushRegistryDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The app's own URL scheme.
    static constexpr const char* kAppScheme = "zuzuzeri";
    // Posted (object nil) each time the app is about to come to the foreground.
    static constexpr const char* kMarqueeDisplayingNtf = "marqueeDisplayingNtf";
    // The push token file in the documents folder.
    static constexpr const char* kDeviceTokenFile = "deviceToken";

    // `serverSet` as choosePlatformServerSet() takes it ("" for the saved choice).
    [[nodiscard]] static std::shared_ptr<AppDelegate> create(std::string serverSet = {});
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch: makes `window` (a new one over the screen when null) key and visible, starts
    // reading the phone book on a background queue, picks the server set, shows the guide once per
    // new version or else routes, and registers the account events, the state handlers and push.
    // Server calls start only in the routing.
    bool didFinishLaunching(std::shared_ptr<ui::Window> window = nullptr);

    // State handlers (the launch observes the application's notifications for them) ----
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    // The process is about to end (the window closed, or a quit signal came): the screens the
    // window shows leave as they do when covered, so what they keep on leaving (a chat's draft)
    // is written before the stores close.
    void applicationWillTerminate();

    // URLs handed to the app ----
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication);

    // Overrides of PushRegistryDelegate:
    void didRegisterUserNotificationSettings(unsigned types) override;
    void didRegisterForRemoteNotifications(const foundation::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const foundation::Error& error) override;

    // The token as it may be logged: its first four bytes and its length.
    [[nodiscard]] static std::string shortenedToken(const foundation::Data& token);

    [[nodiscard]] std::shared_ptr<ui::Window> window() const { return window_; }
    [[nodiscard]] const std::shared_ptr<AppRouter>& router() const { return router_; }
    [[nodiscard]] const AppServiceSettings& settings() const { return settings_; }

private:
    explicit AppDelegate(std::string serverSet);

    std::string serverSet_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<AppRouter> router_;
    AppServiceSettings settings_;
    bool observing_ = false;
    bool pushFailureLogged_ = false;
};
