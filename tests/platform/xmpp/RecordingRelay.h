// A TCP relay on 127.0.0.1 for one client, to a server on a loopback port, that records in
// order every chunk it passed each way and the end of each side's connection. It cannot read
// TLS, but it shows who spoke and who hung up before whom.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace xmpptest {

class RecordingRelay {
public:
    enum class Event {
        ClientData,  // bytes from the client, passed on to the server
        ServerData,
        ClientEnd,  // the client's FIN or reset
        ServerEnd,
    };

    explicit RecordingRelay(std::uint16_t serverPort);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::vector<Event> events() const;

private:
    void run();
    void record(Event event);

    std::uint16_t serverPort_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace xmpptest
