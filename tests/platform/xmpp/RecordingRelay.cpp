// The relay's thread: blocking sockets under poll() with a short time-out, so the destructor
// is heard within 100 ms. An end on one side is passed on as a FIN to the other.
#include "tests/platform/xmpp/RecordingRelay.h"

#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xmpptest {
// The relay's thread accepts one client, connects to the given server port and copies bytes both
// ways until both sides have ended, poll() fails or the destructor stops it. Each read that
// returns data adds one event and each side's end adds one, so events() shows the order in which
// the relay saw them. The list is shared under mutex_. The listener opens before the thread
// starts, so port() can be used once the constructor returns, and it closes only after the join.
RecordingRelay::RecordingRelay(std::uint16_t serverPort)
    : serverPort_(serverPort)
{
    listener_ = testsupport::listenOnLoopback(&port_, 4);
    thread_ = std::thread([this] { run(); });
}

RecordingRelay::~RecordingRelay()
{
    stopping_ = true;
    thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::vector<RecordingRelay::Event> RecordingRelay::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

void RecordingRelay::record(Event event)
{
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

void RecordingRelay::run()
{
    pollfd accepting { listener_, POLLIN, 0 };
    while (!stopping_ && ::poll(&accepting, 1, 100) <= 0) { }
    if (stopping_)
        return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(serverPort_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // When the server cannot be reached, the client is closed and no event is recorded.
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    struct Side {
        int from;
        int to;
        Event data;
        Event end;
        bool ended = false;
    };
    Side sides[2] = { { client, server, Event::ClientData, Event::ClientEnd },
        { server, client, Event::ServerData, Event::ServerEnd } };
    char buffer[16384];
    // One ended side does not stop the loop, since the other direction may still carry data.
    while (!stopping_ && !(sides[0].ended && sides[1].ended)) {
        pollfd fds[2] = { { client, static_cast<short>(sides[0].ended ? 0 : POLLIN), 0 },
            { server, static_cast<short>(sides[1].ended ? 0 : POLLIN), 0 } };
        if (::poll(fds, 2, 100) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            Side& side = sides[i];
            if (side.ended || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // An event stands for one read, not one message: 20000 bytes sent in one go give at
            // least two.
            const ssize_t n = ::recv(side.from, buffer, sizeof buffer, 0);
            if (n > 0) {
                // Recorded before it is passed on, so an answer cannot be recorded first.
                record(side.data);
                testsupport::sendAll(
                    side.to, std::string_view(buffer, static_cast<std::size_t>(n)));
                continue;
            }
            // Recorded before the FIN is passed on, so an end that the other side makes in reply
            // comes later in the list.
            record(side.end);
            side.ended = true;
            ::shutdown(side.to, SHUT_WR);
        }
    }
    ::close(client);
    ::close(server);
}

}  // namespace xmpptest
