// One IMAP account's connection: every operation queues behind the previous one on the
// session's own thread (blocking libetpan calls), and its completion runs once, on the main
// queue. TLS from the first byte or STARTTLS, never plain. An urgent operation (the whole
// message by UID) runs on a second connection so it does not wait behind listings.
// Create, call and destroy on the main thread; destroying cancels what is queued and running
// (their completions do not run). Closing gently is cancelReads(): reads stop at once, writes
// (STORE, COPY, EXPUNGE, APPEND) finish within their command time-out, each with its
// completion; keep the session until they did.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"
#include "platform/mail/MailError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mail {

enum class ConnectionKind { Tls, StartTls };

// Protocol lines for a logger, called on the session's own thread (not the main queue).
// Credential lines never reach it: everything the client sends from LOGIN, AUTHENTICATE or
// SMTP AUTH up to the server's verdict is left out.
enum class ConnectionLogType {
    Received = 0,
    Sent = 1,
    SentPrivate = 2,
    ErrorParse = 3,
    ErrorReceived = 4,
    ErrorSent = 5
};
using ConnectionLogger = std::function<void(ConnectionLogType, const std::string& line)>;

struct SessionSettings {
    std::string host;
    int port = 993;
    ConnectionKind kind = ConnectionKind::Tls;
    std::string username;
    std::string password;
    std::string oauth2Token;  // non-empty: AUTHENTICATE XOAUTH2
    std::string caFile;  // extra trusted CA (tests); the system store is always used
    int timeoutSeconds = 30;  // on foundation::Clock

    bool operator==(const SessionSettings&) const = default;
};

// Request kinds, in the numbering the screens use; 1045 is what the lists ask for.
enum ImapMessagesRequestKind : int {
    RequestUid = 0,
    RequestFlags = 1 << 0,
    RequestHeaders = 1 << 1,
    RequestStructure = 1 << 2,
    RequestInternalDate = 1 << 3,
    RequestFullHeaders = 1 << 4,
    RequestHeaderSubject = 1 << 5,
    RequestGmailLabels = 1 << 6,
    RequestGmailMessageID = 1 << 7,
    RequestGmailThreadID = 1 << 8,
    RequestExtraHeaders = 1 << 9,
    RequestSize = 1 << 10,
};

template <class T> using Completion = std::function<void(foundation::Result<T>)>;
using ProgressHandler = std::function<void(std::uint64_t current, std::uint64_t maximum)>;

// Threads of IMAP and SMTP sessions not done with their work yet; each is done shortly after
// its session is destroyed, once its blocked call returns. For tests and diagnostics.
[[nodiscard]] int liveSessionThreads();
// The process is about to end: stops the thread of every IMAP and SMTP session, as destroying
// the session would (what is queued is dropped, the running command cancelled, no completion
// runs), and waits at most `seconds` of real time for all of them to end, each joined (not
// only done with its work, but past its thread-local and per-thread library cleanup), so that
// none still runs while the process's exit handlers free what it uses. True when none is left.
// Main thread; sessions made afterwards are not stopped.
[[nodiscard]] bool endSessionThreads(double seconds);

class ImapSession {
public:
    explicit ImapSession(SessionSettings settings);
    ~ImapSession();
    ImapSession(const ImapSession&) = delete;
    ImapSession& operator=(const ImapSession&) = delete;

    void setConnectionLogger(ConnectionLogger logger);

    // Connect and log in.
    void checkAccount(Completion<void> done);
    // NAMESPACE, then LIST "" "*".
    void fetchAllFolders(Completion<std::vector<ImapFolder>> done);
    // The default namespace's prefix and delimiter, known after fetchAllFolders.
    [[nodiscard]] std::string defaultNamespacePrefix() const;
    void folderInfo(const std::string& folder, Completion<ImapFolderInfo> done);
    // Sequence numbers [location, location + length - 1]; length UINT64_MAX: "location:*".
    // Sorted by sequence number, ascending; each carries the folder's UIDVALIDITY.
    void fetchMessagesByNumber(const std::string& folder, int requestKind, std::uint64_t location,
        std::uint64_t length, Completion<std::vector<ImapMessage>> done);
    // The whole RFC 822 message; urgent: on a connection of its own.
    void fetchMessageByUid(
        const std::string& folder, std::uint32_t uid, bool urgent, Completion<std::string> done);
    // The same, only while the folder's UIDVALIDITY is `uidValidity` (0: whatever it is): under
    // another the UID may name another message, so nothing is fetched and the fetch fails with
    // ErrorCode::NoSuchMessage. The body renderings below hold to the message's own.
    void fetchMessageByUid(const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity,
        bool urgent, Completion<std::string> done);
    // One part, decoded from its transfer encoding, in chunks with progress.
    void fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
        const std::string& partID, Encoding encoding, ProgressHandler progress,
        Completion<std::string> done);
    // The same, only while the folder's UIDVALIDITY is `uidValidity` (0: whatever it is), at
    // the structure's fetch and at every chunk's: under another, nothing more is fetched and the
    // fetch fails with ErrorCode::NoSuchMessage.
    void fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
        std::uint32_t uidValidity, const std::string& partID, Encoding encoding,
        ProgressHandler progress, Completion<std::string> done);
    void storeFlags(const std::string& folder, std::uint32_t uid, StoreFlagsKind kind, int flags,
        Completion<void> done);
    // The same, only while the folder's UIDVALIDITY is `uidValidity` (0: whatever it is), as the
    // SELECT the STORE runs under reports it: under another, or none, the UID may name another
    // message, so nothing is sent and the STORE fails with ErrorCode::Store.
    void storeFlags(const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity,
        StoreFlagsKind kind, int flags, Completion<void> done);
    void copyMessage(const std::string& folder, std::uint32_t uid, const std::string& toFolder,
        Completion<void> done);
    // Removes exactly `uid` (UID EXPUNGE, or EXPUNGE only when that UID alone is \Deleted).
    void expungeUid(const std::string& folder, std::uint32_t uid, Completion<void> done);
    // The UID the server gave (APPENDUID), or 0.
    void appendMessage(const std::string& folder, std::string messageData, int flags,
        Completion<std::uint32_t> done);
    // Body renderings that fetch only the message's text parts, one command each, the first
    // kMaxTextPartFetches of them: a message of thousands of parts costs no more (a caller
    // that wants them all fetches the message whole and parses it).
    static constexpr std::size_t kMaxTextPartFetches = 64;
    void htmlBodyRendering(
        const std::string& folder, const ImapMessage& message, Completion<std::string> done);
    void plainTextBodyRendering(const std::string& folder, const ImapMessage& message,
        bool stripWhitespace, Completion<std::string> done);
    // IDLE from `lastKnownUid`; `done` when the idle ends for whatever reason.
    void idle(const std::string& folder, std::uint32_t lastKnownUid, std::function<void()> done);
    void cancelIdle();
    // Drops the queued reads, interrupts a running one (their completions never run) and
    // refuses later reads; writes queued, running and asked later run to their end with their
    // completions.
    void cancelReads();
    // Writes queued or running (a write's completion is queued just before it stops counting).
    [[nodiscard]] int pendingWrites() const;
    void disconnect();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace mail
