// zlib and gzip streams. Inflating is capped so that a small hostile stream cannot expand into
// gigabytes in memory.
#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace foundation {

inline constexpr std::size_t kInflateCap = 256u << 20;  // 256 MiB

// Inflates a gzip or zlib stream (detected from its header). nullopt for a damaged or
// truncated stream, and when the output would pass `cap` bytes.
[[nodiscard]] std::optional<Data> inflateData(
    std::string_view bytes, std::size_t cap = kInflateCap);
// A gzip stream of `bytes`.
[[nodiscard]] Data gzipData(std::string_view bytes);

}  // namespace foundation
