// One global-queue task per requested row; the generation number drops answers for an asset
// list that setAssets() has replaced since.
#include "app/common/internal/ImagePickerThumbnails.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"

#include <cassert>
#include <utility>

namespace media {

// Held by shared_ptr so that queued loads can refer to it weakly and outlive the owner. `made` and
// `requested` run parallel to `assets`, one entry per row, and are touched on the main queue only.
struct ImagePickerThumbnails::State {
    std::shared_ptr<device::PhotoLibrary> library;
    ui::Size size;
    double scale = 1;
    Ready ready;
    std::vector<device::PhotoAsset> assets;
    std::vector<std::shared_ptr<ui::Image>> made;
    std::vector<bool> requested;
    std::size_t requestedCount = 0;
    unsigned generation = 0;
};

ImagePickerThumbnails::ImagePickerThumbnails(
    std::shared_ptr<device::PhotoLibrary> library, ui::Size size, double scale, Ready ready)
    : state_(std::make_shared<State>())
{
    assert(library && "thumbnails need a library");
    state_->library = std::move(library);
    state_->size = size;
    state_->scale = scale;
    state_->ready = std::move(ready);
}

ImagePickerThumbnails::~ImagePickerThumbnails() = default;

void ImagePickerThumbnails::setAssets(std::vector<device::PhotoAsset> assets)
{
    // Loads still on their way carry the old number, so a row of the old list never lands in the
    // new vectors.
    ++state_->generation;
    state_->made.assign(assets.size(), nullptr);
    state_->requested.assign(assets.size(), false);
    state_->requestedCount = 0;
    state_->assets = std::move(assets);
}

std::shared_ptr<ui::Image> ImagePickerThumbnails::thumbnail(long row)
{
    if (row < 0 || row >= static_cast<long>(state_->assets.size()))
        return nullptr;
    auto index = static_cast<std::size_t>(row);
    // Null here means the row is being made or could not be read; a failed row stays requested and
    // is not tried again until setAssets().
    if (state_->made[index] || state_->requested[index])
        return state_->made[index];
    state_->requested[index] = true;
    ++state_->requestedCount;
    std::weak_ptr<State> weak = state_;
    // The task takes copies of what it needs, so it never reads State off the main queue.
    foundation::DispatchQueue::global()->async(
        [weak, library = state_->library, asset = state_->assets[index], size = state_->size,
            scale = state_->scale, generation = state_->generation, row] {
            if (weak.expired())
                return;  // the screen has gone: read nothing
            auto image = library->thumbnail(asset, size, scale);
            foundation::DispatchQueue::main()->async([weak, generation, row, image] {
                auto state = weak.lock();
                // A row asked for under generation 1 is dropped once setAssets() has made it 2;
                // equal numbers also mean `row` still fits `made`.
                if (!state || state->generation != generation)
                    return;
                // Stored before `ready` runs, so a thumbnail(row) call made from it already gets
                // the picture.
                state->made[static_cast<std::size_t>(row)] = image;
                if (state->ready)
                    state->ready(row, image);
            });
        });
    return nullptr;
}

std::size_t ImagePickerThumbnails::requestedCount() const
{
    return state_->requestedCount;
}

}  // namespace media
