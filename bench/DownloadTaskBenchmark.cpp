// A 50 MB download into a file: foundation::DownloadTask (its thread, partial file, fsync,
// rename and the main-queue completion included) against libcurl writing the same answer
// straight to a file in the same run, both from one loopback server that serves the bytes from
// memory; and the fsync alone, which the direct write does not make.
#include "platform/foundation/DownloadTask.h"

#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kBytes = 50 * 1024 * 1024;

class BodyServer {
public:
    BodyServer()
        : body_(kBytes, '\0')
    {
        for (std::size_t i = 0; i < body_.size(); ++i)
            body_[i] = static_cast<char>((i * 131 + 7) & 0xff);
        server_.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("ETag", "\"big\"");
            res.set_header("Accept-Ranges", "bytes");
            res.set_content_provider(body_.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(
                        body_.data() + offset, std::min<std::size_t>(length, 1 << 20));
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~BodyServer()
    {
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/big";
    }

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

BodyServer& server()
{
    static BodyServer* s = new BodyServer();
    return *s;
}

std::string target(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_DownloadTask50MB(benchmark::State& state)
{
    (void)server();  // started before the timing
    const std::string path = target("orbalt-bench-download-task.bin");
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        foundation::DownloadRequest request;
        request.url = server().url();
        request.destinationPath = path;
        auto task = foundation::DownloadTask::start(
            request, [](std::uint64_t, std::uint64_t) {},
            [&](foundation::DownloadResult r) {
                ok = !r.error && r.bytes == kBytes;
                done = true;
            });
        foundation::RunLoop::main().runUntil([&] { return done; }, 60);
        if (!ok)
            state.SkipWithError("download failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void BM_CurlDirect50MB(benchmark::State& state)
{
    (void)server();  // started before the timing
    const std::string path = target("orbalt-bench-download-curl.bin");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, server().url().c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        std::fclose(file);
        if (code != CURLE_OK || std::filesystem::file_size(path) != kBytes)
            state.SkipWithError("curl failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// The fsync that DownloadTask makes before its rename, timed alone: 50 MB written to a fresh
// file (not timed), then flushed to the disk (timed). DownloadTask less this is its figure
// without the flush.
void BM_FsyncOf50MB(benchmark::State& state)
{
    const std::string path = target("orbalt-bench-download-fsync.bin");
    const std::string bytes(kBytes, '\x5a');
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == kBytes
            && std::fflush(file) == 0;
        state.ResumeTiming();
        const bool synced = written && ::fsync(::fileno(file)) == 0;
        if (file)
            std::fclose(file);
        if (!synced)
            state.SkipWithError("write or fsync failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_CurlDirect50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FsyncOf50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadTask50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
