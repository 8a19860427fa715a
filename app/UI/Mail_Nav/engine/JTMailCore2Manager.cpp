// The engine's life cycle and account operations. One engine per signed-in user and corp; the
// pair is captured at creation, so nothing it writes later can land in another pair's folder.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/account/JTAccountNotifications.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kLogTag = "mail";

// Guards the shared slot below. A std::mutex can't be locked twice by one thread, so code that
// holds it must not call tearDown(), releaseShareInstance() or newerEngineHolds(), which take it
// themselves.
std::mutex& instanceLock()
{
    static std::mutex lock;
    return lock;
}

// The slot for the current engine. Take instanceLock() before reading or replacing it. It may be
// empty: before first use, after a release, or when make() failed.
std::shared_ptr<JTMailCore2Manager>& sharedInstance()
{
    static std::shared_ptr<JTMailCore2Manager> instance;
    return instance;
}

// Default-constructed until install() fills it. An engine whose factory is incomplete still opens
// caches, but startCheck() refuses to run.
JTMailClientFactory& installedFactory()
{
    static JTMailClientFactory factory;
    return factory;
}

}  // namespace

void JTMailClientFactory::install(JTMailClientFactory factory)
{
    installedFactory() = std::move(factory);
}

const JTMailClientFactory& JTMailClientFactory::installed()
{
    return installedFactory();
}

// Life cycle -------------------------------------------------------------------------------

JTMailCore2Manager::JTMailCore2Manager(
    std::string userID, std::string corpID, JTMailAccountList list)
    : userID_(std::move(userID))
    , corpID_(std::move(corpID))
    , list_(std::move(list))
    , factory_(JTMailClientFactory::installed())
{
}

// The observers hold weak references, so a notice that arrives during destruction finds no engine.
// Removing them here covers an engine that goes without tearDown().
JTMailCore2Manager::~JTMailCore2Manager()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Null when the account list can't be loaded. Observing starts after the shared_ptr owns the
// engine, because weak_from_this() yields nothing inside the constructor.
std::shared_ptr<JTMailCore2Manager> JTMailCore2Manager::make(std::string userID, std::string corpID)
{
    auto list = JTMailAccountList::load(userID, corpID);
    if (!list)
        return nullptr;
    std::shared_ptr<JTMailCore2Manager> engine(
        new JTMailCore2Manager(std::move(userID), std::move(corpID), std::move(*list)));
    engine->observeNotices();
    return engine;
}

// Returns the engine of whoever is signed in now, replacing one that is torn down or belongs to
// another pair. With user "a", a change from corp "1" to "2" gives a new engine and tears down the
// old one. Without a provider both strings are empty. A null result leaves the slot empty, so the
// next call tries again.
std::shared_ptr<JTMailCore2Manager> JTMailCore2Manager::shareDefaultInstance()
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto provider = JTCurrentUserProvider::current();
    std::string user = provider ? provider->userID() : std::string();
    std::string corp = provider ? provider->corpID() : std::string();
    std::shared_ptr<JTMailCore2Manager> old;
    std::shared_ptr<JTMailCore2Manager> engine;
    {
        std::lock_guard lock(instanceLock());
        auto& instance = sharedInstance();
        if (instance && !instance->tornDown_ && instance->userID_ == user
            && instance->corpID_ == corp)
            return instance;
        // The old engine leaves the slot under the lock but is torn down after it is released,
        // since tearDown() locks again. By then the slot holds the new engine, and tearDown()
        // leaves it there because it clears the slot only of itself.
        old = std::move(instance);
        instance = make(user, corp);
        engine = instance;
    }
    if (old)
        old->tearDown();
    return engine;
}

// Empties the slot first and tears down outside the lock, for the same reason. Callers that still
// hold the engine keep an object that refuses new work.
void JTMailCore2Manager::releaseShareInstance()
{
    std::shared_ptr<JTMailCore2Manager> old;
    {
        std::lock_guard lock(instanceLock());
        old = std::move(sharedInstance());
    }
    if (old)
        old->tearDown();
}

void JTMailCore2Manager::observeNotices()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Weak, so the notification center doesn't keep the engine alive. Each handler locks it for
    // the length of its call, which keeps the engine in place even when the tear-down empties the
    // shared slot.
    std::weak_ptr<JTMailCore2Manager> weak = weak_from_this();
    auto signOut = [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            self->deleteAllAccounts();
    };
    center.addObserver(this, kJTTokenExpiredNotification, signOut);
    center.addObserver(this, mailntf::kKickedOff, signOut);
    // Secrets unreadable: the user signs in again and finds his accounts as they were.
    center.addObserver(this, kJTSignInAgainNtf, [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            self->tearDown();
    });
    center.addObserver(this, kZIDChangeCorpSuccessNtf, [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            self->tearDown();
    });
    observing_ = true;
}

// Ends the engine for good and may be called repeatedly; later calls return at the flag. Reads,
// checks and timers stop now, while writes under way finish first, with their clients and stores
// kept until writeEnded() runs for the last one.
void JTMailCore2Manager::tearDown()
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_)
        return;
    // lock() gives null when no shared_ptr owns the engine any more, where shared_from_this()
    // would throw.
    auto keepAlive = weak_from_this().lock();  // the shared slot may hold the last reference
    tornDown_ = true;
    ++generation_;
    if (observing_)
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
    // Requests still waiting are answered once, with nothing.
    for (auto& [key, fetch] : bodyFetches_) {
        for (Waiter& waiter : fetch.waiters) {
            // Queued, not called here: a callback may turn straight back to the engine, and it
            // should meet a finished tear-down, not maps that are being walked.
            if (waiter.text)
                queue(
                    [cb = std::move(waiter.text)] { cb(std::nullopt, BodyFailure::Unreachable); });
            if (waiter.parser)
                queue([cb = std::move(waiter.parser)] {
                    cb(std::nullopt, BodyFailure::Unreachable);
                });
        }
    }
    bodyFetches_.clear();
    // A check is a read: its clients go at once.
    pendingChecks_.clear();
    for (auto& [userName, watch] : serverWatches_) {
        if (watch.timer) {
            if (auto clock = foundation::Clock::shared())
                (void)clock->cancel(*watch.timer);
        }
    }
    serverWatches_.clear();
    // This object serves as the observer's identity, so the network notice can be dropped apart
    // from those registered under the engine itself.
    if (networkMonitor_) {
        foundation::NotificationCenter::defaultCenter().removeObserver(networkMonitor_.get());
        networkMonitor_.reset();
    }
    // The map is emptied before the first close(), so code reached from there finds no session by
    // name. clear() is needed because a moved-from map has no promised content.
    auto open = std::move(sessions_);
    sessions_.clear();
    for (auto& [userName, sessions] : open)
        close(sessions);
    folders_.clear();
    // The stores of accounts with writes under way stay until those ended.
    std::erase_if(databases_, [this](const auto& entry) { return !isClosing(entry.first); });
    // With writes pending the engine holds a reference to itself, or the last outside owner could
    // destroy it before they report back. writeEnded() breaks this cycle.
    if (!closing_.empty() && keepAlive)
        selfWhileClosing_ = keepAlive;
    // The shared slot lets go of an engine that is no longer usable.
    std::lock_guard lock(instanceLock());
    // During a switch of user or corp the slot already holds the successor, which must stay.
    // keepAlive was declared before the lock and so is released after it; if it is the last
    // reference, the destructor runs with the mutex free.
    if (sharedInstance().get() == this)
        sharedInstance().reset();
}

// Signs out for good: the accounts leave the list and their caches go too, whereas a plain
// tearDown() keeps both.
void JTMailCore2Manager::deleteAllAccounts()
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_)
        return;
    auto self = shared_from_this();  // tearDown() may drop the shared slot
    // Names are gathered first, because removeAll() and tearDown() empty what they come from. The
    // open stores add accounts already off the list, such as one removed while a write was still
    // running.
    std::vector<std::string> names = list_.userNames();
    for (const auto& [userName, store] : databases_)
        names.push_back(userName);
    list_.removeAll();
    tearDown();
    for (const std::string& userName : names) {
        // A cache can't go while a write may still use its store. Such a name is noted, and
        // writeEnded() deletes the cache later.
        if (isClosing(userName))
            deleteWhenClosed_.insert(userName);
        else
            deleteCache(userName);
    }
}

// Closing -----------------------------------------------------------------------------------

void JTMailCore2Manager::close(const SessionsRef& s)
{
    answerAllWithNothing(s->userName);
    flagChanges_.pagesCancelled(s->userName);
    // Set before the writes are looked at, since writeEnded() finishes a set of clients only when
    // this flag is up. Callers take the set out of sessions_ themselves.
    s->closing = true;
    if (s->imap)
        s->imap->cancelReads();
    if (s->smtp)
        s->smtp->cancelReads();
    // closing_ now owns the clients. Only reads were cancelled, so a mail being sent still goes
    // out, and the disconnect waits for the count to reach zero.
    if (s->writes > 0) {
        closing_.push_back(s);
        return;
    }
    closed(s);
}

// Must run once for each write counted in s->writes. With two writes on a closing set, the first
// call takes the count to 1 and returns; the second reaches 0 and disconnects. If the set isn't
// closing, reaching 0 changes nothing more.
void JTMailCore2Manager::writeEnded(const SessionsRef& s)
{
    assert(s->writes > 0 && "a write ended that never started");
    if (--s->writes > 0 || !s->closing)
        return;
    // Removed before isClosing() is asked below, so that the answer speaks of the account's other
    // sets and not of this one.
    std::erase(closing_, s);
    closed(s);
    const std::string& userName = s->userName;
    // One account can have several sets of clients, for instance after its settings changed during
    // a write. While another is closing or open, the store is still needed, and a noted deletion
    // stays noted.
    if (isClosing(userName) || sessions_.contains(userName))
        return;
    // The account's last write ended: now its cache may go.
    if (deleteWhenClosed_.erase(userName))
        deleteCache(userName);
    else if (tornDown_)
        databases_.erase(userName);
    // Releasing the self-reference here could destroy the engine inside its own method. The empty
    // task carries it to a later turn of the main queue and drops it there.
    if (tornDown_ && closing_.empty() && selfWhileClosing_)
        queue([last = std::move(selfWhileClosing_)] {});
}

// Disconnects before dropping the clients. Others may still hold the Sessions object, so they have
// to expect null clients in it from here on.
void JTMailCore2Manager::closed(const SessionsRef& s)
{
    if (s->imap)
        s->imap->disconnect();
    if (s->smtp)
        s->smtp->disconnect();
    s->imap.reset();
    s->smtp.reset();
    foundation::logInfo(kLogTag, s->userName + " 会话关闭");
}

// Goes by name, so one set with unfinished writes is enough to hold back the whole account.
bool JTMailCore2Manager::isClosing(const std::string& userName) const
{
    return std::any_of(closing_.begin(), closing_.end(),
        [&](const SessionsRef& s) { return s->userName == userName; });
}

// True when the shared slot holds a different engine for the same user and corp with this
// account's store open. Takes instanceLock(), so it can't be called with that held.
bool JTMailCore2Manager::newerEngineHolds(const std::string& userName) const
{
    std::lock_guard lock(instanceLock());
    const auto& current = sharedInstance();
    return current && current.get() != this && current->userID_ == userID_
        && current->corpID_ == corpID_ && current->databases_.contains(userName);
}

void JTMailCore2Manager::deleteCache(const std::string& userName)
{
    // What the server lacks stays for the account's next check, unless the user chose to leave
    // it (discardAllKept) first: a question before the removal discards what it counted, and a
    // Sent copy kept after it (its mail still going out while the account went) was never
    // asked about. Signed in again meanwhile, the same pair's new engine may have opened the
    // same folder: then this engine only lets go of its store.
    const bool heldByNewer = newerEngineHolds(userName);
    // An open store does its own clearing and is then closed by the erase. Without one, the store
    // is opened just for this, and if that fails the account's folder is deleted instead.
    if (auto it = databases_.find(userName); it != databases_.end()) {
        if (it->second && !heldByNewer)
            it->second->deleteAllButKept();
        databases_.erase(it);
        return;
    }
    if (heldByNewer)
        return;
    // Opened only to see whether it keeps anything.
    if (auto store = JTMailCore2Database::open(list_.directory(), userName))
        store->deleteAllButKept();
    else
        (void)JTMailCore2Database::deleteAccountFolder(list_.directory(), userName);
}

void JTMailCore2Manager::report(
    std::string name, foundation::Value object, foundation::Dictionary userInfo)
{
    // Captures nothing of the engine, so the notice still goes out if the engine is destroyed
    // before the main queue gets to it. Use post() for notices that belong to a live engine.
    queue([name = std::move(name), object = std::move(object), userInfo = std::move(userInfo)] {
        foundation::NotificationCenter::defaultCenter().post(name, object, userInfo);
    });
}

// Helpers ----------------------------------------------------------------------------------

void JTMailCore2Manager::queue(std::function<void()> task)
{
    // Runs later even when called on the main thread, so observers and callbacks see the engine
    // after the current method has finished its changes.
    foundation::DispatchQueue::main()->async(std::move(task));
}

void JTMailCore2Manager::post(
    std::string name, foundation::Value object, foundation::Dictionary userInfo)
{
    // The task ignores the engine it is handed; guarded() is there to tie the notice to one.
    queue(guarded([name = std::move(name), object = std::move(object),
                      userInfo = std::move(userInfo)](JTMailCore2Manager&) {
        foundation::NotificationCenter::defaultCenter().post(name, object, userInfo);
    }));
}

// Null without a session for the name. The session owns the client and drops it in closed(), so
// look it up again after each asynchronous step instead of keeping the pointer.
JTMailImapClient* JTMailCore2Manager::imap(const std::string& userName) const
{
    auto it = sessions_.find(userName);
    return it == sessions_.end() ? nullptr : it->second->imap.get();
}

// Null when the store isn't open. The pointer dies with the entry, which checkFinished() and
// deleteCache() erase.
JTMailCore2Database* JTMailCore2Manager::database(const std::string& userName) const
{
    auto it = databases_.find(userName);
    return it == databases_.end() ? nullptr : it->second.get();
}

JTMailCore2Database* JTMailCore2Manager::databaseForTesting(const std::string& userName) const
{
    return database(userName);
}

// The returned function captures nothing and may outlive the engine.
mail::ConnectionLogger JTMailCore2Manager::logger() const
{
    // The layer never hands over credential lines; the private kind is dropped all the same.
    return [](mail::ConnectionLogType type, const std::string& line) {
        if (type == mail::ConnectionLogType::SentPrivate)
            return;
        foundation::logDebug(kLogTag, line);
    };
}

// Turns true once a check has succeeded and its clients were taken over; a check still running
// doesn't count.
bool JTMailCore2Manager::hasSession(const std::string& userName) const
{
    return imap(userName) != nullptr;
}

// Checks are kept by number, not by name, because one account may have several at once, so this
// searches them all.
bool JTMailCore2Manager::isChecking(const std::string& userName) const
{
    return std::any_of(pendingChecks_.begin(), pendingChecks_.end(),
        [&](const auto& entry) { return entry.second.account->userName == userName; });
}

// Accounts ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<JTMailAccount>> JTMailCore2Manager::getMailAccountArray() const
{
    return list_.accounts();
}

std::vector<std::string> JTMailCore2Manager::getUserNameArray() const
{
    return list_.userNames();
}

namespace {

// A missing password is not a wrong one: it is asked for, never sent empty.
bool hasCredentials(const JTMailAccount& account)
{
    // Either one will do: an account with an empty password passes if it has a non-empty OAuth2
    // token.
    return !account.password.empty()
        || (account.imapOauth2Token && !account.imapOauth2Token->empty());
}

}  // namespace

// False means that nothing was started and no notice follows. True means the outcome comes later
// as a success or failure notification. The account is copied, so the caller may go on editing its
// own, and it enters the list only if the check succeeds.
bool JTMailCore2Manager::loginAccount(const JTMailAccount& account)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_ || account.userName.empty() || !hasCredentials(account))
        return false;
    return startCheck(account.copy(), false);
}

// Opens an account already in the list. Its cache is opened before the server answers, so stored
// mail can be read offline. Success also closes the sessions of the other accounts, which
// loginAccount() leaves open.
bool JTMailCore2Manager::creatSession(const std::string& userName)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_)
        return false;
    auto account = list_.account(userName);
    if (!account || !hasCredentials(*account)) {
        if (account)
            foundation::logInfo(kLogTag, "no password in the keychain for a stored mail account");
        return false;
    }
    (void)openCache(userName);
    return startCheck(std::move(account), true);
}

// Needs no server and no password, only an account in the list. A store that is already open
// counts as success.
bool JTMailCore2Manager::openCache(const std::string& userName)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_ || !list_.account(userName))
        return false;
    if (databases_.contains(userName))
        return true;
    auto store = JTMailCore2Database::open(list_.directory(), userName);
    if (!store)
        return false;
    databases_[userName] = std::move(store);
    return true;
}

// False for an unknown account too, so it can't serve as a test for whether the account exists.
bool JTMailCore2Manager::needsPassword(const std::string& userName) const
{
    auto account = list_.account(userName);
    return account && !hasCredentials(*account);
}

bool JTMailCore2Manager::startCheck(
    std::shared_ptr<JTMailAccount> account, bool opensStored, bool quiet)
{
    // Every false return here comes before the check is registered, so no callback follows and the
    // caller must deal with it.
    if (!factory_.isComplete()) {
        foundation::logError(kLogTag, "no mail clients installed");
        return false;
    }
    const auto& settings = MailServiceSettings::current();
    auto sessions = std::make_shared<Sessions>();
    sessions->userName = account->userName;
    sessions->imapSettings = settings.imapSettings(*account);
    sessions->smtpSettings = settings.smtpSettings(*account);
    sessions->imap = factory_.makeImap(sessions->imapSettings);
    sessions->smtp = factory_.makeSmtp(sessions->smtpSettings);
    if (!sessions->imap || !sessions->smtp)
        return false;
    sessions->imap->setConnectionLogger(logger());
    sessions->smtp->setConnectionLogger(logger());
    PendingCheck check;
    check.account = std::move(account);
    check.sessions = sessions;
    check.opensStored = opensStored;
    check.quiet = quiet;
    // The number ties the answer to its check. The entry must be in the map before checkAccount()
    // is called, since checkFinished() ignores numbers it doesn't find there.
    const std::uint64_t id = nextCheckID_++;
    pendingChecks_.emplace(id, std::move(check));
    foundation::logInfo(kLogTag, "checking account");
    // Only the IMAP side is tested. The SMTP client is made alongside it so that both can be taken
    // over together on success.
    sessions->imap->checkAccount(
        guarded([id](JTMailCore2Manager& self, foundation::Result<void> result) {
            self.checkFinished(id, result);
        }));
    return true;
}

void JTMailCore2Manager::checkFinished(std::uint64_t id, const foundation::Result<void>& result)
{
    // tearDown() empties this map, so an answer that comes after it ends here.
    auto it = pendingChecks_.find(id);
    if (it == pendingChecks_.end())
        return;
    PendingCheck check = std::move(it->second);
    // Erased before anything else: scheduleServerCheck() below does nothing while isChecking()
    // still finds the account.
    pendingChecks_.erase(it);
    const std::string userName = check.account->userName;
    foundation::logInfo(kLogTag, "finished checking account.");
    if (!result.ok()) {
        // The stored record stays whatever the reason: an offline start must not lose it.
        foundation::logInfo(kLogTag, "error loading account: " + result.error().message);
        if (!check.quiet)
            post(mailntf::kLoadAccountFail, foundation::Value(userName),
                { { mailntf::kUserInfoKey, boxed(result.error()) } });
        resumeBodies(userName);
        // Only quiet checks, those the watch itself started, use up its tries. A failure the user
        // caused still leads to another wait, but isn't counted.
        if (auto watch = serverWatches_.find(userName); watch != serverWatches_.end()) {
            if (check.quiet)
                ++watch->second.failedChecks;
            scheduleServerCheck(userName);
        }
        return;
    }
    if (auto watch = serverWatches_.find(userName); watch != serverWatches_.end()) {
        // The server answers: the next wait starts short again.
        watch->second.delay = kServerWatchFirstDelay;
        watch->second.failedChecks = 0;
    }
    // Opening a stored account makes it the one with a connection. The others are closed, though
    // their stores stay in databases_; erase() returns the next entry, which keeps the loop valid.
    if (check.opensStored) {
        for (auto s = sessions_.begin(); s != sessions_.end();) {
            if (s->first == userName) {
                ++s;
                continue;
            }
            close(s->second);
            s = sessions_.erase(s);
        }
    }
    check.account->isCurrentAccout = true;
    (void)list_.store(*check.account, true);
    deleteWhenClosed_.erase(userName);  // stored again: its cache stays
    auto current = sessions_.find(userName);
    // Both halves must match. If only the SMTP settings changed, the running IMAP client is
    // replaced as well, because the pair lives and closes as one set.
    const bool keeps = current != sessions_.end()
        && current->second->imapSettings == check.sessions->imapSettings
        && current->second->smtpSettings == check.sessions->smtpSettings;
    if (!keeps) {
        // The account's clients under other settings close; their writes still end.
        if (current != sessions_.end()) {
            close(current->second);
            sessions_.erase(current);
        }
        sessions_[userName] = check.sessions;
        databases_.erase(userName);  // the old store closes before the new one opens the file
    }
    // Opened again with the same settings, the account keeps its clients (and what they are
    // doing); the clients that only checked go.
    if (!databases_.contains(userName)) {
        if (auto store = JTMailCore2Database::open(list_.directory(), userName))
            databases_[userName] = std::move(store);
    }
    // A connection again: Sent copies the server did not take before go once more, and the
    // flag changes made without one.
    appendKeptCopies(sessions_[userName]);
    // By now the entry exists on either path, kept or just replaced, so operator[] doesn't insert
    // an empty one.
    sendKeptFlagChanges(sessions_[userName]);
    // Called after failure as well as success, so body requests held back during the check are
    // taken up again either way.
    resumeBodies(userName);
    auto record = check.account->copy();
    post(mailntf::kLoadAccountSuccess, foundation::Value(userName),
        { { mailntf::kUserInfoKey,
              foundation::Value(std::static_pointer_cast<foundation::Object>(
                  std::shared_ptr<JTMailAccount>(record))) },
            { mailntf::kOpensStoredKey, foundation::Value(check.opensStored) } });
}

// Watching a server --------------------------------------------------------------------------

std::shared_ptr<void> JTMailCore2Manager::watchServer(const std::string& userName)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_ || !list_.account(userName))
        return nullptr;
    // Watchers of one account share this entry and its timer. A new watcher restores the full
    // number of tries but leaves the delay as far as it had grown.
    ServerWatch& watch = serverWatches_[userName];
    ++watch.watchers;
    watch.failedChecks = 0;
    if (!networkMonitor_) {
        // The network coming back is a reason to look at once. Observed only while someone
        // waits; the monitor is the app's own and polls nothing for the engine.
        networkMonitor_ = std::make_shared<foundation::Object>();
        std::weak_ptr<JTMailCore2Manager> weak = weak_from_this();
        foundation::NotificationCenter::defaultCenter().addObserver(networkMonitor_.get(),
            foundation::kReachabilityChangedNotification, [weak](const foundation::Notification&) {
                if (auto self = weak.lock())
                    self->networkChanged();
            });
    }
    // The first look comes after the current delay, not at once.
    scheduleServerCheck(userName);
    std::weak_ptr<JTMailCore2Manager> weak = weak_from_this();
    // Releasing the last copy of this token ends the watch. The char exists so that the pointer
    // isn't null, which stands for refusal. A token may outlive the engine, as it holds only a
    // weak reference.
    return std::shared_ptr<void>(new char(0), [weak, userName](void* token) {
        delete static_cast<char*>(token);
        if (auto self = weak.lock())
            self->serverWatchEnded(userName);
    });
}

// Also false while a check is running or once the tries are used up, so false doesn't mean that
// nobody is watching.
bool JTMailCore2Manager::isServerWatchScheduled(const std::string& userName) const
{
    auto it = serverWatches_.find(userName);
    return it != serverWatches_.end() && it->second.timer.has_value();
}

void JTMailCore2Manager::scheduleServerCheck(const std::string& userName)
{
    auto it = serverWatches_.find(userName);
    if (tornDown_ || it == serverWatches_.end() || it->second.watchers == 0)
        return;
    ServerWatch& watch = it->second;
    // Keeps to one timer or one check per account, so this may be called whenever a new wait might
    // be due. After kServerWatchChecks failures the watch rests until a network change, a new
    // watcher or a successful check resets the count.
    if (watch.timer || isChecking(userName) || watch.failedChecks >= kServerWatchChecks)
        return;
    auto clock = foundation::Clock::shared();
    if (!clock)
        return;
    // Takes the present delay, then doubles it for next time up to the cap. Were the first delay 5
    // and the cap 60, the waits would run 5, 10, 20, 40, 60, 60.
    const double delay = watch.delay;
    watch.delay = std::min(watch.delay * 2, kServerWatchMaxDelay);
    watch.timer = clock->after(
        delay, guarded([userName](JTMailCore2Manager& self) { self.serverCheckDue(userName); }));
}

void JTMailCore2Manager::serverCheckDue(const std::string& userName)
{
    auto it = serverWatches_.find(userName);
    if (it == serverWatches_.end())
        return;
    // The timer has fired, or networkChanged() cancelled it. Left set, it would make
    // scheduleServerCheck() believe a wait is still running.
    it->second.timer.reset();
    // A check already under way schedules the next wait itself when it fails.
    if (it->second.watchers == 0 || isChecking(userName))
        return;
    auto account = list_.account(userName);
    if (!account || !hasCredentials(*account))
        return;
    (void)openCache(userName);
    foundation::logInfo(kLogTag, "the server of a watched mail account is checked again");
    // If the check started, checkFinished() arranges the next wait. If it didn't, no answer will
    // come, so the wait is set here.
    if (!startCheck(std::move(account), true, true))
        scheduleServerCheck(userName);
}

// Runs when a token is released. With two watchers the first release leaves 1 and the timer goes
// on; the second cancels it. After tearDown() there is no entry and nothing to do.
void JTMailCore2Manager::serverWatchEnded(const std::string& userName)
{
    auto it = serverWatches_.find(userName);
    if (it == serverWatches_.end() || --it->second.watchers > 0)
        return;
    if (it->second.timer) {
        if (auto clock = foundation::Clock::shared())
            (void)clock->cancel(*it->second.timer);
    }
    serverWatches_.erase(it);
    // The network is observed only as long as some account is watched; the next watchServer() sets
    // the observer up again.
    if (serverWatches_.empty() && networkMonitor_) {
        foundation::NotificationCenter::defaultCenter().removeObserver(networkMonitor_.get());
        networkMonitor_.reset();
    }
}

// The notice also comes when the connection is lost, hence the test. Once reachable, each watched
// account gets its tries and short delay back, even one that had given up.
void JTMailCore2Manager::networkChanged()
{
    auto reachability = foundation::Reachability::forInternetConnection();
    if (!reachability || !reachability->isReachable())
        return;
    // Names are collected first, so that nothing a check sets off can disturb the loop over
    // serverWatches_. serverCheckDue() looks each one up again and skips any that has gone.
    std::vector<std::string> waiting;
    for (auto& [userName, watch] : serverWatches_) {
        if (watch.watchers == 0)
            continue;
        watch.failedChecks = 0;
        watch.delay = kServerWatchFirstDelay;
        if (watch.timer) {
            if (auto clock = foundation::Clock::shared())
                (void)clock->cancel(*watch.timer);
            watch.timer.reset();
        }
        waiting.push_back(userName);
    }
    for (const std::string& userName : waiting)
        serverCheckDue(userName);
}

// Closing comes before the cache is touched: it moves clients with unfinished writes into
// closing_, and that decides whether the cache goes now or in writeEnded(). Accounts with no open
// session lose their list entry and cache all the same.
void JTMailCore2Manager::deleteUserAccount(const std::string& userName)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_)
        return;
    if (auto it = sessions_.find(userName); it != sessions_.end()) {
        close(it->second);
        sessions_.erase(it);
    }
    (void)list_.remove(userName);
    if (isClosing(userName))
        deleteWhenClosed_.insert(userName);
    else
        deleteCache(userName);
}
