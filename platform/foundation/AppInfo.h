// The app's version as shown to servers and in the about screen, fixed at build time.
#pragma once

#include <string>

namespace foundation {

class AppInfo {
public:
    // "1.0.0"
    [[nodiscard]] static std::string shortVersion();
    // "1"
    [[nodiscard]] static std::string buildNumber();
};

}  // namespace foundation
