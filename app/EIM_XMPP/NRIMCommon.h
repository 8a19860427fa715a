// The IM library's common facade: set-up, login, connection-state callbacks, going offline,
// the nickname and password changes and the log switch. Operations store their callbacks,
// check their arguments in a fixed order and report a failed check at once through the
// failure callback; later reports come from the hub on the main queue. A missing required
// callback is logged and ends the operation. Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"
#include "app/EIM_XMPP/NRIMNetwork.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NRIMCommon : public NRIMNetworkDelegate, public std::enable_shared_from_this<NRIMCommon> {
public:
    using ErrorBlock = std::function<void(NRIMError)>;
    using VoidBlock = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<NRIMCommon> defaultManager();
    static void releaseDefaultManager();
    NRIMCommon(const NRIMCommon&) = delete;
    NRIMCommon& operator=(const NRIMCommon&) = delete;

    void onCreateAppkey(std::string_view key);
    // Spaces are removed from the user name. Reports 4, 5, 54 and end; 18 and go on; then
    // exactly one of success, 56, 58, 64 for the attempt.
    void loginWithUserName(std::optional<std::string> userName, std::optional<std::string> password,
        VoidBlock loginblockSucess, ErrorBlock loginFail);
    // Stores the four connection-state callbacks (a null one clears its slot).
    void repeatLoginblock(ErrorBlock repeatLogin, ErrorBlock contectSuccess, ErrorBlock contectFail,
        ErrorBlock platformDeleteUser);
    // Offline until the next login: no countdown, no reconnection, no re-login by the watch.
    void goOffLine();
    // Each call gets its own report: 0, 61 refused, 65 no answer, 18, 57.
    void alterNickname(std::optional<std::string> nickname, ErrorBlock alternickblock);
    // On success the stored password becomes the new one, so reconnection keeps working.
    void alterOldPassword(std::optional<std::string> oldPassword,
        std::optional<std::string> newPassword, ErrorBlock alterPasswordBlock);
    // 0 switches the library's log lines off, any other level on; 2 or more first reports 1028.
    void setLogLever(std::int32_t level, ErrorBlock setLogLevelState);

    // Overrides of NRIMNetworkDelegate:
    void networkBeganActive() override;

    // Callback slots the hub reports through.
    VoidBlock loginsuccess;
    ErrorBlock loginfail;
    ErrorBlock repetlogin;
    ErrorBlock servercontect;
    ErrorBlock servercontectfail;
    ErrorBlock platformDeleteUser;
    bool toLogin = false;

private:
    NRIMCommon() = default;
    // Logs a missing callback of `operation`.
    static void logMissingBlock(const char* operation);
};

// Library log lines go through this; off until setLogLever switches them on.
void imLog(std::string_view line);
