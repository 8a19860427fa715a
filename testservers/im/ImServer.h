// The IM stand-in server for tests: an XMPP server with this app's own additions (domain
// announcement, server receipts with guids, offline counts, group service, notices, fixed-id
// custom IQs) and its HTTP side services (configuration, upload, history), on loopback only.
// Tests start it in-process through this class or run orbalt-imserver as a separate process.
// Every method is thread-safe; control calls may come from any thread while clients are served.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imserver {

struct Options {
    std::string domain = "orbalt.test";
    // PEM files of the server certificate. Without them no STARTTLS is offered (plain streams).
    std::string tlsCertFile;
    std::string tlsKeyFile;
    // With a certificate: authentication is refused until the stream runs over TLS.
    bool requireTls = true;
    // Optional JSON fixture with users, roster items and groups (format in internal/Seed.cpp).
    std::string seedFile;
    // Optional file the server keeps its state in (accounts, rosters, groups, history, what
    // waits for each user), read at start instead of the fixture when it exists and written
    // while the server runs and at its stop, so a later run goes on where this one ended.
    std::string stateFile;
    // The time its guids and time stamps count from, in milliseconds since 1970; unset, the
    // system clock. A test passes its virtual clock, so that server and client agree on what
    // is newer.
    std::function<std::int64_t()> nowMillis {};

    // Limits ---------------------------------------------------------------------------------
    // The server runs for days under scripts/run and any local user can reach its ports, so
    // every queue and store it keeps is bounded. Tests set them small.

    // XMPP streams at once; a connection beyond it gets a resource-constraint stream error.
    // Each stream costs a thread and two descriptors, so 256 fits a 1024-descriptor limit.
    int maxXmppConnections = 256;
    // A stream that has not authenticated this long after connecting is closed
    // (connection-timeout), so idle sockets cannot hold the slots above.
    std::chrono::milliseconds loginTimeout { 30000 };
    // Bytes queued for a client that does not read, and bytes of messages written to a client
    // and not yet acknowledged; beyond either its stream is closed.
    std::size_t maxQueuedBytesPerStream = 16u << 20;
    // Messages kept for a user, stored while it was away or written to it and not yet
    // acknowledged: a message beyond either per-user bound, or beyond the bound on all users
    // together, is not kept or delivered and its sender gets an error back (see README).
    std::size_t maxOfflineMessagesPerUser = 1000;
    std::size_t maxOfflineBytesPerUser = 16u << 20;
    std::size_t maxOfflineBytesTotal = 256u << 20;
    // Stored history of every conversation together; the oldest messages go first.
    std::size_t maxHistoryBytes = 256u << 20;

    // HTTP connections at once; one beyond it is answered 503 and closed.
    int maxHttpConnections = 128;
    // A request body larger than this is answered 413 without being read.
    std::size_t maxHttpBodyBytes = 16u << 20;
    // From the first byte of a request to the end of its header block; a slower client is
    // dropped.
    std::chrono::milliseconds httpHeaderTimeout { 5000 };
    // Reading a whole body, once the header block is in.
    std::chrono::milliseconds httpBodyTimeout { 30000 };
    // A kept-alive connection with no new request for this long is closed.
    std::chrono::milliseconds httpIdleTimeout { 5000 };
    // Uploaded files, kept in memory, all together; the oldest go first (their links then
    // answer 404).
    std::size_t maxUploadBytes = 256u << 20;

    // Messages to "<group>@conference.<domain>" go to the group as if sent to group.<domain>
    // (members get them from the group service), and the sender's echo comes from the
    // conference address. Off: such an address is unknown and answered with a 503 error.
    bool conferenceRoutesAsGroup = true;

    // The log of received stanzas and requests (received()); the oldest entries go first.
    std::size_t maxReceivedEntries = 10000;
    std::size_t maxReceivedBytes = 16u << 20;
};

struct UserAccount {
    std::string node;  // "user#key", as the client writes it
    std::string password;
    std::string name;
    std::string phone;
    std::string email;
};

struct GroupSetup {
    std::string id;  // group id without key, e.g. "1001"; the node is id + "#" + key
    std::string key;  // bare application key
    std::string name;
    std::string owner;  // user node
    std::vector<std::string> members;  // user nodes; the owner is added when missing
    std::vector<std::string> admins;
};

enum class NoticeKind {
    System,  // x jabber:x:SystemMessageExtention with title and content
    Team,  // x http://jabber.org/protocol/pubacct with msg_digest and msg_content
    Instruction,  // a message with an Instruction child (content as its text)
};

// Makes the server hold back or swallow its answers to matching requests. `match` is compared
// with the request's stanza id and with the namespace of its first child ("createroom").
struct ReplyRule {
    std::string match;
    int delayMs = 0;
    bool drop = false;
    int times = -1;  // how many replies it applies to; -1 for all
    // Keeps the answer until releaseHeldReplies(), however long that takes.
    bool hold = false;
};

// One thing the server received: an XMPP stanza from a client or an HTTP request. Secrets
// (passwords, SASL data, tokens) are stored as "***".
struct Received {
    std::string channel;  // "xmpp" or "http"
    std::string user;  // authenticated node for XMPP ("" before authentication); for HTTP the
                       // method and path ("POST /hms/manage/selectchat")
    std::string text;  // stanza as XML text; for HTTP the body ("" for a refused body)
    int status = 0;  // HTTP status of the answer; 0 for XMPP
};

namespace internal {
class Hub;
}

class ImServer {
public:
    explicit ImServer(Options options = {});
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Binds XMPP and HTTP listeners on 127.0.0.1 with ports the system picks, and serves them
    // on background threads. False (with `error` filled) when a listener or the TLS set-up fails.
    [[nodiscard]] bool start(std::string* error = nullptr);
    // Closes every stream and listener; called by the destructor.
    void stop();
    // A restart of the XMPP side that keeps what the server stores (accounts, offline messages,
    // history): every stream ends, and the server listens again on the same port. False (with
    // `error`) when it is not serving or cannot listen again.
    [[nodiscard]] bool restartXmpp(std::string* error = nullptr);

    [[nodiscard]] std::uint16_t xmppPort() const;
    [[nodiscard]] std::uint16_t httpPort() const;
    [[nodiscard]] const std::string& domain() const;
    // Random hex text made at construction; HTTP control requests must carry it in the
    // X-Control-Token header.
    [[nodiscard]] const std::string& controlToken() const;
    // {"xmpp":port,"http":port,"domain":"..."}: what orbalt-imserver prints. With the token,
    // "controlToken" is added: what it writes to its port file (mode 0600).
    [[nodiscard]] std::string portsJson(bool withControlToken = false) const;

    // Control --------------------------------------------------------------------------------
    // False when the node is taken or malformed.
    [[nodiscard]] bool addUser(const UserAccount& user);
    // Adds `contact` to the roster of `owner` (both nodes) with a subscription state.
    [[nodiscard]] bool addRosterItem(const std::string& owner, const std::string& contact,
        const std::string& subscription = "both", const std::string& name = {});
    [[nodiscard]] bool addGroup(const GroupSetup& group);
    // Delivers a notice to `node` now, or at its next login when it is offline. It comes from
    // the bare address of `fromNode` (a corp's notice account, say), or from the domain. False
    // when the user is unknown or its offline store is full.
    [[nodiscard]] bool sendNotice(const std::string& node, NoticeKind kind,
        const std::string& title, const std::string& content, const std::string& fromNode = {});
    // Hands any stanza (XML text) to `node`, now or after its next initial presence; for forms
    // the server never makes itself (legacy group events, odd replies). A stanza without `to`
    // gets the user's full address. False when the user is unknown, the text is no element or
    // the user's offline store is full.
    [[nodiscard]] bool sendStanza(const std::string& node, const std::string& xml);
    // Ends the user's stream with the conflict error, as a login elsewhere does.
    [[nodiscard]] bool kickOff(const std::string& node);
    // Removes the account; a connected stream ends with the not-authorized error.
    [[nodiscard]] bool deleteAccount(const std::string& node);
    // Makes the configuration service name `port` on 127.0.0.1 as the XMPP address (0: the
    // server's own), so a test can put the fault proxy in the client's path.
    void setAdvertisedXmppPort(std::uint16_t port);
    // The same for the upload service ("pafs") address (0: the server's own HTTP port).
    void setAdvertisedUploadPort(std::uint16_t port);
    // Changes Options::conferenceRoutesAsGroup while the server runs.
    void setConferenceRoutesAsGroup(bool routes);
    void addReplyRule(const ReplyRule& rule);
    // Ends the rules; answers already held stay held.
    void clearReplyRules();
    // Sends the answers that `hold` rules kept, in the order they were kept, to the streams
    // they were for that are still open; how many went.
    std::size_t releaseHeldReplies();

    [[nodiscard]] std::vector<Received> received() const;
    void clearReceived();
    // Drops whatever waits for any user (stored and unacknowledged messages, notices, receipts):
    // a test that shares the server starts with nothing left over from the one before.
    void forgetStored();
    // Waits until a received item satisfies `match`, or the timeout passes.
    [[nodiscard]] bool waitForReceived(
        const std::function<bool(const Received&)>& match, std::chrono::milliseconds timeout) const;
    [[nodiscard]] bool isOnline(const std::string& node) const;
    // Messages stored for a user and not yet announced on its current stream (all of them
    // while it is away). Announced, they stay stored until the announcement is acknowledged.
    [[nodiscard]] int offlineCount(const std::string& node) const;
    // XMPP streams open now, authenticated or not.
    [[nodiscard]] int xmppConnectionCount() const;

private:
    std::unique_ptr<internal::Hub> hub_;
};

}  // namespace imserver
