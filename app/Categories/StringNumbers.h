// Text to number conversions: the platform's own (intValue, doubleValue, boolValue, ...) and
// the app's additions (longValue, unsignedLongValue, numberValue, ...). Every function is total:
// text without a leading number answers 0 (or absent for numberValue).
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

// The platform's conversions ----------------------------------------------------------------
// Leading white space, optional sign, decimal digits; saturating at the 32-bit limits.
[[nodiscard]] std::int32_t intValue(std::string_view text) noexcept;
// The same at 64 bits.
[[nodiscard]] std::int64_t integerValue(std::string_view text) noexcept;
[[nodiscard]] std::int64_t longLongValue(std::string_view text) noexcept;
// Leading decimal floating-point text (no hexadecimal, no inf/nan); 0 when none.
[[nodiscard]] float floatValue(std::string_view text) noexcept;
[[nodiscard]] double doubleValue(std::string_view text) noexcept;
// True when, after white space, an optional sign and leading zeros, the first character is
// Y, y, T, t or a digit 1-9.
[[nodiscard]] bool boolValue(std::string_view text) noexcept;

// The app's conversions ---------------------------------------------------------------------
// First byte of the UTF-8 text, signed (0 for the empty text).
[[nodiscard]] std::int8_t theCharValue(std::string_view text) noexcept;
[[nodiscard]] std::uint8_t unsignedCharValue(std::string_view text) noexcept;
[[nodiscard]] std::int16_t shortValue(std::string_view text) noexcept;
[[nodiscard]] std::uint16_t unsignedShortValue(std::string_view text) noexcept;
[[nodiscard]] std::uint32_t unsignedIntValue(std::string_view text) noexcept;
// C strtol base 10: leading white space, optional sign, saturating at the 64-bit limits.
[[nodiscard]] std::int64_t longValue(std::string_view text) noexcept;
// C strtoul / strtoull base 10 ("-1" wraps to the largest value, as strtoul does).
[[nodiscard]] std::uint64_t unsignedLongValue(std::string_view text) noexcept;
[[nodiscard]] std::uint64_t unsignedLongLongValue(std::string_view text) noexcept;
[[nodiscard]] std::uint64_t unsignedIntegerValue(std::string_view text) noexcept;
// A number read from the whole text as a plain decimal ("12", "-3.5", "1e3"); an integer that
// fits 64 bits is an Int64, anything else a Double. Absent when the text is not a number.
[[nodiscard]] foundation::Value numberValue(std::string_view text);
// True for the empty text, else when every character's first UTF-8 byte is "0"-"9".
[[nodiscard]] bool isContainAllDigits(std::string_view text) noexcept;
// printf's "%.*f" (and "%g"-like shortest text) without the C locale's decimal separator: the
// point is always ".". Infinities and NaN print as "inf", "-inf" and "nan".
[[nodiscard]] std::string fixedText(double value, int decimals);
[[nodiscard]] std::string shortestText(double value);
// The date as "MM/dd/yyyy" in the current time zone.
[[nodiscard]] std::string stringFromDate(foundation::Date date);
