// Runs a helper program (doveadm, openssl) for a test and collects what it printed, without a
// shell, so that folder names with spaces, quotes or CJK text pass through as they are.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program could not be started or was killed by a signal
    std::string out;
    std::string err;

    [[nodiscard]] bool ok() const { return exitCode == 0; }
};

// Runs argv[0] (searched in PATH) with `input` on its standard input, and waits for it.
// Standard output and error are read while the input is written, so neither side blocks.
[[nodiscard]] ProcessResult runProcess(
    const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace testsupport
