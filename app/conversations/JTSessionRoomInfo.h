// Loading the room record of a group conversation. The IM bridge answers room look-ups; the app
// installs it as a JTRoomInfoSource at start-up (tests install their own), so this layer never
// calls up into the IM session.
//
// Every look-up ends in exactly one call of its success or its failure block, on the main
// queue: a source that never answers is cut off after kRoomInfoTimeoutSeconds (on
// foundation::Clock) with NRIMError code kRoomInfoTimeoutCode, and a late answer after that is
// dropped. Main thread only.
#pragma once

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/NRIMError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class JTSessionInfo;

class JTRoomInfoSource {
public:
    using RoomSuccess = std::function<void(const std::shared_ptr<RoomInfoModel>& room)>;
    using Failure = std::function<void(const NRIMError& error)>;

    virtual ~JTRoomInfoSource() = default;
    using OwnerSuccess = std::function<void(const std::shared_ptr<RoomMemberModel>& owner)>;

    // The room record of `roomJid`; success or failure on the main queue.
    virtual void getRoomInfo(const std::string& roomJid, RoomSuccess success, Failure failure) = 0;
    // The room's owner (nullptr when the answer names none); success or failure on the main
    // queue. A source that cannot ask fails at once.
    virtual void getRoomAdmin(const std::string& roomJid, OwnerSuccess success, Failure failure)
    {
        (void)roomJid;
        (void)success;
        failure(NRIMError());
    }

    static void install(std::shared_ptr<JTRoomInfoSource> source);
    [[nodiscard]] static std::shared_ptr<JTRoomInfoSource> current();
};

inline constexpr double kRoomInfoTimeoutSeconds = 30.0;
inline constexpr std::int32_t kRoomInfoTimeoutCode = -1001;
// The detail text of a room that has no members, owner or administrators.
inline constexpr const char* kRoomMissingText = "群不存在";

using JTSessionBlock = std::function<void(const std::shared_ptr<JTSessionInfo>& session)>;
using JTRoomBlock = std::function<void(const std::shared_ptr<RoomInfoModel>& room)>;
using JTRoomFailureBlock = std::function<void(const NRIMError& error)>;

// The room record of `roomAddress` as getGroupSessionInfo puts it into a conversation (roomJid
// the address, the owner then the administrators leading the members, each IM user name once),
// touching no conversation and no store: for a caller that merges it into the stored
// conversation itself. Ends in exactly one block on the main queue; a room without members,
// owner and administrators, a missing source or no answer within kRoomInfoTimeoutSeconds fail.
void fetchGroupRoomInfo(
    const std::string& roomAddress, JTRoomBlock complete, JTRoomFailureBlock failure);

// Loads the room record of `roomAddress` into `session`: the room's roomJid becomes the address,
// the conversation takes the room's name, the owner (then the administrators) move to the front
// of the member list, which holds each IM user name once, and the conversation is saved in the
// current store before `complete` gets it. A room without members, owner and administrators fails
// with kRoomMissingText; so does a missing source.
void getGroupSessionInfo(const std::shared_ptr<JTSessionInfo>& session,
    const std::string& roomAddress, JTSessionBlock complete, JTRoomFailureBlock failure);

// Loads the room record of a group conversation for the receive path. While a load of this
// object runs (isLoading) a second call returns at once and calls neither block. Otherwise it
// ends in exactly one block on the main queue: success once the record is in, the owner and
// administrators lead the member list (each IM user name once), isTmp is cleared and the
// conversation is saved; failure for a room that does not exist (kRoomMissingText), a failed
// request or no answer within kRoomInfoTimeoutSeconds. Each failed request is counted in
// limitCount.
void loadRoomInfo(const std::shared_ptr<JTSessionInfo>& session, JTSessionBlock success,
    JTRoomFailureBlock failure);

// Asks for the owner of a room record that has none. true when the room has an owner
// afterwards (the answer's, or its first member when the request fails or times out) or the
// answer names nobody; false when the request failed and the room has no members. The block
// runs once, on the main queue.
void getRoomAdmin(const std::shared_ptr<JTSessionInfo>& session, std::function<void(bool)> block);

// Puts each member at the front of the room's member list, in turn, so the last one given leads;
// any other entry of the same IM user name (or the same record) leaves the list.
void addRoomAdministrators(RoomInfoModel& room, const RoomMemberList& members);
// Keeps the first entry of each IM user name in the room's member list and drops the others.
void keepOneEntryPerMember(RoomInfoModel& room);
