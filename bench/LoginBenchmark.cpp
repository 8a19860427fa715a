// From the login tap to kZIDLoginSuccessNtf (where the shell puts up the main tab bar) against
// the loopback stand-in, for a user whose one corp has 5,000 people: password grant, own
// record, corp list, corp entry, feature flags and the whole contacts download and store. The
// goal is under 1 s. The steps are also timed alone, for the breakdown. Times are wall times
// with the stand-in in the same process, so they bound the client's share from above.
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int64_t kCorp = 9000;
constexpr int kContacts = 5000;
// 赵磊 is in no seeded corp, so the generated corp is his only one and is entered at once.
constexpr const char* kPhone = "13800000006";
constexpr const char* kPassword = "zhaolei-pass6";

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "login bench: %s\n", what);
    std::abort();
}

void runUntil(const std::function<bool()>& done)
{
    if (!bench::runUntil(done, 120))
        die("timed out");
}

struct Fixture {
    bench::TempFolder home { "orbalt-login-bench" };
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;

    Fixture()
    {
        foundation::AppHome::setHome(home.path());
        (void)foundation::AppHome::ensureFolders();
        std::string error;
        server = bench::startStandIn(error);
        if (!server || !server->generateLargeCorp(kCorp, kContacts, 50, 10006, &error))
            die(error.c_str());
        auto set = bench::standInAddressSet(server->baseUrl());
        set->platformDomainUrl = server->baseUrl();
        JTPlatformAPI::setPlatformUrl(set);
        JTUserInfoManager::installProviders();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("YES"), JTGuideBubbleView::kLoginGuideKey);
        window = bench::openWindow();
    }
    ~Fixture() { server->stop(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The next login downloads the whole corp again, as a first login on the phone does.
void forgetContactsStamp()
{
    JTProfile::shareInstance()->setContactsTimeStamp("0");  // "0" asks for the whole corp
}

// The last contact download was a whole answer (status 200) and the store holds the corp.
void checkWholeDownload(benchmark::State& state)
{
    int status = 0;
    for (const auto& r : fixture().server->recordedRequests()) {
        if (r.path.find("/contact") != std::string::npos)
            status = r.status;
    }
    auto store = JTContactsDatabase::create();
    std::size_t rows
        = store ? store->getAllLocalContacterWithCorpID(std::to_string(kCorp)).size() : 0;
    state.counters["lastStatus"] = status;
    state.counters["rows"] = static_cast<double>(rows);
    if (status != 200 || rows < kContacts)
        die("the contacts were not downloaded whole");
}

void BM_LoginTapToLoginNotification(benchmark::State& state)
{
    auto& f = fixture();
    int posts = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        &posts, kZIDLoginSuccessNtf, [&](const foundation::Notification&) { ++posts; });
    for (auto _ : state) {
        state.PauseTiming();
        forgetContactsStamp();
        auto login = std::make_shared<JTLoginVC>();
        f.window->setRootViewController(ui::NavigationController::create(login));
        f.window->layoutIfNeeded();
        login->phoneTextField()->setText(kPhone);
        login->pswTextField()->setText(kPassword);
        login->textFieldDidChange();
        int before = posts;
        state.ResumeTiming();

        if (!ui::drive::tap(*login->loginbutton()))
            die("login button not reachable");
        runUntil([&] { return posts > before || ui::AlertView::current(); });
        if (posts == before)
            die(ui::AlertView::current()->title().c_str());

        state.PauseTiming();
        Alert::dismissLoadingView();
        state.ResumeTiming();
    }
    center.removeObserver(&posts);
    checkWholeDownload(state);
}
BENCHMARK(BM_LoginTapToLoginNotification)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps alone ----

void BM_StepGrantRecordAndCorps(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kPhone, kPassword, [&](const auto&) { done = true; },
            [](const JTError& e) { die(e.displayText().c_str()); });
        runUntil([&] { return done; });
    }
}
BENCHMARK(BM_StepGrantRecordAndCorps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepCorpEntry(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        bool done = false;
        JTPlatformManager::loginCorpWithCorpID(
            std::to_string(kCorp), "", [&] { done = true; },
            [](const JTError& e) { die(e.displayText().c_str()); });
        runUntil([&] { return done; });
    }
}
BENCHMARK(BM_StepCorpEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepFeatureFlags(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        bool done = false;
        JTPlatformManager::getUserPermission(
            [&](const foundation::Value& flags) {
                JTProfile::shareInstance()->setFunctionsPermission(flags.dictionary());
                done = true;
            },
            [](const JTError& e) { die(e.displayText().c_str()); });
        runUntil([&] { return done; });
    }
}
BENCHMARK(BM_StepFeatureFlags)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepWholeContacts5000(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        state.PauseTiming();
        forgetContactsStamp();
        state.ResumeTiming();
        bool done = false;
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            std::to_string(kCorp), [&] { done = true; },
            [](const JTError& e) { die(e.displayText().c_str()); });
        runUntil([&] { return done; });
    }
    checkWholeDownload(state);
}
BENCHMARK(BM_StepWholeContacts5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
