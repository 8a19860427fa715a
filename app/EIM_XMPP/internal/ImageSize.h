// The pixel size of a PNG, GIF, BMP or JPEG picture read from its header, without decoding it:
// the send checks need only to know that a file is a picture and how large it is.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace im::internal {

// (width, height), or nothing for bytes that are no picture of those kinds or are cut short.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> imagePixelSize(
    const foundation::Data& bytes);

// The same for the file at `path`, reading only its header: the first 26 bytes, and for a JPEG
// 4 bytes per segment up to its frame header, at most kMaxJpegSegments of them, so a large file
// costs a few small reads. Nothing for a file that cannot be read.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> imagePixelSizeOfFile(
    std::string_view path);

inline constexpr int kMaxJpegSegments = 512;

}  // namespace im::internal
