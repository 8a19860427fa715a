// What the user defaults and the keychain share about their files: which values may be
// stored, how a file is read, and how a damaged file is set aside. Both files are
// KeyedArchiver archives, whose checksum catches any truncation or flipped byte.
#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace foundation::internal {

// Deepest container nesting a stored value may have.
inline constexpr int kMaxStoredDepth = 64;

// False when `value` holds an object reference or absent values inside containers, or is
// nested deeper than kMaxStoredDepth.
[[nodiscard]] bool isStorable(const Value& value);

// The dictionary archived in `file`. nullopt when there is nothing to load: the file is
// missing (quietly), cannot be read (logged as "cannot read <store>: ..." under `tag`), or is
// damaged or holds no dictionary (set aside as below). Callers then start empty.
[[nodiscard]] std::optional<Dictionary> loadStoreFile(
    const std::filesystem::path& file, std::string_view tag, std::string_view store);

// Renames a damaged file to "<file>.corrupt-<unix time>" (a counter is added when that name
// is taken) and logs it, with `reason`, under `tag`. Returns the new path, or nullopt when
// renaming failed (the file is then left in place; the next save replaces it).
std::optional<std::filesystem::path> setAsideCorruptFile(
    const std::filesystem::path& file, std::string_view tag, std::string_view reason);

}  // namespace foundation::internal
