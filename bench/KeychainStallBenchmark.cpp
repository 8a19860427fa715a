// The longest main-thread stall of a sign-in and of a sign-out with the desktop's keyring
// stopped (its daemon sent SIGSTOP: it keeps its bus name, takes every call and answers none),
// beside the same action with the keychain in its file (the raw reference: no keyring at all)
// and with the keyring answering, in the same run. Goal: both actions within 16 ms with the
// keyring stopped.
//  - sign-in: from the login screen a logout left (no user held), the button tapped, through
//    the login notice (the password grant, whose tokens and kept password the keychain takes;
//    the user's record, his corp and its flags) and the shell's handling of it, to the main
//    screens' first frame;
//  - sign-out: the logout notice over the main screens, through the shell's road (every secret
//    of the home removed, the per-user stores released), to the login screen's first frame.
// Both also with their keychain calls alone, for the breakdown: a sign-in's three writes (the
// grant's tokens, the kept password) and a sign-out's removals in the order the road makes
// them. The rest of each action (building screens, the user defaults written before the road
// returns, so that a process that dies then does not come back signed in) is not the keyring's.
// Each iteration's time is the longest stall foundation::StallMeter saw in it (every main loop
// task and each direct call: the tap, the post, the layout); drawing is reported beside as
// draw_ms. The program runs itself again through tests/support/with-keyring.sh, on a private
// session bus with a keyring nobody else uses; after each action's run the daemon is continued
// and the keyring checked for what the keychain owed it.
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/AppRouter.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStall.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTempFolder.h"
#include "tests/support/KeyringControl.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/StallMeter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kCorp = 9000;
// 赵磊 is in no seeded corp, so the generated corp is his only one and is entered at once.
constexpr const char* kPhone = "13800000006";
constexpr const char* kPassword = "zhaolei-pass6";

enum Mode : int64_t { kFile = 0, kAnswering = 1, kStopped = 2 };
const char* const kModeNames[] = { "file", "keyring answering", "keyring stopped" };

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "keychain stall bench: %s\n", what.c_str());
    std::abort();
}

struct Fixture {
    bench::TempFolder home { "orbalt-keychain-stall-bench" };
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<testsupport::StoppedKeyring> stopped;

    Fixture()
    {
        foundation::AppHome::setHome(home.path());
        (void)foundation::AppHome::ensureFolders();
        std::string error;
        server = bench::startStandIn(error);
        if (!server || !server->generateLargeCorp(kCorp, 50, 5, 10006, &error))
            die(error);
        JTPlatformAPI::setPlatformUrl(bench::standInAddressSet(server->baseUrl()));
        JTUserInfoManager::installProviders();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("YES"), JTGuideBubbleView::kLoginGuideKey);
        window = bench::openWindow();
    }
    ~Fixture()
    {
        // The keychain's last writes land in the home before it goes.
        stopped.reset();
        foundation::Keychain::resetShared();
        window->setRootViewController(nullptr);
        server->stop();
    }

    // The shared keychain made afresh for `mode`, its start's read done, the daemon stopped last
    // for kStopped.
    void use(Mode mode)
    {
        stopped.reset();
        foundation::Keychain::resetShared();
        foundation::Keychain::setSecretServiceAllowed(mode != kFile);
        auto keychain = foundation::Keychain::shared();
        auto expected = mode == kFile ? foundation::Keychain::Store::File
                                      : foundation::Keychain::Store::SecretService;
        if (keychain->store() != expected)
            die(std::string("no keychain of the kind ") + kModeNames[mode]);
        if (mode == kStopped) {
            stopped = std::make_unique<testsupport::StoppedKeyring>();
            if (!stopped->isStopped())
                die("the keyring daemon was not stopped: " + stopped->why());
        }
    }

    // The daemon running again and the keychain's queue worked off; the keyring items of the
    // home, "service/account" -> secret.
    testsupport::KeyringItems settleKeyring()
    {
        stopped.reset();
        foundation::Keychain::shared()->waitUntilIdle();
        return testsupport::keyringItemsOf(foundation::AppHome::home());
    }

    // Signed in as the login screens leave it, without the login notice: tokens and the kept
    // password in the keychain, the main screens (a plain screen here) in the window.
    void signIn()
    {
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kPhone, kPassword,
            [&](const auto&) {
                JTPlatformManager::loginCorpWithCorpID(
                    std::to_string(kCorp), "", [&] { done = true; },
                    [](const JTError& e) { die(e.displayText()); });
            },
            [](const JTError& e) { die(e.displayText()); });
        if (!bench::runUntil([&] { return done; }, 120))
            die("sign-in timed out");
        JTCredentialStore::setSavedLoginPassword(std::string(kPassword));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->layoutIfNeeded();
        bench::settleQueues();
    }
};

// Made on first use, ended in main(): a window left to the static destructors would outlive
// the toolkit's own statics.
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> slot;
    return slot;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// Nothing of the signed-out user is left where `mode` keeps secrets, once the keyring answers
// again and the keychain's queue is worked off.
void checkSignedOut(Fixture& f, Mode mode)
{
    testsupport::KeyringItems items = f.settleKeyring();
    std::size_t kept = mode == kFile ? foundation::Keychain(foundation::Keychain::sharedPath())
                                           .accounts("orbalt.platform")
                                           .size()
                                     : items.size();
    if (kept > 0)
        die("the keychain kept " + std::to_string(kept) + " secrets of a signed-out user");
}

// The login screen made, filled and tapped; returns once the shell handled the login notice
// (the main screens are the window's root), with the longest stall of it in `meter`.
void logInThroughTheScreen(Fixture& f, AppRouter& router, foundation::StallMeter& meter)
{
    auto login = std::make_shared<JTLoginVC>();
    f.window->setRootViewController(ui::NavigationController::create(login));
    f.window->layoutIfNeeded();
    login->phoneTextField()->setText(kPhone);
    login->pswTextField()->setText(kPassword);
    login->textFieldDidChange();
    bench::settleQueues();
    meter.reset();
    meter.measure([&] {
        if (!ui::drive::tap(*login->loginbutton()))
            die("login button not reachable");
    });
    auto onMain = [&] { return router.route() == AppRouter::Route::Main; };
    if (!bench::runUntil([&] { return onMain() || ui::AlertView::current(); }, 120))
        die("the login timed out");
    if (!onMain())
        die("the login failed: " + ui::AlertView::current()->title());
    bench::settleQueues();
}

// Signed out as the app signs out, untimed: a sign-in starts from the login screen a logout
// left, with no user held.
void signOutThroughTheShell(AppRouter& router)
{
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    bench::settleQueues();
    if (router.route() != AppRouter::Route::SignedOut)
        die("the sign-out did not reach the login screen");
}

void BM_SignIn(benchmark::State& state)
{
    auto& f = fixture();
    const auto mode = static_cast<Mode>(state.range(0));
    f.use(mode);
    state.SetLabel(kModeNames[mode]);
    auto router = AppRouter::create(f.window);
    router->observeAccountEvents();
    {
        // Once untimed: the screens' pictures and fonts load the first time.
        foundation::StallMeter warm;
        logInThroughTheScreen(f, *router, warm);
    }
    bench::StallWorst worst;
    for (auto _ : state) {
        signOutThroughTheShell(*router);
        foundation::StallMeter meter;
        logInThroughTheScreen(f, *router, meter);
        worst.add(state, meter, bench::drawFrame(*f.window, &meter));
        // Requests of the session carry the token whatever the keyring did with it.
        if (!JTCredentialStore::accessToken())
            die("the signed-in session has no token");
    }
    worst.report(state, "iterations", static_cast<double>(state.iterations()));

    const std::string token = JTCredentialStore::accessToken().value_or("");
    testsupport::KeyringItems items = f.settleKeyring();
    if (mode != kFile && items["orbalt.platform/access_token"] != token)
        die("the keyring did not get the last sign-in's token");
    signOutThroughTheShell(*router);
}

void BM_SignOut(benchmark::State& state)
{
    auto& f = fixture();
    const auto mode = static_cast<Mode>(state.range(0));
    f.use(mode);
    state.SetLabel(kModeNames[mode]);
    auto router = AppRouter::create(f.window);
    router->observeAccountEvents();
    bench::StallWorst worst;
    for (auto _ : state) {
        f.signIn();

        foundation::StallMeter meter;
        meter.measure([] {
            foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
        });
        bench::settleQueues();
        worst.add(state, meter, bench::drawFrame(*f.window, &meter));
        if (router->route() != AppRouter::Route::SignedOut)
            die("the sign-out did not reach the login screen");
        if (JTCredentialStore::accessToken() || JTCredentialStore::savedLoginPassword())
            die("the signed-out session still reads a secret");
    }
    worst.report(state, "iterations", static_cast<double>(state.iterations()));
    router.reset();

    checkSignedOut(f, mode);
}

// The steps alone ----

void BM_SignInSecrets(benchmark::State& state)
{
    auto& f = fixture();
    const auto mode = static_cast<Mode>(state.range(0));
    f.use(mode);
    state.SetLabel(kModeNames[mode]);
    bench::StallWorst worst;
    int n = 0;
    for (auto _ : state) {
        const std::string suffix = std::to_string(++n);
        foundation::StallMeter meter;
        meter.measure([&] {
            JTCredentialStore::setAccessToken("access-" + suffix);
            JTCredentialStore::setRefreshToken("refresh-" + suffix);
            JTCredentialStore::setSavedLoginPassword(std::string(kPassword));
        });
        worst.add(state, meter, 0);
    }
    worst.report(state, "writes", 3);
    testsupport::KeyringItems items = f.settleKeyring();
    if (mode != kFile && items["orbalt.platform/access_token"] != "access-" + std::to_string(n))
        die("the keyring did not get the last token");
}

void BM_SignOutSecrets(benchmark::State& state)
{
    auto& f = fixture();
    const auto mode = static_cast<Mode>(state.range(0));
    f.use(mode);
    state.SetLabel(kModeNames[mode]);
    bench::StallWorst worst;
    for (auto _ : state) {
        JTCredentialStore::setAccessToken(std::string("access"));
        JTCredentialStore::setRefreshToken(std::string("refresh"));
        JTCredentialStore::setSavedLoginPassword(std::string(kPassword));
        foundation::StallMeter meter;
        meter.measure([] {
            // The profile's tokens, the whole home, the work circle's session.
            JTCredentialStore::setAccessToken(std::nullopt);
            JTCredentialStore::setRefreshToken(std::nullopt);
            JTCredentialStore::setConferenceToken(std::nullopt);
            JTCredentialStore::clearAll();
            JTCredentialStore::setWorkCircleToken(std::nullopt);
            JTCredentialStore::setSessionCookie(std::nullopt);
        });
        worst.add(state, meter, 0);
    }
    worst.report(state, "removals", 6);
    checkSignedOut(f, mode);
}

#define STALL_BENCH(fn, mode)                                                                      \
    BENCHMARK(fn)->Arg(mode)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond)

STALL_BENCH(BM_SignIn, kFile);
STALL_BENCH(BM_SignIn, kAnswering);
STALL_BENCH(BM_SignIn, kStopped);
STALL_BENCH(BM_SignOut, kFile);
STALL_BENCH(BM_SignOut, kAnswering);
STALL_BENCH(BM_SignOut, kStopped);
STALL_BENCH(BM_SignInSecrets, kFile);
STALL_BENCH(BM_SignInSecrets, kStopped);
STALL_BENCH(BM_SignOutSecrets, kFile);
STALL_BENCH(BM_SignOutSecrets, kStopped);

}  // namespace

int main(int argc, char** argv)
{
    // A keyring of its own: the program runs again through with-keyring.sh.
    if (!std::getenv("ORBALT_TEST_KEYRING_PASSWORD")) {
        char self[4096];
        ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0)
            die("cannot find the program's own path");
        self[length] = '\0';
        std::vector<char*> args;
        std::string script = ORBALT_SOURCE_DIR "/tests/support/with-keyring.sh";
        args.push_back(script.data());
        args.push_back(self);
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(script.c_str(), args.data());
        die("cannot run " + script);
    }
    foundation::setLogLevel(foundation::LogLevel::Warning);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtureSlot().reset();
    return 0;
}
