// The IM library's friends facade: the roster with its follow-up changes, and the per-friend
// silence flag with its list. Each call gets its own report; lists are handed over as copies.
// Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UserModel;

class NRIMRoster {
public:
    using ErrorBlock = std::function<void(NRIMError)>;
    using RosterBlock = std::function<void(std::vector<std::shared_ptr<UserModel>>)>;

    [[nodiscard]] static std::shared_ptr<NRIMRoster> defaultManager();
    static void releaseDefaultManager();
    NRIMRoster(const NRIMRoster&) = delete;
    NRIMRoster& operator=(const NRIMRoster&) = delete;

    // Fetches the roster now and after every login; `success` receives the whole list after
    // each item. Reports 4, 18, 57 through `failBlock`.
    void requestAndMoniterRosterSuccess(RosterBlock success, ErrorBlock failBlock);
    // Mutes or unmutes a friend: 0, 52 refused, 65 no answer; 18, 57 and the user-name check
    // before sending.
    void setUserName(
        std::optional<std::string> userName, bool toBeSilent, ErrorBlock setFriendSilentBlock);
    // The user names of the muted friends; failures (52, 65, 18, 57) through `requestFail`.
    void requestRosterSilentListSuccess(
        std::function<void(std::vector<std::string>)> success, ErrorBlock requestFail);

    // The hub: whether a roster callback waits, and the list after each change.
    [[nodiscard]] bool isWatchingRoster() const { return static_cast<bool>(requestRosterSuccess); }
    void rosterDidChange(const std::vector<std::shared_ptr<UserModel>>& list);

    RosterBlock requestRosterSuccess;
    ErrorBlock requestRosterFail;

private:
    NRIMRoster() = default;
    // 18 or 57 when the network or the login is missing; 0 otherwise.
    [[nodiscard]] static std::int32_t connectionState();
};
