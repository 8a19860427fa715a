// Group settings flows over the IM bridge. Workload: one screen at a time, a group of at most
// 200 members. Every change to the stored conversation is made only after the server agreed, so
// a failed or lost answer leaves the list and the store as they were.
#include "app/UI/chat/model/JTChatGroupSettingModel.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char* kRenameLoading = "修改群名称...";
constexpr const char* kRenameDone = "修改成功";
constexpr const char* kAddDone = "添加群成员成功";
constexpr const char* kAddFailed = "添加群成员失败";
constexpr const char* kRemoveLoading = "移除群成员...";
constexpr const char* kRemoveDone = "移除群成员成功";
constexpr const char* kRemoveFailed = "移除群成员失败";

// Characters as the one-field edit page counts them (UTF-16 units).
std::size_t utf16Length(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) count nothing and each lead byte counts one unit, or two
        // from 0xF0 up, where UTF-16 needs a surrogate pair. "a群😀" has 8 bytes and gives 1 + 1 + 2
        // = 4.
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::string failureText(const NRIMError& error, const char* fallback)
{
    return error.detailDescription().empty() ? std::string(fallback) : error.detailDescription();
}

// The members' people in one read of the store of `userID` in `corpID`. Any thread.
JTChatGroupSettingModel::People readPeople(
    const std::vector<std::string>& ids, const std::string& userID, const std::string& corpID)
{
    JTChatGroupSettingModel::People people;
    // Without ids the store is not opened at all. A store that cannot be had gives an empty map
    // too, so callers see missing people rather than an error.
    auto store = ids.empty() ? nullptr : JTContactsDatabase::create(userID, corpID);
    if (!store)
        return people;
    for (auto& c : store->getContactsWithIDs(ids))
        if (c)
            people.emplace(c->contacterID, std::move(c));
    return people;
}

// NotStored is the answer finishRefresh acts on, by writing the whole conversation from main.
// Superseded means that nothing is left to do, and also covers a store that could not be had.
enum class RoomSave { Saved, Superseded, NotStored };

// Writes `room` as the conversation's record, in the store's write transaction, unless a save on
// main was counted after `taken`: that one wrote the newer record.
RoomSave saveRefreshedRoom(const std::string& sessionID, const std::shared_ptr<RoomInfoModel>& room,
    const std::atomic<std::uint64_t>& mainSaves, std::uint64_t taken)
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return RoomSave::Superseded;
    RoomSave result = RoomSave::Saved;
    (void)store->performInTransaction([&] {
        // Tested inside the transaction, so no write can slip in between the test and the update.
        // save() raises the counter before it writes, so a save that has begun on main already
        // shows here.
        if (mainSaves.load() != taken) {
            result = RoomSave::Superseded;
            return true;
        }
        if (!store->sessionWithID(sessionID)) {
            result = RoomSave::NotStored;
            return true;
        }
        // Only the room is filled in, so this late write carries no old values for the name, the
        // pin or the silence flag.
        JTSessionColumns columns;
        columns.room = room;
        return store->updateSessionColumns(sessionID, columns);
    });
    return result;
}

}  // namespace

JTChatGroupSettingBridge JTChatGroupSettingBridge::standard()
{
    JTChatGroupSettingBridge b;
    b.getRoomInfo = &JTIM_SDK_Manager::getRoomInfo;
    b.getRoomAdmin = &JTIM_SDK_Manager::getRoomAdmin;
    b.modifyGroupName = &JTIM_SDK_Manager::modifyGroupName;
    b.addGroupMembers = &JTIM_SDK_Manager::addGroupMembers;
    b.removeGroupMember = &JTIM_SDK_Manager::removeGroupMember;
    b.exitGroup = &JTIM_SDK_Manager::exitGroup;
    b.setGroupSessionSilence = &JTIM_SDK_Manager::setGroupSessionSilence;
    return b;
}

std::shared_ptr<JTChatGroupSettingModel> JTChatGroupSettingModel::create(
    SessionPtr session, JTChatGroupSettingBridge bridge)
{
    return std::make_shared<JTChatGroupSettingModel>(
        Passkey {}, std::move(session), std::move(bridge));
}

JTChatGroupSettingModel::JTChatGroupSettingModel(
    Passkey, SessionPtr session, JTChatGroupSettingBridge bridge)
    : session_(std::move(session))
    , bridge_(std::move(bridge))
{
    assert(session_ && "group settings need a conversation");
    // Other methods dereference room() without a test, so a conversation without a room record
    // gets an empty one here. The id is filled in because name-change notifications and member
    // removal go by roomJid. Both changes land in the caller's session object, which is shared.
    if (!session_->roomInfoModel)
        session_->roomInfoModel = std::make_shared<RoomInfoModel>();
    if (session_->roomInfoModel->roomJid.empty())
        session_->roomInfoModel->roomJid = session_->sessionID;
}

JTChatGroupSettingModel::~JTChatGroupSettingModel()
{
    // The observer below captures a bare `this`, so it must be gone before the object is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTChatGroupSettingModel::observeNameChanges()
{
    // The notification goes out for whichever group was renamed, so the handler compares the room
    // id and ignores the others.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kGroupChangeNameNtf, [this](const foundation::Notification& note) {
            auto changed = note.userInfo.get(kUserInfoKey).objectAs<RoomInfoModel>();
            if (changed && changed->roomJid == session_->sessionID)
                report(JTChatGroupSettingEvent::Kind::NameChanged);
        });
}

const std::shared_ptr<RoomInfoModel>& JTChatGroupSettingModel::room() const
{
    return session_->roomInfoModel;
}

// Wraps a bridge callback so that it runs only while the model lives; an answer that comes later
// is dropped, along with any `done` it would have called. The argument types are given by the
// caller and F is deduced. The body is stored in a non-mutable lambda, so it must be callable as
// const.
template <typename... Args, typename F>
std::function<void(Args...)> JTChatGroupSettingModel::guarded(F body)
{
    return [weak = weak_from_this(), body = std::move(body)](Args... args) {
        if (auto self = weak.lock())
            body(*self, args...);
    };
}

void JTChatGroupSettingModel::report(JTChatGroupSettingEvent::Kind kind, std::string text)
{
    if (events_)
        events_({ kind, std::move(text) });
}

bool JTChatGroupSettingModel::save()
{
    // Counted before the write, so that a refresh still on the work queue sees that its copy is
    // out of date and leaves the store alone. The counter is shared with that work and can be read
    // there after the model is gone.
    ++*mainSaves_;
    return saveSettings(session_);
}

std::shared_ptr<foundation::DispatchQueue> JTChatGroupSettingModel::workQueue()
{
    // One serial queue serves every model in the process, so reads and refresh saves run one at a
    // time, in the order they were queued.
    static const auto queue = foundation::DispatchQueue::createSerial("com.orbalt.groupSettings");
    return queue;
}

// Member lists ----

std::string JTChatGroupSettingModel::contactIDOf(std::string_view userName)
{
    // Cuts at the first underscore: "1001_55" gives "1001". A name without one gives an empty id,
    // which callers treat as nobody.
    auto cut = userName.find('_');
    if (cut == std::string_view::npos)
        return {};
    return std::string(userName.substr(0, cut));
}

// Builds the grid's order: the owner, then the admins from last to first, then the members, with
// repeats taken out by user name. Owner A, admins B, C and members A, B, C, D become A, C, B, D.
// Running it again on its own result changes nothing, so it can follow each addition.
void JTChatGroupSettingModel::orderMembers(RoomInfoModel& room)
{
    RoomMemberList ordered;
    ordered.reserve(room.roomMemberList.size() + room.adminList.size() + 1);
    if (room.roomOwner && !room.roomOwner->userName.empty())
        ordered.push_back(room.roomOwner);
    for (auto it = room.adminList.rbegin(); it != room.adminList.rend(); ++it)
        ordered.push_back(*it);
    ordered.insert(ordered.end(), room.roomMemberList.begin(), room.roomMemberList.end());

    // The detail lists the owner and admins among the members too; the first entry stays.
    std::unordered_set<std::string> seen;
    seen.reserve(ordered.size());
    RoomMemberList out;
    out.reserve(ordered.size());
    // Null and nameless entries drop out here, and insert().second is false for a name already
    // seen. The entry is moved only after these tests have read it.
    for (auto& m : ordered)
        if (m && !m->userName.empty() && seen.insert(m->userName).second)
            out.push_back(std::move(m));
    room.roomMemberList = std::move(out);
}

bool JTChatGroupSettingModel::isOwner() const
{
    const auto& owner = room()->roomOwner;
    // The empty test matters: an owner name without an underscore yields an empty id, which would
    // equal the empty uid of nobody signed in.
    auto uid = JTUserInfoManager::shareInstance()->getUID();
    return owner && !uid.empty() && contactIDOf(owner->userName) == uid;
}

std::size_t JTChatGroupSettingModel::memberCount() const
{
    return room()->roomMemberList.size();
}

std::string JTChatGroupSettingModel::imUserName(const std::string& contacterID) const
{
    // Builds the form that contactIDOf takes apart: id 1001 in corp 55 is "1001_55". Without a
    // corp id the underscore still ends the name.
    return contacterID + "_" + JTProfile::shareInstance()->getCorpID().value_or("");
}

// Refresh ----

void JTChatGroupSettingModel::refresh()
{
    // The answer goes on to refreshed(). Both error branches only report, so the cached members
    // and the stored record remain.
    bridge_.getRoomInfo(session_->sessionID,
        guarded<const std::shared_ptr<RoomInfoModel>&>(
            [](JTChatGroupSettingModel& self, const std::shared_ptr<RoomInfoModel>& fresh) {
                self.refreshed(fresh);
            }),
        guarded<const NRIMError&>([](JTChatGroupSettingModel& self, const NRIMError& error) {
            if (error.code() == kNotMemberCode)
                self.report(JTChatGroupSettingEvent::Kind::Toast, kNotMemberToast);
            else
                self.report(JTChatGroupSettingEvent::Kind::ErrorHeader, kLoadFailedText);
        }));
}

// Decides what a server answer is worth. An owner in the detail completes the merge at once and it
// is saved; without one a second request asks for the owner, and whether that succeeds decides if
// the result is saved or only shown.
void JTChatGroupSettingModel::refreshed(const std::shared_ptr<RoomInfoModel>& fresh)
{
    if (!fresh) {
        report(JTChatGroupSettingEvent::Kind::ErrorHeader, kLoadFailedText);
        return;
    }
    const bool hasOwner = fresh->roomOwner && !fresh->roomOwner->userName.empty();
    if (fresh->roomMemberList.empty() && fresh->adminList.empty() && !hasOwner) {
        // The group is gone; the cached record stays as it was.
        report(JTChatGroupSettingEvent::Kind::ErrorHeader, kEmptyGroupText);
        return;
    }
    // Merge into a copy so that a refresh whose owner cannot be learned saves nothing and
    // leaves the stored record as it was.
    auto merged = std::make_shared<RoomInfoModel>(*room());
    // These three are replaced outright, so people who left disappear. The name is taken only when
    // the answer has one, and the other fields keep their cached values.
    merged->roomOwner = fresh->roomOwner;
    merged->roomMemberList = fresh->roomMemberList;
    merged->adminList = fresh->adminList;
    if (!fresh->roomName.empty())
        merged->roomName = fresh->roomName;
    if (hasOwner) {
        orderMembers(*merged);
        // The record is replaced, not edited, and showCachedMembers() depends on that: it compares
        // pointers to notice that a refresh came in between.
        session_->roomInfoModel = merged;
        finishRefresh(true);
        return;
    }
    bridge_.getRoomAdmin(merged->roomJid,
        guarded<const std::shared_ptr<UserModel>&>(
            [merged](JTChatGroupSettingModel& self, const std::shared_ptr<UserModel>& owner) {
                if (owner && !owner->userName.empty())
                    merged->roomOwner
                        = std::make_shared<RoomMemberModel>(owner->userName, owner->nickName);
                orderMembers(*merged);
                self.session_->roomInfoModel = merged;
                // An answer that names no owner counts like a failed one: the members are shown
                // and nothing is saved.
                self.finishRefresh(owner && !owner->userName.empty());
            }),
        guarded<const NRIMError&>([merged](JTChatGroupSettingModel& self, const NRIMError&) {
            // The grid shows the fresh members, but nothing is saved without the owner.
            orderMembers(*merged);
            self.session_->roomInfoModel = merged;
            self.finishRefresh(false);
        }));
}

std::vector<std::string> JTChatGroupSettingModel::memberIDs() const
{
    std::vector<std::string> ids;
    ids.reserve(room()->roomMemberList.size());
    // Entries without a contact id are left out, so the result can be shorter than the member list
    // and its positions do not match the rows.
    for (const auto& m : room()->roomMemberList)
        if (m)
            if (auto id = contactIDOf(m->userName); !id.empty())
                ids.push_back(std::move(id));
    return ids;
}

// True means that cached members exist and their people are being read; the grid event follows
// later on main. False means there is nothing to show before the first refresh.
bool JTChatGroupSettingModel::showCachedMembers()
{
    if (room()->roomMemberList.empty())
        return false;
    auto provider = JTCurrentUserProvider::current();
    std::string userID = provider ? provider->userID() : std::string();
    std::string corpID = provider ? provider->corpID() : std::string();
    // Held weakly and compared on the way back: once a refresh has swapped the record, this is
    // either expired or a different object, and the old people are not shown.
    std::weak_ptr<const RoomInfoModel> cached = room();
    workQueue()->async([weak = weak_from_this(), ids = memberIDs(), userID, corpID, cached] {
        auto people = std::make_shared<const People>(readPeople(ids, userID, corpID));
        foundation::DispatchQueue::main()->async([weak, people, cached] {
            auto self = weak.lock();
            // A refresh merged since: its own people and grid follow.
            if (!self || self->people_ || cached.lock() != self->room())
                return;
            self->people_ = people;
            self->report(JTChatGroupSettingEvent::Kind::GridChanged);
        });
    });
    return true;
}

// Reads the people on the work queue, shows them on main, then saves the record if asked. The user
// and corp are taken here, on main, so the read stays with the account that was current when the
// refresh ended.
void JTChatGroupSettingModel::finishRefresh(bool saveIt)
{
    std::vector<std::string> ids = memberIDs();
    auto provider = JTCurrentUserProvider::current();
    std::string userID = provider ? provider->userID() : std::string();
    std::string corpID = provider ? provider->corpID() : std::string();
    // The work queue gets a copy: the record on main changes in place with additions.
    auto saved = saveIt ? std::make_shared<RoomInfoModel>(*room()) : nullptr;
    // Noted together with the copy above, as the two must describe the same moment. If it is 3
    // here and the user pins the conversation while the queue works, save() makes it 4 and the
    // refresh's write is given up.
    const std::uint64_t taken = mainSaves_->load();
    workQueue()->async([weak = weak_from_this(), ids = std::move(ids), userID, corpID, saved,
                           mainSaves = mainSaves_, taken, sessionID = session_->sessionID] {
        auto people = std::make_shared<const People>(readPeople(ids, userID, corpID));
        // Queued before the save below, so the grid does not wait for the write.
        foundation::DispatchQueue::main()->async([weak, people] {
            auto self = weak.lock();
            if (!self)
                return;
            self->people_ = people;
            ++self->refreshesShown_;
            self->report(JTChatGroupSettingEvent::Kind::GridChanged);
            self->report(JTChatGroupSettingEvent::Kind::Refreshed);
        });
        // The save uses only captured values, so it is carried out even when the screen has
        // closed. Only the fallback, a full write from main, needs the model alive.
        if (!saved || saveRefreshedRoom(sessionID, saved, *mainSaves, taken) != RoomSave::NotStored)
            return;
        // A conversation not stored yet is written whole, from main, where it lives, unless
        // main wrote or dropped it since (a leave deletes it: it must not come back).
        foundation::DispatchQueue::main()->async([weak, mainSaves, taken] {
            // The counter is compared once more because main may have saved or left the group
            // before this block got its turn.
            auto self = weak.lock();
            if (self && mainSaves->load() == taken)
                self->save();
        });
    });
}

// Settings ----

bool JTChatGroupSettingModel::rename(const std::string& name)
{
    // A name that is empty or too long, or a change already running, is refused without an event,
    // so the caller has to look at the result.
    const auto length = utf16Length(name);
    if (length == 0 || length > kMaxNameLength || busy_)
        return false;
    // One flag covers rename, add, remove and leave, so these never overlap. It is set before the
    // bridge call so that an immediate answer can clear it again.
    busy_ = true;
    report(JTChatGroupSettingEvent::Kind::Loading, kRenameLoading);
    bridge_.modifyGroupName(name, session_->sessionID,
        guarded<>([name](JTChatGroupSettingModel& self) {
            // Cleared before the reports, so a listener may start the next change from its event.
            self.busy_ = false;
            // The name is held twice, in the conversation and in its room record; both are set
            // before the one save.
            self.session_->sessionName = name;
            self.room()->roomName = name;
            self.save();
            self.report(JTChatGroupSettingEvent::Kind::NameChanged);
            self.report(JTChatGroupSettingEvent::Kind::Toast, kRenameDone);
        }),
        guarded<const NRIMError&>([](JTChatGroupSettingModel& self, const NRIMError& error) {
            self.busy_ = false;
            self.report(JTChatGroupSettingEvent::Kind::Toast, failureText(error, "修改失败"));
        }));
    return true;
}

void JTChatGroupSettingModel::setTop(bool top)
{
    session_->isTop = top;
    // Pinning and unpinning both bring the conversation to the top of its kind.
    session_->timeStampSort
        = static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now()));
    // Listeners get the shared session object itself, so its fields must be set before the post.
    // The same holds in setSilence().
    foundation::NotificationCenter::defaultCenter().post(
        kSessionEditNtf, {}, foundation::Dictionary { { "sessionEdit", session_ } });
    save();
}

void JTChatGroupSettingModel::setSilence(bool silent)
{
    session_->isSilence = silent;
    // This bridge function may be left empty, in which case the flag is changed locally alone. The
    // others are called without a test.
    if (bridge_.setGroupSessionSilence)
        bridge_.setGroupSessionSilence(silent, session_->sessionID);
    foundation::NotificationCenter::defaultCenter().post(
        kSessionEditNtf, {}, foundation::Dictionary { { "sessionEdit", session_ } });
    save();
}

void JTChatGroupSettingModel::clearHistory()
{
    removeAllMessage(session_);
    session_->isClear = true;
    report(JTChatGroupSettingEvent::Kind::Cleared);
}

// Members ----

std::optional<int> JTChatGroupSettingModel::addLimit()
{
    // The count is cast to int first, so that a group over the limit gives a negative number and
    // not a huge unsigned one. With a maximum of 200 and 150 rows, 49 can be added; at 199 rows
    // the result is 0 and the toast appears.
    const int left = kMaxMembers - 1 - static_cast<int>(memberCount());
    if (left <= 0) {
        report(JTChatGroupSettingEvent::Kind::Toast, kFullToast);
        return std::nullopt;
    }
    return left;
}

void JTChatGroupSettingModel::addMembers(const std::vector<std::shared_ptr<JTContacter>>& contacts)
{
    if (contacts.empty() || busy_)
        return;
    // The limit is worked out again, since the list may have changed while the picker was open.
    // When the group is full, addLimit() has already reported it.
    auto limit = addLimit();
    if (!limit)
        return;
    // It is all or nothing: a selection over the limit adds nobody. Entries skipped below still
    // count here.
    if (static_cast<int>(contacts.size()) > *limit) {
        report(JTChatGroupSettingEvent::Kind::Toast, kFullToast);
        return;
    }
    std::vector<std::shared_ptr<UserModel>> users;
    users.reserve(contacts.size());
    for (const auto& c : contacts) {
        if (!c || c->contacterID.empty())
            continue;
        auto u = std::make_shared<UserModel>();
        u->userName = imUserName(c->contacterID);
        u->nickName = c->name;
        users.push_back(std::move(u));
    }
    if (users.empty())
        return;
    busy_ = true;
    // The success answer carries no members, so the callback keeps the users and contacts it was
    // called with.
    bridge_.addGroupMembers(users, session_->sessionID,
        guarded<>([users, contacts](JTChatGroupSettingModel& self) {
            self.busy_ = false;
            auto& list = self.room()->roomMemberList;
            for (const auto& u : users)
                list.push_back(std::make_shared<RoomMemberModel>(u->userName, u->nickName));
            // Puts the list back in order and removes anyone who was in it already, keeping the
            // earlier entry.
            orderMembers(*self.room());
            self.save();
            // people_ stays null until the first read has come back. Starting it here with the
            // added people alone would make showCachedMembers() throw its full read away.
            if (self.people_) {
                // The picker's records join the people, so the new grid reads no store.
                auto more = std::make_shared<People>(*self.people_);
                // The additions go into a copy, as the current map is const and may still be held
                // elsewhere. A picked record replaces an older one with the same id.
                for (const auto& c : contacts)
                    if (c && !c->contacterID.empty())
                        (*more)[c->contacterID] = c;
                self.people_ = std::move(more);
            }
            self.report(JTChatGroupSettingEvent::Kind::Toast, kAddDone);
            self.report(JTChatGroupSettingEvent::Kind::GridChanged);
        }),
        guarded<const NRIMError&>([](JTChatGroupSettingModel& self, const NRIMError&) {
            self.busy_ = false;
            self.report(JTChatGroupSettingEvent::Kind::Toast, kAddFailed);
        }));
}

void JTChatGroupSettingModel::removeMember(
    const std::string& contacterID, std::function<void(bool ok)> done)
{
    // A refused call still answers `done` with false, at once and without an event, so a waiting
    // row can settle.
    if (contacterID.empty() || busy_) {
        if (done)
            done(false);
        return;
    }
    const auto userName = imUserName(contacterID);
    busy_ = true;
    report(JTChatGroupSettingEvent::Kind::Loading, kRemoveLoading);
    bridge_.removeGroupMember(userName, room()->roomJid,
        guarded<>([userName, done](JTChatGroupSettingModel& self) {
            self.busy_ = false;
            // Matches on the full IM name sent to the server, because the entries carry names and
            // not contact ids.
            std::erase_if(self.room()->roomMemberList,
                [&](const auto& m) { return m && m->userName == userName; });
            self.save();
            self.report(JTChatGroupSettingEvent::Kind::Toast, kRemoveDone);
            if (done)
                done(true);
        }),
        guarded<const NRIMError&>([done](JTChatGroupSettingModel& self, const NRIMError&) {
            self.busy_ = false;
            self.report(JTChatGroupSettingEvent::Kind::Toast, kRemoveFailed);
            if (done)
                done(false);
        }));
}

// Nothing local changes until the server has agreed. Then the counter goes up, the listeners are
// told, the conversation is taken out, and Left is reported last, when the screen may close.
void JTChatGroupSettingModel::leave()
{
    if (busy_)
        return;
    busy_ = true;
    bridge_.exitGroup(session_->sessionID, guarded<>([](JTChatGroupSettingModel& self) {
        self.busy_ = false;
        // What a refresh queued before may not write the conversation back.
        ++*self.mainSaves_;
        // Only now: the list drops the conversation once the server let the user go.
        foundation::NotificationCenter::defaultCenter().post(
            kExitGroupSessionNtf, {}, foundation::Dictionary { { "exit_session", self.session_ } });
        exitGroup(*self.session_);
        self.report(JTChatGroupSettingEvent::Kind::Left);
    }),
        guarded<const NRIMError&>([](JTChatGroupSettingModel& self, const NRIMError& error) {
            // After a refusal the conversation is untouched and the user can try again.
            self.busy_ = false;
            self.report(JTChatGroupSettingEvent::Kind::Toast, failureText(error, "退出群组失败"));
        }));
}
