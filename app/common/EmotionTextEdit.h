// Caret-aware edits of a text that carries emotions as "[key]" words and emoji: inserting a key
// at the caret, and deleting what lies just before the caret (a whole key, a whole emoji, or
// one character). Carets and lengths count UTF-16 units, as the text views do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace emotiontext {

struct Edit {
    std::string text;
    std::size_t caret = 0;
    // True when a whole "[key]" was removed (the keyboard then reports no change).
    bool removedKey = false;
};

// `key` put at `caret` (clamped to the text), the caret right after it.
[[nodiscard]] Edit insertKey(const std::string& text, std::size_t caret, const std::string& key);

// What a delete press leaves, or nullopt when nothing lies before the caret. Before the caret:
// an emoji of two units goes whole; a "]" that ends one of `keys` (the first in table order)
// takes the whole key with it; otherwise one character goes (both halves of a character
// outside the basic plane, which cannot be split).
[[nodiscard]] std::optional<Edit> deleteBeforeCaret(
    const std::string& text, std::size_t caret, const std::vector<std::string>& keys);

// True when any composed character of `text` is an emoji by the keyboard's rule: U+263A; a
// character from U+1D000 to U+1F77F; a keycap sequence; or a single unit of U+2100 to U+27FF,
// U+2934, U+2935, U+2B05 to U+2B07, U+2B1B, U+2B1C, U+2B50, U+2B55, U+3030, U+303D, U+3297 to
// U+3299, U+00A9 or U+00AE.
[[nodiscard]] bool stringContainsEmoji(const std::string& text);

}  // namespace emotiontext
