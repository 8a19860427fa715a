// A TCP proxy on 127.0.0.1 that tests put between a client and a server to inject faults:
// pass bytes on, cut every connection with a reset, black-hole (keep connections open but
// forward nothing and send no FIN), delay every chunk, trickle in small pieces, or forward one
// byte per write.
// Thread-safe; one worker thread does all socket work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace faultproxy {

enum class Mode {
    Pass,
    BlackHole,  // read and drop both ways; no FIN, no RST
    SplitBytes,  // forward each byte in its own write
};

// Which way bytes travel through the proxy.
enum class Direction {
    ToServer,  // client to server
    ToClient,  // server to client
};

class FaultProxy {
public:
    FaultProxy(std::string targetHost, std::uint16_t targetPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port). False when it cannot.
    [[nodiscard]] bool start(std::uint16_t port = 0);
    void stop();
    [[nodiscard]] std::uint16_t port() const { return port_; }

    void setMode(Mode mode);
    // Real seconds every chunk waits before it is forwarded (0: none).
    void setDelay(double seconds);
    // Forwards what arrives in pieces of at most `bytes`, each waiting the delay after the one
    // before it, so a large answer trickles (0, the default: each read as one chunk).
    void setChunkBytes(std::size_t bytes);
    // Resets (RST) every open connection now; returns once they are reset, so a connection
    // made afterwards is not.
    void cutAll();
    // New connections are reset at once while on.
    void setRejectNew(bool reject);
    // Arms a one-shot cut: once `bytes` more bytes have been forwarded in `direction` (over
    // every connection, counted from this call), the connection that carried the last of them
    // is reset on both sides, with exactly those bytes delivered and nothing after them; 0 cuts
    // the next connection that has a byte to forward that way, forwarding none. Connections
    // after the cut pass. Replaces a cut still armed.
    void cutAfterBytes(Direction direction, std::uint64_t bytes);
    // Disarms a cut that has not happened yet.
    void cancelCutAfterBytes();
    // Cuts made by cutAfterBytes() so far.
    [[nodiscard]] std::uint64_t byteCutsDone() const;
    // Arms a one-shot hold: once `bytes` more bytes have been forwarded in `direction` (counted
    // from this call), the connection that carried the last of them forwards nothing more that
    // way, keeping what arrives, until releaseHold(); the other direction and other
    // connections pass. Replaces a hold still armed or holding.
    void holdAfterBytes(Direction direction, std::uint64_t bytes);
    // Forwards what a hold kept, and disarms a hold not reached yet. A connection whose server
    // ended while held stays open until then, and ends after those bytes.
    void releaseHold();
    // True while a hold keeps bytes back.
    [[nodiscard]] bool isHolding() const;

    [[nodiscard]] std::size_t connectionCount() const;
    [[nodiscard]] std::size_t acceptedCount() const;
    [[nodiscard]] std::uint64_t bytesForwarded() const;
    [[nodiscard]] std::uint64_t bytesForwarded(Direction direction) const;

private:
    struct State;
    void run();

    std::string targetHost_;
    std::uint16_t targetPort_;
    std::uint16_t port_ = 0;
    std::unique_ptr<State> state_;
};

}  // namespace faultproxy
