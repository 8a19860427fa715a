// The cache of one mail account: <MailCore2Cache>/<dir>/<dir>.db with its attachment files
// under <dir>/attachment, <dir> being the address when it is one safe name of at most 200
// bytes without "\", else "acct-" + the address's SHA-256 in hex.
//
// Tables (schema version in PRAGMA user_version, brought up to date by the ordered migrations
// of JTMailCore2DatabaseLayout.cpp; layouts change only by adding tables and columns, so a file
// of a later layout that has every table and column below is used as it is and keeps its
// version). A file of an unknown layout (also one of this build's version without a table or
// column of it) is rebuilt: a new file is built beside it with the rows of keptTable and
// flagChangesTable and renamed over it, so a kill or a fault at any moment leaves one of the two
// whole under the store's name; when some of those rows cannot be read or written, the old file
// also stays as <dir>.db.v<version>[.n] for a build that can. The file is in write-ahead-log
// mode: bodies are stored off the main thread while it reads.
//   folderTable      (1) folderId (integer key), path (unique), shortPath, flags, delimiter,
//                    uidValidity, position (in the server's last list; -1 when not listed)
//   mail_<folderId>  (1) UID, messageHeaderData, messageParserData, plainText, htmlText
//   attachmentTable  (1) (folderId, uidValidity, UID, partID) -> attachmentName
//   keptTable        (2) drafts and Sent copies the server has not taken (JTMailKeptMessage):
//                    id, kind, folder, flags, messageData, replacesFolder, replacesData,
//                    keptAt, failed.
//   flagsTable       (3) (folderId, UID) -> flags: a cached header's latest flags, read and
//                    changed without decoding its archive; they win over the archive's.
//   flagChangesTable (3, added without a new version: older builds of version 3 ignore it,
//                    where a new version would have them rebuild the file) id, folderId, UID,
//                    uidValidity, kind, flags: flag changes the user made that the server has
//                    not answered yet (see keepFlagChange).
//   bodyPiecesTable  (3, added as flagChangesTable) (folderId, UID, kind, seq) -> data, total,
//                    uidValidity: a large body stored off the main thread a piece per
//                    transaction, its mail_<folderId> column left empty; the row of seq -1
//                    holds the count (total) and the folder's UIDVALIDITY when it was stored, and
//                    is written last. Read only under the folder's UIDVALIDITY of now (a build
//                    that knows no pieces leaves them when it drops a folder); uidValidity was
//                    added later, and pieces from before it were dropped then. Older builds find
//                    no body and fetch it.
// keptTable and flagChangesTable are the only tables holding what the server lacks.
// Folder paths never go into SQL text; every value is bound. Attachment files are
// attachment/<folderId>-<uidvalidity>-<uid>/<partID>-<name> with the name made one safe
// component. Bodies are also kept in memory (LRU, 16 MB).
//
// Main thread only (the engine's). Every call finishes its disk work before it returns, but
// storeBody(); in WAL mode the main thread's commits do not wait for the disk and it never
// checkpoints: a writer connection of the store's own, which keeps the file open on a queue of
// its own, writes large bodies and runs the checkpoints after every write. A kept draft or Sent
// copy is the exception: keepMessage() and updateKeptMessage() return once it is on the disk.
// No call reports failure other than by an absent or empty answer.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailKeptMessage.h"
#include "app/UI/Mail_Nav/engine/internal/MailMemoryCache.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JTDBHelper;

namespace foundation {
class DispatchQueue;
}

class JTMailCore2Database {
public:
    static constexpr int kSchemaVersion = 3;
    static constexpr std::size_t kMemoryCacheBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxFolderNameBytes = 200;
    static constexpr std::size_t kMaxFileNameBytes = 100;

    // The account folder's name for an address (see above).
    [[nodiscard]] static std::string accountFolderName(std::string_view userName);
    // `prefix` and the attachment's `name` as one safe file name (NSUtil::storedFileName): no
    // "/", "\", NUL or control characters, not "." or "..", at most 100 bytes (cut on a UTF-8
    // boundary), ending in the extension its viewer is chosen by; "attachment" when nothing
    // is left.
    [[nodiscard]] static std::string safeFileName(std::string_view prefix, std::string_view name);
    // Removes the account's folder under `mailCacheDir` whether or not a store is open.
    static bool deleteAccountFolder(const std::string& mailCacheDir, std::string_view userName);

    // Opens (creating or rebuilding) the store of `userName` under `mailCacheDir`; nullptr
    // when the folder or the database cannot be made, or a rebuild failed (the old file stays
    // whole for the next open).
    [[nodiscard]] static std::unique_ptr<JTMailCore2Database> open(
        const std::string& mailCacheDir, const std::string& userName);
    ~JTMailCore2Database();
    JTMailCore2Database(const JTMailCore2Database&) = delete;
    JTMailCore2Database& operator=(const JTMailCore2Database&) = delete;

    // Removes the whole account folder; the store answers empty afterwards.
    void deleteDatabase();
    // Removes what came from the server (folders, headers, bodies, attachment files) and keeps
    // what the server lacks, the kept drafts and Sent copies and the flag changes it has not
    // answered (with the path and UIDVALIDITY of their folders), for the account's next check;
    // with none kept, the whole folder goes as in deleteDatabase().
    void deleteAllButKept();

    // Folders ------------------------------------------------------------------------------
    // The server's last list, in its order.
    [[nodiscard]] std::vector<mail::ImapFolder> localFolders();
    // Replaces the list; folders no longer listed lose their rows, memory entries and files.
    void updateLocalFolders(const std::vector<mail::ImapFolder>& folders);
    // Records the folder's UIDVALIDITY (from SELECT). A change from a known value drops the
    // folder's headers, bodies, memory entries and files first; true then. 0 (the server named
    // none) changes nothing.
    bool updateUidValidity(const std::string& folderPath, std::uint32_t uidValidity);
    [[nodiscard]] std::optional<std::uint32_t> uidValidity(const std::string& folderPath);

    // Headers ------------------------------------------------------------------------------
    [[nodiscard]] std::uint32_t localMaxUid(const std::string& folderPath);
    // At most `count` headers with a UID below `uid`, highest first.
    [[nodiscard]] std::vector<mail::ImapMessage> localMessages(
        const std::string& folderPath, std::uint32_t uid, std::uint64_t count);
    [[nodiscard]] std::optional<mail::ImapMessage> localMessage(
        const std::string& folderPath, std::uint32_t uid);
    // Upserts each header (one transaction); cached bodies of the same UIDs stay.
    void insertMessages(const std::string& folderPath, const std::vector<mail::ImapMessage>& list);
    // The cached header's latest flags, nullopt when it is not cached.
    [[nodiscard]] std::optional<int> localFlags(const std::string& folderPath, std::uint32_t uid);
    // Changes the cached header's flags alone; false when it is not cached.
    bool setLocalFlags(const std::string& folderPath, std::uint32_t uid, int flags);
    // Removes the rows, memory entries and attachment files of these UIDs.
    void deleteMessages(const std::string& folderPath, const std::vector<std::uint32_t>& uids);

    // Flag changes the server has not answered, oldest first: each is kept before its STORE is
    // sent and leaves once the server answered it, so one made without a connection, whose STORE
    // lost it, or cut short by the app's end waits for the account's next connection. They go
    // with their folder's headers. A mail has at most one adding and one removing row (no bit in
    // both), or one setting row: a newer change takes its bits from the older rows, so sending
    // what is kept never undoes a later change.
    struct FlagChange {
        std::int64_t id = 0;
        std::string folder;
        std::uint32_t uid = 0;
        std::uint32_t uidValidity = 0;
        mail::StoreFlagsKind kind = mail::StoreFlagsKind::Add;
        int flags = 0;
    };
    // Keeps `change` (its id is ignored) merged with the mail's rows of the same UIDVALIDITY;
    // the id of the row that carries it now (0 when it left none: nothing added or removed), or
    // nullopt when it could not be written.
    [[nodiscard]] std::optional<std::int64_t> keepFlagChange(const FlagChange& change);
    // The server answered `sent`, a STORE of the row `sent.id` with `sent`'s kind and flags: the
    // row loses those flags and goes when none is left. A row a newer change made another kind
    // meanwhile, or a setting row it changed, stays.
    void settleFlagChange(const FlagChange& sent);
    void removeFlagChange(std::int64_t id);
    // The flags the kept changes of one mail touch (every flag for a setting one); 0 when none.
    [[nodiscard]] int keptFlagBits(
        const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity);
    // The user gave up what the cache keeps for him: every flag change goes.
    void removeAllFlagChanges();
    [[nodiscard]] std::vector<FlagChange> flagChanges();

    // Bodies -------------------------------------------------------------------------------
    void insertBody(mailcache::BodyKind kind, const std::string& folderPath, std::uint32_t uid,
        const std::string& body);
    // The same, written off the main thread: the body is in memory at once (bodyPlace answers
    // it until it is written, whatever its size) and the store's writer queue writes it, one
    // body per transaction on a connection of its own, so the main thread neither copies nor
    // writes megabytes and its own reads do not wait (the file is in WAL mode). A body whose
    // folder's or message's bodies are dropped before it is written is not written, nor one
    // still queued when the store goes. `written` (optional) runs on the main queue once the
    // write ended, whether or not it was written.
    void storeBody(mailcache::BodyKind kind, const std::string& folderPath, std::uint32_t uid,
        std::shared_ptr<const std::string> body, std::function<void()> written = {});
    // Bodies handed to storeBody() and not written yet.
    [[nodiscard]] std::size_t pendingBodyWrites() const { return storing_.size(); }
    // Memory first, then the database (a hit goes into memory).
    [[nodiscard]] std::optional<std::string> body(
        mailcache::BodyKind kind, const std::string& folderPath, std::uint32_t uid);

    // A body read off the main thread (it may be megabytes): bodyPlace() on the main thread
    // answers the memory entry (shared, not copied) or where a BodyReader finds it; what the
    // reader read goes into memory with rememberBody(), unless the folder's or the message's
    // bodies were dropped meanwhile. Nullopt: the folder was never cached.
    struct BodyPlace {
        std::shared_ptr<const std::string> inMemory;
        std::int64_t folderID = 0;
        std::uint64_t generation = 0;  // of the dropped bodies, when looked up
    };
    [[nodiscard]] std::optional<BodyPlace> bodyPlace(
        mailcache::BodyKind kind, const std::string& folderPath, std::uint32_t uid);
    void rememberBody(mailcache::BodyKind kind, const BodyPlace& place, std::uint32_t uid,
        std::shared_ptr<const std::string> body);
    // Reads bodies from any thread, through a connection of its own that may outlive the
    // store and reads nothing once the store deleted its folder. Each call is one short use
    // of the file.
    class BodyReader {
    public:
        [[nodiscard]] std::optional<std::string> body(
            mailcache::BodyKind kind, std::int64_t folderID, std::uint32_t uid) const;

    private:
        friend class JTMailCore2Database;
        struct Shared;
        std::shared_ptr<Shared> shared_;
    };
    [[nodiscard]] BodyReader bodyReader();

    // Attachments --------------------------------------------------------------------------
    // Where the part's file goes (also when not stored yet).
    [[nodiscard]] std::string attachmentFilePath(const std::string& folderPath,
        std::uint32_t uidValidity, std::uint32_t uid, const std::string& partID,
        const std::string& fileName);
    // The stored file's path, or nullopt.
    [[nodiscard]] std::optional<std::string> attachment(const std::string& folderPath,
        std::uint32_t uidValidity, std::uint32_t uid, const std::string& partID,
        const std::string& fileName);
    // Records the part and, with data, writes its file atomically. False when nothing could
    // be written.
    bool saveAttachment(const std::string& folderPath, std::uint32_t uidValidity, std::uint32_t uid,
        const std::string& partID, const std::string& fileName,
        const std::optional<std::string>& data);

    // Kept drafts and Sent copies ----------------------------------------------------------
    // Keeps `message` (its id is ignored), on the disk when it returns (the log synced); the
    // new id, or nullopt when it could not be written.
    [[nodiscard]] std::optional<std::int64_t> keepMessage(const JTMailKeptMessage& message);
    // Replaces the kept message of `message.id` (data, folder, flags, what it replaces) and
    // clears its failed mark, on the disk when it returns; false when there is no such row or
    // it could not be written.
    bool updateKeptMessage(const JTMailKeptMessage& message);
    void setKeptFailed(std::int64_t id, bool failed);
    void removeKeptMessage(std::int64_t id);
    [[nodiscard]] std::optional<JTMailKeptMessage> keptMessage(std::int64_t id);
    // Oldest first.
    [[nodiscard]] std::vector<JTMailKeptMessage> keptMessages();
    // The kept messages' ids and kinds, oldest first: no message bytes are read.
    using KeptID = std::pair<std::int64_t, JTMailKeptMessage::Kind>;
    [[nodiscard]] std::vector<KeptID> keptIDs();

    // Kept messages read from any thread (the lists read them off the main thread): a reader
    // over this store's file that may outlive the store and reads nothing once the store
    // deleted its folder. Each call is one short use of the file, so the main thread waits at
    // most one message's read for it.
    class KeptReader {
    public:
        [[nodiscard]] std::vector<KeptID> ids() const;
        [[nodiscard]] std::optional<JTMailKeptMessage> message(std::int64_t id) const;

    private:
        friend class JTMailCore2Database;
        struct Shared;
        std::shared_ptr<Shared> shared_;
    };
    [[nodiscard]] KeptReader keptReader();

    // Tests: a hook asked before each step of a rebuild (CarryRow: before each row). Fail makes
    // the step fail as a fault would; Stop ends the rebuild there and leaves the files as a kill
    // at that moment would. An empty hook removes it. Main thread.
    enum class RebuildStep { ReadOld, Build, CarryRow, SetAside, MoveFiles, SwapIn, ClearFiles };
    enum class StepFault { None, Fail, Stop };
    static void setRebuildFaultForTesting(std::function<StepFault(RebuildStep)> hook);

    [[nodiscard]] const std::string& directory() const { return directory_; }
    [[nodiscard]] const std::string& databasePath() const { return databasePath_; }
    [[nodiscard]] const std::string& userName() const { return userName_; }
    [[nodiscard]] const mailcache::MailMemoryCache& memoryCache() const { return memory_; }

private:
    JTMailCore2Database(std::string userName, std::string directory, std::string databasePath,
        std::shared_ptr<JTDBHelper> db);
    // Layout and rebuild (JTMailCore2DatabaseLayout.cpp) ----
    bool prepareSchema();
    // The tables added without a version of their own (see the file comment).
    bool prepareUnversionedTables();
    // Runs the migrations after `version`, each in its transaction; false when one failed.
    bool migrate(int version);
    void removeRebuildLeftovers();
    // Replaces a file of an unknown layout `version` by a new one with what the server lacks;
    // false (the old file whole under its name) when that could not be done.
    bool rebuild(int version);
    enum class CarryResult { Carried, Failed, Stopped };
    // Writes rows read from the file before it was rebuilt, ids and all, into the new one (one
    // transaction); `notCarried` counts the rows that could not be written.
    CarryResult carryRows(const std::vector<JTMailKeptMessage>& kept,
        const std::vector<FlagChange>& flagChanges, std::size_t& notCarried);
    // Links the old file (the store's name) under <db>.v<version>[.n] as well; false when it
    // could be neither linked nor copied.
    bool setAside(int version);
    // The folder's id; created (not listed) when `create` and missing.
    std::optional<std::int64_t> folderID(const std::string& folderPath, bool create);
    void dropFolderContents(std::int64_t folderID, bool dropTable, bool keepFlagChanges = false);
    std::string attachmentFolder(
        std::int64_t folderID, std::uint32_t uidValidity, std::uint32_t uid) const;

    std::string userName_;
    std::string directory_;
    std::string databasePath_;
    std::shared_ptr<JTDBHelper> db_;
    mailcache::MailMemoryCache memory_ { kMemoryCacheBytes };
    bool deleted_ = false;
    std::shared_ptr<KeptReader::Shared> readers_;
    std::shared_ptr<BodyReader::Shared> bodyReaders_;
    // The writer of storeBody(): its connection, its queue, and the drops it checks.
    struct BodyWriter;
    std::shared_ptr<BodyWriter> bodyWriter_;
    void noteDrop();
    // The writer, opened at once (its connection keeps the file open), in WAL mode.
    void startWriter();
    static void checkpoint(BodyWriter& writer);
    // Writes one body on the writer's connection, in pieces past 256 KB; false when it was not
    // written (dropped meanwhile, or a failure).
    static bool writeBody(BodyWriter& writer, mailcache::BodyKind kind, std::int64_t folderID,
        std::uint32_t uid, const std::string& body, std::uint64_t generation);
    // A checkpoint on the writer's queue, unless one is queued already: what the main thread
    // wrote reaches the file there, and on the disk.
    void requestCheckpoint();
    // Around a write of the main thread: the writer lets it go first between two pieces of a
    // body, and a checkpoint follows it.
    void mainWriteStarts();
    void mainWriteEnded();
    struct WriteScope {
        explicit WriteScope(JTMailCore2Database& store, bool durable = false)
            : store(store)
            , durable(durable)
        {
            store.mainWriteStarts();
        }
        ~WriteScope()
        {
            store.mainWriteEnded();
            if (durable)
                store.requestCheckpoint();
        }
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;
        JTMailCore2Database& store;
        bool durable;
    };
    bool wal_ = false;
    unsigned writesSinceCheckpoint_ = 0;
    // Lives as long as the store: what the writer tells the main thread checks it first.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Bodies on their way to the file, by memory key: each entry's latest body.
    std::map<mailcache::MailMemoryCache::Key, std::shared_ptr<const std::string>> storing_;
    // Counts the drops of cached bodies (a folder's contents, messages, the whole store).
    std::uint64_t bodyDrops_ = 0;
};
