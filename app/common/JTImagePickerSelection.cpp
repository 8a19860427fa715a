/*
 * Keeps ticked rows in a plain vector searched from the front; add() goes through canAdd() and
 * contains(), so rows stay unique and within the limit.
 */
#include "app/common/JTImagePickerSelection.h"

#include <algorithm>

bool JTImagePickerSelection::contains(long row) const
{
    return std::find(rows_.begin(), rows_.end(), row) != rows_.end();
}

bool JTImagePickerSelection::canAdd() const
{
    return limitCount_ > 0 && static_cast<std::int64_t>(rows_.size()) < limitCount_;
}

bool JTImagePickerSelection::add(long row)
{
    if (!canAdd() || contains(row))
        return false;
    rows_.push_back(row);
    return true;
}

bool JTImagePickerSelection::remove(long row)
{
    auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it == rows_.end())
        return false;
    rows_.erase(it);
    return true;
}

std::string imagePickerLimitMessage(std::int64_t limitCount)
{
    return "您最多只能选择" + std::to_string(limitCount) + "张照片";
}

std::optional<std::size_t> imagePickerLargestAlbum(const std::vector<device::PhotoAlbum>& albums)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < albums.size(); ++i) {
        // The strict comparison keeps the earlier album on a tie: counts 3, 8, 8 give index 1.
        if (!best || albums[i].assetCount > albums[*best].assetCount)
            best = i;
    }
    return best;
}
