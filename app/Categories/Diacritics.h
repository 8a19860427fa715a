// Latin letters without their marks, for keys and sorting of names typed in other alphabets
// of the Latin script: "É" → "E", "Ł" → "L", "Ø" → "O", "ß" → "ss", fullwidth "Ａ" → "A".
// Other scripts, digits and signs pass unchanged. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

// `text` (UTF-8) with every Latin letter reduced to plain ASCII letters, combining marks on
// them removed. Invalid UTF-8 comes back with replacement characters where it was invalid.
[[nodiscard]] std::string stripDiacritics(std::string_view text);
