// A file is known as shared memory by its device: memfds and System V segments live on the kernel's
// internal shared-memory mount (the device of a memfd of our own), POSIX shared memory on
// /dev/shm. Descriptors are read first (a stat each, through /proc/PID/fd); then the list of
// mappings, in one read of at most kMaxMapsBytes, whose shared-memory files held by no
// descriptor are read through /proc/PID/map_files.
#include "platform/media/internal/SharedMemoryTally.h"

#include "platform/media/internal/PlayerWire.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media::internal {
namespace {

using FileId = std::pair<dev_t, ino_t>;

struct SharedMemoryDevices {
    dev_t memfds = 0;
    dev_t posix = 0;
    bool hasMemfds = false;
    bool hasPosix = false;

    [[nodiscard]] bool holds(dev_t device) const
    {
        return (hasMemfds && device == memfds) || (hasPosix && device == posix);
    }
};

const SharedMemoryDevices& sharedMemoryDevices()
{
    static const SharedMemoryDevices devices = [] {
        SharedMemoryDevices found;
        struct stat about { };
        const int probe = ::memfd_create("orbalt-probe", MFD_CLOEXEC);
        if (probe >= 0 && ::fstat(probe, &about) == 0) {
            found.memfds = about.st_dev;
            found.hasMemfds = true;
        }
        if (probe >= 0)
            ::close(probe);
        if (::stat("/dev/shm", &about) == 0 && S_ISDIR(about.st_mode)) {
            found.posix = about.st_dev;
            found.hasPosix = true;
        }
        return found;
    }();
    return devices;
}

long long allocatedBytes(const struct stat& about)
{
    return static_cast<long long>(about.st_blocks) * 512;
}

// The next space-separated field of `line`, which loses it.
std::string_view nextField(std::string_view& line)
{
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const auto end = std::min(line.find(' '), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

template <typename Number> bool parse(std::string_view text, Number& value, int base)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// A line of /proc/PID/maps: "start-end perms offset major:minor inode path".
struct Mapping {
    unsigned long start = 0;
    unsigned long end = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

bool parseMapping(std::string_view line, Mapping& mapping)
{
    const std::string_view range = nextField(line);
    nextField(line);  // permissions
    nextField(line);  // offset
    const std::string_view device = nextField(line);
    const std::string_view inode = nextField(line);
    const auto dash = range.find('-');
    const auto colon = device.find(':');
    unsigned int major = 0;
    unsigned int minor = 0;
    if (dash == std::string_view::npos || colon == std::string_view::npos
        || !parse(range.substr(0, dash), mapping.start, 16)
        || !parse(range.substr(dash + 1), mapping.end, 16)
        || !parse(device.substr(0, colon), major, 16) || !parse(device.substr(colon + 1), minor, 16)
        || !parse(inode, mapping.inode, 10))
        return false;
    mapping.device = makedev(major, minor);
    return true;
}

// Adds the shared-memory files `pid` holds by descriptor to `tally` and `held` (sorted).
void countDescriptors(pid_t pid, const SharedMemoryDevices& devices, SharedMemoryTally& tally,
    std::vector<FileId>& held)
{
    DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!folder)
        return;
    std::vector<std::pair<FileId, long long>> files;
    int seen = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        // The helper's own limit bounds the count; a stand-in has none.
        if (++seen > wire::kHelperDescriptors)
            break;
        struct stat about { };
        if (::fstatat(::dirfd(folder), entry->d_name, &about, 0) == 0 && S_ISREG(about.st_mode)
            && devices.holds(about.st_dev))
            files.emplace_back(FileId { about.st_dev, about.st_ino }, allocatedBytes(about));
    }
    ::closedir(folder);
    // A file under several descriptors counts once.
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0 && files[i].first == files[i - 1].first)
            continue;
        held.push_back(files[i].first);
        tally.bytes += files[i].second;
        ++tally.files;
    }
}

// Reads at most kMaxMapsBytes + 1 of `pid`'s mappings into `text`; false when they cannot be
// read (the process is gone).
bool readMappings(pid_t pid, std::string& text)
{
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.resize(SharedMemoryTally::kMaxMapsBytes + 1);
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(filled);
    return true;
}

}  // namespace

SharedMemoryTally SharedMemoryTally::of(pid_t pid, long long mostPerFile)
{
    SharedMemoryTally tally;
    if (pid <= 0)
        return tally;
    const SharedMemoryDevices& devices = sharedMemoryDevices();
    std::vector<FileId> held;
    countDescriptors(pid, devices, tally, held);

    // One buffer per thread: the watch reads it four times a second.
    thread_local std::string text;
    if (!readMappings(pid, text))
        return tally;
    if (text.size() > kMaxMapsBytes) {
        tally.pastTheWatch = true;
        return tally;
    }
    std::vector<FileId> unheld;
    const std::string mapFiles = "/proc/" + std::to_string(pid) + "/map_files/";
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        Mapping mapping;
        const bool parsed = parseMapping(rest.substr(0, end), mapping);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!parsed || mapping.inode == 0 || !devices.holds(mapping.device))
            continue;
        const FileId id { mapping.device, mapping.inode };
        if (std::binary_search(held.begin(), held.end(), id)
            || std::find(unheld.begin(), unheld.end(), id) != unheld.end())
            continue;
        if (static_cast<int>(unheld.size()) == kMaxUnheldFiles) {
            tally.pastTheWatch = true;
            return tally;
        }
        unheld.push_back(id);
        char range[40];
        std::snprintf(range, sizeof range, "%lx-%lx", mapping.start, mapping.end);
        struct stat about { };
        if (::stat((mapFiles + range).c_str(), &about) == 0) {
            // Another file mapped there meanwhile is read in its own turn.
            if (about.st_dev != id.first || about.st_ino != id.second)
                continue;
            tally.bytes += allocatedBytes(about);
        } else if (errno == EPERM || errno == EACCES) {
            tally.bytes += mostPerFile;
        } else {
            continue;  // unmapped meanwhile
        }
        ++tally.files;
    }
    return tally;
}

}  // namespace media::internal
