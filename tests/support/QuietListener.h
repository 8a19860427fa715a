// A port on 127.0.0.1 that answers nothing and counts who connected: the kernel completes each
// connection into the listening queue, and connections() takes them all out. For tests that
// check a file or a page reached no address at all. Header-only, over LoopbackSocket.
#pragma once

#include "tests/support/LoopbackSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testsupport {

class QuietListener {
public:
    QuietListener() { fd_ = listenOnLoopback(&port_, 64, SOCK_NONBLOCK); }
    ~QuietListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    QuietListener(const QuietListener&) = delete;
    QuietListener& operator=(const QuietListener&) = delete;

    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string httpBase() const
    {
        return "http://127.0.0.1:" + std::to_string(port_);
    }

    // Connections made since the last call (each is closed unanswered).
    [[nodiscard]] int connections()
    {
        int count = 0;
        for (;;) {
            const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return count;
            ::close(peer);
            ++count;
        }
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace testsupport
