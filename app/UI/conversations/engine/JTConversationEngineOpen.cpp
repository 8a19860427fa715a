// Opening and creating conversations: a chat with a contact or a group from any screen, the
// contact page's hand-over, the "+" menu's picker and group creation, the conference list,
// and the reports of the chat and its settings screens. Main thread only.
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/contacts/JTContactNotifications.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

// Finds or builds a session for a contact, a group or picked people, lists it through
// refreshDataWithSession and opens a chat on it. The picker leads to createSessionWithContacter
// for one person and to createGroupSession for more. In the other direction, the chat and settings
// screens report with their own session objects, which are matched by sessionID and folded into
// the listed entry. topSessionArray_, norSessionArray_ and sessionSet_ hold the list and must
// change together. Callbacks hold the engine weakly and check stopped_ again before touching it.
constexpr const char* kTag = "ConversationEngine";
constexpr int kPickerLimit = 199;

std::string corpID()
{
    auto provider = JTCurrentUserProvider::current();
    return provider ? provider->corpID() : std::string();
}

}  // namespace

void JTConversationEngine::createSessionWithContacter(const std::shared_ptr<JTContacter>& contact)
{
    if (!contact || stopped_)
        return;
    // Passes false so that the stack is not popped to the list: the check below may find the
    // wanted chat still on it and go back to it.
    if (auto d = delegate())
        d->engineSwitchToMessagesTab(false);
    auto session = isSessionExistWithContacter(*contact);
    if (!session) {
        session = sessionWithContacter(*contact);
        // The writer queue gets its own copy, as the main thread goes on changing the session.
        auto copy = JTSessionInfo::createWithSession(*session);
        // A message merged first (the chat opens at once) made the row already: it stays.
        write([copy] { (void)addSessionIfMissing(copy); });
        // Only a new session is listed here; opening an existing one does not move its row.
        refreshDataWithSession(session);
    }
    // Goes back to the open chat if it shows this session and is still on the navigation stack.
    // The message gateway contact is excepted and gets a newly opened chat each time.
    auto chat = chatVC_.lock();
    if (chat && chat->sessionID() == session->sessionID && chat->isOnNavigationStack()
        && session->contacterID != kMessageGatewayContacterID) {
        if (auto d = delegate())
            d->engineBackToOpenChat();
        return;
    }
    openChat(session);
}

void JTConversationEngine::createSessionWithGroup(const SessionPtr& session)
{
    if (!session || stopped_)
        return;
    if (auto d = delegate())
        d->engineSwitchToMessagesTab(true);
    // Tested after the tab switch, so a group without an id still brings the user to the list,
    // with nothing opened.
    if (session->sessionID.empty())
        return;
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (store && !store->sessionWithID(session->sessionID)) {
        auto copy = JTSessionInfo::createWithSession(*session);
        write([copy] { (void)addSessionIfMissing(copy); });
    } else if (session->isInAddressBook == 2) {
        session->isInAddressBook = 1;
        saveChange(session, [](auto& s) { s.isInAddressBook = 1; });
    }
    // Unlike opening a contact, this also runs for a group already listed, which moves it to the
    // top of its section.
    refreshDataWithSession(session);
    openChat(session);
}

void JTConversationEngine::openPhoneForSendNews()
{
    auto defaults = foundation::UserDefaults::standard();
    auto phone = defaults->stringForKey(kPhoneForSendNewsKey);
    if (!phone)
        return;
    auto contacts = JTContactsDatabase::create();
    auto contact = contacts ? contacts->getLocalContacterWithPhoneNum(*phone) : nullptr;
    // Removed before the contact is checked, so a number that matches nobody is dropped and not
    // tried again at the next call.
    defaults->removeObjectForKey(kPhoneForSendNewsKey);
    if (!contact)
        return;
    // On a later turn, as the notification's handler does: the loading that follows must not
    // replace the list (and drop the open chat) after the conversation was listed.
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    foundation::DispatchQueue::main()->async([weak, contact] {
        if (auto self = weak.lock(); self && !self->stopped_)
            self->createSessionWithContacter(contact);
    });
}

void JTConversationEngine::createSession()
{
    if (stopped_)
        return;
    auto d = delegate();
    auto contacts = JTContactsDatabase::create();
    auto provider = JTCurrentUserProvider::current();
    std::string uid = provider ? provider->userID() : std::string();
    // The user's own contact is needed as the picker's greyed entry; without it there is an alert
    // and no picker.
    auto own = contacts ? contacts->getLocalContacterWithContactID(uid) : nullptr;
    if (!own) {
        if (d)
            d->engineShowAlert(JTEngineAlert::ContactsMissing, "通讯录获取失败");
        return;
    }
    if (!d)
        return;
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    d->engineOpenPeoplePicker(
        { { uid, own } }, kPickerLimit, [weak](const std::optional<JTContacterMap>& picked) {
            auto self = weak.lock();
            // A picker closed without an answer and an empty choice end the same way.
            if (!self || self->stopped_ || !picked || picked->empty())
                return;
            // One person opens a plain chat; two make a group of three, since createGroupSession
            // adds the user.
            if (picked->size() == 1) {
                self->createSessionWithContacter(picked->begin()->second);
                return;
            }
            std::vector<std::shared_ptr<JTContacter>> list;
            // The map runs in order of contact id, not of picking, and the group's name takes its
            // first contacts in that order.
            for (const auto& [id, contact] : *picked)
                list.push_back(contact);
            self->createGroupSession(list);
        });
}

void JTConversationEngine::createGroupSession(
    const std::vector<std::shared_ptr<JTContacter>>& contacts)
{
    if (stopped_ || contacts.empty())
        return;
    if (auto d = delegate())
        d->engineShowLoading("创建群组...");
    std::string corp = corpID();
    std::vector<std::shared_ptr<UserModel>> members;
    for (const auto& c : contacts) {
        auto user = std::make_shared<UserModel>();
        // The form that contactIDOf takes apart again: contact "1001" in corp "55" becomes
        // "1001_55".
        user->userName = c->contacterID + "_" + corp;
        user->nickName = c->name;
        members.push_back(user);
    }
    auto account = JTUserInfoManager::shareInstance();
    std::string ownName = account->getName();
    // With the user Wang, one contact Li gives "Wang，Li", a second, Zhao, gives "Wang，Li，Zhao",
    // and from three on "等" follows those names. Index 0 is valid because an empty list returned
    // above.
    std::string name = ownName + "，" + contacts[0]->name;
    if (contacts.size() >= 2)
        name += "，" + contacts[1]->name;
    if (contacts.size() >= 3)
        name += "等";
    auto provider = JTCurrentUserProvider::current();
    std::string ownUser = (provider ? provider->userID() : std::string()) + "_" + corp;
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    JTIM_SDK_Manager::createGroupName(
        name, members,
        [weak, members, ownUser, ownName](const std::shared_ptr<RoomInfoModel>& room) {
            auto self = weak.lock();
            if (!self || self->stopped_ || !room)
                return;
            // The room's member list is rebuilt from the people picked, with the user first, and
            // replaces whatever list the answer carried.
            RoomMemberList list;
            list.push_back(std::make_shared<RoomMemberModel>(ownUser, ownName));
            for (const auto& m : members)
                list.push_back(std::make_shared<RoomMemberModel>(m->userName, m->nickName));
            room->roomMemberList = std::move(list);
            auto session = JTSessionInfo::createWithRoomInfo(room);
            // List and screens are touched on the main queue only. The engine may stop before this
            // turn comes, hence the second check.
            foundation::DispatchQueue::main()->async([weak, session] {
                auto s = weak.lock();
                if (!s || s->stopped_)
                    return;
                // Listed first, so the conversation has its row when the chat opens; the loading
                // box goes last.
                s->refreshDataWithSession(session);
                s->openChat(session);
                if (auto d = s->delegate())
                    d->engineDismissLoading();
            });
        },
        [weak](const NRIMError& error) {
            foundation::logWarning(kTag, "group creation failed: " + std::to_string(error.code()));
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            // Nothing was listed before the answer, so a failure has only the loading box to take
            // down.
            if (auto d = self->delegate()) {
                d->engineDismissLoading();
                d->engineShowToast("创建群组失败");
            }
        });
}

void JTConversationEngine::teleconference()
{
    auto d = delegate();
    if (!d || stopped_)
        return;
    // A conference screen the user has closed is still held here; it is dropped first, or it would
    // block the conference list for good.
    if (teleConferenceVC_ && !teleConferenceVC_->isOpen())
        teleConferenceVC_.reset();
    if (teleConferenceVC_)
        d->engineShowToast("当前有一个电话会议，无法开启第二个会议");
    else
        d->engineOpenConferenceList();
}

void JTConversationEngine::willUpdateChatSession(const SessionPtr& copy)
{
    if (!copy || stopped_)
        return;
    auto entry = isSessionExistWithID(copy->sessionID);
    auto at = entry ? indexOf(entry) : std::nullopt;
    // No row to update, but the unread total is still worked out again.
    if (!at) {
        updateBadgeValue();
        return;
    }
    // The chat's copy is newer only in what the chat owns; its time is that of its own sends.
    // Time, order and summary come from the stored row, which every merge wrote, the chat's
    // sends and its summary on leaving included.
    const std::int64_t listedTime = entry->timeStampShow;
    auto store = JTIMSessionDataBaseNew::shareInstance();
    auto stored = store ? store->sessionWithID(copy->sessionID) : nullptr;
    if (stored) {
        // The entry's time never goes back. Listed at 100 and stored at 120 it takes 120 and moves
        // up below; with 100 or less stored it stays and only its row is redrawn.
        if (stored->timeStampShow >= entry->timeStampShow) {
            entry->timeStampShow = stored->timeStampShow;
            entry->timeStampSort = stored->timeStampSort;
        }
        // Taken whatever the stored time is, unlike the two time fields.
        entry->sessionDetailText = stored->sessionDetailText;
    } else if (copy->timeStampShow >= entry->timeStampShow) {
        // Without a stored row the chat's copy stands in, and here its summary counts only if its
        // time is not older.
        entry->timeStampShow = copy->timeStampShow;
        entry->timeStampSort = copy->timeStampSort;
        entry->sessionDetailText = copy->sessionDetailText;
    }
    entry->sessionDraftText = copy->sessionDraftText;
    entry->sessionDraftDict = copy->sessionDraftDict;
    entry->unReadCount = copy->unReadCount;
    // Must follow the summary set above: while a draft exists, the chat's own line replaces the
    // stored one.
    if (!copy->sessionDraftText.empty())
        entry->sessionDetailText = copy->sessionDetailText;
    if (entry->timeStampShow > listedTime) {
        refreshDataWithSession(entry);
    } else if (auto d = delegate()) {
        // The index found at the start still holds, as nothing in between has changed the arrays.
        d->engineDidReloadRow(*at);
    }
    updateBadgeValue();
}

void JTConversationEngine::sessionEdited(const SessionPtr& session)
{
    if (!session || stopped_)
        return;
    auto entry = isSessionExistWithID(session->sessionID);
    if (!entry)
        return;
    // The settings screen changed the pin flag of its copy: the listed entry takes it.
    if (entry->isTop != session->isTop) {
        // Saved only when the flag differs. The lambda takes the value, not the entry, so later
        // changes to the entry cannot reach it.
        entry->isTop = session->isTop;
        saveChange(entry, [top = entry->isTop](auto& s) { s.isTop = top; });
    }
    auto& target = entry->isTop ? topSessionArray_ : norSessionArray_;
    auto& other = entry->isTop ? norSessionArray_ : topSessionArray_;
    // Already in the section its flag asks for: nothing moves and nothing is redrawn.
    if (std::find(target.begin(), target.end(), entry) != target.end())
        return;
    // The entry goes to the top of its new section. Its index is not looked up, so the whole list
    // is reloaded instead of one row moved.
    target.insert(target.begin(), entry);
    other.erase(std::remove(other.begin(), other.end(), entry), other.end());
    if (auto d = delegate())
        d->engineDidReloadAll();
}

void JTConversationEngine::deleteSessionInfo(const SessionPtr& session)
{
    if (!session || stopped_)
        return;
    // Set even when the session is not listed; the group events read it to hold back a new-owner
    // notice.
    isDeleted_ = true;
    auto d = delegate();
    if (auto entry = isSessionExistWithID(session->sessionID)) {
        if (auto at = indexOf(entry)) {
            // The row counts within its own section, so the section must pick the array first: {
            // 1, 0 } is the first pinned entry, { 2, 0 } the first of the others.
            auto& list = at->section == 1 ? topSessionArray_ : norSessionArray_;
            list.erase(list.begin() + at->row);
            // Array and set lose the session together: refreshDataWithSession logs an error and
            // lists nothing for an id that is known but in no section.
            sessionSet_.erase(session->sessionID);
            if (d)
                d->engineDidDeleteRow(*at);
        }
    }
    // Sent even when no row was found. This method changes only the list in memory, not the stored
    // row.
    if (d)
        d->engineDidReloadAll();
}
