// The file format of the user defaults and the keychain: a header (4-byte magic, version,
// payload length, CRC-32 of the payload) and a compact binary encoding of property-list
// values. Any truncation or flipped byte fails the length or CRC check, so a damaged file is
// always detected instead of half-read. Decoding is bounded: nesting stops at kMaxDepth and
// counts are checked against the bytes left.
#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation::internal {

inline constexpr int kMaxDepth = 64;
inline constexpr std::string_view kDefaultsMagic = "ORBD";
inline constexpr std::string_view kKeychainMagic = "ORBK";

// False when `value` holds a kind that cannot be stored (an object reference, absent inside a
// container).
[[nodiscard]] bool isStorable(const Value& value);

// The whole file for `value`; `value` must be storable.
[[nodiscard]] std::string encodeFile(std::string_view magic, const Value& value);
// The value, or nullopt when the bytes are not a complete, intact file of that magic.
[[nodiscard]] std::optional<Value> decodeFile(std::string_view magic, std::string_view bytes);

// Renames a damaged file to "<file>.corrupt-<unix time>" (a counter is added when that name
// is taken) and logs it under `tag`. Returns the new path, or nullopt when renaming failed (the
// file is then left in place; the next save replaces it).
std::optional<std::filesystem::path> setAsideCorruptFile(const std::filesystem::path& file,
                                                        std::string_view tag);

}  // namespace foundation::internal
