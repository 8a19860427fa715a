// The test keyring of tests/support/with-keyring.sh (a GNOME keyring daemon on a private session
// bus) as another program, or the user at the desktop, would handle it: its items read without
// the keychain, every collection locked, the login collection unlocked with its password (as
// typed at an unlock prompt), and the daemon stopped so that it takes calls and answers none.
// Only for processes run through with-keyring.sh.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// "service/account" -> secret of every item of `home`; "<locked>" for an item still locked.
using KeyringItems = std::map<std::string, std::string>;

// The items the keychain of `home` left in the keyring, read through libsecret directly.
[[nodiscard]] KeyringItems keyringItemsOf(const std::filesystem::path& home);
// Locks every collection, as the desktop does after a while or on the user's word. False, with
// the reason in `why`, when nothing was locked.
[[nodiscard]] bool lockKeyring(std::string* why);
// Unlocks the login collection with ORBALT_TEST_KEYRING_PASSWORD, as the user typing it at the
// unlock prompt would (there is no display for a prompt). False, with the reason in `why`.
[[nodiscard]] bool unlockKeyring(std::string* why);

// Ends the keyring daemon, as when the session's daemon crashes or is replaced; the next call
// to the service starts another through the bus, with the login keyring locked and (until it is
// unlocked) none of its items in sight. False, with the reason in `why`.
[[nodiscard]] bool endKeyringDaemon(std::string* why);

// A test that locks or stops the keyring runs in a process of its own, on a bus and keyring of
// its own (libsecret reads the service's bus name once per process, and a keyring locked here
// could not be unlocked again without its password). The test starts with
//     if (!testsupport::runsOnItsOwnKeyring()) {
//         testsupport::runOnItsOwnKeyring();
//         return;
//     }
// which reruns it, alone, through with-keyring.sh and checks that it passed there; `busName`
// sets SECRET_SERVICE_BUS_NAME in that process.
[[nodiscard]] bool runsOnItsOwnKeyring();
void runOnItsOwnKeyring(std::optional<std::string> busName = std::nullopt);

// The keyring daemon stopped (SIGSTOP) for this object's life and continued at its end: the
// service keeps its bus name and takes every call, and answers none meanwhile.
class StoppedKeyring {
public:
    StoppedKeyring();
    ~StoppedKeyring();
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;

    // False, with the reason in why(), when the daemon could not be found or stopped.
    [[nodiscard]] bool isStopped() const { return pid_ > 0; }
    [[nodiscard]] const std::string& why() const { return why_; }
    // Continues the daemon before the end.
    void resume();

private:
    pid_t pid_ = 0;
    std::string why_;
};

}  // namespace testsupport
