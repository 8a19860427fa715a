// Helpers of the stream tests: a delegate that records every event on the main queue, waits
// that pump the main run loop while real I/O happens, and streams set up for the test Prosody.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/xmpp/Stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xmpptest {

struct Recorder : xmpp::StreamDelegate {
    int connects = 0;
    int timeouts = 0;
    int authentications = 0;
    std::vector<xmpp::XmlElement> authFailures;
    std::vector<xmpp::XmlElement> iqs;
    std::vector<xmpp::XmlElement> messages;
    std::vector<xmpp::XmlElement> presences;
    std::vector<xmpp::XmlElement> streamErrors;
    std::vector<xmpp::XmlElement> sent;
    std::vector<std::pair<xmpp::XmlElement, foundation::Error>> failedSends;
    std::vector<std::optional<foundation::Error>> disconnects;
    // Claims IQs when set and true.
    std::function<bool(const xmpp::XmlElement&)> claimIQ;
    // Authenticates with this password on every connect when set (reconnect tests).
    std::optional<std::string> passwordOnConnect;

    void streamDidConnect(xmpp::Stream& s) override
    {
        ++connects;
        if (passwordOnConnect)
            (void)s.authenticate(*passwordOnConnect);
    }
    void streamConnectDidTimeout(xmpp::Stream&) override { ++timeouts; }
    void streamDidAuthenticate(xmpp::Stream&) override { ++authentications; }
    void streamDidNotAuthenticate(xmpp::Stream&, const xmpp::XmlElement& f) override
    {
        authFailures.push_back(f);
    }
    bool streamDidReceiveIQ(xmpp::Stream&, const xmpp::XmlElement& iq) override
    {
        iqs.push_back(iq);
        return claimIQ && claimIQ(iq);
    }
    void streamDidReceiveMessage(xmpp::Stream&, const xmpp::XmlElement& m) override
    {
        messages.push_back(m);
    }
    void streamDidReceivePresence(xmpp::Stream&, const xmpp::XmlElement& p) override
    {
        presences.push_back(p);
    }
    void streamDidReceiveError(xmpp::Stream&, const xmpp::XmlElement& e) override
    {
        streamErrors.push_back(e);
    }
    void streamDidSend(xmpp::Stream&, const xmpp::XmlElement& e) override { sent.push_back(e); }
    void streamDidFailToSend(
        xmpp::Stream&, const xmpp::XmlElement& e, const foundation::Error& error) override
    {
        failedSends.emplace_back(e, error);
    }
    void streamDidDisconnect(xmpp::Stream&, const std::optional<foundation::Error>& e) override
    {
        disconnects.push_back(e);
    }

    // The first received IQ with this id, or nullptr.
    [[nodiscard]] const xmpp::XmlElement* iqWithId(const std::string& id) const
    {
        for (const auto& iq : iqs) {
            if (iq.attribute("id") == id)
                return &iq;
        }
        return nullptr;
    }
};

// Pumps the main run loop until `done` or `seconds` of real time (real I/O only).
inline bool waitUntil(const std::function<bool()>& done, double seconds = 20)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

struct Client {
    std::shared_ptr<xmpp::Stream> stream;
    std::shared_ptr<Recorder> recorder;
};

// A stream for `user`/`resource` at the test Prosody (or `port` when given), trusting the test
// CA, with a Recorder on the main queue. Not connected yet.
Client makeClient(const std::shared_ptr<foundation::Clock>& clock, const std::string& user,
    const std::string& resource = "test", std::uint16_t port = 0);
// Connects and authenticates with the test password; false when either step did not finish.
[[nodiscard]] bool logIn(Client& client, const std::string& password = "");
// Connects `client` (made with a RawPeer's port) in plaintext; false when the stream did not
// open.
[[nodiscard]] bool connectToPeer(Client& client);
// Pings the server through the authenticated `client`, waits for the answer and drains the main
// queue: every event the stream had for the recorder before the answer has been counted. False
// when no answer came.
[[nodiscard]] bool roundTrip(Client& client);

// Holds a serial queue after the tasks already on it until release() (or destruction), so that
// events posted to the queue meanwhile wait behind it. Gives up after 30 real seconds, so a
// failing test cannot hang the queue for ever.
class QueueGate {
public:
    explicit QueueGate(const std::shared_ptr<foundation::DispatchQueue>& queue)
        : open_(std::make_shared<foundation::DispatchSemaphore>(0))
    {
        queue->async([open = open_] { open->wait(30); });
    }
    ~QueueGate() { release(); }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;

    void release()
    {
        if (!released_)
            open_->signal();
        released_ = true;
    }

private:
    std::shared_ptr<foundation::DispatchSemaphore> open_;
    bool released_ = false;
};
// Fails the test when the shared Prosody is missing.
[[nodiscard]] bool requireProsody();

}  // namespace xmpptest
