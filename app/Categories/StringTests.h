// Tests on text: emptiness and validity, substrings, the mobile-number and e-mail patterns and
// country codes of phone numbers. Functions that must tell nil from the empty text take a
// foundation::Value (absent is nil; Null counts as the JSON null value); the rest take text.
// Lengths and positions count UTF-16 units.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Emptiness and validity ------------------------------------------------------------------------
// isNotEmpty and isEmpty of values are in ValueExtras.h and ValueAccess.h.
// Non-empty, not empty once white space and line breaks are trimmed, and not "(null)".
[[nodiscard]] bool isValidString(const foundation::Value& text);
// True for absent, Null, or text of only blanks, tabs and other horizontal spaces (a line break
// is not blank).
[[nodiscard]] bool isBlankString(const foundation::Value& text);
// True for absent, Null or the empty string.
[[nodiscard]] bool checkStringIsEmptyOrNil(const foundation::Value& text);
// The text without white space and line breaks at both ends.
[[nodiscard]] std::string trim(std::string_view text);

// Substrings --------------------------------------------------------------------------------------
// True when `sub` occurs in `text`; an empty `sub` gives false.
[[nodiscard]] bool containsString(std::string_view text, std::string_view sub);
[[nodiscard]] bool containsWithString(std::string_view text, std::string_view sub);
// False for nil; otherwise as containsString.
[[nodiscard]] bool hasSubString(std::string_view text, std::optional<std::string_view> sub);
// True when `prefix` is non-empty and starts `text` ignoring case.
[[nodiscard]] bool hasPrefixCaseInsensitive(
    std::string_view text, std::optional<std::string_view> prefix);
// False for the empty text; else true when the first character is not an ASCII letter.
[[nodiscard]] bool checkIsStartWithNumberOrOther(std::string_view text);
// An optionally signed decimal integer, with white space and line breaks allowed around it.
[[nodiscard]] bool isPureInt(std::string_view text);

// Phone numbers and e-mail ----------------------------------------------------------------------
// Eleven ASCII digits starting 13, 14, 15, 17 or 18, after trimming white space and line breaks.
[[nodiscard]] bool isMobilePhoneNumber(std::string_view text);
// The whole argument matches "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}".
[[nodiscard]] bool isValidateEmail(std::string_view email);
// `code` + `phone` when both are valid, the phone is a mobile number and the code is 3
// characters long; otherwise the phone unchanged.
[[nodiscard]] std::string phoneNumber(std::string_view phone, std::string_view addCountryCode);
// A 14-character phone without its first 3 characters; any other phone unchanged.
[[nodiscard]] std::string phoneNumberRemoveCountryCode(std::string_view phone);

// Characters ----------------------------------------------------------------------------------
// White space of the platform's set (Unicode Z*, tab) and, with `newlines`, line breaks
// (U+000A-U+000D, U+0085).
[[nodiscard]] bool isWhiteSpace(char32_t c, bool newlines) noexcept;
