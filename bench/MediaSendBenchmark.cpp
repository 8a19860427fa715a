// A 10 MB video sent through the message facade to the IM stand-in on loopback, while the main
// thread is timed: the send call itself (StallMeter::measure around it) and the longest main
// task from the call until the server's receipt settles the send (goal: both within 5 ms).
// Reference in the same run: reading the file once into memory, the least a send must spend
// on it somewhere. Also counted: the bytes the main thread reads, and the bytes the client's
// threads read, per byte of the file (goal: the file read once, none of it on main).
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "bench/BenchImStandIn.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "testservers/im/ImServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kKey = "appk";
constexpr const char* kPassword = "907531";
constexpr std::size_t kVideoBytes = 10u << 20;  // the largest video a send accepts

using bench::kStandInThread;

bool pump(const std::function<bool()>& done, double seconds = 60)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

imserver::ImServer* standIn()
{
    return bench::imStandIn();
}

// Bytes read by read() and pread() on one thread, or on every client thread, from the
// kernel's per-task account.
std::uint64_t readBytes(const std::filesystem::path& task)
{
    std::ifstream io(task / "io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

std::uint64_t mainThreadReadBytes()
{
    return readBytes("/proc/thread-self");
}

std::uint64_t clientReadBytes()
{
    std::uint64_t sum = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name != kStandInThread)
            sum += readBytes(task.path());
    }
    return sum;
}

std::optional<std::string> signIn(const std::string& user)
{
    // The stand-in's upload service listens without TLS.
    ImMediaUploader::settings().scheme = "http";
    if (!bench::signInToStandIn(*standIn(), user, kKey, kPassword))
        return std::nullopt;
    return user;
}

std::string writeFile(const std::filesystem::path& path, std::size_t bytes)
{
    std::string data(bytes, '\0');
    std::mt19937 random(7);
    for (auto& c : data)
        c = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

// The raw reference: the file read once into memory that is already mapped, so that only the
// read is timed, not the page faults of a fresh buffer.
double readOnceSeconds(const std::string& path)
{
    static std::string bytes(kVideoBytes, '\1');
    const double started = foundation::StallMeter::now();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t at = 0;
    while (fd >= 0 && at < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
    return foundation::StallMeter::now() - started;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_SendTenMegabyteVideo(benchmark::State& state)
{
    auto* server = standIn();
    if (!server) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    const std::string me = "vme", peer = "vpeer";
    for (const auto& user : { me, peer })
        (void)server->addUser({ user + "#" + kKey, kPassword, user, "", "" });
    if (!signIn(me)) {
        state.SkipWithError("sign-in failed");
        return;
    }
    const auto& folder = bench::TempFolder::forProgram("media-send-bench").path();
    const std::string video = writeFile(folder / "clip.mp4", kVideoBytes);
    const std::string preview = folder / "clip.png";
    {
        // A PNG header of 320 x 240 is all the preview's size check needs.
        const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I',
            'H', 'D', 'R', 0, 0, 1, 0x40, 0, 0, 0, 0xF0, 8, 2, 0, 0, 0 };
        std::ofstream(preview, std::ios::binary)
            .write(reinterpret_cast<const char*>(png), sizeof png);
    }
    auto chat = NRIMChatManager::defaultManager();
    std::vector<double> sendCall, longest, reference, endToEnd, mainReads, clientReads;
    int failed = 0;
    for (auto _ : state) {
        reference.push_back(readOnceSeconds(video));
        auto m = MessageModel::create();
        m->to = peer;
        m->fileType = MessageModel::kVideo;
        m->chatVideoModel = std::make_shared<ChatVideoModel>();
        m->chatVideoModel->videoDowloadUrl = video;
        m->chatVideoModel->videoImageLink = preview;
        std::optional<bool> outcome;
        const std::uint64_t mainBefore = mainThreadReadBytes();
        const std::uint64_t clientBefore = clientReadBytes();
        const double started = foundation::StallMeter::now();
        foundation::StallMeter meter;
        meter.measure([&] {
            chat->sendVideo(
                m, [](auto, double) {}, [&](bool ok, NRIMError, auto) { outcome = ok; });
        });
        sendCall.push_back(meter.longest());
        if (!pump([&] { return outcome.has_value(); }, 60) || !*outcome)
            ++failed;
        longest.push_back(meter.longest());
        endToEnd.push_back(foundation::StallMeter::now() - started);
        mainReads.push_back(double(mainThreadReadBytes() - mainBefore) / kVideoBytes);
        clientReads.push_back(double(clientReadBytes() - clientBefore) / kVideoBytes);
    }
    const double ref = median(reference);
    state.counters["send_call_ms"] = median(sendCall) * 1e3;
    state.counters["longest_main_ms"] = median(longest) * 1e3;
    state.counters["read_once_ms"] = ref * 1e3;
    state.counters["send_call_x_read"] = ref > 0 ? median(sendCall) / ref : 0;
    state.counters["longest_main_x_read"] = ref > 0 ? median(longest) / ref : 0;
    state.counters["end_to_end_ms"] = median(endToEnd) * 1e3;
    state.counters["main_reads_per_file"] = median(mainReads);
    state.counters["client_reads_per_file"] = median(clientReads);
    state.counters["failed"] = failed;
    NRIMCommon::defaultManager()->goOffLine();
}
BENCHMARK(BM_SendTenMegabyteVideo)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
