// The longest main-thread stall of the drafts folder's list when two drafts of 5 MB each (a
// picture attached) are kept on this device: opening the list, and the kept-messages notice the
// engine posts at the start and end of every append. Goal: within 16 ms for each. Beside it,
// the raw reference of the same run: SQLite reading the two kept messages straight from the
// cache file and the mail layer parsing them, which is what listing them costs in all; each
// action's figure is also given against it (stall_vs_raw). Opening a list without kept drafts
// is timed too, for what the screen itself costs.
//
// Each iteration's time is the longest stall foundation::StallMeter saw in it (the direct call
// and every main loop task until the list's rows are in). The account is the screen fixture's
// stand-in, opened, with the network reported down so the list asks no server.
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTUserInfoManager.h"
#include "bench/BenchRawSqlite.h"
#include "bench/BenchScreen.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr std::size_t kDraftBytes = 5 * 1024 * 1024;
constexpr int kDrafts = 2;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "kept drafts stall bench: %s\n", what.c_str());
    std::abort();
}

// A draft of about `bytes` in all: a line of text and a picture whose base64 fills the rest.
std::string draftOf(int n, std::size_t bytes)
{
    mail::MessageBuilder b;
    b.header.to = { mail::Address { "王芳", "wangfang@orbalt.test" } };
    b.header.subject = "现场照片 " + std::to_string(n);
    b.htmlBody = "<p>照片在附件里，请查收。</p>";
    std::string picture(bytes / 4 * 3, '\0');
    std::mt19937 random(static_cast<unsigned>(n));
    std::generate(picture.begin(), picture.end(), [&] { return static_cast<char>(random()); });
    b.attachments.push_back({ "现场.jpg", "image/jpeg", std::move(picture), "", false });
    return b.data();
}

struct Fixture {
    bench::TempFolder home { "orbalt-kept-drafts-bench" };
    std::string databasePath;
    mail::ImapFolder drafts;
    mail::ImapFolder inbox;

    Fixture()
    {
        foundation::AppHome::setHome(home.path());
        if (!foundation::AppHome::ensureFolders())
            die("cannot make the app folders");
        ui::Screen::setSize({ 375, 667 });
        JTUserInfoManager::installProviders();
        if (!mailfixture::prepare(mailfixture::Server::Cache))
            die("cannot prepare the stand-in account");
        {
            auto store = mailfixture::openStore();
            if (!store)
                die("no cache store");
            databasePath = store->databasePath();
            // One cached message, so the warm-up below draws a row too.
            mail::ImapMessage note;
            note.uid = 1;
            note.sequenceNumber = 1;
            note.uidValidity = mailfixture::kUidValidity;
            note.flags = mail::MessageFlagSeen;
            note.header.from = mail::Address { "李娜", "lina@orbalt.test" };
            note.header.subject = "周报";
            note.mainPart.kind = mail::PartKind::Multipart;
            note.mainPart.mimeType = "multipart/mixed";
            mail::Part file;
            file.partID = "2";
            file.mimeType = "image/jpeg";
            file.filename = "图.jpg";
            file.isAttachment = true;
            note.mainPart.children.push_back(file);
            store->insertMessages("INBOX", { note });
            for (int n = 1; n <= kDrafts; ++n) {
                JTMailKeptMessage draft;
                draft.folder = "Drafts";
                draft.flags = JTMailCore2Manager::kOwnDraftFlags;
                draft.data = draftOf(n, kDraftBytes);
                draft.failed = true;
                if (!store->keepMessage(draft))
                    die("cannot keep a draft");
            }
        }
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        if (!engine || !engine->creatSession(mailfixture::kUserName))
            die("no engine");
        if (!bench::runUntil([&] { return engine->hasSession(mailfixture::kUserName); }, 10))
            die("the stand-in account was not opened");
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
        drafts.path = "Drafts";
        drafts.pathWithDefaultNamespace = "Drafts";
        // What any first screen costs (fonts, images) is paid on another folder's list.
        inbox.path = "INBOX";
        inbox.pathWithDefaultNamespace = "INBOX";
        auto window = bench::openWindow();
        window->setRootViewController(
            std::make_shared<JTMailListVC>(mailfixture::kUserName, inbox));
        window->layoutIfNeeded();
        bench::settleQueues();
        window->setRootViewController(nullptr);
        bench::settleQueues();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The answers of the list's reads, taken by the main loop while `meter` looks on.
void settle(const std::shared_ptr<JTMailListVC>& list)
{
    bench::settleQueues();
    if (list->keptRows().size() != static_cast<std::size_t>(kDrafts))
        die("the list shows " + std::to_string(list->keptRows().size()) + " kept drafts");
}

double rawSeconds = 0;

void reportAgainstRaw(benchmark::State& state, double worst)
{
    state.counters["drafts"] = kDrafts;
    state.counters["worst_stall_ms"] = worst * 1000;
    if (rawSeconds > 0)
        state.counters["stall_vs_raw"] = worst / rawSeconds;
}

// The raw reference: both kept messages read with SQLite and parsed.
void BM_RawReadAndParse(benchmark::State& state)
{
    auto& f = fixture();
    double best = 1e9;
    for (auto _ : state) {
        const double start = foundation::StallMeter::now();
        bench::RawDb db(f.databasePath);
        sqlite3_stmt* st = db.prepare("SELECT messageData FROM keptTable ORDER BY id");
        std::size_t parts = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string data(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            auto parsed = mail::MessageParser::parse(data);
            if (!parsed.ok())
                die("a kept draft does not parse");
            parts += parsed.value().mainPart().children.size();
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(parts);
        const double took = foundation::StallMeter::now() - start;
        state.SetIterationTime(took);
        best = std::min(best, took);
    }
    rawSeconds = best;
    state.counters["drafts"] = kDrafts;
    state.counters["raw_ms"] = best * 1000;
}
BENCHMARK(BM_RawReadAndParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Opening the drafts folder's list: the view loads, the kept drafts' rows arrive.
void BM_OpenDraftsList(benchmark::State& state)
{
    auto& f = fixture();
    auto window = bench::openWindow();
    double worst = 0;
    for (auto _ : state) {
        std::shared_ptr<JTMailListVC> list;
        foundation::StallMeter meter;
        meter.measure([&] {
            list = std::make_shared<JTMailListVC>(mailfixture::kUserName, f.drafts);
            window->setRootViewController(list);
            window->layoutIfNeeded();
        });
        settle(list);
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
        window->setRootViewController(nullptr);
        list.reset();
        bench::settleQueues();
    }
    reportAgainstRaw(state, worst);
}
BENCHMARK(BM_OpenDraftsList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The same screen on a folder without kept drafts, for what any list costs to open.
void BM_OpenInboxList(benchmark::State& state)
{
    auto& f = fixture();
    auto window = bench::openWindow();
    double worst = 0;
    for (auto _ : state) {
        foundation::StallMeter meter;
        meter.measure([&] {
            window->setRootViewController(
                std::make_shared<JTMailListVC>(mailfixture::kUserName, f.inbox));
            window->layoutIfNeeded();
        });
        bench::settleQueues();
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
        window->setRootViewController(nullptr);
        bench::settleQueues();
    }
    state.counters["worst_stall_ms"] = worst * 1000;
}
BENCHMARK(BM_OpenInboxList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A kept-messages notice while the list is open (as at the start and end of every append).
void BM_KeptMessagesNotice(benchmark::State& state)
{
    auto& f = fixture();
    auto window = bench::openWindow();
    auto list = std::make_shared<JTMailListVC>(mailfixture::kUserName, f.drafts);
    window->setRootViewController(list);
    window->layoutIfNeeded();
    settle(list);
    double worst = 0;
    for (auto _ : state) {
        foundation::StallMeter meter;
        meter.measure([&] {
            foundation::NotificationCenter::defaultCenter().post(mailntf::kKeptMessagesChanged,
                foundation::Value(std::string(mailfixture::kUserName)));
        });
        settle(list);
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
    }
    reportAgainstRaw(state, worst);
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_KeptMessagesNotice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
