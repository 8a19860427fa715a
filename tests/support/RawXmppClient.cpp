// Raw XMPP test client: blocking socket with poll deadlines, OpenSSL for STARTTLS with host
// verification against the test CA, expat in namespace mode for what the server sends.
#include "tests/support/RawXmppClient.h"

#include <arpa/inet.h>
#include <expat.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

std::string XmlNode::attr(const std::string& key) const
{
    auto it = attrs.find(key);
    return it == attrs.end() ? std::string() : it->second;
}

// Looks at direct children in document order; an empty s accepts any namespace. The pointer leads
// into children, so it dangles once this node is destroyed or that vector changes.
const XmlNode* XmlNode::child(const std::string& n, const std::string& s) const
{
    for (const auto& c : children)
        if (c.name == n && (s.empty() || c.ns == s))
            return &c;
    return nullptr;
}

// Walks down one child per path segment, in any namespace, and gives null as soon as one is
// missing. "bind/jid" finds the slash at 4 and takes child "bind", then starts at 5, finds no
// further slash and ends on "jid".
const XmlNode* XmlNode::at(const std::string& path) const
{
    const XmlNode* node = this;
    std::size_t start = 0;
    while (node && start <= path.size()) {
        auto slash = path.find('/', start);
        node = node->child(path.substr(start, slash == std::string::npos ? slash : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

std::vector<const XmlNode*> XmlNode::all(const std::string& n) const
{
    std::vector<const XmlNode*> out;
    for (const auto& c : children)
        if (c.name == n)
            out.push_back(&c);
    return out;
}

// Parser ------------------------------------------------------------------------------------

struct RawXmppClient::Parser {
    XML_Parser xml = nullptr;
    // Elements below the stream root that have started but not ended, innermost last; the root is
    // counted in depth but never put here.
    std::vector<XmlNode> open;
    int depth = 0;
    std::function<void(XmlNode)> onHeader;
    std::function<void(XmlNode)> onStanza;
    std::function<void()> onClose;

    // "jabber:client\x01iq" gives ns "jabber:client" and name "iq"; without the separator ns stays
    // empty.
    static void split(const char* raw, XmlNode& node)
    {
        // expat namespace mode: "uri\x01local" or "local".
        std::string s = raw;
        auto sep = s.find('\x01');
        if (sep == std::string::npos) {
            node.name = s;
        } else {
            node.ns = s.substr(0, sep);
            node.name = s.substr(sep + 1);
        }
    }
    static void XMLCALL start(void* u, const XML_Char* name, const XML_Char** atts)
    {
        auto* p = static_cast<Parser*>(u);
        XmlNode node;
        split(name, node);
        for (int i = 0; atts[i]; i += 2) {
            std::string key = atts[i];
            auto sep = key.find('\x01');
            if (sep != std::string::npos)
                key = key.substr(sep + 1);  // xml:lang and the like: local name is enough here
            node.attrs[key] = atts[i + 1];
        }
        ++p->depth;
        // The root element stays open as long as the stream lasts, so it is handed over at its
        // start tag, with attributes but no children.
        if (p->depth == 1) {
            p->onHeader(std::move(node));
            return;
        }
        p->open.push_back(std::move(node));
    }
    static void XMLCALL end(void* u, const XML_Char*)
    {
        auto* p = static_cast<Parser*>(u);
        // This count still includes the element being closed, so 1 means the peer ended the stream
        // root, which has no entry in open to pop.
        int depth = p->depth--;
        if (depth == 1) {
            p->onClose();
            return;
        }
        XmlNode done = std::move(p->open.back());
        p->open.pop_back();
        // An empty stack means a direct child of the root is complete, which is a stanza. Deeper
        // elements move into their parent instead.
        if (p->open.empty())
            p->onStanza(std::move(done));
        else
            p->open.back().children.push_back(std::move(done));
    }
    static void XMLCALL chars(void* u, const XML_Char* s, int len)
    {
        auto* p = static_cast<Parser*>(u);
        // Expat may deliver one text in several pieces, hence the append. Text directly under the
        // root, such as whitespace between stanzas, has no open element and is dropped.
        if (!p->open.empty())
            p->open.back().text.append(s, static_cast<std::size_t>(len));
    }
    // A restarted stream is a new XML document, which the old expat parser would refuse. The
    // callbacks survive. It must not be called from inside a handler, since it frees the running
    // parser.
    void reset()
    {
        if (xml)
            XML_ParserFree(xml);
        xml = XML_ParserCreateNS("UTF-8", '\x01');
        XML_SetUserData(xml, this);
        XML_SetElementHandler(xml, start, end);
        XML_SetCharacterDataHandler(xml, chars);
        open.clear();
        depth = 0;
    }
    ~Parser()
    {
        if (xml)
            XML_ParserFree(xml);
    }
};

// Builds the same kind of tree as Parser, but from a complete text: the root is an ordinary entry
// of the stack and becomes the result when it closes.
std::optional<XmlNode> parseXml(const std::string& text)
{
    XML_Parser xml = XML_ParserCreateNS("UTF-8", '\x01');
    struct Frag {
        std::vector<XmlNode> open;
        std::optional<XmlNode> result;
    } frag;
    XML_SetUserData(xml, &frag);
    XML_SetElementHandler(
        xml,
        [](void* u, const XML_Char* name, const XML_Char** atts) {
            auto* f = static_cast<Frag*>(u);
            XmlNode node;
            std::string s = name;
            auto sep = s.find('\x01');
            node.name = sep == std::string::npos ? s : s.substr(sep + 1);
            node.ns = sep == std::string::npos ? std::string() : s.substr(0, sep);
            for (int i = 0; atts[i]; i += 2) {
                std::string key = atts[i];
                auto k = key.find('\x01');
                node.attrs[k == std::string::npos ? key : key.substr(k + 1)] = atts[i + 1];
            }
            f->open.push_back(std::move(node));
        },
        [](void* u, const XML_Char*) {
            auto* f = static_cast<Frag*>(u);
            XmlNode done = std::move(f->open.back());
            f->open.pop_back();
            if (f->open.empty())
                f->result = std::move(done);
            else
                f->open.back().children.push_back(std::move(done));
        });
    XML_SetCharacterDataHandler(xml, [](void* u, const XML_Char* s, int len) {
        auto* f = static_cast<Frag*>(u);
        if (!f->open.empty())
            f->open.back().text.append(s, static_cast<std::size_t>(len));
    });
    // XML_TRUE marks the text as final, so an empty or cut-off document is an error and gives
    // nothing.
    bool ok
        = XML_Parse(xml, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_ERROR;
    XML_ParserFree(xml);
    if (!ok)
        return std::nullopt;
    // A member of a local is not moved implicitly; without std::move the tree would be copied.
    return std::move(frag.result);
}

// Client ------------------------------------------------------------------------------------

RawXmppClient::RawXmppClient(std::string caFile, std::string tlsHost)
    : caFile_(std::move(caFile))
    , tlsHost_(std::move(tlsHost))
    , parser_(std::make_unique<Parser>())
{
    // The handlers run inside XML_Parse(), so when pump() returns, header_, backlog_ and
    // closedByServer_ already reflect the bytes it parsed.
    parser_->onHeader = [this](XmlNode h) {
        header_ = std::move(h);
        headerSeen_ = true;
    };
    parser_->onStanza = [this](XmlNode n) { backlog_.push_back(std::move(n)); };
    parser_->onClose = [this] { closedByServer_ = true; };
    parser_->reset();
}

RawXmppClient::~RawXmppClient()
{
    close();
}

bool RawXmppClient::connect(std::uint16_t port, int receiveBuffer)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        return false;
    // The receive buffer has to be set before connecting, because TCP settles its window scaling
    // in the handshake. Zero or less keeps the system default. On failure fd_ stays set until
    // close().
    if (receiveBuffer > 0
        && ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Stanzas already in backlog_ survive and can still be taken with waitFor().
void RawXmppClient::close()
{
    if (ssl_) {
        SSL_free(static_cast<SSL*>(ssl_));
        ssl_ = nullptr;
    }
    if (ctx_) {
        SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
        ctx_ = nullptr;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RawXmppClient::send(const std::string& xml)
{
    std::size_t done = 0;
    while (done < xml.size()) {
        int n = ssl_
            ? SSL_write(
                static_cast<SSL*>(ssl_), xml.data() + done, static_cast<int>(xml.size() - done))
            : static_cast<int>(::send(fd_, xml.data() + done, xml.size() - done, MSG_NOSIGNAL));
        // A failed write is not reported; the caller notices it by the answer that does not come.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void RawXmppClient::resetParser()
{
    parser_->reset();
    headerSeen_ = false;
}

// Feeds one read to the parser. True means bytes were parsed, not that a stanza is complete: a
// chunk can finish none or several, so callers check again. A closing stream tag in the chunk
// still returns true, which lets them find stanzas that came with it.
bool RawXmppClient::pump(Clock::time_point deadline)
{
    char buf[16384];
    for (;;) {
        if (closedByServer_ || fd_ < 0)
            return false;
        if (!(ssl_ && SSL_pending(static_cast<SSL*>(ssl_)) > 0)) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p { fd_, POLLIN, 0 };
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
        }
        int n = ssl_ ? SSL_read(static_cast<SSL*>(ssl_), buf, sizeof buf)
                     : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        if (n <= 0) {
            if (ssl_ && SSL_get_error(static_cast<SSL*>(ssl_), n) == SSL_ERROR_WANT_READ)
                continue;
            closedByServer_ = true;
            return false;
        }
        if (XML_Parse(parser_->xml, buf, n, XML_FALSE) == XML_STATUS_ERROR) {
            // Expat cannot continue after a syntax error, so the stream counts as ended.
            closedByServer_ = true;
            return false;
        }
        return true;
    }
}

std::optional<XmlNode> RawXmppClient::openStream(const std::string& to)
{
    // The reset must precede the wait below: the answer starts a new document, and a stale
    // headerSeen_ would end that wait at once.
    resetParser();
    send("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
         "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'"
        + (to.empty() ? std::string() : " to='" + to + "'") + ">");
    auto deadline = Clock::now() + kWait;
    while (!headerSeen_)
        if (!pump(deadline))
            return std::nullopt;
    // The peer may answer with a stream error instead of features, so callers have to check the
    // name.
    return waitFor([](const XmlNode& n) { return n.name == "features" || n.name == "error"; });
}

bool RawXmppClient::startTls()
{
    send("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    // Takes the oldest stanza in the backlog, so nothing unread may be left there before STARTTLS.
    auto answer = next();
    if (!answer || answer->name != "proceed")
        return false;
    auto* ctx = SSL_CTX_new(TLS_client_method());
    ctx_ = ctx;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(ctx, caFile_.c_str(), nullptr) != 1)
        return false;
    auto* ssl = SSL_new(ctx);
    // From here send() and pump() go through TLS. The caller then has to open a new stream.
    ssl_ = ssl;
    SSL_set_fd(ssl, fd_);
    SSL_set_tlsext_host_name(ssl, tlsHost_.c_str());
    SSL_set1_host(ssl, tlsHost_.c_str());
    return SSL_connect(ssl) == 1;
}

std::optional<XmlNode> RawXmppClient::authenticate(
    const std::string& node, const std::string& password)
{
    // SASL PLAIN: an empty authorization identity, then node and password, each after a NUL. Node
    // "a" and password "b" make 4 bytes, so 4 * (6 / 3) + 1 = 9 places, of which 8 remain once the
    // NUL written by EVP_EncodeBlock is cut.
    std::string plain = std::string(1, '\0') + node + std::string(1, '\0') + password;
    std::string b64(4 * ((plain.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    b64.resize(static_cast<std::size_t>(n));
    send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" + b64 + "</auth>");
    return waitFor([](const XmlNode& x) { return x.name == "success" || x.name == "failure"; });
}

// Runs the steps in protocol order: stream, TLS if offered and then a fresh stream,
// authentication, another fresh stream, resource binding, session. The first step that fails
// leaves its name and the answer in failure_.
bool RawXmppClient::login(
    const std::string& node, const std::string& password, const std::string& firstTo)
{
    // What stopped the login, for the test's message.
    auto refused = [this](const char* step, const std::optional<XmlNode>& answer) {
        failure_ = std::string(step) + ": "
            + (answer ? "answered <" + answer->name + " type='" + answer->attr("type") + "'>"
                    : closedByServer_ ? std::string("the server closed the stream")
                                      : std::string("no answer in time"));
        return false;
    };
    failure_.clear();
    auto features = openStream(firstTo.empty() ? node + "/Smack" : firstTo);
    if (!features || features->name != "features")
        return refused("stream", features);
    // Copied now, since the next stream header replaces header_.
    const std::string domain = header_.attr("from");
    if (features->child("starttls")) {
        if (!startTls())
            return refused("starttls", std::nullopt);
        if (!(features = openStream(domain)))
            return refused("stream after starttls", features);
    }
    auto auth = authenticate(node, password);
    if (!auth || auth->name != "success")
        return refused("auth", auth);
    features = openStream(domain);
    if (!features || !features->child("bind"))
        return refused("stream after auth", features);
    auto bound = request("<iq type='set' id='bind1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                         "<resource>Smack</resource></bind></iq>",
        "bind1");
    if (!bound || bound->attr("type") != "result" || !bound->at("bind/jid"))
        return refused("bind", bound);
    jid_ = bound->at("bind/jid")->text;
    auto session = request(
        "<iq type='set' id='sess1'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>",
        "sess1");
    if (!session || session->attr("type") != "result")
        return refused("session", session);
    return true;
}

void RawXmppClient::presence()
{
    send("<presence id='p1'><priority>8</priority></presence>");
}

std::optional<XmlNode> RawXmppClient::next(std::chrono::milliseconds wait)
{
    return waitFor([](const XmlNode&) { return true; }, wait);
}

// Tests the backlog first, then what each pump() adds. Stanzas that do not match stay in order for
// later calls, and checked keeps them from being tested twice in this one.
std::optional<XmlNode> RawXmppClient::waitFor(
    const std::function<bool(const XmlNode&)>& match, std::chrono::milliseconds wait)
{
    auto deadline = Clock::now() + wait;
    std::size_t checked = 0;
    for (;;) {
        for (; checked < backlog_.size(); ++checked) {
            if (match(backlog_[checked])) {
                XmlNode found = std::move(backlog_[checked]);
                backlog_.erase(backlog_.begin() + static_cast<long>(checked));
                return found;
            }
        }
        if (!pump(deadline))
            return std::nullopt;
    }
}

std::optional<XmlNode> RawXmppClient::waitForId(
    const std::string& id, std::chrono::milliseconds wait)
{
    return waitFor([&](const XmlNode& n) { return n.attr("id") == id; }, wait);
}

std::optional<XmlNode> RawXmppClient::request(
    const std::string& xml, const std::string& id, std::chrono::milliseconds wait)
{
    send(xml);
    return waitFor(
        [&](const XmlNode& n) {
            // Checking the type keeps an iq get or set from the server with the same id from
            // passing as the answer.
            return n.name == "iq" && n.attr("id") == id
                && (n.attr("type") == "result" || n.attr("type") == "error");
        },
        wait);
}

// Sends a ping with a fresh id and returns the position of its answer in backlog_, leaving it
// there. What stands before that position arrived earlier, which makes the ping a barrier.
std::optional<std::size_t> RawXmppClient::pingAndWait(std::chrono::milliseconds wait)
{
    const std::string id = "barrier-" + std::to_string(++counter_);
    send("<iq type='get' id='" + id + "'><ping xmlns='urn:xmpp:ping'/></iq>");
    auto isAnswer = [&](const XmlNode& n) {
        return n.name == "iq" && n.attr("id") == id
            && (n.attr("type") == "result" || n.attr("type") == "error");
    };
    auto deadline = Clock::now() + wait;
    std::size_t checked = 0;
    for (;;) {
        for (; checked < backlog_.size(); ++checked)
            if (isAnswer(backlog_[checked]))
                return checked;
        if (!pump(deadline))
            return std::nullopt;
    }
}

bool RawXmppClient::roundTrip(std::chrono::milliseconds wait)
{
    auto at = pingAndWait(wait);
    if (!at)
        return false;
    // Removes the answer alone; stanzas that came before it stay for later calls.
    backlog_.erase(backlog_.begin() + static_cast<long>(*at));
    return true;
}

std::optional<std::vector<XmlNode>> RawXmppClient::takeBeforeBarrier(std::chrono::milliseconds wait)
{
    auto at = pingAndWait(wait);
    if (!at)
        return std::nullopt;
    auto answer = backlog_.begin() + static_cast<long>(*at);
    // With the answer at position 2, stanzas 0 and 1 are moved out and three entries are erased,
    // the answer included. What came after it stays.
    std::vector<XmlNode> before(
        std::make_move_iterator(backlog_.begin()), std::make_move_iterator(answer));
    backlog_.erase(backlog_.begin(), answer + 1);
    return before;
}

// Returns the name of the stream error's first child. An empty string covers both no error in time
// and an error without children.
std::string RawXmppClient::waitForStreamError(std::chrono::milliseconds wait)
{
    auto err = waitFor(
        [](const XmlNode& n) {
            return n.name == "error" && n.ns == "http://etherx.jabber.org/streams";
        },
        wait);
    if (!err || err->children.empty())
        return {};
    return err->children.front().name;
}

}  // namespace testsupport
