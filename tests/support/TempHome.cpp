#include "tests/support/TempHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {
namespace {

void forgetSharedStores()
{
    foundation::UserDefaults::resetStandard();
    foundation::Keychain::resetShared();
}

// Where homes are made: $TMPDIR when set, else memory when it has room. A home dies with its
// test, so the flushes of its stores (SQLite syncs each commit) buy nothing, and on a disk
// shared with busy neighbours each one costs real time: hundreds of them made a test binary
// wait minutes on a loaded machine.
std::string homesRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        return tmp;
    constexpr const char* kMemory = "/dev/shm";
    constexpr unsigned long long kRoom = 1ULL << 30;
    struct statvfs fs { };
    if (::access(kMemory, W_OK | X_OK) == 0 && ::statvfs(kMemory, &fs) == 0
        && static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= kRoom)
        return kMemory;
    return "/tmp";
}

}  // namespace

TempHome::TempHome()
{
    std::string pattern = homesRoot() + "/orbalt-test-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (!made) {
        ADD_FAILURE() << "cannot make a temporary home from " << pattern;
        return;
    }
    path_ = made;
    // What was set, not what it resolved to: an unset home stays unset, free to follow the
    // environment of a later test.
    previous_ = foundation::AppHome::setHomeValue();
    previousKeyringAllowed_ = foundation::Keychain::isSecretServiceAllowed();
    // A test's secrets must not reach the desktop's keyring; the keyring's own tests allow it.
    foundation::Keychain::setSecretServiceAllowed(false);
    forgetSharedStores();
    foundation::AppHome::setHome(path_);
    foundation::Status folders = foundation::AppHome::ensureFolders();
    if (!folders)
        ADD_FAILURE() << folders.error().description();
}

TempHome::~TempHome()
{
    forgetSharedStores();
    foundation::AppHome::setHome(previous_);
    foundation::Keychain::setSecretServiceAllowed(previousKeyringAllowed_);
    if (path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
