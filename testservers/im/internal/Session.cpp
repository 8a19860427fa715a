// Connection handling of the IM stand-in server. The thread polls the socket and a wake-up
// eventfd; queued stanzas (possibly held back by a reply rule) are written when due. TLS starts
// after <proceed/> with a handshake under a deadline; every SSL call stays on this thread.
#include "testservers/im/internal/Session.h"

#include "testservers/im/internal/Deadline.h"
#include "testservers/im/internal/Hub.h"
#include "testservers/im/internal/Redact.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace imserver::internal {

namespace {

// Serves one XMPP client: a single loop polls the socket and an eventfd, writes queued stanzas
// that are due and feeds received bytes to the parser. The parser's callbacks carry the
// negotiation through TLS, login and bind, after which stanzas go to the hub. The callbacks only
// set flags for a stream restart or a handshake, and run() acts on them once feed() has returned.
// send(), closeWithError() and shutdown() do not write to the socket themselves; they change the
// queue or closed_ under queueMutex_ and wake the loop. Negotiation replies are written at once,
// ahead of anything queued.
constexpr const char* kStreamsNs = "urn:ietf:params:xml:ns:xmpp-streams";
constexpr const char* kTlsNs = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr const char* kSaslNs = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr const char* kBindNs = "urn:ietf:params:xml:ns:xmpp-bind";
constexpr const char* kSessionNs = "urn:ietf:params:xml:ns:xmpp-session";

constexpr std::chrono::seconds kTlsHandshakeTimeout { 5 };

// Shared by all sessions and used for both stream ids and generated resources, so numbers are not
// repeated between them but one session may see gaps.
std::atomic<int> streamCounter { 0 };

// An empty string is a valid result; nullopt means the text is not base64.
std::optional<std::string> decodeBase64(const std::string& text)
{
    std::string in;
    for (char c : text)
        if (!isspace(static_cast<unsigned char>(c)))
            in += c;
    // SASL in XMPP writes an empty payload as a single "=", which the length check below would
    // refuse.
    if (in == "=")
        return std::string();
    if (in.size() % 4 != 0)
        return std::nullopt;
    std::string out(in.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes. "AGEAYg==" reports 6 bytes, and the
    // two '=' bring that down to the real 4.
    std::size_t pad = 0;
    if (!in.empty() && in.back() == '=')
        pad = (in.size() > 1 && in[in.size() - 2] == '=') ? 2 : 1;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

}  // namespace

// The parser's callbacks run inside feed(), so on the connection's own thread. The login deadline
// starts here and therefore covers the TLS handshake as well as the login.
Session::Session(Hub& hub, int fd)
    : hub_(hub)
    , fd_(fd)
    , wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , parser_({
          .streamOpened = [this](const Element& h) { openStream(h); },
          .stanza = [this](Element e) { onStanza(std::move(e)); },
          .streamClosed =
              [this] {
                  sendNow("</stream:stream>");
                  closing_ = true;
              },
      })
    , loginDeadline_(std::chrono::steady_clock::now() + hub.options().loginTimeout)
{
}

// The descriptors are closed here and not at the end of run(), so a shutdown() that comes after
// run() returned still acts on this session's own socket. SSL_set_fd does not take the descriptor
// over, hence the separate close.
Session::~Session()
{
    if (ssl_)
        SSL_free(ssl_);
    if (fd_ >= 0)
        ::close(fd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

std::string Session::fullJid() const
{
    return hub_.bareJid(node_) + "/" + resource_;
}

// Only queues, so it does not wait for the client. Once the session is closed the stanza is
// dropped without a report.
void Session::send(std::string xml, int delayMs)
{
    bool overflow = false;
    {
        std::lock_guard lock(queueMutex_);
        if (closed_)
            return;
        // Delayed stanzas count too, from the moment they are queued until flushDue() takes them
        // out.
        if (queuedBytes_ + xml.size() > hub_.options().maxQueuedBytesPerStream) {
            // A client that stops reading would make the server keep everything sent to it.
            overflow = closed_ = true;
            queue_.clear();
            queuedBytes_ = 0;
        } else {
            queuedBytes_ += xml.size();
            queue_.push_back(
                { std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
                    std::move(xml), false });
        }
    }
    if (overflow)
        ::shutdown(fd_, SHUT_RDWR);
    // Wakes poll(), whose timeout was worked out before this stanza existed.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

// Stanzas already queued and due go out before the error; those with a later due time are lost,
// since the loop ends after it. The error is not added to queuedBytes_.
void Session::closeWithError(const std::string& condition)
{
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back({ std::chrono::steady_clock::now(),
            "<stream:error><" + condition + " xmlns=\"" + kStreamsNs
                + "\"/></stream:error></stream:stream>",
            true });
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void Session::shutdown()
{
    {
        std::lock_guard lock(queueMutex_);
        // Set before the socket is shut down, so that the loop, once woken, finds the flag at its
        // next round.
        closed_ = true;
    }
    ::shutdown(fd_, SHUT_RDWR);
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

// Socket loop ------------------------------------------------------------------------------

void Session::run()
{
    char buffer[16384];
    while (!closing_) {
        {
            std::lock_guard lock(queueMutex_);
            if (closed_)
                break;
        }
        pollfd fds[2] = { { fd_, POLLIN, 0 }, { wakeFd_, POLLIN, 0 } };
        // TLS may hold decrypted bytes that poll cannot see.
        int timeout = ssl_ && SSL_pending(ssl_) > 0 ? 0 : msUntilNextDue();
        if (!authenticated_) {
            // Idle or slow sockets that never log in would otherwise hold their slot for ever.
            int left = msUntil(loginDeadline_);
            if (left == 0) {
                sendStreamError("connection-timeout");
                break;
            }
            // A negative timeout means nothing is queued, so the login deadline alone bounds the
            // wait. With a stanza due in 300 ms and 120 ms left to log in, poll() waits 120.
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            // Reading resets the eventfd's counter, so several wake-ups collapse into one; left
            // unread, it would make every later poll() return at once.
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
        }
        bool closeNow = false;
        flushDue(closeNow);
        if (closeNow)
            break;
        // A hang-up or error also goes on to the read, which then reports the end of the
        // connection.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(ssl_ && SSL_pending(ssl_)))
            continue;
        int got;
        if (ssl_) {
            got = SSL_read(ssl_, buffer, sizeof buffer);
            if (got <= 0) {
                int err = SSL_get_error(ssl_, got);
                // Only part of a TLS record has arrived, so there is nothing to parse yet.
                if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
                    continue;
                break;
            }
        } else {
            got = static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0)
                break;
        }
        if (!parser_.feed(buffer, static_cast<std::size_t>(got))) {
            sendStreamError(parser_.brokeLimit() ? "policy-violation" : "not-well-formed");
            break;
        }
        // After a successful login the client opens a new stream. The parser is reset here because
        // the callback that asked for it was still running inside feed(). With headerSent_
        // cleared, an error before the next header brings its own.
        if (restart_) {
            restart_ = false;
            headerSent_ = false;
            parser_.reset();
        }
        // By now <proceed/> has gone out in plain text, so the next bytes exchanged belong to the
        // handshake.
        if (tlsPending_) {
            tlsPending_ = false;
            if (!startTls())
                break;
            headerSent_ = false;
            parser_.reset();
        }
    }
    // Every way out of the loop leads here, so the hub hears of the end once per run().
    hub_.sessionEnded(this);
    if (ssl_)
        SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_RDWR);
}

int Session::msUntilNextDue()
{
    std::lock_guard lock(queueMutex_);
    // -1 lets poll() wait without a limit.
    if (queue_.empty())
        return -1;
    auto now = std::chrono::steady_clock::now();
    auto next = std::min_element(
        queue_.begin(), queue_.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
    if (next->due <= now)
        return 0;
    // The cast cuts fractions off, so one is added: 2.4 ms becomes 3, and poll() does not wake
    // just before the stanza is due.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next->due - now).count() + 1);
}

void Session::flushDue(bool& closeNow)
{
    // Due stanzas are moved out under the lock and written after it is released, so a slow client
    // does not block threads calling send(). With A due in 500 ms and B and C due now, B and C are
    // written in that order and A stays.
    std::vector<Outgoing> due;
    {
        std::lock_guard lock(queueMutex_);
        auto now = std::chrono::steady_clock::now();
        // Keep queue order among items that are due, so undelayed stanzas stay in sequence.
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->due <= now) {
                // Items from closeWithError() were never counted, so the subtraction is capped to
                // keep the unsigned total from wrapping.
                queuedBytes_ -= std::min(queuedBytes_, it->xml.size());
                due.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& out : due) {
        if (!writeAll(out.xml) || out.closeAfter) {
            closeNow = true;
            return;
        }
    }
}

void Session::sendNow(const std::string& xml)
{
    writeAll(xml);
}

// A stream error has to stand inside an open stream, so the header is put in front when none has
// been sent yet.
void Session::sendStreamError(const std::string& condition)
{
    sendNow((headerSent_ ? std::string() : streamHeader()) + "<stream:error><" + condition
        + " xmlns=\"" + kStreamsNs + "\"/></stream:error></stream:stream>");
}

// Returns true only when every byte was handed over; partial writes continue from `done`.
bool Session::writeAll(const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        int n;
        if (ssl_) {
            n = SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done));
            if (n <= 0) {
                int err = SSL_get_error(ssl_, n);
                if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ)
                    return false;
                // TLS may need to read before it can write. `done` is unchanged on the retry, so
                // SSL_write gets the same data and length again, as OpenSSL requires.
                pollfd p { fd_, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN),
                    0 };
                ::poll(&p, 1, 1000);
                continue;
            }
        } else {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return where SIGPIPE would
            // end the process.
            n = static_cast<int>(::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR)
                    return false;
                pollfd p { fd_, POLLOUT, 0 };
                ::poll(&p, 1, 1000);
                continue;
            }
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Session::startTls()
{
    ssl_ = SSL_new(hub_.tlsContext());
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) {
        // OpenSSL's error queue belongs to the thread, and entries left in it could distort a
        // later SSL_get_error().
        ERR_clear_error();
        return false;
    }
    // One deadline for the whole handshake: a client that starts it and then trickles or
    // stalls must not hold the thread.
    auto deadline = std::chrono::steady_clock::now() + kTlsHandshakeTimeout;
    // A client that used up most of its login time before starting TLS gets only the remainder for
    // the handshake.
    if (!authenticated_)
        deadline = std::min(deadline, loginDeadline_);
    for (;;) {
        int ok = SSL_accept(ssl_);
        if (ok == 1)
            return true;
        int err = SSL_get_error(ssl_, ok);
        short events = err == SSL_ERROR_WANT_READ ? POLLIN
            : err == SSL_ERROR_WANT_WRITE         ? POLLOUT
                                                  : 0;
        // Recomputed each round against the same deadline, so progress in small steps gains no
        // extra time.
        int left = msUntil(deadline);
        if (events == 0 || left == 0) {
            ERR_clear_error();
            return false;
        }
        pollfd p { fd_, events, 0 };
        if (::poll(&p, 1, left) < 0 && errno != EINTR)
            return false;
    }
}

// Stream negotiation -------------------------------------------------------------------------

std::string Session::streamHeader()
{
    headerSent_ = true;
    return "<?xml version='1.0'?><stream:stream xmlns=\"jabber:client\" "
           "xmlns:stream=\"http://etherx.jabber.org/streams\" from=\""
        + escapeXml(hub_.domain()) + "\" id=\"s" + std::to_string(++streamCounter)
        + "\" version=\"1.0\" xml:lang=\"en\">";
}

// Runs for the first header and again after TLS and after login; the features offered depend on
// which of these steps are done.
void Session::openStream(const Element& header)
{
    const std::string to = header.attrOr("to");
    std::string head = streamHeader();
    // The client's first header names no domain (it does not know it yet): accept that and
    // any header naming ours; a header naming some other real domain is refused.
    // Before it knows the domain the client's own address is "user#key/Smack", whose domain
    // part is the node text itself.
    bool nodeText = to.find('.') == std::string::npos || to.find('#') != std::string::npos;
    if (!to.empty() && Hub::canon(to) != Hub::canon(hub_.domain()) && !nodeText) {
        sendNow(head + "<stream:error><host-unknown xmlns=\"" + kStreamsNs
            + "\"/></stream:error></stream:stream>");
        closing_ = true;
        return;
    }
    std::string features = "<stream:features>";
    if (!authenticated_) {
        if (hub_.tlsContext() && !ssl_) {
            features += std::string("<starttls xmlns=\"") + kTlsNs + "\">"
                + (hub_.requireTls() ? "<required/>" : "") + "</starttls>";
        }
        // Where TLS is required, PLAIN is offered only once the connection is encrypted.
        if (!hub_.requireTls() || ssl_) {
            features += std::string("<mechanisms xmlns=\"") + kSaslNs
                + "\"><mechanism>PLAIN</mechanism></mechanisms>";
        }
        features += "<register xmlns=\"http://jabber.org/features/iq-register\"/>";
    } else {
        features += std::string("<bind xmlns=\"") + kBindNs + "\"/><session xmlns=\"" + kSessionNs
            + "\"><optional/></session>";
    }
    features += "</stream:features>";
    sendNow(head + features);
}

void Session::onStanza(Element stanza)
{
    // Recorded in redacted form before any check, so refused stanzas appear in the log too.
    hub_.record("xmpp", node_, redactedStanza(stanza));
    if (stanza.name == "starttls" && stanza.ns == kTlsNs) {
        if (!hub_.tlsContext() || ssl_) {
            sendNow(std::string("<failure xmlns=\"") + kTlsNs + "\"/></stream:stream>");
            closing_ = true;
            return;
        }
        sendNow(std::string("<proceed xmlns=\"") + kTlsNs + "\"/>");
        tlsPending_ = true;
        return;
    }
    if (stanza.name == "auth" && stanza.ns == kSaslNs) {
        handleAuth(stanza);
        return;
    }
    if (!authenticated_) {
        // Registration is the one request besides login and TLS that is served before
        // authentication.
        const Element* query = stanza.child("query", "jabber:iq:register");
        if (stanza.name == "iq" && query) {
            hub_.handleRegistration(shared_from_this(), stanza);
            return;
        }
        closeWithError("not-authorized");
        return;
    }
    if (!bound_) {
        if (stanza.name == "iq" && stanza.child("bind", kBindNs)) {
            handleBind(stanza);
            return;
        }
        // Before bind, other iq requests get an error with their own id, while messages and
        // presence are dropped without an answer.
        if (stanza.name == "iq") {
            sendNow("<iq type=\"error\" id=\"" + escapeXml(stanza.attrOr("id"))
                + "\"><error type=\"wait\" code=\"500\"><resource-constraint xmlns=\""
                + ns::kStanzas + "\"/></error></iq>");
        }
        return;
    }
    if (stanza.name == "iq" && stanza.child("session", kSessionNs)) {
        sendNow("<iq type=\"result\" id=\"" + escapeXml(stanza.attrOr("id")) + "\"/>");
        return;
    }
    hub_.handleStanza(shared_from_this(), std::move(stanza));
}

void Session::handleAuth(const Element& auth)
{
    // A failure leaves the stream open, so the client may try again until the login deadline.
    auto failure = [this](const char* condition) {
        sendNow(std::string("<failure xmlns=\"") + kSaslNs + "\"><" + condition + "/></failure>");
    };
    if (authenticated_) {
        failure("aborted");
        return;
    }
    if (hub_.requireTls() && !ssl_) {
        failure("encryption-required");
        return;
    }
    if (auth.attrOr("mechanism") != "PLAIN") {
        failure("invalid-mechanism");
        return;
    }
    auto decoded = decodeBase64(auth.text);
    if (!decoded) {
        failure("incorrect-encoding");
        return;
    }
    // authzid NUL authcid NUL password
    auto first = decoded->find('\0');
    // For NUL, "alice#key", NUL, "pw", `first` is 0 and `second` is 10, which gives an empty
    // authzid, the nine characters between them and the password from index 11.
    auto second = first == std::string::npos ? first : decoded->find('\0', first + 1);
    if (second == std::string::npos) {
        failure("malformed-request");
        return;
    }
    std::string authzid = decoded->substr(0, first);
    std::string authcid = decoded->substr(first + 1, second - first - 1);
    std::string password = decoded->substr(second + 1);
    // An empty authzid means the login name itself; any other value must name that same user, so
    // one user cannot log in as another.
    if (!authzid.empty() && Hub::canon(authzid) != Hub::canon(hub_.bareJid(authcid))) {
        failure("invalid-authzid");
        return;
    }
    if (!hub_.checkPassword(authcid, password)) {
        failure("not-authorized");
        return;
    }
    node_ = Hub::canon(authcid);
    authenticated_ = true;
    // run() resets the parser for the client's new stream, whose features then offer bind in place
    // of login.
    restart_ = true;
    sendNow(std::string("<success xmlns=\"") + kSaslNs + "\"/>");
}

void Session::handleBind(const Element& iq)
{
    // Not null here, because onStanza() calls this only for an iq with that child.
    const Element* bind = iq.child("bind", kBindNs);
    std::string wanted = bind->childText("resource");
    resource_ = wanted.empty() ? "r" + std::to_string(++streamCounter) : wanted;
    bound_ = true;
    // Routed before the client hears it is bound: a client that sends as soon as it is bound
    // must find its peers reachable, and what the hub routes here is queued, so it is written
    // after the result below.
    hub_.sessionBound(shared_from_this());
    sendNow("<iq type=\"result\" id=\"" + escapeXml(iq.attrOr("id")) + "\"><bind xmlns=\"" + kBindNs
        + "\"><jid>" + escapeXml(fullJid()) + "</jid></bind></iq>");
}

}  // namespace imserver::internal
