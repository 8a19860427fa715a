// One client connection of the IM stand-in server: stream negotiation (STARTTLS, SASL PLAIN,
// resource binding) and the socket. It runs on a thread of its own, which alone touches the
// socket and the TLS object; other threads hand it stanzas through send(), which queues them
// and wakes the thread. A stream must authenticate within the login time-out, and a client that
// lets more than the queue bound pile up unread is cut off.
#pragma once

#include "testservers/common/Listener.h"
#include "testservers/im/internal/Xml.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

typedef struct ssl_st SSL;

namespace imserver::internal {

class Hub;

class Session : public testservers::Listener::Connection,
                public std::enable_shared_from_this<Session> {
public:
    // Takes the non-blocking `fd` over; check isValid() before running it.
    Session(Hub& hub, int fd);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when the session's own descriptor could not be made.
    [[nodiscard]] bool isValid() const { return wakeFd_ >= 0; }

    // Overrides of testservers::Listener::Connection:
    // Thread body: serves the connection until it closes.
    void run() override;
    // Closes the socket from outside (server stop, queue overflow). Any thread.
    void shutdown() override;

    // Queues XML text for the client; `delayMs` holds it back that long. Any thread. Past the
    // queue bound the stream is cut off instead.
    void send(std::string xml, int delayMs = 0);
    // Sends a stream error with `condition` and closes the stream. Any thread.
    void closeWithError(const std::string& condition);

    [[nodiscard]] const std::string& node() const { return node_; }
    [[nodiscard]] const std::string& resource() const { return resource_; }
    [[nodiscard]] std::string fullJid() const;

    // Presence state, kept by the hub under its mutex.
    bool available = false;
    bool offlineDelivered = false;

private:
    struct Outgoing {
        std::chrono::steady_clock::time_point due;
        std::string xml;
        bool closeAfter = false;
    };

    void openStream(const Element& header);
    void onStanza(Element stanza);
    void handleAuth(const Element& auth);
    void handleBind(const Element& iq);
    void sendNow(const std::string& xml);
    // Ends the stream with `condition`, opening it first when the client's header has not
    // been answered yet, as a stream error needs a stream around it.
    void sendStreamError(const std::string& condition);
    bool writeAll(const std::string& data);
    bool startTls();
    void flushDue(bool& closeNow);
    int msUntilNextDue();
    [[nodiscard]] std::string streamHeader();

    Hub& hub_;
    int fd_;
    int wakeFd_;
    SSL* ssl_ = nullptr;
    StreamParser parser_;
    bool restart_ = false;  // reset the parser after this read (new stream expected)
    bool tlsPending_ = false;  // <proceed/> sent: handshake next
    bool authenticated_ = false;
    bool bound_ = false;
    bool closing_ = false;
    bool headerSent_ = false;  // this stream's header is answered
    std::chrono::steady_clock::time_point loginDeadline_;
    std::string node_;
    std::string resource_;
    std::mutex queueMutex_;
    std::deque<Outgoing> queue_;
    std::size_t queuedBytes_ = 0;
    bool closed_ = false;
};

}  // namespace imserver::internal
