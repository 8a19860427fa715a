// Localised, case-insensitive text order of section titles and index letters: the zh-Hans
// collation of ICU at secondary strength, so "#" and digits come first, then Chinese titles by
// their pinyin ("创建者", "没有拼音"), then Latin letters A to Z with case ignored. Safe from any
// thread: each thread keeps its own collator.
#pragma once

#include <string_view>

// Negative, zero or positive as `a` sorts before, with or after `b` (UTF-8 texts).
[[nodiscard]] int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// A strict weak order for std::sort over texts.
struct LocalizedCaseInsensitiveLess {
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const
    {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    }
};
