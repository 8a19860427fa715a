// The whole corp contacts sync of 50,000 people from the loopback stand-in, through the service
// layer (download, inflate, parse, map to JTContacter, store in one transaction), beside a raw
// pipeline in the same run: libcurl, zlib, simdjson and prepared SQLite inserts into a file of
// the same shape. The goal is the service layer within 2x of the raw pipeline, and no stretch
// of main-thread work (the "stall_ms" counter: the longest over every iteration, timed by
// foundation::StallMeter) longer than one 16 ms frame.
//
// The stand-in builds the 50,000-person answer afresh for every request (about 2 s), which would
// hide both clients; so its answer is fetched once and replayed byte for byte by a small
// loopback server, and both pipelines download from that. The "Stand-in" pair keeps the figure
// with the stand-in answering every time.
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <simdjson.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// The DELETE statements in rawWholeSync spell this id out as 9000, so a change here has to be made
// there too.
constexpr int64_t kCorp = 9000;
// The answer lists one user more than this: rawWholeSync expects kContacts + 1 = 50,001, and both
// pipelines count that many items.
constexpr int kContacts = 50000;

// Ends the process at once without running destructors. Being noreturn, it lets callers carry on
// after a check as if the failure could not happen.
[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "sync bench: %s\n", what);
    std::abort();
}

// Declared ahead because the Fixture constructor fetches the answer with the raw pipeline's own
// downloader.
std::string download(const std::string& url, const std::string& token, std::string* stamp);

struct Fixture {
    std::unique_ptr<platformserver::PlatformServer> server;
    std::string base;
    // The replay of the stand-in's whole answer.
    httplib::Server replay;
    std::thread replayThread;
    std::string replayBase;

    // Stopping the replay makes listen_after_bind return, which is what lets the join finish. A
    // std::thread still joinable when destroyed would terminate the process.
    ~Fixture()
    {
        replay.stop();
        if (replayThread.joinable())
            replayThread.join();
    }

    Fixture()
    {
        foundation::AppHome::setHome(bench::TempFolder::forProgram("orbalt-sync-bench").path());
        (void)foundation::AppHome::ensureFolders();
        std::string error;
        server = bench::startStandIn(error);
        if (!server || !server->generateLargeCorp(kCorp, kContacts, 500, 10001, &error))
            die(error.c_str());
        base = server->baseUrl();
        bench::signInToStandIn(base, std::to_string(kCorp));

        std::string stamp;
        std::string body
            = download(contactUrl(base), JTCredentialStore::accessToken().value_or(""), &stamp);
        // The route is matched on the path alone, so the "?fast=true" that contactUrl adds still
        // arrives here. The handler captures copies because body and stamp are locals of the
        // constructor, while requests come long after it has returned.
        replay.Get("/rizi_za/v1/corps/" + std::to_string(kCorp) + "/contact",
            [body, stamp](const httplib::Request&, httplib::Response& res) {
                res.set_header("compress", "true");
                res.set_header("Last-Modified", stamp);
                res.set_content(body, "application/octet-stream");
            });
        // Binding happens before the thread starts, so the port chosen by the system is known here
        // and a failure ends the run on this thread.
        int port = replay.bind_to_any_port("127.0.0.1");
        if (port <= 0)
            die("replay bind");
        replayThread = std::thread([this] { replay.listen_after_bind(); });
        // Waits until the server's loop is running, so that neither the first request nor the
        // destructor's stop can come ahead of it.
        while (!replay.is_running())
            std::this_thread::yield();
        replayBase = "http://127.0.0.1:" + std::to_string(port) + "/";
    }

    static std::string contactUrl(const std::string& root)
    {
        return root + "rizi_za/v1/corps/" + std::to_string(kCorp) + "/contact?fast=true";
    }
    // Points the request layer at `root` for the contact download.
    static void useServer(const std::string& root)
    {
        JTPlatformAPI::setPlatformUrl(bench::standInAddressSet(root));
    }
};

// Built on the first call and shared by all four benchmarks. Each of them calls it before its
// timed loop, so the set-up is never part of a measurement.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Times the sync from the request until its completion callback has run. The server is chosen anew
// on each call, because the address is global and another benchmark may have left it on the other
// one.
void serviceWholeSync(benchmark::State& state, bool fromStandIn)
{
    auto& f = fixture();
    Fixture::useServer(fromStandIn ? f.base : f.replayBase);
    foundation::StallMeter meter;
    for (auto _ : state) {
        // Done before each pass so that a stamp left by an earlier sync does not carry over into
        // this request.
        JTProfile::shareInstance()->setContactsTimeStamp("0");
        bool done = false;
        // The callbacks may run after this call returns. `done` is captured by reference, which
        // holds because runUntil below keeps this scope alive. A failed sync ends the process, so
        // it can't be counted as a quick pass.
        meter.measure([&] {
            JTPlatformManager::getCorpContactsOnlineWithCorpID(
                std::to_string(kCorp), [&] { done = true; },
                [](const JTError& e) { die(e.displayText().c_str()); });
        });
        if (!bench::runUntil([&] { return done; }))
            die("the sync never ended");
    }
    state.SetItemsProcessed(state.iterations() * (kContacts + 1));
    // The meter outlives the loop, so this is the worst stretch of all passes, turned from seconds
    // into milliseconds.
    state.counters["stall_ms"] = meter.longest() * 1000;
}
void BM_ServiceWholeSync(benchmark::State& state)
{
    serviceWholeSync(state, false);
}
void BM_StandInServiceWholeSync(benchmark::State& state)
{
    serviceWholeSync(state, true);
}

// Raw pipeline ------------------------------------------------------------------------------

size_t collect(char* data, size_t size, size_t count, void* out)
{
    // libcurl hands over the body in pieces, so each is appended. Returning any other number than
    // the bytes received would make it abort the transfer.
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Returns the body undecoded. `stamp` may be null when the caller has no use for Last-Modified,
// and is left untouched if the answer lacks that header.
std::string download(const std::string& url, const std::string& token, std::string* stamp)
{
    std::string body;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Accept: application/vnd.direruz-cn.v1+json");
    headers = curl_slist_append(headers, "User-Agent: direruz/ios/1.0.0.1");
    // Asked for with a plain header and not through CURLOPT_ACCEPT_ENCODING, which would make
    // libcurl inflate the body itself and leave gunzip with nothing to decode.
    headers = curl_slist_append(headers, "Accept-Encoding: gzip");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK)
        die("raw download failed");
    // The header's value belongs to the handle, so it is copied out before the clean-up.
    curl_header* header = nullptr;
    if (stamp && curl_easy_header(curl, "Last-Modified", 0, CURLH_HEADER, -1, &header) == CURLHE_OK)
        *stamp = header->value;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return body;
}

std::string gunzip(const std::string& data)
{
    z_stream zs {};
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or a zlib header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        die("inflateInit2");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    // Starts with room for eight times the input: 1 MB gets 8 MB, then 16 MB if that fills up.
    std::string out(data.size() * 8, '\0');
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (zs.total_out == out.size())
            out.resize(out.size() * 2);
        // Worked out again on each turn, since the resize may have moved the buffer. total_out is
        // both the count of bytes written and the place to go on from.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = uInt(out.size() - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
    }
    // Input that is empty or cut short ends the loop with an error code instead of Z_STREAM_END,
    // and so stops here.
    if (rc != Z_STREAM_END)
        die("inflate");
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// Runs every statement in `sql`, separated by semicolons; the table set-up and the clearing of the
// corp rely on that.
void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(db));
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(db));
    return statement;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need only live for this call. A
// default view, as field returns for a missing key, has a null pointer and is stored as NULL,
// while an empty JSON string is stored as ''.
void text(sqlite3_stmt* s, int i, std::string_view v)
{
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
}

// The reset readies the statement for its next row but keeps the bound values, so every parameter
// has to be bound again or the previous row's value is stored.
void step(sqlite3* db, sqlite3_stmt* s)
{
    if (sqlite3_step(s) != SQLITE_DONE)
        die(sqlite3_errmsg(db));
    sqlite3_reset(s);
}

// The unordered search wraps round the object, so keys may be read in another order than they are
// written. A missing key or a value that isn't a string gives an empty view.
std::string_view field(simdjson::ondemand::object& o, const char* key)
{
    std::string_view v;
    if (o.find_field_unordered(key).get_string().get(v))
        return {};
    return v;
}

// A missing key counts as 0, and so does a number written as a string, such as "12".
int64_t number(simdjson::ondemand::object& o, const char* key)
{
    int64_t v = 0;
    if (o.find_field_unordered(key).get_int64().get(v))
        return 0;
    return v;
}

// Opening the file, creating tables and preparing statements stay outside the loop, so a pass is
// download, inflate, parse and store. Both raw benchmarks use the same raw.db, hence the IF NOT
// EXISTS clauses.
void rawWholeSync(benchmark::State& state, bool fromStandIn)
{
    auto& f = fixture();
    std::string url = Fixture::contactUrl(fromStandIn ? f.base : f.replayBase);
    std::string token = JTCredentialStore::accessToken().value_or("");
    std::filesystem::path file
        = bench::TempFolder::forProgram("orbalt-sync-bench").path() / "raw.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        die("open");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db,
        "CREATE TABLE IF NOT EXISTS ContactTable(contacterID TEXT, corpID INTEGER, actionType "
        "INTEGER, shortNum INTEGER, avatarUpdateTime INTEGER, avatarLastTime INTEGER, email TEXT, "
        "name TEXT, phone TEXT, pinYin TEXT, shortPinYin TEXT, orgs TEXT, signature TEXT, "
        "fixedPhone TEXT, alterPhone TEXT, visible INTEGER, contactUrl TEXT, PRIMARY "
        "KEY(contacterID, corpID));"
        "CREATE TABLE IF NOT EXISTS BelongTable(contacterID TEXT, corpID INTEGER, belongDeptID "
        "INTEGER, priority INTEGER, duty TEXT, position TEXT, listPriority INTEGER);"
        "CREATE INDEX IF NOT EXISTS BelongByContact ON BelongTable(contacterID, corpID);"
        "CREATE TABLE IF NOT EXISTS DeptTable(deptID INTEGER, corpID INTEGER, actionType INTEGER, "
        "belongDeptID INTEGER, priority INTEGER, deptName TEXT, PRIMARY KEY(deptID, corpID));");
    // Without a column list the values follow the order of CREATE TABLE: 14 parameters fill 17
    // columns, with avatarLastTime fixed at 0 and shortPinYin and contactUrl left empty.
    sqlite3_stmt* contact = prepare(db,
        "INSERT OR REPLACE INTO ContactTable VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8, ?9, '', "
        "?10, ?11, ?12, ?13, ?14, '')");
    // BelongTable has no key, so nothing replaces an old row; only the DELETE at the start of each
    // pass keeps the rows from piling up.
    sqlite3_stmt* belong
        = prepare(db, "INSERT INTO BelongTable VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    sqlite3_stmt* dept
        = prepare(db, "INSERT OR REPLACE INTO DeptTable VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // One parser serves all passes, so its buffers are reused.
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::string json = gunzip(download(url, token, nullptr));
        // simdjson reads a little past the end of its input and needs this padded copy. The
        // document reads from it lazily, so it has to live as long as `doc`.
        simdjson::padded_string padded(json);
        simdjson::ondemand::document doc = parser.iterate(padded);
        // One transaction spans the clearing and all inserts, which spares a commit for each row.
        exec(db, "BEGIN EXCLUSIVE");
        exec(db,
            "DELETE FROM DeptTable WHERE corpID = 9000; DELETE FROM BelongTable WHERE corpID "
            "= 9000; DELETE FROM ContactTable WHERE corpID = 9000");
        int rows = 0;
        for (auto user : doc["users"].get_array()) {
            simdjson::ondemand::object o = user.get_object();
            // Copied once, because it is bound again for each of the person's department rows.
            std::string id(field(o, "user_id"));
            text(contact, 1, id);
            sqlite3_bind_int64(contact, 2, kCorp);
            sqlite3_bind_int64(contact, 3, number(o, "action_type"));
            sqlite3_bind_int64(contact, 4, number(o, "short_num"));
            sqlite3_bind_int64(contact, 5, number(o, "avatar_update_time"));
            text(contact, 6, field(o, "email"));
            text(contact, 7, field(o, "name"));
            text(contact, 8, field(o, "phone"));
            text(contact, 9, field(o, "pinyin"));
            // Joined with commas into one column: ["3","8"] is stored as "3,8". Elements that
            // aren't strings are skipped.
            std::string orgs;
            for (auto org : o.find_field_unordered("orgs").get_array()) {
                std::string_view v;
                if (!org.get_string().get(v))
                    orgs.append(orgs.empty() ? "" : ",").append(v);
            }
            text(contact, 10, orgs);
            text(contact, 11, field(o, "signature"));
            text(contact, 12, field(o, "fixedPhone"));
            text(contact, 13, field(o, "alterPhone"));
            sqlite3_bind_int64(contact, 14, 1);
            step(db, contact);
            // One row for each department the person belongs to, so someone in two departments
            // adds two rows.
            for (auto info : o.find_field_unordered("user_dept_info").get_array()) {
                simdjson::ondemand::object d = info.get_object();
                text(belong, 1, id);
                sqlite3_bind_int64(belong, 2, kCorp);
                sqlite3_bind_int64(belong, 3, number(d, "belong_dept_id"));
                sqlite3_bind_int64(belong, 4, number(d, "priority"));
                text(belong, 5, field(d, "duty"));
                text(belong, 6, field(d, "position"));
                sqlite3_bind_int64(belong, 7, number(d, "addresslist_priority"));
                step(db, belong);
            }
            ++rows;
        }
        for (auto item : doc["depts"].get_array()) {
            simdjson::ondemand::object d = item.get_object();
            sqlite3_bind_int64(dept, 1, number(d, "dept_id"));
            sqlite3_bind_int64(dept, 2, kCorp);
            sqlite3_bind_int64(dept, 3, number(d, "action_type"));
            sqlite3_bind_int64(dept, 4, number(d, "belong_dept_id"));
            sqlite3_bind_int64(dept, 5, number(d, "priority"));
            text(dept, 6, field(d, "dept_name"));
            step(db, dept);
        }
        exec(db, "COMMIT");
        // Guards the comparison: a pass that read fewer or more people than expected would give a
        // time for other work.
        if (rows != kContacts + 1)
            die("raw pipeline lost rows");
    }
    // The statements go first, since sqlite3_close refuses to close a connection that still has
    // some.
    sqlite3_finalize(contact);
    sqlite3_finalize(belong);
    sqlite3_finalize(dept);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * (kContacts + 1));
}
void BM_RawWholeSync(benchmark::State& state)
{
    rawWholeSync(state, false);
}
void BM_StandInRawWholeSync(benchmark::State& state)
{
    rawWholeSync(state, true);
}

BENCHMARK(BM_ServiceWholeSync)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawWholeSync)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StandInServiceWholeSync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StandInRawWholeSync)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
