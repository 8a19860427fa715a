// The threads of this process as the kernel lists them, told apart by name: every thread of
// ours takes a name with kOwnThreadPrefix, so the account a run gives at its end can say which
// of its own are left (a library's threads, GLib's or the sound server's, are named by them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// What every thread of ours is named with; a thread's name holds 15 bytes in all.
inline constexpr std::string_view kOwnThreadPrefix = "ob-";

// Names the calling thread kOwnThreadPrefix + `name`, cut to what the kernel keeps.
void nameOwnThread(std::string_view name);

struct ThreadCensus {
    std::vector<std::string> ours;  // names with kOwnThreadPrefix
    std::vector<std::string> others;
};

// Every thread of the process but the calling one, by name, as /proc/self/task lists them now.
[[nodiscard]] ThreadCensus otherThreads();

// The threads of ours other than the caller, waited for at most `seconds` to be gone (one that
// was told to end may still be on its way out). Empty when none is left.
[[nodiscard]] std::vector<std::string> ownThreadsLeft(double seconds);

// The line a run's end logs: "threads of ours still alive: none" or the names.
[[nodiscard]] std::string describeOwnThreadsLeft(const std::vector<std::string>& names);

}  // namespace foundation
