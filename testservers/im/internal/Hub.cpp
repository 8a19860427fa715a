// Core of the IM stand-in server: the listener, users and sessions, one-to-one relay with the
// server's arrive receipts and guids, offline storage with per-conversation count
// announcements, history storage, notices and the reply rules. Group and account IQs live in
// GroupService.cpp and AccountService.cpp; the HTTP side in HttpServices.cpp.
#include "testservers/im/internal/Hub.h"

#include "testservers/im/internal/HttpServices.h"
#include "testservers/im/internal/Session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace imserver::internal {

namespace {

constexpr std::int64_t kGuidEpochMs = 1361753741828;

std::string hex(const unsigned char* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string hashPassword(const std::string& salt, const std::string& password)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string input = salt + password;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

bool validNode(const std::string& node)
{
    if (node.empty() || node.size() > 256)
        return false;
    for (char c : node)
        if (c == '@' || c == '/' || c == ' ' || c == '"' || c == '<' || c == '>' || c == '&'
            || c == '\'' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

}  // namespace

Hub::Hub(Options options)
    : options_(std::move(options))
{
}

Hub::~Hub()
{
    stop();
}

// Life cycle -------------------------------------------------------------------------------

bool Hub::start(std::string* error)
{
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (!options_.tlsCertFile.empty()) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, options_.tlsCertFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(tls_, options_.tlsKeyFile.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(tls_) != 1) {
            ERR_clear_error();
            return fail("cannot load the TLS certificate or key");
        }
        SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
    }
    if (!options_.seedFile.empty() && !loadSeed(options_.seedFile, error))
        return false;

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(listenFd_, 64) != 0
        || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail("cannot listen on 127.0.0.1");
    xmppPort = ntohs(addr.sin_port);

    http_ = std::make_unique<HttpServices>(*this);
    if (!http_->start(error))
        return false;
    httpPort = http_->port();

    acceptThread_ = std::thread([this] {
        while (!stopping_) {
            pollfd p { listenFd_, POLLIN, 0 };
            if (::poll(&p, 1, 100) <= 0)
                continue;
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            auto session = std::make_shared<Session>(*this, fd);
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::lock_guard lock(threadsMutex_);
            // Join the threads of closed connections so a long run does not pile them up.
            std::erase_if(sessionThreads_, [](SessionThread& t) {
                if (!*t.done)
                    return false;
                t.thread.join();
                return true;
            });
            std::weak_ptr<Session> weak = session;
            sessionThreads_.push_back({ std::thread([session = std::move(session), done]() mutable {
                                           session->run();
                                           session.reset();
                                           *done = true;
                                       }),
                done, weak });
        }
    });
    return true;
}

void Hub::stop()
{
    if (stopping_.exchange(true))
        return;
    if (acceptThread_.joinable())
        acceptThread_.join();
    if (http_)
        http_->stop();
    std::vector<SessionThread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        for (auto& t : sessionThreads_)
            if (auto s = t.session.lock())
                s->shutdown();
        threads.swap(sessionThreads_);
    }
    for (auto& t : threads)
        t.thread.join();
    {
        std::lock_guard lock(mutex_);
        sessions_.clear();
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
    if (tls_)
        SSL_CTX_free(tls_);
    tls_ = nullptr;
}

// Helpers ------------------------------------------------------------------------------------

std::string Hub::canon(std::string_view node)
{
    std::string out(node);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Hub::nodeOf(const std::string& jid, const std::string& host) const
{
    auto at = jid.find('@');
    if (at == std::string::npos)
        return {};
    auto slash = jid.find('/', at);
    std::string domainPart
        = jid.substr(at + 1, slash == std::string::npos ? slash : slash - at - 1);
    if (canon(domainPart) != canon(host))
        return {};
    return canon(jid.substr(0, at));
}

std::int64_t Hub::mintGuid()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count()
        - kGuidEpochMs;
    // Ids must grow even when the clock stands still or steps back.
    if (ms > lastGuidMs_) {
        lastGuidMs_ = ms;
        guidSeq_ = 0;
    } else if (++guidSeq_ >= (1 << 18)) {
        ++lastGuidMs_;
        guidSeq_ = 0;
    }
    return (lastGuidMs_ << 18) | guidSeq_;
}

std::string Hub::nowMillisText()
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

static std::string guidMillisText(std::int64_t guid)
{
    return std::to_string((guid >> 18) + kGuidEpochMs);
}

std::string Hub::chatKey(const std::string& a, const std::string& b)
{
    return "chat:" + std::min(a, b) + "|" + std::max(a, b);
}

std::shared_ptr<Session> Hub::sessionOf(const std::string& node) const
{
    auto it = sessions_.find(node);
    return it == sessions_.end() ? nullptr : it->second;
}

Element Hub::iqResult(const Element& request) const
{
    Element iq("iq", ns::kClient);
    iq.setAttr("type", "result").setAttr("id", request.attrOr("id"));
    if (const auto* to = request.attr("to"))
        iq.setAttr("from", *to);
    return iq;
}

Element Hub::iqError(const Element& request, int code, const char* type, const char* condition,
    const std::string& text) const
{
    Element iq = iqResult(request);
    iq.setAttr("type", "error");
    Element& err = iq.add("error");
    // The client reads the legacy numeric code; modern peers read the condition.
    if (code > 0)
        err.setAttr("code", std::to_string(code));
    err.setAttr("type", type);
    err.add(condition, ns::kStanzas);
    if (!text.empty())
        err.add("text", ns::kStanzas).text = text;
    return iq;
}

void Hub::reply(const std::shared_ptr<Session>& s, const Element& request, const Element& answer)
{
    std::string id = request.attrOr("id");
    const Element* first = request.firstChild();
    int delay = 0;
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        bool hit = (!id.empty() && it->match == id) || (first && it->match == first->ns);
        if (!hit || it->times == 0)
            continue;
        if (it->times > 0)
            --it->times;
        if (it->drop)
            return;
        delay = it->delayMs;
        break;
    }
    Element out = answer;
    if (!out.attr("to"))
        out.setAttr("to", s->fullJid());
    s->send(serialize(out), delay);
}

void Hub::record(const std::string& channel, const std::string& user, const std::string& text)
{
    std::lock_guard lock(mutex_);
    // A long-running server (scripts/run) keeps only the recent past.
    if (received_.size() >= kMaxReceived)
        received_.erase(received_.begin(), received_.begin() + kMaxReceived / 10);
    received_.push_back({ channel, user, text });
    receivedChanged_.notify_all();
}

void Hub::storeHistory(const std::string& conversation, std::int64_t guid, const std::string& xml)
{
    history_[conversation].push_back({ guid, xml });
}

void Hub::deliver(const std::string& node, const Element& stanza, const std::string& conversation,
    std::int64_t guid)
{
    if (auto s = sessionOf(node)) {
        s->send(serialize(stanza));
        return;
    }
    if (users_.count(node))
        offline_[node].push_back({ conversation, stanza, guid });
}

void Hub::deliverLater(const std::string& node, const Element& stanza)
{
    if (auto s = sessionOf(node); s && s->available) {
        s->send(serialize(stanza));
        return;
    }
    later_[node].push_back(stanza);
}

// Sessions ---------------------------------------------------------------------------------

bool Hub::checkPassword(const std::string& rawNode, const std::string& password)
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    auto it = users_.find(node);
    return it != users_.end() && checkPasswordLocked(it->second, password);
}

bool Hub::checkPasswordLocked(const User& user, const std::string& password) const
{
    std::string hash = hashPassword(user.salt, password);
    return hash.size() == user.passwordHash.size()
        && CRYPTO_memcmp(hash.data(), user.passwordHash.data(), hash.size()) == 0;
}

void Hub::setPasswordLocked(User& user, const std::string& password)
{
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    user.salt = hex(salt, sizeof salt);
    user.passwordHash = hashPassword(user.salt, password);
}

void Hub::sessionBound(const std::shared_ptr<Session>& session)
{
    std::lock_guard lock(mutex_);
    auto& slot = sessions_[session->node()];
    // One stream per account: a new login ends the older one, as a login elsewhere does.
    if (slot && slot != session)
        slot->closeWithError("conflict");
    slot = session;
}

void Hub::sessionEnded(Session* session)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session->node());
    if (it == sessions_.end() || it->second.get() != session)
        return;
    std::shared_ptr<Session> ended = it->second;
    sessions_.erase(it);
    // A dropped stream counts as going offline for the contacts.
    auto user = users_.find(ended->node());
    if (!ended->available || user == users_.end())
        return;
    Element gone("presence", ns::kClient);
    gone.setAttr("type", "unavailable").setAttr("from", ended->fullJid());
    for (const auto& [jid, item] : user->second.roster) {
        if (item.subscription != "from" && item.subscription != "both")
            continue;
        if (auto peer = sessionOf(nodeOf(jid, domain())); peer && peer->available) {
            gone.setAttr("to", jid);
            peer->send(serialize(gone));
        }
    }
}

void Hub::handleStanza(const std::shared_ptr<Session>& session, Element stanza)
{
    std::lock_guard lock(mutex_);
    if (!users_.count(session->node()))
        return;  // account deleted while the stream closes
    if (stanza.name == "message")
        handleMessage(session, stanza);
    else if (stanza.name == "presence")
        handlePresence(session, stanza);
    else if (stanza.name == "iq")
        handleIq(session, stanza);
}

// Messages ---------------------------------------------------------------------------------

void Hub::handleMessage(const std::shared_ptr<Session>& s, Element& stanza)
{
    const std::string to = stanza.attrOr("to");
    const std::string id = stanza.attrOr("id");
    if (canon(to) == canon(domain())) {
        if (stanza.child("received", ns::kServerReceipts))
            return;  // the client's ack; kept in the received log only
        const Element* addresses = stanza.child("addresses", ns::kAddress);
        if (!addresses)
            return;
        // Blind copies: one copy per address, without the address list, and one receipt.
        std::int64_t firstGuid = 0;
        Element copy = stanza;
        std::erase_if(copy.children, [](const Element& c) { return c.ns == ns::kAddress; });
        for (const Element& a : addresses->children) {
            if (a.name != "address" || a.attrOr("type") != "bcc")
                continue;
            std::string peer = nodeOf(a.attrOr("jid"), domain());
            if (!users_.count(peer))
                continue;
            copy.setAttr("to", a.attrOr("jid"));
            std::int64_t guid = mintGuid();
            if (!firstGuid)
                firstGuid = guid;
            relayChat(s, copy, peer, guid);
        }
        if (firstGuid) {
            Element receipt("message", ns::kClient);
            receipt.setAttr("from", domain()).setAttr("id", "r" + std::to_string(firstGuid));
            receipt.add("received", ns::kReceipts)
                .setAttr("id", id)
                .setAttr("guid", std::to_string(firstGuid))
                .setAttr("type", "arrive");
            reply(s, stanza, receipt);
        }
        return;
    }
    std::string hostOfTo = to.substr(to.find('@') == std::string::npos ? 0 : to.find('@') + 1);
    hostOfTo = hostOfTo.substr(0, hostOfTo.find('/'));
    if (canon(hostOfTo) == canon(groupService())) {
        handleGroupMessage(s, stanza);
        return;
    }
    std::string peer = nodeOf(to, domain());
    if (!users_.count(peer)) {
        Element err("message", ns::kClient);
        err.setAttr("type", "error").setAttr("id", id).setAttr("from", to);
        Element& e = err.add("error");
        e.setAttr("code", "503").setAttr("type", "cancel");
        e.add("service-unavailable", ns::kStanzas);
        reply(s, stanza, err);
        return;
    }
    if (stanza.attrOr("type") == "error") {
        // A bounce is passed on as it is: no guid, no receipt, no history.
        stanza.setAttr("from", s->fullJid());
        if (auto peerSession = sessionOf(peer))
            peerSession->send(serialize(stanza));
        return;
    }
    const Element* receipt = stanza.child("received", ns::kReceipts);
    if (receipt && receipt->attrOr("type") == "readed") {
        stanza.setAttr("from", s->fullJid());
        if (auto peerSession = sessionOf(peer)) {
            peerSession->send(serialize(stanza));
        } else {
            // Kept for the history service's selectreceived after the peer's next login.
            Element stored = stanza;
            stored.setAttr("from", bareJid(s->node()));
            readReceipts_[peer].push_back(serialize(stored));
        }
        return;
    }
    std::int64_t guid = mintGuid();
    relayChat(s, stanza, peer, guid);
    Element arrive("message", ns::kClient);
    arrive.setAttr("from", domain()).setAttr("id", "r" + std::to_string(guid));
    arrive.add("received", ns::kReceipts)
        .setAttr("id", id)
        .setAttr("guid", std::to_string(guid))
        .setAttr("type", "arrive");
    reply(s, stanza, arrive);
}

void Hub::relayChat(
    const std::shared_ptr<Session>& s, Element stanza, const std::string& toNode, std::int64_t guid)
{
    stanza.setAttr("from", s->fullJid());
    stanza.setAttr("fromFullJID", s->fullJid());
    stanza.setAttr("guid", std::to_string(guid));
    stanza.setAttr("sendtimestamp", guidMillisText(guid));
    const std::string key = chatKey(s->node(), toNode);
    storeHistory(key, guid, serialize(stanza));
    deliver(toNode, stanza, key, guid);
}

void Hub::deliverOfflineAnnouncements(const std::shared_ptr<Session>& s)
{
    auto pending = std::move(offline_[s->node()]);
    offline_.erase(s->node());
    // One announcement per conversation: its newest message, carrying how many are waiting;
    // the client fetches the rest from the history service starting at that message's guid.
    std::vector<std::string> order;
    std::map<std::string, std::pair<int, const OfflineItem*>> newest;
    for (const auto& item : pending) {
        auto& slot = newest[item.conversation];
        if (slot.first++ == 0)
            order.push_back(item.conversation);
        slot.second = &item;
    }
    for (const auto& key : order) {
        auto [count, item] = newest[key];
        Element announce = item->stanza;
        announce.add("x", ns::kOfflineCount).text = std::to_string(count);
        s->send(serialize(announce));
    }
    for (const auto& e : later_[s->node()])
        s->send(serialize(e));
    later_.erase(s->node());
}

// Presence -----------------------------------------------------------------------------------

void Hub::rosterPush(const std::string& node, const RosterItem& item)
{
    auto s = sessionOf(node);
    if (!s)
        return;
    Element iq("iq", ns::kClient);
    iq.setAttr("type", "set").setAttr("id", "push" + std::to_string(mintGuid()));
    Element& it = iq.add("query", "jabber:iq:roster").add("item");
    it.setAttr("jid", item.jid).setAttr("subscription", item.subscription);
    if (!item.name.empty())
        it.setAttr("name", item.name);
    if (!item.ask.empty())
        it.setAttr("ask", item.ask);
    if (auto u = users_.find(nodeOf(item.jid, domain())); u != users_.end())
        it.setAttr("phone", u->second.phone);
    s->send(serialize(iq));
}

void Hub::handlePresence(const std::shared_ptr<Session>& s, Element& stanza)
{
    const std::string type = stanza.attrOr("type");
    const std::string me = s->node();
    User& user = users_[me];
    if (type.empty() || type == "unavailable") {
        bool wasAvailable = s->available;
        s->available = type.empty();
        Element out = stanza;
        out.setAttr("from", s->fullJid());
        for (const auto& [jid, item] : user.roster) {
            if (item.subscription != "from" && item.subscription != "both")
                continue;
            if (auto peer = sessionOf(nodeOf(jid, domain())); peer && peer->available) {
                out.setAttr("to", jid);
                peer->send(serialize(out));
            }
        }
        if (s->available && !wasAvailable) {
            for (const auto& [jid, item] : user.roster) {
                if (item.subscription != "to" && item.subscription != "both")
                    continue;
                if (auto peer = sessionOf(nodeOf(jid, domain())); peer && peer->available) {
                    Element p("presence", ns::kClient);
                    p.setAttr("from", peer->fullJid()).setAttr("to", s->fullJid());
                    s->send(serialize(p));
                }
            }
        }
        if (s->available && !s->offlineDelivered) {
            s->offlineDelivered = true;
            deliverOfflineAnnouncements(s);
        }
        return;
    }
    // Subscription handshake.
    std::string peer = nodeOf(stanza.attrOr("to"), domain());
    if (!users_.count(peer) || peer == me)
        return;
    User& other = users_[peer];
    auto item = [&](User& u, const std::string& node) -> RosterItem& {
        RosterItem& r = u.roster[bareJid(node)];
        r.jid = bareJid(node);
        return r;
    };
    auto add = [](std::string& sub, const char* dir) {
        std::string other = std::string(dir) == "to" ? "from" : "to";
        if (sub == "none" || sub == dir)
            sub = dir;
        else if (sub == other || sub == "both")
            sub = "both";
    };
    auto remove = [](std::string& sub, const char* dir) {
        std::string other = std::string(dir) == "to" ? "from" : "to";
        if (sub == "both")
            sub = other;
        else if (sub == dir)
            sub = "none";
    };
    if (type == "subscribe") {
        RosterItem& mine = item(user, peer);
        mine.ask = "subscribe";
        rosterPush(me, mine);
    } else if (type == "subscribed") {
        RosterItem& mine = item(user, peer);
        add(mine.subscription, "from");
        RosterItem& theirs = item(other, me);
        add(theirs.subscription, "to");
        theirs.ask.clear();
        rosterPush(me, mine);
        rosterPush(peer, theirs);
    } else if (type == "unsubscribed") {
        RosterItem& mine = item(user, peer);
        remove(mine.subscription, "from");
        RosterItem& theirs = item(other, me);
        remove(theirs.subscription, "to");
        theirs.ask.clear();
        rosterPush(me, mine);
        rosterPush(peer, theirs);
    } else if (type == "unsubscribe") {
        RosterItem& mine = item(user, peer);
        remove(mine.subscription, "to");
        RosterItem& theirs = item(other, me);
        remove(theirs.subscription, "from");
        rosterPush(me, mine);
        rosterPush(peer, theirs);
    } else {
        return;
    }
    Element out = stanza;
    out.setAttr("from", bareJid(me)).setAttr("to", bareJid(peer));
    if (type == "subscribe")
        out.setAttr("guid", std::to_string(mintGuid()));
    deliverLater(peer, out);
}

// Control ----------------------------------------------------------------------------------

bool Hub::addUser(const UserAccount& setup)
{
    std::lock_guard lock(mutex_);
    return addUserLocked(setup);
}

bool Hub::addUserLocked(const UserAccount& setup)
{
    const std::string node = canon(setup.node);
    if (!validNode(node) || users_.count(node))
        return false;
    User u;
    u.node = node;
    setPasswordLocked(u, setup.password);
    u.name = setup.name;
    u.phone = setup.phone;
    u.email = setup.email;
    users_[node] = std::move(u);
    return true;
}

bool Hub::addRosterItem(const std::string& rawOwner, const std::string& rawContact,
    const std::string& subscription, const std::string& name)
{
    const std::string owner = canon(rawOwner);
    const std::string contact = canon(rawContact);
    std::lock_guard lock(mutex_);
    auto it = users_.find(owner);
    if (it == users_.end() || !users_.count(contact))
        return false;
    RosterItem item;
    item.jid = bareJid(contact);
    item.subscription = subscription;
    item.name = name;
    it->second.roster[item.jid] = item;
    return true;
}

bool Hub::sendNotice(const std::string& rawNode, NoticeKind kind, const std::string& title,
    const std::string& content, const std::string& fromNode)
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    if (!users_.count(node))
        return false;
    std::int64_t guid = mintGuid();
    Element m("message", ns::kClient);
    m.setAttr("type", "chat")
        .setAttr("id", "notice" + std::to_string(guid))
        .setAttr("from", fromNode.empty() ? domain() : bareJid(canon(fromNode)))
        .setAttr("to", fullJid(node))
        .setAttr("guid", std::to_string(guid))
        .setAttr("sendtimestamp", guidMillisText(guid));
    switch (kind) {
    case NoticeKind::System: {
        Element& x = m.add("x", "jabber:x:SystemMessageExtention");
        x.addText("title", title);
        x.addText("content", content);
        break;
    }
    case NoticeKind::Team: {
        Element& msg = m.add("x", "http://jabber.org/protocol/pubacct").add("msg");
        msg.addText("msg_digest", title);
        msg.addText("msg_content", content);
        break;
    }
    case NoticeKind::Instruction:
        m.add("Instruction").text = content;
        break;
    }
    deliverLater(node, m);
    return true;
}

bool Hub::sendStanza(const std::string& rawNode, const std::string& xml)
{
    auto stanza = parseElement(xml);
    std::lock_guard lock(mutex_);
    const std::string node = canon(rawNode);
    if (!stanza || !users_.count(node))
        return false;
    if (!stanza->attr("to"))
        stanza->setAttr("to", fullJid(node));
    deliverLater(node, *stanza);
    return true;
}

bool Hub::endStream(const std::string& rawNode, const char* condition, bool removeAccount)
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    if (!users_.count(node))
        return false;
    if (auto s = sessionOf(node)) {
        s->closeWithError(condition);
        sessions_.erase(node);
    } else if (!removeAccount) {
        return false;
    }
    if (removeAccount) {
        users_.erase(node);
        offline_.erase(node);
        later_.erase(node);
    }
    return true;
}

void Hub::addReplyRule(const ReplyRule& rule)
{
    std::lock_guard lock(mutex_);
    rules_.push_back(rule);
}

void Hub::clearReplyRules()
{
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::vector<Received> Hub::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void Hub::clearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool Hub::waitForReceived(
    const std::function<bool(const Received&)>& match, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return receivedChanged_.wait_for(
        lock, timeout, [&] { return std::any_of(received_.begin(), received_.end(), match); });
}

bool Hub::isOnline(const std::string& rawNode) const
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    return sessions_.count(node) > 0;
}

int Hub::offlineCount(const std::string& rawNode) const
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    auto it = offline_.find(node);
    return it == offline_.end() ? 0 : static_cast<int>(it->second.size());
}

bool Hub::userExists(const std::string& rawNode)
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    return users_.count(node) > 0;
}

std::vector<std::string> Hub::takeReadReceipts(const std::string& rawNode)
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    auto out = std::move(readReceipts_[node]);
    readReceipts_.erase(node);
    return out;
}

std::optional<std::vector<std::string>> Hub::historyPage(const std::string& conversation,
    const std::string& begin, const std::string& end, int limit, int direction, bool includeBegin)
{
    auto parse = [](const std::string& text, std::int64_t& out) {
        if (text.empty())
            return true;
        std::size_t used = 0;
        try {
            out = std::stoll(text, &used);
        } catch (...) {
            return false;
        }
        return used == text.size();
    };
    std::int64_t from = 0, to = 0;
    if (!parse(begin, from) || !parse(end, to))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    auto it = history_.find(conversation);
    if (it == history_.end() || limit <= 0)
        return out;
    const auto& rows = it->second;  // ascending guid
    auto inRange = [&](std::int64_t g) {
        if (direction == 1) {
            // Older than begin (or up to it), newer than end.
            if (!begin.empty() && (includeBegin ? g > from : g >= from))
                return false;
            return end.empty() || g > to;
        }
        if (!begin.empty() && (includeBegin ? g < from : g <= from))
            return false;
        return end.empty() || g < to;
    };
    if (direction == 1) {
        for (auto r = rows.rbegin(); r != rows.rend() && static_cast<int>(out.size()) < limit; ++r)
            if (inRange(r->guid))
                out.push_back(r->xml);
    } else {
        for (auto r = rows.begin(); r != rows.end() && static_cast<int>(out.size()) < limit; ++r)
            if (inRange(r->guid))
                out.push_back(r->xml);
    }
    return out;
}

}  // namespace imserver::internal
