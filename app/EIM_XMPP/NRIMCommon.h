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
    // Account registration on a connection of its own (no login): 0, 68 name taken, 69 phone
    // taken, 56 no connection, 65 no answer, or a failed check (18, 4, 54, 5, 26, 59, 60, 61)
    // at once. With a phone number the server then expects sendCaptcha.
    void registerWithUserName(std::optional<std::string> userName,
        std::optional<std::string> userPassword, std::optional<std::string> nickName,
        std::optional<std::string> phoneNumber, VoidBlock registerSuccess, ErrorBlock registerfail);
    void registerNoPhoneWithUserName(std::optional<std::string> userName,
        std::optional<std::string> userPassword, std::optional<std::string> nickName,
        VoidBlock registerSuccess, ErrorBlock registerfail);
    // The phone code of a registration with phone: success, or 71 refused, 65 no answer; 18, 4,
    // 5, 54, 73 (no registration with phone before) at once.
    void sendCaptcha(
        std::optional<std::string> captcha, VoidBlock registersuccess, ErrorBlock registerfail);
    // First step of a phone change: 72 when the server takes the number and sends a code, 70
    // when the number is in use, 65 no answer; 18, 57, 4, 5, 60 at once.
    void alterPhonenumber(std::optional<std::string> phoneNumber, ErrorBlock alterphoneblock);
    // Second step, with the code: 0, 63 refused, 65 no answer; 18, 57, 4, 5, 62, 74 (no first
    // step) at once.
    void alterPhoneByCaptcha(std::optional<std::string> captcha, ErrorBlock alterphoneblock);
    // On success the stored password becomes the new one, so reconnection keeps working.
    void alterOldPassword(std::optional<std::string> oldPassword,
        std::optional<std::string> newPassword, ErrorBlock alterPasswordBlock);
    // 0 switches the library's log lines off, any other level on; 2 or more first reports 1028.
    void setLogLever(std::int32_t level, ErrorBlock setLogLevelState);

    // The configuration service's version number through versionInfoBlock; a failed fetch
    // reports 56 to the login failure callback.
    void getVersionNumWithAppkey(std::string_view appkey);

    // Overrides of NRIMNetworkDelegate:
    void networkBeganActive() override;

    // Callback slots the hub reports through.
    VoidBlock loginsuccess;
    ErrorBlock loginfail;
    ErrorBlock repetlogin;
    ErrorBlock servercontect;
    ErrorBlock servercontectfail;
    ErrorBlock platformDeleteUser;
    std::function<void(std::int64_t)> versionInfoBlock;
    bool toLogin = false;
    // The phone number of the last registration with phone, until its code is accepted.
    std::string phoneToRegister;
    // The new number between the two steps of a phone change.
    std::string phoneTochange;

private:
    NRIMCommon() = default;
    // Logs a missing callback of `operation`.
    static void logMissingBlock(const char* operation);
};

// Library log lines go through this; off until setLogLever switches them on.
void imLog(std::string_view line);
