// The chat model's life (load, appear, leave), the read step, incoming messages, message
// actions and mentions. Sends are in JTChatModelSend.cpp. Main thread only; a group's
// membership is worked out on a global queue from a snapshot and applied back on the main
// queue.
#include "app/UI/chat/model/JTChatModel.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/model/JTMsgPlaySound.h"
#include "app/UI/conversations/engine/JTForwardSender.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char* kTag = "chat";
constexpr std::int64_t kVoiceCall = 15;

std::string currentUserID()
{
    auto p = JTCurrentUserProvider::current();
    return p ? p->userID() : std::string();
}

std::string currentCorpID()
{
    auto p = JTCurrentUserProvider::current();
    return p ? p->corpID() : std::string();
}

std::string myIMName()
{
    return currentUserID() + "_" + currentCorpID();
}

bool mentionsMe(const MessageModel& m)
{
    auto names = m.atUserNames();
    return std::find(names.begin(), names.end(), myIMName()) != names.end();
}

bool hasMentionMark(const std::string& sessionID)
{
    auto mark = foundation::UserDefaults::standard()->stringForKey(sessionID);
    return mark && *mark == kAtMentionMarkValue;
}

std::string beforeFirstDot(std::string_view name)
{
    return std::string(name.substr(0, name.find('.')));
}

// The read marks of `messages`, in the store.
bool storeReadMarks(const std::vector<std::shared_ptr<MessageModel>>& messages)
{
    std::vector<std::string> ids;
    for (const auto& m : messages)
        if (m)
            ids.push_back(m->messageID);
    auto s = JTIMSessionDataBaseNew::shareInstance();
    return s && s->markMessagesRead(ids);
}

bool storeColumns(const std::string& sessionID, const JTSessionColumns& columns)
{
    auto s = JTIMSessionDataBaseNew::shareInstance();
    return s && s->updateSessionColumns(sessionID, columns);
}

}  // namespace

std::shared_ptr<JTChatModel> JTChatModel::create(SessionPtr copy, JTChatBridge bridge)
{
    assert(copy && "a chat shows a conversation");
    return std::make_shared<JTChatModel>(Passkey {}, std::move(copy), std::move(bridge));
}

JTChatModel::JTChatModel(Passkey, SessionPtr copy, JTChatBridge bridge)
    : session_(std::move(copy))
    , bridge_(std::move(bridge))
{
    session_->unReadCount = 0;
    isGroup_ = session_->isGroup();
    if (isGroup_ && session_->buddyID.empty() && session_->roomInfoModel) {
        session_->buddyID = session_->roomInfoModel->roomJid;
        JTSessionColumns columns;
        columns.buddyID = session_->buddyID;
        (void)storeColumns(session_->sessionID, columns);
    }
}

JTChatModel::~JTChatModel() = default;

void JTChatModel::report(JTChatChange change)
{
    if (changes_)
        changes_(change);
}

void JTChatModel::toast(const std::string& text)
{
    report(JTChatChange::of(JTChatChange::Kind::Toast, 0, text));
}

std::string JTChatModel::sessionID() const
{
    return session_->sessionID;
}

std::optional<std::filesystem::path> JTChatModel::fileInFolder(std::string_view name) const
{
    // The same rule as the folder's own name: one component, no hidden or parent names.
    if (!isSafeSessionFolderName(name))
        return std::nullopt;
    auto folder = sessionCacheFolder(session_->sessionID);
    if (!folder)
        return std::nullopt;
    return *folder / std::string(name);
}

// Life ----------------------------------------------------------------------------------------

void JTChatModel::load()
{
    if (auto folder = sessionCacheFolder(session_->sessionID)) {
        if (auto made = foundation::FileManager::defaultManager().createDirectory(*folder); !made)
            foundation::logWarning(kTag, "conversation folder not made: " + made.error().message);
    } else {
        foundation::logWarning(kTag, "conversation id names no folder");
    }
    // A page, not the history: the first frame costs what it shows, however long the chat.
    std::optional<std::size_t> found;
    if (session_->msgCurrentIndex != 0)
        found = loadAround(std::max<std::int64_t>(0, session_->msgCurrentIndex));
    if (!found)
        loadNewest();
    report(JTChatChange::of(JTChatChange::Kind::ReloadAll));
    if (found) {
        auto scroll = JTChatChange::of(JTChatChange::Kind::ScrollToRow, *found);
        scroll.position = JTChatChange::Position::Middle;
        report(scroll);
    } else if (!messages_.empty()) {
        report(JTChatChange::of(JTChatChange::Kind::ScrollToRow, messages_.size() - 1));
    }

    if (!isGroup_) {
        refreshName();
        return;
    }
    if (!session_->roomInfoModel)
        return;
    std::vector<std::string> members;
    for (const auto& m : session_->roomInfoModel->roomMemberList)
        if (m)
            members.push_back(m->userName);
    std::string uid = currentUserID();
    std::weak_ptr<JTChatModel> weak = weak_from_this();
    foundation::DispatchQueue::global()->async([weak, members = std::move(members), uid] {
        bool member = std::any_of(members.begin(), members.end(),
            [&](const std::string& name) { return name.substr(0, name.find('_')) == uid; });
        foundation::DispatchQueue::main()->async([weak, member] {
            if (auto self = weak.lock(); self && !member)
                self->isMember_ = false;
        });
    });
}

void JTChatModel::loadNewest()
{
    auto s = JTIMSessionDataBaseNew::shareInstance();
    messages_ = s ? s->messagesWithSessionID(session_->sessionID, 0, kPageSize) : Messages {};
    // A full page may have older ones before it; an empty read later tells.
    hasOlder_ = static_cast<std::int64_t>(messages_.size()) == kPageSize;
    hasNewer_ = false;
}

std::optional<std::size_t> JTChatModel::loadAround(std::int64_t position)
{
    auto s = JTIMSessionDataBaseNew::shareInstance();
    if (!s)
        return std::nullopt;
    // The found message in the middle of its page: the user reads on both sides of it.
    std::int64_t first = std::max<std::int64_t>(0, position - kPageSize / 2);
    Messages page = s->messagesFromPosition(session_->sessionID, first, kPageSize);
    auto row = static_cast<std::size_t>(position - first);
    if (row >= page.size())
        return std::nullopt;
    messages_ = std::move(page);
    hasOlder_ = first > 0;
    hasNewer_ = static_cast<std::int64_t>(messages_.size()) == kPageSize;
    return row;
}

bool JTChatModel::loadOlder()
{
    return readPage(true);
}

bool JTChatModel::loadNewer()
{
    return readPage(false);
}

bool JTChatModel::readPage(bool older)
{
    bool& more = older ? hasOlder_ : hasNewer_;
    auto s = more ? JTIMSessionDataBaseNew::shareInstance() : nullptr;
    if (!s || messages_.empty()) {
        more = false;
        return false;
    }
    if (readingPage_)
        return false;
    readingPage_ = true;
    // The edge the page reads next to, copied: the read runs off the main queue.
    const MessagePtr& edge = older ? messages_.front() : messages_.back();
    auto anchor = MessageModel::create();
    anchor->messageID = edge->messageID;
    anchor->timeStamp = edge->timeStamp;
    std::weak_ptr<JTChatModel> weak = weak_from_this();
    // Unarchiving a page's payloads is the store's slow part; the main queue only inserts.
    foundation::DispatchQueue::global()->async(
        [weak, s, anchor, older, sessionID = session_->sessionID] {
            Messages page = older ? s->messagesBefore(sessionID, *anchor, kPageSize)
                                  : s->messagesAfter(sessionID, *anchor, kPageSize);
            foundation::DispatchQueue::main()->async(
                [weak, anchor, older, page = std::move(page)]() mutable {
                    if (auto self = weak.lock())
                        self->insertPage(older, *anchor, std::move(page));
                });
        });
    return true;
}

void JTChatModel::insertPage(bool older, const MessageModel& anchor, Messages page)
{
    readingPage_ = false;
    // Read next to a row that is no longer at that edge (cleared, or opened anew by a send):
    // the page does not join the rows; the next scroll asks again.
    const MessagePtr edge = messages_.empty() ? nullptr
        : older                               ? messages_.front()
                                              : messages_.back();
    if (!edge || edge->messageID != anchor.messageID)
        return;
    (older ? hasOlder_ : hasNewer_) = static_cast<std::int64_t>(page.size()) == kPageSize;
    // Only while the edge row is gone from the store can the page overlap what is loaded:
    // those of its second that are here already stay out.
    std::erase_if(page, [&](const MessagePtr& m) { return isLoadedAtEdge(*m, older); });
    if (page.empty())
        return;
    std::size_t row = older ? 0 : messages_.size();
    messages_.insert(older ? messages_.begin() : messages_.end(), page.begin(), page.end());
    auto change = JTChatChange::of(JTChatChange::Kind::InsertRows, row);
    change.count = page.size();
    report(change);
}

bool JTChatModel::isLoadedAtEdge(const MessageModel& message, bool first) const
{
    // The loaded rows run by time: only those of the message's second at that edge can be it.
    auto same = [&](const MessagePtr& m) {
        return m && m->timeStamp == message.timeStamp && m->messageID == message.messageID;
    };
    auto near = [&](const MessagePtr& m) { return !m || m->timeStamp == message.timeStamp; };
    if (first) {
        for (auto it = messages_.begin(); it != messages_.end() && near(*it); ++it)
            if (same(*it))
                return true;
    } else {
        for (auto it = messages_.rbegin(); it != messages_.rend() && near(*it); ++it)
            if (same(*it))
                return true;
    }
    return false;
}

void JTChatModel::refreshName()
{
    std::string id = session_->sessionID.substr(0, session_->sessionID.find('_'));
    if (id.empty())
        return;
    std::weak_ptr<JTChatModel> weak = weak_from_this();
    // The contacts file is read off the main queue; the name is applied back on it.
    foundation::DispatchQueue::global()->async([weak, id] {
        auto contacts = JTContactsDatabase::create();
        std::string name;
        for (const auto& c :
            contacts ? contacts->getContactsWithIDs({ id }) : JTContactsDatabase::Contacts {})
            if (c && c->contacterID == id)
                name = c->name;
        if (name.empty())
            return;
        foundation::DispatchQueue::main()->async([weak, name] {
            auto self = weak.lock();
            if (!self || self->session_->sessionName == name)
                return;
            self->session_->sessionName = name;
            self->report(JTChatChange::of(JTChatChange::Kind::Title, 0, name));
            JTSessionColumns columns;
            columns.sessionName = name;
            (void)storeColumns(self->session_->sessionID, columns);
        });
    });
}

std::string JTChatModel::willAppear()
{
    if (session_->sessionDraftText.empty())
        return {};
    const foundation::Value& saved = session_->sessionDraftDict;
    if (saved.isDictionary() && !saved.dictionary().empty()) {
        atUserDict_.clear();
        for (const auto& [key, id] : saved.dictionary())
            if (id.isString())
                atUserDict_.emplace_back(key, id.string());
    }
    return session_->sessionDraftText;
}

void JTChatModel::didAppear()
{
    isTop_ = true;
    report(JTChatChange::of(JTChatChange::Kind::Title, 0, session_->sessionName));
    readStep();
}

void JTChatModel::readStep()
{
    // The whole conversation, loaded or not: the store marks its unread ones through their own
    // index. A voice message is read when played, a call record when the user leaves.
    auto s = JTIMSessionDataBaseNew::shareInstance();
    std::vector<JTIMSessionDataBaseNew::ReadMark> marked;
    if (s)
        marked = s->markSessionRead(
            session_->sessionID, { MessageModel::kVoice, kVoiceCall }, /*onlyKinds=*/false);
    std::string guid;
    std::string receiptTo;
    const std::string me = myIMName();
    std::unordered_set<std::string> ids;
    for (const auto& m : marked) {
        ids.insert(m.messageID);
        if (m.chatType == MessageModel::kChatSingle && m.from != me
            && JTChatRules::isNewerGuid(m.guid, guid)) {
            guid = m.guid;
            receiptTo = m.from;
        }
    }
    for (const auto& m : messages_)
        if (m && !m->isRead && ids.contains(m->messageID))
            m->isRead = true;
    // The receipt goes to whoever sent it; a group asks for none.
    if (!receiptTo.empty() && bridge_.sendReceipt)
        bridge_.sendReceipt(receiptTo, guid);
    if (!marked.empty()) {
        JTChatChange read = JTChatChange::of(JTChatChange::Kind::Read);
        read.count = marked.size();
        report(read);
    }
    session_->unReadCount = 0;
}

void JTChatModel::willDisappear(const std::string& inputText, bool toRoot)
{
    isTop_ = false;
    session_->msgCurrentIndex = 0;
    // Only what the chat owns: the row holds what the engine merged while the chat was open.
    JTSessionColumns columns;
    if (!inputText.empty()) {
        session_->sessionDraftText = inputText;
        session_->sessionDetailText = kDraftPrefix + inputText;
        foundation::Dictionary saved;
        for (const auto& [key, id] : atUserDict_)
            saved.set(key, id);
        session_->sessionDraftDict = std::move(saved);
        columns.sessionDetailText = session_->sessionDetailText;
    } else {
        dropDraft(columns);
    }
    columns.sessionDraftText = session_->sessionDraftText;
    columns.sessionDraftDict = session_->sessionDraftDict;
    bool seen = isGroup_ ? session_->roomInfoModel != nullptr : !messages_.empty() || hasOlder_;
    if (seen) {
        session_->unReadCount = 0;
        columns.unReadCount = 0;
    }
    if (!storeColumns(session_->sessionID, columns))
        foundation::logWarning(kTag, "conversation not saved on leaving");
    if (toRoot && willUpdate_)
        willUpdate_(session_);
}

void JTChatModel::dropDraft(JTSessionColumns& columns)
{
    session_->sessionDraftText.clear();
    session_->sessionDraftDict = foundation::Value();
    const MessagePtr last = newestWithout(nullptr);
    session_->sessionDetailText = last ? sessionSummary(*session_, *last, false) : "";
    columns.sessionDetailText = session_->sessionDetailText;
    // A message merged after the chat's newest keeps its summary.
    columns.summaryMessageTime = last ? last->timeStamp : 0;
    // The user has seen the mention now.
    if (last && mentionsMe(*last))
        foundation::UserDefaults::standard()->removeObjectForKey(session_->sessionID);
}

void JTChatModel::inputEmptied()
{
    if (session_->sessionDraftText.empty())
        return;
    JTSessionColumns columns;
    dropDraft(columns);
    columns.sessionDraftText = session_->sessionDraftText;
    columns.sessionDraftDict = session_->sessionDraftDict;
    if (!storeColumns(session_->sessionID, columns))
        foundation::logWarning(kTag, "emptied draft not stored");
}

void JTChatModel::backButtonPressed()
{
    auto s = JTIMSessionDataBaseNew::shareInstance();
    if (!s)
        return;
    auto marked = s->markSessionRead(session_->sessionID, { kVoiceCall }, /*onlyKinds=*/true);
    std::unordered_set<std::string> ids;
    for (const auto& m : marked)
        ids.insert(m.messageID);
    for (const auto& m : messages_)
        if (m && m->fileType == kVoiceCall && ids.contains(m->messageID))
            m->isRead = true;
}

void JTChatModel::markPlayed(const MessagePtr& message)
{
    if (!message || message->messageID.empty())
        return;
    message->isRead = true;
    // The store of the user who played it, taken now.
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store)
        return;
    foundation::DispatchQueue::global()->async([store, id = message->messageID] {
        if (!store->markMessagesRead({ id }))
            foundation::logWarning(kTag, "played mark of " + id + " not stored");
    });
}

JTChatModel::MessagePtr JTChatModel::newestWithout(const MessagePtr& leaving) const
{
    if (!hasNewer_) {
        for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
            if (*it && *it != leaving)
                return *it;
        if (!hasOlder_)
            return nullptr;
    }
    // The newest is not loaded (or every loaded one leaves): the store has it.
    auto s = JTIMSessionDataBaseNew::shareInstance();
    auto newest = s ? s->messagesWithSessionID(session_->sessionID, 0, 2) : Messages {};
    for (auto it = newest.rbegin(); it != newest.rend(); ++it)
        if (*it && (!leaving || (*it)->messageID != leaving->messageID))
            return *it;
    return nullptr;
}

// Incoming ------------------------------------------------------------------------------------

void JTChatModel::receiveMessage(const MessagePtr& message)
{
    if (!message)
        return;
    bool known = std::any_of(messages_.begin(), messages_.end(),
        [&](const MessagePtr& m) { return m && m->messageID == message->messageID; });
    if (known)
        return;
    // Read only while the user can see it; otherwise the next read step takes it.
    bool readNow = isTop_ && !message->isRead && message->fileType != MessageModel::kVoice
        && message->fileType != kVoiceCall;
    if (readNow) {
        message->isRead = true;
        if (!storeReadMarks({ message }))
            foundation::logWarning(kTag, "read mark of " + message->messageID + " not stored");
    }
    // The engine (or the forward) merged it into the conversation already: it is only shown,
    // when it falls within what is loaded. Outside, the store holds it where scrolling finds it.
    if (fallsWithinLoaded(*message)) {
        std::size_t row = insertByTime(message);
        report(JTChatChange::of(JTChatChange::Kind::InsertRow, row));
    }
    if (!isTop_)
        return;
    if (readNow && message->chatType == MessageModel::kChatSingle && message->from != myIMName()
        && !message->guid.empty() && bridge_.sendReceipt)
        bridge_.sendReceipt(message->from, message->guid);
    if (JTChatRules::playsIncomingSound(
            session_->isSilence, message->fileType, hasMentionMark(session_->sessionID)))
        JTMsgPlaySound::playInMsgSound();
    session_->unReadCount = 0;
    JTSessionColumns columns;
    columns.unReadCount = 0;
    (void)storeColumns(session_->sessionID, columns);
}

bool JTChatModel::fallsWithinLoaded(const MessageModel& message) const
{
    if (messages_.empty())
        return !hasOlder_ && !hasNewer_;
    // The same second as the first loaded row sorts after it (stored later), so it is in.
    if (hasOlder_ && message.timeStamp < messages_.front()->timeStamp)
        return false;
    if (hasNewer_ && message.timeStamp >= messages_.back()->timeStamp)
        return false;
    return true;
}

std::size_t JTChatModel::insertByTime(const MessagePtr& message)
{
    // The newest first from the end: a live message lands there at once.
    auto at = std::find_if(messages_.rbegin(), messages_.rend(),
        [&](const MessagePtr& m) { return !m || m->timeStamp <= message->timeStamp; });
    auto it = messages_.insert(at.base(), message);
    return static_cast<std::size_t>(it - messages_.begin());
}

void JTChatModel::refreshChatListView(std::int64_t index, const MessagePtr& message)
{
    // `index` counts from the conversation's first message; the loaded rows are a part of it,
    // so the row is found by the message's id (a row not loaded is read fresh when it is).
    if (index < 0 || !message)
        return;
    for (std::size_t row = 0; row < messages_.size(); ++row) {
        if (messages_[row] && messages_[row]->messageID == message->messageID) {
            messages_[row] = message;
            report(JTChatChange::of(JTChatChange::Kind::ReloadRow, row));
            return;
        }
    }
}

// Message actions ---------------------------------------------------------------------------

void JTChatModel::removeMessage(const MessagePtr& message)
{
    auto it = std::find(messages_.begin(), messages_.end(), message);
    if (!message || it == messages_.end())
        return;
    std::string file;
    if (message->fileType == MessageModel::kPicture || message->fileType == MessageModel::kGif)
        file = message->imageChatData ? message->imageChatData->imageName : "";
    else if (message->fileType == MessageModel::kVoice && message->chatVoiceData)
        file = beforeFirstDot(message->chatVoiceData->voiceName) + ".wav";
    if (!file.empty()) {
        // A refused name or a file already gone: the row and the stored message still go.
        if (auto path = fileInFolder(file)) {
            auto& files = foundation::FileManager::defaultManager();
            if (files.fileExists(*path))
                (void)files.removeItem(*path);
        } else {
            foundation::logWarning(kTag, "a message names a file outside its folder");
        }
    }
    auto row = static_cast<std::size_t>(it - messages_.begin());
    ::removeMessage(session_, message, newestWithout(message));
    messages_.erase(it);
    report(JTChatChange::of(JTChatChange::Kind::DeleteRow, row));
}

void JTChatModel::sessionClear()
{
    // The settings emptied the stored history: nothing is left to load either way.
    messages_ = session_->messageArray;
    hasOlder_ = hasNewer_ = false;
    session_->isClear = true;
    session_->sessionDetailText.clear();
    JTSessionColumns columns;
    columns.isClear = true;
    columns.sessionDetailText = std::string();
    (void)storeColumns(session_->sessionID, columns);
    report(JTChatChange::of(JTChatChange::Kind::ReloadAll));
}

std::vector<std::string> JTChatModel::actionButtons(const MessageModel& m)
{
    if (m.fileType != MessageModel::kText)
        return { "转发", "删除" };
    if (m.attribute == "jimao" || m.attribute == "cloud_file")
        return { "删除" };
    if (m.attribute == "location" || m.attribute == "richText")
        return { "转发", "删除" };
    return { "转发", "拷贝", "删除" };
}

JTChatForwardOutcome postChatForward(const MessageModel& message,
    const std::vector<std::shared_ptr<JTContacter>>& contacts, const std::string& sessionID)
{
    if (contacts.empty())
        return JTChatForwardOutcome::NotForwardable;
    auto readFile = [&](const std::string& name) -> std::optional<foundation::Data> {
        // The same rule as the folder's own name: one component, no hidden or parent names.
        if (!isSafeSessionFolderName(name))
            return std::nullopt;
        auto folder = sessionCacheFolder(sessionID);
        if (!folder)
            return std::nullopt;
        auto path = std::optional<std::filesystem::path>(*folder / name);
        if (!path)
            return std::nullopt;
        auto bytes = foundation::FileManager::defaultManager().contents(*path);
        if (!bytes || bytes.value().empty())
            return std::nullopt;
        return std::move(bytes).value();
    };

    const char* name = nullptr;
    foundation::Value content;
    foundation::Value object;
    switch (message.fileType) {
    case MessageModel::kText:
        content = message.msg;
        if (message.attribute == "location") {
            name = JTForwardSender::kLocationNtf;
            // Without its picture the location still goes.
            auto json = foundation::Json::parse(message.msg);
            const auto& image = json.dictionary().get("imageName");
            if (image.isString())
                if (auto jpeg = readFile(image.string()))
                    object = std::make_shared<JTChatForwardPicture>(std::move(*jpeg));
        } else if (message.attribute == "richText") {
            name = JTForwardSender::kRichTextNtf;
        } else {
            name = JTForwardSender::kTextNtf;
        }
        break;
    case MessageModel::kPicture:
    case MessageModel::kGif: {
        auto jpeg
            = message.imageChatData ? readFile(message.imageChatData->imageName) : std::nullopt;
        if (!jpeg)
            return JTChatForwardOutcome::MissingFile;
        name = JTForwardSender::kImageNtf;
        content = std::make_shared<JTChatForwardPicture>(std::move(*jpeg));
        break;
    }
    case MessageModel::kVoice: {
        auto wav = message.chatVoiceData
            ? readFile(beforeFirstDot(message.chatVoiceData->voiceName) + ".wav")
            : std::nullopt;
        if (!wav)
            return JTChatForwardOutcome::MissingFile;
        name = JTForwardSender::kAudioNtf;
        content = std::move(*wav);
        break;
    }
    default:
        return JTChatForwardOutcome::NotForwardable;
    }

    foundation::Array people;
    for (const auto& c : contacts)
        if (c)
            people.emplace_back(c);
    foundation::Dictionary info;
    info.set("userInfoKey", std::move(people));
    info.set("messageContentKey", std::move(content));
    if (!object.isAbsent())
        info.set("messageObject", std::move(object));
    foundation::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    return JTChatForwardOutcome::Posted;
}

bool JTChatModel::forwardMessage(
    const MessagePtr& message, const std::vector<std::shared_ptr<JTContacter>>& contacts)
{
    if (!message)
        return false;
    auto outcome = postChatForward(*message, contacts, session_->sessionID);
    if (outcome == JTChatForwardOutcome::MissingFile)
        toast(kForwardMissingFileToast);
    return outcome == JTChatForwardOutcome::Posted;
}

// Mentions ---------------------------------------------------------------------------------

bool JTChatModel::opensMemberPicker() const
{
    return session_->sessionType != std::int64_t(JTSessionType::Single);
}

JTChatRules::MentionPick JTChatModel::pickMember(const std::string& before, std::size_t location,
    bool replacedOne, const std::optional<JTChatMember>& member)
{
    std::optional<std::string> name;
    if (member) {
        saveAtUser(*member);
        name = member->name;
    }
    return JTChatRules::applyMentionPick(before, location, replacedOne, name);
}

void JTChatModel::saveAtUser(const JTChatMember& member)
{
    std::string key = JTChatRules::mentionKey(atUserDict_, member.name);
    if (!member.contacterID.empty())
        atUserDict_.emplace_back(std::move(key), member.contacterID + "_" + currentCorpID());
}

// Rows ----------------------------------------------------------------------------------------

bool JTChatModel::showsTimeStampAt(std::size_t row) const
{
    return JTChatRules::showsTimeStampAt(messages_, row);
}

double JTChatModel::heightForRow(std::size_t row, const JTChatRules::RowContext& context)
{
    if (row >= messages_.size() || !messages_[row])
        return 0;
    return heights_.height(*messages_[row], showsTimeStampAt(row), context);
}

std::optional<double> JTChatModel::knownHeightForRow(std::size_t row) const
{
    if (row >= messages_.size() || !messages_[row])
        return std::nullopt;
    return heights_.known(*messages_[row], showsTimeStampAt(row));
}

std::vector<JTChatModel::MessagePtr> JTChatModel::pictureMessages() const
{
    if (!hasOlder_ && !hasNewer_) {
        std::vector<MessagePtr> out;
        for (const auto& m : messages_)
            if (m && (m->fileType == MessageModel::kPicture || m->fileType == MessageModel::kGif))
                out.push_back(m);
        return out;
    }
    auto s = JTIMSessionDataBaseNew::shareInstance();
    return s ? s->picturesWithSession(session_->sessionID) : std::vector<MessagePtr> {};
}
