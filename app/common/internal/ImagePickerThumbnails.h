// The image picker's thumbnails, made on demand: a row's picture is read and scaled on a global
// queue the first time the screen asks for it, kept for the screen's life, and handed to `ready`
// on the main queue. Only rows that come on screen are ever read, so opening an album of
// thousands of photos reads a screenful. Main thread only; a load that ends after its owner
// has gone is dropped.
#pragma once

#include "platform/device/PhotoLibrary.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class Image;
}  // namespace ui

namespace media {

class ImagePickerThumbnails {
public:
    // Called on the main queue once per row whose thumbnail was made (null when the file could
    // not be read).
    using Ready = std::function<void(long row, const std::shared_ptr<ui::Image>& image)>;

    // Thumbnails fill `size` points at `scale`.
    ImagePickerThumbnails(
        std::shared_ptr<device::PhotoLibrary> library, ui::Size size, double scale, Ready ready);
    ~ImagePickerThumbnails();
    ImagePickerThumbnails(const ImagePickerThumbnails&) = delete;
    ImagePickerThumbnails& operator=(const ImagePickerThumbnails&) = delete;

    // The rows' assets; drops what was made for earlier ones.
    void setAssets(std::vector<device::PhotoAsset> assets);
    // The row's thumbnail once made; else null, and the first ask starts making it.
    [[nodiscard]] std::shared_ptr<ui::Image> thumbnail(long row);
    // How many rows have been read so far (made or on their way).
    [[nodiscard]] std::size_t requestedCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace media
