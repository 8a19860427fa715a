// Core of the IM stand-in server: the listener, users and sessions, one-to-one relay with the
// server's arrive receipts and guids, delivery kept until the client acknowledges it, offline
// storage with per-conversation count announcements, history storage, notices and the reply
// rules. Group and account IQs live in GroupService.cpp and AccountService.cpp; the HTTP side
// in HttpServices.cpp.
#include "testservers/im/internal/Hub.h"

#include "testservers/im/internal/HttpServices.h"
#include "testservers/im/internal/Session.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace imserver::internal {

namespace {

// Offset between wall-clock milliseconds and the time part of a guid: mintGuid subtracts it and
// guidMillisText adds it back. Changing it would make guids already stored decode to other send
// times and break their order against new ones.
constexpr std::int64_t kGuidEpochMs = 1361753741828;

// Two lowercase digits per byte, high half first, so 0xA5 becomes "a5" and the result is twice
// `size` long.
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

// SHA-256 over the salt text followed by the password, as 64 hex digits. The salt goes in as its
// hex text, not as raw bytes, so stored salts and hashes match only while both stay in that form.
std::string hashPassword(const std::string& salt, const std::string& password)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string input = salt + password;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

// Accepts 1 to 256 bytes without control characters, the separators of an address ('@' and '/') or
// characters that have a meaning in XML. nodeOf splits addresses at '@' and '/', so a name holding
// one could not be found again.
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

// 32 random bytes as hex. Without randomness the server must not run with a guessable token.
std::string makeControlToken()
{
    unsigned char bytes[32];
    // An empty token signals the failure: start() then refuses to run, and isControlToken matches
    // nothing.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return hex(bytes, sizeof bytes);
}

// The stream error a connection beyond the cap gets, with the header it needs; sent without
// blocking, best effort.
void refuseStream(int fd, const std::string& domain)
{
    // The error has to stand inside an opened stream to be readable XML for the client, so header,
    // error and closing tag go out as one text.
    std::string text = "<?xml version='1.0'?><stream:stream xmlns=\"jabber:client\" "
                       "xmlns:stream=\"http://etherx.jabber.org/streams\" from=\""
        + escapeXml(domain)
        + "\" version=\"1.0\"><stream:error><resource-constraint "
          "xmlns=\"urn:ietf:params:xml:ns:xmpp-streams\"/></stream:error></stream:stream>";
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE, which would end the
    // process by default.
    [[maybe_unused]] auto n = ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// The memory a received-log entry holds, near enough to bound the log by.
std::size_t sizeOf(const Received& r)
{
    return r.channel.size() + r.user.size() + r.text.size();
}

}  // namespace

Hub::Hub(Options options)
    : options_(std::move(options))
    , controlToken_(makeControlToken())
    , offline_({ options_.maxOfflineMessagesPerUser, options_.maxOfflineBytesPerUser,
          options_.maxOfflineBytesTotal })
    , received_(options_.maxReceivedEntries, options_.maxReceivedBytes, sizeOf)
{
    conferenceRoutesAsGroup = options_.conferenceRoutesAsGroup;
}

Hub::~Hub()
{
    stop();
}

// Life cycle -------------------------------------------------------------------------------

bool Hub::start(std::string* error)
{
    // Sets the message if the caller wants one and returns false, so each check can end with a
    // single return.
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (!options_.tlsCertFile.empty()) {
        // With no certificate configured tls_ stays null. If loading fails below, the context
        // stays in tls_ and stop() frees it.
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, options_.tlsCertFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(tls_, options_.tlsKeyFile.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(tls_) != 1) {
            // OpenSSL keeps its errors in a queue per thread. Entries left there could be taken
            // for the failure of a later, unrelated TLS call on the same thread.
            ERR_clear_error();
            return fail("cannot load the TLS certificate or key");
        }
        SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
    }
    if (controlToken_.empty())
        return fail("no random bytes for the control token");
    std::error_code ec;
    // An existing state file wins and the seed is then not read, so accounts and messages from an
    // earlier run are not mixed with the initial data. The seed is for a first start or for
    // running without state.
    if (!options_.stateFile.empty() && std::filesystem::exists(options_.stateFile, ec)) {
        if (!loadState(options_.stateFile, error))
            return false;
    } else if (!options_.seedFile.empty() && !loadSeed(options_.seedFile, error)) {
        return false;
    }

    // Port 0 lets the system pick a free one; startXmpp puts the chosen number into xmppPort.
    // State is loaded before this, so the first client already finds its account.
    if (!startXmpp(0, error))
        return false;

    http_ = std::make_unique<HttpServices>(*this);
    if (!http_->start(error))
        return false;
    httpPort = http_->port();
    if (!options_.stateFile.empty()) {
        // The first save runs in the foreground so that a path that cannot be written fails the
        // start. The saver thread, started only after it, merely logs such errors.
        if (!saveState(error))
            return false;
        saver_ = std::thread([this] { keepState(); });
    }
    return true;
}

// Body of the saver thread: writes the state about once a second until stop() sets stopping_. A
// failed save is logged and tried again in the next round.
void Hub::keepState()
{
    std::unique_lock lock(saverMutex_);
    while (
        !saverWake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_.load(); })) {
        // The save runs without saverMutex_, because stop() needs that mutex to set stopping_ and
        // would otherwise wait for the disk. The loop condition needs it held again, hence the
        // lock afterwards.
        lock.unlock();
        std::string error;
        if (!saveState(&error))
            std::fprintf(stderr, "orbalt-imserver: %s\n", error.c_str());
        lock.lock();
    }
}

// Creates a fresh listener on `port` and publishes the port it got. Used by start() with 0 and by
// restartXmpp with the previous port, so clients can reconnect to the same address.
bool Hub::startXmpp(std::uint16_t port, std::string* error)
{
    using testservers::Listener;
    Listener::Settings settings;
    // A negative limit is raised to 0 first; converted directly to an unsigned size it would
    // become a huge one.
    settings.maxConnections = std::size_t(std::max(0, options_.maxXmppConnections));
    settings.port = port;
    xmpp_ = std::make_unique<Listener>(
        std::move(settings),
        [this](int fd) -> std::shared_ptr<Listener::Connection> {
            auto session = std::make_shared<Session>(*this, fd);
            if (!session->isValid())
                return nullptr;  // its destructor closes the socket
            return session;
        },
        [domain = options_.domain](int fd) { refuseStream(fd, domain); });
    if (!xmpp_->start(error))
        return false;
    xmppPort = xmpp_->port();
    return true;
}

// Ends the XMPP side and opens it again on the same port while accounts, history, stored messages
// and the HTTP side stay up. Fails before start() has created the listener and once stop() has
// begun.
bool Hub::restartXmpp(std::string* error)
{
    if (stopping_ || !xmpp_) {
        if (error)
            *error = "not serving";
        return false;
    }
    // Every stream ends as the process's would; what the server keeps stays.
    xmpp_->stop();
    {
        // The lock is taken only after the listener has stopped, since handleStanza and
        // sessionEnded need the same mutex to finish. Sessions still in the map are told to the
        // store here, so their unacknowledged messages wait for the next login.
        std::lock_guard lock(mutex_);
        for (const auto& [node, session] : sessions_)
            offline_.streamEnded(node);
        sessions_.clear();
    }
    return startXmpp(xmppPort, error);
}

// Can be called repeatedly: the first call sets stopping_ and later ones, such as the
// destructor's, return at once. The order is saver thread, HTTP, streams, final save, sessions,
// TLS context.
void Hub::stop()
{
    {
        // The flag changes under the saver's mutex. Otherwise it could be set between the saver's
        // check and its wait, the wake-up would be lost and stop() would sit out the rest of the
        // second.
        std::lock_guard lock(saverMutex_);
        if (stopping_.exchange(true))
            return;
    }
    saverWake_.notify_all();
    // Joined before the final save below, so two saves cannot run at the same time and an older
    // state cannot replace the last one.
    if (saver_.joinable())
        saver_.join();
    if (http_)
        http_->stop();
    if (xmpp_)
        xmpp_->stop();
    // After the streams ended: what was in flight is kept as waiting.
    if (!options_.stateFile.empty()) {
        std::string error;
        if (!saveState(&error))
            std::fprintf(stderr, "orbalt-imserver: %s\n", error.c_str());
    }
    {
        std::lock_guard lock(mutex_);
        sessions_.clear();
    }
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
    // Without a resource `slash` is npos, and substr then takes everything up to the end.
    std::string domainPart
        = jid.substr(at + 1, slash == std::string::npos ? slash : slash - at - 1);
    if (canon(domainPart) != canon(host))
        return {};
    return canon(jid.substr(0, at));
}

std::int64_t Hub::nowMillis() const
{
    // A clock given in the options replaces the system clock, so guids and send times can be made
    // repeatable.
    if (options_.nowMillis)
        return options_.nowMillis();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A guid is the time in milliseconds shifted left by 18 bits plus a sequence number. Time 5 with
// sequence 1 gives 5 * 262144 + 1 = 1310721. Values strictly increase, which historyPage relies on
// for its row order. It changes shared counters, so it is called with mutex_ held.
std::int64_t Hub::mintGuid()
{
    auto ms = nowMillis() - kGuidEpochMs;
    // Ids must grow even when the clock stands still or steps back.
    if (ms > lastGuidMs_) {
        lastGuidMs_ = ms;
        // The sequence is used up at 262144 ids for one time value. Moving the time part one ahead
        // of the clock keeps ids growing, and later calls count on from there until the clock has
        // caught up.
        guidSeq_ = 0;
    } else if (++guidSeq_ >= (1 << 18)) {
        ++lastGuidMs_;
        guidSeq_ = 0;
    }
    return (lastGuidMs_ << 18) | guidSeq_;
}

std::string Hub::nowMillisText() const
{
    return std::to_string(nowMillis());
}

// Send time recovered from the guid itself, so sendtimestamp and guid agree even when mintGuid ran
// ahead of the clock. The shift drops the sequence number: 1310721 gives back 5 before the epoch
// is added.
static std::string guidMillisText(std::int64_t guid)
{
    return std::to_string((guid >> 18) + kGuidEpochMs);
}

// Sorting the two names gives both directions one key: bob to alice and alice to bob both land in
// "chat:alice|bob". Callers pass canonical names.
std::string Hub::chatKey(const std::string& a, const std::string& b)
{
    return "chat:" + std::min(a, b) + "|" + std::max(a, b);
}

// The bound stream of a canonical node, or null when it has none. Reads sessions_ without locking,
// so the caller holds mutex_.
std::shared_ptr<Session> Hub::sessionOf(const std::string& node) const
{
    auto it = sessions_.find(node);
    return it == sessions_.end() ? nullptr : it->second;
}

// Empty result for a request: same id, and `from` is the address the client wrote to, which lets
// it match the answer to what it asked. The recipient is filled in by reply().
Element Hub::iqResult(const Element& request) const
{
    Element iq("iq", ns::kClient);
    iq.setAttr("type", "result").setAttr("id", request.attrOr("id"));
    if (const auto* to = request.attr("to"))
        iq.setAttr("from", *to);
    return iq;
}

// Built on iqResult and then turned into an error, so id and sender follow the same rule. A code
// of 0 or less leaves the numeric attribute out, and an empty text leaves out the text element.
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

// Sends an answer after applying the test rules. A rule matches the request's id or the namespace
// of its first child, and the first match still in force decides alone. Without a match the answer
// goes out undelayed.
void Hub::reply(const std::shared_ptr<Session>& s, const Element& request, const Element& answer)
{
    std::string id = request.attrOr("id");
    const Element* first = request.firstChild();
    int delay = 0;
    bool hold = false;
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        bool hit = (!id.empty() && it->match == id) || (first && it->match == first->ns);
        // `times` counts the uses left: 0 is used up and skipped, and a negative value never runs
        // out. With 2, two requests are affected and the third falls through to later rules.
        if (!hit || it->times == 0)
            continue;
        // Counted before the drop check, so a dropped answer uses up the rule as well.
        if (it->times > 0)
            --it->times;
        if (it->drop)
            return;
        delay = it->delayMs;
        hold = it->hold;
        break;
    }
    Element out = answer;
    if (!out.attr("to"))
        out.setAttr("to", s->fullJid());
    // Held answers wait for releaseHeldReplies and ignore the delay. They are serialized now, with
    // the address of the current stream.
    if (hold) {
        heldReplies_.emplace_back(s, serialize(out));
        return;
    }
    s->send(serialize(out), delay);
}

// Adds an entry to the bounded log and wakes the threads in waitForReceived, which test their
// condition again.
void Hub::record(std::string channel, std::string user, std::string text, int status)
{
    std::lock_guard lock(mutex_);
    received_.add({ std::move(channel), std::move(user), std::move(text), status });
    receivedChanged_.notify_all();
}

// Appends a row and then discards the oldest rows over all conversations until the total fits.
// With a limit of 100 and rows of 60, 30 and 50 bytes the sum is 140, so the 60 goes and 80
// remain.
void Hub::storeHistory(const std::string& conversation, std::int64_t guid, const std::string& xml)
{
    history_[conversation].push_back({ guid, xml });
    // One entry per stored row, in order of arrival. The front entry therefore names the
    // conversation whose first row is the oldest of all; rows and this list must change together.
    historyOrder_.push_back(conversation);
    historyBytes_ += xml.size();
    // The newest row stays even if it alone exceeds the limit, so the message just relayed can be
    // found in the history.
    while (historyBytes_ > options_.maxHistoryBytes && historyOrder_.size() > 1) {
        auto rows = history_.find(historyOrder_.front());
        assert(rows != history_.end() && !rows->second.empty() && "history order out of step");
        historyBytes_ -= rows->second.front().xml.size();
        rows->second.pop_front();
        // Emptied conversations are removed, which keeps the assertion above true: a key found in
        // history_ has at least one row.
        if (rows->second.empty())
            history_.erase(rows);
        historyOrder_.pop_front();
    }
}

// Hands over a chat message that must survive until acknowledged: in flight for a connected user,
// stored for an absent one. False means the store refused it or the account does not exist, and
// the sender then gets an error.
bool Hub::deliver(const std::string& node, const Element& stanza, const std::string& conversation,
    std::int64_t guid)
{
    OfflineStore::Message message { conversation, serialize(stanza), guid, stanza.attrOr("id") };
    if (auto s = sessionOf(node)) {
        // Kept until the client acknowledges it: written is not yet received, and a stream
        // that dies takes unread bytes with it.
        std::string xml = message.xml;
        // Registered before it is sent, so an acknowledgement cannot arrive for an entry that is
        // not there yet. The text was copied above because the message is moved away here.
        if (!offline_.addInFlight(node, std::move(message)))
            return false;
        // What a client leaves unacknowledged is held for its stream like what it leaves
        // unread: past the same bound it is cut off, and the message waits for its next login.
        if (offline_.inFlightBytes(node) > options_.maxQueuedBytesPerStream)
            s->shutdown();
        else
            s->send(std::move(xml));
        return true;
    }
    // The account check comes first, so nothing is stored for an unknown name.
    return users_.count(node) && offline_.addMessage(node, std::move(message));
}

// For presence, notices and raw stanzas: sent directly or queued until the user becomes available,
// without a guid entry, acknowledgement or history row. Unlike deliver, a bound stream that has
// not announced itself as available counts as absent.
bool Hub::deliverLater(const std::string& node, const Element& stanza)
{
    if (auto s = sessionOf(node); s && s->available) {
        s->send(serialize(stanza));
        return true;
    }
    return offline_.addLater(node, serialize(stanza));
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
    // CRYPTO_memcmp takes the same time wherever the first difference lies. It needs equal
    // lengths, so the sizes are compared first.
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

// Makes this stream the one for its account. Binding the same session again changes nothing.
void Hub::sessionBound(const std::shared_ptr<Session>& session)
{
    std::lock_guard lock(mutex_);
    auto& slot = sessions_[session->node()];
    // One stream per account: a new login ends the older one, as a login elsewhere does.
    if (slot && slot != session) {
        slot->closeWithError("conflict");
        // Messages the old stream never acknowledged go back to waiting before the new stream
        // takes the slot, so they are announced on it.
        offline_.streamEnded(session->node());
    }
    slot = session;
}

void Hub::sessionEnded(Session* session)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session->node());
    // Compared by pointer, not by name: a stream replaced in sessionBound may end after its
    // successor is in place and must not remove it.
    if (it == sessions_.end() || it->second.get() != session)
        return;
    // This reference keeps the session alive after the erase below, which could otherwise release
    // the last one while its name and address are still needed.
    std::shared_ptr<Session> ended = it->second;
    sessions_.erase(it);
    offline_.streamEnded(ended->node());
    // A dropped stream counts as going offline for the contacts.
    auto user = users_.find(ended->node());
    if (!ended->available || user == users_.end())
        return;
    Element gone("presence", ns::kClient);
    gone.setAttr("type", "unavailable").setAttr("from", ended->fullJid());
    for (const auto& [jid, item] : user->second.roster) {
        // "from" and "both" mark the contacts that may see this user's presence; the others hear
        // nothing of the change.
        if (item.subscription != "from" && item.subscription != "both")
            continue;
        if (auto peer = sessionOf(nodeOf(jid, domain())); peer && peer->available) {
            gone.setAttr("to", jid);
            peer->send(serialize(gone));
        }
    }
}

// Entry point for stanzas of a logged-in stream. One lock covers the whole handling, so the
// handlers and helpers below use the shared maps without locking. Stanzas with other names are
// ignored.
void Hub::handleStanza(const std::shared_ptr<Session>& session, Element stanza)
{
    std::lock_guard lock(mutex_);
    // handlePresence also depends on this check, as its users_[me] would otherwise create an empty
    // account.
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
        if (const Element* ack = stanza.child("received", ns::kServerReceipts)) {
            // The client has the stanza with this id: what was kept for it can go.
            (void)offline_.acknowledge(s->node(), ack->attrOr("id"));
            return;
        }
        const Element* addresses = stanza.child("addresses", ns::kAddress);
        if (!addresses)
            return;
        // Blind copies: one copy per address, without the address list, and one receipt.
        std::int64_t firstGuid = 0;
        Element copy = stanza;
        // Works on a copy, because the address list is still read from the original in the loop
        // below.
        std::erase_if(copy.children, [](const Element& c) { return c.ns == ns::kAddress; });
        for (const Element& a : addresses->children) {
            if (a.name != "address" || a.attrOr("type") != "bcc")
                continue;
            std::string peer = nodeOf(a.attrOr("jid"), domain());
            if (!users_.count(peer))
                continue;
            copy.setAttr("to", a.attrOr("jid"));
            // relayChat stamps a new guid on the copy each time, so the values of the previous
            // recipient are overwritten. A full store for one address gives an error for that
            // address and the rest still go out.
            if (!relayChat(s, copy, peer)) {
                reply(s, stanza, storeFullError(stanza, a.attrOr("jid")));
                continue;
            }
            if (!firstGuid)
                firstGuid = std::stoll(copy.attrOr("guid", "0"));
        }
        // The receipt carries the guid of the first copy that was accepted. If none was, no
        // receipt is sent.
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
        handleGroupMessage(s, stanza, groupService());
        return;
    }
    if (conferenceRoutesAsGroup && canon(hostOfTo) == canon(conferenceService())) {
        handleGroupMessage(s, stanza, conferenceService());
        return;
    }
    std::string peer = nodeOf(to, domain());
    // Also reached for addresses on foreign hosts, since nodeOf gives an empty name for them.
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
            // Beyond the peer's store bound it is dropped: receipts have no error path.
            Element stored = stanza;
            stored.setAttr("from", bareJid(s->node()));
            (void)offline_.addReadReceipt(peer, serialize(stored));
        }
        return;
    }
    if (!relayChat(s, stanza, peer)) {
        reply(s, stanza, storeFullError(stanza, to));
        return;
    }
    // relayChat wrote the guid into the stanza itself, so it is read back from there and names the
    // same message the peer received.
    const std::int64_t guid = std::stoll(stanza.attrOr("guid", "0"));
    Element arrive("message", ns::kClient);
    arrive.setAttr("from", domain()).setAttr("id", "r" + std::to_string(guid));
    arrive.add("received", ns::kReceipts)
        .setAttr("id", id)
        .setAttr("guid", std::to_string(guid))
        .setAttr("type", "arrive");
    reply(s, stanza, arrive);
}

// Stamps sender, guid and send time onto the stanza, delivers it and records it. The caller sees
// the changed stanza and takes the guid from it. On false the caller owes the sender an error.
bool Hub::relayChat(const std::shared_ptr<Session>& s, Element& stanza, const std::string& toNode)
{
    const std::int64_t guid = mintGuid();
    stanza.setAttr("from", s->fullJid());
    stanza.setAttr("fromFullJID", s->fullJid());
    stanza.setAttr("guid", std::to_string(guid));
    stanza.setAttr("sendtimestamp", guidMillisText(guid));
    const std::string key = chatKey(s->node(), toNode);
    // Delivered (or stored) before it goes into history, so a refused message leaves no trace.
    if (!deliver(toNode, stanza, key, guid))
        return false;
    storeHistory(key, guid, serialize(stanza));
    return true;
}

// `to` becomes the sender of the error, so with blind copies the client can tell which recipient
// was refused.
Element Hub::storeFullError(const Element& stanza, const std::string& to) const
{
    // As servers answer for a full offline store: try again later.
    Element err("message", ns::kClient);
    err.setAttr("type", "error").setAttr("id", stanza.attrOr("id")).setAttr("from", to);
    Element& e = err.add("error");
    e.setAttr("code", "500").setAttr("type", "wait");
    e.add("resource-constraint", ns::kStanzas);
    e.add("text", ns::kStanzas).text = "offline storage full";
    return err;
}

// Runs once per stream, when handlePresence first sees it available. After the announcements it
// sends the stanzas that deliverLater had queued.
void Hub::deliverOfflineAnnouncements(const std::shared_ptr<Session>& s)
{
    // One announcement per conversation: its newest message, carrying how many are waiting;
    // the client fetches the rest from the history service starting at that message's guid.
    // They stay stored until the client acknowledges the announcing stanza.
    for (const auto& [newest, count] : offline_.announce(s->node())) {
        auto announce = parseElement(newest.xml);
        if (!announce)
            continue;  // cannot happen for the server's own serialisation
        announce->add("x", ns::kOfflineCount).text = std::to_string(count);
        s->send(serialize(*announce));
    }
    for (auto& xml : offline_.takeLater(s->node()))
        s->send(std::move(xml));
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

// Two jobs: presence with no type or "unavailable" updates the stream and is passed to contacts,
// while the subscribe types change rosters on both sides and are forwarded to the peer.
void Hub::handlePresence(const std::shared_ptr<Session>& s, Element& stanza)
{
    const std::string type = stanza.attrOr("type");
    const std::string me = s->node();
    User& user = users_[me];
    if (type.empty() || type == "unavailable") {
        // The old state is kept so that the contacts' presence is sent only on the change to
        // available, not on each later status update.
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
                // The opposite direction to the loop above: "to" and "both" mark the contacts
                // whose presence this user may see.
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
            // Stays set for the life of the stream, so going unavailable and back does not repeat
            // the announcements. offlineCount reads it too.
            s->offlineDelivered = true;
            deliverOfflineAnnouncements(s);
        }
        return;
    }
    // Subscription handshake.
    std::string peer = nodeOf(stanza.attrOr("to"), domain());
    // Unknown peers and requests to oneself end here. Below, both accounts therefore exist and
    // `mine` and `theirs` lie in different rosters.
    if (!users_.count(peer) || peer == me)
        return;
    User& other = users_[peer];
    // Finds the entry for a contact or creates it; the address is set again so that a new entry is
    // complete.
    auto item = [&](User& u, const std::string& node) -> RosterItem& {
        RosterItem& r = u.roster[bareJid(node)];
        r.jid = bareJid(node);
        return r;
    };
    // Adds one direction: "none" plus "to" gives "to", "from" plus "to" gives "both", and a
    // direction already there changes nothing.
    auto add = [](std::string& sub, const char* dir) {
        std::string other = std::string(dir) == "to" ? "from" : "to";
        if (sub == "none" || sub == dir)
            sub = dir;
        else if (sub == other || sub == "both")
            sub = "both";
    };
    // The reverse of add: "both" without "to" leaves "from", "to" without "to" leaves "none", and
    // a missing direction changes nothing.
    auto remove = [](std::string& sub, const char* dir) {
        std::string other = std::string(dir) == "to" ? "from" : "to";
        if (sub == "both")
            sub = other;
        else if (sub == dir)
            sub = "none";
    };
    // A request only marks the sender's own entry as pending. The peer's roster stays as it is
    // until the peer answers with "subscribed".
    if (type == "subscribe") {
        RosterItem& mine = item(user, peer);
        mine.ask = "subscribe";
        rosterPush(me, mine);
    } else if (type == "subscribed") {
        RosterItem& mine = item(user, peer);
        // Approval lets the peer see this user, so it is "from" in this roster and "to" in the
        // peer's. Both entries change together to keep the two views consistent.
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
        // A refusal also ends a pending request, even if there was no subscription to remove.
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
    // Bare addresses, because a subscription belongs to the account and may be delivered on a
    // later stream.
    out.setAttr("from", bareJid(me)).setAttr("to", bareJid(peer));
    if (type == "subscribe")
        out.setAttr("guid", std::to_string(mintGuid()));
    if (!deliverLater(peer, out)) {
        Element err("presence", ns::kClient);
        err.setAttr("type", "error").setAttr("from", bareJid(peer)).setAttr("to", s->fullJid());
        if (const auto* id = stanza.attr("id"))
            err.setAttr("id", *id);
        Element& e = err.add("error");
        e.setAttr("code", "500").setAttr("type", "wait");
        e.add("resource-constraint", ns::kStanzas);
        s->send(serialize(err));
    }
}

// Control ----------------------------------------------------------------------------------

bool Hub::addUser(const UserAccount& setup)
{
    std::lock_guard lock(mutex_);
    return addUserLocked(setup);
}

// Expects mutex_ to be held. The name is made canonical before the checks, so "Bob" is refused
// when "bob" exists, and the existing account is left untouched.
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

// Writes the owner's side only, replacing an existing entry, and sends no push. For a mutual
// contact the caller adds the other side as well.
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

// Builds a server notice in the form its kind requires and hands it to deliverLater, so it is
// queued for absent users but does not enter the history. Without a sender it comes from the
// domain; an Instruction uses the content and ignores the title.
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
    return deliverLater(node, m);
}

// Passes a caller's own XML on without adding a sender or guid; only a missing recipient is filled
// in. Text that does not parse gives false.
bool Hub::sendStanza(const std::string& rawNode, const std::string& xml)
{
    auto stanza = parseElement(xml);
    std::lock_guard lock(mutex_);
    const std::string node = canon(rawNode);
    if (!stanza || !users_.count(node))
        return false;
    if (!stanza->attr("to"))
        stanza->setAttr("to", fullJid(node));
    return deliverLater(node, *stanza);
}

// Closes a user's stream with the given stream error and optionally deletes the account with its
// stored messages. Without a stream it fails, unless the account is to be removed, which also
// works for an absent user.
bool Hub::endStream(const std::string& rawNode, const char* condition, bool removeAccount)
{
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    if (!users_.count(node))
        return false;
    if (auto s = sessionOf(node)) {
        s->closeWithError(condition);
        // Since the entry is gone, a later sessionEnded for this stream finds nothing and returns
        // early.
        sessions_.erase(node);
        offline_.streamEnded(node);
    } else if (!removeAccount) {
        return false;
    }
    if (removeAccount) {
        users_.erase(node);
        offline_.erase(node);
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

std::size_t Hub::releaseHeldReplies()
{
    std::lock_guard lock(mutex_);
    std::size_t sent = 0;
    // The list is emptied first, so an answer is released at most once. Entries whose stream has
    // gone are discarded and not counted.
    for (auto& [session, xml] : std::exchange(heldReplies_, {})) {
        // Only to the stream still open for its user: a later login is another stream.
        if (auto s = session.lock(); s && sessionOf(s->node()) == s) {
            s->send(std::move(xml));
            ++sent;
        }
    }
    return sent;
}

std::vector<Received> Hub::received() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while new entries arrive.
    return { received_.entries().begin(), received_.entries().end() };
}

void Hub::clearReceived()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

void Hub::forgetStored()
{
    std::lock_guard lock(mutex_);
    offline_.clear();
}

// True as soon as an entry matches, including one logged before the call; false on timeout.
// `match` runs with mutex_ held, so it should stay short and not call back into the hub.
bool Hub::waitForReceived(
    const std::function<bool(const Received&)>& match, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return receivedChanged_.wait_for(lock, timeout,
        [&] { return std::any_of(received_.entries().begin(), received_.entries().end(), match); });
}

// A bound stream is enough; the user need not have sent presence.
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
    // Announced on the live stream, they wait only for the acknowledgement.
    if (auto s = sessionOf(node); s && s->offlineDelivered)
        return 0;
    return offline_.messageCount(node);
}

int Hub::xmppConnectionCount() const
{
    return xmpp_ ? static_cast<int>(xmpp_->connectionCount()) : 0;
}

// An empty token refuses all candidates; otherwise an empty candidate would match it.
bool Hub::isControlToken(std::string_view candidate) const
{
    return !controlToken_.empty() && candidate.size() == controlToken_.size()
        && CRYPTO_memcmp(candidate.data(), controlToken_.data(), candidate.size()) == 0;
}

// Highest group guid this user may page up to. Members have no limit. Others get the newest
// message of that group stored for them, so someone who has left can still fetch what was waiting.
std::optional<std::int64_t> Hub::groupPageLimit(
    const std::string& rawGroup, const std::string& rawNode)
{
    const std::string group = canon(rawGroup);
    const std::string node = canon(rawNode);
    std::lock_guard lock(mutex_);
    auto g = groups_.find(group);
    if (g != groups_.end()
        && std::any_of(g->second.members.begin(), g->second.members.end(),
            [&](const Member& m) { return m.node == node; }))
        return INT64_MAX;
    return offline_.newestStored(node, groupKey(group));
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
    return offline_.takeReadReceipts(node);
}

// Up to `limit` rows of a conversation, none newer than `newest`. Direction 1 runs from new to
// old, other values from old to new. Nullopt means a bound was not a number; an unknown
// conversation or a limit below 1 gives an empty page.
std::optional<std::vector<std::string>> Hub::historyPage(const std::string& conversation,
    const std::string& begin, const std::string& end, int limit, int direction, bool includeBegin,
    std::int64_t newest)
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
        // The whole text must be a number: "12x" stops after 2 of 3 characters and is refused.
        // Overflow makes stoll throw and is refused too, while empty text means no bound.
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
    // `end` is exclusive in both directions, and `begin` counts only with includeBegin. For guids
    // 10, 20, 30, 40 with begin 30, direction 1 and limit 2, the page is 20, 10, or 30, 20 with
    // includeBegin.
    auto inRange = [&](std::int64_t g) {
        if (g > newest)
            return false;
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
        // Walking from the back makes the limit keep the rows nearest to `begin`; walking forwards
        // would fill the page with the oldest ones.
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
