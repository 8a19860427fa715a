// A kept draft or Sent copy is on the disk before the call that keeps it returns: its commit
// syncs the write-ahead log on the caller's thread. Other writes of the main thread leave the
// disk to the store's writer. Seen through a VFS that wraps the default one and counts the
// syncs of the log that follow a commit's frames.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/storage/UserFolders.h"
#include "platform/foundation/RunLoop.h"

#include "tests/app/storage/StorageTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts, per thread of interest, the syncs of "-wal" files that follow a write of frames (a
// commit under synchronous FULL) rather than of the log's header (which SQLite syncs when it
// starts the log over, whatever the setting).
class WalSyncCounter {
public:
    // Starts from a copy of the default VFS and changes the name, the file size, xOpen and
    // pAppData; the remaining VFS methods stay those of the base. Each file method passes its call
    // on to the base file, and just xWrite and xSync do bookkeeping first.
    WalSyncCounter()
    {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "orbalt-sync-counter";
        // SQLite allocates this many bytes for each open file: the wrapper, then the base VFS's
        // own file object right behind it, where real() looks for it.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.xOpen = &open;
        vfs_.pAppData = this;
        // Version 3 tells SQLite that the shared memory and fetch methods are present, so all of
        // them have to be filled in. The write-ahead log needs the shared memory ones.
        methods_.iVersion = 3;
        methods_.xClose = [](sqlite3_file* f) {
            const int rc = real(f)->pMethods->xClose(real(f));
            f->pMethods = nullptr;
            return rc;
        };
        methods_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xRead(real(f), b, n, at);
        };
        methods_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
            // The offset tells xSync what was written last. The log's header is at offset 0 and
            // takes 32 bytes, so the first frame is written at 32 and any frame write leaves a
            // value above 0.
            file(f)->lastWriteAt = at;
            return real(f)->pMethods->xWrite(real(f), b, n, at);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        };
        methods_.xSync = [](sqlite3_file* f, int flags) {
            File* self = file(f);
            // Syncs made on another thread, such as the store's writer, are passed on but not
            // counted.
            if (self->wal && self->lastWriteAt > 0
                && std::this_thread::get_id() == self->counter->thread_)
                ++self->counter->commitSyncs_;
            return real(f)->pMethods->xSync(real(f), flags);
        };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        };
        methods_.xLock
            = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        methods_.xUnlock
            = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        methods_.xSectorSize
            = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        methods_.xDeviceCharacteristics
            = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        methods_.xShmMap
            = [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
                  return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
              };
        methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        methods_.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        methods_.xShmUnmap
            = [](sqlite3_file* f, int drop) { return real(f)->pMethods->xShmUnmap(real(f), drop); };
        methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
            return real(f)->pMethods->xFetch(real(f), at, n, p);
        };
        methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return real(f)->pMethods->xUnfetch(real(f), at, p);
        };
        // The 1 makes this the default VFS, so connections that name no VFS open their files
        // through it.
        registered_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
    }
    ~WalSyncCounter()
    {
        if (!registered_)
            return;
        // When the default VFS is unregistered, SQLite picks some other one as the default, so the
        // base is put back explicitly.
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    // SQLite keeps a pointer to vfs_, and vfs_ one to this object, so a copy would still be wired
    // to the original.
    WalSyncCounter(const WalSyncCounter&) = delete;
    WalSyncCounter& operator=(const WalSyncCounter&) = delete;

    [[nodiscard]] bool registered() const { return registered_; }
    // Counts from now on, on this thread only.
    void start()
    {
        thread_ = std::this_thread::get_id();
        commitSyncs_ = 0;
    }
    [[nodiscard]] int commitSyncs() const { return commitSyncs_; }

private:
    struct File {
        // Has to stay the first member: SQLite hands back a sqlite3_file pointer, which file()
        // casts to File.
        sqlite3_file base;
        WalSyncCounter* counter;
        bool wal;
        sqlite3_int64 lastWriteAt;
    };
    static File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f)
    {
        return reinterpret_cast<sqlite3_file*>(file(f) + 1);
    }
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* self = static_cast<WalSyncCounter*>(vfs->pAppData);
        File* wrapped = file(f);
        wrapped->counter = self;
        wrapped->wal = (flags & SQLITE_OPEN_WAL) != 0;
        wrapped->lastWriteAt = 0;
        // The base gets its own VFS pointer, not the wrapper's, whose pAppData is this counter.
        const int rc = self->base_->xOpen(self->base_, name, real(f), flags, outFlags);
        // SQLite calls xClose after a failed open too if pMethods is set, so the wrapper has
        // methods exactly when the base file has.
        f->pMethods = real(f)->pMethods ? &self->methods_ : nullptr;
        return rc;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_ {};
    sqlite3_io_methods methods_ {};
    bool registered_ = false;
    // Atomic because xSync reads it on whichever thread syncs, while start() sets it on the test's
    // thread.
    std::atomic<std::thread::id> thread_ {};
    std::atomic<int> commitSyncs_ { 0 };
};

TEST(JTMailCore2DatabaseKeptTest, AKeptMessageIsOnTheDiskBeforeTheCallReturns)
{
    testsupport::TempHome home;
    // Has to exist before the store is opened: a file opened earlier would stay with the base VFS
    // and its syncs would go unseen.
    WalSyncCounter counter;
    ASSERT_TRUE(counter.registered());
    auto store = JTMailCore2Database::open(NSUtil::mailCacheDir("42", "12").value(), "a@b.test");
    ASSERT_TRUE(store);
    mail::ImapMessage header;
    header.uid = 1;
    header.uidValidity = 7;
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.data = "Subject: kept\r\n\r\nonly here\r\n";
    // Set by the first case and used by the later save of the same draft, so the cases work only
    // in the order listed.
    std::int64_t draftID = 0;

    struct Case {
        const char* name;
        std::function<bool()> write;
        bool durable;
    };
    // Kept messages alternate with ordinary writes, so each ordinary write also shows that the
    // stricter sync setting of the one before it was taken back.
    const std::vector<Case> cases = {
        { "a draft kept",
            [&] {
                draftID = store->keepMessage(draft).value_or(0);
                return draftID != 0;
            },
            true },
        { "headers",
            [&] {
                store->insertMessages("INBOX", { header });
                return store->localMaxUid("INBOX") == 1;
            },
            false },
        { "the draft saved again",
            [&] {
                draft.id = draftID;
                draft.data += "more\r\n";
                return store->updateKeptMessage(draft);
            },
            true },
        { "a flag", [&] { return store->setLocalFlags("INBOX", 1, mail::MessageFlagSeen); },
            false },
        { "a Sent copy kept",
            [&] {
                JTMailKeptMessage copy = draft;
                copy.kind = JTMailKeptMessage::Kind::SentCopy;
                copy.folder = "Sent";
                return store->keepMessage(copy).has_value();
            },
            true },
        { "a flag again", [&] { return store->setLocalFlags("INBOX", 1, 0); }, false },
        // A draft the file refuses: the setting goes back on that path too.
        { "a draft refused",
            [&] {
                JTMailKeptMessage refused = draft;
                refused.folder = "Refused";
                // The case succeeds when keepMessage gives no id. The trigger aborts the insert,
                // so there is no commit and no sync to count.
                return !store->keepMessage(refused).has_value();
            },
            false },
        { "a flag after it", [&] { return store->setLocalFlags("INBOX", 1, 4); }, false },
    };
    // Added once open() has made keptTable. It refuses one folder name, so the rows for Drafts and
    // Sent still go in.
    ASSERT_TRUE(storagetest::rawExec(store->databasePath(),
        "CREATE TRIGGER refuse BEFORE INSERT ON keptTable WHEN NEW.folder = 'Refused' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset right before the write, so the syncs of one case do not carry over to the next.
        counter.start();
        ASSERT_TRUE(c.write());
        // At least one rather than exactly one: lastWriteAt is not cleared by a sync, so a
        // repeated sync of the log counts again.
        if (c.durable)
            EXPECT_GE(counter.commitSyncs(), 1);
        else
            EXPECT_EQ(counter.commitSyncs(), 0);
    }
    // Closes the store while the counter is still alive, since its open files call through
    // methods_.
    store.reset();
}

}  // namespace
