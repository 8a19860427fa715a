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
#include <set>
#include <string>
#include <utility>

namespace {

// Protects only the pointer. current() hands out a shared_ptr copy, so a source in use stays alive
// when another one is installed meanwhile.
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
    // An owner record without a user name counts as no owner. The room is empty only when members,
    // administrators and owner are all missing; a room with members but no owner goes on, and the
    // callers choose an owner for it.
    bool noOwner = !room.roomOwner || room.roomOwner->userName.empty();
    return room.roomMemberList.empty() && room.adminList.empty() && noOwner;
}

// The first of the two outcomes wins; the other finds the state settled and does nothing.
struct Pending {
    JTRoomBlock complete;
    JTRoomFailureBlock failure;
    std::optional<foundation::TimerID> timer;
    // A plain flag without a lock, so the two outcomes must not run at the same moment. The timer
    // and the failure for a missing source both run on the main queue.
    bool settled = false;

    void finishTimer()
    {
        // Cancelling and then resetting makes a second call do nothing.
        if (timer)
            foundation::Clock::shared()->cancel(*timer);
        timer.reset();
    }
};

}  // namespace

void JTRoomInfoSource::install(std::shared_ptr<JTRoomInfoSource> source)
{
    // Installing null removes the source; look-ups then fail with the missing-room text.
    std::lock_guard lock(gSourceMutex);
    gSource = std::move(source);
}

std::shared_ptr<JTRoomInfoSource> JTRoomInfoSource::current()
{
    std::lock_guard lock(gSourceMutex);
    return gSource;
}

void keepOneEntryPerMember(RoomInfoModel& room)
{
    std::set<std::string> seen;
    // insert reports false for a name already seen, so the first entry stays and later ones go: A,
    // B, A becomes A, B in the same order. Null entries and entries without a name are never
    // treated as duplicates and stay.
    std::erase_if(room.roomMemberList, [&](const std::shared_ptr<RoomMemberModel>& m) {
        return m && !m->userName.empty() && !seen.insert(m->userName).second;
    });
}

void addRoomAdministrators(RoomInfoModel& room, const RoomMemberList& members)
{
    auto& list = room.roomMemberList;
    // Each member goes to the very front, so a group ends up reversed: adding x, y to a gives y,
    // x, a. The members argument must not be the room's own member list, because inserting would
    // invalidate this loop's iterators.
    for (const auto& member : members) {
        if (member)
            list.insert(list.begin(), member);
    }
    // The server's detail lists the owner and administrators among the members too, each as a
    // record of its own: the entry just put in front is the one kept.
    keepOneEntryPerMember(room);
}

void fetchGroupRoomInfo(
    const std::string& roomAddress, JTRoomBlock complete, JTRoomFailureBlock failure)
{
    // Shared by the timer and both answer callbacks, so it lives until the last of them is
    // released, however late the source answers.
    auto pending = std::make_shared<Pending>();
    pending->complete = std::move(complete);
    pending->failure = std::move(failure);
    auto fail = [pending](const NRIMError& error) {
        if (pending->settled)
            return;
        // Settled before the failure block runs, so a second outcome arriving from inside that
        // block finds nothing left to do.
        pending->settled = true;
        pending->finishTimer();
        foundation::logWarning("conversations",
            "===> 根据会话ID 获取会话详情时" + error.detailDescription() + " ===> ");
        if (pending->failure)
            pending->failure(error);
    };

    auto source = JTRoomInfoSource::current();
    if (!source) {
        // Queued rather than called directly, so the caller does not get its failure block before
        // this function has returned. The code is the time-out one, the text the missing-room one.
        foundation::DispatchQueue::main()->async(
            [fail] { fail(errorWithText(kRoomInfoTimeoutCode, kRoomMissingText)); });
        return;
    }
    // The timer is set before the request goes out; a source that answers within the call then
    // already finds a timer to cancel.
    pending->timer = foundation::Clock::shared()->after(
        kRoomInfoTimeoutSeconds,
        [fail] { fail(errorWithText(kRoomInfoTimeoutCode, "获取群信息超时")); },
        foundation::DispatchQueue::main());

    source->getRoomInfo(
        roomAddress,
        [pending, roomAddress, fail](const std::shared_ptr<RoomInfoModel>& room) {
            // An answer after the time limit is dropped before the room record is touched.
            if (pending->settled)
                return;
            // fail settles the state itself, so it has to be called while the flag is still false;
            // setting the flag first would swallow the failure.
            if (!room || isEmptyRoom(*room)) {
                fail(errorWithText(0, kRoomMissingText));
                return;
            }
            pending->settled = true;
            pending->finishTimer();
            // The record is keyed by the address that was asked for, whatever the answer carried.
            room->roomJid = roomAddress;
            // Administrators go in before the owner, so the owner ends up first: members m1, m2
            // with administrator a and owner o become o, a, m1, m2. Without a named owner, the
            // entry in front after this step takes that role.
            if (!room->adminList.empty())
                addRoomAdministrators(*room, room->adminList);
            if (room->roomOwner && !room->roomOwner->userName.empty())
                addRoomAdministrators(*room, { room->roomOwner });
            else if (!room->roomMemberList.empty())
                room->roomOwner = room->roomMemberList.front();
            // addRoomAdministrators removes duplicates too, but a room with neither administrators
            // nor a named owner has not passed through it.
            keepOneEntryPerMember(*room);
            if (pending->complete)
                pending->complete(room);
        },
        fail);
}

void getGroupSessionInfo(const std::shared_ptr<JTSessionInfo>& session,
    const std::string& roomAddress, JTSessionBlock complete, JTRoomFailureBlock failure)
{
    assert(session && "a room look-up needs its conversation");
    fetchGroupRoomInfo(
        roomAddress,
        [session, complete = std::move(complete)](const std::shared_ptr<RoomInfoModel>& room) {
            // The conversation takes over record and name and is saved before the block runs, so
            // the block can read the new state from memory or from the store. Without a store the
            // block still runs.
            session->roomInfoModel = room;
            session->sessionName = room->roomName;
            if (auto store = JTIMSessionDataBaseNew::shareInstance())
                store->updateSessionTable({ session });
            if (complete)
                complete(session);
        },
        std::move(failure));
}

namespace {

// One outcome of a request guarded by a time limit: whichever of the answer and the timer
// comes first runs, the other finds it settled.
struct Once {
    std::optional<foundation::TimerID> timer;
    bool settled = false;

    // True for the first caller; it also stops the timer.
    bool settle()
    {
        // Test and set in one place: a caller that gets false must stop without calling its block.
        // The flag is not locked, so the outcomes must not overlap.
        if (settled)
            return false;
        settled = true;
        if (timer)
            foundation::Clock::shared()->cancel(*timer);
        timer.reset();
        return true;
    }
};

std::shared_ptr<RoomMemberModel> owner(const RoomInfoModel& room)
{
    return room.roomOwner && !room.roomOwner->userName.empty() ? room.roomOwner : nullptr;
}

void readdAdministrators(RoomInfoModel& room)
{
    if (!room.adminList.empty())
        addRoomAdministrators(room, room.adminList);
}

}  // namespace

// Finds an owner for a room whose record names none. The block is called without a null test, so
// it must not be empty.
void getRoomAdmin(const std::shared_ptr<JTSessionInfo>& session, std::function<void(bool)> block)
{
    assert(session && session->roomInfoModel && "an owner is asked for a known room");
    auto once = std::make_shared<Once>();
    // Held separately, so the answer changes the record this request was made for even if the
    // conversation receives another one meanwhile.
    auto room = session->roomInfoModel;
    // Serves the time limit, a source error and a missing source alike. None of these is reported
    // as a failure while the room has members: the first one stands in as owner and the block gets
    // true.
    auto failed = [once, room, block] {
        if (!once->settle())
            return;
        if (room->roomMemberList.empty()) {
            block(false);
            return;
        }
        // The front is read before the administrators are put back in front; the other way round
        // an administrator would be picked instead of the first listed member.
        room->roomOwner = room->roomMemberList.front();
        readdAdministrators(*room);
        block(true);
    };
    auto source = JTRoomInfoSource::current();
    if (!source) {
        foundation::DispatchQueue::main()->async(failed);
        return;
    }
    once->timer = foundation::Clock::shared()->after(
        kRoomInfoTimeoutSeconds, failed, foundation::DispatchQueue::main());
    source->getRoomAdmin(
        room->roomJid,
        [once, room, block](const std::shared_ptr<RoomMemberModel>& answer) {
            if (!once->settle())
                return;
            if (answer && !answer->userName.empty()) {
                // The answer may be a full IM name; "1001_5" is kept as "1001".
                auto found = std::make_shared<RoomMemberModel>(
                    answer->userName.substr(0, answer->userName.find('_')), std::string());
                room->roomOwner = found;
                // Administrators first, then the owner, so the owner takes the front place.
                readdAdministrators(*room);
                addRoomAdministrators(*room, { found });
            }
            block(true);
        },
        [failed](const NRIMError&) { failed(); });
}

void loadRoomInfo(const std::shared_ptr<JTSessionInfo>& session, JTSessionBlock success,
    JTRoomFailureBlock failure)
{
    assert(session && "a room load needs its conversation");
    // A call made during a running load returns without running either of its blocks, so a caller
    // must not wait for them.
    if (session->isLoading)
        return;  // the running load answers; a second request would only race it
    session->isLoading = true;
    foundation::logDebug("conversations", "........loadRoomInfo:(" + session->sessionID + ")");

    auto once = std::make_shared<Once>();
    // requestFailed separates a request that got no usable reply (no source, time limit, source
    // error) from a reply without a usable room. Only the first kind raises limitCount.
    auto fail = [once, session, failure](const NRIMError& error, bool requestFailed) {
        if (!once->settle())
            return;
        session->isLoading = false;
        if (requestFailed)
            ++session->limitCount;
        if (failure)
            failure(error);
    };
    auto succeed = [once, session, success, fail] {
        // Looks at the flag without setting it, so a load the time limit has already ended is not
        // saved. It is set only after the save; should the other outcome have come in between,
        // success is not reported.
        if (once->settled)
            return;
        // Ends the temporary state that sessionWithMessage gives a new group conversation, and
        // does so before the save so the stored row has it as well.
        session->isTmp = false;
        if (auto store = JTIMSessionDataBaseNew::shareInstance())
            store->updateSessionTable({ session });
        if (!once->settle())
            return;
        foundation::logDebug(
            "conversations", "........loadRoomInfo complete :(" + session->sessionID + ")");
        if (success)
            success(session);
    };

    auto source = JTRoomInfoSource::current();
    if (!source) {
        foundation::DispatchQueue::main()->async(
            [fail] { fail(errorWithText(kRoomInfoTimeoutCode, kRoomMissingText), true); });
        return;
    }
    // The receive path holds its semaphore until a block runs: a room that never answers
    // must not stop every later message.
    once->timer = foundation::Clock::shared()->after(
        kRoomInfoTimeoutSeconds,
        [fail] { fail(errorWithText(kRoomInfoTimeoutCode, "获取群信息超时"), true); },
        foundation::DispatchQueue::main());

    source->getRoomInfo(
        session->sessionID,
        [once, session, succeed, fail](const std::shared_ptr<RoomInfoModel>& room) {
            if (once->settled)
                return;
            session->isLoading = false;
            if (!room || isEmptyRoom(*room)) {
                fail(errorWithText(0, kRoomMissingText), false);
                return;
            }
            // For a group the session id is the room address, and getRoomAdmin sends this field
            // with its request.
            room->roomJid = session->sessionID;
            keepOneEntryPerMember(*room);
            // Must be set before getRoomAdmin is called below, which requires the conversation to
            // hold a record.
            session->roomInfoModel = room;
            session->sessionName = room->roomName;
            // With a named owner no second request is needed; the administrators and then the
            // owner are moved to the front, and the load is complete.
            if (auto found = owner(*room)) {
                readdAdministrators(*room);
                addRoomAdministrators(*room, { found });
                succeed();
                return;
            }
            // The load's own timer keeps running through this second request, so one time limit
            // covers both. Having started earlier, it is due before the timer getRoomAdmin sets,
            // and an owner answer after it changes the record but no longer reports success.
            getRoomAdmin(session, [succeed, fail](bool found) {
                if (found)
                    succeed();
                else
                    fail(errorWithText(0, kRoomMissingText), false);
            });
        },
        [fail](const NRIMError& error) { fail(error, true); });
}
