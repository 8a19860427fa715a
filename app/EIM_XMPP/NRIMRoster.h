// The IM library's friends facade: friend requests and their answers, removal, user search,
// the roster with its follow-up changes and the friend-request monitor, and the per-friend
// silence flag with its list. Each call gets its own report; lists are handed over as copies.
// Checks run in a fixed order (18 network, 4 missing argument, 57 not logged in, the user-name
// check, the own-name refusal) and report at once; nothing is sent then. Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FriendRequestModel;
class UserModel;

class NRIMRoster {
public:
    using ErrorBlock = std::function<void(NRIMError)>;
    using RosterBlock = std::function<void(std::vector<std::shared_ptr<UserModel>>)>;
    using VoidBlock = std::function<void()>;
    using FriendRequestBlock = std::function<void(std::shared_ptr<FriendRequestModel>)>;

    [[nodiscard]] static std::shared_ptr<NRIMRoster> defaultManager();
    static void releaseDefaultManager();
    NRIMRoster(const NRIMRoster&) = delete;
    NRIMRoster& operator=(const NRIMRoster&) = delete;

    // Friend requests ----
    // Each sends its presence and reports success at once; the server's answer arrives later
    // through the monitor. Own name: 75, 79, 80.
    void addFriend(std::optional<std::string> userName, VoidBlock addSucess, ErrorBlock addFail);
    void acceptAddFriendRequestFromUsername(
        std::optional<std::string> userName, VoidBlock addSucess, ErrorBlock addFail);
    void rejectFriendRequestFrom(
        std::optional<std::string> userName, VoidBlock rejectSucess, ErrorBlock rejectfail);
    // Removes a friend through the roster: 76 own name, 77 not a friend, 78 refused.
    void removeFriend(
        std::optional<std::string> userName, VoidBlock deleteSucess, ErrorBlock deletefail);
    // Users whose name matches: the hits, or 81 when the server refuses, 65 without an answer.
    void searchUser(std::optional<std::string> userName,
        std::function<void(std::vector<std::shared_ptr<UserModel>>)> searchFinsh,
        ErrorBlock seachError);
    // Keeps `success` for every friend request and answer that arrives (also across logins).
    void monitorRoster(FriendRequestBlock success, ErrorBlock monitorFail);

    // Roster ----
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
    [[nodiscard]] bool isWatchingRoster() const
    {
        return static_cast<bool>(requestRosterSuccess) || static_cast<bool>(moniterRosterSuccess);
    }
    void rosterDidChange(const std::vector<std::shared_ptr<UserModel>>& list);

    RosterBlock requestRosterSuccess;
    ErrorBlock requestRosterFail;
    FriendRequestBlock moniterRosterSuccess;
    ErrorBlock moniterRosterFailed;

private:
    NRIMRoster() = default;
    // 18 or 57 when the network or the login is missing; 0 otherwise.
    [[nodiscard]] static std::int32_t connectionState();
    // The checks of a friend request on `userName`: 18, 4 (also without `success`), 57, the
    // user-name check, then `ownNameCode` for the own name; 0 when all pass.
    [[nodiscard]] static std::int32_t friendState(
        const std::optional<std::string>& userName, bool hasSuccess, std::int32_t ownNameCode);
};
