// Room-record loading for group conversations: one look-up per call, ended exactly once by the
// source's answer or by the time limit, whichever comes first.
#include "app/conversations/JTSessionRoomInfo.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <optional>
#include <utility>

namespace {

std::mutex gSourceMutex;
std::shared_ptr<JTRoomInfoSource> gSource;

NRIMError errorWithText(std::int32_t code, const char* text)
{
    NRIMError error;
    error.setCode(code);
    error.setDetailDescription(text);
    return error;
}

bool isEmptyRoom(const RoomInfoModel& room)
{
    bool noOwner = !room.roomOwner || room.roomOwner->userName.empty();
    return room.roomMemberList.empty() && room.adminList.empty() && noOwner;
}

// The first of the two outcomes wins; the other finds the state settled and does nothing.
struct Pending {
    JTSessionBlock complete;
    JTRoomFailureBlock failure;
    std::optional<foundation::TimerID> timer;
    bool settled = false;

    void finishTimer()
    {
        if (timer)
            foundation::Clock::shared()->cancel(*timer);
        timer.reset();
    }
};

}  // namespace

void JTRoomInfoSource::install(std::shared_ptr<JTRoomInfoSource> source)
{
    std::lock_guard lock(gSourceMutex);
    gSource = std::move(source);
}

std::shared_ptr<JTRoomInfoSource> JTRoomInfoSource::current()
{
    std::lock_guard lock(gSourceMutex);
    return gSource;
}

void addRoomAdministrators(RoomInfoModel& room, const RoomMemberList& members)
{
    for (const auto& member : members) {
        if (!member)
            continue;
        auto& list = room.roomMemberList;
        if (std::find(list.begin(), list.end(), member) == list.end())
            list.insert(list.begin(), member);
    }
}

void getGroupSessionInfo(const std::shared_ptr<JTSessionInfo>& session,
    const std::string& roomAddress, JTSessionBlock complete, JTRoomFailureBlock failure)
{
    assert(session && "a room look-up needs its conversation");
    auto pending = std::make_shared<Pending>();
    pending->complete = std::move(complete);
    pending->failure = std::move(failure);
    auto fail = [pending](const NRIMError& error) {
        if (pending->settled)
            return;
        pending->settled = true;
        pending->finishTimer();
        foundation::logWarning("conversations",
            "===> 根据会话ID 获取会话详情时" + error.detailDescription() + " ===> ");
        if (pending->failure)
            pending->failure(error);
    };

    auto source = JTRoomInfoSource::current();
    if (!source) {
        foundation::DispatchQueue::main()->async(
            [fail] { fail(errorWithText(kRoomInfoTimeoutCode, kRoomMissingText)); });
        return;
    }
    pending->timer = foundation::Clock::shared()->after(
        kRoomInfoTimeoutSeconds,
        [fail] { fail(errorWithText(kRoomInfoTimeoutCode, "获取群信息超时")); },
        foundation::DispatchQueue::main());

    source->getRoomInfo(
        roomAddress,
        [pending, session, roomAddress, fail](const std::shared_ptr<RoomInfoModel>& room) {
            if (pending->settled)
                return;
            if (!room || isEmptyRoom(*room)) {
                fail(errorWithText(0, kRoomMissingText));
                return;
            }
            pending->settled = true;
            pending->finishTimer();
            room->roomJid = roomAddress;
            if (!room->adminList.empty())
                addRoomAdministrators(*room, room->adminList);
            if (room->roomOwner && !room->roomOwner->userName.empty())
                addRoomAdministrators(*room, { room->roomOwner });
            else if (!room->roomMemberList.empty())
                room->roomOwner = room->roomMemberList.front();
            session->roomInfoModel = room;
            session->sessionName = room->roomName;
            if (auto store = JTIMSessionDataBaseNew::shareInstance())
                store->updateSessionTable({ session });
            if (pending->complete)
                pending->complete(session);
        },
        fail);
}
