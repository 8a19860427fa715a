// Sets (or, with nullopt, unsets) an environment variable for a scope and puts the old value
// back at its end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// No display for a scope (X11 and Wayland): the web engine is not started and its placeholder
// stands for a page.
class ScopedNoDisplay {
private:
    ScopedEnv x11_ { "DISPLAY", std::nullopt };
    ScopedEnv wayland_ { "WAYLAND_DISPLAY", std::nullopt };
};

}  // namespace testsupport
