// ASCII comparison for protocol names (header fields, keys) that compare without regard to case.
#pragma once

#include <algorithm>
#include <string_view>

namespace imserver::internal {

[[nodiscard]] inline bool equalsFolded(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
        return lower(x) == lower(y);
    });
}

}  // namespace imserver::internal
