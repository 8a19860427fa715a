// A deliberately small XMPP client for the IM stand-in server's self-tests: raw XML text out,
// parsed elements in (expat in namespace mode, its own code), STARTTLS verified against the test
// CA. It shares nothing with the server's XML code or with the app's XMPP stack, so that a
// fault on one side cannot hide the same fault on the other.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct XmlNode {
    std::string name;  // local name
    std::string ns;
    std::map<std::string, std::string> attrs;
    std::string text;
    std::vector<XmlNode> children;

    [[nodiscard]] std::string attr(const std::string& key) const;
    [[nodiscard]] bool has(const std::string& key) const { return attrs.count(key) > 0; }
    // First child by name (and namespace when given); nullptr when missing.
    [[nodiscard]] const XmlNode* child(const std::string& name, const std::string& ns = {}) const;
    // Follows a path of child names separated by "/": "query/x/field".
    [[nodiscard]] const XmlNode* at(const std::string& path) const;
    [[nodiscard]] std::vector<const XmlNode*> all(const std::string& name) const;
};

// Parses one element; nothing when malformed.
[[nodiscard]] std::optional<XmlNode> parseXml(const std::string& text);

class RawXmppClient {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait { 3000 };

    explicit RawXmppClient(std::string caFile, std::string tlsHost = "orbalt.test");
    ~RawXmppClient();
    RawXmppClient(const RawXmppClient&) = delete;
    RawXmppClient& operator=(const RawXmppClient&) = delete;

    // A `receiveBuffer` other than 0 shrinks the socket's receive buffer, so that a client
    // that stops reading stops taking bytes soon.
    [[nodiscard]] bool connect(std::uint16_t port, int receiveBuffer = 0);
    void close();
    void send(const std::string& xml);

    // Sends a stream header with `to` (omitted when empty) and reads the answer's header and
    // features. The parser starts over, as a new stream needs.
    [[nodiscard]] std::optional<XmlNode> openStream(const std::string& to);
    [[nodiscard]] const XmlNode& header() const { return header_; }
    [[nodiscard]] bool startTls();
    // SASL PLAIN; the answer element (success or failure).
    [[nodiscard]] std::optional<XmlNode> authenticate(
        const std::string& node, const std::string& password);
    // The whole login up to a bound "Smack" resource and the session; false on any refusal.
    [[nodiscard]] bool login(
        const std::string& node, const std::string& password, const std::string& firstTo = "");
    // Sends initial presence.
    void presence();

    // Next stanza (from the backlog first).
    [[nodiscard]] std::optional<XmlNode> next(std::chrono::milliseconds wait = kWait);
    // First stanza matching `match`; others stay in the backlog in order.
    [[nodiscard]] std::optional<XmlNode> waitFor(
        const std::function<bool(const XmlNode&)>& match, std::chrono::milliseconds wait = kWait);
    [[nodiscard]] std::optional<XmlNode> waitForId(
        const std::string& id, std::chrono::milliseconds wait = kWait);
    // Sends an IQ and waits for the answer with the given id (the request's when empty).
    [[nodiscard]] std::optional<XmlNode> request(
        const std::string& xml, const std::string& id, std::chrono::milliseconds wait = kWait);
    // Barrier on this stream: sends a ping IQ and reads until the server's answer to it, which
    // the server writes after everything it queued for this stream before (it handles a
    // stream's stanzas in order and writes each stream's queue in order). True once the answer
    // came; what came before it stays in the backlog. Stanzas another client's send makes the
    // server route here are covered only when that client completed its own round trip first.
    [[nodiscard]] bool roundTrip(std::chrono::milliseconds wait = kWait);
    // The same barrier, handing over what arrived before the answer (the backlog first), in
    // order; what came after it stays in the backlog. Nothing when no answer came in time.
    [[nodiscard]] std::optional<std::vector<XmlNode>> takeBeforeBarrier(
        std::chrono::milliseconds wait = kWait);
    // Reads until the server closes the stream; the stream error's condition ("" if none).
    [[nodiscard]] std::string waitForStreamError(std::chrono::milliseconds wait = kWait);

    [[nodiscard]] const std::string& jid() const { return jid_; }
    // Why the last login() failed: the step and what came instead of its answer.
    [[nodiscard]] const std::string& failure() const { return failure_; }
    [[nodiscard]] bool closedByServer() const { return closedByServer_; }

private:
    struct Parser;
    bool pump(Clock::time_point deadline);
    void resetParser();
    // Sends a ping and reads until its answer; the answer's index in the backlog, which it
    // leaves there.
    std::optional<std::size_t> pingAndWait(std::chrono::milliseconds wait);

    std::string caFile_;
    std::string tlsHost_;
    int fd_ = -1;
    void* ctx_ = nullptr;  // SSL_CTX
    void* ssl_ = nullptr;  // SSL
    std::unique_ptr<Parser> parser_;
    std::deque<XmlNode> backlog_;
    XmlNode header_;
    bool headerSeen_ = false;
    bool closedByServer_ = false;
    std::string jid_;
    std::string failure_;
    int counter_ = 0;
};

}  // namespace testsupport
