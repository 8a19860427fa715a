// A buffer is judged by what the kernel says of its descriptor (file system, seals, access mode,
// size), never by what the helper said. The app keeps a descriptor of its own for the buffer it
// maps, so that it can punch the buffer's pages out when it lets go: a helper that keeps its
// buffers then keeps empty files, and the pages the app's mapping made live go with the mapping.
#include "platform/media/internal/SharedFrames.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>

namespace media::internal {

SharedFrames::~SharedFrames()
{
    release(true);
}

void SharedFrames::release(bool empty)
{
    if (map_)
        ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
    if (!empty || fd_ < 0)
        return;
    struct stat about { };
    if (::fstat(fd_, &about) == 0 && about.st_size > 0)
        ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, about.st_size);
    ::close(fd_);
    fd_ = -1;
    device_ = 0;
    inode_ = 0;
}

SharedFrames::Adoption SharedFrames::adopt(
    int fd, std::int32_t width, std::int32_t height, std::int32_t stride)
{
    const std::size_t needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    struct statfs where { };
    struct stat about { };
    // A hugetlbfs page the reader faults in can be missing (SIGBUS); shmem pages cannot.
    if (needed == 0 || ::fstatfs(fd, &where) != 0 || where.f_type != TMPFS_MAGIC
        || ::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_size < 0
        || static_cast<std::size_t>(about.st_size) < needed)
        return Adoption::Untrusted;
    // Without the shrink seal the helper could cut the file under the mapping (SIGBUS again).
    // The punch on release needs a descriptor open for writing, no write seal, and no way for
    // the helper to add one later.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    const int mode = ::fcntl(fd, F_GETFL);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || (seals & F_SEAL_SEAL) == 0
        || (seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0 || mode < 0
        || (mode & O_ACCMODE) != O_RDWR)
        return Adoption::Untrusted;
    // The same buffer handed again for frames of another shape.
    const bool same = fd_ >= 0 && about.st_dev == device_ && about.st_ino == inode_;
    if (!same && buffers_ >= kMaxBuffers)
        return Adoption::TooMany;
    const int kept = same ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Its pages mapped at once, rather than one fault each as the copy reads them.
    void* map = same || kept >= 0
        ? ::mmap(nullptr, needed, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0)
        : MAP_FAILED;
    if (map == MAP_FAILED) {
        if (kept >= 0)
            ::close(kept);
        return Adoption::Untrusted;
    }
    release(!same);
    if (!same) {
        fd_ = kept;
        device_ = about.st_dev;
        inode_ = about.st_ino;
        ++buffers_;
    }
    map_ = map;
    mapped_ = needed;
    width_ = width;
    height_ = height;
    stride_ = stride;
    return Adoption::Adopted;
}

std::shared_ptr<ui::Image> SharedFrames::copyFrame() const
{
    if (!map_)
        return nullptr;
    // BGRA from the helper is premultiplied ARGB32 on a little-endian machine: the frame is
    // opaque, so the bytes go across as they are.
    auto image = std::make_shared<ui::Image>(width_, height_, 1.0);
    const auto* source = static_cast<const std::uint8_t*>(map_);
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    for (std::int32_t y = 0; y < height_; ++y)
        std::memcpy(image->pixels() + static_cast<std::size_t>(y) * image->stride(),
            source + static_cast<std::size_t>(y) * stride_, row);
    return image;
}

}  // namespace media::internal
