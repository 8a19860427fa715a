// The launch, in order: window, the phone book's reading (started, not awaited), server set,
// guide or routing, emoticon tables, bar style, account events, push registration, icon badge.
// None of it waits for the network; the routed screen's server answers arrive on the main queue
// after the launch has returned.
#include "app/shell/AppDelegate.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/account/JTProfile.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/internal/ServiceLinks.h"

#include "platform/device/Analytics.h"
#include "platform/device/ShareSdk.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLogTag = "shell";

// Every screen presented over `screen` or over a screen inside it, each before those over it.
void collectPresented(const std::shared_ptr<ui::ViewController>& screen,
    std::vector<std::shared_ptr<ui::ViewController>>& out)
{
    for (const auto& child : screen->childViewControllers())
        collectPresented(child, out);
    if (auto shown = screen->presentedViewController()) {
        out.push_back(shown);
        collectPresented(shown, out);
    }
}

std::string schemeOf(const std::string& url)
{
    auto colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

}  // namespace

AppServiceSettings AppServiceSettings::from(const foundation::UserDefaults& defaults)
{
    AppServiceSettings settings;
    if (auto key = defaults.stringForKey("analyticsAppKey"); key && !key->empty())
        settings.analyticsAppKey = *key;
    if (auto id = defaults.stringForKey("weChatAppId"); id && !id->empty())
        settings.weChatAppId = *id;
    return settings;
}

std::shared_ptr<AppDelegate> AppDelegate::create(std::string serverSet)
{
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(serverSet)));
}

AppDelegate::AppDelegate(std::string serverSet)
    : serverSet_(std::move(serverSet))
{
}

AppDelegate::~AppDelegate()
{
    if (observing_)
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

bool AppDelegate::didFinishLaunching(std::shared_ptr<ui::Window> window)
{
    // The keychain reads the keyring on its own thread while the window comes up; the first
    // request's token waits only for what of that read is left.
    (void)foundation::Keychain::shared();
    window_ = window ? std::move(window) : std::make_shared<ui::Window>();
    window_->setBackgroundColor(ui::Color::white());
    window_->makeKeyAndVisible();
    // The phone book is read on a background queue; the contacts screens find it in memory.
    PXContactManager::shareManager()->getAllContactsFromLocalADBook();
    settings_ = AppServiceSettings::from(*foundation::UserDefaults::standard());

    choosePlatformServerSet(serverSet_);

    router_ = AppRouter::create(window_);
    router_->setRecommendPresenter(makeRecommendPopPresenter());
    std::string version = foundation::AppInfo::shortVersion();
    auto profile = JTProfile::shareInstance();
    if (profile->getGuideVersion() == version) {
        router_->login();
    } else {
        router_->showGuide();
        // Stored at once: the guide shows once per version even when left without its button.
        profile->setGuideVersion(version);
    }

    (void)NSUtil::loadEmotionDic();
    (void)NSUtil::loadEmotionArray();
    setNavigationBarStyle();
    router_->observeAccountEvents();

    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto on = [&](const char* name, void (AppDelegate::*handler)()) {
        center.addObserver(this, name, [weak, handler](const foundation::Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        });
    };
    on(ui::kApplicationWillResignActiveNotification, &AppDelegate::applicationWillResignActive);
    on(ui::kApplicationDidEnterBackgroundNotification, &AppDelegate::applicationDidEnterBackground);
    on(ui::kApplicationWillEnterForegroundNotification,
        &AppDelegate::applicationWillEnterForeground);
    on(ui::kApplicationDidBecomeActiveNotification, &AppDelegate::applicationDidBecomeActive);
    on(ui::kApplicationWillTerminateNotification, &AppDelegate::applicationWillTerminate);
    observing_ = true;

    auto push = device::PushRegistry::shared();
    push->setDelegate(weak_from_this());
    push->registerForRemoteNotifications();
    push->registerUserNotificationSettings(device::kNotificationTypeBadge
        | device::kNotificationTypeSound | device::kNotificationTypeAlert);

    ui::Application::shared().setIconBadgeNumber(0);
    // The app starts active: this is its first activation.
    if (ui::Application::shared().state() == ui::ApplicationState::Active)
        applicationDidBecomeActive();
    return true;
}

// State handlers ---------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive()
{
    // The IM server keeps the unread count for the badge of later pushes.
    JTIM_SDK_Manager::setUnReadMessageCount(ui::Application::shared().iconBadgeNumber());
}

void AppDelegate::applicationDidEnterBackground()
{
    device::Analytics::shared()->setBackgroundTaskEnabled(true);
}

void AppDelegate::applicationWillEnterForeground()
{
    foundation::NotificationCenter::defaultCenter().post(kMarqueeDisplayingNtf);
}

void AppDelegate::applicationDidBecomeActive()
{
    auto analytics = device::Analytics::shared();
    analytics->setAppVersion(foundation::AppInfo::shortVersion());
    analytics->start(settings_.analyticsAppKey);
}

void AppDelegate::applicationWillTerminate()
{
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (!root)
        return;
    // The topmost first, as dismissals would take them; each screen passes the call on to the
    // visible screens inside it, and one already gone does nothing.
    std::vector<std::shared_ptr<ui::ViewController>> screens { root };
    collectPresented(root, screens);
    for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
        (*it)->beginAppearanceTransition(false, false);
        (*it)->endAppearanceTransition();
    }
}

// URLs -------------------------------------------------------------------------------------

bool AppDelegate::handleOpenURL(const std::string& url)
{
    return device::ShareSdk::shared()->handleOpenURL(url);
}

bool AppDelegate::openURL(const std::string& url, const std::string&)
{
    std::string scheme = schemeOf(url);
    if (scheme == kAppScheme)
        return true;
    if (!scheme.empty() && scheme == settings_.weChatAppId)
        return device::ShareSdk::shared()->handleOpenURL(url);
    return false;
}

// Push -------------------------------------------------------------------------------------

void AppDelegate::didRegisterUserNotificationSettings(unsigned)
{
    device::PushRegistry::shared()->registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotifications(const foundation::Data& deviceToken)
{
    foundation::logInfo(kLogTag, "My deviceToken is:" + shortenedToken(deviceToken));
    auto& files = foundation::FileManager::defaultManager();
    auto documents = foundation::AppHome::documents();
    if (!files.createDirectory(documents).ok()
        || !files.writeAtomically(documents / kDeviceTokenFile, deviceToken, 0600).ok())
        foundation::logWarning(kLogTag, "cannot keep the push token");
    JTIM_SDK_Manager::configWithDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const foundation::Error& error)
{
    // Expected on a desktop without a push service, and asked twice at every launch: once is
    // enough, and only for whoever is debugging.
    if (pushFailureLogged_)
        return;
    pushFailureLogged_ = true;
    foundation::logDebug(kLogTag, "Failed to get token, error:" + error.description());
}

std::string AppDelegate::shortenedToken(const foundation::Data& token)
{
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < token.size() && i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", token[i]);
        text += hex;
    }
    return "<" + text + "…> (" + std::to_string(token.size()) + " bytes)";
}
