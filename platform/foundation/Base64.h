// Base64 of the standard alphabet ("A-Z a-z 0-9 + /") with "=" padding, one encoder and two
// readers: a strict one for protocols, where anything but canonical Base64 is an error, and a
// lenient one for texts people and older servers produce (wrapped lines, blanks, lost padding).
// Stateless and thread-safe.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Base64 {
public:
    // One line, padded to a multiple of 4 characters; "" for no bytes.
    [[nodiscard]] static std::string encode(std::string_view bytes);
    [[nodiscard]] static std::string encode(const Data& bytes);

    // The bytes of canonical Base64, or nullopt for anything else: a character outside the
    // alphabet (blanks and line breaks included), a length that is not a multiple of 4, "="
    // anywhere but as the last one or two characters, or pad bits that are not zero (so each
    // byte string has exactly one text). "" gives no bytes.
    [[nodiscard]] static std::optional<Data> decode(std::string_view text);

    // Never fails: every character outside the alphabet is skipped ("=" wherever it stands,
    // line breaks, blanks, anything else), and a last group of 3 or 2 characters gives 2 or 1
    // bytes; a single character left over is dropped.
    [[nodiscard]] static Data decodeLenient(std::string_view text);
};

}  // namespace foundation
