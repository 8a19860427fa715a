// Headers of a 10,000-message folder: the engine's loadMessage with count 0 (the whole folder)
// into its cache until its notification, against a raw libetpan mailimap_fetch of the same
// items (UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER] RFC822.SIZE) on an already open connection,
// in the same run against the same Dovecot. The folder is written into the Maildir before
// Dovecot starts; one untimed fetch warms Dovecot's index first.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include "tests/support/DovecotServer.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <libetpan/libetpan.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Fetches the same folder in two ways from one Dovecot, which server() fills and starts on first
// use. The raw side opens a single connection and repeats the fetch on it. The engine side creates
// a manager and logs in for every iteration, then turns the main run loop until a notification
// arrives. The user provider, client factory and server settings must be in place before the
// engine is created, and the provider and factory are uninstalled at the end.
constexpr int kMessages = 10000;
constexpr const char* kFolder = "Bench";

// Supplies fixed user and company ids while the engine benchmark runs, in place of a real login.
class Pair : public JTCurrentUserProvider {
public:
    std::string userID() const override { return "42"; }
    std::string corpID() const override { return "12"; }
};

// Each message has a text and an HTML part, so BODYSTRUCTURE has a nested structure to report. The
// subject and Message-ID carry n and differ between messages; the date is the same in all. Lines
// end in CRLF, as mail requires.
std::string message(int n)
{
    return "From: =?UTF-8?B?5byg5LiJ?= <bob@orbalt.test>\r\nTo: alice@orbalt.test\r\n"
           "Subject: bench message "
        + std::to_string(n) + "\r\nDate: Sun, 13 Dec 2026 10:00:00 +0000\r\nMessage-ID: <bench"
        + std::to_string(n)
        + "@orbalt.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; "
          "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nhello "
        + std::to_string(n)
        + "\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>hello</p>\r\n--b--\r\n";
}

// One Dovecot for the program, its Bench folder filled before it starts.
testsupport::DovecotServer& server()
{
    // The lambda runs once, on the first call, and later calls return the same server. Any failure
    // in it aborts the program, since no benchmark here can run without the server.
    static testsupport::DovecotServer* dovecot = [] {
        auto* d = new testsupport::DovecotServer();
        if (!d->prepare()) {
            std::fprintf(stderr, "dovecot: %s\n", d->failure().c_str());
            std::abort();
        }
        namespace fs = std::filesystem;
        // In the Maildir++ layout a subfolder is a directory whose name starts with a dot, so
        // ".Bench" on disk is the folder "Bench" over IMAP. It needs its own cur, new and tmp.
        fs::path folder = fs::path(d->maildir("alice")) / (std::string(".") + kFolder);
        for (const char* sub : { "cur", "new", "tmp" })
            fs::create_directories(folder / sub);
        // Opening the stream is enough to create the empty marker file that tells a Maildir++
        // subfolder from a top-level Maildir.
        std::ofstream(folder / "maildirfolder").flush();
        for (int i = 1; i <= kMessages; ++i) {
            // The name must be unique within the folder, which i ensures: the first is
            // "1800000000.1.bench:2,S". The part after ":2," holds the flags, and S marks the
            // message as seen.
            fs::path file = folder / "cur" / ("1800000000." + std::to_string(i) + ".bench:2,S");
            std::ofstream(file, std::ios::binary) << message(i);
        }
        // The files belong to the user running the benchmark, while Dovecot reads them as the mail
        // user. The top directory is handed over separately because the recursive iterator visits
        // only what lies below it.
        bool owned = ::chown(d->maildir("alice").c_str(), d->mailUid(), d->mailGid()) == 0;
        // chown stands on the left of the && so that it runs for every entry, even after an
        // earlier one has failed.
        for (const auto& entry : fs::recursive_directory_iterator(d->maildir("alice")))
            owned = ::chown(entry.path().c_str(), d->mailUid(), d->mailGid()) == 0 && owned;
        if (!owned) {
            std::fprintf(stderr, "cannot hand the Maildir to the mail user\n");
            std::abort();
        }
        if (!d->start()) {
            std::fprintf(stderr, "dovecot: %s\n", d->failure().c_str());
            std::abort();
        }
        return d;
    }();
    return *dovecot;
}

// Returns a logged-in session with the folder selected; the caller must log out and free it. The
// checks short-circuit, so each step runs only if the one before it succeeded. A good connect
// reports NON_AUTHENTICATED because no login has happened yet.
mailimap* openRawConnection()
{
    auto& d = server();
    mailimap* imap = mailimap_new(0, nullptr);
    // Loopback to the test server: the raw side only needs the bytes, not the trust check.
    if (mailimap_ssl_connect(imap, "127.0.0.1", d.imapsPort())
            != MAILIMAP_NO_ERROR_NON_AUTHENTICATED
        || mailimap_login(imap, "alice@orbalt.test", d.password("alice").c_str())
            != MAILIMAP_NO_ERROR
        || mailimap_select(imap, kFolder) != MAILIMAP_NO_ERROR) {
        std::fprintf(stderr, "raw IMAP connection failed\n");
        std::abort();
    }
    return imap;
}

// Returns how many messages the server answered for, or 0 if the fetch failed. Callers compare
// that with kMessages, so a partial answer is noticed.
std::size_t rawFetch(mailimap* imap)
{
    mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_flags());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_bodystructure());
    // The PEEK form reads the header without setting the \Seen flag, so repeated fetches leave the
    // folder unchanged.
    mailimap_fetch_type_new_fetch_att_list_add(
        type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new_header()));
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_rfc822_size());
    // libetpan writes an upper bound of 0 as "*", so this asks for 1:*, the whole folder by
    // sequence number.
    mailimap_set* set = mailimap_set_new_interval(1, 0);
    clist* result = nullptr;
    int r = mailimap_fetch(imap, set, type, &result);
    std::size_t count = r == MAILIMAP_NO_ERROR && result ? clist_count(result) : 0;
    if (result)
        mailimap_fetch_list_free(result);
    mailimap_set_free(set);
    // Frees the attributes added above along with the list that holds them.
    mailimap_fetch_type_free(type);
    return count;
}

void BM_HeadersRawLibetpan(benchmark::State& state)
{
    mailimap* imap = openRawConnection();
    if (rawFetch(imap) != kMessages)  // warms Dovecot's index, untimed
        state.SkipWithError("warm-up fetch incomplete");
    for (auto _ : state) {
        std::size_t n = rawFetch(imap);
        if (n != kMessages)
            state.SkipWithError("fetch incomplete");
    }
    mailimap_logout(imap);
    mailimap_free(imap);
}

void BM_HeadersEngineIntoCache(benchmark::State& state)
{
    auto& d = server();
    testsupport::TempHome home;
    JTCurrentUserProvider::install(std::make_shared<Pair>());
    JTMailClientFactory::install(mailLayerClientFactory());
    auto& settings = MailServiceSettings::current();
    settings.imapHost = MailHostOverride { "127.0.0.1", d.imapsPort(), mail::ConnectionKind::Tls };
    settings.caFile = d.caFile();
    auto& loop = foundation::RunLoop::main();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The wait conditions read these two. done counts successful fetches over the whole run, while
    // failed stays set once raised, so every later wait ends at once.
    int done = 0;
    bool failed = false;
    int token = 0;
    // The address of token identifies the observer, so one removeObserver(&token) drops all three
    // registrations. The callbacks refer to locals of this function and must be gone before it
    // returns.
    center.addObserver(
        &token, mailntf::kFetchMessageSuccess, [&](const foundation::Notification&) { ++done; });
    center.addObserver(&token, mailntf::kFetchMessageFail,
        [&](const foundation::Notification&) { failed = true; });
    center.addObserver(
        &token, mailntf::kLoadAccountFail, [&](const foundation::Notification&) { failed = true; });
    for (auto _ : state) {
        state.PauseTiming();
        // A new engine and an empty cache each time: the timed part writes every header.
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        // Both the flag and the key of its observer. It lives for one iteration only, so the
        // observer is removed as soon as the wait is over.
        bool opened = false;
        center.addObserver(&opened, mailntf::kLoadAccountSuccess,
            [&](const foundation::Notification&) { opened = true; });
        auto account = JTMailAccount::create("alice@orbalt.test", d.password("alice"),
            "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
        (void)engine->loginAccount(*account);
        (void)loop.runUntil([&] { return opened || failed; }, 30);
        center.removeObserver(&opened);
        // Holds until the first successful fetch, so later iterations skip the warm-up.
        if (done == 0) {  // the warm-up fetch, untimed
            engine->loadMessage("alice@orbalt.test", kFolder, 0, 0);
            (void)loop.runUntil([&] { return done > 0 || failed; }, 120);
        }
        // The wait needs one more success than already counted: after the warm-up before is 1, and
        // the timed wait ends when done reaches 2.
        const int before = done;
        state.ResumeTiming();
        engine->loadMessage("alice@orbalt.test", kFolder, 0, 0);
        (void)loop.runUntil([&] { return done > before || failed; }, 120);
        state.PauseTiming();
        if (failed)
            state.SkipWithError("engine fetch failed");
        // Accounts go first, then the shared manager, and draining the loop runs what is still
        // queued before the next iteration asks for a new manager.
        engine->deleteAllAccounts();
        JTMailCore2Manager::releaseShareInstance();
        loop.drain();
        state.ResumeTiming();
    }
    center.removeObserver(&token);
    JTMailClientFactory::install({});
    JTCurrentUserProvider::install(nullptr);
}

// Wall-clock time is used because much of a fetch is spent waiting for the server, which the CPU
// time of this thread would not show.
BENCHMARK(BM_HeadersRawLibetpan)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_HeadersEngineIntoCache)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
