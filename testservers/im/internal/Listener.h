// A TCP listener on 127.0.0.1 that serves each accepted connection on a thread of its own, with
// a cap on connections at once. Both sides of the IM stand-in (XMPP and HTTP) stand on it.
// start() and stop() are called from one thread; the factory and the refusal run on the accept
// thread, Connection::run on the connection's thread, Connection::shutdown on the stopping one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace imserver::internal {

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
    // Makes the connection for an accepted socket and takes the descriptor over; nullptr when
    // it could not (the factory has closed the descriptor then).
    using Factory = std::function<std::shared_ptr<Connection>(int fd)>;
    // Writes a short answer to a connection beyond the cap; it must not block. The listener
    // closes the descriptor afterwards.
    using Refusal = std::function<void(int fd)>;

    struct Settings {
        int maxConnections = 256;
        // Pause after a failed accept(): out of descriptors, the pending connection stays
        // queued and poll() would report it again at once.
        std::chrono::milliseconds acceptBackoff { 100 };
    };

    Listener(Settings settings, Factory factory, Refusal refusal);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds a port the system picks and starts accepting. False with `error` filled on failure.
    [[nodiscard]] bool start(std::string* error);
    // Stops accepting, shuts every connection down and joins their threads. Idempotent.
    void stop();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Connections whose thread is still serving.
    [[nodiscard]] int connectionCount() const;
    // accept() calls that failed (for the back-off tests).
    [[nodiscard]] int acceptFailures() const { return acceptFailures_; }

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
    // Sleeps up to `duration`, or less when stop() wakes the loop.
    void pause(std::chrono::milliseconds duration);

    Settings settings_;
    Factory factory_;
    Refusal refusal_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_ { false };
    std::atomic<int> acceptFailures_ { 0 };
    std::thread acceptThread_;
    mutable std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

}  // namespace imserver::internal
