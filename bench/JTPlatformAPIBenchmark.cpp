// The REST client's figures, each beside its baseline in the same run:
//  - 1,000 sequential authenticated GETs through JTPlatformAPI vs raw libcurl on one kept-alive
//    connection to the same loopback stand-in;
//  - mapping 50,000 parsed contact dictionaries to JTContacter vs parsing their JSON text;
//  - a 10 MB multipart upload, with the peak resident memory it added.
#include "app/api/JTCredentialStore.h"
#include "app/api/JTDataObject.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Fixture {
    std::unique_ptr<platformserver::PlatformServer> server;
    std::string base;

    Fixture()
    {
        foundation::AppHome::setHome(bench::TempFolder::forProgram("orbalt-api-bench").path());
        (void)foundation::AppHome::ensureFolders();
        std::string error;
        server = bench::startStandIn(error);
        if (!server)
            std::abort();
        base = server->baseUrl();
        JTPlatformAPI::setPlatformUrl(bench::standInAddressSet(base));
        bool done = false;
        JTPlatformAPI::OAuthWithUsername(
            "13800000001", "zhangwei-pass1",
            [&](const std::string& bytes) {
                auto answer = foundation::Json::parse(bytes);
                // The token is stored before done is set, so when the wait below ends by done,
                // requests can already use it.
                JTCredentialStore::setAccessToken(answer["access_token"].string());
                done = true;
            },
            [&](const JTError&) { std::abort(); });
        foundation::RunLoop::main().runUntil([&] { return done; }, 10);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ClientGet1000(benchmark::State& state)
{
    auto& f = fixture();
    std::string url = f.base + "rizi_za/v1/user";
    for (auto _ : state) {
        // Each request is started only after the wait for the previous one has ended, so requests
        // do not overlap. The success and the error callback both end the wait.
        for (int i = 0; i < 1000; ++i) {
            bool done = false;
            JTPlatformAPI::httpGet(
                url, {}, {}, [&](const auto&, const auto&) { done = true; },
                [&](const JTError&) { done = true; });
            foundation::RunLoop::main().runUntil([&] { return done; }, 10);
        }
    }
    // kIsRate divides by the elapsed time and kInvert turns the result over, giving seconds per
    // request. With 2 iterations in 0.4 s, 2000 / 0.4 = 5000 per second, inverted 0.0002 s, which
    // the console prints as 200u.
    state.counters["us_per_request"] = benchmark::Counter(
        1000.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClientGet1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawCurlGet1000(benchmark::State& state)
{
    auto& f = fixture();
    std::string url = f.base + "rizi_za/v1/user";
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // curl_slist_append copies the text, so the temporary string may go. The list itself is not
    // copied by CURLOPT_HTTPHEADER and has to stay until the last transfer is done.
    headers = curl_slist_append(
        headers, ("Authorization: Bearer " + *JTCredentialStore::accessToken()).c_str());
    headers = curl_slist_append(headers, "Accept: application/vnd.direruz-cn.v1+json");
    headers = curl_slist_append(headers, "User-Agent: direruz/ios/1.0.0.1");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // collect appends each chunk to the string given as CURLOPT_WRITEDATA. It returns the full
    // byte count because libcurl treats any other value as a write error and ends the transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Without this the string would grow by one response per request.
            body.clear();
            curl_easy_perform(curl);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.counters["us_per_request"] = benchmark::Counter(
        1000.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawCurlGet1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds an array of 50,000 contacts that differ in id, name and phone: entry 0 has user_id 100000
// and phone "13810000000". Department ids repeat every 500 entries, which puts 100 contacts in
// each.
std::string contactsJson()
{
    std::string text = "[";
    for (int i = 0; i < 50000; ++i) {
        if (i)
            text += ',';
        text += R"({"user_id":)" + std::to_string(100000 + i) + R"(,"name":"联系人)"
            + std::to_string(i) + R"(","phone":"138)" + std::to_string(10000000 + i)
            + R"(","pinyin":"LianXiRen","email":"a@b.cn","avatar_update_time":1700000000000,"signature":"认真做事",)"
              R"("user_dept_info":[{"belong_dept_id":)"
            + std::to_string(i % 500)
            + R"(,"position":"工程师","visible_by_code":1}],"action_type":1})";
    }
    return text + "]";
}

void BM_ParseContacts50k(benchmark::State& state)
{
    static const std::string text = contactsJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(foundation::Json::parse(text));
    // Reports throughput in bytes of JSON text, beside the time per parse.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseContacts50k)->Unit(benchmark::kMillisecond);

void BM_MapContacts50k(benchmark::State& state)
{
    // Parsed once and kept across calls, so the loop times the mapping and not the parser.
    static const foundation::Value parsed = foundation::Json::parse(contactsJson());
    (void)JTDataObjectMapping::rowsFor("JTContacter");  // the mapping database is read once
    for (auto _ : state) {
        std::vector<std::shared_ptr<JTContacter>> models;
        // Reserving up front keeps regrowth of the vector out of the figure.
        models.reserve(parsed.count());
        for (const foundation::Value& entry : parsed.array())
            models.push_back(JTDataObject::createWithNetDic<JTContacter>(entry.dictionary()));
        benchmark::DoNotOptimize(models);
    }
}
BENCHMARK(BM_MapContacts50k)->Unit(benchmark::kMillisecond);

// Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, so only a difference
// between two readings says what a step added. RUSAGE_SELF leaves child processes out.
long maxRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The stand-in as a separate process, so its copies of the upload are not counted here.
struct ChildServer {
    pid_t pid = -1;
    std::string base;
    // Starts the server with its standard output on a pipe and reads one line from it, a JSON
    // object whose "base" is the server's address. The constructor blocks until that line arrives,
    // so the address is known before the first request.
    ChildServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string exe = ORBALT_PLATFORMSERVER_EXE;
        char* argv[] = { exe.data(), nullptr };
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0)
            std::abort();
        // The parent must close its copy of the write end. Otherwise a child that exits without
        // printing a newline would leave the read below waiting forever, because the pipe would
        // never report its end.
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fds[0]);
        base = foundation::Json::parse(line)["base"].string();
    }
    // Runs at program exit, as the only instance is static. waitpid collects the child after the
    // signal so that it does not remain as a zombie.
    ~ChildServer()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

void BM_Multipart10MB(benchmark::State& state)
{
    static ChildServer child;
    // Kept together with the previous address so both can be restored at the end; the login below
    // replaces the stored token with one from the child server.
    std::string saved = *JTCredentialStore::accessToken();
    auto previous = JTPlatformAPI::getPlatformUrl();
    JTPlatformAPI::setPlatformUrl(bench::standInAddressSet(child.base));
    bool loggedIn = false;
    JTPlatformAPI::OAuthWithUsername(
        "13800000001", "zhangwei-pass1",
        [&](const std::string& bytes) {
            JTCredentialStore::setAccessToken(
                foundation::Json::parse(bytes)["access_token"].string());
            loggedIn = true;
        },
        [&](const JTError&) { loggedIn = true; });
    foundation::RunLoop::main().runUntil([&] { return loggedIn; }, 10);
    // 10 shifted left by 20 is 10 * 1,048,576 = 10,485,760 bytes.
    foundation::Data picture(10u << 20, 0x5A);
    // Read after the picture is allocated, so its own memory is already in the baseline. The final
    // reading follows all three uploads and shows the highest peak among them: a rise of 20,480
    // KiB is reported as 20.
    long before = maxRssKiB();
    for (auto _ : state) {
        bool done = false;
        // The boundary is fixed in the header here, while the callback supplies the part itself:
        // its bytes, field name, file name and type.
        JTPlatformAPI::httpPostBodyWithBlock(
            child.base + "rizi_za/v1/user/avatar",
            { { "Content-Type",
                "multipart/form-data; boundary=WebKitFormBoundarytxXC0BoCiiAgggWB" } },
            {},
            [&](std::vector<JTMultipartFile>& parts) {
                parts.push_back({ picture, "file", "avatar.png", "image/png" });
            },
            [&](const auto&, const auto&) { done = true; }, [&](const JTError&) { done = true; });
        foundation::RunLoop::main().runUntil([&] { return done; }, 60);
    }
    // Peak memory the upload added while the caller's 10 MB picture was already held.
    state.counters["added_peak_MiB"] = static_cast<double>(maxRssKiB() - before) / 1024.0;
    JTPlatformAPI::setPlatformUrl(previous);
    JTCredentialStore::setAccessToken(saved);
}
BENCHMARK(BM_Multipart10MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
