// A throw-away app home for one test: a fresh folder under $TMPDIR (or else /dev/shm when it
// has room, or /tmp) with the app's folder layout, installed as the app home; the standard user
// defaults and keychain are forgotten on the way in and out, and the keychain keeps to its file
// (set foundation::Keychain::setSecretServiceAllowed(true) after it to use the session's
// keyring). The destructor removes the folder and restores the previous home.
#pragma once

#include <filesystem>

namespace testsupport {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool previousKeyringAllowed_ = true;
};

}  // namespace testsupport
