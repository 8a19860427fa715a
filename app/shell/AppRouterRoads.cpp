// The account-event roads: login success (corp information, then the main tab bar behind the
// transition page), logout (the login screen, then the IM session and the per-user singletons
// released in order), signing in again for want of the secrets (the login screen, nothing
// removed) and corp change (IM out, conversation stores dropped, user, contacts, corp
// and flags reloaded, a new main tab bar whatever failed), and the recommend prompt.
#include "app/contacts/JTContactNotifications.h"
#include "app/shell/AppRouter.h"

#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTSessionDatabase.h"
#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/common/Alert.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/shell/TYDrawerSliderVC.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kLogTag = "shell";
constexpr const char* kOkText = "确定";

bool isAllDigits(const std::string& id)
{
    return !id.empty()
        && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a per-user store holds: the user's, or only the corp's (dropped at a corp change too).
enum class Scope { User, Corp };

struct PerUserStore {
    void (*release)();
    Scope scope;
};

// Every per-user store, in the order they go (the rule is in JTAccountNotifications.h): a new
// per-user store adds its line here and releases itself nowhere else.
constexpr PerUserStore kPerUserStores[] = {
    { &JTProfile::releaseShareInstance, Scope::User },
    { &JTUserInfoManager::releaseShareInstance, Scope::User },
    { &JTIMSessionDataBaseNew::releaseShareInstance, Scope::Corp },
    { &JTSessionDatabase::releaseShareInstance, Scope::Corp },
};

// Scope::User releases every store; Scope::Corp only the corp's.
void releasePerUserStores(Scope scope)
{
    for (const PerUserStore& store : kPerUserStores) {
        if (scope == Scope::User || store.scope == Scope::Corp)
            store.release();
    }
}

}  // namespace

void AppRouter::showErrorAlert(const JTError& error, std::function<void()> retry)
{
    std::vector<std::string> others;
    if (retry)
        others.push_back(kRetryButtonText);
    auto alert = std::make_shared<ui::AlertView>(error.displayText(), "",
        std::weak_ptr<ui::AlertViewDelegate> {}, kOkText, std::move(others));
    if (retry) {
        alert->handler = [retry = std::move(retry)](long index) {
            if (index == 1)
                retry();
        };
    }
    alert->show();
}

void AppRouter::netWorkError()
{
    if (auto window = window_.lock())
        Alert::showPopInfoWithTimeout(window, kNetworkErrorText);
}

// Login success ----------------------------------------------------------------------------

void AppRouter::loginSuccess()
{
    std::uint64_t road = beginRoad();
    // The user signed in: his new tokens may ask to unlock the keyring even when he dismissed
    // its prompt earlier.
    JTCredentialStore::userNeedsKeyring();
    auto profile = JTProfile::shareInstance();
    profile->setTeleconferenceStatus(kConferenceOutTag);
    makeUserFolder();
    std::weak_ptr<AppRouter> weak = weak_from_this();
    JTPlatformManager::getCorpInfoOnlineWithCorpID(
        profile->getCorpID().value_or(""),
        [weak, road](const foundation::Value&) {
            auto self = weak.lock();
            auto window = self ? self->window_.lock() : nullptr;
            if (!window || !self->isCurrent(road))
                return;
            Alert::dismissLoadingView();
            auto page = JTTransitionalPageView::create("", "", "", ui::Screen::bounds());
            window->addSubview(page);
            auto showMain = [weak, road] {
                auto again = weak.lock();
                if (!again || !again->isCurrent(road))
                    return;
                TYDrawerSliderVC::setGestureEnable(false);
                again->showMainTabBar(std::make_shared<RXMainTabBarVC>());
                setNavigationBarStyle();
                again->showRecommendTip();
            };
            auto profile = JTProfile::shareInstance();
            auto logo = profile->getTransitLogo();
            if (logo && !logo->empty()) {
                page->setView("", *logo, profile->getSlogan().value_or(""));
                page->removeOutDelayed(showMain);
                return;
            }
            showMain();
            page->removeFromSuperview();
        },
        [weak, road](const JTError& error) {
            auto self = weak.lock();
            if (!self || !self->isCurrent(road))
                return;
            Alert::dismissLoadingView();
            // The screen that posted stays; the user learns why and may try again.
            self->showErrorAlert(error, [weak] {
                if (auto again = weak.lock())
                    again->loginSuccess();
            });
        });
}

// Logout -----------------------------------------------------------------------------------

void AppRouter::logoutSuccess()
{
    if (!leaveForLoginScreen())
        return;
    tearDownSignIn();
}

void AppRouter::signInAgain()
{
    if (!leaveForLoginScreen())
        return;
    foundation::logWarning(kLogTag, "secrets unreadable: the login screen, nothing removed");
    // Only what this run holds in memory goes; the per-user stores keep what they stored.
    releasePerUserStores(Scope::Corp);
    recommendUsers_.clear();
}

bool AppRouter::leaveForLoginScreen()
{
    auto window = window_.lock();
    if (window && std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()))
        return false;
    beginRoad();
    // The ended road's answers are ignored from now on, so its loading box (the corp change's,
    // say, when the refused refresh posted this logout) would stay over the login screen.
    Alert::dismissLoadingView();
    showLoginScreen();
    TYDrawerSliderVC::releaseSharedState();
    ui::Application::shared().setIconBadgeNumber(0);
    JTIM_SDK_Manager::cancelPushNotification();
    JTIM_SDK_Manager::xmppLogout();
    return true;
}

void AppRouter::tearDownSignIn()
{
    auto defaults = foundation::UserDefaults::standard();
    {
        // Each release removes its stored keys and saves the defaults: one write here, made
        // before the road returns, so a process that dies now does not come back signed in.
        foundation::UserDefaults::DeferredSaves oneWrite(defaults);
        releasePerUserStores(Scope::User);
        // Nothing of the user survives him: not his secrets (tokens, the kept re-login
        // password, cookies, his mail accounts' passwords), not a chat a contact page asked
        // for. The keychain takes them out of the keyring on its own thread, locked or stalled
        // as it may be.
        JTCredentialStore::clearAll();
        workCricleClient::forgetSession();
        defaults->removeObjectForKey(kPhoneForSendNewsKey);
    }
    // Nothing left to write, unless the write above failed: then once more, and told.
    if (!defaults->synchronize())
        foundation::logError(kLogTag, "user defaults could not be saved");
    recommendUsers_.clear();
    // A composer's pictures waiting to be sent are the user's too.
    StatusPublishViewController::removeWaitingPictures();
}

// Corp change ------------------------------------------------------------------------------

void AppRouter::changeCorp()
{
    std::uint64_t road = beginRoad();
    JTIM_SDK_Manager::xmppLogout();
    releasePerUserStores(Scope::Corp);
    // The work-circle token and cookie belong to the corp being left.
    workCricleClient::forgetSession();
    if (auto window = window_.lock())
        Alert::showLoadingView(window, kLoadingCorpText);

    std::weak_ptr<AppRouter> weak = weak_from_this();
    auto current = [weak, road] {
        auto self = weak.lock();
        return self && self->isCurrent(road) ? self : nullptr;
    };
    auto failed = [current](const JTError& error) {
        if (auto self = current())
            self->finishCorpChange(error);
    };
    // The flags are the user's, and a new user from the registration road has none yet.
    auto flags = [current, failed] {
        JTPlatformManager::getUserPermission(
            [current](const foundation::Value& answer) {
                if (auto self = current()) {
                    JTProfile::shareInstance()->setFunctionsPermission(answer.dictionary());
                    self->finishCorpChange(std::nullopt);
                }
            },
            failed);
    };
    auto corpInfo = [current, flags, failed] {
        auto self = current();
        if (!self)
            return;
        self->makeUserFolder();
        JTPlatformManager::getCorpInfoOnlineWithCorpID(
            JTProfile::shareInstance()->getCorpID().value_or(""),
            [current, flags](const foundation::Value&) {
                if (current())
                    flags();
            },
            failed);
    };
    JTPlatformManager::getUserInfoOnline(
        [current, corpInfo, failed] {
            if (!current())
                return;
            JTPlatformManager::getCorpContactsOnlineWithCorpID(
                JTProfile::shareInstance()->getCorpID().value_or(""), corpInfo, failed);
        },
        failed);
}

void AppRouter::finishCorpChange(const std::optional<JTError>& error)
{
    Alert::dismissLoadingView();
    if (error && isAuthenticationFailure(*error)) {
        logoutSuccess();
        return;
    }
    // IM is out and the stores are the new corp's: the old tab bar would show the old corp.
    // The new one loads what failed later.
    TYDrawerSliderVC::setGestureEnable(false);
    showMainTabBar(std::make_shared<RXMainTabBarVC>());
    setNavigationBarStyle();
    if (error)
        showErrorAlert(*error, nullptr);
}

// Recommend prompt -------------------------------------------------------------------------

void AppRouter::setRecommendPresenter(RecommendPresenter presenter)
{
    recommendPresenter_ = std::move(presenter);
}

std::string AppRouter::recommendTipOffKey(const std::string& uid)
{
    return "recommendTipOff_" + uid;
}

void AppRouter::showRecommendTip()
{
    if (JTProfile::shareInstance()->getLastLoginCorpID().value_or("") != "-1")
        return;
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (foundation::UserDefaults::standard()->boolForKey(recommendTipOffKey(uid))) {
        foundation::logInfo(kLogTag, "用户已选择不再提示推荐人");
        return;
    }
    std::uint64_t road = road_;
    std::weak_ptr<AppRouter> weak = weak_from_this();
    JTPlatformManager::getRecommendUsersWithUserID(
        uid,
        [weak, road, uid](const foundation::Value& answer) {
            auto self = weak.lock();
            if (!self || !self->isCurrent(road))
                return;
            foundation::logInfo(kLogTag, "获取推荐者成功");
            self->recommendUsers_ = PXInvitorModel::listFromJSON(answer["invited by"]);
            const auto& users = self->recommendUsers_;
            if (users.empty()
                || std::any_of(users.begin(), users.end(),
                    [](const PXInvitorModel& m) { return m.confirm == 1; }))
                return;
            RecommendChoice choice;
            choice.confirm = [weak, uid](
                                 const PXInvitorModel& inviter, std::function<void(bool)> done) {
                auto failed = [weak, done] {
                    foundation::logInfo(kLogTag, "确认推荐失败");
                    if (done) {
                        done(false);
                        return;
                    }
                    if (auto again = weak.lock(); again && again->window_.lock())
                        Alert::showPopInfoWithTimeout(again->window_.lock(), kRecommendFailedText);
                };
                // The id goes into the request's path.
                if (!isAllDigits(inviter.user_id) || !isAllDigits(uid)) {
                    foundation::logInfo(kLogTag, "推荐人编号不是数字，不确认");
                    failed();
                    return;
                }
                JTPlatformManager::confirmRecommendWithUserID(
                    uid, inviter.user_id,
                    [weak, done] {
                        foundation::logInfo(kLogTag, "确认推荐成功");
                        if (auto again = weak.lock(); again && again->window_.lock())
                            Alert::showPopInfoWithTimeout(
                                again->window_.lock(), kRecommendConfirmedText);
                        if (done)
                            done(true);
                    },
                    [failed](const JTError&) { failed(); });
            };
            choice.neverAgain = [uid] {
                auto defaults = foundation::UserDefaults::standard();
                defaults->setBool(true, recommendTipOffKey(uid));
                // Kept across launches: the user asked not to be asked again.
                if (!defaults->synchronize())
                    foundation::logInfo(kLogTag, "不再提示未能写入");
            };
            if (self->recommendPresenter_) {
                self->recommendPresenter_(users, choice);
                return;
            }
            auto window = self->window_.lock();
            if (!window)
                return;
            std::vector<std::string> names;
            for (const auto& user : users)
                names.push_back(user.name);
            auto sheet = std::make_shared<ui::ActionSheet>(
                "请选择您的推荐人", std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", "", names);
            sheet->handler
                = [sheet = std::weak_ptr<ui::ActionSheet>(sheet), users, choice](long index) {
                      auto shown = sheet.lock();
                      long first = shown && shown->cancelButtonIndex() == 0 ? 1 : 0;
                      long i = index - first;
                      if (i >= 0 && i < static_cast<long>(users.size()))
                          choice(users[static_cast<std::size_t>(i)]);
                  };
            sheet->showInView(window);
        },
        [](const JTError&) { foundation::logInfo(kLogTag, "获取推荐者失败"); });
}
