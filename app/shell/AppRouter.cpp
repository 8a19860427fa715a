// Routing at launch and the launch chain: corp information, own user, corp contacts and the
// feature flags, one call after another. The main tab bar is made before the chain runs. A chain
// that fails for want of the network keeps the main screens and runs again after a doubling
// delay on the clock; one that fails on credentials signs the user out with the full teardown.
#include "app/shell/AppRouter.h"

#include "app/UI/account/JTCorpChooser.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/JTGuideViewController.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kLogTag = "shell";

// Absent and empty count alike, so callers can use the optional's value as soon as this returns
// true.
bool isSet(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

// The id "0" means no corp, just as an absent or empty one does: nullopt, "" and "0" all send
// login() to the corp choice, while "17" leads to the main screens.
bool hasCorp(const std::optional<std::string>& corpID)
{
    return isSet(corpID) && *corpID != "0";
}

void switchDrawerGestureOff()
{
    TYDrawerSliderVC::setGestureEnable(false);
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. The router must be owned by a
// shared_ptr, because its callbacks are built on weak_from_this().
std::shared_ptr<AppRouter> AppRouter::create(std::weak_ptr<ui::Window> window)
{
    return std::shared_ptr<AppRouter>(new AppRouter(std::move(window)));
}

AppRouter::AppRouter(std::weak_ptr<ui::Window> window)
    : window_(std::move(window))
{
}

AppRouter::~AppRouter()
{
    cancelRetry();
    if (observing_)
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void AppRouter::observeAccountEvents()
{
    // A second registration would run each handler twice for one post.
    if (observing_)
        return;
    observing_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold the router weakly, so the notification center does not keep it alive, and
    // a post that finds it gone does nothing.
    std::weak_ptr<AppRouter> weak = weak_from_this();
    auto on = [&](const char* name, void (AppRouter::*road)()) {
        center.addObserver(this, name, [weak, road](const foundation::Notification&) {
            if (auto self = weak.lock())
                ((*self).*road)();
        });
    };
    on(kZIDLoginSuccessNtf, &AppRouter::loginSuccess);
    // An expired token takes the same road as a logout.
    on(kJTTokenExpiredNotification, &AppRouter::logoutSuccess);
    on(kJTSignInAgainNtf, &AppRouter::signInAgain);
    on(kZIDChangeCorpSuccessNtf, &AppRouter::changeCorp);
}

// Only 401 and 403 end the sign-in. Any other status, a 500 for example, counts as passing and
// leads to a retry, or to an alert in the corp choice.
bool AppRouter::isAuthenticationFailure(const JTError& error)
{
    return error.statusCode == 401 || error.statusCode == 403;
}

// Asynchronous work captures the number current when it starts and compares it on return. A chain
// started on road 3 finds road_ at 4 after another login() and drops its answer. The pending retry
// is cancelled too, since it belongs to the road being left.
std::uint64_t AppRouter::beginRoad()
{
    cancelRetry();
    return ++road_;
}

// Roots ------------------------------------------------------------------------------------

void AppRouter::setRoot(std::shared_ptr<ui::ViewController> root, Route route)
{
    // The route is recorded even when the window is already gone, so route() tells what was last
    // asked for.
    route_ = route;
    if (auto window = window_.lock())
        window->setRootViewController(std::move(root));
}

void AppRouter::showLoginScreen()
{
    setRoot(makeStyledNavigationController(std::make_shared<JTLoginVC>()), Route::SignedOut);
}

void AppRouter::showMainTabBar(const std::shared_ptr<ui::TabBarController>& tabs)
{
    // The main screens stand in the side drawer, over its menu. A chain that ends on the tab bar
    // already shown keeps its drawer (and the menu's state).
    auto window = window_.lock();
    // Null when the root is something other than the drawer, such as the waiting page or the login
    // screen; a new drawer is then built.
    auto shown = window ? std::dynamic_pointer_cast<TYDrawerSliderVC>(window->rootViewController())
                        : nullptr;
    if (shown && TYDrawerSliderVC::mainVC() == tabs)
        route_ = Route::Main;
    else
        setRoot(TYDrawerSliderVC::create(std::make_shared<JTLeftSideBarVC>(), tabs, kDrawerOffset),
            Route::Main);
    // Signed in to a corp: discussion entries an earlier run left sending go out now (the IM
    // messages go with the IM login, which the messages tab starts).
    JTTaskLogic::resendStaleEntries();
}

void AppRouter::showGuide()
{
    // Begun before the root changes, so a late answer from an earlier road cannot replace the
    // guide.
    beginRoad();
    auto guide = std::make_shared<JTGuideViewController>();
    std::weak_ptr<AppRouter> weak = weak_from_this();
    guide->setBlockEnterApp([weak] {
        if (auto self = weak.lock())
            self->login();
    });
    setRoot(guide, Route::Guide);
}

void AppRouter::makeUserFolder()
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
    // The ids come from the server: the path helper refuses any that is not one plain component.
    auto folder = NSUtil::userDocumentsDir(uid, corp);
    // Without a folder the method only logs and returns; the caller is not told.
    if (!folder) {
        foundation::logWarning(kLogTag, "no per-user folder for this user and corp");
        return;
    }
    NSUtil::createFolderIfMissing(*folder);
    foundation::logInfo(kLogTag, "per-user folder " + *folder);
}

// Routing ----------------------------------------------------------------------------------

void AppRouter::login()
{
    // Comes before any branch, so even the way to the login screen makes older answers stale.
    beginRoad();
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        showLoginScreen();
        return;
    }
    auto profile = JTProfile::shareInstance();
    if (hasCorp(profile->getCorpID())) {
        switchDrawerGestureOff();
        TYDrawerSliderVC::setBlurEnable(false);
        // One tab bar serves the whole chain and its retries. showMainTabBar() compares it by
        // identity, so a new one for each attempt would rebuild the drawer and lose the user's
        // place.
        auto tabs = std::make_shared<RXMainTabBarVC>();
        auto logo = profile->getTransitLogo();
        // With a logo, the tab bar stays hidden behind a waiting page until the chain succeeds or
        // fails for a passing reason. Without one, it shows at once while the chain runs.
        if (isSet(logo)) {
            auto waiting = std::make_shared<ui::ViewController>();
            auto page = JTTransitionalPageView::create("", "", "", ui::Screen::bounds());
            page->setView("", *logo, profile->getSlogan().value_or(""));
            waiting->setView(page);
            setRoot(waiting, Route::WaitingForChain);
        } else {
            showMainTabBar(tabs);
        }
        runLaunchChain(tabs, logo, true);
    } else {
        showCorpChoice();
    }
    profile->setTeleconferenceStatus(kConferenceOutTag);
}

void AppRouter::showCorpChoice()
{
    // Reads the road login() has just begun instead of starting another.
    std::uint64_t road = road_;
    auto choosing = std::make_shared<ui::ViewController>();
    setRoot(choosing, Route::ChoosingCorp);
    std::weak_ptr<AppRouter> weak = weak_from_this();
    // Serves both the request for the corp list and the chooser's own processing. The alert's
    // retry goes through login(), which begins a new road and asks for the list again.
    auto failed = [weak, road](const JTError& error) {
        auto self = weak.lock();
        if (!self || !self->isCurrent(road))
            return;
        if (isAuthenticationFailure(error)) {
            self->logoutSuccess();
            return;
        }
        self->showErrorAlert(error, [weak] {
            if (auto again = weak.lock())
                again->login();
        });
    };
    JTPlatformManager::getUserCorps(
        [weak, road, failed](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
            auto self = weak.lock();
            if (!self || !self->isCurrent(road))
                return;
            if (corps.empty()) {
                // In no corp: the login screen, which says so when he signs in again.
                self->logoutSuccess();
                return;
            }
            JTCorpChooser::installed()->processWithCorpArray(
                corps,
                [] {
                    // The choice comes back as a notification, so changeCorp() runs only if
                    // observeAccountEvents() has registered its observer.
                    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
                },
                failed);
        },
        failed);
}

// Launch chain -----------------------------------------------------------------------------

void AppRouter::runLaunchChain(
    std::shared_ptr<ui::TabBarController> tabs, std::optional<std::string> logo, bool firstAttempt)
{
    // The steps are defined last to first because each lambda captures the one that follows it.
    // They run as corp information, own user, contacts, flags, and any failure ends the attempt
    // through the same handler.
    std::uint64_t road = road_;
    std::weak_ptr<AppRouter> weak = weak_from_this();
    auto failed = [weak, road, tabs, firstAttempt](const JTError& error) {
        if (auto self = weak.lock(); self && self->isCurrent(road))
            self->launchChainFailed(error, tabs, firstAttempt);
    };
    // Gives a strong reference only while the router lives and the road is unchanged. Each step
    // asks again, as the user may sign out between two answers.
    auto current = [weak, road] {
        auto self = weak.lock();
        return self && self->isCurrent(road) ? self : nullptr;
    };
    auto flags = [current, tabs, logo, firstAttempt, failed] {
        JTPlatformManager::getUserPermission(
            [current, tabs, logo, firstAttempt](const foundation::Value& answer) {
                auto self = current();
                if (!self)
                    return;
                foundation::logInfo(kLogTag, "getUserPermission success");
                // Stored only after the check above, so an overtaken chain cannot write its flags
                // into the profile of whoever is signed in now.
                JTProfile::shareInstance()->setFunctionsPermission(answer.dictionary());
                self->launchChainSucceeded(tabs, logo, firstAttempt);
            },
            failed);
    };
    auto contacts = [current, flags, failed] {
        if (!current())
            return;
        // Read again: the corp information may have changed it.
        std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            corp,
            [current, flags] {
                if (current())
                    flags();
            },
            failed);
    };
    auto user = [current, contacts, failed](const foundation::Value&) {
        if (!current())
            return;
        JTPlatformManager::getUserInfoOnline(contacts, failed);
    };
    JTPlatformManager::getCorpInfoOnlineWithCorpID(
        JTProfile::shareInstance()->getCorpID().value_or(""), user, failed);
}

void AppRouter::launchChainSucceeded(const std::shared_ptr<ui::TabBarController>& tabs,
    const std::optional<std::string>& logo, bool firstAttempt)
{
    // A later failure starts again from the shortest delay.
    retryDelay_ = kFirstRetrySeconds;
    showMainTabBar(tabs);
    if (!firstAttempt) {
        // The main screens have shown since the first failure; no page comes over them now.
        showRecommendTip();
        return;
    }
    auto window = window_.lock();
    if (!window)
        return;
    auto page = JTTransitionalPageView::create("", "", "", ui::Screen::bounds());
    // Added to the window rather than to the root, so it lies over the tab bar just shown.
    window->addSubview(page);
    std::weak_ptr<AppRouter> weak = weak_from_this();
    if (isSet(logo)) {
        page->setView("", *logo, JTProfile::shareInstance()->getSlogan().value_or(""));
        // The tip waits until the page has gone, so it does not appear underneath it.
        page->removeOutDelayed([weak] {
            if (auto self = weak.lock())
                self->showRecommendTip();
        });
        return;
    }
    page->removeFromSuperview();
    showRecommendTip();
}

void AppRouter::launchChainFailed(
    const JTError& error, std::shared_ptr<ui::TabBarController> tabs, bool firstAttempt)
{
    // Tested before the main screens are shown, so a refused user never sees them, and no retry is
    // scheduled.
    if (isAuthenticationFailure(error)) {
        foundation::logWarning(kLogTag, "launch chain refused: signing out");
        logoutSuccess();
        return;
    }
    // The user stays signed in: the main screens stay (or come), and the chain runs again.
    showMainTabBar(tabs);
    // Later attempts fail silently; otherwise a long outage would bring a toast at every retry.
    if (firstAttempt)
        netWorkError();
    auto clock = foundation::Clock::shared();
    // Remembered so that cancelRetry() cancels on the clock that issued the timer id.
    retryClock_ = clock;
    // Taken before the doubling, so the waits run 5, 10, 20, 40, 80, 160 and then 300 seconds,
    // where 320 is capped.
    double delay = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, kMaxRetrySeconds);
    std::weak_ptr<AppRouter> weak = weak_from_this();
    std::uint64_t road = road_;
    retryTimer_ = clock->after(delay, [weak, road, tabs] {
        auto self = weak.lock();
        if (!self || !self->isCurrent(road))
            return;
        // Cleared first, because the timer has fired and its id must no longer count as pending or
        // be cancelled.
        self->retryTimer_ = 0;
        // No logo is passed: the main screens already show, and a retry must not cover them.
        self->runLaunchChain(tabs, std::nullopt, false);
    });
}

void AppRouter::cancelRetry()
{
    // Zero stands for no pending timer.
    if (retryTimer_ == 0)
        return;
    if (auto clock = retryClock_.lock())
        clock->cancel(retryTimer_);
    retryTimer_ = 0;
    retryDelay_ = kFirstRetrySeconds;
}
