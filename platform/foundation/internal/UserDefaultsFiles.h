// What the user defaults and the keychain share about their files: which values may be
// stored, and how a damaged file is set aside. Both files are KeyedArchiver archives, whose
// checksum catches any truncation or flipped byte.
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

// The value archived in `bytes`, or nullopt (with the archiver's reason in `reason`) when the
// file is damaged.
[[nodiscard]] std::optional<Value> decodeStoreFile(std::string_view bytes, std::string* reason);

// Renames a damaged file to "<file>.corrupt-<unix time>" (a counter is added when that name
// is taken) and logs it, with `reason`, under `tag`. Returns the new path, or nullopt when
// renaming failed (the file is then left in place; the next save replaces it).
std::optional<std::filesystem::path> setAsideCorruptFile(const std::filesystem::path& file,
                                                        std::string_view tag,
                                                        std::string_view reason);

}  // namespace foundation::internal
