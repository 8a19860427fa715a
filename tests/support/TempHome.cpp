#include "tests/support/TempHome.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace testsupport {
namespace {

void forgetSharedStores()
{
    foundation::UserDefaults::resetStandard();
    foundation::Keychain::resetShared();
}

}  // namespace

TempHome::TempHome()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbalt-test-XXXXXX";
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
