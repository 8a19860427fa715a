// One IMAP connection driven synchronously on a session thread: connects (TLS from the first
// byte or STARTTLS) and logs in on first use and again after the link dropped, remembers the
// selected folder, and turns libetpan's codes into mail errors. Not thread-safe except
// cancel() and interruptIdle().
#pragma once

#include "platform/foundation/Error.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"
#include "platform/mail/ImapSession.h"
#include "platform/mail/internal/MailStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mailimap;

namespace mail::internal {

class ImapConnection {
public:
    using Logger = std::function<void(ConnectionLogType, const std::string&)>;
    // `adoptedSocket`: see MailStream::Options (fuzzing only).
    ImapConnection(SessionSettings settings, Logger logger, int adoptedSocket = -1);
    ~ImapConnection();
    ImapConnection(const ImapConnection&) = delete;
    ImapConnection& operator=(const ImapConnection&) = delete;

    [[nodiscard]] foundation::Result<void> connect();
    [[nodiscard]] foundation::Result<std::vector<ImapFolder>> folders(
        std::string& namespacePrefix, char& namespaceDelimiter);
    [[nodiscard]] foundation::Result<ImapFolderInfo> select(const std::string& folder);
    [[nodiscard]] foundation::Result<std::vector<ImapMessage>> fetchByNumber(
        const std::string& folder, int requestKind, std::uint64_t location, std::uint64_t length);
    // Fetches fail with ErrorCode::NoSuchMessage, without a word to the server, when
    // `uidValidity` (0: any) is not the folder's: the UID would name another message.
    [[nodiscard]] foundation::Result<std::string> fetchWhole(
        const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity);
    // BODY.PEEK[section]<offset.length> (length 0: the whole section), undecoded.
    [[nodiscard]] foundation::Result<std::string> fetchSection(const std::string& folder,
        std::uint32_t uid, std::uint32_t uidValidity, const std::string& section,
        std::uint64_t offset, std::uint32_t length);
    [[nodiscard]] foundation::Result<Part> fetchStructure(
        const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity);
    // Refused without a word to the server when `uidValidity` (0: any) is not the folder's.
    [[nodiscard]] foundation::Result<void> store(const std::string& folder, std::uint32_t uid,
        std::uint32_t uidValidity, StoreFlagsKind kind, int flags);
    [[nodiscard]] foundation::Result<void> copy(
        const std::string& folder, std::uint32_t uid, const std::string& toFolder);
    [[nodiscard]] foundation::Result<void> expungeOne(const std::string& folder, std::uint32_t uid);
    [[nodiscard]] foundation::Result<std::uint32_t> append(
        const std::string& folder, const std::string& data, int flags);
    // IDLE until the server reports something or interruptIdle(); then DONE.
    [[nodiscard]] foundation::Result<void> idle(const std::string& folder);
    void logout();

    // Any thread.
    void cancel();
    void interruptIdle();
    // Cuts the running command short (it fails as cancelled) and refuses to connect again until
    // resume(); unlike cancel(), a later job may use the connection again. Any thread.
    void interrupt();
    // Before a job: lets an interrupted connection connect again (on a fresh link).
    void resume();

    // True when a read that just failed may run once more on a fresh connection: the link
    // failed, or the server refused to select a folder (its session may hold a folder deleted
    // and made again under it, which only a new login sees).
    [[nodiscard]] bool readMayRunAgain() const
    {
        return lastFailureWasLink_ || lastSelectWasRefused_;
    }
    [[nodiscard]] std::uint64_t bytesRead() const;

private:
    // NOOP on the selected folder, so the server announces what changed since the SELECT.
    foundation::Result<void> syncSelectedView();
    foundation::Error errorFor(int code, ErrorCode refused, const char* what);
    foundation::Result<void> ensureSelected(const std::string& folder);
    // Selects `folder`; true when its UIDVALIDITY is `uidValidity` (0: any), as the server
    // names it now (selected again when it differs).
    foundation::Result<bool> selectUnder(const std::string& folder, std::uint32_t uidValidity);
    // The same for a read: fails NoSuchMessage when the UIDVALIDITY is not `uidValidity`.
    foundation::Result<void> selectToRead(const std::string& folder, std::uint32_t uidValidity);
    void drop();
    bool hasCapability(const char* name) const;

    SessionSettings settings_;
    Logger logger_;
    mailimap* imap_ = nullptr;
    std::shared_ptr<MailStream> stream_;
    mutable std::mutex streamMutex_;  // stream_ as cancel() sees it
    bool cancelled_ = false;  // under streamMutex_
    bool interrupted_ = false;  // under streamMutex_
    std::string selected_;
    ImapFolderInfo selectedInfo_;
    bool lastFailureWasLink_ = false;
    bool lastSelectWasRefused_ = false;
    std::uint64_t bytesBefore_ = 0;  // read by earlier streams
    int adoptedSocket_ = -1;
    bool adopting_ = false;  // built over an adopted socket: never dial afterwards
};

}  // namespace mail::internal
