// The app's end of the frame buffer the helper shares: a memfd of one frame that the helper
// writes and the app copies from, one frame at a time (the app says FrameTaken once it copied,
// and the helper writes the next only then). The helper may lie, so a buffer is taken only when
// it cannot fault under the reader: a memfd on shmem (not hugetlbfs, whose pages can run out),
// sealed against shrinking, at least as large as the frame. A frame written while it is copied
// comes out torn, never as a fault. One reader thread; not thread-safe.
#pragma once

#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace media::internal {

class SharedFrames {
public:
    SharedFrames() = default;
    ~SharedFrames();
    SharedFrames(const SharedFrames&) = delete;
    SharedFrames& operator=(const SharedFrames&) = delete;

    // Maps `fd` as the buffer for frames of `width` × `height` in rows of `stride` bytes, whose
    // shape the wire checked; the descriptor stays the caller's to close (the mapping does not
    // need it). False, and no buffer, when it is not one the reader can trust.
    [[nodiscard]] bool adopt(int fd, std::int32_t width, std::int32_t height, std::int32_t stride);
    // A copy of the frame in the buffer (scale 1, opaque), or null when there is no buffer.
    [[nodiscard]] std::shared_ptr<ui::Image> copyFrame() const;
    [[nodiscard]] bool hasBuffer() const { return map_ != nullptr; }

private:
    void release();

    void* map_ = nullptr;
    std::size_t mapped_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
};

}  // namespace media::internal
