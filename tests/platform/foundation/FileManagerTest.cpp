/*
 * Runs the file manager against real files inside a temporary home folder, so the results come
 * from the operating system and not from a mock. Tests build their starting state through plain
 * streams and system calls, act through the manager, then look at contents, listings and errno
 * codes. Failures of an atomic write that a real disk will not produce on demand are armed through
 * a test hook, which the fixture clears after each test. The last test needs no disk: it checks
 * how a relative name from outside is joined to a root or refused.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/internal/FileManagerFaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace foundation {
namespace {

using internal::FileManagerTestApi;
using internal::WriteStep;
namespace fs = std::filesystem;

class FileManagerTest : public testing::Test {
protected:
    // A test that stops between arming a fault and writing would leave it armed; without this
    // reset it would hit a write in some later test.
    void TearDown() override { FileManagerTestApi::clearFaults(); }

    void put(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A failed read comes back as the error's description in angle brackets, so a comparison with
    // the expected text fails and shows the reason, instead of dereferencing an empty result.
    std::string read(const fs::path& path)
    {
        Result<std::string> text = files.readText(path);
        return text ? *text : "<" + text.error().description() + ">";
    }

    // Must stay ahead of root: members are initialised in the order of declaration, and root is
    // computed from home.
    testsupport::TempHome home;
    fs::path root = home.path();
    const FileManager& files = FileManager::defaultManager();
};

// Atomic writes -----------------------------------------------------------------------------------

TEST_F(FileManagerTest, AtomicWriteReplacesContentsWithTheGivenMode)
{
    fs::path file = root / "settings";
    // The old text is longer on purpose. Writing over it in place without truncation would leave
    // "new and longer than the new one".
    put(file, "old and longer than the new one");
    // put() leaves the mode to the umask, typically 0644, so finding 0600 afterwards shows that
    // the mode argument took effect.
    ASSERT_TRUE(files.writeAtomically(file, std::string_view("new"), 0600));
    EXPECT_EQ(read(file), "new");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Documents, Library and tmp come with the temporary home. A temporary file left behind by the
    // write would show up here as an extra entry.
    EXPECT_EQ(*files.contentsOfDirectory(root),
        (std::vector<std::string> { "Documents", "Library", "settings", "tmp" }));
}

TEST_F(FileManagerTest, AtomicWriteOfEmptyBytesMakesAnEmptyFile)
{
    fs::path file = root / "empty";
    // With nothing to write, the file must still be created, so a size of 0 has to be read from an
    // existing file.
    ASSERT_TRUE(files.writeAtomically(file, Data {}));
    EXPECT_EQ(*files.fileSize(file), 0u);
}

TEST_F(FileManagerTest, AtomicWriteFailsWithoutTheFolderOrAName)
{
    // The write does not create missing parent folders; the error is the system's ENOENT.
    Status missingFolder = files.writeAtomically(root / "no" / "file", std::string_view("x"));
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().code, ENOENT);
    EXPECT_FALSE(files.writeAtomically(fs::path(), std::string_view("x")));
    // A path ending in a slash has an empty filename() in std::filesystem, so there is no name to
    // write to, although the folder itself exists.
    EXPECT_FALSE(files.writeAtomically(root / "Documents/", std::string_view("x")));
}

// One way for an atomic write to fail. The step and errno are armed as a fault, hadOldFile decides
// whether a file is there beforehand, and name becomes the suffix of the test's name.
struct FaultCase {
    const char* name;
    WriteStep step;
    int err;
    bool hadOldFile;
};

class AtomicWriteFaultTest : public FileManagerTest,
                             public testing::WithParamInterface<FaultCase> { };

TEST_P(AtomicWriteFaultTest, FailureLeavesTheOldFileAndNoTemporaryFile)
{
    const FaultCase& c = GetParam();
    fs::path folder = root / "Documents";
    fs::path file = folder / "state.bin";
    if (c.hadOldFile)
        put(file, "old contents");

    FileManagerTestApi::failNextWrite(c.step, c.err);
    // The new bytes differ from the old contents in length and in every character, so a partly
    // written target could not pass for the old file.
    Status result = files.writeAtomically(file, std::string(4096, 'n'));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, kPOSIXErrorDomain);
    // The errno of the failed step has to arrive unchanged, not replaced by one from cleaning up
    // afterwards.
    EXPECT_EQ(result.error().code, c.err);
    if (c.hadOldFile)
        EXPECT_EQ(read(file), "old contents");
    else
        EXPECT_FALSE(files.fileExists(file));
    // The folder starts empty, so its listing must be exactly state.bin or nothing. A temporary
    // file that survived the failure would break the equality.
    std::vector<std::string> expected;
    if (c.hadOldFile)
        expected.push_back("state.bin");
    EXPECT_EQ(*files.contentsOfDirectory(folder), expected);

    // The fault was one-shot: the next write goes through.
    ASSERT_TRUE(files.writeAtomically(file, std::string_view("next")));
    EXPECT_EQ(read(file), "next");
}

// Faults at Write and Rename run both with and without an old file, since the two outcomes differ:
// the old contents stay, or no file appears at all. The suite prefix is empty, so tests are told
// apart by the case name, which must be unique.
INSTANTIATE_TEST_SUITE_P(, AtomicWriteFaultTest,
    testing::Values(FaultCase { "CreateFails", WriteStep::Create, EACCES, true },
        FaultCase { "DiskFullMidWrite", WriteStep::Write, ENOSPC, true },
        FaultCase { "DiskFullMidWriteOfNewFile", WriteStep::Write, ENOSPC, false },
        FaultCase { "SyncFails", WriteStep::Sync, EIO, true },
        FaultCase { "RenameFails", WriteStep::Rename, EXDEV, true },
        FaultCase { "RenameFailsForNewFile", WriteStep::Rename, EPERM, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileManagerTest, ErrorsCarryARetryHint)
{
    EXPECT_EQ(Error::posix(ENOSPC, "write").retry, RetryHint::Later);
    EXPECT_EQ(Error::posix(EINTR, "read").retry, RetryHint::Now);
    EXPECT_EQ(Error::posix(ENOENT, "open").retry, RetryHint::Never);
}

// Folders, reading, removing ----------------------------------------------------------------------

TEST_F(FileManagerTest, CreateDirectoryMakesIntermediatesAndAcceptsAnExistingFolder)
{
    fs::path deep = root / "a" / "b" / "c";
    ASSERT_TRUE(files.createDirectory(deep));
    EXPECT_TRUE(files.directoryExists(deep));
    // Repeating the call on a folder that exists succeeds in the default mode; the same repeat
    // with false as the second argument gives EEXIST below.
    EXPECT_TRUE(files.createDirectory(deep));

    // Without intermediates the parent x must already exist. It does not, so y cannot be made and
    // the error is ENOENT.
    Status without = files.createDirectory(root / "x" / "y", false);
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error().code, ENOENT);
    Status existing = files.createDirectory(deep, false);
    ASSERT_FALSE(existing);
    EXPECT_EQ(existing.error().code, EEXIST);
}

TEST_F(FileManagerTest, CreateDirectoryThroughAFileFails)
{
    put(root / "plain", "x");
    Status through = files.createDirectory(root / "plain" / "sub");
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().code, ENOTDIR);
    // Accepting what already exists applies to folders; a regular file at the very path is still a
    // failure.
    EXPECT_FALSE(files.createDirectory(root / "plain"));
}

TEST_F(FileManagerTest, ExistenceFollowsLinksAndReportsFolders)
{
    put(root / "file", "x");
    // symlink() does not check its target, so a link to nothing can be made; fileExists() follows
    // it and must answer false.
    ASSERT_EQ(::symlink((root / "missing").c_str(), (root / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink((root / "Library").c_str(), (root / "linkToFolder").c_str()), 0);

    // Starts as true so that the false expected for a regular file can only come from the call
    // having written it.
    bool isDirectory = true;
    EXPECT_TRUE(files.fileExists(root / "file", &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_TRUE(files.fileExists(root / "linkToFolder", &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_FALSE(files.fileExists(root / "dangling"));
    EXPECT_FALSE(files.fileExists(root / "missing"));
    EXPECT_FALSE(files.fileExists(fs::path()));
}

TEST_F(FileManagerTest, ReadingFailsForMissingFilesAndFolders)
{
    Result<Data> missing = files.contents(root / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    // On Linux a folder can be opened for reading and fails with EISDIR at the first read, so
    // errors after a successful open have to be reported too.
    Result<Data> folder = files.contents(root / "Documents");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, EISDIR);
}

TEST_F(FileManagerTest, ReadsBinaryContentsWhole)
{
    // Because 7 is odd, i * 7 runs through all 256 byte values, NUL and newline included; i = 37
    // gives 259, stored as 3. Text conversion or stopping at a NUL would change the result.
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(files.writeAtomically(root / "blob", bytes));
    Result<Data> back = files.contents(root / "blob");
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), bytes);
}

TEST_F(FileManagerTest, RemoveItemDeletesTreesButNotLinkTargets)
{
    ASSERT_TRUE(files.createDirectory(root / "tree" / "sub"));
    put(root / "tree" / "sub" / "f", "x");
    put(root / "target", "keep");
    // The link lies inside the tree and points outside it. A removal that followed links would
    // take the target along.
    ASSERT_EQ(::symlink((root / "target").c_str(), (root / "tree" / "link").c_str()), 0);

    ASSERT_TRUE(files.removeItem(root / "tree"));
    EXPECT_FALSE(files.fileExists(root / "tree"));
    EXPECT_EQ(read(root / "target"), "keep");

    // Removing something that is already gone is reported as ENOENT, not passed over as success.
    Status again = files.removeItem(root / "tree");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, ENOENT);
}

TEST_F(FileManagerTest, ListingIsSortedAndFailsForAFile)
{
    // Created out of order on purpose. The listing sorts by byte value, so the dot (46) comes
    // before C (67) and C before a (97), and hidden names are included.
    for (const char* name : { "b", "a", "C", ".hidden" })
        put(root / "tmp" / name, "x");
    EXPECT_EQ(*files.contentsOfDirectory(root / "tmp"),
        (std::vector<std::string> { ".hidden", "C", "a", "b" }));
    put(root / "plain", "x");
    Result<std::vector<std::string>> notFolder = files.contentsOfDirectory(root / "plain");
    ASSERT_FALSE(notFolder);
    EXPECT_EQ(notFolder.error().code, ENOTDIR);
}

// Copy and move -----------------------------------------------------------------------------------

TEST_F(FileManagerTest, CopyAndMoveTreesRefuseToOverwrite)
{
    ASSERT_TRUE(files.createDirectory(root / "src" / "inner"));
    put(root / "src" / "inner" / "f", "payload");

    ASSERT_TRUE(files.copyItem(root / "src", root / "copy"));
    EXPECT_EQ(read(root / "copy" / "inner" / "f"), "payload");
    EXPECT_EQ(read(root / "src" / "inner" / "f"), "payload");

    // An existing destination is refused as a whole; the copy does not merge into it.
    Status overwrite = files.copyItem(root / "src", root / "copy");
    ASSERT_FALSE(overwrite);
    EXPECT_EQ(overwrite.error().code, EEXIST);

    ASSERT_TRUE(files.moveItem(root / "copy", root / "moved"));
    EXPECT_FALSE(files.fileExists(root / "copy"));
    EXPECT_EQ(read(root / "moved" / "inner" / "f"), "payload");

    Status onto = files.moveItem(root / "src", root / "moved");
    ASSERT_FALSE(onto);
    EXPECT_EQ(onto.error().code, EEXIST);
    // A refused move must leave its source intact, so the payload is read again from the old
    // place.
    EXPECT_EQ(read(root / "src" / "inner" / "f"), "payload");

    // Both calls run while the list is built, ahead of the first assertion. A missing source gives
    // the same ENOENT for copy and move.
    for (auto status : { files.copyItem(root / "nothing", root / "n2"),
             files.moveItem(root / "nothing", root / "n2") }) {
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().code, ENOENT);
    }
}

TEST_F(FileManagerTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    struct stat home;
    struct stat shm;
    // Equal device numbers mean a plain rename would do and the copying path would not be
    // exercised, so the test is skipped.
    if (::stat(root.c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0
        || home.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    fs::path away = fs::path("/dev/shm") / root.filename();
    ASSERT_TRUE(files.createDirectory(root / "tree" / "inner"));
    put(root / "tree" / "inner" / "f", "payload");

    // rename(2) cannot cross file systems and fails with EXDEV, so the move has to copy the tree
    // and then remove the source; both effects are checked below.
    Status moved = files.moveItem(root / "tree", away);
    EXPECT_TRUE(moved) << (moved ? "" : moved.error().description());
    EXPECT_EQ(read(away / "inner" / "f"), "payload");
    EXPECT_FALSE(files.fileExists(root / "tree"));
    (void)files.removeItem(away);
}

// Attributes --------------------------------------------------------------------------------------

TEST_F(FileManagerTest, AttributesGiveSizeKindModeAndModificationDate)
{
    fs::path file = root / "dated";
    put(file, "12345");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // The first entry is the access time, the second the modification time. 500000000 ns is half a
    // second, giving 1700000123.5, which a double holds exactly. Set after put(), since writing
    // would refresh the modification time.
    struct timespec times[2] = { { 1700000000, 0 }, { 1700000123, 500000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    Result<FileAttributes> attributes = files.attributes(file);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_EQ(attributes->permissions, 0640u);
    EXPECT_DOUBLE_EQ(attributes->modificationDate.secondsSince1970, 1700000123.5);
    EXPECT_TRUE(files.attributes(root / "Library")->isDirectory);

    ASSERT_EQ(::symlink(file.c_str(), (root / "link").c_str()), 0);
    // attributes() describes the link itself, while fileSize() follows it: 5 is the size of the
    // target's text, not the length of the path stored in the link.
    EXPECT_TRUE(files.attributes(root / "link")->isSymbolicLink);
    EXPECT_EQ(*files.fileSize(root / "link"), 5u);
    EXPECT_FALSE(files.attributes(root / "missing"));
    EXPECT_FALSE(files.fileSize(root / "missing"));
}

// Paths from outside ------------------------------------------------------------------------------

TEST(FileManagerChildPathTest, KeepsOutsideNamesUnderTheRoot)
{
    struct Case {
        std::string relative;
        std::optional<std::string> expected;
    };
    // An expected nullopt means the name is refused. "a/../../b" climbs above the root, and "a/.."
    // resolves to the root itself, refused just like ".". The NUL case passes its length, as the
    // string constructor would otherwise stop at "a".
    const std::vector<Case> cases = {
        { "avatar.png", "/r/avatar.png" },
        { "a/b.txt", "/r/a/b.txt" },
        { "./a", "/r/a" },
        { "a/./b", "/r/a/b" },
        { "", std::nullopt },
        { ".", std::nullopt },
        { "..", std::nullopt },
        { "../etc/passwd", std::nullopt },
        { "a/../../b", std::nullopt },
        { "a/..", std::nullopt },
        { "/etc/passwd", std::nullopt },
        { std::string("a\0b", 3), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.relative + "'");
        std::optional<fs::path> child = FileManager::childPath("/r", c.relative);
        // Has to end the test on a mismatch, because the comparison below dereferences the
        // expected value whenever a child came back.
        ASSERT_EQ(child.has_value(), c.expected.has_value());
        if (child) {
            EXPECT_EQ(child->string(), *c.expected);
        }
    }
}

}  // namespace
}  // namespace foundation
