// The conversation engine's life and list: start and stop, the stored conversations in two
// sections, badges, row taps and swipes, the urgent-letter pop-up's close and the answers to
// the engine's alerts. Main thread only; store writes go to the writer queue.
#include "app/UI/conversations/engine/JTConversationEngine.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/conversations/engine/JTForwardSender.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/account/JTAccountNotifications.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactNotifications.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/service/JTConferenceNotifications.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kTag = "ConversationEngine";

struct Me {
    std::string userID, corpID;
};

// Asked anew at each call, so the ids are those of whoever is signed in at that moment; both are
// empty when nobody is.
Me me()
{
    auto provider = JTCurrentUserProvider::current();
    return provider ? Me { provider->userID(), provider->corpID() } : Me {};
}

// The folder removal in alertAnswered rests on this test: an empty id, or one with dots or
// slashes, must not take part in a path that gets deleted. Only the characters 0 to 9 pass,
// whatever the locale.
bool isDigits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts the scheme, then everything from the first slash, question mark or hash, then the port:
// "host:8443/a?b" gives "host". A missing part cuts nothing, so a bare host name comes back whole.
std::string hostOfUrl(std::string_view url)
{
    std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // A bracketed IPv6 host has colons of its own and would be cut at the first one, so it is
    // taken from between the brackets: "[::1]:80" gives "::1".
    if (!rest.empty() && rest.front() == '[')
        return std::string(rest.substr(1, rest.find(']') - 1));
    return std::string(rest.substr(0, rest.find(':')));
}

// Compares pointers, not ids: another object for the same conversation stays in the list, and a
// session that is not listed changes nothing.
void eraseSession(JTConversationEngine::Sessions& list, const JTConversationEngine::SessionPtr& s)
{
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}

}  // namespace

// What forwarding asks of the engine, held weakly by the sender; gone with the engine.
class JTEngineForwardHost : public JTForwardSenderHost {
public:
    explicit JTEngineForwardHost(std::weak_ptr<JTConversationEngine> engine)
        : engine_(std::move(engine))
    {
    }
    std::shared_ptr<JTSessionInfo> isSessionExistWithContacter(const JTContacter& contact) override
    {
        auto e = alive();
        return e ? e->isSessionExistWithContacter(contact) : nullptr;
    }
    void refreshDataWithSession(const std::shared_ptr<JTSessionInfo>& session) override
    {
        if (auto e = alive())
            e->refreshDataWithSession(session);
    }
    // True means that the open chat is the message's conversation and has taken it. False covers
    // no chat, another conversation's chat and a stopped engine, and leaves the message to the
    // sender.
    bool deliverToOpenChat(
        const std::string& sessionID, const std::shared_ptr<MessageModel>& message) override
    {
        auto e = alive();
        auto chat = e ? e->chatVC() : nullptr;
        if (!chat || chat->sessionID() != sessionID)
            return false;
        chat->receiveMessage(message);
        return true;
    }
    void playInMsgSound() override
    {
        auto e = alive();
        auto d = e ? e->delegate() : nullptr;
        if (d)
            d->enginePlayIncomingSound();
    }

private:
    // A stopped engine counts as gone even while something still holds it, so a late forward
    // cannot change the list of a user who has left.
    [[nodiscard]] std::shared_ptr<JTConversationEngine> alive() const
    {
        auto e = engine_.lock();
        return e && !e->isStopped() ? e : nullptr;
    }
    std::weak_ptr<JTConversationEngine> engine_;
};

namespace {

// Fits the SDK's three send calls to one shape. Text and voice report (ok, message) as the bridge
// does, but image reports (message, ok), so its lambda swaps the two.
JTForwardBridge forwardBridge(const JTConversationEngineSettings& settings)
{
    JTForwardBridge bridge;
    bridge.sendTextMessage
        = [](std::shared_ptr<MessageModel> record, JTForwardBridge::Progress progress,
              JTForwardBridge::Result result) {
              JTIM_SDK_Manager::sendTextMessage(record, std::move(progress),
                  [result](bool ok, const std::shared_ptr<MessageModel>& m) { result(ok, m); });
          };
    bridge.sendImageMessage
        = [](std::shared_ptr<MessageModel> record, JTForwardBridge::Progress progress,
              JTForwardBridge::Result result) {
              JTIM_SDK_Manager::sendImageMessage(
                  record,
                  [progress](const std::shared_ptr<MessageModel>&, double f) {
                      // Image progress also brings the message, which the bridge does not take, so
                      // it is wrapped. The wrapper is set even when the caller gave no progress
                      // block, hence the test here.
                      if (progress)
                          progress(f);
                  },
                  [result](const std::shared_ptr<MessageModel>& m, bool ok) { result(ok, m); });
          };
    bridge.sendVoiceMessage
        = [](std::shared_ptr<MessageModel> record, JTForwardBridge::Progress progress,
              JTForwardBridge::Result result) {
              JTIM_SDK_Manager::sendVoiceMessage(record, std::move(progress),
                  [result](bool ok, const std::shared_ptr<MessageModel>& m) { result(ok, m); });
          };
    bridge.encodeJPEG = settings.encodeJPEG;
    bridge.probe = JTSendProbe::library();
    return bridge;
}

}  // namespace

std::shared_ptr<JTConversationEngine> JTConversationEngine::create(
    std::weak_ptr<JTConversationEngineDelegate> delegate, Settings settings)
{
    // The engine must belong to a shared_ptr before start() runs, because start, write and
    // saveChange take weak_from_this(). For the same reason the observers are added in start and
    // not in the constructor, where that pointer would still be empty.
    return std::shared_ptr<JTConversationEngine>(
        new JTConversationEngine(std::move(delegate), std::move(settings)));
}

JTConversationEngine::JTConversationEngine(
    std::weak_ptr<JTConversationEngineDelegate> delegate, Settings settings)
    : delegate_(std::move(delegate))
    , settings_(std::move(settings))
    , receiveMsgQueue_(foundation::DispatchQueue::createSerial("receive.msg.queue"))
{
}

JTConversationEngine::~JTConversationEngine()
{
    // The observers are registered with this object's address and have to be gone before it is.
    // After an earlier stop this call does nothing.
    stop();
}

// Life ----

void JTConversationEngine::start()
{
    // The assert speaks up in debug builds; elsewhere a second start, or a start after stop, is
    // ignored, so observers are not added twice and a stopped engine does not come back.
    assert(!started_ && "an engine starts once");
    if (started_ || stopped_)
        return;
    started_ = true;
    Me user = me();
    if (auto folder = NSUtil::imCacheDir(user.userID, user.corpID))
        NSUtil::createFolderIfMissing(*folder);
    // A provisional value, in place while login begins; the reachability reading further down
    // replaces it.
    networkStatus_ = 2;
    isShowAlert_ = false;
    JTIM_SDK_Manager::installRoomInfoSource();
    JTIM_SDK_Manager::initXmppSDK();
    xmppLogin();

    // The notification centre keeps the handlers, so they hold the engine weakly; a strong pointer
    // would keep it alive until stop() and its destructor could not do the stopping.
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    observe(kCreateSessionWithContacterNtf, [weak](const foundation::Notification& n) {
        auto self = weak.lock();
        auto contact = n.userInfo[kUserInfoKey].objectAs<JTContacter>();
        if (self && contact) {
            // The contact page's hand-over is used now: left behind, it would open this chat
            // again at the next start.
            foundation::UserDefaults::standard()->removeObjectForKey(kPhoneForSendNewsKey);
            // The chat is made in a later turn of the main queue, after the poster has finished.
            // The engine may be stopped in between, so stopped_ is tested when the block runs.
            foundation::DispatchQueue::main()->async([weak, contact] {
                if (auto s = weak.lock(); s && !s->stopped_)
                    s->createSessionWithContacter(contact);
            });
        }
    });
    observe(kCreateSessionWithGroupNtf, [weak](const foundation::Notification& n) {
        auto session = n.userInfo[kUserInfoKey].objectAs<JTSessionInfo>();
        if (!session)
            return;
        foundation::DispatchQueue::main()->async([weak, session] {
            if (auto s = weak.lock(); s && !s->stopped_)
                s->createSessionWithGroup(session);
        });
    });
    observe(foundation::kApplicationWillResignActiveNotification,
        [weak](const foundation::Notification&) {
            if (auto s = weak.lock())
                s->applicationWillResignActive();
        });
    observe(foundation::kApplicationDidBecomeActiveNotification,
        [weak](const foundation::Notification&) {
            if (auto s = weak.lock())
                s->applicationDidBecomeActive();
        });
    observe(kSessionEditNtf, [weak](const foundation::Notification& n) {
        auto session = n.userInfo["sessionEdit"].objectAs<JTSessionInfo>();
        if (auto s = weak.lock(); s && session)
            s->sessionEdited(session);
    });
    observe(kExitGroupSessionNtf, [weak](const foundation::Notification& n) {
        auto session = n.userInfo["exit_session"].objectAs<JTSessionInfo>();
        if (auto s = weak.lock(); s && session)
            s->deleteSessionInfo(session);
    });
    observe(kMeetingEndNtf, [weak](const foundation::Notification&) {
        if (auto s = weak.lock())
            s->teleConferenceVC_.reset();
    });
    // A failed mail login: the list keeps the failure's text. It holds no mail account, so it
    // has none to delete.
    observe(mailntf::kLoadAccountFail, [weak](const foundation::Notification& n) {
        auto s = weak.lock();
        if (!s)
            return;
        foundation::logInfo("conversations", "===>建立邮件会话失败 =====>");
        auto error = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailErrorBox>();
        // Code 5 gives the text about a wrong account or password; any other code, or a
        // notification without an error box, gives the general failure text.
        s->mailLoginFailureText_ = error && error->value.code == 5 ? "账号密码错误" : "登录失败";
    });
    // A new user or corp gets a new engine; this one must never act again.
    for (const char* name :
        { kJTTokenExpiredNotification, kJTSignInAgainNtf, kZIDChangeCorpSuccessNtf }) {
        observe(name, [weak](const foundation::Notification&) {
            // The lock holds the engine for the length of stop(), which removes this very
            // observation. alertAnswered posts the first of these names, so signing out from an
            // alert stops the engine by this way too.
            if (auto s = weak.lock())
                s->stop();
        });
    }

    // The engine has to own the host: with the sender's weak hold alone it would be gone as soon
    // as start() returned.
    forwardHost_ = std::make_shared<JTEngineForwardHost>(weak);
    forwardSender_
        = JTForwardSender::create(forwardHost_, forwardBridge(settings_), receiveMsgQueue_);
    using Handler = void (JTForwardSender::*)(const foundation::Notification&);
    for (auto entry : { std::pair<const char*, Handler> { JTForwardSender::kTextNtf,
                            &JTForwardSender::sendXmppTextWithContacter },
             std::pair<const char*, Handler> {
                 JTForwardSender::kImageNtf, &JTForwardSender::sendXmppImageWithContacter },
             std::pair<const char*, Handler> {
                 JTForwardSender::kAudioNtf, &JTForwardSender::sendXmppAudioWithContacter },
             std::pair<const char*, Handler> {
                 JTForwardSender::kLocationNtf, &JTForwardSender::sendXmppLocationWithContacter },
             std::pair<const char*, Handler> { JTForwardSender::kRichTextNtf,
                 &JTForwardSender::sendXmppRichTextWithContacter } }) {
        std::weak_ptr<JTForwardSender> sender = forwardSender_;
        // Each notification is tied to one member function of the sender. The handler locks the
        // sender, not the engine, and does nothing once the sender is gone.
        const Handler handler = entry.second;
        observe(entry.first, [sender, handler](const foundation::Notification& n) {
            if (auto s = sender.lock())
                ((*s).*handler)(n);
        });
    }

    openPhoneForSendNews();

    // A host from the settings comes first; otherwise it is cut out of the platform's URL, as
    // reachability wants a bare name without port or path. With neither, the name stays empty.
    std::string host = settings_.reachabilityHost;
    if (host.empty()) {
        if (auto set = JTPlatformAPI::getPlatformUrl())
            host = hostOfUrl(set->platformUrl);
    }
    hostReach_ = foundation::Reachability::withHostName(host);
    // Read once by hand, since the observer below hears of changes and not of the state at the
    // start.
    networkStatus_ = static_cast<std::int64_t>(hostReach_->currentReachabilityStatus());
    // Passing hostReach_ as the object limits this to the engine's own monitor; another monitor's
    // changes must not alter networkStatus_. The notifier is started after the observer is in
    // place, so no change falls between the two.
    observe(
        foundation::kReachabilityChangedNotification,
        [weak](const foundation::Notification& n) {
            auto self = weak.lock();
            auto monitor = n.object.objectAs<foundation::Reachability>();
            if (self && monitor)
                self->updateWithReachability(monitor->currentReachabilityStatus());
        },
        foundation::Value(std::static_pointer_cast<foundation::Object>(hostReach_)));
    hostReach_->startNotifier();

    reLoadLocalData();
}

void JTConversationEngine::stop()
{
    // The exchange lets the first call through and turns later ones away. stopped_ is also read on
    // the writer queue, so it is set before anything is taken down.
    if (stopped_.exchange(true))
        return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (auto id : observations_)
        center.removeObservation(id);
    observations_.clear();
    if (hostReach_)
        hostReach_->stopNotifier();
    // Merges already queued store their messages all the same; only the list stops.
    livedTaskSet_.clear();
    teleConferenceVC_.reset();
    if (forwardSender_)
        forwardSender_->stop();
}

void JTConversationEngine::observe(const std::string& name,
    foundation::NotificationCenter::Handler handler, foundation::Value object)
{
    // The ids are kept so that stop() can remove every observation made through here; one added
    // directly at the centre would outlive it.
    observations_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        this, name, std::move(handler), std::move(object)));
}

// Runs tasks one after another in the order they were queued. A task whose turn comes after stop()
// is dropped, so work that must be stored regardless has to go to receiveMsgQueue_ directly.
void JTConversationEngine::write(std::function<void()> task)
{
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    receiveMsgQueue_->async([weak, task = std::move(task)] {
        auto self = weak.lock();
        if (!self || self->stopped_)
            return;
        task();
    });
}

// The change may run three times: on the copy, on the stored row and on a newer listed object, on
// two different queues. It should therefore capture plain values and touch nothing but the session
// it is given. The caller's own object is not changed here; the caller does that.
void JTConversationEngine::saveChange(
    const SessionPtr& session, std::function<void(JTSessionInfo&)> change, bool followListed)
{
    if (!session)
        return;
    // Taken now for a conversation not stored yet; a stored one takes only the change.
    auto copy = JTSessionInfo::createWithSession(*session);
    change(*copy);
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    // Kept just to recognise the caller's object later, so it does not prolong that object's life.
    std::weak_ptr<JTSessionInfo> changed = session;
    write([weak, changed, followListed, copy, change = std::move(change)] {
        auto store = JTIMSessionDataBaseNew::shareInstance();
        if (!store)
            return;
        // Read and written in one transaction: the chat's and the list's column writes come
        // through the same store and must not fall between the read and the write.
        (void)store->performInTransaction([&] {
            auto stored = store->sessionWithID(copy->sessionID);
            // The change goes onto the row as it is stored now, so whatever a merge wrote since
            // the copy was taken, such as a newer unread count, survives. The copy is written when
            // there is no row yet.
            if (stored)
                change(*stored);
            return store->updateSessionTable({ stored ? stored : copy });
        });
        if (!followListed)
            return;
        // A merge that ran before this write listed a fresh object read before the change,
        // and its row is already drawn (the main queue took it first): that one takes it too.
        foundation::DispatchQueue::main()->async([weak, changed, change, id = copy->sessionID] {
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            auto listed = self->isSessionExistWithID(id);
            // The caller has changed its own object already. Applying the change again would, for
            // a closed letter, take two from the unread count in place of one.
            if (!listed || listed == changed.lock())
                return;
            change(*listed);
            self->refreshDataWithSession(listed);
        });
    });
}

// Unlike saveChange, this brings values found while drawing a row, and the copy's other fields may
// be older than the stored ones. For a stored conversation it therefore writes three columns at
// most.
void JTConversationEngine::saveSession(const SessionPtr& session)
{
    if (stopped_ || !session)
        return;
    // What a list row fills in: the name it found and the group picture's times.
    auto copy = JTSessionInfo::createWithSession(*session);
    write([copy] {
        auto store = JTIMSessionDataBaseNew::shareInstance();
        if (!store)
            return;
        (void)store->performInTransaction([&] {
            // A conversation without a row is stored whole, since there are no newer columns to
            // protect.
            if (!store->sessionWithID(copy->sessionID))
                return store->updateSessionTable({ copy });
            JTSessionColumns columns;
            columns.sessionName = copy->sessionName;
            // A negative time means that none is known, and the stored one is kept. Zero is a
            // value and is written.
            if (copy->sessionAvatarImageTimeStamp >= 0)
                columns.sessionAvatarImageTimeStamp = copy->sessionAvatarImageTimeStamp;
            if (copy->sessionAvatarLatestUpdateTime >= 0)
                columns.sessionAvatarLatestUpdateTime = copy->sessionAvatarLatestUpdateTime;
            (void)store->updateSessionColumns(copy->sessionID, columns);
            return true;
        });
    });
}

void JTConversationEngine::setTitle(const std::string& title, bool connecting)
{
    title_ = title;
    if (auto d = delegate())
        d->engineDidChangeTitle(title, connecting);
}

// The list ----

void JTConversationEngine::reLoadLocalData()
{
    chatVC_.reset();
    // The block shares the counter itself and not the engine, so the count comes down again even
    // if the engine is gone by then. Both ends run on the main thread and need no lock.
    ++*loadsInFlight_;
    // The whole table is read and sorted on the writer queue, after the writes queued before
    // it; the main thread only takes the two lists. A merge queued after the read lands on
    // main after the lists do.
    auto store = JTIMSessionDataBaseNew::shareInstance();
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    receiveMsgQueue_->async([weak, store, inFlight = loadsInFlight_] {
        // Filled on the writer queue and handed to main afterwards, so the two threads do not
        // touch the lists at the same time. Without a store both stay empty, and showLoaded keeps
        // what is listed.
        auto lists = std::make_shared<std::pair<Sessions, Sessions>>();
        if (store) {
            store->getSessionArray(
                [&](const Sessions& t, const Sessions& n, const Sessions&, const Sessions&) {
                    lists->first = t;
                    lists->second = n;
                });
        }
        foundation::DispatchQueue::main()->async([weak, lists, inFlight] {
            // Comes before the stopped test, so a load that is thrown away is counted off as well.
            --*inFlight;
            auto self = weak.lock();
            if (self && !self->stopped_)
                self->showLoaded(std::move(lists->first), std::move(lists->second));
        });
    });
}

// Joins the stored lists with what is listed now. For a conversation in both, the freshly read
// object wins: with A and B listed and B and C stored, the result is A, then the stored B and C.
// Pointers taken earlier may therefore no longer be in the lists.
void JTConversationEngine::showLoaded(Sessions top, Sessions normal)
{
    std::map<std::string, SessionPtr> loaded;
    for (const auto* list : { &top, &normal }) {
        for (const auto& s : *list) {
            if (s && !s->sessionID.empty())
                loaded[s->sessionID] = s;
        }
    }
    // Conversations listed on main while the read ran and not stored by then (one just made)
    // stay, newest first, on top of their sections.
    Sessions newTop, newNormal;
    for (const auto* list : { &topSessionArray_, &norSessionArray_ }) {
        for (const auto& s : *list) {
            if (!s || s->sessionID.empty() || loaded.count(s->sessionID))
                continue;
            // Entering it in the map also keeps a second listed object with the same id from being
            // added again.
            loaded[s->sessionID] = s;
            (s->isTop ? newTop : newNormal).push_back(s);
        }
    }
    top.insert(top.begin(), newTop.begin(), newTop.end());
    normal.insert(normal.begin(), newNormal.begin(), newNormal.end());
    topSessionArray_ = std::move(top);
    norSessionArray_ = std::move(normal);
    sessionSet_ = std::move(loaded);
    // The lists and the id map are all replaced by now, so the badge sum and the rows the table
    // asks for come from the same state.
    updateBadgeValue();
    if (auto d = delegate())
        d->engineDidReloadAll();
}

std::int64_t JTConversationEngine::unreadTotal() const
{
    std::int64_t sum = 0;
    for (const auto& s : norSessionArray_) {
        if (s->sessionType != std::int64_t(JTSessionType::Mail))
            sum += s->unReadCount;
    }
    for (const auto& s : topSessionArray_)
        sum += s->unReadCount;
    return sum;
}

// Below 1 the tab gets no text, which clears its badge; 1 to 99 are shown as they are, and from
// 100 on it reads "99+". The icon is passed the full sum, so 250 unread give "99+" and 250.
void JTConversationEngine::updateBadgeValue()
{
    std::int64_t sum = unreadTotal();
    std::optional<std::string> tab;
    if (sum >= 100)
        tab = "99+";
    else if (sum >= 1)
        tab = std::to_string(sum);
    if (auto d = delegate())
        d->engineDidUpdateBadge(tab, sum);
}

// Looks in the id map and not in the two lists, so whoever adds or removes a listed conversation
// must change both. An unknown id gives null.
JTConversationEngine::SessionPtr JTConversationEngine::isSessionExistWithID(
    const std::string& sessionID) const
{
    auto it = sessionSet_.find(sessionID);
    return it == sessionSet_.end() ? nullptr : it->second;
}

JTConversationEngine::SessionPtr JTConversationEngine::isSessionExistWithContacter(
    const JTContacter& contact) const
{
    // The gateway contact's conversation is named after its IM account, as sessionWithContacter
    // makes it; looked up by the contact's IM name it would be made again and stored over.
    if (contact.contacterID == kMessageGatewayContacterID)
        return isSessionExistWithID(kMessageGatewaySessionID);
    // A one-to-one conversation's id joins contact and corp: contact 12 in corp 7 is "12_7". The
    // same contact in another corp is thus another conversation.
    return isSessionExistWithID(contact.contacterID + "_" + me().corpID);
}

JTConversationEngine::SessionPtr JTConversationEngine::isSessionExistWithRoomInfoModel(
    const RoomInfoModel& room) const
{
    // A group's conversation id is the room's jid as it stands, with no corp added.
    return isSessionExistWithID(room.roomJid);
}

// Section 2 holds the unpinned conversations and section 1 the pinned ones, the same numbers
// sessionAt takes. The search is by pointer, so an object that a reload has replaced is not found
// even if its id is still listed.
std::optional<JTListIndexPath> JTConversationEngine::indexOf(const SessionPtr& session) const
{
    auto find = [&](const Sessions& list, int section) -> std::optional<JTListIndexPath> {
        auto it = std::find(list.begin(), list.end(), session);
        if (it == list.end())
            return std::nullopt;
        return JTListIndexPath { section, static_cast<int>(it - list.begin()) };
    };
    if (auto at = find(norSessionArray_, 2))
        return at;
    return find(topSessionArray_, 1);
}

JTConversationEngine::SessionPtr JTConversationEngine::sessionAt(int section, int row) const
{
    const Sessions* list = section == 1 ? &topSessionArray_
        : section == 2                  ? &norSessionArray_
                                        : nullptr;
    // Rows come from the table and may be out of date after a change. A section without
    // conversations or a row out of range gives null, and the callers then do nothing.
    if (!list || row < 0 || row >= static_cast<int>(list->size()))
        return nullptr;
    return (*list)[static_cast<std::size_t>(row)];
}

void JTConversationEngine::openChat(const SessionPtr& session)
{
    // Let go first, so that no old chat is kept when there is no delegate to open a new one. The
    // chat is given a copy, and what it does to that copy does not alter the listed row.
    chatVC_.reset();
    auto copy = JTSessionInfo::createWithSession(*session);
    if (auto d = delegate())
        chatVC_ = d->engineOpenChat(copy);
}

void JTConversationEngine::selectRowAt(int section, int row)
{
    auto session = sessionAt(section, row);
    if (!session)
        return;
    foundation::UserDefaults::standard()->removeObjectForKey(session->sessionID);
    switch (static_cast<JTSessionType>(session->sessionType)) {
    // The system conversation opens the join applications and leaves here, so its unread count is
    // not cleared by the tap. A mail row opens nothing.
    case JTSessionType::System:
        if (auto d = delegate())
            d->engineOpenJoinApplications(session);
        return;
    case JTSessionType::Mail:
        return;
    default:
        break;
    }
    // The chat opens before the count is cleared, so its copy still says how many messages were
    // unread at the tap.
    openChat(session);
    session->unReadCount = 0;
    updateBadgeValue();
    if (auto d = delegate())
        d->engineDidReloadAll();
}

void JTConversationEngine::buttonClicked(int buttonIndex, int section, int row)
{
    auto session = sessionAt(section, row);
    if (!session)
        return;
    auto d = delegate();
    bool mail = session->sessionType == std::int64_t(JTSessionType::Mail);
    // The button numbers depend on the row. A mail row has pinning alone, at 0; other rows have
    // delete at 0, unread at 1 and pin at 2. Testing for the pin button first keeps a mail row's 0
    // from being taken for delete.
    int pinButton = mail ? 0 : 2;
    if (buttonIndex == pinButton) {
        // Taken once, so the listed object and the stored row get the same sort time.
        session->timeStampSort = static_cast<std::int64_t>(foundation::Clock::shared()->now());
        if (session->isTop) {
            // The flag and the list change together: isTop must agree with the section, because
            // showLoaded sorts unsaved rows by the flag. The row goes to the front of its new
            // section.
            session->isTop = false;
            eraseSession(topSessionArray_, session);
            norSessionArray_.insert(norSessionArray_.begin(), session);
        } else {
            session->isTop = true;
            eraseSession(norSessionArray_, session);
            topSessionArray_.insert(topSessionArray_.begin(), session);
        }
        sessionSet_[session->sessionID] = session;
        // The values are captured, not the session, because the change runs later on the writer
        // queue while the main thread may alter the object.
        saveChange(session, [top = session->isTop, sort = session->timeStampSort](auto& s) {
            s.isTop = top;
            s.timeStampSort = sort;
        });
        if (d)
            d->engineDidReloadAll();
        return;
    }
    if (mail)
        return;
    if (buttonIndex == 1) {
        // A switch between read and unread, not a restore: 5 becomes 0, and the next press gives
        // 1.
        session->unReadCount = session->unReadCount != 0 ? 0 : 1;
        updateBadgeValue();
        saveChange(session, [unread = session->unReadCount](auto& s) { s.unReadCount = unread; });
        if (d)
            d->engineDidReloadRow({ section, row });
        return;
    }
    if (buttonIndex != 0)
        return;
    // The row leaves the list and the id map before the delegate is told, so the table deletes a
    // row that its data no longer has. The badge is summed afterwards, without this conversation's
    // unread messages.
    eraseSession(section == 1 ? topSessionArray_ : norSessionArray_, session);
    foundation::UserDefaults::standard()->removeObjectForKey(session->sessionID);
    sessionSet_.erase(session->sessionID);
    if (d) {
        d->engineDidDeleteRow({ section, row });
        d->engineDidReloadAll();
    }
    updateBadgeValue();
    if (session->isInAddressBook == 1 || session->isInAddressBook == 2) {
        // The group stays in the user's group list but leaves the conversation list.
        session->isInAddressBook = 2;
        // A message that lists it again meanwhile shows it again: the listed row is left alone.
        saveChange(
            session, [](auto& s) { s.isInAddressBook = 2; }, false);
    } else {
        // The writer queue works on a copy, as the session may still be in use on the main thread.
        auto copy = JTSessionInfo::createWithSession(*session);
        write([copy] { (void)exitGroup(*copy); });
    }
}

void JTConversationEngine::JMXReadPopupViewClosedWith(const SessionPtr& session)
{
    if (!session)
        return;
    // The pop-up's conversation is the row as it was when the letter came: messages merged
    // since then count in the stored and listed rows, so each loses one of its own count.
    auto lowered
        = [](JTSessionInfo& s) { s.unReadCount = std::max<std::int64_t>(0, s.unReadCount - 1); };
    auto listed = isSessionExistWithID(session->sessionID);
    // The pop-up's own object serves when the conversation is no longer listed.
    const SessionPtr& shown = listed ? listed : session;
    // Saved before the shown object is lowered, because saveChange copies it and lowers the copy
    // itself. With 3 unread, copy, stored row and shown object all end at 2; the other way round,
    // a conversation not stored yet would be written with 1.
    saveChange(shown, lowered);
    lowered(*shown);
    if (listed) {
        if (auto at = indexOf(listed)) {
            // A row that is in neither list has nothing to redraw; its count is saved all the
            // same.
            sessionSet_[listed->sessionID] = listed;
            if (auto d = delegate())
                d->engineDidReloadRow(*at);
        }
    }
    updateBadgeValue();
    JMXNum_ = std::max(0, JMXNum_ - 1);
}

// Alerts ----

void JTConversationEngine::alertAnswered(JTEngineAlert alert, int buttonIndex)
{
    // An alert can stay on screen after the engine has stopped. Its answer must not sign out, or
    // delete the folder of, whoever is signed in by then.
    if (stopped_)
        return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    switch (alert) {
    case JTEngineAlert::KickOff: {
        isShowAlert_ = false;
        // Index 0 is the sign-out button. The post stops this engine through the observer added in
        // start(), so nothing may follow it.
        if (buttonIndex == 0) {
            center.post(kJTTokenExpiredNotification);
            return;
        }
        if (auto d = delegate())
            d->engineShowLoading("正在登录");
        // A missing phone or password becomes an empty text and the login is still tried; its
        // failure leads to the ReloginFailed alert.
        std::string phone
            = foundation::UserDefaults::standard()->stringForKey(kJTSaveLoginPhoneKey).value_or("");
        std::string password = JTCredentialStore::savedLoginPassword().value_or("");
        std::weak_ptr<JTConversationEngine> weak = weak_from_this();
        JTPlatformManager::loginWithUsername(
            phone, password,
            [weak](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                auto self = weak.lock();
                if (!self || self->stopped_)
                    return;
                self->xmppLogin();
                if (auto d = self->delegate())
                    d->engineDismissLoading();
                foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf);
                // The post may have led an observer to stop this engine, so the flag is read again
                // after it.
                if (!self->stopped_)
                    self->xmppLogin();
            },
            [weak](const JTError& error) {
                // The failure goes to the main queue before it touches the delegate, with the
                // error copied into the block. The loading box is put away first, so that the
                // alert does not come up under it.
                foundation::DispatchQueue::main()->async([weak, error] {
                    auto self = weak.lock();
                    if (!self || self->stopped_)
                        return;
                    if (auto d = self->delegate()) {
                        d->engineDismissLoading();
                        d->engineShowAlert(JTEngineAlert::ReloginFailed, error.displayText());
                    }
                });
            });
        return;
    }
    case JTEngineAlert::ContactsMissing:
        return;
    case JTEngineAlert::ReloginFailed:
        // A failed re-login may be a typo or a dropped network: sign out, delete nothing.
        center.post(kJTTokenExpiredNotification);
        return;
    case JTEngineAlert::Removed:
    case JTEngineAlert::Dissolved: {
        // The ids are read before the post at the end, which signs the user out.
        Me user = me();
        auto folder = NSUtil::userDocumentsDir(user.userID, user.corpID);
        // All three must hold before anything is deleted. With ids that fail the test the folder
        // stays, and the sign-out below still happens.
        if (isDigits(user.userID) && isDigits(user.corpID) && folder) {
            // The error_code forms report a failure without throwing, so a folder that cannot be
            // removed is logged and does not stop the sign-out.
            std::error_code ec;
            if (std::filesystem::is_directory(*folder, ec))
                std::filesystem::remove_all(*folder, ec);
            if (ec)
                foundation::logWarning(kTag, "documents folder not removed: " + ec.message());
        } else {
            foundation::logWarning(kTag, "documents folder kept: ids not usable");
        }
        center.post(kJTTokenExpiredNotification);
        return;
    }
    }
}
