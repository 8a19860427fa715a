// The composer's checks of typed and received addresses. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace mailcompose {

// `text` without leading and trailing ASCII blanks (space, tab, CR, LF).
[[nodiscard]] std::string trimmedAddress(std::string_view text);

// Whether the whole of `text` is "local@domain.tld": local part of letters, digits and
// "._%+-", domain of letters, digits, "." and "-", and a last label of 2 or more letters.
// Blanks are not trimmed here: a caller checks what it will use.
[[nodiscard]] bool isValidMailAddress(std::string_view text);

// Mailboxes compared as the screens compare them: ASCII letters without regard to case.
[[nodiscard]] bool sameMailbox(std::string_view a, std::string_view b);

}  // namespace mailcompose
