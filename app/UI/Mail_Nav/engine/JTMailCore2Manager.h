// The mail engine of the signed-in user and corp: its account list, one IMAP and one SMTP
// client per checked account, one cache per checked account, and the notifications of
// JTMailNotifications.h. Every mail screen talks to mail only through it; accounts are named
// by their address.
//
// Call order and threads: main thread only (asserted). Completions of the mail layer arrive on
// the main queue; the engine does its cache work there and posts its notifications and calls
// the callers' callbacks from tasks queued on the main queue, so none runs during the call that
// caused it. Operations on an account without a client in this run (not checked yet) start
// nothing; with only its cache open (openCache), its cache answers and server reads report
// their failure notice.
//
// Life: shareDefaultInstance() answers the engine of the current pair (JTCurrentUserProvider),
// made on first use and kept with the pair it was made for. On the sign-out notice and on the
// kick-off notice it deletes every stored account of that pair (records, keychain secrets,
// cache folders, also of accounts not opened in this run), all but the kept drafts and Sent
// copies and the flag changes the server has not answered, which wait in the cache for the
// account's next check unless the user chose to leave them (discardAllKept); on the sign-out
// notices, on the sign-in-again notice (which deletes nothing) and on a corp switch it closes
// its clients, drops its maps and lets the shared instance go.
//
// Closing an account's clients (those notices, deleting the account, opening another account
// with creatSession, new settings for the same account) cancels their reads at once: those
// completions never come, and body requests waiting on them are answered with nothing. Writes
// the engine accepted (send, append, flags, copy and expunge of a deletion, with the steps a
// replaced draft or a deletion chains) finish within the mail layer's command time-out, each
// with its completion and its notification, success or failure; only then does the account's
// cache go (closed, or deleted when the account was). Opening an account that has its clients
// already, with the same settings, keeps them.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailAccount.h"
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailClients.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"
#include "app/UI/Mail_Nav/engine/JTMailKeptMessage.h"
#include "app/UI/Mail_Nav/engine/internal/MailFlagChanges.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/mail/ImapMessage.h"
#include "platform/mail/MessageParser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mailbody {
class MailBodyWorker;
}

class JTMailCore2Manager : public std::enable_shared_from_this<JTMailCore2Manager> {
public:
    using TextCallback = std::function<void(std::optional<std::string>)>;
    // The parsed message stays the engine's: it is let go off the main thread once the callback
    // returned (a large one costs the main thread nothing to free); take what is needed.
    using ParserCallback = std::function<void(const std::optional<mail::MessageParser>&)>;
    // Why a body request was answered without a body.
    enum class BodyFailure {
        Unreachable,  // no connection: offline, the account's check failed, or the link broke
        NotOnServer,  // the server has no such message any more (removed, or its UID is of the
                      // folder's earlier UIDVALIDITY)
        Refused,  // the server answered, but not with a readable body
    };
    // A body answer with the reason of a failure (nullopt when the body came).
    using TextAnswer = std::function<void(std::optional<std::string>, std::optional<BodyFailure>)>;
    using ParserAnswer = std::function<void(
        const std::optional<mail::MessageParser>&, std::optional<BodyFailure>)>;
    using ErrorCallback = std::function<void(std::optional<foundation::Error>)>;
    using AppendCallback = std::function<void(foundation::Result<std::uint32_t>)>;
    using MessageRef = std::shared_ptr<mail::ImapMessage>;

    // Request kind of header pages: UID, flags, structure, full headers, size.
    static constexpr int kHeaderRequestKind = 1045;

    // The current pair's engine; nullptr when nobody is signed in (or the ids make no safe
    // folder). A different pair than the last one tears the old engine down first.
    [[nodiscard]] static std::shared_ptr<JTMailCore2Manager> shareDefaultInstance();
    // Tears the shared engine down and forgets it.
    static void releaseShareInstance();

    ~JTMailCore2Manager();
    JTMailCore2Manager(const JTMailCore2Manager&) = delete;
    JTMailCore2Manager& operator=(const JTMailCore2Manager&) = delete;

    // Accounts -----------------------------------------------------------------------------
    [[nodiscard]] std::vector<std::shared_ptr<JTMailAccount>> getMailAccountArray() const;
    [[nodiscard]] std::vector<std::string> getUserNameArray() const;
    // Checks a new account (IMAP login). Success stores it as the current account (others
    // not current, their clients kept), keeps its clients and a fresh cache store, and posts
    // kLoadAccountSuccess; failure posts kLoadAccountFail with the error and changes nothing.
    // False when no check was started (torn down, no address, neither password nor token).
    bool loginAccount(const JTMailAccount& account);
    bool addUserAccount(const JTMailAccount& account) { return loginAccount(account); }
    // Opens a stored account: as loginAccount, and on success the other accounts' clients are
    // closed. A failed check keeps the stored record. False (nothing posted) when no record,
    // or when the keychain holds no password for it (needsPassword). An account that has
    // clients keeps them (their reads and writes go on) when the check was made with the same
    // settings. The account's cache opens at once (openCache), before the server answers.
    bool creatSession(const std::string& userName);
    // Opens a stored account's cache without waiting for its check, so that what it holds
    // (folders, headers, bodies, kept drafts) can be read while the server does not answer.
    // Server operations on an account with a cache and no clients answer with their failure
    // notice. False when the account is not stored or its cache cannot be opened.
    bool openCache(const std::string& userName);
    // The account is stored but the keychain answers no password and it has no token (the
    // secret stayed in a keyring not reachable now): the user must type it again, and the
    // record goes back through loginAccount. An empty password is never sent.
    [[nodiscard]] bool needsPassword(const std::string& userName) const;
    // Removes the record, its secrets, clients and cache folder (by path, opened or not); the
    // folder goes once the account's writes ended, all but the drafts, Sent copies and flag
    // changes then still kept that the user has not given up (discardAllKept), which wait for
    // the account's next check. The account's folder list stays readable through
    // getFolderArray().
    void deleteUserAccount(const std::string& userName);
    [[nodiscard]] bool hasSession(const std::string& userName) const;
    // A check of the account is under way (its answer comes as kLoadAccountSuccess or Fail).
    [[nodiscard]] bool isChecking(const std::string& userName) const;
    // Someone waits for the account's server (a viewer whose body could not be had): while the
    // answer lives, the stored account is checked again on the clock, kServerWatchFirstDelay
    // seconds on, each later delay twice the one before up to kServerWatchMaxDelay, until a
    // check succeeds (kLoadAccountSuccess, on which the watcher asks again) or
    // kServerWatchChecks checks have failed (then only a new watch, or the network coming
    // back, starts them again); at once when the network comes back. These checks post no
    // failure: the watcher shows it already. Nothing is scheduled while nobody watches, so an
    // idle app is not woken. Let go of the answer on the main thread.
    static constexpr double kServerWatchFirstDelay = 5;
    static constexpr double kServerWatchMaxDelay = 60;
    static constexpr int kServerWatchChecks = 12;
    [[nodiscard]] std::shared_ptr<void> watchServer(const std::string& userName);
    // Tests: whether a check of a watched account is scheduled on the clock.
    [[nodiscard]] bool isServerWatchScheduled(const std::string& userName) const;

    // Folders and headers ------------------------------------------------------------------
    // Posts the cached list at once (kLoadLocalFolderSuccess), then asks the server.
    void loadAllFolder(const std::string& userName);
    // Only the first half of loadAllFolder: the cached list, posted during the call; nothing
    // when the account's cache is not open.
    void loadLocalFolder(const std::string& userName);
    [[nodiscard]] std::optional<std::vector<mail::ImapFolder>> getFolderArray(
        const std::string& userName) const;
    void loadFolderInfo(const std::string& userName, const std::string& folder);
    // Sequence numbers start + 1 (1 when start <= 0) onwards, `count` of them; 0: to the end.
    void loadMessage(const std::string& userName, const std::string& folder, std::int64_t start,
        std::uint64_t count);
    void syncMessage(const std::string& userName, const std::string& folder, std::int64_t start,
        std::uint64_t count);
    [[nodiscard]] std::uint32_t getLocalMessageMaxUID(
        const std::string& userName, const std::string& folder);
    [[nodiscard]] std::vector<mail::ImapMessage> loadLocalMessage(const std::string& userName,
        const std::string& folder, std::uint32_t uid, std::uint64_t count);
    // The message's flags as last known: the cache holds what every fetch brought and every
    // flag change of this run made (a refused change already put back). Screens ask here
    // rather than trust a copy of the message they were handed. Nullopt when the message is not
    // cached, or is of another UIDVALIDITY than the cached folder.
    [[nodiscard]] std::optional<int> messageFlags(
        const std::string& userName, const std::string& folder, const mail::ImapMessage& message);

    // Bodies and attachments ---------------------------------------------------------------
    // Cache first, else one server fetch per (account, folder, UID) at a time; every request
    // is answered exactly once, queued: with the body, or nullopt after a failure. Cached
    // bodies are read, and whole messages parsed, off the main thread. An account with its
    // cache open and no client (offline) answers from its cache; a body not cached waits for
    // the account's check under way, or is answered with nullopt when none is.
    void loadHtmlBody(const std::string& userName, const mail::ImapMessage& message,
        const std::string& folder, TextCallback callback);
    void loadPlainTextBody(const std::string& userName, const mail::ImapMessage& message,
        const std::string& folder, TextCallback callback);
    void loadMessageParser(const std::string& userName, const mail::ImapMessage& message,
        const std::string& folder, ParserCallback callback);
    // The same, told why when the body could not be had.
    void loadHtmlBody(const std::string& userName, const mail::ImapMessage& message,
        const std::string& folder, TextAnswer answer);
    void loadMessageParser(const std::string& userName, const mail::ImapMessage& message,
        const std::string& folder, ParserAnswer answer);
    // Downloads the part into its file; the callback gets the error or nullopt.
    void loadAttachment(const std::string& userName, const std::string& folder, std::uint32_t uid,
        const mail::Part& part, ErrorCallback callback);
    // The same, reported by kAttachmentProgressSuccess and kAttachmentSuccess.
    void loadAttachment(const std::string& userName, const std::string& folder, std::uint32_t uid,
        const mail::Part& part);
    // The same for a part of `message` as listed: fetched only under its UIDVALIDITY, and not
    // at all when the folder's known one is another (its UID names another mail now).
    void loadAttachment(const std::string& userName, const std::string& folder,
        const mail::ImapMessage& message, const mail::Part& part, ErrorCallback callback);
    void loadAttachment(const std::string& userName, const std::string& folder,
        const mail::ImapMessage& message, const mail::Part& part);
    [[nodiscard]] std::optional<std::string> getAttachment(const std::string& userName,
        const std::string& folder, std::uint32_t uid, const mail::Part& part);

    // Changes ------------------------------------------------------------------------------
    // What a sent mail leads to. The engine does it on the account's clients once the send
    // succeeded, before the callback, also when the account closed meanwhile: the copy filed
    // in `sentFolder` (read; kept in the cache until the server took it, and appended again at
    // the account's next connection after a failure), `flagSource` added to the source message
    // (answered 2, forwarded 64), or the source (the draft now sent) removed from its folder,
    // announced with kDeleteMessageSuccess; a kept draft now sent (`keptDraft`) leaves the
    // cache, and the server draft it stood for goes as the source does.
    struct AfterSend {
        std::optional<std::string> sentFolder;
        std::string sourceFolder;
        std::optional<mail::ImapMessage> source;
        int flagSource = 0;
        bool removeSource = false;
        std::optional<std::int64_t> keptDraft;
    };
    void sendMessage(const std::string& userName, std::string messageData, ErrorCallback callback)
    {
        sendMessage(userName, std::move(messageData), AfterSend {}, std::move(callback));
    }
    void sendMessage(const std::string& userName, std::string messageData, AfterSend after,
        ErrorCallback callback);
    // The flags the user's own drafts are filed with: read, for they are no news to him (the
    // Sent copy of a send is filed read too).
    static constexpr int kOwnDraftFlags = mail::MessageFlagDraft | mail::MessageFlagSeen;
    // On success posts kAddMessageSuccess, on failure kAddMessageFail; the completion
    // (optional) gets the new UID or 0, or the error.
    void appendMessage(const std::string& userName, const std::string& folder,
        std::string messageData, std::int64_t flags, AppendCallback completion = {});
    // saveDraft() replacing `oldDraft`.
    void replaceDraft(const std::string& userName, const std::string& folder,
        std::string messageData, const mail::ImapMessage& oldDraft, AppendCallback completion = {})
    {
        (void)saveDraft(userName, folder, std::move(messageData), oldDraft, std::nullopt,
            std::move(completion));
    }

    // Drafts and Sent copies the server has not taken -------------------------------------
    // Saves a draft into `folder`: kept in the account's cache first, then appended with
    // kOwnDraftFlags. Once the server took it the kept copy goes and `replaces` (the server
    // draft it stands for, in the same folder) is deleted, announced by kDeleteMessageSuccess;
    // a refused append keeps both. An append that fails leaves the kept copy, marked failed,
    // and posts kAddMessageFail with kKeptIDKey. `keptID` names a kept draft saved again: its
    // copy is replaced and keeps the server draft it replaces unless `replaces` is given.
    // Answers the kept id, or nullopt when nothing was kept or started (no clients or cache,
    // no such kept draft, or that one is being appended now): the caller keeps the text.
    std::optional<std::int64_t> saveDraft(const std::string& userName, const std::string& folder,
        std::string messageData, std::optional<mail::ImapMessage> replaces = std::nullopt,
        std::optional<std::int64_t> keptID = std::nullopt, AppendCallback completion = {});
    // Appends a kept draft or Sent copy again; false when it is not kept, is being appended
    // now, or the account has no clients.
    bool retryKept(const std::string& userName, std::int64_t keptID);
    // The account's kept messages that are not being appended now, oldest first.
    [[nodiscard]] std::vector<JTMailKeptMessage> keptMessages(const std::string& userName) const;
    // The same as rows, read and parsed on a background queue (a kept message may be megabytes)
    // and answered on the main queue; empty when the account has no cache.
    using KeptRowsCallback = std::function<void(std::vector<JTMailKeptRow>)>;
    void loadKeptRows(const std::string& userName, KeptRowsCallback done) const;
    // One kept message with its bytes, read on a background queue and answered on the main
    // queue; nullopt when it is not kept or is being appended now.
    using KeptCallback = std::function<void(std::optional<JTMailKeptMessage>)>;
    void loadKeptMessage(const std::string& userName, std::int64_t keptID, KeptCallback done) const;
    // Whether the message is kept and not being appended now; no message bytes are read.
    [[nodiscard]] bool isKept(const std::string& userName, std::int64_t keptID) const;
    // Forgets a kept message the user gave up (not while it is being appended).
    bool discardKept(const std::string& userName, std::int64_t keptID);
    // Optimistic: the message (changed in place) and the cache take the new flags and
    // kStoreFlagsSuccess is posted at once; a refusal puts the old flags back on the message
    // (if it still lives) and in the cache and posts kStoreFlagsFail. Flags exactly 8 or 16 are
    // refused here (deletion has its own call). Every change is kept in the cache before it is
    // sent, until the server answered it; one made while the account has its cache open and no
    // connection, whose STORE lost the connection (or its new one was refused at the login or
    // TLS) or was cut short by the app's end, is sent at the account's next connection (kept
    // across runs), and a newer change of the same mail takes the bits it changes from the kept
    // one. A kept change goes only while the folder's UIDVALIDITY, at the STORE's SELECT, is the
    // one it was made under.
    void storeMessageFlags(const std::string& userName, const std::string& folder,
        const MessageRef& message, std::int64_t kind, std::int64_t flags);
    // Copy to `trashFolder` (when given), add `flags`, expunge exactly that UID; the cache row
    // goes after the server removed it. A failed step stops the chain and posts
    // kDeleteMessageFail; the message stays.
    void deleteMessage(const std::string& userName, const std::string& folder,
        const mail::ImapMessage& message, std::int64_t flags,
        std::optional<std::string> trashFolder);
    void idleOperation(const std::string& userName, const std::string& folder,
        std::uint32_t lastKnownUid, std::function<void()> callback);

    // Before the user leaves (a sign-out, an account removed) ------------------------------
    // What is kept and not on the server: drafts and Sent copies.
    struct KeptLeft {
        int drafts = 0;
        int sentCopies = 0;
        [[nodiscard]] bool empty() const { return drafts == 0 && sentCopies == 0; }
    };
    // Counts the kept messages of `userNames` (every stored account when empty), opening their
    // caches; no message bytes are read.
    [[nodiscard]] KeptLeft keptLeft(const std::vector<std::string>& userNames);
    // Appends every kept message of `userNames` (every stored account when empty) once more,
    // on the account's clients or on clients made for this alone when it has none, and
    // answers on the main queue, once no append of them runs any more, with what is still
    // kept. An account whose password is not known keeps its messages. A failure is not told
    // by the failure alert: the caller asks the user. Also after a tearDown meanwhile.
    void storeKeptAgain(std::vector<std::string> userNames, std::function<void(KeptLeft)> done);
    // Forgets every kept message of `userNames` (every stored account when empty) that is not
    // being appended, and the flag changes the server has not answered: the user chose to leave
    // them.
    void discardAllKept(const std::vector<std::string>& userNames);

    // Life cycle ---------------------------------------------------------------------------
    // Deletes every stored account of the pair (all but the kept messages and flag changes),
    // then tears down.
    void deleteAllAccounts();
    // Closes every client (reads at once, writes once they ended), drops every map and stops
    // observing; a store stays until its account's writes ended. Idempotent.
    void tearDown();
    [[nodiscard]] bool isTornDown() const { return tornDown_; }
    // Accounts whose clients are closing, waiting for their writes to end.
    [[nodiscard]] std::size_t closingCount() const { return closing_.size(); }
    [[nodiscard]] const std::string& userID() const { return userID_; }
    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] const std::string& mailCacheDir() const { return list_.directory(); }

    // Tests: the cache store of a checked account; in-flight body fetches.
    [[nodiscard]] JTMailCore2Database* databaseForTesting(const std::string& userName) const;
    [[nodiscard]] std::size_t bodyFetchCountForTesting() const { return bodyFetches_.size(); }

private:
    JTMailCore2Manager(std::string userID, std::string corpID, JTMailAccountList list);
    [[nodiscard]] static std::shared_ptr<JTMailCore2Manager> make(
        std::string userID, std::string corpID);
    void observeNotices();

    // One account's clients and the writes under way on them. A write counts from its start
    // until its completion, and whatever that starts, has run; closing clients live until
    // their last write ended.
    struct Sessions {
        std::string userName;
        mail::SessionSettings imapSettings;
        mail::SessionSettings smtpSettings;
        std::unique_ptr<JTMailImapClient> imap;
        std::unique_ptr<JTMailSmtpClient> smtp;
        int writes = 0;
        bool closing = false;
    };
    using SessionsRef = std::shared_ptr<Sessions>;

    struct PendingCheck {
        std::shared_ptr<JTMailAccount> account;
        SessionsRef sessions;
        bool opensStored = false;
        bool quiet = false;  // a watch's: a failure is logged, not posted
    };
    bool startCheck(std::shared_ptr<JTMailAccount> account, bool opensStored, bool quiet = false);
    // Watches of accounts' servers (watchServer).
    struct ServerWatch {
        int watchers = 0;
        double delay = kServerWatchFirstDelay;
        int failedChecks = 0;
        std::optional<std::uint64_t> timer;  // a foundation::TimerID
    };
    void scheduleServerCheck(const std::string& userName);
    void serverCheckDue(const std::string& userName);
    void serverWatchEnded(const std::string& userName);
    void networkChanged();
    void checkFinished(std::uint64_t id, const foundation::Result<void>& result);
    // Cancels the clients' reads and lets their writes end; answers the account's waiting body
    // requests with nothing. The caller drops `s` from sessions_.
    void close(const SessionsRef& s);
    void writeEnded(const SessionsRef& s);
    void closed(const SessionsRef& s);
    [[nodiscard]] bool isClosing(const std::string& userName) const;
    // Deletes the account's cache folder, unless a newer engine of this pair holds it.
    void deleteCache(const std::string& userName);
    [[nodiscard]] bool newerEngineHolds(const std::string& userName) const;
    // The completion of a write on `s`: `f(engine, s, result)` runs also after tearDown, then
    // the write counts as ended.
    template <class T, class F> mail::Completion<T> writeCompletion(const SessionsRef& s, F f)
    {
        ++s->writes;
        return [weak = weak_from_this(), ws = std::weak_ptr<Sessions>(s), f = std::move(f)](
                   foundation::Result<T> result) mutable {
            auto self = weak.lock();
            auto sessions = ws.lock();
            if (!self || !sessions)
                return;
            f(*self, sessions, std::move(result));
            self->writeEnded(sessions);
        };
    }
    // A write's outcome, posted also after tearDown.
    static void report(
        std::string name, foundation::Value object, foundation::Dictionary userInfo = {});

    // Folders and headers
    void fetchPage(const std::string& userName, const std::string& folder, std::int64_t start,
        std::uint64_t count, bool sync);

    // Bodies (JTMailCore2ManagerBodies.cpp)
    using BodyKey = std::tuple<std::string, std::string, std::uint32_t>;
    struct Waiter {
        mailcache::BodyKind kind;
        TextAnswer text;
        ParserAnswer parser;
    };
    // What is under way for one message: a cache read or parse off the main thread, a server
    // fetch, or a wait for the account's check. Requests that come meanwhile wait in its list.
    struct BodyFetch {
        std::uint64_t id = 0;  // a late answer of work answered otherwise does nothing
        mail::ImapMessage message;
        std::vector<Waiter> waiters;
        unsigned looked = 0;  // bits of the kinds already looked for in the cache
        bool busy = false;
        bool waitsForCheck = false;
    };
    struct BodyFound;
    void requestBody(const std::string& userName, const mail::ImapMessage& message,
        const std::string& folder, Waiter waiter);
    void advanceBody(const BodyKey& key);
    void readCachedBody(const BodyKey& key, BodyFetch& work, mailcache::BodyKind kind);
    void startBodyFetch(const BodyKey& key, BodyFetch& work, mailcache::BodyKind kind);
    void bodyFetched(const BodyKey& key, std::uint64_t id, mailcache::BodyKind kind, bool whole,
        foundation::Result<std::string> result);
    void bodyFound(const BodyKey& key, std::uint64_t id, mailcache::BodyKind kind, BodyFound found);
    // Answers the kind's waiters with the body, or (both nullopt) with nothing and `failure`.
    void answerKind(BodyFetch& work, mailcache::BodyKind kind, std::optional<std::string> text,
        std::optional<mail::MessageParser> parser, BodyFailure failure = BodyFailure::Refused);
    void answerAllWithNothing(const std::string& userName);
    // The account's check ended: bodies waiting for it are fetched, or answered with nothing.
    void resumeBodies(const std::string& userName);
    // `listed`: the message's UIDVALIDITY as its caller listed it, if the caller has it.
    void startAttachment(const std::string& userName, const std::string& folder, std::uint32_t uid,
        std::optional<std::uint32_t> listed, const mail::Part& part, ErrorCallback callback,
        bool notify);

    // Changes
    // A UID operation on a message fetched under another UIDVALIDITY than the folder's known
    // one is refused before anything reaches the server.
    static void reportAppend(const std::string& userName, const std::string& folder, int flags,
        const foundation::Result<std::uint32_t>& result,
        std::optional<std::int64_t> keptID = std::nullopt, bool retried = false);
    // Appends the kept message; the server's answer removes it or marks it failed. False (and
    // nothing started) when an append of it is under way already, by this engine or another.
    bool startKeptAppend(
        const SessionsRef& s, JTMailKeptMessage message, bool retried, AppendCallback completion);
    // Keeps the Sent copy and appends it; without a cache it is appended unkept.
    void fileSentCopy(const SessionsRef& s, const std::string& folder, std::string messageData);
    void keptDraftSent(const SessionsRef& s, std::int64_t keptID);
    // Sent copies kept from earlier connections, appended again.
    void appendKeptCopies(const SessionsRef& s);
    [[nodiscard]] bool isKeptInFlight(const std::string& userName, std::int64_t id) const;
    void startAppend(const SessionsRef& s, const std::string& folder, std::string messageData,
        int flags, AppendCallback completion);
    // A flag change the user made: applied here, kept in the cache, and sent on `s` (none: no
    // connection now).
    void startStore(const std::string& userName, const SessionsRef& s, const std::string& folder,
        const MessageRef& message, mail::StoreFlagsKind kind, int flags);
    // A flag change made here: on the message, in the cache and announced; nullopt (and a
    // failure notice) for a message of another UIDVALIDITY.
    struct LocalFlagChange {
        int before = 0;
        foundation::Dictionary payload;
    };
    std::optional<LocalFlagChange> applyFlagChange(const std::string& userName,
        const std::string& folder, const MessageRef& message, mail::StoreFlagsKind kind, int flags);
    // What a refusal of a change made in this run puts back.
    struct FlagRestore {
        int before = 0;
        std::weak_ptr<mail::ImapMessage> message;
        foundation::Dictionary payload;
    };
    // The STORE of `kept` (its row, or id 0 when none was written): a success or a refusal
    // settles its row, a connection lost or refused before the STORE went leaves it kept; a
    // refusal undoes it (undoFlagChange).
    void sendFlagChange(const SessionsRef& s, const JTMailCore2Database::FlagChange& kept,
        std::optional<FlagRestore> restore);
    void undoFlagChange(const std::string& userName, const JTMailCore2Database::FlagChange& kept,
        const std::optional<FlagRestore>& restore);
    // Sends the account's kept flag changes, oldest first (none whose STORE is under way).
    void sendKeptFlagChanges(const SessionsRef& s);
    // A header page of `folder` takes the kept changes the server has not answered yet.
    void layKeptFlagChanges(const std::string& userName, const std::string& folder,
        std::vector<mail::ImapMessage>& messages);
    void afterSend(const SessionsRef& s, const AfterSend& after, std::string messageData);
    [[nodiscard]] bool isStale(
        const std::string& userName, const std::string& folder, const mail::ImapMessage& message);
    void startDelete(const SessionsRef& s, const std::string& folder,
        const mail::ImapMessage& message, int flags, std::optional<std::string> trashFolder);
    void deleteStep(const SessionsRef& s, const std::string& folder,
        const mail::ImapMessage& message, int flags, std::optional<std::string> trashFolder);

    // Queued work that does nothing once the engine is torn down or gone.
    void post(std::string name, foundation::Value object, foundation::Dictionary userInfo = {});
    static void queue(std::function<void()> task);
    template <class F> auto guarded(F f)
    {
        return [weak = weak_from_this(), generation = generation_, f = std::move(f)](
                   auto&&... args) mutable {
            auto self = weak.lock();
            if (!self || self->generation_ != generation || self->tornDown_)
                return;
            f(*self, std::forward<decltype(args)>(args)...);
        };
    }
    [[nodiscard]] JTMailImapClient* imap(const std::string& userName) const;
    [[nodiscard]] JTMailCore2Database* database(const std::string& userName) const;
    [[nodiscard]] mail::ConnectionLogger logger() const;

    std::string userID_;
    std::string corpID_;
    JTMailAccountList list_;
    JTMailClientFactory factory_;
    std::uint64_t generation_ = 1;
    bool tornDown_ = false;
    bool observing_ = false;

    std::map<std::uint64_t, PendingCheck> pendingChecks_;
    std::map<std::string, ServerWatch> serverWatches_;
    std::shared_ptr<foundation::Object> networkMonitor_;
    std::uint64_t nextCheckID_ = 1;
    std::map<std::string, SessionsRef> sessions_;
    std::vector<SessionsRef> closing_;
    // Deleted accounts whose cache folder goes once their closing writes ended.
    std::set<std::string> deleteWhenClosed_;
    // A torn-down engine keeps itself while writes of closing clients are under way.
    std::shared_ptr<JTMailCore2Manager> selfWhileClosing_;
    std::map<std::string, std::unique_ptr<JTMailCore2Database>> databases_;
    std::map<std::string, std::vector<mail::ImapFolder>> folders_;
    std::uint64_t nextBodyID_ = 1;
    std::shared_ptr<mailbody::MailBodyWorker> bodyWorker_;
    // Flag changes a header page answered before them must not take back.
    mailflags::MailFlagChanges flagChanges_;
    // Kept flag changes (account, row id in the cache) with STOREs under way, and how many.
    std::map<std::pair<std::string, std::int64_t>, int> flagChangesSending_;
    std::map<BodyKey, BodyFetch> bodyFetches_;

    // Leaving (JTMailCore2ManagerLeaving.cpp)
    struct KeptFlush;
    // Clients for appends alone, without a check and outside sessions_; null when the account
    // has no known password or no clients can be made.
    [[nodiscard]] SessionsRef quietSessions(const std::string& userName);
};
