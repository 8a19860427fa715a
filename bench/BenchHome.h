// The home the benchmarks work in: one scratch folder per program, set once, and user 10001 of
// corp 1001 signed in there as the stores (JTCurrentUserProvider), the account layer and the
// profile see him, for the benchmarks that need no server.
#pragma once

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchTempFolder.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bench {

inline constexpr const char* kScratchUser = "10001";
inline constexpr const char* kScratchCorp = "1001";

class ScratchUser : public JTCurrentUserProvider {
public:
    [[nodiscard]] std::string userID() const override { return kScratchUser; }
    [[nodiscard]] std::string corpID() const override { return kScratchCorp; }
};

// The program's home: a temporary folder named after `prefix` the first time, with the app's
// folders made; later calls keep it.
inline const std::filesystem::path& useScratchHome(const std::string& prefix)
{
    const auto& folder = TempFolder::forProgram(prefix);
    static const bool once = [&] {
        foundation::AppHome::setHome(folder.path());
        (void)foundation::AppHome::ensureFolders();
        return true;
    }();
    (void)once;
    return folder.path();
}

// useScratchHome(prefix) with user 10001 of corp 1001 signed in (again on every call, for a
// benchmark that installed someone else since).
inline const std::filesystem::path& signInScratchUser(const std::string& prefix)
{
    const auto& home = useScratchHome(prefix);
    JTCurrentUserProvider::install(std::make_shared<ScratchUser>());
    auto me = std::make_shared<JTUserInfo>();
    me->userID = kScratchUser;
    JTUserInfoManager::shareInstance()->setUserInfo(me);
    JTProfile::shareInstance()->setCorpID(foundation::Value(kScratchCorp));
    return home;
}

}  // namespace bench
