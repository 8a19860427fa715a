// Plain TCP sockets on 127.0.0.1 for tests that play a peer, a relay or a hostile client by
// hand. Descriptors are close-on-exec; the caller closes them.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// 127.0.0.1:`port` as a socket address.
[[nodiscard]] sockaddr_in loopbackAddress(std::uint16_t port);

// A listening socket on a port the system picks, written to `port`; -1 on failure.
// `flags` are added to the socket type (SOCK_NONBLOCK, say).
[[nodiscard]] int listenOnLoopback(std::uint16_t* port, int backlog = 16, int flags = 0);

// A socket connected to 127.0.0.1:`port`; -1 when the connection is refused or fails.
[[nodiscard]] int connectToLoopback(std::uint16_t port);

// Writes all of `bytes` (retrying short writes and EINTR) without raising SIGPIPE; false when
// the peer is gone or the socket fails.
bool sendAll(int fd, std::string_view bytes);

// A free TCP port on 127.0.0.1 (bound and released), for servers started in another process.
[[nodiscard]] std::uint16_t freePort();
// `count` different free ports, each held until all are chosen. They lie outside the kernel's
// range for the local ports of outgoing connections (ephemeralPortRange), so a server stopped
// and started again finds its ports free. Empty on failure.
[[nodiscard]] std::vector<std::uint16_t> freePorts(std::size_t count);
// The kernel's range for the local ports of outgoing connections, both ends included.
[[nodiscard]] std::pair<int, int> ephemeralPortRange();
// Polls 127.0.0.1:`port` until it accepts, for at most `seconds` real seconds.
[[nodiscard]] bool waitForPort(std::uint16_t port, double seconds);

// What one connection attempt to 127.0.0.1:`port` found within `seconds`. A listener whose
// queue of unaccepted connections is full drops the handshake, and a blocking connect would
// wait minutes for the kernel to give up: that is NoAnswer here, and the port is still held.
enum class PortProbe { Refused, Accepted, NoAnswer };
[[nodiscard]] PortProbe probePort(std::uint16_t port, double seconds);

}  // namespace testsupport
