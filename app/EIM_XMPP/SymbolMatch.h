// Pattern and character tests of the argument checks. Lengths count UTF-16 units; patterns
// match the whole text (ICU regular expressions, as the platform's predicates use).
#pragma once

#include <optional>
#include <string_view>

namespace SymbolMatch {

// Whether the whole text matches `regex` (false for a pattern that does not compile).
[[nodiscard]] bool SymbolIsMatch(std::string_view text, std::string_view regex);
// Length at most 50.
[[nodiscard]] bool isRestrictlength(std::string_view text);
// Free of the seven control characters BEL, BS, FF, LF, CR, TAB and VT.
[[nodiscard]] bool isRestrict(std::string_view text);
// Holds one of those control characters or is 51 or more long.
[[nodiscard]] bool isIllegalForNickname(std::string_view text);
// Holds a CJK ideograph strictly between U+4E00 and U+9FFF or one of the full-width marks.
[[nodiscard]] bool SymbolContainsChinese(std::string_view text);
// Equal without regard to case (Unicode case folding).
[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace SymbolMatch

// True for the empty text; false for an absent one.
[[nodiscard]] inline bool isNULL(std::optional<std::string_view> text)
{
    return text && text->empty();
}

// Patterns the account facade checks with SymbolIsMatch.
namespace ImPatterns {
inline constexpr const char* kUserName = "^[a-zA-Z]||[a-zA-Z0-9_]{1,50}$";
inline constexpr const char* kMobile = "1[0-9]{10}";
inline constexpr const char* kCaptcha = "[0-9]{4}";
inline constexpr const char* kPassword = "^[^ ]{6,32}$";
}  // namespace ImPatterns
