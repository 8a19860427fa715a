// The pixel size of a PNG, GIF, BMP or JPEG picture read from its header, without decoding it:
// the send checks need only to know that a file is a picture and how large it is.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace im::internal {

// (width, height), or nothing for bytes that are no picture of those kinds or are cut short.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> imagePixelSize(
    const foundation::Data& bytes);

}  // namespace im::internal
