// What the window shows, and the roads between: the guide, the login screen, the choice of a
// corp, the transition page while the launch chain runs, and the main tab bar. It reacts to
// the account events (login, logout, corp change) that screens post, and builds or tears down
// the per-user state on each road: the corp, own-user, contacts and flag refreshes, the per-user
// folder, the IM session and the per-user singletons.
//
// Main thread only; server answers arrive on the main queue. Every road starts a new
// generation: an answer of an older road (a login chain overtaken by a logout, say) does nothing.
// Retries run on foundation::Clock.
#pragma once

#include "app/api/JTError.h"
#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class TabBarController;
class ViewController;
class Window;
}  // namespace ui

class AppRouter : public std::enable_shared_from_this<AppRouter> {
public:
    // What the window's root shows.
    enum class Route { None, Guide, SignedOut, ChoosingCorp, WaitingForChain, Main };

    // How far the main screens slide right to uncover the drawer's menu.
    static constexpr double kDrawerOffset = 250;
    static constexpr const char* kConferenceOutTag = "conferenceOutTag";
    static constexpr const char* kLoadingCorpText = "加载团队信息...";
    static constexpr const char* kNetworkErrorText = "网络连接错误";
    static constexpr const char* kRetryButtonText = "重试";
    static constexpr const char* kRecommendConfirmedText = "推荐确认成功";
    static constexpr const char* kRecommendFailedText = "推荐确认失败";
    // Back-off of a launch chain that failed for want of the network.
    static constexpr double kFirstRetrySeconds = 5;
    static constexpr double kMaxRetrySeconds = 300;

    // What the presenter of the inviters may do. Called as a function, it confirms `inviter`
    // and toasts the outcome on the window.
    struct RecommendChoice {
        // Confirms `inviter`: a toast on success; `done` (when given) runs once on the main
        // queue with the outcome and then owns the failure's message, else a toast shows it.
        // An inviter id that is not all digits fails without a request.
        std::function<void(const PXInvitorModel& inviter, std::function<void(bool)> done)> confirm;
        // "不再提示": the signed-in user is not offered the inviters again.
        std::function<void()> neverAgain;

        void operator()(const PXInvitorModel& inviter) const { confirm(inviter, nullptr); }
    };
    // Shows the inviters and answers through `choice` (not at all when the user closes it
    // without choosing).
    using RecommendPresenter
        = std::function<void(const std::vector<PXInvitorModel>& inviters, RecommendChoice choice)>;
    // The user default, per user id, that "不再提示" sets.
    [[nodiscard]] static std::string recommendTipOffKey(const std::string& uid);

    // The router of `window`, which it holds weakly.
    [[nodiscard]] static std::shared_ptr<AppRouter> create(std::weak_ptr<ui::Window> window);
    ~AppRouter();
    AppRouter(const AppRouter&) = delete;
    AppRouter& operator=(const AppRouter&) = delete;

    // Observes the login, logout and corp-change notifications until the router dies.
    void observeAccountEvents();

    // Routes ----
    // The guide; its enter button calls login().
    void showGuide();
    // Signed out: the login screen. A user in no corp: the corp choice. Else the main tab bar
    // (behind the transition page when the corp has a logo) and the launch chain.
    void login();

    // Account events ----
    void loginSuccess();
    // Does nothing while the login screen is the root; else shows it and tears the sign-in down.
    void logoutSuccess();
    // The signed-in user's secrets could not be read: the login screen (unless it shows), the
    // IM session ended and the corp's stores let go, and nothing of the user's removed (his
    // secrets, mail accounts and kept drafts, the stored user and profile), so that signing in
    // again, or the next start with the keyring unlocked, finds it all.
    void signInAgain();
    void changeCorp();

    // After an entry into a corp: offers the inviters to confirm who recommended the user,
    // unless he asked not to be offered them again.
    void showRecommendTip();
    // A toast "网络连接错误".
    void netWorkError();

    // State (tests) ----
    [[nodiscard]] Route route() const { return route_; }
    [[nodiscard]] bool isRetryPending() const { return retryTimer_ != 0; }
    [[nodiscard]] double nextRetryDelay() const { return retryDelay_; }
    [[nodiscard]] const std::vector<PXInvitorModel>& recommendUsers() const
    {
        return recommendUsers_;
    }
    // nullptr restores the default (an action sheet of the inviters' names).
    void setRecommendPresenter(RecommendPresenter presenter);

    // A failure the user must sign in again for (refused or expired credentials, no longer a
    // member), as opposed to one that may pass (no network, a server fault).
    [[nodiscard]] static bool isAuthenticationFailure(const JTError& error);

private:
    explicit AppRouter(std::weak_ptr<ui::Window> window);

    // Roots ----
    void setRoot(std::shared_ptr<ui::ViewController> root, Route route);
    void showLoginScreen();
    void showMainTabBar(const std::shared_ptr<ui::TabBarController>& tabs);
    void showCorpChoice();
    // Makes the per-user folder of the current user and corp when missing.
    void makeUserFolder();

    // Launch chain ----
    void runLaunchChain(std::shared_ptr<ui::TabBarController> tabs, std::optional<std::string> logo,
        bool firstAttempt);
    void launchChainSucceeded(const std::shared_ptr<ui::TabBarController>& tabs,
        const std::optional<std::string>& logo, bool firstAttempt);
    void launchChainFailed(
        const JTError& error, std::shared_ptr<ui::TabBarController> tabs, bool firstAttempt);
    void cancelRetry();

    // Roads ----
    void finishCorpChange(const std::optional<JTError>& error);
    // The login screen as the root, the drawer and the IM session ended; false while it is the
    // root already.
    bool leaveForLoginScreen();
    // What a sign-out removes besides: the user's stores, secrets and stored keys.
    void tearDownSignIn();
    void showErrorAlert(const JTError& error, std::function<void()> retry);

    // A new road: older answers are ignored from now on.
    std::uint64_t beginRoad();
    [[nodiscard]] bool isCurrent(std::uint64_t road) const { return road == road_; }

    std::weak_ptr<ui::Window> window_;
    Route route_ = Route::None;
    std::uint64_t road_ = 0;
    bool observing_ = false;
    foundation::TimerID retryTimer_ = 0;
    // Weak: a pending retry must not keep the clock of an ended test alive.
    std::weak_ptr<foundation::Clock> retryClock_;
    double retryDelay_ = kFirstRetrySeconds;
    std::vector<PXInvitorModel> recommendUsers_;
    RecommendPresenter recommendPresenter_;
};
