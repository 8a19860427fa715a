// Names and census of the process's threads, read from /proc/self/task. Any thread may call.
#include "platform/foundation/OwnThreads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace foundation {

void nameOwnThread(std::string_view name)
{
    // 16 bytes with the terminator: longer names are refused by the kernel, not cut.
    std::string full = std::string(kOwnThreadPrefix) + std::string(name);
    full.resize(std::min<std::size_t>(full.size(), 15));
    (void)::pthread_setname_np(::pthread_self(), full.c_str());
}

ThreadCensus otherThreads()
{
    ThreadCensus census;
    const std::string self = std::to_string(::gettid());
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self)
            continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name))
            continue;  // gone while the folder was read
        if (name.starts_with(kOwnThreadPrefix))
            census.ours.push_back(std::move(name));
        else
            census.others.push_back(std::move(name));
    }
    std::sort(census.ours.begin(), census.ours.end());
    std::sort(census.others.begin(), census.others.end());
    return census;
}

std::vector<std::string> ownThreadsLeft(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        auto ours = otherThreads().ours;
        if (ours.empty() || std::chrono::steady_clock::now() >= deadline)
            return ours;
        // A thread past its last statement is gone within microseconds; polling /proc is the
        // only view of that, and this runs once, at the very end of a run.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string describeOwnThreadsLeft(const std::vector<std::string>& names)
{
    std::string line = "threads of ours still alive: ";
    if (names.empty())
        return line + "none";
    for (std::size_t i = 0; i < names.size(); ++i)
        line += (i ? ", " : "") + names[i];
    return line;
}

}  // namespace foundation
