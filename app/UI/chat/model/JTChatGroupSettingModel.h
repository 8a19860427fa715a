// The group settings screen without its views: the refresh of the group record from the IM
// server, rename, pin, silence, clear, adding and removing members, and leaving. It reports what
// the screen must show (toasts, the loading box, the error header, a rebuilt grid, the name row,
// the way back to the list) as typed events; tests drive it without a view.
//
// Main thread only. The bridge answers on the main queue; an answer that arrives after the model
// is gone changes nothing (every block holds the model weakly). A refresh reads the members'
// people and saves the record on a work queue of its own, so a group of hundreds costs the main
// thread only the merge; its events come on the main queue once the people are read.
#pragma once

#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class JTContacter;
class JTSessionInfo;
namespace foundation {
class DispatchQueue;
}
class RoomInfoModel;
class RoomMemberModel;

// The bridge's group calls the settings use; standard() is JTIM_SDK_Manager.
struct JTChatGroupSettingBridge {
    std::function<void(
        const std::string& jid, JTIM_SDK_Manager::RoomBlock, JTIM_SDK_Manager::ErrorBlock)>
        getRoomInfo;
    std::function<void(
        const std::string& jid, JTIM_SDK_Manager::UserBlock, JTIM_SDK_Manager::ErrorBlock)>
        getRoomAdmin;
    std::function<void(const std::string& name, const std::string& jid, JTIM_SDK_Manager::VoidBlock,
        JTIM_SDK_Manager::ErrorBlock)>
        modifyGroupName;
    std::function<void(const std::vector<std::shared_ptr<UserModel>>& members,
        const std::string& jid, JTIM_SDK_Manager::VoidBlock, JTIM_SDK_Manager::ErrorBlock)>
        addGroupMembers;
    std::function<void(const std::string& userName, const std::string& jid,
        JTIM_SDK_Manager::VoidBlock, JTIM_SDK_Manager::ErrorBlock)>
        removeGroupMember;
    std::function<void(
        const std::string& jid, JTIM_SDK_Manager::VoidBlock, JTIM_SDK_Manager::ErrorBlock)>
        exitGroup;
    std::function<void(bool silent, const std::string& groupID)> setGroupSessionSilence;

    [[nodiscard]] static JTChatGroupSettingBridge standard();
};

// What the screen must do, in the order the model reports it.
struct JTChatGroupSettingEvent {
    enum class Kind {
        Loading,  // the loading box with `text`
        Toast,  // `text` replaces the loading box
        ErrorHeader,  // the header shows `text` instead of the grid
        Refreshed,  // the server's record was merged: rebuild the group's picture
        GridChanged,  // the member list changed: build a new grid over the room record
        NameChanged,  // reload the name row
        Left,  // the conversation is gone: back to the list
        Cleared,  // the history was cleared: tell the chat screen
    };
    Kind kind = Kind::Toast;
    std::string text;
};

class JTChatGroupSettingModel : public std::enable_shared_from_this<JTChatGroupSettingModel> {
public:
    using SessionPtr = std::shared_ptr<JTSessionInfo>;
    using EventHandler = std::function<void(const JTChatGroupSettingEvent&)>;

    // The member cap of a group, owner included.
    static constexpr int kMaxMembers = 200;
    static constexpr int kMaxNameLength = 20;  // characters of a group name
    static constexpr const char* kFullToast = "群人数已达上限";
    static constexpr const char* kEmptyGroupText = "群成员为空";
    static constexpr const char* kLoadFailedText = "网络加载失败，请稍后重试";
    static constexpr const char* kNotMemberToast = "你已不是该群成员";
    static constexpr std::int32_t kNotMemberCode = 1001;

    // `session` is the chat screen's group conversation, changed in place.
    [[nodiscard]] static std::shared_ptr<JTChatGroupSettingModel> create(
        SessionPtr session, JTChatGroupSettingBridge bridge = JTChatGroupSettingBridge::standard());
    ~JTChatGroupSettingModel();
    JTChatGroupSettingModel(const JTChatGroupSettingModel&) = delete;
    JTChatGroupSettingModel& operator=(const JTChatGroupSettingModel&) = delete;

    void setEventHandler(EventHandler handler) { events_ = std::move(handler); }
    // From now on a groupChangeNameNtf of this group reports NameChanged (the list has stored
    // the new name in the conversation by then). Stops when the model goes.
    void observeNameChanges();

    // Member lists ----
    // The contact id of an IM user name ("<uid>_<corp>"): the part before the first "_"; empty
    // for a name without "_" or with nothing before it.
    [[nodiscard]] static std::string contactIDOf(std::string_view userName);
    // `room`'s member list rebuilt as owner, admins (the last first), members, with every later
    // entry of an IM user name already listed dropped, and entries without a name left out.
    static void orderMembers(RoomInfoModel& room);
    // Whether the signed-in user owns the group.
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] std::size_t memberCount() const;

    // Refresh ----
    // The member list the conversation's record holds already: its people are read off main,
    // then GridChanged, unless a refresh merged first. False (nothing to show) for an empty
    // list.
    bool showCachedMembers();
    // Asks the server for the group record and merges it into the conversation's record; saves
    // it when the owner is known. GridChanged and Refreshed follow once the members' people are
    // read (off main); the save runs there too, after them, unless a save on main came first.
    void refresh();
    // The people of the members, by contacter id (those the contacts store has), as the last
    // refresh read them and the additions since gave them; null before the first refresh.
    using People = std::unordered_map<std::string, std::shared_ptr<JTContacter>>;
    [[nodiscard]] const std::shared_ptr<const People>& people() const { return people_; }

    // Settings ----
    // Renames the group; false (nothing sent) for an empty name or one over 20 characters.
    bool rename(const std::string& name);
    void setTop(bool top);
    void setSilence(bool silent);
    void clearHistory();

    // Members ----
    // How many people the picker may add; nullopt (and the toast "群人数已达上限") when the group
    // is full. Never 0, which the picker would read as "no limit".
    [[nodiscard]] std::optional<int> addLimit();
    // Adds `contacts` (nothing for an empty list); refused like addLimit() past the cap.
    void addMembers(const std::vector<std::shared_ptr<JTContacter>>& contacts);
    // Removes the member with `contacterID` (owner only on the server's side); `done` hears
    // whether it went. The grid drops its item itself, so no GridChanged follows.
    void removeMember(const std::string& contacterID, std::function<void(bool ok)> done = nullptr);
    // Leaves the group; the conversation goes only once the server agreed.
    void leave();

    [[nodiscard]] const SessionPtr& session() const { return session_; }
    [[nodiscard]] const std::shared_ptr<RoomInfoModel>& room() const;
    [[nodiscard]] bool isBusy() const { return busy_; }
    // How many refreshes have shown their grid (the cached members' grid is not one).
    [[nodiscard]] int refreshesShown() const { return refreshesShown_; }

    // For tests: the serial queue the member reads and the refresh's saves run on.
    [[nodiscard]] static std::shared_ptr<foundation::DispatchQueue> workQueueForTesting()
    {
        return workQueue();
    }

private:
    struct Passkey { };

public:
    JTChatGroupSettingModel(Passkey, SessionPtr session, JTChatGroupSettingBridge bridge);

private:
    void report(JTChatGroupSettingEvent::Kind kind, std::string text = {});
    void refreshed(const std::shared_ptr<RoomInfoModel>& fresh);
    void finishRefresh(bool save);
    // The contacter ids of the members, in order.
    [[nodiscard]] std::vector<std::string> memberIDs() const;
    bool save();
    [[nodiscard]] static std::shared_ptr<foundation::DispatchQueue> workQueue();
    [[nodiscard]] std::string imUserName(const std::string& contacterID) const;
    // A block that runs `body` on the model while it lives.
    template <typename... Args, typename F> std::function<void(Args...)> guarded(F body);

    SessionPtr session_;
    JTChatGroupSettingBridge bridge_;
    EventHandler events_;
    bool busy_ = false;  // a rename, add, remove or leave waits for the server
    int refreshesShown_ = 0;
    std::shared_ptr<const People> people_;
    // Saves made on main; a refresh's save off main is dropped once a later one counted here.
    std::shared_ptr<std::atomic<std::uint64_t>> mainSaves_
        = std::make_shared<std::atomic<std::uint64_t>>(0);
};
