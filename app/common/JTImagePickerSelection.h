// The ticks of the image picker, shared by its grid and its preview: album rows in the order
// they were ticked (the order the caller gets the pictures in) under one limit rule, so a
// pick the grid refuses is refused by the preview too. Main thread only.
#pragma once

#include "platform/device/PhotoLibrary.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JTImagePickerSelection {
public:
    // `limitCount` is the most photos that may be ticked; 0 or less allows none.
    explicit JTImagePickerSelection(std::int64_t limitCount)
        : limitCount_(limitCount)
    {
    }

    [[nodiscard]] std::int64_t limitCount() const { return limitCount_; }
    [[nodiscard]] std::size_t count() const { return rows_.size(); }
    [[nodiscard]] bool empty() const { return rows_.empty(); }
    // Rows in tick order; a row is the identity of a pick.
    [[nodiscard]] const std::vector<long>& rows() const { return rows_; }
    [[nodiscard]] bool contains(long row) const;
    // True when one more tick stays within the limit.
    [[nodiscard]] bool canAdd() const;
    // Appends `row`; false (nothing changed) when it is already ticked or the limit is reached.
    bool add(long row);
    // Removes the first pick of `row`; false when there is none.
    bool remove(long row);

private:
    std::int64_t limitCount_;
    std::vector<long> rows_;
};

// The text of the alert that refuses a tick beyond `limitCount`.
[[nodiscard]] std::string imagePickerLimitMessage(std::int64_t limitCount);
// The album the picker opens on: the first with the strictly largest asset count; nullopt for
// an empty list.
[[nodiscard]] std::optional<std::size_t> imagePickerLargestAlbum(
    const std::vector<device::PhotoAlbum>& albums);
