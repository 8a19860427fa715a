// The stand-in's HTTP front: the connections the shared listener hands out, and the Stream that
// cpp-httplib reads requests through. Workload: a few app connections kept alive, tests opening
// dozens at once, and hostile local clients that trickle, stall or flood. Each connection runs
// on its own thread; a read or write never waits past the deadline of the phase it belongs to.
#include "testservers/platform/internal/GuardedServer.h"

#include "testservers/common/Listener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platformserver::internal {
namespace {

// How often a wait looks at an injected clock.
constexpr int kClockSliceMs = 10;
// What a closing connection reads and drops of a body it refused, so that the peer sees the
// answer instead of a reset. Only what has already arrived is read.
constexpr size_t kMaxDrainBytes = size_t(256) << 10;

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

std::string sslError()
{
    unsigned long code = ERR_get_error();
    if (code == 0)
        return "unknown TLS error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

void addressOf(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                  : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ip.clear();
    port = 0;
    if (rc != 0 || address.ss_family != AF_INET)
        return;
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &in.sin_addr, text, sizeof text))
        ip = text;
    port = ntohs(in.sin_port);
}

// The connection being served on this thread, for the admission hook.
thread_local Connection* tConnection = nullptr;

}  // namespace

// One accepted socket, plain or TLS, as the Stream httplib reads requests from and writes
// answers to. A phase (head, body) sets the deadline and the byte bound of the reads in it.
class Connection : public httplib::Stream, public testservers::Listener::Connection {
public:
    // Takes `fd` over; the first head (and the TLS handshake) is due by `headDeadline`.
    Connection(GuardedServer& server, int fd, int64_t headDeadline)
        : server_(server)
        , fd_(fd)
        , headDeadline_(headDeadline)
    {
    }
    ~Connection() override
    {
        ssl_.reset();
        ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Overrides of testservers::Listener::Connection:
    void run() override { server_.serveConnection(*this, headDeadline_); }
    // Reads see the end at once and writes fail, so run() returns soon.
    void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

    bool startTls(SSL_CTX* ctx, int64_t deadline);
    // The next request's head: due by `deadline`, at most the head's byte bound.
    void expectHead(int64_t deadline)
    {
        deadline_ = deadline;
        budget_ = server_.limits().maxHeaderBytes;
        used_ = 0;
        admitted_ = false;
    }
    // Called once the head passed admission: the body gets its own deadline and bound. A
    // client that asked for "100 Continue" is admitted twice (before the 100 and again at
    // routing); the body's time runs from the first, or a client could stretch it.
    void expectBody()
    {
        if (admitted_)
            return;
        deadline_ = server_.now() + server_.limits().bodyTimeoutMs;
        budget_ = server_.limits().maxBodyBytes;
        used_ = 0;
        admitted_ = true;
    }
    void closeAfterReply() { closeAfterReply_ = true; }
    // Nothing more is read or written; the peer sees the connection end now.
    void hangUp()
    {
        broken_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }
    // True once a kept-alive connection has something for the next request (or was closed by
    // the peer, which the next read reports); false when idle past `deadline`.
    bool waitForRequest(int64_t deadline);
    // Whether the connection may carry another request after the one just answered.
    [[nodiscard]] bool canContinue() const { return admitted_ && !closeAfterReply_ && !broken_; }
    // Ends the session and drops what already arrived; the socket is closed by the server.
    void finish();

    // Overrides of httplib::Stream:
    bool is_readable() const override
    {
        return begin_ < end_ || (ssl_ && SSL_pending(ssl_.get()) > 0);
    }
    bool is_writable() const override { return !broken_; }
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    // When the last answer started going out: a kept-alive connection idles from then.
    [[nodiscard]] int64_t lastWriteAt() const { return lastWriteAt_; }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        addressOf(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        addressOf(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    // One recv or SSL_read of what has arrived, waiting no later than the phase's deadline.
    // Bytes read, 0 at the peer's end, -1 on error or time-out.
    ssize_t receive(char* into, size_t size);
    // What an SSL call's failure asks for: the poll events to wait for, or 0 when it failed.
    short sslWants(int result) const;

    GuardedServer& server_;
    const int fd_;
    const int64_t headDeadline_;
    std::unique_ptr<SSL, SslDeleter> ssl_;
    char buffer_[4096];
    size_t begin_ = 0;
    size_t end_ = 0;
    int64_t deadline_ = 0;
    size_t budget_ = 0;  // bytes the current phase may still deliver
    size_t used_ = 0;
    int64_t lastWriteAt_ = 0;
    bool admitted_ = false;
    bool closeAfterReply_ = false;
    bool broken_ = false;
};

short Connection::sslWants(int result) const
{
    switch (SSL_get_error(ssl_.get(), result)) {
    case SSL_ERROR_WANT_READ:
        return POLLIN;
    case SSL_ERROR_WANT_WRITE:
        return POLLOUT;
    default:
        return 0;
    }
}

bool Connection::startTls(SSL_CTX* ctx, int64_t deadline)
{
    ssl_.reset(SSL_new(ctx));
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1)
        return false;
    for (;;) {
        ERR_clear_error();
        int rc = SSL_accept(ssl_.get());
        if (rc == 1)
            return true;
        short events = sslWants(rc);
        if (!events || server_.waitFor(fd_, events, deadline) != GuardedServer::Ready::Yes) {
            ERR_clear_error();
            ssl_.reset();  // no close_notify on a session that never started
            return false;
        }
    }
}

ssize_t Connection::receive(char* into, size_t size)
{
    for (;;) {
        // Judged before the read: bytes that came in time are taken even when this thread
        // gets to them late on a busy machine; only a wait for bytes not there yet ends.
        const bool late = server_.now() >= deadline_;
        short events = POLLIN;
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_read(ssl_.get(), into, int(std::min<size_t>(size, INT_MAX)));
            if (n > 0)
                return n;
            if (SSL_get_error(ssl_.get(), n) == SSL_ERROR_ZERO_RETURN)
                return 0;
            events = sslWants(n);
            if (!events)
                return -1;
        } else {
            ssize_t n = recv(fd_, into, size, 0);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
        }
        if (late || server_.waitFor(fd_, events, deadline_) == GuardedServer::Ready::Failed)
            return -1;
    }
}

ssize_t Connection::read(char* ptr, size_t size)
{
    if (broken_)
        return -1;
    if (begin_ == end_) {
        if (used_ >= budget_)
            return -1;  // the phase's bound: a head or body that long is refused, not read
        ssize_t n = receive(buffer_, sizeof buffer_);
        if (n <= 0) {
            broken_ = n < 0;
            return n;
        }
        begin_ = 0;
        end_ = size_t(n);
    }
    size_t n = std::min({ size, end_ - begin_, budget_ - used_ });
    if (n == 0)
        return -1;
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    used_ += n;
    return ssize_t(n);
}

ssize_t Connection::write(const char* ptr, size_t size)
{
    if (broken_)
        return -1;
    lastWriteAt_ = server_.now();
    int64_t deadline = lastWriteAt_ + server_.limits().writeTimeoutMs;
    size_t done = 0;
    while (done < size) {
        short events = POLLOUT;
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_write(ssl_.get(), ptr + done, int(std::min<size_t>(size - done, INT_MAX)));
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            events = sslWants(n);
        } else {
            ssize_t n = send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                events = 0;
        }
        if (!events || server_.waitFor(fd_, events, deadline) != GuardedServer::Ready::Yes) {
            broken_ = true;
            return -1;
        }
    }
    return ssize_t(size);
}

bool Connection::waitForRequest(int64_t deadline)
{
    if (is_readable())
        return true;
    return server_.waitFor(fd_, POLLIN, deadline) == GuardedServer::Ready::Yes;
}

void Connection::finish()
{
    if (ssl_ && !broken_) {
        ERR_clear_error();
        SSL_shutdown(ssl_.get());  // a close_notify if it fits; the peer's is not waited for
    }
    ::shutdown(fd_, SHUT_WR);
    // Closing with unread bytes makes the kernel send a reset, which can destroy the answer
    // before the peer reads it; so what already arrived is read and dropped first.
    char sink[4096];
    for (size_t drained = 0; drained < kMaxDrainBytes;) {
        ssize_t n = recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
        if (n <= 0)
            break;
        drained += size_t(n);
    }
}

// GuardedServer ----

GuardedServer::GuardedServer(ConnectionLimits limits)
    : limits_(std::move(limits))
{
    set_keep_alive_max_count(limits_.keepAliveMaxCount);
    // Only the Keep-Alive answer header reads this; the idle time-out is enforced here.
    set_keep_alive_timeout(time_t(std::max<int64_t>(1, limits_.idleTimeoutMs / 1000)));
    set_payload_max_length(limits_.maxBodyBytes);
    auto admit = [this](const httplib::Request& req, httplib::Response& res) {
        HandlerResponse answer = admission_ ? admission_(req, res) : HandlerResponse::Unhandled;
        if (Connection* connection = tConnection) {
            if (answer == HandlerResponse::Handled)
                connection->closeAfterReply();
            else
                connection->expectBody();
        }
        return answer;
    };
    set_pre_routing_handler(admit);
    // A client that waits for "100 Continue" is judged before it is told to send its body.
    set_expect_100_continue_handler([admit](const httplib::Request& req, httplib::Response& res) {
        return admit(req, res) == HandlerResponse::Handled ? res.status : 100;
    });
}

GuardedServer::~GuardedServer()
{
    // Before anything goes: the connection threads use the handlers and the TLS context.
    stopServing();
    SSL_CTX_free(tls_);
}

void GuardedServer::setAdmission(HandlerWithResponse admission)
{
    admission_ = std::move(admission);
}

bool GuardedServer::useTls(
    const std::string& certPath, const std::string& keyPath, std::string* error)
{
    assert(!tls_ && "TLS is set up once");
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(
        SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    auto fail = [&](const std::string& what) {
        *error = what + ": " + sslError();
        return false;
    };
    if (!ctx)
        return fail("TLS context");
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1)
        return fail("TLS version");
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certPath.c_str()) != 1)
        return fail("certificate " + certPath);
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), keyPath.c_str(), SSL_FILETYPE_PEM) != 1)
        return fail("key " + keyPath);
    if (SSL_CTX_check_private_key(ctx.get()) != 1)
        return fail("key does not match the certificate");
    tls_ = ctx.release();
    return true;
}

bool GuardedServer::bind(int port, std::string* error)
{
    assert(!listener_ && "a GuardedServer binds once");
    testservers::Listener::Settings settings;
    settings.maxConnections = limits_.maxConnections;
    settings.acceptBackoff = std::chrono::milliseconds(limits_.acceptBackoffMs);
    settings.port = uint16_t(port);
    settings.nowMs = limits_.nowMs;
    // Capturing `this` is safe: the destructor stops the listener, which joins the accept thread
    // and every connection thread.
    listener_ = std::make_unique<testservers::Listener>(std::move(settings), [this](int fd) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The head's time runs from here, not from whenever the thread gets going.
        return std::make_shared<Connection>(*this, fd, now() + limits_.headerTimeoutMs);
    });
    return listener_->bind(error);
}

bool GuardedServer::start(std::string* error)
{
    assert(listener_ && "start() needs bind()");
    return listener_->start(error);
}

int GuardedServer::boundPort() const
{
    return listener_ ? listener_->port() : 0;
}

int64_t GuardedServer::now() const
{
    if (limits_.nowMs)
        return limits_.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GuardedServer::Ready GuardedServer::waitFor(int fd, short events, int64_t deadline) const
{
    for (;;) {
        int64_t left = deadline - now();
        if (left <= 0) {
            // What is ready by the deadline counts, however late this thread looks.
            pollfd p { fd, events, 0 };
            return poll(&p, 1, 0) > 0 ? Ready::Yes : Ready::TimedOut;
        }
        int slice = int(std::min<int64_t>(left, limits_.nowMs ? kClockSliceMs : INT_MAX));
        pollfd p { fd, events, 0 };
        int rc = poll(&p, 1, slice);
        if (rc > 0)
            return Ready::Yes;  // also on a hang-up or error, which the next call reports
        if (rc < 0 && errno != EINTR)
            return Ready::Failed;
    }
}

void GuardedServer::serveConnection(Connection& connection, int64_t deadline)
{
    // A peer that hangs up mid-answer must cost an EPIPE, not the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    if (tls_ && !connection.startTls(tls_, deadline)) {
        connection.finish();
        return;
    }
    tConnection = &connection;
    for (size_t served = 0; served < limits_.keepAliveMaxCount; ++served) {
        if (served > 0) {
            if (!connection.waitForRequest(connection.lastWriteAt() + limits_.idleTimeoutMs))
                break;
            deadline = now() + limits_.headerTimeoutMs;
        }
        connection.expectHead(deadline);
        bool last = stopping_ || served + 1 == limits_.keepAliveMaxCount;
        bool closed = false;
        bool answered = process_request(connection, last, closed, nullptr);
        // A head the library refused (never admitted) leaves its body unread: nothing after
        // it on this connection can be trusted to start a request.
        if (!answered || closed || last || !connection.canContinue())
            break;
    }
    tConnection = nullptr;
    connection.finish();
}

void GuardedServer::hangUpCurrent()
{
    if (Connection* connection = tConnection)
        connection->hangUp();
}

void GuardedServer::stopAccepting()
{
    stopping_ = true;
    if (listener_)
        listener_->stopAccepting();
}

void GuardedServer::stopServing()
{
    // Set first: a connection between two requests answers its next one as the last.
    stopping_ = true;
    if (listener_)
        listener_->stop();
}

size_t GuardedServer::openConnections() const
{
    return listener_ ? listener_->connectionCount() : 0;
}

uint64_t GuardedServer::acceptFailures() const
{
    return listener_ ? listener_->acceptFailures() : 0;
}

}  // namespace platformserver::internal
