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
    release();
}

void SharedFrames::release()
{
    if (map_)
        ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
}

bool SharedFrames::adopt(int fd, std::int32_t width, std::int32_t height, std::int32_t stride)
{
    release();
    const std::size_t needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    struct statfs where { };
    struct stat about { };
    // A hugetlbfs page the reader faults in can be missing (SIGBUS); shmem pages cannot.
    const bool shmem = ::fstatfs(fd, &where) == 0 && where.f_type == TMPFS_MAGIC;
    // Without the shrink seal the helper could cut the file under the mapping (SIGBUS again).
    const int seals = shmem ? ::fcntl(fd, F_GET_SEALS) : -1;
    const bool sealed = seals >= 0 && (seals & F_SEAL_SHRINK) != 0;
    const bool large = sealed && ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)
        && about.st_size >= 0 && static_cast<std::size_t>(about.st_size) >= needed;
    // Its pages mapped at once, rather than one fault each as the copy reads them.
    void* map = large && needed > 0
        ? ::mmap(nullptr, needed, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0)
        : MAP_FAILED;
    if (map == MAP_FAILED)
        return false;
    map_ = map;
    mapped_ = needed;
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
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
