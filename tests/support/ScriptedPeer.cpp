// The scripted peer's thread: non-blocking socket, poll with short slices so that the
// destructor's stop is seen within 50 ms, and OpenSSL over the same descriptor after StartTls.
#include "tests/support/ScriptedPeer.h"

#include "tests/support/LoopbackSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace testsupport {
namespace {

// Accepts one client on a loopback port and plays a list of steps to it from a thread of its own,
// while the test reads the results from another. The constructor opens the listener and starts the
// thread; run() accepts, runScript() walks the steps and finish() publishes the outcome. Incoming
// bytes go both to a lasting record and to a working buffer that Expect steps consume. The mutex
// guards the records and the outcome; the stop flag, the handshake flag and the step count are
// atomics. Waits are cut into polls of this many milliseconds, with a look at the stop flag in
// between.
constexpr int kSliceMs = 50;

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// replaced again and the loop ends.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

ScriptedPeer::ScriptedPeer(Settings settings)
    : settings_(std::move(settings))
{
    // Non-blocking, so that a client that leaves between poll and accept4 cannot hang the thread.
    listener_ = listenOnLoopback(&port_, 4, SOCK_NONBLOCK);
    // Started last: the thread uses the listener and the other members, and port() is settled once
    // the constructor returns.
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    // Must come before the join: a Hold step, and the reading after the last step, have no
    // time-out of their own.
    stopping_ = true;
    thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::string ScriptedPeer::received() const
{
    std::lock_guard lock(mutex_);
    return clear_ + decrypted_;
}

std::string ScriptedPeer::receivedInClear() const
{
    std::lock_guard lock(mutex_);
    return clear_;
}

std::string ScriptedPeer::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

bool ScriptedPeer::waitUntilFinished(std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    // The predicate also covers a script that ended before this call. On a time-out finished_ is
    // still false, so the result is false while failure() is empty.
    finishedChanged_.wait_for(lock, wait, [this] { return finished_; });
    return finished_ && failure_.empty();
}

void ScriptedPeer::finish(std::string why)
{
    {
        std::lock_guard lock(mutex_);
        // The first outcome stands, so a waiter that has read it cannot see it change.
        if (finished_)
            return;
        finished_ = true;
        failure_ = std::move(why);
    }
    finishedChanged_.notify_all();
}

void ScriptedPeer::run()
{
    // OpenSSL writes with write(): a client that left must not end the test with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    int fd = -1;
    while (!stopping_ && fd < 0) {
        pollfd p { listener_, POLLIN, 0 };
        if (::poll(&p, 1, kSliceMs) > 0)
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    }
    if (fd < 0) {
        finish("no client connected");
        return;
    }
    // On return the SSL object is already freed. SSL_set_fd leaves closing the descriptor to its
    // owner, so it is closed here, once.
    runScript(fd);
    ::close(fd);
    ERR_clear_error();
}

void ScriptedPeer::runScript(int fd)
{
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    // Declared after the context and therefore destroyed before it.
    std::unique_ptr<SSL, SslFree> ssl;
    std::string unread;  // received, not yet consumed by an Expect
    std::string tag;

    // Waits for `events` on the socket for at most the step time-out, in slices.
    auto waitFor = [&](short events) {
        // The deadline is new for each call: an Expect whose bytes arrive in pieces gets the full
        // time-out for each piece.
        const auto deadline = std::chrono::steady_clock::now() + settings_.stepTimeout;
        while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p { fd, events, 0 };
            if (::poll(&p, 1, kSliceMs) > 0)
                return true;
        }
        return false;
    };
    // Reads one chunk; false on time-out, close or error.
    auto readSome = [&](bool untilClosed) {
        char buffer[16384];
        // Reads first and polls afterwards: OpenSSL may hold decrypted bytes that poll on the
        // descriptor would not report.
        for (;;) {
            int n;
            short wait = POLLIN;
            if (ssl) {
                n = SSL_read(ssl.get(), buffer, sizeof buffer);
                if (n <= 0) {
                    const int error = SSL_get_error(ssl.get(), n);
                    // A TLS read may have to write first; polling for input would then wait for
                    // the wrong event.
                    if (error == SSL_ERROR_WANT_WRITE)
                        wait = POLLOUT;
                    else if (error != SSL_ERROR_WANT_READ)
                        return false;
                }
            } else {
                n = static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return false;
            }
            if (n > 0) {
                std::lock_guard lock(mutex_);
                (ssl ? decrypted_ : clear_).append(buffer, static_cast<std::size_t>(n));
                unread.append(buffer, static_cast<std::size_t>(n));
                return true;
            }
            // Hold waits without a deadline, until the client leaves or the peer is stopped.
            if (untilClosed) {
                pollfd p { fd, wait, 0 };
                if (stopping_)
                    return false;
                ::poll(&p, 1, kSliceMs);
            } else if (!waitFor(wait)) {
                return false;
            }
        }
    };
    auto writeAll = [&](std::string_view bytes) {
        while (!bytes.empty()) {
            short wait = POLLOUT;
            if (ssl) {
                // After a WANT result OpenSSL expects the same bytes again, and `bytes` shrinks
                // only on success, so the next round repeats the call unchanged.
                const int n = SSL_write(ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
                if (n > 0) {
                    bytes.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                const int error = SSL_get_error(ssl.get(), n);
                if (error == SSL_ERROR_WANT_READ)
                    wait = POLLIN;
                else if (error != SSL_ERROR_WANT_WRITE)
                    return false;
            } else {
                const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n > 0) {
                    bytes.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return false;
            }
            if (!waitFor(wait))
                return false;
        }
        return true;
    };
    auto handshake = [&]() {
        ctx.reset(SSL_CTX_new(TLS_server_method()));
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx.get(), settings_.certFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(ctx.get(), settings_.keyFile.c_str(), SSL_FILETYPE_PEM)
                != 1)
            return false;
        ssl.reset(SSL_new(ctx.get()));
        SSL_set_fd(ssl.get(), fd);
        // Bytes the client sent in the clear before the switch stay in `unread`, unused by TLS.
        unread.clear();
        for (;;) {
            const int ok = SSL_accept(ssl.get());
            if (ok == 1) {
                handshakeOk_ = true;
                return true;
            }
            const int error = SSL_get_error(ssl.get(), ok);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return false;
            if (!waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT))
                return false;
        }
    };

    if (settings_.tlsFromStart && !handshake()) {
        finish("the TLS handshake failed");
        return;
    }
    for (const ScriptStep& step : settings_.script) {
        if (stopping_) {
            finish("stopped");
            return;
        }
        switch (step.kind) {
        case ScriptStep::Kind::Expect: {
            std::size_t at;
            while ((at = unread.find(step.bytes)) == std::string::npos)
                if (!readSome(false)) {
                    finish("never received: " + step.bytes);
                    return;
                }
            // The tag is the first word of the line the marker starts on. With "a7 LOGIN x" and
            // marker "LOGIN", at is 3, no newline precedes it, from is 0 and the tag is "a7".
            // After the erase " x" stays in the buffer, and its newline marks where the next
            // command begins.
            const std::size_t lineStart = unread.rfind('\n', at);
            const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
            tag = unread.substr(from, unread.find(' ', from) - from);
            unread.erase(0, at + step.bytes.size());
            break;
        }
        case ScriptStep::Kind::Send: {
            std::string bytes = step.bytes;
            replaceAll(bytes, "{tag}", tag);
            if (!writeAll(bytes)) {
                finish("cannot send: " + step.bytes);
                return;
            }
            break;
        }
        // The handshake empties the buffer, so a later Expect cannot match text sent in the clear.
        case ScriptStep::Kind::StartTls:
            if (!handshake()) {
                finish("the TLS handshake failed");
                return;
            }
            break;
        case ScriptStep::Kind::Close:
            // Counted here because this case returns before the common count below, and ahead of
            // finish() so that a woken waiter sees the full number.
            ++stepsDone_;
            finish({});
            return;
        case ScriptStep::Kind::Hold:
            while (readSome(true)) { }
            break;
        }
        ++stepsDone_;
    }
    finish({});
    // After the script the connection stays open until the client leaves or the peer stops,
    // so a client reading on sees no early close; what it sends is still recorded.
    while (readSome(true)) { }
}

}  // namespace testsupport
