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
    // The room record of `roomJid`; success or failure on the main queue.
    virtual void getRoomInfo(const std::string& roomJid, RoomSuccess success, Failure failure) = 0;

    static void install(std::shared_ptr<JTRoomInfoSource> source);
    [[nodiscard]] static std::shared_ptr<JTRoomInfoSource> current();
};

inline constexpr double kRoomInfoTimeoutSeconds = 30.0;
inline constexpr std::int32_t kRoomInfoTimeoutCode = -1001;
// The detail text of a room that has no members, owner or administrators.
inline constexpr const char* kRoomMissingText = "群不存在";

using JTSessionBlock = std::function<void(const std::shared_ptr<JTSessionInfo>& session)>;
using JTRoomFailureBlock = std::function<void(const NRIMError& error)>;

// Loads the room record of `roomAddress` into `session`: the room's roomJid becomes the address,
// the conversation takes the room's name, the owner (then the administrators) move to the front
// of the member list, and the conversation is saved in the current store before `complete`
// gets it. A room without members, owner and administrators fails with kRoomMissingText; so
// does a missing source.
void getGroupSessionInfo(const std::shared_ptr<JTSessionInfo>& session,
    const std::string& roomAddress, JTSessionBlock complete, JTRoomFailureBlock failure);

// Puts each member at the front of the room's member list unless that same record is in it.
void addRoomAdministrators(RoomInfoModel& room, const RoomMemberList& members);
