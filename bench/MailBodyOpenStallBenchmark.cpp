// The longest main-thread stall of opening a cached mail: a 20 MB mail with attachments and a
// 2 MB run of delimiter lines (10,000 empty parts read, the rest kept in the last), both stored
// whole and rendered in the account's cache as a first open leaves them. Goal: within 16 ms
// for each. Two ways in: the engine's whole message (the way a list row's preview, a reply's
// quote and the viewer of a small mail take it), whose answer the callback renders and makes a
// page of on the main thread as the viewer does; and the viewer itself on the real message,
// from the tap to the page text handed to the web view. The raw reference of the same run:
// SQLite reading the message straight from the cache file and the mail layer parsing it, what
// the open costs in all off the main thread; each figure is also given against it
// (stall_vs_raw).
//
// Each iteration's time is the longest stall foundation::StallMeter saw in it (the direct call
// and every main loop task until the answer is in). The account is the screen fixture's
// stand-in, opened, without a server: nothing is fetched.
//
// Then the first open of the same 20 MB mail not yet in the cache, fetched from Dovecot on
// loopback through the mail layer (the cached copy is dropped before each iteration, outside the
// measure): the whole message, and the viewer of a 20 MB mail with a hundred text parts, which
// is fetched whole too. Each iteration lasts until the fetched message is also stored in the
// cache. The raw reference: libetpan fetching the message on a connection of its own and the
// mail layer parsing it.
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/model/MailBodyPage.h"
#include "app/account/JTUserInfoManager.h"
#include "bench/BenchRawSqlite.h"
#include "bench/BenchScreen.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageParser.h"
#include "tests/support/DovecotServer.h"

#include <benchmark/benchmark.h>
#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr std::uint32_t kLargeUid = 9001;
constexpr std::uint32_t kRunUid = 9002;
constexpr std::size_t kLargeBytes = 20u << 20;
constexpr std::size_t kRunBytes = 2u << 20;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "mail body open stall bench: %s\n", what.c_str());
    std::abort();
}

// About `bytes` in all: an HTML letter and four attachments (a picture, two documents, an
// archive) of random bytes.
std::string largeMail(std::size_t bytes)
{
    mail::MessageBuilder b;
    b.header.from = mail::Address { "李娜", "lina@orbalt.test" };
    b.header.to = { mail::Address { "王芳", "bob@orbalt.test" } };
    b.header.subject = "项目资料（全部附件）";
    b.htmlBody = "<p>资料都在附件里，请查收。</p><p>李娜</p>";
    std::mt19937 random(7);
    const char* names[] = { "现场.jpg", "方案.docx", "报价.xlsx", "资料.zip" };
    const char* types[] = { "image/jpeg",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/zip" };
    for (int i = 0; i < 4; ++i) {
        std::string data(bytes / 4 / 4 * 3, '\0');
        std::generate(data.begin(), data.end(), [&] { return static_cast<char>(random()); });
        b.attachments.push_back({ names[i], types[i], std::move(data), "", false });
    }
    return b.data();
}

std::string delimiterRun(std::size_t bytes)
{
    std::string m = "From: =?UTF-8?B?5p2O5aic?= <lina@orbalt.test>\r\nTo: bob@orbalt.test\r\n"
                    "Subject: run\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    m.reserve(bytes + 16);
    while (m.size() < bytes)
        m += "--b\r\n";
    return m + "--b--\r\n";
}

// The structure a list row holds (as IMAP gives it): the parts without their bytes.
mail::Part withoutBytes(mail::Part part)
{
    part.data.reset();
    for (mail::Part& child : part.children)
        child = withoutBytes(std::move(child));
    return part;
}

struct Stored {
    std::string data;
    mail::ImapMessage message;
};

struct Fixture {
    bench::TempFolder home { "orbalt-mail-body-open-bench" };
    std::string databasePath;
    std::int64_t inboxID = 0;
    std::map<std::uint32_t, Stored> stored;

    Fixture()
    {
        foundation::AppHome::setHome(home.path());
        if (!foundation::AppHome::ensureFolders())
            die("cannot make the app folders");
        ui::Screen::setSize({ 375, 667 });
        JTUserInfoManager::installProviders();
        if (!mailfixture::prepare(mailfixture::Server::Cache))
            die("cannot prepare the stand-in account");
        stored[kLargeUid].data = largeMail(kLargeBytes);
        stored[kRunUid].data = delimiterRun(kRunBytes);
        {
            auto store = mailfixture::openStore();
            if (!store)
                die("no cache store");
            databasePath = store->databasePath();
            for (auto& [uid, s] : stored) {
                auto parsed = mail::MessageParser::parse(s.data);
                if (!parsed.ok())
                    die("a stored mail does not parse");
                s.message.uid = uid;
                s.message.sequenceNumber = uid;
                s.message.uidValidity = mailfixture::kUidValidity;
                s.message.flags = mail::MessageFlagSeen;
                s.message.size = static_cast<std::uint32_t>(s.data.size());
                s.message.header = parsed.value().header();
                s.message.mainPart = withoutBytes(parsed.value().mainPart());
                store->insertMessages("INBOX", { s.message });
                store->insertBody(mailcache::BodyKind::Message, "INBOX", uid, s.data);
                store->insertBody(
                    mailcache::BodyKind::Html, "INBOX", uid, parsed.value().htmlBodyRendering());
            }
        }
        {
            bench::RawDb db(databasePath);
            sqlite3_stmt* st = db.prepare("SELECT folderId FROM folderTable WHERE path = 'INBOX'");
            if (sqlite3_step(st) != SQLITE_ROW)
                die("no INBOX in the cache");
            inboxID = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        if (!engine || !engine->creatSession(mailfixture::kUserName))
            die("no engine");
        if (!bench::runUntil([&] { return engine->hasSession(mailfixture::kUserName); }, 10))
            die("the stand-in account was not opened");
        // What any first viewer costs (fonts, images) is paid on a small mail.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        auto warm = std::make_shared<JTMessageVC>(
            mailfixture::kUserName, "INBOX", stored[kLargeUid].message);
        (void)warm->view();
        bench::settleQueues();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

std::map<std::uint32_t, double> rawSeconds;

// The raw reference: the whole message read with SQLite and parsed.
void rawReadAndParse(benchmark::State& state, std::uint32_t uid)
{
    auto& f = fixture();
    double best = 1e9;
    const std::string sql = "SELECT messageParserData FROM mail_" + std::to_string(f.inboxID)
        + " WHERE UID = " + std::to_string(uid);
    for (auto _ : state) {
        const double start = foundation::StallMeter::now();
        bench::RawDb db(f.databasePath);
        sqlite3_stmt* st = db.prepare(sql.c_str());
        if (sqlite3_step(st) != SQLITE_ROW)
            die("the stored mail is not in the cache file");
        std::string data(static_cast<const char*>(sqlite3_column_blob(st, 0)),
            static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        auto parsed = mail::MessageParser::parse(std::move(data));
        if (!parsed.ok())
            die("the stored mail does not parse");
        benchmark::DoNotOptimize(parsed.value().mainPart().children.size());
        const double took = foundation::StallMeter::now() - start;
        state.SetIterationTime(took);
        best = std::min(best, took);
    }
    rawSeconds[uid] = best;
    state.counters["bytes"] = static_cast<double>(f.stored[uid].data.size());
    state.counters["raw_ms"] = best * 1000;
}

void reportAgainstRaw(benchmark::State& state, std::uint32_t uid, double worst)
{
    state.counters["bytes"] = static_cast<double>(fixture().stored[uid].data.size());
    state.counters["worst_stall_ms"] = worst * 1000;
    if (rawSeconds[uid] > 0)
        state.counters["stall_vs_raw"] = worst / rawSeconds[uid];
}

// The engine's whole message, rendered and made a page of in the callback on the main thread.
void openWhole(benchmark::State& state, std::uint32_t uid)
{
    auto& f = fixture();
    const mail::ImapMessage& message = f.stored[uid].message;
    double worst = 0;
    for (auto _ : state) {
        bool answered = false;
        foundation::StallMeter meter;
        meter.measure([&] {
            JTMailCore2Manager::shareDefaultInstance()->loadMessageParser(mailfixture::kUserName,
                message, "INBOX", [&](const std::optional<mail::MessageParser>& parser) {
                    if (!parser)
                        die("no parsed mail from the cache");
                    mailbody::Page page = mailbody::buildPage(parser->htmlBodyRendering());
                    benchmark::DoNotOptimize(page.html.data());
                    answered = true;
                });
        });
        if (!bench::runUntil([&] { return answered; }, 120))
            die("the open was not answered");
        bench::settleQueues();
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
    }
    reportAgainstRaw(state, uid, worst);
}

// The viewer on the real message: from the tap to the page text.
void openViewer(benchmark::State& state, std::uint32_t uid)
{
    auto& f = fixture();
    auto window = bench::openWindow();
    double worst = 0;
    for (auto _ : state) {
        std::shared_ptr<JTMessageVC> viewer;
        foundation::StallMeter meter;
        meter.measure([&] {
            viewer = std::make_shared<JTMessageVC>(
                mailfixture::kUserName, "INBOX", f.stored[uid].message);
            window->setRootViewController(viewer);
            window->layoutIfNeeded();
        });
        if (!bench::runUntil([&] { return !viewer->loadedPages().empty(); }, 120))
            die("the viewer got no page");
        bench::settleQueues();
        meter.measure([&] { window->layoutIfNeeded(); });
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
        window->setRootViewController(nullptr);
        viewer.reset();
        bench::settleQueues();
    }
    reportAgainstRaw(state, uid, worst);
}

// From the server -------------------------------------------------------------------------

constexpr const char* kServerFolder = "Big";
constexpr const char* kServerUser = "alice";

// About `bytes` in all: a hundred short text parts, then an archive of random bytes.
std::string manyTextParts(std::size_t bytes)
{
    std::string m = "From: =?UTF-8?B?5p2O5aic?= <lina@orbalt.test>\r\nTo: alice@orbalt.test\r\n"
                    "Subject: =?UTF-8?B?5YiG5q616K+05piO?=\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"texts\"\r\n\r\n";
    for (int i = 1; i <= 100; ++i)
        m += "--texts\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n第" + std::to_string(i)
            + "段说明。\r\n";
    std::string data(bytes / 4 * 3, '\0');
    std::mt19937 random(11);
    std::generate(data.begin(), data.end(), [&] { return static_cast<char>(random()); });
    const std::string encoded = foundation::Base64::encode(data);
    m += "--texts\r\nContent-Type: application/zip; name=\"资料.zip\"\r\n"
         "Content-Disposition: attachment; filename=\"资料.zip\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n";
    m.reserve(m.size() + encoded.size() + encoded.size() / 76 * 2 + 32);
    for (std::size_t at = 0; at < encoded.size(); at += 76) {
        m.append(encoded, at, 76);
        m += "\r\n";
    }
    return m + "--texts--\r\n";
}

struct ServerFixture {
    testsupport::DovecotServer dovecot;
    std::map<std::uint32_t, mail::ImapMessage> messages;  // by UID: the whole mail, the parts
    std::uint32_t wholeUid = 0;
    std::uint32_t partsUid = 0;
    std::shared_ptr<JTMailCore2Manager> engine;

    ServerFixture()
    {
        (void)fixture();  // the home, the signed-in user, fonts warmed
        if (!dovecot.setUp())
            die("dovecot: " + dovecot.failure());
        const std::string& whole = fixture().stored[kLargeUid].data;
        if (!dovecot.createFolder(kServerUser, kServerFolder)
            || !dovecot.saveMessages(
                kServerUser, kServerFolder, { whole, manyTextParts(kLargeBytes) }))
            die("cannot save the mails in Dovecot");
        JTMailCore2Manager::releaseShareInstance();
        bench::settleQueues();
        JTMailClientFactory::install(mailLayerClientFactory());
        auto& settings = MailServiceSettings::current();
        settings.imapHost
            = MailHostOverride { "127.0.0.1", dovecot.imapsPort(), mail::ConnectionKind::Tls };
        settings.caFile = dovecot.caFile();
        engine = JTMailCore2Manager::shareDefaultInstance();
        const std::string address = testsupport::DovecotServer::address(kServerUser);
        auto account = JTMailAccount::create(address, dovecot.password(kServerUser),
            "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
        bool opened = false;
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.addObserver(this, mailntf::kLoadAccountSuccess,
            [&](const foundation::Notification&) { opened = true; });
        std::vector<mail::ImapMessage> page;
        center.addObserver(
            this, mailntf::kFetchMessageSuccess, [&](const foundation::Notification& n) {
                page = unboxedList<mail::ImapMessage>(n.userInfo[mailntf::kUserInfoKey]);
            });
        if (!engine || !engine->loginAccount(*account)
            || !bench::runUntil([&] { return opened; }, 60))
            die("the Dovecot account was not opened");
        engine->loadFolderInfo(address, kServerFolder);
        engine->loadMessage(address, kServerFolder, 0, 0);
        if (!bench::runUntil([&] { return page.size() == 2; }, 120))
            die("the Dovecot folder was not listed");
        center.removeObserver(this);
        wholeUid = page[0].uid;
        partsUid = page[1].uid;
        for (const auto& m : page)
            messages[m.uid] = m;
        if (messages[partsUid].mainPart.textParts().size() < 100)
            die("the mail of many text parts is listed with fewer");
        bench::settleQueues();
    }
    [[nodiscard]] static std::string address()
    {
        return testsupport::DovecotServer::address(kServerUser);
    }
    // Nothing of the mail is cached: its next open fetches it.
    void forget(std::uint32_t uid)
    {
        auto* store = engine->databaseForTesting(address());
        if (!store)
            die("no cache store for the Dovecot account");
        store->deleteMessages(kServerFolder, { uid });
        store->insertMessages(kServerFolder, { messages[uid] });
        bench::settleQueues();
    }
    [[nodiscard]] bool stored(std::uint32_t uid, mailcache::BodyKind kind)
    {
        auto* store = engine->databaseForTesting(address());
        return store && store->pendingBodyWrites() == 0
            && store->body(kind, kServerFolder, uid).has_value();
    }
};

ServerFixture& serverFixture()
{
    static ServerFixture f;
    return f;
}

double rawFetchSeconds = 0;

// The raw reference: libetpan fetches the whole message on a connection of its own, and the
// mail layer parses it.
void BM_RawFetchAndParse20MB(benchmark::State& state)
{
    auto& f = serverFixture();
    mailimap* imap = mailimap_new(0, nullptr);
    // Loopback to the test server: the raw side only needs the bytes, not the trust check.
    if (mailimap_ssl_connect(imap, "127.0.0.1", f.dovecot.imapsPort())
            != MAILIMAP_NO_ERROR_NON_AUTHENTICATED
        || mailimap_login(
               imap, ServerFixture::address().c_str(), f.dovecot.password(kServerUser).c_str())
            != MAILIMAP_NO_ERROR
        || mailimap_select(imap, kServerFolder) != MAILIMAP_NO_ERROR)
        die("raw IMAP connection failed");
    double best = 1e9;
    for (auto _ : state) {
        const double start = foundation::StallMeter::now();
        mailimap_set* set = mailimap_set_new_single(f.wholeUid);
        mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
        mailimap_fetch_type_new_fetch_att_list_add(
            type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
        clist* result = nullptr;
        std::string data;
        if (mailimap_uid_fetch(imap, set, type, &result) == MAILIMAP_NO_ERROR && result) {
            auto* att = static_cast<mailimap_msg_att*>(clist_content(clist_begin(result)));
            for (clistiter* it = clist_begin(att->att_list); it; it = clist_next(it)) {
                auto* item = static_cast<mailimap_msg_att_item*>(clist_content(it));
                if (item->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC
                    && item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_BODY_SECTION) {
                    auto* section = item->att_data.att_static->att_data.att_body_section;
                    data.assign(section->sec_body_part, section->sec_length);
                }
            }
        }
        if (result)
            mailimap_fetch_list_free(result);
        mailimap_set_free(set);
        mailimap_fetch_type_free(type);
        auto parsed = mail::MessageParser::parse(std::move(data));
        if (!parsed.ok())
            die("the fetched mail does not parse");
        benchmark::DoNotOptimize(parsed.value().mainPart().children.size());
        const double took = foundation::StallMeter::now() - start;
        state.SetIterationTime(took);
        best = std::min(best, took);
    }
    mailimap_logout(imap);
    mailimap_free(imap);
    rawFetchSeconds = best;
    state.counters["raw_ms"] = best * 1000;
}

void reportAgainstRawFetch(benchmark::State& state, double worst)
{
    state.counters["worst_stall_ms"] = worst * 1000;
    if (rawFetchSeconds > 0)
        state.counters["stall_vs_raw"] = worst / rawFetchSeconds;
}

// The engine's whole message, fetched: rendered and made a page of in the callback, as above.
void BM_FirstOpenWhole20MBFromTheServer(benchmark::State& state)
{
    auto& f = serverFixture();
    const mail::ImapMessage message = f.messages[f.wholeUid];
    double worst = 0;
    for (auto _ : state) {
        f.forget(f.wholeUid);
        bool answered = false;
        foundation::StallMeter meter;
        meter.measure([&] {
            f.engine->loadMessageParser(ServerFixture::address(), message, kServerFolder,
                [&](const std::optional<mail::MessageParser>& parser) {
                    if (!parser)
                        die("no parsed mail from the server");
                    mailbody::Page page = mailbody::buildPage(parser->htmlBodyRendering());
                    benchmark::DoNotOptimize(page.html.data());
                    answered = true;
                });
        });
        if (!bench::runUntil(
                [&] { return answered && f.stored(f.wholeUid, mailcache::BodyKind::Message); },
                120))
            die("the open was not answered and stored");
        bench::settleQueues();
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
    }
    reportAgainstRawFetch(state, worst);
}

// The viewer of the 20 MB mail of a hundred text parts: from the tap to the page text, the
// message fetched whole and its rendering stored.
void BM_FirstViewerOpen20MBFromTheServer(benchmark::State& state)
{
    auto& f = serverFixture();
    auto window = bench::openWindow();
    double worst = 0;
    for (auto _ : state) {
        f.forget(f.partsUid);
        std::shared_ptr<JTMessageVC> viewer;
        foundation::StallMeter meter;
        meter.measure([&] {
            viewer = std::make_shared<JTMessageVC>(
                ServerFixture::address(), kServerFolder, f.messages[f.partsUid]);
            window->setRootViewController(viewer);
            window->layoutIfNeeded();
        });
        if (!bench::runUntil(
                [&] {
                    return !viewer->loadedPages().empty()
                        && f.stored(f.partsUid, mailcache::BodyKind::Html);
                },
                120))
            die("the viewer got no page from the server");
        bench::settleQueues();
        meter.measure([&] { window->layoutIfNeeded(); });
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
        window->setRootViewController(nullptr);
        viewer.reset();
        bench::settleQueues();
    }
    reportAgainstRawFetch(state, worst);
}

// Another mail opened while the first one's 20 MB are being stored: its seen flag is written on
// the main thread as the viewer opens (the flag store itself answers later, from the server).
void BM_SeenFlagWhileA20MBStoreRuns(benchmark::State& state)
{
    auto& f = serverFixture();
    const mail::ImapMessage big = f.messages[f.wholeUid];
    double worst = 0;
    for (auto _ : state) {
        f.forget(f.wholeUid);
        auto other = std::make_shared<mail::ImapMessage>(f.messages[f.partsUid]);
        bool answered = false;
        foundation::StallMeter meter;
        f.engine->loadMessageParser(ServerFixture::address(), big, kServerFolder,
            [&](const std::optional<mail::MessageParser>& parser) {
                if (!parser)
                    die("no parsed mail from the server");
                answered = true;
            });
        if (!bench::runUntil([&] { return answered; }, 120))
            die("the open was not answered");
        // The store has just been handed to the writer.
        meter.measure([&] {
            f.engine->storeMessageFlags(ServerFixture::address(), kServerFolder, other,
                static_cast<int>(mail::StoreFlagsKind::Add), mail::MessageFlagSeen);
        });
        const double flagged = meter.longest();
        if (!bench::runUntil(
                [&] { return f.stored(f.wholeUid, mailcache::BodyKind::Message); }, 120))
            die("the mail was not stored");
        bench::settleQueues();
        f.engine->storeMessageFlags(ServerFixture::address(), kServerFolder, other,
            static_cast<int>(mail::StoreFlagsKind::Remove), mail::MessageFlagSeen);
        bench::settleQueues();
        state.SetIterationTime(flagged);
        worst = std::max(worst, flagged);
    }
    reportAgainstRawFetch(state, worst);
}

void BM_RawReadAndParse20MB(benchmark::State& state)
{
    rawReadAndParse(state, kLargeUid);
}
BENCHMARK(BM_RawReadAndParse20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_RawReadAndParseDelimiterRun2MB(benchmark::State& state)
{
    rawReadAndParse(state, kRunUid);
}
BENCHMARK(BM_RawReadAndParseDelimiterRun2MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_OpenWhole20MB(benchmark::State& state)
{
    openWhole(state, kLargeUid);
}
BENCHMARK(BM_OpenWhole20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_OpenWholeDelimiterRun2MB(benchmark::State& state)
{
    openWhole(state, kRunUid);
}
BENCHMARK(BM_OpenWholeDelimiterRun2MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

void BM_ViewerOpen20MB(benchmark::State& state)
{
    openViewer(state, kLargeUid);
}
BENCHMARK(BM_ViewerOpen20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ViewerOpenDelimiterRun2MB(benchmark::State& state)
{
    openViewer(state, kRunUid);
}
BENCHMARK(BM_ViewerOpenDelimiterRun2MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

BENCHMARK(BM_RawFetchAndParse20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FirstOpenWhole20MBFromTheServer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_FirstViewerOpen20MBFromTheServer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_SeenFlagWhileA20MBStoreRuns)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
