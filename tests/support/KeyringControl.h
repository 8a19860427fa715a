// The test keyring of tests/support/with-keyring.sh (a GNOME keyring daemon on a private session
// bus) as another program, or the user at the desktop, would handle it: its items read without
// the keychain, every collection locked, the login collection unlocked with its password (as
// typed at an unlock prompt), and the daemon stopped so that it takes calls and answers none.
// Only for processes run through with-keyring.sh.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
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
