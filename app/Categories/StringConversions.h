// Text conversions and parsing: numbers and versions as text, hexadecimal colour values, UUIDs,
// control-character removal, query texts into dictionaries, and two date strings.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] std::string stringWithInt(std::int32_t value);
// A new random (version 4) UUID: 36 characters, upper-case hexadecimal groups 8-4-4-4-12.
[[nodiscard]] std::string UUID();
// Drops a leading "#" (else "0x"); three remaining characters are each doubled ("abc" →
// "aabbcc"); then the hexadecimal digits at the start, either case, as a 32-bit value (0 when
// there are none, the largest value when they overflow).
[[nodiscard]] std::uint32_t hexValue(std::string_view text);
// The value a colour text stands for, handed to the colour helpers: nullopt for the empty text;
// otherwise the hexadecimal number at its start after optional white space and "0x" (0 when
// there is none, as for a text starting with "#").
[[nodiscard]] std::optional<std::uint32_t> toUIColor(std::string_view text);
// The number with three decimals, without trailing zeros or a bare point: 2.5 → "2.5",
// 3.0 → "3", 1.0004 → "1".
[[nodiscard]] std::string graceWeightValue(double value);
// "1.2.3" → "1" and "2.3"; "" unless the text has exactly three "."-separated parts.
[[nodiscard]] std::string majorVersion(std::string_view version);
[[nodiscard]] std::string minorVersion(std::string_view version);
// "EAN13", "EAN8", "UPCA", "UPCE", "CODE39", "CODE128" for 1, 2, 4, 8, 16, 32; nullopt else.
[[nodiscard]] std::optional<std::string> zbarType2String(std::int64_t type);
// One entry per UTF-16 unit (a character above U+FFFF gives two entries, each U+FFFD).
[[nodiscard]] std::vector<std::string> translateToArrayFromString(std::string_view text);
// The text without characters of Unicode categories Cc and Cf.
[[nodiscard]] std::string stringByRemovingControlCharacters(std::string_view text);
// The text between the first "mm_" and the next "_"; nullopt when there is none.
[[nodiscard]] std::optional<std::string> formatTaoke(std::string_view text);
// "yyyy-MM-dd HH:mm:ss" rewritten as "yyyy-MM-dd"; nullopt when it does not read.
[[nodiscard]] std::optional<std::string> tmDateString(std::string_view text);
// Now as "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] std::string normalDateString();

// "a=1&b=2" into a dictionary: pieces without "=" or with an empty key or value are skipped, a
// value keeps any further "=", a later key replaces an earlier one.
[[nodiscard]] foundation::Value getParams(std::string_view query);
// Pieces split by `outterGlue`, each split by `innerGlue` into exactly a key and a value.
[[nodiscard]] foundation::Value explodeToDictionaryInnerGlue(
    std::string_view text, std::string_view innerGlue, std::string_view outterGlue);

// The text split at every occurrence of `separator` (the whole text for an empty separator).
[[nodiscard]] std::vector<std::string_view> componentsSeparatedByString(
    std::string_view text, std::string_view separator);
