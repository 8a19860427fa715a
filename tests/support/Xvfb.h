// A private X server for tests that need a real display: Xvfb on a display number it picks
// itself, unix socket only, without resets. Stopped (and reaped) when the object dies.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace testsupport {

class Xvfb {
public:
    // Starts the server and waits (at most 10 s of real start-up) until it accepts clients.
    // nullopt when Xvfb is not installed or did not come up; `why` then says which.
    [[nodiscard]] static std::optional<Xvfb> start(std::string* why = nullptr);

    ~Xvfb();
    Xvfb(Xvfb&& other) noexcept;
    Xvfb& operator=(Xvfb&& other) noexcept;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", for DISPLAY.
    [[nodiscard]] const std::string& display() const { return display_; }

private:
    Xvfb(pid_t pid, std::string display);
    void stop();

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace testsupport
