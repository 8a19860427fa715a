// A TCP listener on 127.0.0.1 that serves each accepted connection on a thread of its own, with
// a cap on connections at once and a pause after accept() fails. The stand-in servers' XMPP and
// HTTP sides stand on it; what a connection speaks is theirs.
// start() and stop() are called from one thread; the factory and the refusal run on the accept
// thread, Connection::run on the connection's thread, Connection::shutdown on the stopping one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testservers {

class Listener {
public:
    class Connection {
    public:
        virtual ~Connection() = default;
        // Serves the connection until it ends; runs on the connection's own thread.
        virtual void run() = 0;
        // Makes run() return soon; any thread, possibly after run() returned.
        virtual void shutdown() = 0;
    };
    // Makes the connection for an accepted socket (non-blocking, close-on-exec) and takes the
    // descriptor over; nullptr when it could not (the factory has closed the descriptor then),
    // mostly for want of a descriptor of its own: the loop then pauses as after a failed
    // accept(), since the next connection would fail the same way.
    using Factory = std::function<std::shared_ptr<Connection>(int fd)>;
    // Writes a short answer to a connection beyond the cap; it must not block. The listener
    // closes the descriptor afterwards. Empty: the connection is closed without a word.
    using Refusal = std::function<void(int fd)>;

    struct Settings {
        std::size_t maxConnections = 256;
        // Pause after a failed accept(): out of descriptors, the pending connection stays
        // queued and poll() would report it again at once.
        std::chrono::milliseconds acceptBackoff { 100 };
        std::uint16_t port = 0;  // 0: the system picks a free one
        // Steady milliseconds the pause is measured on; the steady clock when empty. With a
        // clock set, the pause looks every few milliseconds whether it moved.
        std::function<std::int64_t()> nowMs;
    };

    Listener(Settings settings, Factory factory, Refusal refusal = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds 127.0.0.1; port() is known from then on, and connections queue until start().
    // False with `error` filled on failure. Once only.
    [[nodiscard]] bool bind(std::string* error);
    // Binds when bind() was not called, and starts accepting. False with `error` filled on
    // failure. Once only.
    [[nodiscard]] bool start(std::string* error);
    // Stops accepting and closes the listening socket: a connection tried from then on is
    // refused, as by a server that is gone, while those already accepted go on. Idempotent; safe
    // before start().
    void stopAccepting();
    // Stops accepting, shuts every connection down and joins their threads. Idempotent; safe
    // before start().
    void stop();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Connections whose thread is still serving.
    [[nodiscard]] std::size_t connectionCount() const;
    // accept() calls that failed, and connections dropped for want of a descriptor or a thread.
    [[nodiscard]] std::uint64_t acceptFailures() const { return acceptFailures_; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::weak_ptr<Connection> connection;
    };

    void acceptLoop();
    void serve(int fd);
    // Joins the threads of connections that ended. Call with workersMutex_ held.
    void reapLocked();
    // Counts a failure and waits the back-off, or less when stop() wakes the loop.
    void backOff();
    [[nodiscard]] std::int64_t now() const;

    const Settings settings_;
    const Factory factory_;
    const Refusal refusal_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // an eventfd that stop() signals
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> stopped_ { false };
    std::atomic<std::uint64_t> acceptFailures_ { 0 };
    std::thread acceptThread_;
    mutable std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

}  // namespace testservers
