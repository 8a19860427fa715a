// The stream's state machine. Workload: a few stanzas per second in the app, bursts of
// thousands in benchmarks. Call order: everything below `Session` runs on queue_ only; public
// calls check the atomic state and post. Each connection attempt has a generation number so
// that late socket events and timers of an earlier attempt are ignored. A disconnect closes
// our stream first and keeps reading until the server has closed its own, so that the server
// can finish what it was sending; whatever ends the session then reports the disconnect.
#include "platform/xmpp/Stream.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/TlsSession.h"
#include "platform/xmpp/Namespaces.h"
#include "platform/xmpp/internal/SaslClient.h"
#include "platform/xmpp/internal/SocketLink.h"
#include "platform/xmpp/internal/StanzaLog.h"
#include "platform/xmpp/internal/XmlStreamParser.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace xmpp {
namespace {

constexpr const char* kTag = "xmpp";

// Wraps a stream code in the shared Error type. The hint defaults to Never, so a failure that a
// new attempt could get past must pass Later or Now itself.
foundation::Error streamError(StreamError code, std::string message,
    foundation::RetryHint retry = foundation::RetryHint::Never)
{
    return { kStreamErrorDomain, static_cast<int>(code), std::move(message), retry };
}

// Answers with the request's own id, which is how the sender matches it. Without a "from" the
// reply carries no "to" either and so goes to our own server.
XmlElement makeError(const XmlElement& iq, const char* condition)
{
    XmlElement reply("iq");
    reply.setAttribute("type", "error");
    reply.setAttribute("id", iq.attribute("id"));
    if (iq.hasAttribute("from"))
        reply.setAttribute("to", iq.attribute("from"));
    XmlElement& error = reply.addChild(XmlElement("error"));
    error.setAttribute("type", "cancel");
    error.addChild(XmlElement(condition, ns::kStanzaErrors));
    return reply;
}

// The empty success reply, addressed by the same rule as makeError. Ping answers and roster
// acknowledgements use it.
XmlElement makeResult(const XmlElement& iq)
{
    XmlElement reply("iq");
    reply.setAttribute("type", "result");
    reply.setAttribute("id", iq.attribute("id"));
    if (iq.hasAttribute("from"))
        reply.setAttribute("to", iq.attribute("from"));
    return reply;
}

}  // namespace

// The state of one connection attempt, touched on queue_ only.
struct Stream::Session {
    // Finer than the public State. With TLS a connection goes Opening, AwaitingProceed,
    // Handshaking, Opening again, Ready, Sasl, AwaitingBindFeatures, Binding, perhaps
    // StartingSession, then Open. A failed login goes from Sasl back to Ready. Setting `closing`
    // leaves the phase as it was.
    enum class Phase {
        Opening,  // header sent, waiting for features
        AwaitingProceed,  // <starttls/> sent
        Handshaking,
        Ready,  // features in hand, waiting for authenticate()
        Sasl,
        AwaitingBindFeatures,
        Binding,
        StartingSession,
        Open,
    };

    Stream& stream;
    // Tasks and timers compare their captured copy with this before they touch the session.
    std::uint64_t generation;
    // Null until the connect task has started the socket, which writeRaw checks for.
    std::shared_ptr<internal::SocketLink> link;
    // Null means plaintext. Once set by startTls it stays for the rest of the connection, across
    // the later header restart.
    std::unique_ptr<foundation::TlsSession> tls;
    // Exists only while a login is running; handleSasl ignores SASL elements without it.
    std::unique_ptr<internal::SaslClient> sasl;
    internal::XmlStreamParser parser;
    Phase phase = Phase::Opening;
    // The latest features we acted on. Those kept at Ready supply the login mechanisms; those that
    // follow SASL success replace them and supply bind and session.
    XmlElement features;
    // Covers everything from the TCP connect to the features that make the stream Ready. Empty
    // once it has fired or been cancelled.
    std::optional<foundation::TimerID> connectTimer;
    // Our closing tag is out: nothing more is written, and the end reports closeOutcome.
    bool closing = false;
    // Empty for a plain disconnect(), or the error given to disconnectWithError().
    std::optional<foundation::Error> closeOutcome;
    std::optional<foundation::TimerID> closeTimer;
    // Set inside a parser callback and acted on by feedPlain once the parser has returned, because
    // startTls must not run within that callback.
    bool proceedSeen = false;
    // A stream error does not end the session by itself. It is remembered here, so that the close
    // that follows is reported with this cause.
    bool streamErrorSeen = false;
    std::string streamErrorCondition;
    // Like proceedSeen, a note from a parser callback to feedPlain, here after SASL success.
    bool restartPending = false;
    // Ids of our own two requests. A reply with the matching id in the matching phase is consumed
    // by the negotiation and not passed to delegates.
    std::string bindId;
    std::string sessionId;

    // The parser's handlers hold a bare `this`, so a session must stay at one address and outlive
    // any running callback. That is why it lives on the heap and why finish() delays its
    // destruction.
    Session(Stream& owner, std::uint64_t gen)
        : stream(owner)
        , generation(gen)
        , parser({ .streamOpened = [this](XmlElement&& root) { streamOpened(std::move(root)); },
              .elementParsed = [this](XmlElement&& e) { elementParsed(std::move(e)); },
              .streamClosed = [this] { streamClosed(); },
              .failed = [this](const std::string& why) { parseFailed(why); } })
    {
    }

    // Bytes ----
    void received(std::string&& bytes);
    void feedPlain(std::string_view bytes);
    bool writeRaw(std::string_view text);
    void sendHeader();

    // Parser events ----
    void streamOpened(XmlElement&& root);
    void elementParsed(XmlElement&& element);
    void streamClosed();
    void parseFailed(const std::string& why);

    // Negotiation ----
    void handleFeatures(const XmlElement& features);
    void startTls();
    void startSasl(std::string password);
    void handleSasl(const XmlElement& element);
    void restartStream();
    void bind();
    void handleBindReply(const XmlElement& iq);
    void finishAuthentication();

    // Stanzas ----
    void dispatchStanza(const XmlElement& stanza);
    void handleIQ(const XmlElement& iq);
    bool writeElement(const XmlElement& element);

    // Ends the session through finish(), after which stream.session_ is empty. Callers should
    // return at once, and code further up the stack has to check session_ before going on.
    void fail(StreamError code, std::string message,
        foundation::RetryHint retry = foundation::RetryHint::Never);
    void failAfterStreamError();
};

// Public API ----

std::shared_ptr<Stream> Stream::create(std::shared_ptr<foundation::Clock> clock)
{
    // The stream must be owned by a shared_ptr, since connect() and most other calls use
    // shared_from_this() to stay alive until their task has run.
    return std::shared_ptr<Stream>(new Stream(std::move(clock)));
}

// A null clock selects the shared one. The queue is serial, which is what lets Session do without
// a lock.
Stream::Stream(std::shared_ptr<foundation::Clock> clock)
    : clock_(clock ? std::move(clock) : foundation::Clock::shared())
    , queue_(foundation::DispatchQueue::createSerial("xmpp.stream"))
{
}

namespace {

// Number of streams in the process that are Connecting or Authenticating. It changes only when a
// stream enters or leaves that pair of states, so each place that changes state_ has to keep it in
// step.
std::atomic<std::size_t> gOpening { 0 };

// Connected lies between the two opening states and does not count: a stream going Connecting,
// Connected, Authenticating, Authenticated adds 1, 0, 1, 0 to the total.
bool opening(auto state)
{
    return state == decltype(state)::Connecting || state == decltype(state)::Authenticating;
}

}  // namespace

// Asks the socket layer, so the number covers the whole process and not one stream.
std::size_t Stream::connectionCount()
{
    return internal::SocketLink::readerCount();
}

// Acts below the streams: no closing tag is written and no stream's state is changed here.
void Stream::cutAllConnections()
{
    internal::SocketLink::closeAll();
}

std::size_t Stream::openingCount()
{
    return gOpening.load();
}

// The exchange yields the old state in the same step, so a crossing is counted once even when
// connect() or authenticate() changes the state on another thread. Authenticating to Disconnecting
// takes one off; Connected to Disconnecting changes nothing.
void Stream::setState(State next)
{
    const State previous = state_.exchange(next);
    if (opening(previous) && !opening(next))
        --gOpening;
    else if (!opening(previous) && opening(next))
        ++gOpening;
}

// Can run in the middle of an attempt, because socket events and timers hold the stream weakly.
// The opening count is therefore settled by hand, and delegates hear nothing.
Stream::~Stream()
{
    if (opening(state_.load()))
        --gOpening;
    // No task holds the stream any more, so the session may be touched here.
    if (session_) {
        if (session_->connectTimer)
            clock_->cancel(*session_->connectTimer);
        if (session_->closeTimer)
            clock_->cancel(*session_->closeTimer);
        if (session_->link)
            session_->link->close();
    }
}

// connect() copies the host and port for the socket when it is called, but startTls reads the name
// again later. Set it before connecting and leave it alone during the attempt.
void Stream::setHostName(std::string host)
{
    std::lock_guard lock(mutex_);
    settings_.hostName = std::move(host);
}

void Stream::setHostPort(std::uint16_t port)
{
    std::lock_guard lock(mutex_);
    settings_.hostPort = port;
}

void Stream::setTrustedCAFile(std::string path)
{
    std::lock_guard lock(mutex_);
    settings_.trustedCAFile = std::move(path);
}

// Read when the first features arrive and again before a login starts. It does not turn TLS off:
// STARTTLS is used whenever the server offers it.
void Stream::setAllowPlaintext(bool allow)
{
    std::lock_guard lock(mutex_);
    settings_.allowPlaintext = allow;
}

StreamSettings Stream::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

// Needed before connect(). Binding calls this too, with the address the server assigned, so the
// resource may differ afterwards from the one set by the caller.
void Stream::setMyJid(Jid jid)
{
    std::lock_guard lock(mutex_);
    myJid_ = std::move(jid);
}

std::optional<Jid> Stream::myJid() const
{
    std::lock_guard lock(mutex_);
    return myJid_;
}

// The server's latest stream header. Each restart replaces it, a disconnect leaves it in place,
// and the next connect clears it.
std::optional<XmlElement> Stream::rootElement() const
{
    std::lock_guard lock(mutex_);
    return root_;
}

void Stream::addDelegate(const std::shared_ptr<StreamDelegate>& delegate,
    std::shared_ptr<foundation::DispatchQueue> queue, unsigned events)
{
    delegates_.add(delegate, std::move(queue), events);
}

void Stream::removeDelegate(const StreamDelegate* delegate)
{
    delegates_.remove(delegate);
}

bool Stream::isConnecting() const
{
    return state_.load() == State::Connecting;
}

// True as soon as the stream can be logged in on, not only after login. Disconnecting counts as
// not connected. The state is loaded once so that the three comparisons see the same value.
bool Stream::isConnected() const
{
    const State s = state_.load();
    return s == State::Connected || s == State::Authenticating || s == State::Authenticated;
}

// Joins a per-process random salt and a counter: with salt 0x1a2b the third id is "00001a2b-3".
// The counter keeps ids distinct within the process, the salt tells runs apart.
std::string Stream::generateId() const
{
    static std::atomic<std::uint64_t> counter { 0 };
    // Initialised once, on the first call, and thread-safe as a function-local static.
    static const unsigned salt = [] {
        unsigned char bytes[4];
        FILE* f = std::fopen("/dev/urandom", "rb");
        unsigned value = 0;
        // A failed open or a short read leaves the salt at 0; the counter still keeps ids
        // distinct. The last byte is cast to unsigned because shifting it by 24 could reach the
        // sign bit of an int.
        if (f && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes)
            value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | unsigned(bytes[3]) << 24;
        if (f)
            std::fclose(f);
        return value;
    }();
    // Room for the longest id: 8 hex digits, a dash, 20 decimal digits and the terminator make 30.
    char buffer[32];
    std::snprintf(
        buffer, sizeof buffer, "%08x-%llu", salt, static_cast<unsigned long long>(++counter));
    return buffer;
}

// Success means only that the attempt has begun; its result reaches the delegates as
// streamDidConnect or streamDidDisconnect. The time-out covers name, socket, TLS and header
// together, up to usable features.
foundation::Status Stream::connect(double timeoutSeconds)
{
    StreamSettings s = settings();
    auto jid = myJid();
    if (s.hostName.empty() || !jid)
        return streamError(StreamError::InvalidAddress, "no host or own address");
    State expected = State::Disconnected;
    // The state changes on the caller's thread, before the task runs, so of two racing calls
    // exactly one wins and the other gets InvalidState.
    if (!state_.compare_exchange_strong(expected, State::Connecting))
        return streamError(StreamError::InvalidState, "already connecting or connected");
    // The compare-exchange bypasses setState, so the count is raised here.
    ++gOpening;

    auto self = shared_from_this();
    queue_->async([self, s, timeoutSeconds] {
        // From here on, events still queued for an earlier attempt no longer match.
        const std::uint64_t gen = ++self->generation_;
        self->session_ = std::make_unique<Session>(*self, gen);
        {
            std::lock_guard lock(self->mutex_);
            self->root_.reset();
        }
        // The link and the timer hold the stream weakly, so a pending attempt does not keep an
        // abandoned stream alive.
        std::weak_ptr<Stream> weak = self;
        // Carries a socket event over to queue_. The generation is compared when the task runs,
        // not when it is posted, since the session may end in between.
        auto post = [weak, gen](std::function<void(Session&)> fn) {
            auto stream = weak.lock();
            if (!stream)
                return;
            stream->queue_->async([stream, gen, fn = std::move(fn)] {
                if (stream->session_ && stream->session_->generation == gen)
                    fn(*stream->session_);
            });
        };
        internal::SocketLink::Events events;
        events.connected = [post] { post([](Session& s) { s.sendHeader(); }); };
        events.received = [post](std::string&& bytes) {
            post([bytes = std::move(bytes)](Session& s) mutable { s.received(std::move(bytes)); });
        };
        events.closed = [post](int error, bool whileConnecting) {
            // Picks the most telling cause. A failed connect may be retried later; after a stream
            // error that error is reported rather than the lost socket; any other loss may be
            // retried at once.
            post([error, whileConnecting](Session& s) {
                if (whileConnecting) {
                    s.fail(StreamError::ConnectFailed,
                        std::string("cannot connect: ") + std::strerror(error),
                        foundation::RetryHint::Later);
                    return;
                }
                if (s.streamErrorSeen) {
                    s.failAfterStreamError();
                    return;
                }
                s.fail(StreamError::SocketClosed,
                    error ? std::string("connection lost: ") + std::strerror(error)
                          : std::string("closed by the server"),
                    foundation::RetryHint::Now);
            });
        };
        self->session_->connectTimer = self->clock_->after(
            timeoutSeconds,
            [weak, gen] {
                auto stream = weak.lock();
                if (!stream || !stream->session_ || stream->session_->generation != gen)
                    return;
                // The timer has fired, so forget it; otherwise finish() would try to cancel it.
                stream->session_->connectTimer.reset();
                // Only an attempt still in Connecting can time out.
                if (stream->state_.load() != State::Connecting)
                    return;
                // Delegates are told of the time-out first, and then of the disconnect that fail()
                // reports.
                stream->delegates_.invoke(
                    [stream](StreamDelegate& d) { d.streamConnectDidTimeout(*stream); });
                stream->session_->fail(
                    StreamError::ConnectTimeout, "connect timed out", foundation::RetryHint::Later);
            },
            self->queue_);
        foundation::logInfo(kTag, "connecting to " + s.hostName + ":" + std::to_string(s.hostPort));
        // Started last, when session and timer are in place. Even an immediate event has to wait
        // for this task to end, so `link` is assigned before sendHeader needs it.
        self->session_->link = internal::SocketLink::start(s.hostName, s.hostPort, events);
    });
    return {};
}

// Allowed only in Connected. A refused login returns the stream to that state, so the caller can
// try another password on the same connection.
foundation::Status Stream::authenticate(std::string password)
{
    State expected = State::Connected;
    if (!state_.compare_exchange_strong(expected, State::Authenticating))
        return streamError(StreamError::InvalidState, "not connected, or already authenticating");
    // Counted by hand for the same reason as in connect().
    ++gOpening;
    auto self = shared_from_this();
    queue_->async([self, password = std::move(password)]() mutable {
        // The connection may have ended since the call. finish() has then already set the state
        // and told the delegates.
        if (self->session_)
            self->session_->startSasl(std::move(password));
    });
    return {};
}

void Stream::disconnect()
{
    auto self = shared_from_this();
    queue_->async([self] { self->close(std::nullopt); });
}

// As disconnect(), except that delegates receive this error as the reason.
void Stream::disconnectWithError(foundation::Error error)
{
    auto self = shared_from_this();
    queue_->async([self, error = std::move(error)] { self->close(error); });
}

// Returns nothing; the result goes to delegates registered for kSends, as streamDidSend or
// streamDidFailToSend with the element.
void Stream::send(XmlElement element)
{
    auto self = shared_from_this();
    queue_->async([self, element = std::move(element)]() mutable {
        // The outer lambda borrows from this task, while the inner one copies element and error,
        // because a delegate may be called on another queue after the task has ended.
        auto failToSend = [&](foundation::Error error) {
            self->delegates_.invoke(
                [self, element, error](
                    StreamDelegate& d) { d.streamDidFailToSend(*self, element, error); },
                StreamEvents::kSends);
        };
        const State s = self->state_.load();
        // Sending works before login and after it, but not during Authenticating, when only the
        // negotiation may write.
        if (!self->session_ || (s != State::Connected && s != State::Authenticated)) {
            failToSend(streamError(
                StreamError::NotConnected, "the stream is not open", foundation::RetryHint::Later));
            return;
        }
        // The address goes out in its parsed form, and the delegates see that form too. An address
        // that does not parse stops the send before anything is written.
        if (auto to = element.attributeIfPresent("to")) {
            auto jid = Jid::parse(*to);
            if (!jid) {
                failToSend(streamError(StreamError::InvalidAddress, "address does not prepare"));
                return;
            }
            element.setAttribute("to", jid->full());
        }
        if (!self->session_->writeElement(element)) {
            failToSend(
                streamError(StreamError::SocketClosed, "write failed", foundation::RetryHint::Now));
            return;
        }
        // Says that the link took the bytes, not that the server has received them.
        self->delegates_.invoke(
            [self, element](StreamDelegate& d) { d.streamDidSend(*self, element); },
            StreamEvents::kSends);
    });
}

// Queue only. A second call while the close is under way does nothing, so the outcome of the first
// one stands.
void Stream::close(std::optional<foundation::Error> outcome)
{
    if (!session_ || session_->closing)
        return;
    Session& session = *session_;
    // Before the stream is open (TCP, header, TLS) the server has no stream worth waiting for.
    const bool open = isConnected();
    // The tag is tried in any state, and writeRaw refuses it without a link or during the
    // handshake. Whether or not it went out, a stream that is not yet open ends here without
    // waiting.
    if (!session.writeRaw("</stream:stream>") || !open) {
        finish(std::move(outcome));
        return;
    }
    // Set only after the tag is written, because writeRaw refuses everything once this is true.
    session.closing = true;
    session.closeOutcome = std::move(outcome);
    // Makes isConnected() false and send() fail from now on, while received() goes on reading.
    setState(State::Disconnecting);
    std::weak_ptr<Stream> weak = weak_from_this();
    const std::uint64_t gen = session.generation;
    // Bounds the wait for a server that neither closes its stream nor drops the socket.
    session.closeTimer = clock_->after(
        kCloseTimeoutSeconds,
        [weak, gen] {
            auto stream = weak.lock();
            if (!stream || !stream->session_ || stream->session_->generation != gen)
                return;
            stream->session_->closeTimer.reset();
            foundation::logInfo(kTag, "the server did not close its stream in time");
            stream->finish(stream->session_->closeOutcome);
        },
        queue_);
}

// Ends the current connection and reports it once. Queue only.
void Stream::finish(std::optional<foundation::Error> error)
{
    // Several causes can arrive for one end, such as a closing tag and then a FIN. The first
    // empties session_ and the later ones stop here, which keeps the report to one.
    if (!session_)
        return;
    // Emptied before anything else, since callers up the stack test session_ to learn that the
    // session is gone.
    std::unique_ptr<Session> session = std::move(session_);
    // We asked for this end; how the server went about it (its closing tag, a FIN, a reset,
    // the time-out) is no news to the caller.
    if (session->closing)
        error = session->closeOutcome;
    // This may run inside a parser callback of the session: stop the parser and let the
    // session die after the current task instead of under its own feet.
    session->parser.stop();
    if (session->connectTimer)
        clock_->cancel(*session->connectTimer);
    if (session->closeTimer)
        clock_->cancel(*session->closeTimer);
    if (session->link)
        session->link->close();
    // Set before delegates are told, so that a delegate can call connect() from
    // streamDidDisconnect.
    setState(State::Disconnected);
    secure_.store(false);
    if (error)
        foundation::logInfo(kTag, "disconnected: " + error->description());
    else
        foundation::logInfo(kTag, "disconnected");
    auto self = shared_from_this();
    delegates_.invoke([self, error](StreamDelegate& d) { d.streamDidDisconnect(*self, error); });
    // The empty task owns the session and destroys it when the serial queue gets there, after the
    // current task. The shared_ptr keeps the lambda copyable, which a unique_ptr would not.
    queue_->async([dead = std::shared_ptr<Session>(std::move(session))] {});
}

// Session: bytes ----

void Stream::Session::fail(StreamError code, std::string message, foundation::RetryHint retry)
{
    stream.finish(streamError(code, std::move(message), retry));
}

bool Stream::Session::writeRaw(std::string_view text)
{
    // After our closing tag the stream is closed in our direction: not even an IQ answer.
    if (!link || closing)
        return false;
    // Text is encrypted into the TLS session's output, which is then handed to the link. Before
    // the handshake is done no text is accepted, as it could only go out in the clear.
    if (tls) {
        if (!tls->isHandshakeDone() || !tls->send(text))
            return false;
        return link->write(tls->takeOutgoing());
    }
    return link->write(text);
}

bool Stream::Session::writeElement(const XmlElement& element)
{
    // Tested here as well as in writeRaw, so that an element that will not be sent is not logged
    // as sent.
    if (closing)
        return false;
    // The level is tested first to spare building the description for each stanza when nobody
    // reads it.
    if (foundation::logLevel() <= foundation::LogLevel::Debug)
        foundation::logDebug(kTag, "SEND " + internal::describeForLog(element));
    return writeRaw(element.xmlString(ns::kClient));
}

void Stream::Session::sendHeader()
{
    // "to" names the domain of our address, which may differ from the host we connected to. It is
    // escaped because it goes into a quoted attribute. The root element stays open for the life of
    // the stream and is ended by our closing tag.
    const auto jid = stream.myJid();
    std::string header = "<?xml version='1.0'?><stream:stream to='"
        + escapeXml(jid ? jid->domain() : std::string(), true)
        + "' version='1.0' xml:lang='en' xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams'>";
    if (!writeRaw(header))
        fail(StreamError::SocketClosed, "cannot write the stream header",
            foundation::RetryHint::Now);
}

void Stream::Session::received(std::string&& bytes)
{
    // During the handshake the bytes belong to TLS alone, and the parser sees nothing until it has
    // been reset.
    if (phase == Phase::Handshaking) {
        std::string plain;
        if (!tls->receive(bytes, plain)) {
            fail(StreamError::TlsFailed, "TLS failed: " + tls->failure());
            return;
        }
        // Sent even when the handshake has just finished on our side, as the server may still need
        // our last message.
        const std::string out = tls->takeOutgoing();
        if (!out.empty() && !link->write(out)) {
            fail(StreamError::SocketClosed, "write failed during TLS", foundation::RetryHint::Now);
            return;
        }
        if (!tls->isHandshakeDone())
            return;
        stream.secure_.store(true);
        foundation::logInfo(kTag, "TLS established");
        restartStream();
        // Data can arrive in the same chunk as the end of the handshake. It is fed after the
        // restart, so that the fresh parser gets it.
        if (!plain.empty())
            feedPlain(plain);
        return;
    }
    if (tls) {
        std::string plain;
        const bool ok = tls->receive(bytes, plain);
        if (!ok) {
            // What came before the peer's close (a stream error, say) still counts.
            const std::uint64_t gen = generation;
            // Fed straight to the parser and not through feedPlain, since a connection that is
            // ending must not start a new stream.
            parser.feed(plain);
            // The text just parsed may itself have ended the session, and then the end is already
            // reported.
            if (!stream.session_ || stream.session_->generation != gen)
                return;
            if (streamErrorSeen)
                failAfterStreamError();
            else
                fail(StreamError::SocketClosed, "TLS: " + tls->failure(),
                    foundation::RetryHint::Now);
            return;
        }
        // TLS can have records of its own to send although we were only reading.
        const std::string out = tls->takeOutgoing();
        if (!out.empty())
            link->write(out);
        feedPlain(plain);
        return;
    }
    // No TLS session: either the part before STARTTLS, or a connection where plaintext is allowed.
    feedPlain(bytes);
}

void Stream::Session::feedPlain(std::string_view bytes)
{
    if (phase != Phase::AwaitingProceed) {
        // A parser callback may end the session. The object itself survives until the next task,
        // so only stream.session_ tells whether to go on.
        const std::uint64_t gen = generation;
        parser.feed(bytes);
        if (!stream.session_ || stream.session_->generation != gen)
            return;
        if (restartPending) {
            // After SASL success nothing follows until our new header: the rest is empty.
            restartPending = false;
            restartStream();
        }
        return;
    }
    // Until <proceed/> nothing may follow it in the clear: feed byte by byte so we know where
    // it ended, and refuse a chunk that carries more (a STARTTLS injection).
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t gen = generation;
        parser.feed(bytes.substr(i, 1));
        if (!stream.session_ || stream.session_->generation != gen)
            return;  // failed and torn down inside the parser callback
        // If the element ends at index 49 of a 60-byte chunk, ten bytes are left over and the
        // connection fails. If it ends at index 59, TLS starts.
        if (proceedSeen) {
            if (i + 1 < bytes.size()) {
                fail(StreamError::TlsInjection, "plaintext after <proceed/>");
                return;
            }
            startTls();
            return;
        }
    }
}

// Session: parser events ----

void Stream::Session::streamOpened(XmlElement&& root)
{
    // Checked on every header, so also after each restart. The default hint is Never: an endpoint
    // that speaks something else is not worth retrying.
    if (root.name() != "stream" || root.xmlns() != ns::kStreams) {
        fail(StreamError::ParseFailed, "not an XMPP stream");
        return;
    }
    // root_ is read by rootElement() on any thread, hence the lock although we are on queue_.
    std::lock_guard lock(stream.mutex_);
    stream.root_ = std::move(root);
}

void Stream::Session::streamClosed()
{
    if (closing) {
        stream.finish(closeOutcome);  // the answer to our closing tag
        return;
    }
    // The server closed first: answer with our own closing tag before the connection ends, so
    // it sees a clean close rather than a dropped one.
    (void)writeRaw("</stream:stream>");
    // The stream error explains the close, so it is reported in place of a plain SocketClosed.
    if (streamErrorSeen) {
        failAfterStreamError();
        return;
    }
    fail(StreamError::SocketClosed, "the server closed the stream", foundation::RetryHint::Now);
}

// Turns the remembered condition into the final error. "system-shutdown" gives Later; "conflict",
// an unlisted condition or none at all gives Never.
void Stream::Session::failAfterStreamError()
{
    // Conditions that a later attempt can get past; the rest need the user or the caller.
    static const char* const kTransient[]
        = { "system-shutdown", "reset", "connection-timeout", "internal-server-error",
              "remote-connection-failed", "resource-constraint", "see-other-host" };
    bool transient = false;
    for (const char* c : kTransient)
        transient = transient || streamErrorCondition == c;
    fail(StreamError::StreamErrorReceived, "stream error: " + streamErrorCondition,
        transient ? foundation::RetryHint::Later : foundation::RetryHint::Never);
}

void Stream::Session::parseFailed(const std::string& why)
{
    foundation::logWarning(kTag, "malformed stream: " + why);
    // Unlike a wrong root element this may be a passing fault, so a later attempt is suggested.
    fail(StreamError::ParseFailed, "malformed stream: " + why, foundation::RetryHint::Later);
}

// Routes by namespace first and by phase second. The order matters: stream-level elements are
// handled even while closing, and replies to our own bind and session requests are taken out
// before stanzas reach the delegates.
void Stream::Session::elementParsed(XmlElement&& element)
{
    if (foundation::logLevel() <= foundation::LogLevel::Debug)
        foundation::logDebug(kTag, "RECV " + internal::describeForLog(element));
    const std::string& xmlns = element.xmlns();
    if (xmlns == ns::kStreams) {
        if (element.name() == "features") {
            if (!closing)
                handleFeatures(element);
        } else if (element.name() == "error") {
            // Only noted, not acted on: the server closes its stream after an error, and that
            // close ends the session.
            streamErrorSeen = true;
            // The first child in the stream-error namespace other than the descriptive text is the
            // condition.
            for (const XmlElement& condition : element.children()) {
                if (condition.xmlns() == ns::kStreamErrors && condition.name() != "text") {
                    streamErrorCondition = condition.name();
                    break;
                }
            }
            auto self = stream.shared_from_this();
            stream.delegates_.invoke(
                [self, element](StreamDelegate& d) { d.streamDidReceiveError(*self, element); });
        }
        return;
    }
    if (closing) {
        // Stanzas the server sent before it saw our closing tag still count; negotiation
        // would need an answer we may no longer write.
        if (phase == Phase::Ready || phase == Phase::Open)
            dispatchStanza(element);
        return;
    }
    if (xmlns == ns::kTls) {
        // Any other answer, or one in the wrong phase, ends the connection rather than letting it
        // go on unencrypted.
        if (phase == Phase::AwaitingProceed && element.name() == "proceed") {
            // feedPlain reads the flag as soon as this callback returns and starts TLS from there.
            proceedSeen = true;
            parser.stop();
        } else {
            fail(StreamError::TlsFailed, "the server refused STARTTLS");
        }
        return;
    }
    if (xmlns == ns::kSasl) {
        handleSasl(element);
        return;
    }
    if (phase == Phase::Binding && element.name() == "iq" && element.attribute("id") == bindId) {
        handleBindReply(element);
        return;
    }
    if (phase == Phase::StartingSession && element.name() == "iq"
        && element.attribute("id") == sessionId) {
        finishAuthentication();
        return;
    }
    // Stanzas count only on an open stream (after TLS, or in plaintext when tests allow it).
    if (phase == Phase::Ready || phase == Phase::Open)
        dispatchStanza(element);
}

// Session: negotiation ----

void Stream::Session::handleFeatures(const XmlElement& f)
{
    const StreamSettings settings = stream.settings();
    if (phase == Phase::Opening) {
        // The test for `tls` keeps the second pass through Opening, after the handshake, from
        // asking for TLS again.
        if (!tls && f.child("starttls", ns::kTls)) {
            XmlElement starttls("starttls", ns::kTls);
            // Set before the write, so that feedPlain is already in its byte-by-byte mode when the
            // answer comes.
            phase = Phase::AwaitingProceed;
            writeRaw(starttls.xmlString());
            return;
        }
        if (!tls && !settings.allowPlaintext) {
            // Before any credential: a server that will not encrypt is not spoken to.
            fail(StreamError::TlsNotOffered, "the server offers no STARTTLS");
            return;
        }
        features = f;
        phase = Phase::Ready;
        // The connect time-out ends here; the login that follows is not covered by it.
        if (connectTimer) {
            stream.clock_->cancel(*connectTimer);
            connectTimer.reset();
        }
        // Phase, features and state are settled before delegates hear of it, because
        // streamDidConnect is the natural place to call authenticate().
        stream.setState(State::Connected);
        foundation::logInfo(kTag, "stream open");
        auto self = stream.shared_from_this();
        stream.delegates_.invoke([self](StreamDelegate& d) { d.streamDidConnect(*self); });
        return;
    }
    // The features after SASL success. In the remaining phases features are ignored.
    if (phase == Phase::AwaitingBindFeatures) {
        features = f;
        bind();
    }
}

void Stream::Session::startTls()
{
    const StreamSettings settings = stream.settings();
    // TLS is given the host we connected to, not the domain of our address, and the caller's CA
    // file.
    auto created = foundation::TlsSession::create(settings.hostName, settings.trustedCAFile);
    if (!created) {
        fail(StreamError::TlsFailed, created.error().message);
        return;
    }
    tls = std::move(created.value());
    // From now on received() hands incoming bytes to the handshake.
    phase = Phase::Handshaking;
    if (!tls->start()) {
        fail(StreamError::TlsFailed, "TLS failed: " + tls->failure());
        return;
    }
    if (!link->write(tls->takeOutgoing()))
        fail(StreamError::SocketClosed, "write failed during TLS", foundation::RetryHint::Now);
}

// Begins a new XML document on the same connection, which XMPP requires after TLS and after SASL.
// It must not run inside a parser callback, because it resets the parser.
void Stream::Session::restartStream()
{
    parser.reset();
    proceedSeen = false;
    // Coming from Sasl the next features are for binding; coming from the handshake they are the
    // first ones to be seen over TLS.
    phase = phase == Phase::Sasl ? Phase::AwaitingBindFeatures : Phase::Opening;
    sendHeader();
}

void Stream::Session::startSasl(std::string password)
{
    // A local refusal takes the shape of a server's failure element, so delegates have one path
    // for both. The connection stays up and the phase stays Ready, which allows another try.
    auto refuse = [&](const char* condition, const std::string& why) {
        foundation::logWarning(kTag, "authentication not started: " + why);
        sasl.reset();
        stream.setState(State::Connected);
        XmlElement failure("failure", ns::kSasl);
        failure.addChild(XmlElement(condition));
        auto self = stream.shared_from_this();
        stream.delegates_.invoke(
            [self, failure](StreamDelegate& d) { d.streamDidNotAuthenticate(*self, failure); });
    };
    const StreamSettings settings = stream.settings();
    // Checked again just before the password is used, since the setting may have changed after the
    // features were accepted.
    if (!stream.secure_.load() && !settings.allowPlaintext) {
        refuse("encryption-required", "the stream is not encrypted");
        return;
    }
    // Always present here: connect() demands an address and nothing in the stream clears it.
    const auto jid = stream.myJid();
    std::vector<std::string> offered;
    if (const XmlElement* mechanisms = features.child("mechanisms", ns::kSasl)) {
        for (const XmlElement* m : mechanisms->childrenNamed("mechanism"))
            offered.push_back(m->text());
    }
    auto created = internal::SaslClient::create(
        jid->domain(), jid->node(), std::move(password), stream.secure_.load() ? 128 : 0);
    if (!created) {
        refuse("temporary-auth-failure", created.error().message);
        return;
    }
    sasl = std::move(created.value());
    auto started = sasl->start(offered);
    if (!started) {
        refuse("invalid-mechanism", started.error().message);
        return;
    }
    // Set before the write, because handleSasl drops elements that arrive in any other phase.
    phase = Phase::Sasl;
    foundation::logInfo(kTag, "authenticating with " + started->mechanism);
    XmlElement auth("auth", ns::kSasl);
    auth.setAttribute("mechanism", started->mechanism);
    // SASL in XMPP writes an empty initial response as "=", which tells it apart from no response
    // at all.
    auth.setText(
        started->initialResponse.empty() ? "=" : internal::encodeBase64(started->initialResponse));
    if (!writeElement(auth))
        fail(StreamError::SocketClosed, "write failed", foundation::RetryHint::Now);
}

void Stream::Session::handleSasl(const XmlElement& element)
{
    if (phase != Phase::Sasl || !sasl)
        return;
    // Ends the login but not the connection: back to Ready and Connected, so authenticate() may be
    // called again.
    auto failWith = [&](const XmlElement& failure) {
        sasl.reset();
        phase = Phase::Ready;
        stream.setState(State::Connected);
        foundation::logWarning(kTag, "authentication failed");
        auto self = stream.shared_from_this();
        stream.delegates_.invoke(
            [self, failure](StreamDelegate& d) { d.streamDidNotAuthenticate(*self, failure); });
    };
    auto localFailure = [&] {
        XmlElement failure("failure", ns::kSasl);
        failure.addChild(XmlElement("malformed-request"));
        failWith(failure);
    };
    if (element.name() == "challenge") {
        // Text that is not valid Base64 skips the step and becomes an error, so both faults share
        // the abort path below.
        auto raw = internal::decodeBase64(element.text());
        auto answer
            = raw ? sasl->step(*raw) : foundation::Result<std::string>(foundation::Error {});
        if (!answer) {
            // Tells the server that we gave up. Its failure reply to the abort finds the phase
            // back at Ready and is dropped, so delegates hear of one failure only.
            XmlElement abort("abort", ns::kSasl);
            writeElement(abort);
            localFailure();
            return;
        }
        XmlElement response("response", ns::kSasl);
        response.setText(answer->empty() ? "" : internal::encodeBase64(*answer));
        writeElement(response);
        return;
    }
    if (element.name() == "success") {
        // SCRAM's final message proves the server knew the password; check it.
        if (!element.text().empty()) {
            auto raw = internal::decodeBase64(element.text());
            if (!raw || !sasl->step(*raw)) {
                // Ends the whole connection instead of returning to Ready, since this server has
                // not shown that it knows the account.
                fail(StreamError::ServerProofInvalid, "the server's SASL proof is wrong");
                return;
            }
        }
        sasl.reset();
        foundation::logInfo(kTag, "authenticated; binding");
        // The parser cannot be replaced from inside its own callback.
        restartPending = true;
        parser.stop();
        return;
    }
    if (element.name() == "failure") {
        failWith(element);
    }
}

void Stream::Session::bind()
{
    // Without a resource the session could not carry stanzas, so there is no way on from here.
    if (!features.child("bind", ns::kBind)) {
        fail(StreamError::BindFailed, "the server offers no resource binding");
        return;
    }
    phase = Phase::Binding;
    bindId = stream.generateId();
    XmlElement iq("iq");
    iq.setAttribute("type", "set");
    iq.setAttribute("id", bindId);
    XmlElement& bindElement = iq.addChild(XmlElement("bind", ns::kBind));
    const auto jid = stream.myJid();
    // With no resource given, the server picks one.
    if (jid && !jid->resource().empty())
        bindElement.addChild(XmlElement("resource")).setText(jid->resource());
    writeElement(iq);
}

void Stream::Session::handleBindReply(const XmlElement& iq)
{
    const XmlElement* bound = iq.child("bind", ns::kBind);
    // A reply without a bind child or with an unusable address is treated like a refusal.
    auto jid = bound ? Jid::parse(bound->childText("jid")) : std::nullopt;
    if (iq.attribute("type") != "result" || !jid) {
        fail(StreamError::BindFailed, "resource binding refused");
        return;
    }
    // Stored before streamDidAuthenticate, so delegates already see the full address there.
    stream.setMyJid(*jid);
    const XmlElement* session = features.child("session", ns::kSession);
    // The session request is made only if the server offers the feature and does not mark it
    // optional; otherwise login is complete.
    if (session && !session->child("optional")) {
        phase = Phase::StartingSession;
        sessionId = stream.generateId();
        XmlElement request("iq");
        request.setAttribute("type", "set");
        request.setAttribute("id", sessionId);
        request.addChild(XmlElement("session", ns::kSession));
        writeElement(request);
        return;
    }
    finishAuthentication();
}

// The one way into Open, reached straight from binding or after the session reply. The state
// change also takes the stream off the opening count.
void Stream::Session::finishAuthentication()
{
    phase = Phase::Open;
    stream.setState(State::Authenticated);
    foundation::logInfo(kTag, "authenticated as " + stream.myJid()->full());
    auto self = stream.shared_from_this();
    stream.delegates_.invoke([self](StreamDelegate& d) { d.streamDidAuthenticate(*self); });
}

// Session: stanzas ----

void Stream::Session::dispatchStanza(const XmlElement& stanza)
{
    // Each delegate call copies this pointer and the stanza, so both outlive the current task.
    // Elements other than iq, message and presence are dropped.
    auto self = stream.shared_from_this();
    const std::string& name = stanza.name();
    if (name == "iq") {
        handleIQ(stanza);
    } else if (name == "message") {
        stream.delegates_.invoke(
            [self, stanza](StreamDelegate& d) { d.streamDidReceiveMessage(*self, stanza); },
            StreamEvents::kMessages);
    } else if (name == "presence") {
        stream.delegates_.invoke(
            [self, stanza](StreamDelegate& d) { d.streamDidReceivePresence(*self, stanza); });
    }
}

void Stream::Session::handleIQ(const XmlElement& iq)
{
    auto self = stream.shared_from_this();
    const std::string& type = iq.attribute("type");
    const bool isRequest = type == "get" || type == "set";
    if (isRequest && !iq.hasAttribute("id"))
        return;  // unanswerable; a conforming server never sends it
    // Answered here without asking the delegates.
    if (type == "get" && iq.child("ping", ns::kPing)) {
        writeElement(makeResult(iq));
        return;
    }
    if (type == "set" && iq.child("query", ns::kRoster)) {
        // Only our own server may push roster changes.
        const std::string& from = iq.attribute("from");
        const auto me = stream.myJid();
        const auto sender = Jid::parse(from);
        if (!from.empty() && !(me && sender && sender->full() == me->bareString())) {
            writeElement(makeError(iq, "service-unavailable"));
            return;
        }
        // Acknowledged at once, so whatever the delegates return for a push is ignored.
        writeElement(makeResult(iq));
        stream.delegates_.ask(
            [self, iq](StreamDelegate& d) { return d.streamDidReceiveIQ(*self, iq); }, [](bool) {},
            stream.queue_);
        return;
    }
    // Delegates answer later, when this connection may be gone. The reply must not go out on a
    // newer one, where its id means nothing.
    const std::uint64_t gen = generation;
    // A request nobody handled gets an error, so the sender is not left waiting; unhandled results
    // and errors get no reply. A delegate that returns true for a request has to answer it itself.
    stream.delegates_.ask([self, iq](StreamDelegate& d) { return d.streamDidReceiveIQ(*self, iq); },
        [self, iq, isRequest, gen](bool handled) {
            if (handled || !isRequest || !self->session_ || self->session_->generation != gen)
                return;
            self->session_->writeElement(makeError(iq, "service-unavailable"));
        },
        stream.queue_);
}

}  // namespace xmpp
