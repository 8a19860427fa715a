// What the mail fuzz targets assert of every output: a failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace mailfuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII eight bytes a test.
        std::uint64_t word = 0;
        if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), true)
            && !(word & 0x8080808080808080ull)) {
            i += 8;
            continue;
        }
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1
            : (c >> 5) == 0x6         ? 2
            : (c >> 4) == 0xE         ? 3
            : (c >> 3) == 0x1E        ? 4
                                      : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

}  // namespace mailfuzz
