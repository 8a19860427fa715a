// Starts the media helper as a process that holds nothing of the app's but what it is given:
// descriptors 0 (/dev/null), 1 and 2 (the app's pipe for its output) and 3 (its socket) and no
// other, no controlling terminal and a process group of its own (the terminal the app was started
// from is out of its reach), every signal at its default and unblocked, and SIGKILL when the thread
// that started it ends. Where the kernel allows it without privileges, the process starts in user,
// PID and IPC namespaces of its own, made together with it (it is process 1 there, the same user
// inside as outside); elsewhere in none of them. The helper makes its network namespace itself,
// and the others where it was started in none. Its file-size limit is set where asked, which
// it cannot raise again.
//
// The app has many threads, so the process is not forked: a clone shares the app's memory and
// runs only system calls on a stack of its own until the program runs (as posix_spawn does, with
// the namespaces posix_spawn cannot ask for). Any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace media::internal {

struct HelperLaunch {
    std::string program;
    std::vector<std::string> arguments;  // the first is the program's name
    std::vector<std::string> environment;  // NAME=value
    int socket = -1;  // becomes descriptor 3
    int output = -1;  // becomes descriptors 1 and 2
    bool namespaces = true;  // false: start in the app's namespaces
    long long maxFileBytes = 0;  // its file-size limit (RLIMIT_FSIZE), bytes; 0: the app's
};

// The new process's pid, or -1 with `problem` set (nothing was started then). The descriptors
// given stay the caller's to close.
[[nodiscard]] pid_t spawnHelper(const HelperLaunch& launch, std::string& problem);

}  // namespace media::internal
