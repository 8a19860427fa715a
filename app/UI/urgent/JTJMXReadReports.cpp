/*
 * Sends letter reports to the server and holds, for each signed-in user, the "read" reports still
 * unconfirmed. A "read" is written to the user defaults, then goes to JTPlatformManager, and the
 * success answer takes it out again; another action goes straight out and is not stored. The set
 * of ids in flight bars a second request for a letter while one is open. After startObserving,
 * network changes and logins push the stored reports down the same path.
 */
#include "app/UI/urgent/JTJMXReadReports.h"

#include "app/account/JTAccountNotifications.h"
#include "app/account/JTUserInfoManager.h"
#include "app/service/JTPlatformManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kTag = "urgent";

// Empty when there is no user info manager or no uid; pending, keep and drop all treat that as
// nobody signed in.
std::string currentUser()
{
    auto user = JTUserInfoManager::shareInstance();
    return user ? user->getUID() : std::string();
}

// The whole store, a dictionary from uid to an array of letter ids. A missing or wrongly typed
// value counts as empty, so the next keep replaces it.
foundation::Dictionary allPending()
{
    foundation::Value stored
        = foundation::UserDefaults::standard()->objectForKey(JTJMXReadReports::kDefaultsKey);
    return stored.isDictionary() ? stored.dictionary() : foundation::Dictionary {};
}

}  // namespace

JTJMXReadReports& JTJMXReadReports::shared()
{
    static JTJMXReadReports reports;
    return reports;
}

std::vector<std::string> JTJMXReadReports::pending() const
{
    std::vector<std::string> jids;
    std::string user = currentUser();
    if (user.empty())
        return jids;
    const foundation::Dictionary all = allPending();
    const foundation::Value& list = all[user];
    if (list.isArray())
        for (const auto& v : list.array())
            if (v.isString())
                jids.push_back(v.string());
    return jids;
}

// Appends at the end unless the id is already there, so a repeated failure neither duplicates a
// letter nor moves it: with [A, B] stored, keep(A) leaves [A, B] and keep(C) gives [A, B, C].
void JTJMXReadReports::keep(const std::string& jid)
{
    std::string user = currentUser();
    if (user.empty()) {
        foundation::logWarning(kTag, "letter " + jid + ": nobody signed in keeps its report");
        return;
    }
    auto all = allPending();
    foundation::Array list = all[user].isArray() ? all[user].array() : foundation::Array {};
    if (std::none_of(list.begin(), list.end(),
            [&](const foundation::Value& v) { return v.isString() && v.string() == jid; }))
        list.emplace_back(jid);
    all.set(user, foundation::Value(std::move(list)));
    foundation::UserDefaults::standard()->setObject(
        foundation::Value(std::move(all)), kDefaultsKey);
}

void JTJMXReadReports::drop(const std::string& jid)
{
    std::string user = currentUser();
    auto all = allPending();
    if (user.empty() || !all[user].isArray())
        return;
    foundation::Array list = all[user].array();
    std::erase_if(
        list, [&](const foundation::Value& v) { return v.isString() && v.string() == jid; });
    // Taking out the last id leaves an empty array under the user, which pending reads as no
    // reports.
    all.set(user, foundation::Value(std::move(list)));
    foundation::UserDefaults::standard()->setObject(
        foundation::Value(std::move(all)), kDefaultsKey);
}

void JTJMXReadReports::send(
    const std::string& jid, const std::string& action, std::function<void(bool)> done)
{
    if (action == "read") {
        sendRead(jid, std::move(done));
        return;
    }
    foundation::Dictionary state;
    state.set("action", action);
    JTPlatformManager::readJMXWithJid(
        jid, state,
        [done] {
            if (done)
                done(true);
        },
        [done, jid](const JTError&) {
            foundation::logInfo(kTag, "letter " + jid + ": read_later not reported");
            if (done)
                done(false);
        });
}

void JTJMXReadReports::sendRead(const std::string& jid, std::function<void(bool)> done)
{
    // Kept before it goes: a report lost with the app (killed on the way) is sent again too.
    keep(jid);
    // insert yields false when the id is already in flight. This caller then hears false at once,
    // meaning that its call sent nothing, not that the server refused; the open request still
    // settles the stored report.
    if (!inFlight_.insert(jid).second) {
        if (done)
            done(false);
        return;
    }
    foundation::Dictionary state;
    state.set("action", "read");
    JTPlatformManager::readJMXWithJid(
        jid, state,
        [this, jid, done] {
            // Both the mark and the stored entry go before `done` runs, so a completion that asks
            // pending() no longer finds this letter.
            inFlight_.erase(jid);
            drop(jid);
            if (done)
                done(true);
        },
        [this, jid, done](const JTError&) {
            // Clearing the mark lets a later resend through; the stored entry stays, since nothing
            // but a success drops it.
            inFlight_.erase(jid);
            foundation::logInfo(kTag, "letter " + jid + ": read report kept to send again");
            if (done)
                done(false);
        });
}

void JTJMXReadReports::resendPending()
{
    // pending() returns a copy, so sendRead may rewrite the store during the loop.
    for (const auto& jid : pending())
        sendRead(jid, nullptr);
}

void JTJMXReadReports::startObserving()
{
    if (observing_)
        return;
    observing_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, foundation::kReachabilityChangedNotification,
        [this](const foundation::Notification& n) {
            auto monitor = n.object.objectAs<foundation::Reachability>();
            // A notification without a Reachability object counts as the network being back; only
            // a monitor that reports no connection holds the resend off.
            if (!monitor || monitor->isReachable())
                resendPending();
        });
    center.addObserver(
        this, kZIDLoginSuccessNtf, [this](const foundation::Notification&) { resendPending(); });
}
