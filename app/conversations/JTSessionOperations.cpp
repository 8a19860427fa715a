// Conversation behaviour over the store, the contacts store, the user defaults and the cache
// folder. Every save opens the current store; a summary of a group message costs one contacts
// look-up. Session ids come from peers, so a folder is only ever made from a checked id.
#include "app/conversations/JTSessionOperations.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kTag = "conversations";

// Guards gGatewayAddress, which the IM set-up may replace while another thread is filing a
// message. The address leaves this file only as a copy made under the lock.
std::mutex gGatewayMutex;
std::string gGatewayAddress = kMessageGatewaySessionID;

std::string gatewayAddress()
{
    std::lock_guard lock(gGatewayMutex);
    return gGatewayAddress;
}

struct Me {
    std::string userID, corpID;
    [[nodiscard]] std::string imName() const
    {
        // Both halves are needed: user "1001" in corp "5" gives "1001_5". With either one missing
        // the result is empty, so callers must test for empty before comparing it with a sender.
        return userID.empty() || corpID.empty() ? std::string() : userID + "_" + corpID;
    }
};

Me me()
{
    // The provider is read afresh on each call and nothing is cached, so a change of user shows at
    // the next call. Without a provider both ids are empty.
    auto provider = JTCurrentUserProvider::current();
    return provider ? Me { provider->userID(), provider->corpID() } : Me {};
}

std::string beforeUnderscore(std::string_view name)
{
    // "1001_5" gives "1001". A name without an underscore comes back whole, because find then
    // yields npos and substr runs to the end.
    return std::string(name.substr(0, name.find('_')));
}

// The contact's name; nullopt when the store has no such contact (or there is no store).
std::optional<std::string> contactName(const std::string& contactID)
{
    if (contactID.empty())
        return std::nullopt;
    auto store = JTContactsDatabase::create();
    if (!store)
        return std::nullopt;
    auto contact = store->getLocalContacterWithContactID(contactID);
    if (!contact)
        return std::nullopt;
    return contact->name;
}

// "<name>: " of a group message's sender; empty for my own messages and unknown senders.
std::string senderPrefix(const MessageModel& m)
{
    // sendUserName is preferred; from is the fallback when it is empty. The corp part is cut off
    // because both me().userID and the contacts look-up work with the bare id.
    std::string id = beforeUnderscore(m.sendUserName.empty() ? m.from : m.sendUserName);
    if (id.empty() || id == me().userID)
        return {};
    // No contact and a nameless contact differ here: the first yields the prefix "未知: ", the
    // second yields none at all, so a line never starts with a bare colon.
    std::string name = contactName(id).value_or("未知");
    return name.empty() ? std::string() : name + ": ";
}

std::int64_t nowSeconds()
{
    // Clock time has fractions while sort times are whole seconds; floor rounds down, so 12.9
    // becomes 12.
    return static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now()));
}

// The summary rows that name an attribute; nullopt when the attribute is empty.
std::optional<std::string> attributeSummary(const MessageModel& m, const std::string& prefix)
{
    // An empty attribute hands the choice back to sessionSummary, which then looks at the payload
    // and the file type. A value that is set but matches none of the rows below ends in the
    // unsupported text, without the sender prefix.
    if (m.attribute.empty())
        return std::nullopt;
    if (m.attribute == "jimao")
        return prefix + "[鸡毛信]";
    if (m.attribute == "location")
        return prefix + "[位置]";
    if (m.attribute == "richText")
        return prefix + "[链接]分享链接";
    if (m.attribute == "cloud_file")
        return prefix + "[文件]";
    return std::string(kUnsupportedSummary);
}

}  // namespace

void setMessageGatewayAddress(std::string address)
{
    std::lock_guard lock(gGatewayMutex);
    gGatewayAddress = std::move(address);
}

std::string messageGatewayAddress()
{
    return gatewayAddress();
}

bool mentionsSignedInUser(const MessageModel& m)
{
    // Payload messages are turned away first, before the user provider is asked or the @-list is
    // built.
    if (m.imageChatData || m.chatVoiceData || m.systemMessageModel
        || m.fileType == MessageModel::kVoice)
        return false;
    std::string mine = me().imName();
    // Without a signed-in user there is no name to look for; going on would let an empty entry in
    // the list count as a mention.
    if (mine.empty())
        return false;
    // Entries are compared with the full IM name, so "1001_5" matches while a bare "1001" does
    // not.
    auto names = m.atUserNames();
    return std::find(names.begin(), names.end(), mine) != names.end();
}

void setAtMentionMark(const std::string& sessionID)
{
    // The session id is itself the defaults key, so an empty one is skipped and no value is stored
    // under an empty key.
    if (!sessionID.empty())
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(kAtMentionMarkValue), sessionID);
}

// Constructors ---------------------------------------------------------------------------

std::shared_ptr<JTSessionInfo> sessionWithContacter(const JTContacter& contact)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionType = std::int64_t(JTSessionType::Single);
    s->contacterID = contact.contacterID;
    std::string corp = me().corpID;
    // Contact "1001" in corp "5" gets buddyID "1001_5", and the same text as its session id. The
    // gateway contact differs: its buddyID is still built from the contact id, but its session id
    // is the fixed one.
    s->buddyID = contact.contacterID + "_" + corp;
    s->sessionID = contact.contacterID == kMessageGatewayContacterID
        ? std::string(kMessageGatewaySessionID)
        : s->buddyID;
    s->sessionName = contact.name;
    // No message exists yet, so the conversation is sorted by the moment it is made, while the
    // shown time stays 0.
    s->timeStampSort = nowSeconds();
    s->timeStampShow = 0;
    return s;
}

std::shared_ptr<JTSessionInfo> sessionWithMessage(const MessageModel& m)
{
    auto s = std::make_shared<JTSessionInfo>();
    // When nobody is signed in this is empty, and the test below then treats the message as
    // incoming and files it under its sender.
    std::string mine = me().imName();
    // Sent by me from another device: it files under its receiver.
    std::string peer = !mine.empty() && m.from == mine ? m.to : m.from;
    // Notices and groups are picked out by chat type; whatever remains is built as one to one.
    // Only that last branch reads the contacts store.
    if (m.chatType == MessageModel::kChatNotice) {
        s->sessionType = std::int64_t(JTSessionType::System);
        s->sessionID = s->buddyID = peer;
        s->sessionName = "系统消息";
    } else if (m.chatType == MessageModel::kChatGroup) {
        s->sessionType = std::int64_t(JTSessionType::Group);
        // loadRoomInfo clears this mark once the room record is there. The session name is left
        // unset here for the same reason: it comes from that record.
        s->isTmp = true;
        s->sessionID = s->buddyID = peer;
    } else {
        s->sessionType = std::int64_t(JTSessionType::Single);
        s->sessionID = peer;
        s->contacterID = beforeUnderscore(peer);
        // A message from the gateway's full address is folded onto the fixed ids, so it lands in
        // the same conversation that sessionWithContacter makes for the gateway contact. This has
        // to happen before the name look-up and the buddyID assignment, which use the replaced
        // values.
        if (m.from == gatewayAddress()) {
            s->contacterID = kMessageGatewayContacterID;
            s->sessionID = kMessageGatewaySessionID;
        }
        s->sessionName = contactName(s->contacterID).value_or(std::string());
        s->buddyID = s->sessionID;
    }
    // Both times start at the message's own time, not the clock, so a message delivered late does
    // not lift a new conversation above more recent ones.
    s->timeStampShow = s->timeStampSort = m.timeStamp;
    return s;
}

// Summary and messages ---------------------------------------------------------------------

std::string sessionSummary(const JTSessionInfo& session, const MessageModel& m, bool forRemoval)
{
    // Group changes never name a sender; removal decides "group" by the message itself.
    bool group = forRemoval ? m.chatType == MessageModel::kChatGroup : session.isGroup();
    // The prefix is worked out before the kind of message is known, so a group message pays for
    // the contacts look-up even if the line chosen later leaves the prefix out.
    std::string prefix = group && m.fileType != 7 ? senderPrefix(m) : std::string();
    // The attribute outranks payload and file type: a message with attribute "location" reads
    // "[位置]" even when it also carries picture data.
    if (auto text = attributeSummary(m, prefix))
        return *text;
    // These rules go by payload alone for pictures and voice. A message whose fileType is kPicture
    // but which has no imageChatData therefore falls through to its plain text, without a prefix,
    // and the unsupported text is not used as a fallback here.
    if (forRemoval) {
        if (m.imageChatData)
            return prefix + "[图片]";
        if (m.chatVoiceData)
            return prefix + "[语音]";
        if (m.fileType == 15)
            return prefix + "[语音通话]";
        return m.msg;
    }
    // Either sign is enough: the payload object or the file type. Testing the type as well covers
    // a message whose payload object is not set.
    if (m.imageChatData || m.fileType == MessageModel::kPicture || m.fileType == MessageModel::kGif)
        return prefix + "[图片]";
    if (m.chatVoiceData || m.fileType == MessageModel::kVoice)
        return prefix + "[语音]";
    // Tested before the @-list and the text types, so a system payload gives this fixed line
    // whatever text comes with it, and no sender is named.
    if (m.systemMessageModel)
        return "[新成员]";
    // A message with an @-list shows its text whatever its file type, so this test must stay ahead
    // of the unsupported fallback.
    if (!m.atUserNames().empty())
        return prefix + m.msg;
    if (m.fileType == MessageModel::kText || m.fileType == 7)
        return prefix + m.msg;
    if (m.fileType == 15)
        return prefix + "[语音通话]";
    return kUnsupportedSummary;
}

bool updateLocalSave(const std::shared_ptr<JTSessionInfo>& session)
{
    assert(session && "a save needs its conversation");
    auto store = JTIMSessionDataBaseNew::shareInstance();
    // A missing store ends the expression early, so callers get false for it just as for a write
    // that did not succeed.
    return store && store->updateSessionTable({ session });
}

bool addSessionIfMissing(const std::shared_ptr<JTSessionInfo>& session)
{
    assert(session && "a save needs its conversation");
    auto store = JTIMSessionDataBaseNew::shareInstance();
    return store && store->addSessionsIfMissing({ session });
}

bool saveSettings(const std::shared_ptr<JTSessionInfo>& session)
{
    assert(session && "a save needs its conversation");
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return false;
    // The look-up and the write share one transaction, so the choice between a full upsert and a
    // partial update rests on the row as it is when written.
    return store->performInTransaction([&] {
        auto stored = store->sessionWithID(session->sessionID);
        // With no row there are no stored columns to protect, so the whole conversation is written
        // and that write's result becomes the transaction's result.
        if (!stored)
            return store->updateSessionTable({ session });
        // Only columns assigned here are written. With a stored sort time of 100, a copy at 90
        // leaves timeStampSort unset and the row keeps 100; a copy at 120 moves it to 120.
        JTSessionColumns columns;
        // Pinning moves the sort time to now; an older copy never moves it back.
        if (session->timeStampSort > stored->timeStampSort)
            columns.timeStampSort = session->timeStampSort;
        columns.isTop = session->isTop;
        columns.isSilence = session->isSilence;
        columns.isInAddressBook = session->isInAddressBook;
        columns.sessionName = session->sessionName;
        columns.room = session->roomInfoModel;
        (void)store->updateSessionColumns(session->sessionID, columns);
        return true;
    });
}

bool updateSessionColumns(const std::string& sessionID, const JTSessionColumns& columns)
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    return store && store->updateSessionColumns(sessionID, columns);
}

void removeMessage(
    const std::shared_ptr<JTSessionInfo>& shared, const std::shared_ptr<MessageModel>& message)
{
    assert(shared && "a message is removed from a conversation");
    auto& list = shared->messageArray;
    auto it = std::find(list.begin(), list.end(), message);  // the same object, not an equal one
    // A message that is not in the loaded list is no reason to stop: the overload called below
    // still deletes its stored row.
    if (it != list.end())
        list.erase(it);
    // Erasing comes first so that back() is the message left as newest, which relies on the list
    // running from oldest to newest. The empty test is required because back() on an empty vector
    // is undefined.
    removeMessage(shared, message, list.empty() ? nullptr : list.back());
}

void removeMessage(const std::shared_ptr<JTSessionInfo>& shared,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<MessageModel>& newest)
{
    assert(shared && "a message is removed from a conversation");
    JTSessionInfo& session = *shared;
    JTSessionColumns columns;
    // With no newest message both the in-memory summary and the columns stay untouched, and the
    // transaction below only deletes.
    if (newest) {
        session.sessionDetailText = sessionSummary(session, *newest, true);
        // The optional also serves as the flag that tells the transaction whether there is a
        // summary to write. The time set next is the later of the two: newest at 100 and a removed
        // message at 120 give 120.
        columns.sessionDetailText = session.sessionDetailText;
        // A message merged after the one removed keeps its summary.
        columns.summaryMessageTime = std::max(newest->timeStamp, message ? message->timeStamp : 0);
    }
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return;
    // Deletion and summary change go together, so the list cannot show the new summary while the
    // old row is still there, or the reverse.
    bool ok = store->performInTransaction([&] {
        if (message)
            (void)store->deleteMessages({ message });
        if (columns.sessionDetailText)
            (void)store->updateSessionColumns(session.sessionID, columns);
        return true;
    });
    if (!ok)
        foundation::logWarning(kTag, "a removed message's row was not deleted");
}

void removeAllMessage(const std::shared_ptr<JTSessionInfo>& shared)
{
    assert(shared && "messages are removed from a conversation");
    JTSessionInfo& session = *shared;
    session.messageArray.clear();
    // The stored summary stays until the caller stores another.
    session.sessionDetailText.clear();
    // Deletes by session id, which also reaches messages never loaded into messageArray. Without a
    // store only the in-memory state is emptied.
    if (auto store = JTIMSessionDataBaseNew::shareInstance())
        store->deleteMessagesWithSession(session.sessionID);
}

// Files and removal --------------------------------------------------------------------------

bool isSafeSessionFolderName(std::string_view id)
{
    // The empty test must come first, since front() on an empty view is undefined.
    if (id.empty() || id.front() == '.')
        return false;  // also ".", ".." and hidden names
    // The explicit length 3 keeps the NUL in the set. Built from the bare literal, the view would
    // stop before it, and an id with an embedded NUL would pass and be cut short by the file
    // system.
    return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::filesystem::path> sessionCacheFolder(std::string_view sessionID)
{
    // The id is checked before any path is built from it. A ".." or "a/b" stops here, and the
    // resolve step below catches what only the disk can tell.
    if (!isSafeSessionFolderName(sessionID))
        return std::nullopt;
    Me who = me();
    auto root = NSUtil::imCacheDir(who.userID, who.corpID);
    auto folder = NSUtil::sessionCacheDir(who.userID, who.corpID, sessionID);
    if (!root || !folder)
        return std::nullopt;
    // A link planted in IM_Cache must not lead the removal elsewhere.
    std::error_code ec;
    // weakly_canonical resolves links in the part that exists and accepts a missing tail, so a
    // conversation without a folder yet still gets its path. The root is resolved too, otherwise a
    // link above it would make the comparison fail.
    auto base = std::filesystem::weakly_canonical(*root, ec);
    if (ec)
        return std::nullopt;
    auto resolved = std::filesystem::weakly_canonical(*folder, ec);
    // The resolved folder must sit directly in the root. With root /c/IM_Cache, /c/IM_Cache/a
    // passes, while a link leading to /tmp/x has the parent /tmp and is refused.
    if (ec || resolved.parent_path() != base)
        return std::nullopt;
    // The unresolved path: removing a link that points at a sibling removes the link only.
    return std::filesystem::path(*folder);
}

bool clearDiskCache(const JTSessionInfo& session)
{
    auto folder = sessionCacheFolder(session.sessionID);
    if (!folder) {
        foundation::logWarning(kTag, "no cache folder for an unsafe conversation id");
        return false;
    }
    std::error_code ec;
    // The error_code form does not throw; a failed check reads as a missing folder and gives
    // false.
    if (!std::filesystem::exists(*folder, ec))
        return false;
    std::filesystem::remove_all(*folder, ec);
    return !ec;
}

bool exitGroup(const JTSessionInfo& session)
{
    // The result is ignored on purpose: a conversation that never cached a file, or whose files
    // could not be removed, must still lose its rows.
    clearDiskCache(session);
    auto store = JTIMSessionDataBaseNew::shareInstance();
    // Every row of the id goes, also those never loaded into messageArray: a group made again
    // later must not show the old history.
    return store && store->deleteSessionWithMessages(session.sessionID);
}
