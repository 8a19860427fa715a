/*
 * Exercises the disk cache of one mail account: header pages, message bodies, attachment files,
 * kept drafts and Sent copies, and flag changes the server has not answered yet. Most tests use a
 * fixture that opens a store in a temporary home, act through that store, and then check the
 * outcome through the store, through raw SQL on its database file or through the file system. A
 * live store also answers from memory, so tests that must prove something reached the disk reset
 * it and open it again with the same directory and address. The layout tests close the store,
 * rewrite its file with raw SQL as another build would have left it, and open it again. The last
 * test works on the byte-bounded memory cache alone.
 */
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/storage/UserFolders.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

#include "tests/app/storage/StorageTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using mailcache::BodyKind;
namespace fs = std::filesystem;

// Builds a header whose fields follow from the UID, so a test can predict them: UID 7 gives the
// subject "subject 7" and the size 1007. An empty subject argument selects that default. The
// default validity of 7 is the number the attachment and UIDVALIDITY tests pass by hand, so
// changing it here would break them.
mail::ImapMessage message(std::uint32_t uid, std::uint32_t validity = 7, std::string subject = "")
{
    mail::ImapMessage m;
    m.uid = uid;
    m.sequenceNumber = uid;
    m.uidValidity = validity;
    // The refetch test inserts the same UID again with only Flagged set, and it needs this default
    // to differ to show that the second header won.
    m.flags = mail::MessageFlagSeen;
    m.size = 1000 + uid;
    m.header.subject = subject.empty() ? "subject " + std::to_string(uid) : subject;
    m.header.messageID = "id-" + std::to_string(uid) + "@orbalt.test";
    // The sender's name and the attachment's file name are not ASCII, so the round trip also shows
    // that UTF-8 text comes back unchanged.
    m.header.from = mail::Address { "张三", "alice@orbalt.test" };
    m.header.to = { { "", "bob@orbalt.test" } };
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    mail::Part text;
    text.partID = text.uniqueID = "1";
    text.mimeType = "text/plain";
    text.charset = "utf-8";
    mail::Part file;
    // The attachment tests ask for part "2" as well, which is this part's ID.
    file.partID = file.uniqueID = "2";
    file.mimeType = "application/pdf";
    file.filename = "报告.pdf";
    file.encoding = mail::Encoding::Base64;
    file.isAttachment = true;
    file.size = 4096;
    // The order matters to the round-trip test, which reads the attachment as child 1.
    m.mainPart.children = { text, file };
    return m;
}

// Reduces a page to its UIDs in the order returned, so one comparison checks both which messages
// came back and how they were sorted.
std::vector<std::uint32_t> uids(const std::vector<mail::ImapMessage>& list)
{
    std::vector<std::uint32_t> out;
    for (const auto& m : list)
        out.push_back(m.uid);
    return out;
}

// Makes one entry of a server's folder list. The two paths differ when the account has a namespace
// prefix, as with "INBOX.Old" and "Old", and the delimiter fits the dotted paths the tests use.
mail::ImapFolder folder(std::string path, std::string shortPath, int flags = 0)
{
    mail::ImapFolder f;
    f.path = std::move(path);
    f.pathWithDefaultNamespace = std::move(shortPath);
    f.flags = flags;
    f.delimiter = '.';
    return f;
}

// Gives each test its own open store. The store is held by pointer so that a test can close it
// with reset(), touch the file from outside, and open it again from cacheDir_ with the same
// address.
class JTMailCore2DatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        cacheDir_ = NSUtil::mailCacheDir("42", "12").value();
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests may use
        // store_ without checking it first.
        ASSERT_TRUE(store_);
    }

    // Declared first so that it is destroyed last: members go in reverse order, which closes the
    // store before the temporary home goes away.
    testsupport::TempHome home_;
    std::string cacheDir_;
    std::unique_ptr<JTMailCore2Database> store_;
};

// An address serves as the folder name as it stands while it is at most 200 bytes long and usable
// as a single path component. Otherwise the name is "acct-" followed by a digest in hex.
TEST(JTMailCore2DatabaseNamesTest, AccountFolderNames)
{
    // One byte past the longest address that is still used unhashed; the 200-byte case in the
    // table is the other side of that limit.
    const std::string longName(201, 'a');
    struct Case {
        std::string address;
        bool hashed;
    };
    // The address with a NUL is built with an explicit length, since the constructor that takes
    // only a pointer would stop at the NUL and test plain "a" instead.
    for (const Case& c :
        std::vector<Case> { { "alice@orbalt.test", false }, { std::string(200, 'a'), false },
            { longName, true }, { "a/b@orbalt.test", true }, { "a\\b@orbalt.test", true },
            { "..", true }, { ".", true }, { "", true }, { std::string("a\0b", 3), true } }) {
        SCOPED_TRACE(c.address);
        std::string name = JTMailCore2Database::accountFolderName(c.address);
        if (!c.hashed) {
            EXPECT_EQ(name, c.address);
            continue;
        }
        // Five characters for "acct-" and 64 hex digits, which is a 256-bit digest.
        ASSERT_EQ(name.size(), 5u + 64u);
        EXPECT_TRUE(name.starts_with("acct-"));
        // The search starts at index 5, past the prefix, whose "t" and "-" are not hex digits.
        // Finding nothing means that the rest is lower-case hex.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 5), std::string::npos);
    }
    // The digest covers every byte: names differing after a NUL stay apart.
    EXPECT_NE(JTMailCore2Database::accountFolderName(std::string("a\0b", 3)),
        JTMailCore2Database::accountFolderName(std::string("a\0c", 3)));
}

// Separators and control characters become "_", a name that is empty or only a dot entry becomes
// "attachment", and the result is held to 100 bytes with the prefix counted in.
TEST(JTMailCore2DatabaseNamesTest, SafeFileNames)
{
    struct Case {
        std::string prefix;
        std::string in;
        std::string out;
    };
    // In the last case the extension survives the cut: 2 bytes of prefix, 93 of the name and 5 of
    // ".xlsx" make 100. The literal with the control character is split in two because a hex
    // escape takes in all hex digits that follow it, and "b" is one.
    for (const Case& c :
        std::vector<Case> { { "", "report.pdf", "report.pdf" }, { "", "../../x", ".._.._x" },
            { "", "a\\b", "a_b" }, { "", std::string("a\0b", 3), "a_b" }, { "", "", "attachment" },
            { "", ".", "attachment" }, { "", "..", "attachment" },
            { "", std::string(150, 'x'), std::string(100, 'x') },
            // 33 three-byte characters are 99 bytes; the 34th would cross 100.
            { "",
                [] {
                    // 40 characters of three bytes are 120 bytes, well over the limit, so the cut
                    // has to find a character boundary and not simply byte 100.
                    std::string s;
                    for (int i = 0; i < 40; ++i)
                        s += "文";
                    return s;
                }(),
                [] {
                    std::string s;
                    for (int i = 0; i < 33; ++i)
                        s += "文";
                    return s;
                }() },
            // The viewer was chosen by "zip" and "doc": the stored names say so too.
            { "9-", "zip", "9-zip.zip" }, { "2-", "doc", "2-doc.doc" },
            { "3-",
                "a\x01"
                "b.docx",
                "3-a_b.docx" },
            { "4-", std::string(150, 'x') + ".xlsx", "4-" + std::string(93, 'x') + ".xlsx" } }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(JTMailCore2Database::safeFileName(c.prefix, c.in), c.out);
    }
}

// The database file carries the account folder's name, and the attachment folder exists as soon as
// the store is open.
TEST_F(JTMailCore2DatabaseTest, PathsFollowTheAccountFolder)
{
    EXPECT_EQ(store_->directory(), (fs::path(cacheDir_) / "alice@orbalt.test").string());
    EXPECT_EQ(store_->databasePath(),
        (fs::path(cacheDir_) / "alice@orbalt.test" / "alice@orbalt.test.db").string());
    EXPECT_TRUE(fs::is_directory(fs::path(store_->directory()) / "attachment"));
    auto odd = JTMailCore2Database::open(cacheDir_, "../../escape");
    ASSERT_TRUE(odd);
    // The slashes in the address make it a hashed name, so the folder lies directly under the
    // cache directory. Joined as it stands, the address would have climbed out of it.
    EXPECT_EQ(fs::path(odd->directory()).parent_path(), fs::path(cacheDir_));
    EXPECT_TRUE(fs::path(odd->directory()).filename().string().starts_with("acct-"));
}

// Pages run from the newest UID down, and the UID passed in is an exclusive upper bound. To read
// on, a caller passes the lowest UID it already has.
TEST_F(JTMailCore2DatabaseTest, HeadersRoundTripAndPageByUid)
{
    // Zero means that nothing is cached. It cannot be confused with a message, since IMAP UIDs
    // start at 1.
    EXPECT_EQ(store_->localMaxUid("INBOX"), 0u);
    std::vector<mail::ImapMessage> list;
    for (std::uint32_t uid = 1; uid <= 20; ++uid)
        list.push_back(message(uid));
    store_->insertMessages("INBOX", list);

    EXPECT_EQ(store_->localMaxUid("INBOX"), 20u);
    // No UID lies below 1, so the page is empty although 20 messages are cached.
    EXPECT_TRUE(store_->localMessages("INBOX", 1, 10).empty());
    EXPECT_EQ(
        uids(store_->localMessages("INBOX", 21, 3)), (std::vector<std::uint32_t> { 20, 19, 18 }));
    // Only four messages lie below UID 5, so a request for ten comes back short, without an error.
    EXPECT_EQ(
        uids(store_->localMessages("INBOX", 5, 10)), (std::vector<std::uint32_t> { 4, 3, 2, 1 }));
    // A count of zero gives an empty page and does not mean "no limit".
    EXPECT_TRUE(store_->localMessages("INBOX", 21, 0).empty());

    auto m = store_->localMessage("INBOX", 7);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.subject, "subject 7");
    EXPECT_EQ(m->header.from->displayName, "张三");
    EXPECT_EQ(m->header.to.at(0).mailbox, "bob@orbalt.test");
    EXPECT_EQ(m->size, 1007u);
    EXPECT_EQ(m->uidValidity, 7u);
    ASSERT_EQ(m->mainPart.children.size(), 2u);
    EXPECT_EQ(m->mainPart.children[1].filename, "报告.pdf");
    EXPECT_EQ(m->mainPart.children[1].encoding, mail::Encoding::Base64);
    EXPECT_TRUE(m->mainPart.children[1].isAttachment);
}

// Servers send the same header again whenever a page is refreshed. Storing it must replace the
// header's row without touching the bodies already downloaded for that UID, or each refresh would
// cost a new download.
TEST_F(JTMailCore2DatabaseTest, HeaderRefetchKeepsBodies)
{
    store_->insertMessages("INBOX", { message(3) });
    store_->insertBody(BodyKind::Html, "INBOX", 3, "<p>hi</p>");
    // The length of 9 is 3 for "raw", 1 for the NUL and 5 for "bytes". A store that treated the
    // body as a C string would give back only "raw".
    store_->insertBody(BodyKind::Message, "INBOX", 3, std::string("raw\0bytes", 9));
    auto changed = message(3);
    changed.flags = mail::MessageFlagFlagged;
    store_->insertMessages("INBOX", { changed });

    // A new store: the answers come from the file, not from memory.
    store_.reset();
    store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
    ASSERT_TRUE(store_);
    EXPECT_EQ(store_->body(BodyKind::Html, "INBOX", 3).value_or(""), "<p>hi</p>");
    EXPECT_EQ(
        store_->body(BodyKind::Message, "INBOX", 3).value_or(""), std::string("raw\0bytes", 9));
    // A kind of body that was not stored comes back as no value, which a caller can tell apart
    // from a stored empty body.
    EXPECT_FALSE(store_->body(BodyKind::PlainText, "INBOX", 3).has_value());
    EXPECT_EQ(store_->localMessage("INBOX", 3)->flags, mail::MessageFlagFlagged);
}

// IMAP makes a UID unique only within its folder, so rows, bodies and attachment files all have to
// be keyed by the folder as well.
TEST_F(JTMailCore2DatabaseTest, SameUidInTwoFoldersStaysApart)
{
    store_->insertMessages("INBOX", { message(5) });
    store_->insertMessages("INBOX.Archive", { message(5) });
    store_->insertBody(BodyKind::PlainText, "INBOX", 5, "inbox text");
    store_->insertBody(BodyKind::PlainText, "INBOX.Archive", 5, "archive text");
    // Both saves use the same validity, UID, part and file name. Only the folder is left to keep
    // the two files apart on disk.
    ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 5, "2", "a.txt", std::string("inbox file")));
    ASSERT_TRUE(store_->saveAttachment("INBOX.Archive", 7, 5, "2", "a.txt", std::string("other")));

    EXPECT_EQ(store_->body(BodyKind::PlainText, "INBOX", 5).value_or(""), "inbox text");
    EXPECT_EQ(store_->body(BodyKind::PlainText, "INBOX.Archive", 5).value_or(""), "archive text");
    auto a = store_->attachment("INBOX", 7, 5, "2", "a.txt");
    auto b = store_->attachment("INBOX.Archive", 7, 5, "2", "a.txt");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    auto& files = foundation::FileManager::defaultManager();
    EXPECT_EQ(files.readText(*a).value(), "inbox file");
    EXPECT_EQ(files.readText(*b).value(), "other");
}

// Folder paths come from the server and may hold quotes, SQL text, IMAP's modified UTF-7 or plain
// UTF-8. Each has to be stored as data and found again by the same bytes.
TEST_F(JTMailCore2DatabaseTest, FolderPathsAreNeverSql)
{
    const std::vector<std::string> paths { "it's", "a\"b", "x'); DROP TABLE folderTable; --",
        "INBOX.&XfJT0ZAB-", "名字" };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        store_->insertMessages(path, { message(1, 7, path) });
        store_->insertBody(BodyKind::Html, path, 1, path);
    }
    // Reading starts only after all paths are written, so damage that a later path did to an
    // earlier folder would show here.
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto m = store_->localMessage(path, 1);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->header.subject, path);
    }
    // One row for each of the five paths: the table is still there and no two paths were merged.
    EXPECT_EQ(storagetest::rawColumn(store_->databasePath(), "SELECT count(*) FROM folderTable"),
        std::vector<std::string> { "5" });
}

// The list passed in is the whole truth about the account's folders. A folder missing from it
// loses its headers and its attachment files, and the stored order follows the list.
TEST_F(JTMailCore2DatabaseTest, FolderListReplacesAndDropsGoneFolders)
{
    EXPECT_TRUE(store_->localFolders().empty());
    store_->updateLocalFolders({ folder("INBOX", "INBOX"), folder("INBOX.Old", "Old", 0),
        folder("INBOX.&XfJSIJZk-", "&XfJSIJZk-") });
    store_->insertMessages("INBOX.Old", { message(1) });
    ASSERT_TRUE(store_->saveAttachment("INBOX.Old", 7, 1, "2", "f.bin", std::string("x")));
    // The path has to be taken while the folder still exists, because the store can no longer give
    // it once the folder is dropped.
    auto file = store_->attachment("INBOX.Old", 7, 1, "2", "f.bin");
    ASSERT_TRUE(file);

    // "INBOX.Old" is gone, the other two have swapped places, and INBOX has new flags, so one call
    // tests removal, order and update together.
    store_->updateLocalFolders(
        { folder("INBOX.&XfJSIJZk-", "&XfJSIJZk-"), folder("INBOX", "INBOX", 16) });
    auto folders = store_->localFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].path, "INBOX.&XfJSIJZk-");
    EXPECT_EQ(folders[0].pathWithDefaultNamespace, "&XfJSIJZk-");
    EXPECT_EQ(folders[0].delimiter, '.');
    EXPECT_EQ(folders[1].flags, 16);
    EXPECT_FALSE(store_->localMessage("INBOX.Old", 1));
    EXPECT_FALSE(fs::exists(*file));
}

// A new UIDVALIDITY means that the folder's UIDs now name other messages, so everything cached
// under the old ones has to go. The return value tells whether something was dropped, not whether
// the number was stored.
TEST_F(JTMailCore2DatabaseTest, UidValidityChangeDropsTheFolder)
{
    EXPECT_FALSE(store_->updateUidValidity("INBOX", 7));  // first sight: nothing to drop
    store_->insertMessages("INBOX", { message(1), message(2) });
    store_->insertMessages("Junk", { message(1) });
    store_->insertBody(BodyKind::Html, "INBOX", 1, "<b>old</b>");
    store_->insertBody(BodyKind::Html, "Junk", 1, "<b>junk</b>");
    ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 1, "2", "old.pdf", std::string("pdf")));
    auto file = store_->attachment("INBOX", 7, 1, "2", "old.pdf");
    ASSERT_TRUE(file);
    // Taken once both bodies are stored, so that dropping INBOX's one body shows below as exactly
    // one entry less.
    const std::size_t entriesBefore = store_->memoryCache().count();

    // The same number again is no change, and the cached messages stay.
    EXPECT_FALSE(store_->updateUidValidity("INBOX", 7));
    EXPECT_TRUE(store_->localMessage("INBOX", 1));

    EXPECT_TRUE(store_->updateUidValidity("INBOX", 8));
    EXPECT_EQ(store_->uidValidity("INBOX").value_or(0), 8u);
    EXPECT_EQ(store_->localMaxUid("INBOX"), 0u);
    EXPECT_FALSE(store_->body(BodyKind::Html, "INBOX", 1));
    EXPECT_FALSE(fs::exists(*file));
    // The memory cache must forget the dropped folder too, or it would go on answering with the
    // old body. Junk's entry stays, and the failed lookup above adds none.
    EXPECT_EQ(store_->memoryCache().count(), entriesBefore - 1);
    // Other folders keep theirs.
    EXPECT_EQ(store_->body(BodyKind::Html, "Junk", 1).value_or(""), "<b>junk</b>");
    store_->insertMessages("INBOX", { message(1, 8, "new") });
    EXPECT_EQ(store_->localMessage("INBOX", 1)->header.subject, "new");
}

// Here the folder was filled before any updateUidValidity() call, so the only trace of the old
// number is the 5 the message carried. That has to be enough to drop the row, unlike the first
// call on an empty folder, which returns false.
TEST_F(JTMailCore2DatabaseTest, FirstSelectDropsRowsOfAnotherValidity)
{
    store_->insertMessages("INBOX", { message(1, 5) });
    EXPECT_TRUE(store_->updateUidValidity("INBOX", 6));
    EXPECT_FALSE(store_->localMessage("INBOX", 1));
}

// The file name in a mail is chosen by its sender. Whatever it holds, the file must end up exactly
// one folder below the attachment folder.
TEST_F(JTMailCore2DatabaseTest, HostileAttachmentNamesStayInTheirFolder)
{
    for (const std::string& name :
        std::vector<std::string> { "../../x", "..", "a/b\\c", std::string("n\0ul", 4), "" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 9, "2", name, std::string("data")));
        // The lookup takes the name as the mail gave it, not the stored file's name, so saving and
        // finding must turn it into the same path.
        auto path = store_->attachment("INBOX", 7, 9, "2", name);
        ASSERT_TRUE(path);
        // Two steps up from the file, past its own folder, must be the attachment folder. A name
        // that kept its separators or dots would give another parent.
        EXPECT_EQ(fs::path(*path).parent_path().parent_path(),
            fs::path(store_->directory()) / "attachment");
    }
}

// A null body stands for a download that failed. The call still succeeds and leaves a row for the
// attachment, but the lookup gives no path because there is no file to open.
TEST_F(JTMailCore2DatabaseTest, FailedDownloadRecordsButWritesNoFile)
{
    ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 4, "2", "x.bin", std::nullopt));
    EXPECT_FALSE(store_->attachment("INBOX", 7, 4, "2", "x.bin"));
    EXPECT_EQ(storagetest::rawColumn(store_->databasePath(),
                  "SELECT attachmentName FROM attachmentTable WHERE UID = 4"),
        std::vector<std::string> { "x.bin" });
}

// Deleting a message has to reach three places: its header row, its cached body and its attachment
// file on disk.
TEST_F(JTMailCore2DatabaseTest, DeleteMessagesTakesRowsBodiesAndFiles)
{
    store_->insertMessages("INBOX", { message(1), message(2) });
    store_->insertBody(BodyKind::Html, "INBOX", 2, "body");
    ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 2, "2", "f", std::string("x")));
    auto file = store_->attachment("INBOX", 7, 2, "2", "f");
    ASSERT_TRUE(file);
    store_->deleteMessages("INBOX", { 2 });
    // The bound of 100 lies above both UIDs, so this reads the whole folder, and UID 1 is still in
    // it.
    EXPECT_EQ(uids(store_->localMessages("INBOX", 100, 10)), std::vector<std::uint32_t> { 1 });
    EXPECT_FALSE(store_->body(BodyKind::Html, "INBOX", 2));
    EXPECT_FALSE(fs::exists(*file));
}

// A cache of a later layout, as a later build leaves it when the user goes back a version. One
// that only added to this layout is read as it is; one that changed what this build reads is
// rebuilt with the kept drafts and Sent copies carried over; one whose kept messages cannot be
// read here is left aside for a build that can. Never is a kept message lost.
TEST_F(JTMailCore2DatabaseTest, ALaterLayoutKeepsWhatTheUserKept)
{
    // Derived from the store's own constant, so the file stays exactly one layout ahead when the
    // schema version is raised.
    const int later = JTMailCore2Database::kSchemaVersion + 1;
    struct Case {
        const char* name;
        std::vector<std::string> changes;  // what the later build did to the file
        // True when the file is used unchanged: it keeps its higher version number and the
        // server's data with it.
        bool readAsItIs;
        std::size_t keptAfter;  // in the store this build opens
        bool leftAside;
    };
    // The first case only adds columns and a table, so all that this build reads is still there.
    // The next three each replace one table with another shape under the same name, which shows
    // that a table's name alone is not enough to accept a file. The last renames the column that
    // holds the kept bytes, so the draft cannot be carried over and the whole file is put aside.
    // The name mail_1 relies on INBOX being the first folder of a fresh file.
    const std::vector<Case> cases = {
        { "only added",
            { "ALTER TABLE keptTable ADD COLUMN priority INTEGER",
                "ALTER TABLE mail_1 ADD COLUMN summary TEXT",
                "CREATE TABLE threadTable (id INTEGER PRIMARY KEY, root INTEGER)" },
            true, 1, false },
        { "changed a table this build reads",
            { "DROP TABLE flagsTable",
                "CREATE TABLE flagsTable (folderId INTEGER, UID INTEGER, state TEXT)" },
            false, 1, false },
        { "changed the flag changes table",
            { "DROP TABLE flagChangesTable",
                "CREATE TABLE flagChangesTable (id INTEGER PRIMARY KEY, change TEXT)" },
            false, 1, false },
        { "changed the body pieces table",
            { "DROP TABLE bodyPiecesTable",
                "CREATE TABLE bodyPiecesTable (bodyId INTEGER, seq INTEGER, data BLOB)" },
            false, 1, false },
        { "changed the kept table",
            { "CREATE TABLE keptNew (id INTEGER PRIMARY KEY, payload BLOB)",
                "INSERT INTO keptNew SELECT id, messageData FROM keptTable", "DROP TABLE keptTable",
                "ALTER TABLE keptNew RENAME TO keptTable" },
            false, 0, true },
    };
    JTMailKeptMessage draft;
    draft.kind = JTMailKeptMessage::Kind::Draft;
    draft.folder = "Drafts";
    draft.flags = 17;
    draft.data = "Subject: kept\r\n\r\nonly on this machine\r\n";
    // Has an exact binary form, so the test can compare the stored time with plain equality.
    draft.keptAt = 1234.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a new file, so folder numbers begin again and no changed table is
        // left from the case before.
        store_->deleteDatabase();
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        store_->insertMessages("INBOX", { message(1) });
        ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 1, "2", "f", std::string("x")));
        const auto id = store_->keepMessage(draft);
        ASSERT_TRUE(id);
        const std::string dbPath = store_->databasePath();
        // Closes the store's connection before the file is altered from outside, so that the next
        // open has to judge the file afresh.
        store_.reset();
        for (const std::string& sql : c.changes)
            ASSERT_TRUE(storagetest::rawExec(dbPath, sql)) << sql;
        // Marks the altered file as the later layout; the store compares this number with its own
        // when it opens.
        ASSERT_TRUE(storagetest::rawExec(dbPath, "PRAGMA user_version = " + std::to_string(later)));

        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        const auto kept = store_->keptMessages();
        ASSERT_EQ(kept.size(), c.keptAfter);
        if (c.keptAfter == 1) {
            // The draft keeps its ID even when the file was rebuilt, so an ID that was handed out
            // before still finds it.
            EXPECT_EQ(kept[0].id, *id);
            EXPECT_EQ(kept[0].data, draft.data);
            EXPECT_EQ(kept[0].folder, "Drafts");
            EXPECT_EQ(kept[0].flags, 17);
            EXPECT_EQ(kept[0].keptAt, 1234.5);
        }
        // What came from the server stays only in a file read as it is.
        EXPECT_EQ(store_->localMaxUid("INBOX"), c.readAsItIs ? 1u : 0u);
        EXPECT_EQ(store_->attachment("INBOX", 7, 1, "2", "f").has_value(), c.readAsItIs);
        // A file read as it is must keep the later number, so that the later build still knows its
        // own layout. A rebuilt one takes this build's number.
        EXPECT_EQ(storagetest::rawColumn(dbPath, "PRAGMA user_version"),
            std::vector<std::string> {
                std::to_string(c.readAsItIs ? later : JTMailCore2Database::kSchemaVersion) });
        const std::string aside = dbPath + ".v" + std::to_string(later);
        EXPECT_EQ(fs::exists(aside), c.leftAside);
        if (c.leftAside) {
            // The file put aside is read with raw SQL because this build cannot read the changed
            // table. The draft's row is still in it.
            EXPECT_EQ(storagetest::rawColumn(aside, "SELECT count(*) FROM keptTable"),
                std::vector<std::string> { "1" });
            fs::remove(aside);
        }
        // The file this build opened keeps what it is given.
        store_->insertMessages("INBOX", { message(2) });
        store_.reset();
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        // UID 2 is the highest in every case. A file read as it is accepts new rows despite its
        // extra column, and a rebuilt one holds just this message.
        EXPECT_EQ(store_->localMaxUid("INBOX"), 2u);
        EXPECT_EQ(store_->keptMessages().size(), c.keptAfter);
    }
}

// A file left aside before is not overwritten by the next one left aside: each keeps its
// draft for a build that can read it.
TEST_F(JTMailCore2DatabaseTest, AFileLeftAsideIsNotOverwrittenByTheNext)
{
    const int later = JTMailCore2Database::kSchemaVersion + 1;
    const std::string dbPath = store_->databasePath();
    const std::string aside = dbPath + ".v" + std::to_string(later);
    // Each round keeps one draft, makes the kept table unreadable for this build, and reopens, so
    // the same file name has to be put aside twice.
    for (const char* text : { "first", "second" }) {
        JTMailKeptMessage draft;
        draft.folder = "Drafts";
        draft.data = std::string("Subject: ") + text + "\r\n\r\nx\r\n";
        ASSERT_TRUE(store_->keepMessage(draft));
        store_.reset();
        // The rows are copied to a table whose data column has another name. The bytes stay
        // readable through raw SQL while the store can no longer take them as kept messages.
        for (const char* sql : { "CREATE TABLE keptNew (id INTEGER PRIMARY KEY, payload BLOB)",
                 "INSERT INTO keptNew SELECT id, messageData FROM keptTable",
                 "DROP TABLE keptTable", "ALTER TABLE keptNew RENAME TO keptTable" })
            ASSERT_TRUE(storagetest::rawExec(dbPath, sql)) << sql;
        ASSERT_TRUE(storagetest::rawExec(dbPath, "PRAGMA user_version = " + std::to_string(later)));
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        EXPECT_TRUE(store_->keptMessages().empty());
    }
    // The first file keeps the plain ".v" name. The second finds that name taken and gets ".1"
    // added to it.
    EXPECT_EQ(storagetest::rawColumn(aside, "SELECT payload FROM keptTable"),
        std::vector<std::string> { "Subject: first\r\n\r\nx\r\n" });
    EXPECT_EQ(storagetest::rawColumn(aside + ".1", "SELECT payload FROM keptTable"),
        std::vector<std::string> { "Subject: second\r\n\r\nx\r\n" });
}

// A cache the build before wrote with its rollback journal opens with all its rows, now in
// write-ahead-log mode.
TEST_F(JTMailCore2DatabaseTest, ARollbackJournalCacheOpensWithAllItsRows)
{
    store_->insertMessages("INBOX", { message(1), message(2) });
    store_->insertBody(BodyKind::Message, "INBOX", 2, "Subject: two\r\n\r\nbody\r\n");
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.data = "Subject: kept\r\n\r\ntext\r\n";
    ASSERT_TRUE(store_->keepMessage(draft));
    const std::string dbPath = store_->databasePath();
    // SQLite cannot leave write-ahead-log mode while another connection has the file open, so the
    // store has to be closed first.
    store_.reset();
    // Its writer's connection, which keeps the file open, is gone with it.
    ASSERT_TRUE(storagetest::rawExec(dbPath, "PRAGMA journal_mode = DELETE"));
    // Proves that the file really left write-ahead-log mode. Without this, the check after
    // reopening could pass although nothing was converted.
    ASSERT_EQ(storagetest::rawColumn(dbPath, "PRAGMA journal_mode"),
        std::vector<std::string> { "delete" });
    store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
    ASSERT_TRUE(store_);
    // SQLite records write-ahead-log mode in the file itself, so a separate connection sees what
    // the store set.
    EXPECT_EQ(
        storagetest::rawColumn(dbPath, "PRAGMA journal_mode"), std::vector<std::string> { "wal" });
    EXPECT_EQ(uids(store_->localMessages("INBOX", 100, 10)), (std::vector<std::uint32_t> { 2, 1 }));
    EXPECT_EQ(store_->body(BodyKind::Message, "INBOX", 2), "Subject: two\r\n\r\nbody\r\n");
    EXPECT_EQ(store_->keptMessages().size(), 1u);
}

// A cache of the first layout (as the release before kept drafts wrote it) is brought up to
// date in place: what it holds stays, and it can keep drafts afterwards.
TEST_F(JTMailCore2DatabaseTest, AFirstLayoutCacheIsMigratedInPlace)
{
    store_->insertMessages("INBOX", { message(1) });
    ASSERT_TRUE(store_->saveAttachment("INBOX", 7, 1, "2", "f", std::string("x")));
    const std::string dbPath = store_->databasePath();
    store_.reset();
    // Removing these two tables and setting the version to 1 turns a current file back into the
    // first layout.
    ASSERT_TRUE(storagetest::rawExec(dbPath, "DROP TABLE keptTable"));
    ASSERT_TRUE(storagetest::rawExec(dbPath, "DROP TABLE flagsTable"));
    ASSERT_TRUE(storagetest::rawExec(dbPath, "PRAGMA user_version = 1"));
    store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
    ASSERT_TRUE(store_);
    EXPECT_EQ(storagetest::rawColumn(dbPath, "PRAGMA user_version"),
        std::vector<std::string> { std::to_string(JTMailCore2Database::kSchemaVersion) });
    // The header is still there, which shows that the file was upgraded and not rebuilt; a rebuilt
    // one would start without the server's data.
    EXPECT_EQ(store_->localMaxUid("INBOX"), 1u);
    // Flags cached before they had a table of their own are read from the header.
    EXPECT_EQ(store_->localFlags("INBOX", 1), message(1).flags);
    EXPECT_TRUE(store_->attachment("INBOX", 7, 1, "2", "f"));
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.data = "Subject: kept\r\n\r\ntext\r\n";
    EXPECT_TRUE(store_->keepMessage(draft));
    EXPECT_EQ(store_->keptMessages().size(), 1u);
}

// A header's flags are read and changed on their own, and win over its archive's in every read;
// they go with the header.
TEST_F(JTMailCore2DatabaseTest, FlagsAreReadAndChangedWithoutTheHeader)
{
    // Flags can only be set on a cached header. The false result tells the caller that there was
    // nothing to change.
    EXPECT_FALSE(store_->setLocalFlags("INBOX", 1, 2));  // nothing cached
    store_->insertMessages("INBOX", { message(1), message(2) });
    EXPECT_EQ(store_->localFlags("INBOX", 1), message(1).flags);
    // The value replaces the whole set of flags and is not added to it, so Seen has to be passed
    // again along with Answered.
    ASSERT_TRUE(
        store_->setLocalFlags("INBOX", 1, mail::MessageFlagSeen | mail::MessageFlagAnswered));
    const int latest = mail::MessageFlagSeen | mail::MessageFlagAnswered;
    EXPECT_EQ(store_->localFlags("INBOX", 1), latest);
    EXPECT_EQ(store_->localMessage("INBOX", 1)->flags, latest);
    // The bound of 3 is exclusive and pages run downwards, so page[0] is UID 2 and page[1] is UID
    // 1.
    auto page = store_->localMessages("INBOX", 3, 10);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[1].uid, 1u);
    EXPECT_EQ(page[1].flags, latest);
    // The neighbour's flags are untouched, so the change was applied to one UID and not to the
    // folder.
    EXPECT_EQ(page[0].flags, message(2).flags);
    EXPECT_FALSE(store_->localFlags("Sent Messages", 1));
    // A page of headers brings the server's flags.
    store_->insertMessages("INBOX", { message(1) });
    // The Answered flag set above is gone: a header from the server overrides what was set
    // locally.
    EXPECT_EQ(store_->localFlags("INBOX", 1), message(1).flags);
    // Deleted with the header; dropped with the folder's contents.
    ASSERT_TRUE(store_->setLocalFlags("INBOX", 2, 4));
    store_->deleteMessages("INBOX", { 2 });
    EXPECT_FALSE(store_->localFlags("INBOX", 2));
    EXPECT_FALSE(store_->updateUidValidity("INBOX", 7));  // recorded, nothing dropped
    ASSERT_TRUE(store_->setLocalFlags("INBOX", 1, 4));
    EXPECT_TRUE(store_->updateUidValidity("INBOX", 8));
    EXPECT_FALSE(store_->localFlags("INBOX", 1));
    store_->insertMessages("INBOX", { message(1) });
    // The flags set before the drop do not come back when the UID is used again.
    EXPECT_EQ(store_->localFlags("INBOX", 1), message(1).flags);
}

// Kept flag changes merge by mail: a newer change takes its bits from the older rows, a row a
// STORE is under way for keeps its id while it can, and an answer takes from a row only what
// that STORE carried.
TEST_F(JTMailCore2DatabaseTest, FlagChangesMergeByMailAndSettleByWhatWasSent)
{
    using Kind = mail::StoreFlagsKind;
    constexpr int seen = mail::MessageFlagSeen;
    constexpr int flagged = mail::MessageFlagFlagged;
    // One move in a case: either a change is kept, or an earlier one is answered by the server.
    // The validity matters only when keeping, since an answer reuses the change recorded at that
    // time.
    struct Step {
        bool settle;  // else keep
        int change;  // keep: the change's index; settle: the index of the kept change answered
        Kind kind = Kind::Add;
        int flags = 0;
        std::uint32_t validity = 7;
    };
    struct Row {
        Kind kind;
        int flags;
        std::uint32_t validity = 7;
        // Lets the expected and actual rows be compared as whole vectors, order included.
        bool operator==(const Row&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Row> rows;  // oldest first
    };
    // Two cases traced: Add Seen and Add Flagged share one row, and the answer to the first takes
    // away Seen alone, leaving Add Flagged. A Set of Flagged followed by Add Seen becomes a Set of
    // both. The answer to the Set carried only Flagged, so the row no longer matches what was sent
    // and stays, and the Add's answer does not end it either.
    const std::vector<Case> cases = {
        { "a second flag joins the row",
            { { false, 0, Kind::Add, seen }, { false, 1, Kind::Add, flagged } },
            { { Kind::Add, seen | flagged } } },
        { "the answer takes only its own flag",
            { { false, 0, Kind::Add, seen }, { false, 1, Kind::Add, flagged }, { true, 0 } },
            { { Kind::Add, flagged } } },
        { "unread replaces read",
            { { false, 0, Kind::Add, seen }, { false, 1, Kind::Remove, seen } },
            { { Kind::Remove, seen } } },
        { "the replaced read's answer changes nothing",
            { { false, 0, Kind::Add, seen }, { false, 1, Kind::Remove, seen }, { true, 0 } },
            { { Kind::Remove, seen } } },
        { "adding and removing other flags",
            { { false, 0, Kind::Add, seen }, { false, 1, Kind::Remove, flagged } },
            { { Kind::Add, seen }, { Kind::Remove, flagged } } },
        { "a set takes everything",
            { { false, 0, Kind::Add, seen }, { false, 1, Kind::Remove, flagged },
                { false, 2, Kind::Set, flagged } },
            { { Kind::Set, flagged } } },
        { "a set changed since its send stays",
            { { false, 0, Kind::Set, flagged }, { false, 1, Kind::Add, seen }, { true, 0 },
                { true, 1 } },
            { { Kind::Set, seen | flagged } } },
        { "a set answered as sent goes", { { false, 0, Kind::Set, flagged }, { true, 0 } }, {} },
        { "another validity is another mail",
            { { false, 0, Kind::Add, seen, 7 }, { false, 1, Kind::Remove, seen, 8 } },
            { { Kind::Add, seen, 7 }, { Kind::Remove, seen, 8 } } },
    };
    store_->insertMessages("INBOX", { message(1) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The changes as they were sent, by their order in the case. A settle step refers to them
        // by index, even when their row has since been merged or replaced.
        std::vector<JTMailCore2Database::FlagChange> kept;
        for (const Step& step : c.steps) {
            if (step.settle) {
                store_->settleFlagChange(kept.at(static_cast<std::size_t>(step.change)));
                continue;
            }
            JTMailCore2Database::FlagChange change;
            change.folder = "INBOX";
            change.uid = 1;
            change.uidValidity = step.validity;
            change.kind = step.kind;
            change.flags = step.flags;
            auto id = store_->keepFlagChange(change);
            ASSERT_TRUE(id);
            // Only the ID is filled in. The flags stay those of this one change and not of the
            // merged row, because settling has to know what its STORE carried.
            change.id = *id;
            kept.push_back(change);
        }
        std::vector<Row> rows;
        for (const auto& change : store_->flagChanges())
            rows.push_back({ change.kind, change.flags, change.uidValidity });
        EXPECT_EQ(rows, c.rows);
        // Empties the table for the next case; the cached message stays and is shared by all of
        // them.
        for (const auto& change : store_->flagChanges())
            store_->removeFlagChange(change.id);
    }
}

// Rows an earlier build kept, one per change, are folded into the mail's rows by its next
// change.
TEST_F(JTMailCore2DatabaseTest, FlagChangesOfAnEarlierBuildFoldIntoTheNext)
{
    // Creates the folder's row. The raw inserts below take the folder number from it, and without
    // it they would succeed but add nothing.
    store_->insertMessages("INBOX", { message(1) });
    const std::string dbPath = store_->databasePath();
    // Each pair is a kind and its flags, with 0 for Add and 1 for Remove. Folded in order, the
    // second row takes flag 1 from the first, and the fourth takes it back. That leaves Add with 4
    // and 1, which is 5, and an empty Remove for the new change to fill.
    for (const char* row : { "0, 1", "1, 1", "0, 4", "0, 1" }) {
        ASSERT_TRUE(storagetest::rawExec(dbPath,
            std::string("INSERT INTO flagChangesTable (folderId, UID, uidValidity, kind, flags) "
                        "SELECT folderId, 1, 7, ")
                + row + " FROM folderTable WHERE path = 'INBOX'"));
    }
    JTMailCore2Database::FlagChange change;
    change.folder = "INBOX";
    change.uid = 1;
    change.uidValidity = 7;
    change.kind = mail::StoreFlagsKind::Remove;
    change.flags = mail::MessageFlagAnswered;
    ASSERT_TRUE(store_->keepFlagChange(change));
    const auto rows = store_->flagChanges();
    // The newest row of each kind stays; adding and removing rows share no flag.
    ASSERT_EQ(rows.size(), 2u);
    // The Remove row comes first because rows are listed oldest first and it reuses the second
    // inserted row, while the Add flags end up in the fourth.
    EXPECT_EQ(rows[0].kind, mail::StoreFlagsKind::Remove);
    EXPECT_EQ(rows[0].flags, mail::MessageFlagAnswered);
    EXPECT_EQ(rows[1].kind, mail::StoreFlagsKind::Add);
    EXPECT_EQ(rows[1].flags, mail::MessageFlagSeen | mail::MessageFlagFlagged);
}

// What came from the server goes; a flag change it has not answered stays with its folder's path
// and UIDVALIDITY, and keeps the account's folder when nothing else is kept.
TEST_F(JTMailCore2DatabaseTest, DeleteAllButKeptKeepsFlagChangesWithTheirFolder)
{
    // The first pass leaves one unanswered flag change behind and the second leaves nothing, which
    // decides whether the account's folder survives.
    for (bool marked : { true, false }) {
        SCOPED_TRACE(marked ? "a change kept" : "nothing kept");
        store_->updateLocalFolders({ folder("INBOX", "INBOX"), folder("Other", "Other") });
        ASSERT_FALSE(store_->updateUidValidity("INBOX", 7));
        ASSERT_FALSE(store_->updateUidValidity("Other", 3));
        store_->insertMessages("INBOX", { message(1) });
        // Other has validity 3, so its message has to carry 3 as well and not the helper's
        // default.
        store_->insertMessages("Other", { message(2, 3) });
        store_->insertBody(BodyKind::Html, "INBOX", 1, "body");
        if (marked) {
            JTMailCore2Database::FlagChange change;
            change.folder = "INBOX";
            change.uid = 1;
            change.uidValidity = 7;
            change.kind = mail::StoreFlagsKind::Remove;
            change.flags = mail::MessageFlagSeen;
            ASSERT_TRUE(store_->keepFlagChange(change));
        }
        // Read before the reset, since the path is needed after the store is gone.
        const std::string directory = store_->directory();
        store_->deleteAllButKept();
        store_.reset();
        // With nothing kept there is no reason for a file, and the whole account folder goes.
        EXPECT_EQ(fs::exists(directory), marked);

        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        // INBOX still has its path and validity on file for the kept change, but it must not show
        // up as a folder the server listed.
        EXPECT_TRUE(store_->localFolders().empty());
        EXPECT_EQ(store_->localMaxUid("INBOX"), 0u);
        EXPECT_FALSE(store_->body(BodyKind::Html, "INBOX", 1));
        // No change is kept for Other, so its validity goes along with its messages.
        EXPECT_FALSE(store_->uidValidity("Other"));
        const auto kept = store_->flagChanges();
        ASSERT_EQ(kept.size(), marked ? 1u : 0u);
        if (marked) {
            EXPECT_EQ(kept[0].folder, "INBOX");
            EXPECT_EQ(kept[0].uid, 1u);
            EXPECT_EQ(kept[0].uidValidity, 7u);
            EXPECT_EQ(kept[0].kind, mail::StoreFlagsKind::Remove);
            // The validity has to survive with the change: it says which message UID 1 meant, and
            // a server that now reports another number has given that UID to a different mail.
            EXPECT_EQ(store_->uidValidity("INBOX"), std::optional<std::uint32_t>(7));
            // The folder is cached again as the server lists it.
            store_->insertMessages("INBOX", { message(1) });
            EXPECT_EQ(store_->localMaxUid("INBOX"), 1u);
            store_->removeFlagChange(kept[0].id);
        }
        // Clears the file so that the second pass does not start with the first one's folders.
        store_->deleteDatabase();
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
    }
}

TEST_F(JTMailCore2DatabaseTest, KeptMessagesRoundTripUntilRemoved)
{
    JTMailKeptMessage draft;
    draft.kind = JTMailKeptMessage::Kind::Draft;
    draft.folder = "Drafts";
    draft.flags = mail::MessageFlagDraft | mail::MessageFlagSeen;
    // The length of 22 is 10 for the subject line, 4 for the two line ends, 1 for the NUL, 6 for
    // "binary" and 1 for the last byte. That byte is not valid UTF-8, so the data has to be kept
    // as raw bytes and not as text.
    draft.data = std::string("Subject: a\r\n\r\n\0binary\xff", 22);
    draft.replacesFolder = "Drafts";
    // The message on the server that this draft takes the place of. Its UID means something only
    // together with its validity, so both must come back.
    draft.replaces = message(9);
    draft.keptAt = 1700000000.5;
    auto id = store_->keepMessage(draft);
    ASSERT_TRUE(id);
    JTMailKeptMessage copy;
    copy.kind = JTMailKeptMessage::Kind::SentCopy;
    copy.folder = "Sent Messages";
    copy.flags = mail::MessageFlagSeen;
    copy.data = "copy";
    auto copyID = store_->keepMessage(copy);
    ASSERT_TRUE(copyID);

    store_.reset();  // kept across runs
    store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
    auto kept = store_->keptMessages();
    // Kept messages come back in the order in which they were kept.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, *id);
    EXPECT_EQ(kept[0].kind, JTMailKeptMessage::Kind::Draft);
    EXPECT_EQ(kept[0].folder, "Drafts");
    EXPECT_EQ(kept[0].flags, draft.flags);
    EXPECT_EQ(kept[0].data, draft.data);
    EXPECT_EQ(kept[0].replacesFolder, "Drafts");
    ASSERT_TRUE(kept[0].replaces);
    EXPECT_EQ(kept[0].replaces->uid, 9u);
    EXPECT_EQ(kept[0].replaces->uidValidity, 7u);
    EXPECT_DOUBLE_EQ(kept[0].keptAt, 1700000000.5);
    EXPECT_FALSE(kept[0].failed);
    EXPECT_EQ(kept[1].kind, JTMailKeptMessage::Kind::SentCopy);
    // A message kept without one comes back with no replaced message, not with an empty header.
    EXPECT_FALSE(kept[1].replaces);

    store_->setKeptFailed(*id, true);
    EXPECT_TRUE(store_->keptMessage(*id)->failed);
    // Saved again: new text, the failed mark gone, the id kept.
    draft.id = *id;
    // Only the text changes here. The update writes the whole record under its ID, so the other
    // fields keep the values that draft still holds.
    draft.data = "second";
    ASSERT_TRUE(store_->updateKeptMessage(draft));
    EXPECT_EQ(store_->keptMessage(*id)->data, "second");
    EXPECT_FALSE(store_->keptMessage(*id)->failed);
    // No row has this ID. The update reports false and adds no row, as the count of one further
    // down confirms.
    draft.id = 999;
    EXPECT_FALSE(store_->updateKeptMessage(draft));

    store_->removeKeptMessage(*id);
    EXPECT_FALSE(store_->keptMessage(*id));
    ASSERT_EQ(store_->keptMessages().size(), 1u);
    EXPECT_EQ(store_->keptMessages()[0].id, *copyID);
}

// The lists' reader, on another thread: ids without the bytes, one message at a time, and
// nothing at all once the store deleted its folder (the file is not made again).
TEST_F(JTMailCore2DatabaseTest, AKeptReaderReadsFromAnotherThreadUntilTheFolderIsDeleted)
{
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.data = "Subject: kept\r\n\r\ntext\r\n";
    auto id = store_->keepMessage(draft);
    ASSERT_TRUE(id);
    JTMailKeptMessage copy;
    copy.kind = JTMailKeptMessage::Kind::SentCopy;
    copy.folder = "Sent Messages";
    copy.data = "copy";
    auto copyID = store_->keepMessage(copy);
    ASSERT_TRUE(copyID);
    // Each ID comes with its kind, so a list can tell drafts from Sent copies without loading any
    // message data.
    const auto ids
        = std::vector<JTMailCore2Database::KeptID> { { *id, JTMailKeptMessage::Kind::Draft },
              { *copyID, JTMailKeptMessage::Kind::SentCopy } };
    EXPECT_EQ(store_->keptIDs(), ids);

    // Made on the store's thread and then used on another one. The same reader is used again after
    // the store is deleted.
    auto reader = store_->keptReader();
    std::vector<JTMailCore2Database::KeptID> readIDs;
    std::optional<JTMailKeptMessage> read;
    // The thread is joined at once, so the results it writes can be read here without a lock.
    std::thread([&] {
        readIDs = reader.ids();
        read = reader.message(*id);
    }).join();
    EXPECT_EQ(readIDs, ids);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data, draft.data);

    const std::string dir = store_->directory();
    store_->deleteDatabase();
    // Overwrites the results of the first run, so the empty values checked below can only come
    // from this second read.
    std::thread([&] {
        readIDs = reader.ids();
        read = reader.message(*id);
    }).join();
    EXPECT_TRUE(readIDs.empty());
    EXPECT_FALSE(read);
    EXPECT_FALSE(fs::exists(dir));
}

// A body stored off the main thread answers from memory at once and is in the file once written,
// whole, in one piece or many; a later store replaces it; one dropped before it is written is
// never written.
TEST_F(JTMailCore2DatabaseTest, ABodyStoredOffTheMainThreadReadsBackWhole)
{
    // Stores a body and turns the main run loop until the write's callback has run. The callback
    // arrives through that loop, so merely blocking this thread would wait in vain.
    auto stored = [&](BodyKind kind, std::uint32_t uid, std::string body) {
        bool written = false;
        store_->storeBody(kind, "INBOX", uid, std::make_shared<const std::string>(std::move(body)),
            [&] { written = true; });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return written; }, 30));
        EXPECT_EQ(store_->pendingBodyWrites(), 0u);
    };
    // Fills a body so that misplaced pieces show. The step of 7 alone repeats after 256 bytes, and
    // all full 64 KiB pieces would then look alike. The division by 1000 shifts them: byte 65536
    // differs from byte 0 by 65.
    auto bytes = [](std::size_t size, char seed) {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<char>(seed + i * 7 + i / 1000);
        return out;
    };
    struct Case {
        const char* name;
        BodyKind kind;
        std::size_t size;
    };
    // Bodies are cut into pieces of 64 KiB, so the second and third sizes lie on the two sides of
    // the first cut.
    const std::vector<Case> cases = {
        { "a short text", BodyKind::Html, 12 },
        { "one piece", BodyKind::Message, 64 * 1024 },
        { "one piece and a byte", BodyKind::Message, 64 * 1024 + 1 },
        { "three megabytes", BodyKind::Message, 3 * 1024 * 1024 + 5 },
        { "a long text", BodyKind::PlainText, 200 * 1024 },
    };
    // Only UID 1 gets a header, yet bodies are stored for UIDs 1 to 5. A body needs its folder to
    // be known, not its header.
    store_->insertMessages("INBOX", { message(1) });
    std::uint32_t uid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++uid;
        const std::string body = bytes(c.size, static_cast<char>('a' + uid));
        bool written = false;
        store_->storeBody(c.kind, "INBOX", uid, std::make_shared<const std::string>(body),
            [&] { written = true; });
        // Answered at once, before it is written.
        EXPECT_EQ(store_->body(c.kind, "INBOX", uid), body);
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return written; }, 30));
        // A second store on the same file starts with an empty memory cache, so its answer must
        // come from what was written.
        auto reopened = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->body(c.kind, "INBOX", uid), body);
        // Stored again, smaller: the new one, whole.
        stored(c.kind, uid, "second " + std::to_string(uid));
        reopened = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        // Pieces left over from the larger body would make this one too long or mix old bytes into
        // it.
        EXPECT_EQ(reopened->body(c.kind, "INBOX", uid), "second " + std::to_string(uid));
        // Puts the full body back over the short one, so the piece count after the loop sees the
        // large size again.
        stored(c.kind, uid, body);
    }
    const std::string dbPath = store_->databasePath();
    // UID 4 is the fourth case, 3 MiB and 5 bytes: 48 full pieces and one of 5 bytes.
    EXPECT_EQ(storagetest::rawColumn(dbPath, "SELECT count(*) FROM bodyPiecesTable WHERE UID = 4"),
        std::vector<std::string> { "50" });  // 49 pieces and their count
    // Deleted with their message.
    store_->deleteMessages("INBOX", { 4 });
    EXPECT_EQ(storagetest::rawColumn(dbPath, "SELECT count(*) FROM bodyPiecesTable WHERE UID = 4"),
        std::vector<std::string> { "0" });

    // Dropped (the folder's UIDs name other messages now) before its write: never written.
    bool written = false;
    store_->storeBody(BodyKind::Message, "INBOX", 9,
        std::make_shared<const std::string>(bytes(1 << 20, 'z')), [&] { written = true; });
    // Called before the run loop turns again, so the folder is dropped while the body's write is
    // still pending.
    EXPECT_TRUE(store_->updateUidValidity("INBOX", 8));
    // The callback also comes for a body that was dropped in the meantime, so a caller waiting for
    // it is not left hanging.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return written; }, 30));
    // The memory cache must have let go of the body as well, since it answered for it from the
    // moment it was stored.
    EXPECT_FALSE(store_->body(BodyKind::Message, "INBOX", 9));
    EXPECT_EQ(storagetest::rawColumn(dbPath, "SELECT count(*) FROM bodyPiecesTable WHERE UID = 9"),
        std::vector<std::string> { "0" });
}

// A body stored in pieces whose message the UID no longer names is never read as the body of
// the message it names now: a build that knows no pieces leaves them behind when it drops the
// folder for a new UIDVALIDITY, and a build that did not key them by it left pieces of unknown
// messages.
TEST_F(JTMailCore2DatabaseTest, StalePiecesAreNeverAnotherMessagesBody)
{
    struct Case {
        const char* name;
        std::vector<std::string> afterwards;  // what the other build did to the file
        bool readsTheBody;
    };
    // The second case removes the headers and flags and sets a new validity but leaves the pieces
    // in place. The third copies the pieces into a table without a validity column, so nothing
    // says which message they belonged to.
    const std::vector<Case> cases = {
        { "nothing", {}, true },
        { "dropped the folder for a new UIDVALIDITY",
            { "DELETE FROM mail_1", "DELETE FROM flagsTable",
                "UPDATE folderTable SET uidValidity = 8 WHERE path = 'INBOX'" },
            false },
        { "wrote pieces without their validity",
            { "CREATE TABLE pieces AS SELECT folderId, UID, kind, seq, data, total FROM "
              "bodyPiecesTable",
                "DROP TABLE bodyPiecesTable",
                "CREATE TABLE bodyPiecesTable (folderId INTEGER NOT NULL, UID INTEGER NOT NULL, "
                "kind INTEGER NOT NULL, seq INTEGER NOT NULL, data BLOB, total INTEGER, PRIMARY "
                "KEY (folderId, UID, kind, seq))",
                "INSERT INTO bodyPiecesTable SELECT * FROM pieces", "DROP TABLE pieces" },
            false },
    };
    // 300 KiB makes five pieces, so this body goes through the pieces table and not into a single
    // row.
    const std::string old(300 * 1024, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_->deleteDatabase();
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        // Records validity 7 for the folder before the body is stored, so the pieces are written
        // under a known number.
        ASSERT_FALSE(store_->updateUidValidity("INBOX", 7));
        store_->insertMessages("INBOX", { message(1, 7, "the old message") });
        bool written = false;
        store_->storeBody(BodyKind::Html, "INBOX", 1, std::make_shared<const std::string>(old),
            [&] { written = true; });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return written; }, 30));
        const std::string dbPath = store_->databasePath();
        store_.reset();
        for (const std::string& sql : c.afterwards)
            ASSERT_TRUE(storagetest::rawExec(dbPath, sql)) << sql;

        // The folder's UID 1 as the store has it now: the old message, or a new one of the new
        // validity whose body is not cached.
        store_ = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(store_);
        // Gives UID 1 to another message with validity 8. From here on, finding the old body would
        // mean showing one mail's text under another mail's header.
        if (!c.readsTheBody)
            store_->insertMessages("INBOX", { message(1, 8, "the new message") });
        EXPECT_EQ(store_->body(BodyKind::Html, "INBOX", 1),
            c.readsTheBody ? std::optional(old) : std::nullopt);
        // The body reader works with folder numbers and not paths, so the number has to be asked
        // from the store first.
        auto place = store_->bodyPlace(BodyKind::Html, "INBOX", 1);
        ASSERT_TRUE(place);
        // The reader has its own way to the pieces and must refuse stale ones just as the store
        // does.
        EXPECT_EQ(store_->bodyReader().body(BodyKind::Html, place->folderID, 1),
            c.readsTheBody ? std::optional(old) : std::nullopt);
        // A body stored now is read back.
        const std::string fresh(200 * 1024, 'n');
        // Still true from the first write. Without this reset the wait below would end before the
        // new body is on disk.
        written = false;
        store_->storeBody(BodyKind::Html, "INBOX", 1, std::make_shared<const std::string>(fresh),
            [&] { written = true; });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return written; }, 30));
        auto reopened = JTMailCore2Database::open(cacheDir_, "alice@orbalt.test");
        ASSERT_TRUE(reopened);
        // The new body has four pieces and the old one had five, so a leftover fifth piece would
        // show up here.
        EXPECT_EQ(reopened->body(BodyKind::Html, "INBOX", 1), fresh);
    }
}

TEST_F(JTMailCore2DatabaseTest, DeleteRemovesTheFolderByPath)
{
    store_->insertMessages("INBOX", { message(1) });
    const std::string dir = store_->directory();
    store_->deleteDatabase();
    EXPECT_FALSE(fs::exists(dir));
    // The store object can still be asked after its folder is deleted, and it answers as an empty
    // cache.
    EXPECT_EQ(store_->localMaxUid("INBOX"), 0u);

    // An account never opened in this run: only its folder is on disk.
    auto other = JTMailCore2Database::open(cacheDir_, "bob@orbalt.test");
    ASSERT_TRUE(other);
    const std::string otherDir = other->directory();
    // Closes the store, so the static delete below has only the cache directory and the address to
    // go by.
    other.reset();
    ASSERT_TRUE(fs::exists(otherDir));
    EXPECT_TRUE(JTMailCore2Database::deleteAccountFolder(cacheDir_, "bob@orbalt.test"));
    EXPECT_FALSE(fs::exists(otherDir));
}

// The cache counts the bytes of its bodies and, when a new one goes past the limit, drops the
// entry that was used longest ago. A successful get() counts as use.
TEST(MailMemoryCacheTest, DropsLeastRecentlyUsedPastTheBound)
{
    mailcache::MailMemoryCache cache(10);
    cache.put({ BodyKind::Html, 1, 1 }, "aaaa");
    cache.put({ BodyKind::Html, 1, 2 }, "bbbb");
    ASSERT_TRUE(cache.get({ BodyKind::Html, 1, 1 }));  // 1 is now the most recent
    // 4 + 4 + 4 is 12, over the limit of 10, so one entry has to go. The get() above made entry 1
    // the more recent, so it is entry 2 that goes, and 8 bytes remain.
    cache.put({ BodyKind::Html, 1, 3 }, "cccc");
    EXPECT_EQ(cache.bytes(), 8u);
    EXPECT_TRUE(cache.get({ BodyKind::Html, 1, 1 }));
    EXPECT_FALSE(cache.get({ BodyKind::Html, 1, 2 }));
    cache.put({ BodyKind::Html, 1, 4 }, std::string(11, 'x'));  // larger than the bound
    EXPECT_FALSE(cache.get({ BodyKind::Html, 1, 4 }));
    // A body of 11 bytes can never fit, so it is not stored at all, and the two entries already
    // there are not pushed out for it.
    EXPECT_EQ(cache.count(), 2u);
}

}  // namespace
