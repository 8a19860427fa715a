// Counts who opened or read one file, from any process: inotify reports each open and each read
// of it. For tests that check a file beside another was never reached. Header-only.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace testsupport {

class FileWatch {
public:
    explicit FileWatch(const std::filesystem::path& file)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    [[nodiscard]] bool ok() const { return fd_ >= 0; }

    // Opens and reads since the last call (the kernel folds a run of equal events into one).
    [[nodiscard]] int touches()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return count;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_OPEN | IN_ACCESS)) != 0)
                    ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
};

}  // namespace testsupport
