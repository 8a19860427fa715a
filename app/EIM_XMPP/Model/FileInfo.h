// File checks of the send paths: a local file's size and whether its extension is of a kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace FileInfo {

// Size in bytes of the file at `path`; -1 when there is no file.
[[nodiscard]] std::int64_t fileSizeAtPath(std::string_view path);
// Whether the lower-cased extension of `path` is one of `types` (exact match).
[[nodiscard]] bool isMatchTypeOfFile(std::string_view path, const std::vector<std::string>& types);
[[nodiscard]] bool isMatchTypeOfImageFile(std::string_view path);
// Every picture kind, gif included.
[[nodiscard]] bool isMatchTypeOfGifImageFile(std::string_view path);
[[nodiscard]] bool isMatchTypeOfVoiceFile(std::string_view path);
[[nodiscard]] bool isMatchTypeOfVideoFile(std::string_view path);
[[nodiscard]] bool isMatchTypeOfAllFile(std::string_view path);

}  // namespace FileInfo
