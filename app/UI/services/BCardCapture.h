// The business-card photo's way to the recognition upload: bounded in size (longer side at most
// 1024, shorter side at least 500 unless the longer limit applied), encoded as JPEG at full
// quality, and reduced again when that is over 500 KB. Pure functions over pictures; they run on
// whichever thread calls them (the capture screen runs them on main behind its loading box).
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace ui {
class Image;
}

namespace bcardcapture {

inline constexpr double kLongerSideLimit = 1024;
inline constexpr double kShorterSideFloor = 500;
inline constexpr std::size_t kUploadLimitKilobytes = 500;

// The factor the photo of `size` (points) is scaled by: 1024 / longer side when that is over
// 1024, else 500 / shorter side when that is under 500 (an enlargement), else 1. Computed in
// double and handed on as a float, as the scaling takes it.
[[nodiscard]] float scaleFactorFor(ui::Size size);
// True when JPEG data of `bytes` is over the limit in whole kilobytes (512,999 is not: 500;
// 513,024 is: 501).
[[nodiscard]] bool needsReduction(std::size_t bytes);
// The photo scaled by scaleFactorFor, drawn at scale 1 (the upload carries pixels, and a
// screen-scale bitmap would only make it four times larger). The photo itself when the factor
// is 1; nullptr for an empty photo.
[[nodiscard]] std::shared_ptr<ui::Image> scaledForUpload(const std::shared_ptr<ui::Image>& photo);
// The bytes to upload: the scaled photo as JPEG at quality 1.0, or, when that is over the
// limit, the reduced JPEG of the same scaled photo. nullopt when the photo is empty or cannot
// be encoded.
[[nodiscard]] std::optional<foundation::Data> uploadBytes(const std::shared_ptr<ui::Image>& photo);

}  // namespace bcardcapture
