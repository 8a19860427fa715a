// Shared state of the IM stand-in server and the stanza handlers that act on it. Sessions call
// in from their own threads; every handler runs under one mutex, which keeps the server simple
// and its behaviour deterministic for tests. Delivery to a session never takes that mutex.
#pragma once

#include "testservers/common/BoundedLog.h"
#include "testservers/common/Listener.h"
#include "testservers/im/ImServer.h"
#include "testservers/im/internal/OfflineStore.h"
#include "testservers/im/internal/Xml.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace imserver::internal {

class Session;
class HttpServices;

namespace ns {
inline constexpr const char* kClient = "jabber:client";
inline constexpr const char* kStanzas = "urn:ietf:params:xml:ns:xmpp-stanzas";
inline constexpr const char* kReceipts = "urn:xmpp:receipts";
inline constexpr const char* kServerReceipts = "urn:ravo:xmpp:receipts";
inline constexpr const char* kOfflineCount = "ravo:offline:pushpull:count";
inline constexpr const char* kData = "jabber:x:data";
inline constexpr const char* kAddress = "http://jabber.org/protocol/address";
}  // namespace ns

struct RosterItem {
    std::string jid;  // bare
    std::string name;
    std::string subscription = "none";
    std::string ask;
};

struct User {
    std::string node;
    std::string salt;
    std::string passwordHash;  // hex SHA-256 of salt + password
    std::string name;
    std::string phone;
    std::string email;
    std::map<std::string, RosterItem> roster;  // by bare jid
    std::vector<std::string> silencedFriends;  // bare jids
    std::string pushToken;
    bool pushOpen = false;
    int unread = 0;
};

struct Member {
    std::string node;
    std::string nick;
    std::string joined;  // milliseconds as text
};

struct JoinRequest {
    std::string nick;
    std::string state;  // "", "beapproved" or "berefused"
};

struct Group {
    std::string node;  // gid#key
    std::string name;
    std::string owner;
    std::vector<Member> members;  // owner included
    std::set<std::string> admins;
    std::set<std::string> silent;
    std::map<std::string, std::string> invitations;  // invitee node -> inviter node
    std::map<std::string, JoinRequest> joinRequests;
    std::string created;
    int maxNum = 500;
};

struct Stored {
    std::int64_t guid = 0;
    std::string xml;
};

class Hub {
public:
    explicit Hub(Options options);
    ~Hub();

    bool start(std::string* error);
    void stop();
    // Ends every XMPP stream and listens again on the same port; the accounts, offline stores
    // and history stay, as in a restart of a server that keeps them on disk.
    bool restartXmpp(std::string* error);

    // Sessions -----------------------------------------------------------------------------
    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] const std::string& domain() const { return options_.domain; }
    [[nodiscard]] const std::string& controlToken() const { return controlToken_; }
    // Constant-time comparison with the control token.
    [[nodiscard]] bool isControlToken(std::string_view candidate) const;
    [[nodiscard]] SSL_CTX* tlsContext() const { return tls_; }
    [[nodiscard]] bool requireTls() const { return tls_ && options_.requireTls; }
    [[nodiscard]] bool checkPassword(const std::string& node, const std::string& password);
    // Registers a bound session; an older session of the same node and resource gets conflict.
    void sessionBound(const std::shared_ptr<Session>& session);
    void sessionEnded(Session* session);
    void handleStanza(const std::shared_ptr<Session>& session, Element stanza);
    // Registration on a stream before authentication.
    void handleRegistration(const std::shared_ptr<Session>& session, const Element& iq);
    // Appends to the received log (text already redacted), dropping the oldest entries past
    // its bounds.
    void record(std::string channel, std::string user, std::string text, int status = 0);

    // Control (see ImServer) -----------------------------------------------------------------
    bool addUser(const UserAccount& setup);
    bool addRosterItem(const std::string& owner, const std::string& contact,
        const std::string& subscription, const std::string& name);
    bool addGroup(const GroupSetup& setup);
    bool sendNotice(const std::string& node, NoticeKind kind, const std::string& title,
        const std::string& content, const std::string& fromNode);
    bool sendStanza(const std::string& node, const std::string& xml);
    bool endStream(const std::string& node, const char* condition, bool removeAccount);
    void addReplyRule(const ReplyRule& rule);
    void clearReplyRules();
    std::size_t releaseHeldReplies();
    std::vector<Received> received() const;
    void clearReceived();
    void forgetStored();
    bool waitForReceived(
        const std::function<bool(const Received&)>& match, std::chrono::milliseconds timeout) const;
    bool isOnline(const std::string& node) const;
    int offlineCount(const std::string& node) const;
    int xmppConnectionCount() const;
    bool loadSeed(const std::string& path, std::string* error);
    // The state file (State.cpp): what a restart keeps, as text; its load at start; its
    // write, skipped when nothing changed since the last one.
    [[nodiscard]] std::string stateText() const;
    bool loadState(const std::string& path, std::string* error);
    bool saveState(std::string* error);

    // HTTP services (HttpServices.cpp calls these) ---------------------------------------------
    // History page: JSON array of stanza texts, or nullopt for a malformed guid (error 200002).
    // Only messages up to guid `newest` are paged.
    std::optional<std::vector<std::string>> historyPage(const std::string& conversation,
        const std::string& begin, const std::string& end, int limit, int direction,
        bool includeBegin, std::int64_t newest = INT64_MAX);
    std::vector<std::string> takeReadReceipts(const std::string& node);
    bool userExists(const std::string& node);
    // The newest guid of a group's history that `node` may page: all of it for a member; for
    // one no longer in the group (removed, left, or the group dissolved), up to the newest of
    // the group's messages still waiting for it, since the login announced those and the
    // client pages them in; nullopt for anyone else.
    std::optional<std::int64_t> groupPageLimit(
        const std::string& groupNode, const std::string& node);

    std::uint16_t xmppPort = 0;
    std::uint16_t httpPort = 0;
    // The XMPP port the configuration service names (0: xmppPort), so a test can put a proxy
    // between the client and the server.
    std::atomic<std::uint16_t> advertisedXmppPort { 0 };
    std::atomic<std::uint16_t> advertisedUploadPort { 0 };
    // Options::conferenceRoutesAsGroup, changeable while serving.
    std::atomic<bool> conferenceRoutesAsGroup { true };

    // Helpers shared by the handler files --------------------------------------------------------
    [[nodiscard]] std::string bareJid(const std::string& node) const
    {
        return node + "@" + options_.domain;
    }
    [[nodiscard]] std::string fullJid(const std::string& node) const
    {
        return bareJid(node) + "/Smack";
    }
    [[nodiscard]] std::string groupService() const { return "group." + options_.domain; }
    [[nodiscard]] std::string conferenceService() const { return "conference." + options_.domain; }
    // Node of an address in this domain ("u#k@D/r" -> "u#k"); empty for other domains.
    [[nodiscard]] std::string nodeOf(const std::string& jid, const std::string& host) const;
    std::int64_t mintGuid();
    [[nodiscard]] std::string nowMillisText() const;
    // Milliseconds since 1970 on the server's clock (Options::nowMillis, else the system one).
    [[nodiscard]] std::int64_t nowMillis() const;
    // Nodes compare without regard to ASCII case, as address preparation folds them: every
    // node is stored and looked up in this form.
    static std::string canon(std::string_view node);
    static std::string chatKey(const std::string& a, const std::string& b);
    static std::string groupKey(const std::string& groupNode) { return "group:" + groupNode; }

private:
    // Handlers: call with mutex_ held.
    void handleMessage(const std::shared_ptr<Session>& s, Element& stanza);
    void handlePresence(const std::shared_ptr<Session>& s, Element& stanza);
    void handleIq(const std::shared_ptr<Session>& s, Element& stanza);
    void handleAccountIq(const std::shared_ptr<Session>& s, const Element& iq);
    void handleRosterIq(const std::shared_ptr<Session>& s, const Element& iq);
    void handleGroupIq(const std::shared_ptr<Session>& s, const Element& iq);
    void handleCreateRoom(const std::shared_ptr<Session>& s, const Element& iq);
    // `host` is the service the message was addressed to (the group service, or the
    // conference address when that is routed as a group).
    void handleGroupMessage(
        const std::shared_ptr<Session>& s, Element& stanza, const std::string& host);
    // Stores and delivers a one-to-one message. False, with nothing stored, when the peer is
    // offline and its store is full; the caller then answers resource-constraint.
    // Sets the stanza's from, guid and time attributes on the way.
    bool relayChat(const std::shared_ptr<Session>& s, Element& stanza, const std::string& toNode);
    // The error a sender gets for a message the peer's offline store has no room for.
    Element storeFullError(const Element& stanza, const std::string& to) const;
    void deliverOfflineAnnouncements(const std::shared_ptr<Session>& s);
    // Sends a group event <message from=G fromFullJID=actor><x xmlns=word>..</x></message>
    // to every member in `to` (all members when empty). An event for all members, or one the
    // caller says is the group's (`ofTheGroup`: a rename, whose author is answered apart), is
    // also stored in the group history, where a member's offline page finds it.
    void groupEvent(const Group& g, const std::string& actor, Element x,
        const std::vector<std::string>& to = {}, bool ofTheGroup = false);
    // Delivers to a user's session, keeping it until the user acknowledges its id, or keeps it
    // for the next login; false when it is kept nowhere and not delivered (unknown user, or
    // the user's store is full).
    bool deliver(const std::string& node, const Element& stanza, const std::string& conversation,
        std::int64_t guid);
    // Delivers to an available session, or keeps it until the next initial presence; false
    // when the user's offline store is full.
    bool deliverLater(const std::string& node, const Element& stanza);
    void rosterPush(const std::string& node, const RosterItem& item);
    // Sends a reply to `request`, applying the reply rules.
    void reply(const std::shared_ptr<Session>& s, const Element& request, const Element& answer);
    Element iqResult(const Element& request) const;
    Element iqError(const Element& request, int code, const char* type, const char* condition,
        const std::string& text = {}) const;
    void storeHistory(const std::string& conversation, std::int64_t guid, const std::string& xml);
    std::shared_ptr<Session> sessionOf(const std::string& node) const;
    std::string nickIn(const Group& g, const std::string& node) const;
    Group* groupOf(const std::string& jid);
    Member memberFromJid(const std::string& jid) const;
    bool addUserLocked(const UserAccount& setup);
    bool checkPasswordLocked(const User& user, const std::string& password) const;
    void setPasswordLocked(User& user, const std::string& password);

    Options options_;
    std::string controlToken_;
    SSL_CTX* tls_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable receivedChanged_;
    std::map<std::string, User> users_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;  // by node
    std::map<std::string, Group> groups_;  // by group node
    std::map<std::string, std::deque<Stored>> history_;  // by conversation key, ascending guid
    // Every stored row's conversation in storage order, which is guid order: the bound on
    // history drops from the front.
    std::deque<std::string> historyOrder_;
    std::size_t historyBytes_ = 0;
    OfflineStore offline_;
    std::vector<ReplyRule> rules_;
    // Answers kept by `hold` rules, oldest first, with the stream each was for.
    std::vector<std::pair<std::weak_ptr<Session>, std::string>> heldReplies_;
    testservers::BoundedLog<Received> received_;
    std::int64_t lastGuidMs_ = 0;
    std::int64_t guidSeq_ = 0;
    int nextGroupId_ = 100001;

    // The state file's writer: every second while the server runs, and once at its stop.
    void keepState();
    std::mutex saveMutex_;
    std::string savedState_;
    std::mutex saverMutex_;
    std::condition_variable saverWake_;
    std::thread saver_;

    std::atomic<bool> stopping_ { false };
    bool startXmpp(std::uint16_t port, std::string* error);
    std::unique_ptr<testservers::Listener> xmpp_;
    std::unique_ptr<HttpServices> http_;
};

}  // namespace imserver::internal
