// The roads' failures against the stand-ins: a corp change whose every step can fail, the
// launch chain's back-off up to its ceiling, and the recommend prompt after an entry into a corp.
#include "app/account/JTAccountNotifications.h"
#include "app/shell/AppRouter.h"

#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shelltest {
namespace {

using Route = AppRouter::Route;

class AppRouterRoadsTest : public ShellRoutingTest {
protected:
    void TearDown() override
    {
        foundation::setLogSink(nullptr);
        ShellRoutingTest::TearDown();
    }

    // Launches signed in to 1001 and waits for the main tab bar with the flags.
    void launchToMain()
    {
        ASSERT_TRUE(signIn());
        router->login();
        ASSERT_TRUE(wait([&] {
            return router->route() == Route::Main
                && JTProfile::shareInstance()->getFunctionsPermission().has_value();
        }));
    }

    // Requests of `method path` (below the API root) the stand-in has seen.
    [[nodiscard]] std::size_t count(const std::string& method, const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : server_->recordedRequests()) {
            if (r.method == method && r.path.ends_with("/" + path))
                ++n;
        }
        return n;
    }
};

struct CorpStepCase {
    const char* name;
    const char* method;
    const char* path;  // the step the stand-in refuses
    bool signsOut;  // refused on credentials rather than by a server fault
};

class AppRouterCorpChangeFailureTest : public AppRouterRoadsTest,
                                       public testing::WithParamInterface<CorpStepCase> { };

TEST_P(AppRouterCorpChangeFailureTest, AnyFailedStepStillLeavesTheNewCorpConsistent)
{
    const CorpStepCase& c = GetParam();
    launchToMain();
    ASSERT_TRUE(imLogin());
    std::string oldNode = imNode();
    ASSERT_TRUE(JTIMSessionDataBaseNew::shareInstance());
    auto oldTabs = window->rootViewController();
    bool entered = false;
    JTPlatformManager::loginCorpWithCorpID(
        "1002", "", [&] { entered = true; }, [](const JTError&) {});
    ASSERT_TRUE(wait([&] { return entered; }));
    if (c.signsOut) {
        JTCredentialStore::setAccessToken("expired-token");
        JTCredentialStore::setRefreshToken("expired-token");
    } else {
        server_->refuseNextRequests(c.method, c.path);
    }
    server_->clearRecordedRequests();

    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    // IM goes and the old corp's conversation store is dropped before any answer.
    EXPECT_FALSE(JTIMSessionDataBaseNew::currentInstance());
    EXPECT_TRUE(wait([&] { return !imServer().isOnline(oldNode); }));

    if (c.signsOut) {
        ASSERT_TRUE(wait([&] { return router->route() == Route::SignedOut; }));
        clock->runFor(1);
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
        EXPECT_FALSE(JTCredentialStore::accessToken());
        // The corp's loading box does not stay over the login screen, taking its touches.
        EXPECT_FALSE(Alert::isAlertViewShowing());
        EXPECT_FALSE(ui::AlertView::current());
        return;
    }
    ASSERT_TRUE(wait([] { return static_cast<bool>(ui::AlertView::current()); }));
    EXPECT_EQ(count(c.method, c.path), 1u);
    // The user is told, the loading box is gone, and the screens are the new corp's.
    auto alert = ui::AlertView::current();
    EXPECT_FALSE(alert->title().empty());
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_NE(window->rootViewController(), oldTabs);
    EXPECT_TRUE(shownTabBar());
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1002");
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
    EXPECT_FALSE(router->isRetryPending());
}

INSTANTIATE_TEST_SUITE_P(, AppRouterCorpChangeFailureTest,
    testing::Values(CorpStepCase { "OwnUser", "GET", "user", false },
        CorpStepCase { "Contacts", "GET", "corps/1002/contact", false },
        CorpStepCase { "CorpInformation", "GET", "corps/1002", false },
        CorpStepCase { "Flags", "GET", "users/permission", false },
        CorpStepCase { "RefusedCredentials", "", "", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppRouterRoadsTest, TheLaunchChainBacksOffByDoublingUpToFiveMinutes)
{
    ASSERT_TRUE(signIn());
    // The first call of the chain fails with a server fault each time, far past the ceiling.
    server_->refuseNextRequests("GET", "corps/1001", 100);
    server_->clearRecordedRequests();
    router->login();
    ASSERT_TRUE(wait([&] { return router->isRetryPending(); }));
    EXPECT_EQ(router->route(), Route::Main);
    ASSERT_EQ(count("GET", "corps/1001"), 1u);

    for (double expected : { 5.0, 10.0, 20.0, 40.0, 80.0, 160.0, 300.0, 300.0 }) {
        SCOPED_TRACE(expected);
        std::size_t before = count("GET", "corps/1001");
        // Nothing is asked before the delay is up.
        clock->runFor(expected - 0.5);
        EXPECT_EQ(count("GET", "corps/1001"), before);
        clock->runFor(0.5);
        ASSERT_TRUE(wait([&] { return count("GET", "corps/1001") > before; }));
        ASSERT_TRUE(wait([&] { return router->isRetryPending(); }));
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(count("GET", "corps/1001"), before + 1) << "one call per retry";
    }
    EXPECT_EQ(router->nextRetryDelay(), AppRouter::kMaxRetrySeconds);
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");

    // A logout ends the back-off: no call of the old chain comes later.
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    EXPECT_FALSE(router->isRetryPending());
    std::size_t after = count("GET", "corps/1001");
    clock->runFor(2 * AppRouter::kMaxRetrySeconds);
    EXPECT_EQ(count("GET", "corps/1001"), after);
}

// The app closed and started again against a stand-in that kept its database (as scripts/run
// keeps it): the user is still signed in, and the launch chain runs through.
TEST_F(AppRouterRoadsTest, ARestartedStandInThatKeptItsDatabaseFindsTheUserSignedIn)
{
    const std::string db = (home_.path() / "platform.db").string();
    std::string error;
    server_->stop();
    server_ = servicetest::startStandInPlatform(error, db);
    ASSERT_TRUE(server_) << error;
    ASSERT_NO_FATAL_FAILURE(launchToMain());

    // The app ends (what it stored stays); the stand-in stops and starts again on the same file.
    router.reset();
    window->setRootViewController(nullptr);
    ASSERT_TRUE(settleNetwork());
    server_->stop();
    server_ = servicetest::startStandInPlatform(error, db);
    ASSERT_TRUE(server_) << error;

    router = AppRouter::create(window);
    router->observeAccountEvents();
    router->login();
    ASSERT_TRUE(wait([&] { return count("GET", "users/permission") > 0; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
}

TEST_F(AppRouterRoadsTest, ServerIdsThatAreNoPlainNameMakeNoFolder)
{
    ASSERT_TRUE(signIn());
    for (const char* id : { "../../evil", "evil/..", "..", "a/../../evil" }) {
        SCOPED_TRACE(id);
        // The own record as a hostile server could answer it.
        auto user
            = std::make_shared<JTUserInfo>(*JTUserInfoManager::shareInstance()->getUserInfo());
        user->userID = id;
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf);
        clock->runUntilIdle();
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            if (entry.path().filename() == "evil" || entry.path().filename() == "a")
                made.push_back(entry.path().string());
        }
        EXPECT_THAT(made, testing::IsEmpty());
    }
}

struct RecommendCase {
    const char* name;
    const char* lastLoginCorp;
    bool invited;  // 张伟 recommended 李娜 before
    bool confirmedBefore;
    bool offered;
};

class AppRouterRecommendTest : public AppRouterRoadsTest,
                               public testing::WithParamInterface<RecommendCase> { };

TEST_P(AppRouterRecommendTest, OnlyAFirstEntryWithAnOpenRecommendationAsksForIt)
{
    const RecommendCase& c = GetParam();
    bool done = false;
    if (c.invited) {
        ASSERT_TRUE(signIn());
        JTPlatformManager::sendRecommendMessageWithCorpID(
            "1001", "10001", "10002", [&] { done = true; },
            [&](const JTError& e) { ADD_FAILURE() << e.displayText(); });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    ASSERT_TRUE(signIn("1001", kLiPhone, kLiPassword));
    if (c.confirmedBefore) {
        done = false;
        JTPlatformManager::confirmRecommendWithUserID(
            "10002", "10001", [&] { done = true; },
            [&](const JTError& e) { ADD_FAILURE() << e.displayText(); });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    JTProfile::shareInstance()->setLastLoginCorpID(foundation::Value(c.lastLoginCorp));
    std::function<void(const PXInvitorModel&)> choose;
    int offers = 0;
    router->setRecommendPresenter([&](const std::vector<PXInvitorModel>& inviters, auto chosen) {
        ++offers;
        offered = inviters;
        choose = chosen;
    });
    server_->clearRecordedRequests();

    int answers = 0;
    foundation::setLogSink([&](foundation::LogLevel, std::string_view, std::string_view m) {
        if (m == "获取推荐者成功")
            ++answers;  // logged on the main queue, where the test reads it
    });
    router->showRecommendTip();
    if (std::string(c.lastLoginCorp) == "-1") {
        ASSERT_TRUE(wait([&] { return answers >= 1; }));
        ASSERT_TRUE(settleNetwork());
        ASSERT_EQ(answers, 1);
    } else {
        clock->runUntilIdle();
        EXPECT_EQ(count("GET", "invite/10002/invited"), 0u);
    }
    ASSERT_EQ(offers, c.offered ? 1 : 0);
    if (!c.offered)
        return;
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].user_id, "10001");
    EXPECT_EQ(offered[0].name, "张伟");

    choose(offered[0]);
    ASSERT_TRUE(wait([&] { return toast() == AppRouter::kRecommendConfirmedText; }));
    EXPECT_EQ(count("POST", "invite/10001/10002/confirm"), 1u);
    // Confirmed for good: the next entry asks the server and offers nothing.
    router->showRecommendTip();
    ASSERT_TRUE(wait([&] { return answers >= 2; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(offers, 1);
    foundation::setLogSink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(, AppRouterRecommendTest,
    testing::Values(RecommendCase { "FirstEntryOpenRecommendation", "-1", true, false, true },
        RecommendCase { "NotTheFirstEntry", "1001", true, false, false },
        RecommendCase { "AlreadyConfirmed", "-1", true, true, false },
        RecommendCase { "NobodyRecommended", "-1", false, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shelltest
