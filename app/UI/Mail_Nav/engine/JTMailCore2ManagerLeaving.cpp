// Before the user leaves what the mail cache keeps for him, a sign-out he asked for or an account
// he removes: every kept draft and Sent copy is appended once more, and the caller learns what
// the server still lacks once no append of them runs, to ask the user before it goes. The
// appends are writes like any other: they end, with their notices, also after a tearDown; the
// count is read from the cache files, so it too comes after a tearDown.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/UI/Mail_Nav/engine/internal/MailKeptClaims.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

constexpr const char* kLogTag = "mail";

void count(JTMailCore2Manager::KeptLeft& left, const std::vector<JTMailCore2Database::KeptID>& ids)
{
    for (const auto& [id, kind] : ids)
        ++(kind == JTMailKeptMessage::Kind::Draft ? left.drafts : left.sentCopies);
}

}  // namespace

// What one storeKeptAgain() waits for: the kept messages of its accounts, read through their
// files, until none of them is being appended.
struct JTMailCore2Manager::KeptFlush {
    struct Account {
        std::string databasePath;
        JTMailCore2Database::KeptReader reader;
    };
    std::vector<Account> accounts;
    std::function<void(KeptLeft)> done;
    bool answered = false;

    [[nodiscard]] bool appending() const
    {
        return std::any_of(accounts.begin(), accounts.end(), [](const Account& a) {
            const auto ids = a.reader.ids();
            return std::any_of(ids.begin(), ids.end(),
                [&](const auto& id) { return mailkept::isClaimed(a.databasePath, id.first); });
        });
    }
    [[nodiscard]] KeptLeft left() const
    {
        KeptLeft left;
        for (const Account& a : accounts)
            count(left, a.reader.ids());
        return left;
    }
    // Answers once nothing is appended any more; every kept message's append ends with
    // kKeptMessagesChanged, which asks again.
    static void check(const std::shared_ptr<KeptFlush>& flush)
    {
        if (flush->answered || flush->appending())
            return;
        flush->answered = true;
        foundation::NotificationCenter::defaultCenter().removeObserver(flush.get());
        flush->done(flush->left());
    }
};

JTMailCore2Manager::KeptLeft JTMailCore2Manager::keptLeft(const std::vector<std::string>& userNames)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    KeptLeft left;
    for (const std::string& userName : userNames.empty() ? list_.userNames() : userNames) {
        if (!openCache(userName))
            continue;
        count(left, database(userName)->keptIDs());
    }
    return left;
}

JTMailCore2Manager::SessionsRef JTMailCore2Manager::quietSessions(const std::string& userName)
{
    auto account = list_.account(userName);
    if (!account || needsPassword(userName) || !factory_.isComplete())
        return nullptr;
    auto sessions = std::make_shared<Sessions>();
    sessions->userName = userName;
    sessions->imapSettings = MailServiceSettings::current().imapSettings(*account);
    sessions->imap = factory_.makeImap(sessions->imapSettings);
    if (!sessions->imap)
        return nullptr;
    sessions->imap->setConnectionLogger(logger());
    return sessions;
}

void JTMailCore2Manager::storeKeptAgain(
    std::vector<std::string> userNames, std::function<void(KeptLeft)> done)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    assert(done && "storeKeptAgain answers through its callback");
    if (userNames.empty())
        userNames = list_.userNames();
    auto flush = std::make_shared<KeptFlush>();
    flush->done = std::move(done);
    for (const std::string& userName : userNames) {
        if (tornDown_ || !openCache(userName))
            continue;
        JTMailCore2Database* store = database(userName);
        flush->accounts.push_back({ store->databasePath(), store->keptReader() });
        const auto ids = store->keptIDs();
        if (ids.empty())
            continue;
        SessionsRef s;
        if (auto it = sessions_.find(userName); it != sessions_.end() && it->second->imap)
            s = it->second;
        const bool quiet = !s;
        if (quiet)
            s = quietSessions(userName);
        if (!s) {
            foundation::logInfo(kLogTag, "kept messages of an account without its password stay");
            continue;
        }
        for (const auto& [id, kind] : ids) {
            // One being appended now is waited for all the same.
            if (isKeptInFlight(userName, id))
                continue;
            if (auto kept = store->keptMessage(id))
                (void)startKeptAppend(s, std::move(*kept), true, {});
        }
        if (quiet) {
            // Made for these appends alone: they go once the appends ended.
            s->closing = true;
            if (s->writes > 0)
                closing_.push_back(s);
            else
                closed(s);
        }
    }
    foundation::NotificationCenter::defaultCenter().addObserver(flush.get(),
        mailntf::kKeptMessagesChanged,
        [flush](const foundation::Notification&) { KeptFlush::check(flush); });
    // Never during the call, even with nothing to append.
    queue([flush] { KeptFlush::check(flush); });
}

void JTMailCore2Manager::discardAllKept(const std::vector<std::string>& userNames)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    for (const std::string& userName : userNames.empty() ? list_.userNames() : userNames) {
        if (!openCache(userName))
            continue;
        JTMailCore2Database* store = database(userName);
        bool changed = false;
        for (const auto& [id, kind] : store->keptIDs()) {
            if (isKeptInFlight(userName, id))
                continue;
            store->removeKeptMessage(id);
            changed = true;
        }
        // Marks the server has not answered are left with them.
        store->removeAllFlagChanges();
        if (changed)
            report(mailntf::kKeptMessagesChanged, foundation::Value(userName));
    }
}
