// The raw peer's thread: one accepted connection, poll() on it and on a wake pipe, so the test's
// sends go out at once and a failed test never leaves the thread hanging.
#include "tests/platform/xmpp/RawPeer.h"

#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace xmpptest {
namespace {

// One thread accepts a single client and then loops: it reads, answers the stream header, sends
// queued text and reacts to the closing tag. The test's thread never touches the connection;
// send() and answerClose() leave their request under mutex_ and write to the wake pipe, and the
// loop picks it up. Results travel back through received_ and the atomics. The destructor sets
// stopping_, wakes and joins the thread, and only then closes the shared descriptors.
constexpr const char* kOpening
    = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
      "xmlns:stream='http://etherx.jabber.org/streams' from='orbalt.test' id='raw1' "
      "version='1.0'><stream:features/>";
constexpr const char* kClosingTag = "</stream:stream>";

}  // namespace

RawPeer::RawPeer(OnClose onClose)
    : onClose_(onClose)
{
    listener_ = testsupport::listenOnLoopback(&port_, 4);
    // Both ends are non-blocking, so the draining read in run() ends once the pipe is empty and
    // wake() cannot block on a full one. If the pipe fails, poll() ignores the -1 and its 100 ms
    // time-out still keeps the loop going.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
}

RawPeer::~RawPeer()
{
    stopping_ = true;
    wake();
    thread_.join();
    for (int fd : { listener_, wake_[0], wake_[1] }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void RawPeer::wake()
{
    if (wake_[1] >= 0) {
        const char byte = 1;
        // The result can be ignored: a full pipe already holds a wake-up.
        [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    }
}

void RawPeer::send(std::string bytes)
{
    {
        std::lock_guard lock(mutex_);
        outgoing_ += bytes;
    }
    wake();
}

void RawPeer::answerClose()
{
    {
        std::lock_guard lock(mutex_);
        answerNow_ = true;
    }
    wake();
}

std::string RawPeer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void RawPeer::run()
{
    pollfd accepting[2] = { { listener_, POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
    while (!stopping_ && ::poll(accepting, 2, 100) <= 0) { }
    if (stopping_ || !(accepting[0].revents & POLLIN))
        return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A private copy of the input that this thread can search without the lock.
    std::string seen;
    bool opened = false;
    bool answered = false;
    bool hungUp = false;
    char buffer[4096];
    while (!stopping_) {
        // A socket at its end stays readable, so asking for POLLIN again would make poll() return
        // at once on every pass.
        pollfd fds[2]
            = { { fd, static_cast<short>(sawEnd_ ? 0 : POLLIN), 0 }, { wake_[0], POLLIN, 0 } };
        if (::poll(fds, 2, 100) < 0)
            break;
        if (fds[1].revents & POLLIN) {
            // Drained before the shared requests are read below, so a request made after that read
            // leaves a fresh byte and causes another pass.
            while (::read(wake_[0], buffer, sizeof buffer) > 0) { }
        }
        if (!sawEnd_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                endedBeforeAnswer_ = endedBeforeAnswer_ || !answered;
                sawEnd_ = true;
            } else {
                std::lock_guard lock(mutex_);
                received_.append(buffer, static_cast<std::size_t>(n));
                seen.append(buffer, static_cast<std::size_t>(n));
            }
        }
        // Our header answers the client's as soon as that is complete.
        if (!opened && seen.find("<stream:stream") != std::string::npos
            && seen.find('>', seen.find("<stream:stream")) != std::string::npos) {
            opened = testsupport::sendAll(fd, kOpening);
        }
        // Searching all input so far finds a tag split over two reads, such as "</stream:"
        // followed by "stream>".
        if (!sawClosingTag_ && seen.find(kClosingTag) != std::string::npos)
            sawClosingTag_ = true;
        std::string out;
        bool answerNow = false;
        {
            std::lock_guard lock(mutex_);
            // Text queued before the header went out stays queued. The swap happens under the lock
            // and the sending outside it, so send() does not wait for the socket.
            if (opened)
                out = std::exchange(outgoing_, {});
            answerNow = answerNow_;
        }
        if (!out.empty() && !hungUp)
            testsupport::sendAll(fd, out);
        if (!sawClosingTag_ || answered || hungUp)
            continue;
        if (onClose_ == OnClose::Answer || (onClose_ == OnClose::Hold && answerNow)) {
            // A FIN that is already here, unread, came before the answer as well.
            char next;
            // A peek returns 0 only at the end of the stream; with nothing to read yet it returns
            // -1.
            if (!sawEnd_ && ::recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                endedBeforeAnswer_ = true;
            answered = testsupport::sendAll(fd, kClosingTag);
        } else if (onClose_ == OnClose::HangUp) {
            ::shutdown(fd, SHUT_WR);
            // Stops a second shutdown and any later sending, while the loop goes on reading from
            // the client.
            hungUp = true;
        }
    }
    ::close(fd);
}

}  // namespace xmpptest
