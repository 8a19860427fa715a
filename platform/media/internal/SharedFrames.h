// The app's end of the frame buffer the helper shares: a memfd of one frame that the helper
// writes and the app copies from, one frame at a time (the app says FrameTaken once it copied,
// and the helper writes the next only then). The helper may lie, so a buffer is taken only when
// it cannot fault under the reader: a memfd on shmem (not hugetlbfs, whose pages can run out),
// sealed against shrinking, at least as large as the frame. A frame written while it is copied
// comes out torn, never as a fault. One reader thread; not thread-safe.
//
// The frame memory stays bounded whatever the helper keeps: the app maps one buffer at a time,
// and empties each buffer it lets go of (its pages punched out, also when the helper still holds
// it), so what the app made live is one frame's worth (stride × height, from the stream's own
// shape). A buffer the app could not empty (not writable through its descriptor, sealed against
// writes, or open to new seals) is refused, and so is a buffer past kMaxBuffers over a file's
// life: the helper makes a new one only when the frames outgrow the last.
#pragma once

#include "platform/ui/Image.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace media::internal {

class SharedFrames {
public:
    // Distinct buffers over one file's life (one handed again with a new shape counts once).
    static constexpr int kMaxBuffers = 8;

    enum class Adoption {
        Adopted,
        Untrusted,  // one the reader cannot trust or the app could not empty
        TooMany,  // past kMaxBuffers; the buffer in use stays
    };

    SharedFrames() = default;
    ~SharedFrames();
    SharedFrames(const SharedFrames&) = delete;
    SharedFrames& operator=(const SharedFrames&) = delete;

    // Maps `fd` as the buffer for frames of `width` × `height` in rows of `stride` bytes, whose
    // shape the wire checked; the caller's descriptor stays the caller's to close (the app keeps
    // a copy of its own until it lets the buffer go). On any refusal nothing changes.
    [[nodiscard]] Adoption adopt(
        int fd, std::int32_t width, std::int32_t height, std::int32_t stride);
    // A copy of the frame in the buffer (scale 1, opaque), or null when there is no buffer.
    [[nodiscard]] std::shared_ptr<ui::Image> copyFrame() const;
    [[nodiscard]] bool hasBuffer() const { return map_ != nullptr; }
    // The bytes of the buffer the app maps (its pages made live by the mapping), 0 without one.
    [[nodiscard]] std::size_t mappedBytes() const { return mapped_; }

private:
    // Unmaps the buffer; `empty`: its pages are punched out and the app's descriptor closed.
    void release(bool empty);

    int fd_ = -1;  // the app's copy of the buffer's descriptor
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int buffers_ = 0;
    void* map_ = nullptr;
    std::size_t mapped_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
};

}  // namespace media::internal
