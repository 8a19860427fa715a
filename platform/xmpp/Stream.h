// One client-to-server XMPP stream: TCP to an explicit host and port, STARTTLS with certificate
// and host-name checks, SASL through cyrus-sasl, resource binding, then stanzas both ways.
// The socket, TLS and the parser run on the stream's own serial queue; every public call is
// thread-safe and returns at once. Delegates are multicast, each called on the queue it
// registered with. Make streams with create(): tasks in flight keep the stream alive.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/MulticastDelegate.h"
#include "platform/xmpp/XmlElement.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace xmpp {

inline constexpr const char* kStreamErrorDomain = "XMPPStreamErrorDomain";

enum class StreamError : int {
    InvalidState = 1,  // connect while connecting, authenticate before connect, …
    InvalidAddress,  // no host, or a stanza's address that does not prepare
    ConnectFailed,  // TCP refused or unreachable
    ConnectTimeout,  // the stream was not open within the connect time-out
    TlsNotOffered,  // the server offered no STARTTLS
    TlsFailed,  // handshake, certificate or host-name check failed
    TlsInjection,  // bytes followed <proceed/> in the clear
    PlaintextRefused,  // credentials would go over an unencrypted stream
    NoMechanism,  // no SASL mechanism both sides know
    SocketClosed,  // the peer closed or reset the connection
    ParseFailed,  // malformed or hostile XML
    StreamErrorReceived,  // the server sent a stream error; retry hint Never for conflict,
                          // not-authorized and other conditions another attempt cannot cure
    BindFailed,
    NotConnected,  // send while not connected
    ServerProofInvalid,  // the server's SASL proof was wrong: it does not know the password
};

class Stream;

// Groups of stream events a delegate may decline when it registers: stanza traffic reaches
// every delegate on its own queue, so one that has no use for it should not be woken for it.
namespace StreamEvents {
inline constexpr unsigned kMessages = 1u << 0;  // streamDidReceiveMessage
inline constexpr unsigned kSends = 1u << 1;  // streamDidSend, streamDidFailToSend
inline constexpr unsigned kAll = ~0u;  // the rest always arrive
}  // namespace StreamEvents

// Events of a stream. Every method has a default that does nothing; IQs are unclaimed by
// default.
class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    // The stream is open (TLS done) and ready to authenticate.
    virtual void streamDidConnect(Stream&) { }
    virtual void streamConnectDidTimeout(Stream&) { }
    virtual void streamDidAuthenticate(Stream&) { }
    // `failure` is the server's <failure/> element (or one we made when SASL failed locally).
    virtual void streamDidNotAuthenticate(Stream&, const XmlElement& failure) { }
    // True claims the IQ. A get or set that no delegate claims gets service-unavailable.
    virtual bool streamDidReceiveIQ(Stream&, const XmlElement& iq) { return false; }
    virtual void streamDidReceiveMessage(Stream&, const XmlElement&) { }
    virtual void streamDidReceivePresence(Stream&, const XmlElement&) { }
    // The server's <stream:error/> element.
    virtual void streamDidReceiveError(Stream&, const XmlElement& error) { }
    virtual void streamDidSend(Stream&, const XmlElement&) { }
    virtual void streamDidFailToSend(Stream&, const XmlElement&, const foundation::Error&) { }
    // `error` is empty after a plain disconnect(), the caller's error after
    // disconnectWithError(), otherwise an error of kStreamErrorDomain.
    virtual void streamDidDisconnect(Stream&, const std::optional<foundation::Error>& error) { }
};

struct StreamSettings {
    std::string hostName;
    std::uint16_t hostPort = 5222;
    // A PEM file of CAs to trust instead of the system store (tests).
    std::string trustedCAFile;
    // Tests only: go on without TLS when the server offers none, and allow credentials then.
    bool allowPlaintext = false;
};

class Stream : public std::enable_shared_from_this<Stream> {
public:
    // How long disconnect() waits for the server's closing tag before it closes the connection
    // anyway: a round trip on a slow mobile link, short enough that signing out never hangs.
    static constexpr double kCloseTimeoutSeconds = 2.0;

    [[nodiscard]] static std::shared_ptr<Stream> create(
        std::shared_ptr<foundation::Clock> clock = foundation::Clock::shared());
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Settings ----
    void setHostName(std::string host);
    void setHostPort(std::uint16_t port);
    void setTrustedCAFile(std::string path);
    void setAllowPlaintext(bool allow);
    [[nodiscard]] StreamSettings settings() const;
    // The own address; the stream header goes to its domain and binding asks for its resource.
    // After binding it is the address the server bound.
    void setMyJid(Jid jid);
    [[nodiscard]] std::optional<Jid> myJid() const;

    // Delegates ----
    // `events`: the StreamEvents groups the delegate takes; the others never reach it.
    void addDelegate(const std::shared_ptr<StreamDelegate>& delegate,
        std::shared_ptr<foundation::DispatchQueue> queue, unsigned events = StreamEvents::kAll);
    void removeDelegate(const StreamDelegate* delegate);

    // Connection ----
    // Starts connecting. Fails at once (InvalidState, InvalidAddress) when already connecting
    // or connected, while still closing, or without host or own address. When the stream is not
    // open within `timeoutSeconds` (on the Clock) it reports streamConnectDidTimeout and
    // disconnects with ConnectTimeout.
    [[nodiscard]] foundation::Status connect(double timeoutSeconds);
    // Starts SASL with `password`. Fails at once unless the stream is connected and not yet
    // authenticating or authenticated. The password is kept only until SASL ends.
    [[nodiscard]] foundation::Status authenticate(std::string password);
    // Closes the stream: on an open stream sends the closing tag, then goes on reading (and
    // sends nothing more) until the server's closing tag or the end of the connection, for at
    // most kCloseTimeoutSeconds on the Clock; then closes the connection. Delegates get
    // streamDidDisconnect once, at the end, without an error. A second call while closing
    // does nothing.
    void disconnect();
    // As disconnect(); delegates get streamDidDisconnect with `error`.
    void disconnectWithError(foundation::Error error);
    // Sends `element` (a stanza). Reports streamDidSend or streamDidFailToSend.
    void send(XmlElement element);

    // State ----
    // While disconnect() waits for the server's closing tag the stream is neither connected
    // nor disconnected.
    [[nodiscard]] bool isDisconnected() const { return state_.load() == State::Disconnected; }
    [[nodiscard]] bool isConnecting() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool isAuthenticating() const { return state_.load() == State::Authenticating; }
    [[nodiscard]] bool isAuthenticated() const { return state_.load() == State::Authenticated; }
    [[nodiscard]] bool isSecure() const { return secure_.load(); }
    // Streams of the process between connect() and authenticated or ended: waits on the
    // virtual clock hold it while a peer on a busy machine has yet to answer.
    [[nodiscard]] static std::size_t openingCount();
    // Connections of the process whose reading thread has not left yet (a closing stream's
    // among them, until the server's closing tag, the end of the connection or its time-out).
    [[nodiscard]] static std::size_t connectionCount();
    // Cuts every connection of the process at once (the end of a run, once the closes had
    // their time): each reading thread leaves; the streams hear nothing more.
    static void cutAllConnections();
    // The server's stream header of the current (last) stream; its `from` is the domain.
    [[nodiscard]] std::optional<XmlElement> rootElement() const;
    // A fresh stanza id, unique in the process.
    [[nodiscard]] std::string generateId() const;
    // The queue the stream works on (modules use it for ordering, never for blocking work).
    [[nodiscard]] const std::shared_ptr<foundation::DispatchQueue>& queue() const { return queue_; }
    [[nodiscard]] const std::shared_ptr<foundation::Clock>& clock() const { return clock_; }

private:
    enum class State {
        Disconnected,
        Connecting,  // TCP, stream header, STARTTLS, TLS
        Connected,  // open and ready to authenticate
        Authenticating,  // SASL, restart, binding
        Authenticated,
        Disconnecting,  // our closing tag is sent; waiting for the server's
    };

    explicit Stream(std::shared_ptr<foundation::Clock> clock);
    struct Session;
    friend struct Session;
    // Sends the closing tag and waits for the server's, or ends at once when the stream is not
    // open yet. `outcome` is what delegates are told at the end. Queue only.
    void close(std::optional<foundation::Error> outcome);
    // Ends the current connection and reports it once. Queue only.
    void finish(std::optional<foundation::Error> error);
    // Every change of state_ after connect() goes through here, so openingCount() holds.
    void setState(State next);
    friend class StreamTestApi;

    std::shared_ptr<foundation::Clock> clock_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    MulticastDelegate<StreamDelegate> delegates_;
    std::atomic<State> state_ { State::Disconnected };
    std::atomic<bool> secure_ { false };
    mutable std::mutex mutex_;  // guards settings_, myJid_, root_
    StreamSettings settings_;
    std::optional<Jid> myJid_;
    std::optional<XmlElement> root_;
    // Queue-only state of the current connection; null when disconnected.
    std::unique_ptr<Session> session_;
    std::uint64_t generation_ = 0;
};

}  // namespace xmpp
