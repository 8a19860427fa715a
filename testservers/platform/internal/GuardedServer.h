// The HTTP front of the stand-in platform server. cpp-httplib parses and routes each request;
// this class owns everything around that, so that another user of the machine cannot wear the
// server down: the shared accept loop (testservers::Listener: a cap on connections, a back-off
// when accept() fails, a thread per connection), a deadline and a byte bound on each request
// head, a deadline on each body, an idle time-out between kept-alive requests, and TLS with the
// same deadlines.
//
// Call order: register handlers, logger and error handler on the httplib::Server side, then
// setAdmission(), useTls() when wanted, bind() and start(); call stopServing() to end every
// connection. httplib's own listen(), bind_to_port() and stop() are not used.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace testservers {
class Listener;
}

namespace platformserver::internal {

class Connection;

struct ConnectionLimits {
    size_t maxConnections = 512;  // more are closed as soon as they are accepted
    size_t maxHeaderBytes = size_t(64) << 10;  // request line and headers together
    size_t maxBodyBytes = size_t(64) << 20;  // no body is read past this; admission judges first
    int64_t headerTimeoutMs = 5000;  // from connecting, or from a kept-alive request's first byte
    int64_t bodyTimeoutMs = 30000;  // from the end of the head
    int64_t idleTimeoutMs = 2000;  // a kept-alive connection waiting for its next request
    int64_t writeTimeoutMs = 10000;  // each write of an answer
    int64_t acceptBackoffMs = 100;  // after accept() fails (descriptors or memory run out)
    size_t keepAliveMaxCount = 100000;  // requests on one connection
    // Steady milliseconds that every time-out above is measured on; the steady clock when
    // empty. With a clock set, waits wake every few milliseconds to see whether it moved.
    std::function<int64_t()> nowMs;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits);
    ~GuardedServer() override;
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    // Serves HTTPS with this certificate chain and key (PEM files). False with `error` set.
    [[nodiscard]] bool useTls(
        const std::string& certPath, const std::string& keyPath, std::string* error);
    [[nodiscard]] bool isTls() const { return tls_ != nullptr; }

    // Runs on each request once its head is read, before any of its body (and before a
    // "100 Continue"). Answering Handled refuses the request: the answer goes out and the
    // connection closes with the body unread.
    void setAdmission(HandlerWithResponse admission);

    // Listens on 127.0.0.1:`port` (0: a free port); connections queue until start(). False
    // with `error` set. Once only.
    [[nodiscard]] bool bind(int port, std::string* error);
    [[nodiscard]] int boundPort() const;
    // Serves on threads of its own until stopServing(). Call once, after bind(). False with
    // `error` set.
    [[nodiscard]] bool start(std::string* error);
    // Stops accepting at once (a connection tried from then on is refused); the connections
    // already accepted go on until stopServing(). Safe to call twice and before start().
    void stopAccepting();
    // Stops accepting, ends every connection, and returns once no connection thread is left.
    // Safe to call twice and before start().
    void stopServing();

    // From a handler: ends the connection it serves at once, with no answer (the peer sees it
    // drop). Whatever the handler answers afterwards is not sent.
    static void hangUpCurrent();

    // Connections being served now, and accept() calls that failed so far.
    [[nodiscard]] size_t openConnections() const;
    [[nodiscard]] uint64_t acceptFailures() const;

    [[nodiscard]] int64_t now() const;
    enum class Ready { Yes, TimedOut, Failed };
    // Waits until `fd` is ready for `events` (poll flags) or `deadline` passes.
    [[nodiscard]] Ready waitFor(int fd, short events, int64_t deadline) const;
    [[nodiscard]] const ConnectionLimits& limits() const { return limits_; }

private:
    friend class Connection;  // runs serveConnection() on its thread

    // Serves requests on `connection` until it ends; the first head (and the TLS handshake) is
    // due by `deadline`.
    void serveConnection(Connection& connection, int64_t deadline);

    const ConnectionLimits limits_;
    HandlerWithResponse admission_;
    SSL_CTX* tls_ = nullptr;
    std::unique_ptr<testservers::Listener> listener_;
    std::atomic<bool> stopping_ { false };
};

}  // namespace platformserver::internal
