// One TCP connection: a detached reader thread connects (non-blocking, abortable) and then
// reads; writes happen on the caller's thread. Events are raised on the reader thread; the
// stream posts them to its queue. close() is safe from any thread and raises nothing more.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace xmpp::internal {

class SocketLink : public std::enable_shared_from_this<SocketLink> {
public:
    struct Events {
        std::function<void()> connected;
        std::function<void(std::string&& bytes)> received;
        // errno of the failure, 0 for an orderly close by the peer; `whileConnecting` when the
        // connection was never made.
        std::function<void(int error, bool whileConnecting)> closed;
    };

    // Starts connecting to `host`:`port` on a new thread.
    [[nodiscard]] static std::shared_ptr<SocketLink> start(
        std::string host, std::uint16_t port, Events events);
    ~SocketLink();
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    // Writes all of `bytes` (waits for the socket to drain). False on failure or after close.
    bool write(std::string_view bytes);
    // Stops the reader and shuts the socket; no events follow.
    void close();

    // Links of the process whose reader thread has not left yet.
    [[nodiscard]] static std::size_t readerCount();
    // close() on every link of the process (the end of a run).
    static void closeAll();

private:
    SocketLink(std::string host, std::uint16_t port, Events events);
    void run();
    bool connectSocket(int& error);

    std::string host_;
    std::uint16_t port_;
    Events events_;
    std::atomic<int> fd_ { -1 };
    int wake_[2] = { -1, -1 };
    std::atomic<bool> closed_ { false };
};

}  // namespace xmpp::internal
