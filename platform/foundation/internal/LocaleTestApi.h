// Test hooks of the date formatter cache behind formatDate and parseDate.
#pragma once

#include <cstddef>

namespace foundation::internal {

class LocaleTestApi {
public:
    // Distinct (pattern, locale, zone) keys the cache holds at most.
    [[nodiscard]] static std::size_t maxCachedFormatterKeys();
    [[nodiscard]] static std::size_t cachedFormatterKeys();
    // Formatters built since the process started; a cache hit builds none.
    [[nodiscard]] static std::size_t formattersBuilt();
    static void clearFormatterCache();
};

}  // namespace foundation::internal
