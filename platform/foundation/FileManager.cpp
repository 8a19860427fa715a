// File system calls for every layer, returned as Status/Result instead of thrown. Atomic
// writes go through a temporary file in the target's folder, fsync and rename, so a crash or a
// full disk leaves either the old file or the complete new one.
#include "platform/foundation/FileManager.h"

#include "platform/foundation/internal/FileManagerFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace foundation {
namespace fs = std::filesystem;

// Fault injection ----------------------------------------------------------------------------

namespace internal {
namespace {
std::mutex faultMutex;
// Guarded by faultMutex and holds at most one fault, so arming a second one replaces the first.
// hasFault mirrors whether it is set and changes under the same lock.
std::optional<std::pair<WriteStep, int>> pendingFault;
std::atomic<bool> hasFault { false };
}  // namespace

void FileManagerTestApi::failNextWrite(WriteStep step, int errnoValue)
{
    std::lock_guard lock(faultMutex);
    pendingFault = std::make_pair(step, errnoValue);
    hasFault = true;
}

void FileManagerTestApi::clearFaults()
{
    std::lock_guard lock(faultMutex);
    pendingFault.reset();
    hasFault = false;
}

// Returns the armed errno when `step` matches and disarms it, so one fault fails one write. A
// fault armed for another step stays pending: with Rename armed, the calls for Create, Write and
// Sync return 0 and the write runs on to its rename.
int FileManagerTestApi::takeFault(WriteStep step)
{
    // Spares ordinary writes the lock; the answer that counts is read again under it.
    if (!hasFault.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(faultMutex);
    if (!pendingFault || pendingFault->first != step)
        return 0;
    int result = pendingFault->second;
    pendingFault.reset();
    hasFault = false;
    return result;
}

}  // namespace internal

namespace {
using internal::FileManagerTestApi;
using internal::WriteStep;

// Owns both the heap int and the descriptor in it. A negative value means nothing is open, so just
// the int is freed; writeAtomically stores -1 to take the descriptor back before closing it by
// hand.
struct FdCloser {
    void operator()(const int* fd) const
    {
        if (fd && *fd >= 0)
            ::close(*fd);
        delete fd;
    }
};
using UniqueFd = std::unique_ptr<int, FdCloser>;

UniqueFd makeFd(int fd)
{
    return UniqueFd(new int(fd));
}

// The default argument reads errno afresh at each call, so call this before anything else can
// overwrite errno. Pass `err` when the code was saved earlier or does not come from errno.
Error posixError(const char* what, const fs::path& path, int err = errno)
{
    return Error::posix(err, std::string(what) + " " + path.string());
}

// write() may accept fewer bytes than asked, so the loop goes on from where it stopped: if 4 of 10
// bytes are taken, the next call starts at offset 4 with 6 left. Zero bytes succeed without a
// call.
Status writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::posix(errno, "write");
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// A name no other writer picks: the pid, a process-wide counter and the time. Kept free of
// objects with destructors, since the user defaults may save while the process exits.
std::string temporaryName(const fs::path& target)
{
    static std::atomic<std::uint64_t> counter { 0 };
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For "/x/prefs.json" in process 41, a first call at 500 ns gives ".prefs.json.tmp-41-0-500".
    return "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-"
        + std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now.tv_nsec);
}

void syncFolder(const fs::path& folder)
{
    // Makes the rename itself durable; a failure here does not undo a finished write.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

Date dateOf(const struct timespec& ts)
{
    return Date { static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9 };
}

// Uses lstat, so a dangling link counts as present, unlike in fileExists; removing, copying and
// moving need that to act on the link itself.
bool lexists(const fs::path& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

// Existence ------------------------------------------------------------------------------------

bool FileManager::fileExists(const Path& path, bool* isDirectory) const
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // Written on failure too, so the caller's flag never keeps a stale value.
        if (isDirectory)
            *isDirectory = false;
        return false;
    }
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::directoryExists(const Path& path) const
{
    bool isDirectory = false;
    return fileExists(path, &isDirectory) && isDirectory;
}

// Folders --------------------------------------------------------------------------------------

Status FileManager::createDirectory(const Path& path, bool withIntermediates, mode_t mode) const
{
    if (path.empty())
        return Error::foundation(FoundationError::InvalidArgument, "createDirectory: empty path");
    // The kernel takes the umask out of `mode` here and in the walk below: 0755 under umask 027
    // gives 0750.
    if (!withIntermediates) {
        if (::mkdir(path.c_str(), mode) != 0)
            return posixError("mkdir", path);
        return {};
    }
    // Walks down from the root so each missing level is made with `mode`.
    Path current;
    // "/a//b" becomes the steps "/", "/a" and "/a/b". Levels that exist answer EEXIST and are
    // passed over, which also makes it harmless when another process creates one in the meantime.
    for (const Path& part : path.lexically_normal()) {
        if (part.empty())
            continue;
        current /= part;
        if (::mkdir(current.c_str(), mode) == 0)
            continue;
        int err = errno;
        if (err != EEXIST)
            return posixError("mkdir", current, err);
        // EEXIST also comes back for a plain file in the way. stat follows links, so a link to a
        // folder is accepted as a level.
        if (!directoryExists(current))
            return posixError("mkdir", current, ENOTDIR);
    }
    return {};
}

Result<std::vector<std::string>> FileManager::contentsOfDirectory(const Path& path) const
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir)
        return posixError("opendir", path);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; errno, cleared beforehand, tells the
    // two apart.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    if (errno != 0)
        return posixError("readdir", path);
    // readdir promises no order. This one goes by bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Reading and writing --------------------------------------------------------------------------

Result<Data> FileManager::contents(const Path& path) const
{
    UniqueFd fd = makeFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (*fd < 0)
        return posixError("open", path);
    struct stat st;
    // Asks the open descriptor rather than the path, so the size belongs to the file being read
    // even if a rename replaces the path meanwhile.
    if (::fstat(*fd, &st) != 0)
        return posixError("stat", path);
    // Opening a folder read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode))
        return posixError("read", path, EISDIR);
    Data bytes;
    // The size is just a hint for the allocation; the loop reads until end of file, so a file that
    // grows, or reports size 0 as those in /proc do, is still read through. The clamp keeps a
    // negative size from turning into a huge unsigned one.
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return posixError("read", path);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// Copies the bytes unchanged: no encoding check, no newline conversion, and NUL bytes stay in the
// string.
Result<std::string> FileManager::readText(const Path& path) const
{
    Result<Data> bytes = contents(path);
    if (!bytes)
        return bytes.error();
    return std::string(bytes->begin(), bytes->end());
}

Status FileManager::writeAtomically(const Path& path, std::string_view bytes, mode_t mode) const
{
    if (path.empty() || !path.has_filename())
        return Error::foundation(FoundationError::InvalidArgument,
            "writeAtomically: no file name in '" + path.string() + "'");
    Path folder = path.parent_path();
    // A bare name such as "a.txt" has an empty parent, and syncFolder needs a folder it can open.
    if (folder.empty())
        folder = ".";

    Path temporary;
    UniqueFd fd = makeFd(-1);
    // Each attempt draws a new name, and a name already taken is the one failure that leads to
    // another try. O_EXCL makes sure an existing file is not opened and overwritten.
    for (int attempt = 0; attempt < 8 && *fd < 0; ++attempt) {
        temporary = folder / temporaryName(path);
        if (int err = FileManagerTestApi::takeFault(WriteStep::Create))
            return posixError("create", temporary, err);
        *fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (*fd < 0 && errno != EEXIST)
            return posixError("create", temporary);
    }
    if (*fd < 0)
        return posixError("create", temporary, EEXIST);

    // For failures between creating the temporary file and renaming it. The error is built before
    // this runs, so the close and unlink here cannot disturb the errno it was made from.
    auto fail = [&](Error error) -> Status {
        fd.reset();
        ::unlink(temporary.c_str());
        return error;
    };

    // Leaves a half-written temporary file, 5 bytes of 10 for example, before failing, as a disk
    // that fills up midway would.
    if (int err = FileManagerTestApi::takeFault(WriteStep::Write)) {
        (void)writeAll(*fd, bytes.data(), bytes.size() / 2);
        return fail(posixError("write", temporary, err));
    }
    // The error from writeAll names no file, so its errno is wrapped again with the path.
    if (Status wrote = writeAll(*fd, bytes.data(), bytes.size()); !wrote)
        return fail(posixError("write", temporary, wrote.error().code));
    if (int err = FileManagerTestApi::takeFault(WriteStep::Sync))
        return fail(posixError("fsync", temporary, err));
    // Must come before the rename; otherwise a crash could leave the new name pointing at data
    // that never reached the disk.
    if (::fsync(*fd) != 0)
        return fail(posixError("fsync", temporary));
    // close() can report a delayed write error on some file systems.
    int raw = *fd;
    *fd = -1;
    // The owner already holds -1 at this point, so `fail` does not close the same number twice,
    // which could hit a descriptor another thread has just opened.
    if (::close(raw) != 0)
        return fail(posixError("close", temporary));
    if (int err = FileManagerTestApi::takeFault(WriteStep::Rename))
        return fail(posixError("rename", path, err));
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(posixError("rename", path));
    syncFolder(folder);
    return {};
}

Status FileManager::writeAtomically(const Path& path, const Data& bytes, mode_t mode) const
{
    return writeAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

// Changing the tree ----------------------------------------------------------------------------

Status FileManager::removeItem(const Path& path) const
{
    if (path.empty())
        return Error::foundation(FoundationError::InvalidArgument, "removeItem: empty path");
    // remove_all reports success for a missing path, so ENOENT has to be raised here.
    if (!lexists(path))
        return posixError("remove", path, ENOENT);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        return posixError("remove", path, ec.value());
    return {};
}

Status FileManager::copyItem(const Path& from, const Path& to) const
{
    if (!lexists(from))
        return posixError("copy", from, ENOENT);
    // Besides refusing to merge into an existing folder, this lets the clean-up below delete `to`:
    // what stands there after a failed copy was not there at this check.
    if (lexists(to))
        return posixError("copy to", to, EEXIST);
    std::error_code ec;
    // Links are copied as links, so the copy does not pull in what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // Leaves no half-copied tree behind.
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return posixError("copy to", to, ec.value());
    }
    return {};
}

Status FileManager::moveItem(const Path& from, const Path& to) const
{
    if (!lexists(from))
        return posixError("move", from, ENOENT);
    // rename would silently replace an existing file.
    if (lexists(to))
        return posixError("move to", to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    // EXDEV means the two paths lie on different file systems, where rename cannot work; other
    // errors are final.
    if (errno != EXDEV)
        return posixError("move to", to);
    // The source is removed only after a complete copy, so a failed copy leaves it whole. If the
    // removal fails, its error is returned with the copy already in place.
    if (Status copied = copyItem(from, to); !copied)
        return copied;
    return removeItem(from);
}

// Attributes -----------------------------------------------------------------------------------

Result<FileAttributes> FileManager::attributes(const Path& path) const
{
    struct stat st;
    // Describes a link itself, so a link to a folder has isDirectory false, and its size is the
    // length of the target path. fileSize follows the link instead.
    if (::lstat(path.c_str(), &st) != 0)
        return posixError("stat", path);
    FileAttributes attributes;
    attributes.size = static_cast<std::uint64_t>(st.st_size);
    attributes.modificationDate = dateOf(st.st_mtim);
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.isSymbolicLink = S_ISLNK(st.st_mode);
    // Drops the file type bits: 0100644 becomes 0644. Set-user-ID, set-group-ID and sticky bits
    // are kept.
    attributes.permissions = st.st_mode & 07777;
    return attributes;
}

Result<std::uint64_t> FileManager::fileSize(const Path& path) const
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return posixError("stat", path);
    return static_cast<std::uint64_t>(st.st_size);
}

// Paths from outside ---------------------------------------------------------------------------

std::optional<FileManager::Path> FileManager::childPath(const Path& root, std::string_view relative)
{
    // System calls stop at a NUL, so "a\0b" would be checked as one name and opened as "a".
    if (relative.empty() || relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    Path child(relative);
    // Joining an absolute path with `/` discards `root` altogether.
    if (child.is_absolute() || child.has_root_name() || child.has_root_directory())
        return std::nullopt;
    bool hasName = false;
    for (const Path& part : child) {
        // Compares whole components: "..a" is an ordinary name, while "a/../b" is refused although
        // it would end up under `root`.
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            hasName = true;
    }
    // "." or "./" would yield `root` itself instead of something inside it.
    if (!hasName)
        return std::nullopt;
    // Works on the text alone, without touching the disk: "/r" with "./a//b" gives "/r/a/b".
    return (root / child).lexically_normal();
}

}  // namespace foundation
