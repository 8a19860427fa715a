// A test run under the stand-in systemd user manager of tests/support/with-user-manager.sh (a
// private session bus whose manager makes real cgroups), as the media player's scope tests need:
// the test starts with
//     if (!testsupport::runsUnderTheStandInUserManager()) {
//         testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
//         return;
//     }
// which reruns it, alone, through the script and checks that it passed there, or skips it,
// saying why, where the script could not run the stand-in (no bus tools, no cgroup to write).
#pragma once

#include <string>

namespace testsupport {

[[nodiscard]] bool runsUnderTheStandInUserManager();
void runUnderTheStandInUserManager(const std::string& standIn);

}  // namespace testsupport
