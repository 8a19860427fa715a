// The corp contacts sync and the department queries. A download is parsed in full before the
// store is touched; the store's rows are then replaced in one exclusive transaction, and the
// time stamp moves on only after that transaction committed, so a damaged answer or a failed
// write leaves the next download asking again from the old stamp. The store is opened when the
// download's answer arrives, for the user and corp taken when it started: it keeps them, so a
// corp switch meanwhile never writes into the new corp's book.
//
// One download per user and corp is on its way at a time. Calls made while it runs wait for
// it, then share one more download that asks from the stamp it left: two answers in flight
// together could be written in the other order than they were computed, and an older answer
// written last would take the rows and the stamp back. A download stores its stamp only over
// the one it asked from, set no time since, so a stamp cleared meanwhile (a notice that asks for
// the whole book, also while a whole download runs) stays cleared for the next.
//
// A whole download is 50,000 people in a large corp: its answer is inflated, parsed, mapped and
// written on one serial sync queue, never on main, and the stamp is saved there after the commit
// (a flushed file write). The main queue gets only the outcome: the callers' blocks and the own
// signature. The rows and the stamp go only to the user and corp the store was opened for,
// whatever the signed-in corp is by then, and after a switch the stamp is not moved at all;
// the own signature moves on main only while that corp is still the signed-in one.
#include "app/service/JTPlatformManager.h"

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/internal/ContactsSyncTestApi.h"
#include "app/service/internal/ServiceCalls.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using jtservice::args;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendDroppingAnswer;

namespace {

void failLater(JTFailureBlock failure, std::string reason, std::string message)
{
    foundation::logWarning("service", message);
    foundation::DispatchQueue::main()->async(
        [failure = std::move(failure), reason = std::move(reason), message = std::move(message)] {
            JTError error = JTError::local(message);
            error.reason = reason;
            if (failure)
                failure(error);
        });
}

JTError localError(const char* reason, const char* message)
{
    foundation::logWarning("service", message);
    JTError error = JTError::local(message);
    error.reason = reason;
    return error;
}

// One parsed corp contacts answer, ready to be written.
struct ContactsAnswer {
    JTContactsDatabase::Contacts changed;
    JTContactsDatabase::Contacts deleted;
    JTContactsDatabase::Departments departments;
    std::optional<std::string> ownSignature;
};

ContactsAnswer readContacts(const foundation::Dictionary& body, std::int64_t corp,
    std::int64_t ownCode, const std::string& ownID)
{
    ContactsAnswer out;
    const foundation::Array& users = body["users"].array();
    out.changed.reserve(users.size());
    for (const foundation::Value& user : users) {
        auto contact = JTDataObject::createWithNetDic<JTContacter>(user.dictionary());
        contact->corpID = corp;
        contact->signature = user["signature"].string();
        const foundation::Value& depts = user["user_dept_info"];
        contact->visible
            = depts.count() == 0 || depts[0]["visible_by_code"].longLongValue() >= ownCode;
        if (!ownID.empty() && contact->contacterID == ownID)
            out.ownSignature = contact->signature;
        if (user["action_type"].longLongValue() == 2)
            out.deleted.push_back(std::move(contact));
        else
            out.changed.push_back(std::move(contact));
    }
    for (const foundation::Value& dept : body["depts"].array())
        out.departments.push_back(JTDataObject::createWithNetDic<JTDepartment>(dept.dictionary()));
    return out;
}

bool writeContacts(JTContactsDatabase& store, const ContactsAnswer& answer, bool whole)
{
    const std::string& corp = store.corpID();
    return store.runInTransaction([&] {
        if (whole
            && !(store.deleteDeptsWithCorpID(corp) && store.deleteBelongTableDataWithCorpID(corp)
                && store.deleteContactTableDataWithCorpID(corp)))
            return false;
        // The department table holds exactly the departments of the last answer.
        return store.deleteContacts(answer.deleted) && store.deleteDeptsWithCorpID(corp)
            && store.insertLocalDeptData(answer.departments)
            && store.updateLocalContactData(answer.changed);
    });
}

// True while the signed-in user and corp are still `user` and `corp`. Any thread: both holders
// are thread-safe.
bool isStillCurrent(const std::string& user, const std::string& corp)
{
    return JTUserInfoManager::shareInstance()->getUID() == user
        && JTProfile::shareInstance()->getCorpID().value_or("") == corp;
}

bool isStillCurrent(const JTContactsDatabase& store)
{
    return isStillCurrent(store.userID(), store.corpID());
}

// Serial: one queue reads and writes every answer, whichever user and corp it is for.
std::shared_ptr<foundation::DispatchQueue> syncQueue()
{
    static const auto queue = foundation::DispatchQueue::createSerial("orbalt.contacts.sync");
    return queue;
}

std::mutex gHookMutex;
std::function<void()> gBeforeWrite;

void runBeforeWriteHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gBeforeWrite;
    }
    if (hook)
        hook();
}

// What one download hands back to the main queue.
struct SyncOutcome {
    std::optional<JTError> error;
    std::optional<std::string> ownSignature;
};

// Runs of the sync ---------------------------------------------------------------------------

// The store's user and corp, and the corp the request names.
struct SyncKey {
    std::string user;
    std::string corp;
    std::string requestCorp;
    auto operator<=>(const SyncKey&) const = default;
};

// One caller's blocks: exactly one of them runs, once.
struct SyncCaller {
    JTVoidBlock success;
    JTFailureBlock failure;
};

// The download of one key on its way, and the calls that came while it was.
struct SyncRun {
    std::vector<SyncCaller> serving;
    std::vector<SyncCaller> waiting;
};

// Main queue only. A key is present from its download's start until its last caller heard.
std::map<SyncKey, SyncRun>& syncRuns()
{
    static std::map<SyncKey, SyncRun> runs;
    return runs;
}

// Without a stamp, or after the own visibility code changed (only a whole download tells who
// is visible now), the whole book is asked for.
bool wantsWholeBook(const std::optional<std::string>& stamp)
{
    return foundation::UserDefaults::standard()->boolForKey(kJTUserVisibleChangeKey) || !stamp
        || stamp->empty() || *stamp == "0";
}

void startDownload(const SyncKey& key, bool waited);

// Main queue: the download of `key` ended. The calls that waited for it get the next download
// before this one's callers hear, so that a caller who asks again joins a download that starts
// after the answer he was told of.
void finishDownload(
    const SyncKey& key, const std::shared_ptr<JTContactsDatabase>& store, SyncOutcome outcome)
{
    auto it = syncRuns().find(key);
    assert(it != syncRuns().end() && "a download ends once");
    std::vector<SyncCaller> served = std::move(it->second.serving);
    if (it->second.waiting.empty()) {
        syncRuns().erase(it);
    } else {
        it->second.serving = std::move(it->second.waiting);
        it->second.waiting.clear();
        startDownload(key, true);
    }
    if (!outcome.error) {
        // The own row's signature reaches the held record after the commit, so its own
        // mirror write never waits on the sync's transaction; after a switch it is not ours.
        auto users = JTUserInfoManager::shareInstance();
        if (outcome.ownSignature && store && isStillCurrent(*store)
            && users->getSig() != *outcome.ownSignature)
            users->setSig(*outcome.ownSignature);
    }
    for (SyncCaller& caller : served) {
        if (outcome.error) {
            if (caller.failure)
                caller.failure(*outcome.error);
        } else if (caller.success) {
            caller.success();
        }
    }
}

// Stamps are decimal milliseconds. Anything else (words, a sign, more than 64 bits hold) would
// be refused when sent back, and so would every later download that sent it.
bool isServerStamp(const std::string& text)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && text.front() >= '0' && text.front() <= '9' && ec == std::errc()
        && stop == end;
}

// Sync queue, after the commit (or for a 304): the answer's "Last-Modified" becomes the stamp of
// the store's user and corp while they are still the signed-in ones, and while their stamp is
// still as `askedFrom` read it when the download was sent.
void storeStamp(const JTContactsDatabase& store, const JTProfile::ContactsStampRead& askedFrom,
    const std::optional<std::string>& stamp)
{
    if (!stamp || !isStillCurrent(store))
        return;
    if (!isServerStamp(*stamp)) {
        foundation::logWarning("service", "contacts sync: the answer's Last-Modified is no stamp");
        return;
    }
    (void)JTProfile::shareInstance()->replaceContactsTimeStampOf(
        store.userID(), store.corpID(), askedFrom, stamp);
}

// Any queue: hands the outcome to main, where the download's callers hear of it once.
void report(const SyncKey& key, std::shared_ptr<JTContactsDatabase> store, SyncOutcome outcome)
{
    foundation::DispatchQueue::main()->async(
        [key, store = std::move(store), outcome = std::move(outcome)]() mutable {
            finishDownload(key, store, std::move(outcome));
        });
}

// Sync queue: parses, maps and writes one answer, then reports.
void readAndWrite(const JTEndpointAnswer& answer, const SyncKey& key,
    const std::shared_ptr<JTContactsDatabase>& store, bool whole,
    const JTProfile::ContactsStampRead& askedFrom)
{
    auto reply = [&](SyncOutcome outcome) { report(key, store, std::move(outcome)); };
    if (answer.operation.statusCode() == 304) {
        // A whole download sent no stamp: "not modified" answers nothing it asked, and its
        // stamp would stand for a book never received.
        if (whole) {
            reply({ localError("invalid_answer", "contacts sync: 304 to a whole download"), {} });
            return;
        }
        storeStamp(*store, askedFrom, answer.lastModified);
        reply({});
        return;
    }
    foundation::Value body = parseAnswer(answer);
    if (!body.isDictionary()) {
        reply({ localError("invalid_answer", "contacts sync: the answer is damaged"), {} });
        return;
    }
    auto own = JTUserInfoManager::shareInstance()->getUserInfo();
    // The store's corp is a positive number by construction.
    ContactsAnswer parsed
        = readContacts(body.dictionary(), jtservice::parseId(store->corpID()).value_or(0),
            own ? own->visbleCode : 0, own ? own->userID : std::string());
    runBeforeWriteHook();
    // The rows go to the store opened for the download's corp, never to the signed-in one: a
    // switch since the download started writes nothing into the new corp's book.
    if (!writeContacts(*store, parsed, whole)) {
        reply({ localError("store_failed", "contacts sync: the store refused"), {} });
        return;
    }
    storeStamp(*store, askedFrom, answer.lastModified);
    reply({ std::nullopt, std::move(parsed.ownSignature) });
}

// Main queue: sends the download of `key`, whose callers wait in its run; `waited` when they
// waited for an earlier one.
void startDownload(const SyncKey& key, bool waited)
{
    // Calls that waited go only while their user and corp are still signed in: the stamp read
    // here and the token the request carries are the signed-in ones.
    if (waited && !isStillCurrent(key.user, key.corp)) {
        report(key, nullptr,
            { localError("no_store", "contacts sync: the user or corp changed before it began"),
                {} });
        return;
    }
    const JTProfile::ContactsStampRead asked
        = JTProfile::shareInstance()->readContactsTimeStampOf(key.user, key.corp);
    const std::optional<std::string>& stamp = asked.stamp;
    const bool whole = wantsWholeBook(stamp);

    JTEndpointArgs arguments
        = args({ { "corp", key.requestCorp }, { "fast", whole ? "true" : "false" } });
    if (whole) {
        arguments.headers = { { "Content-Type", "application/octet-stream" },
            { "Accept-Encoding", "gzip" }, { "Content-Encoding", "gzip" } };
    } else {
        arguments.headers = { { "If-Modified-Since", *stamp } };
    }
    // The answer is read on the sync queue; the failure of the request itself reaches main.
    arguments.successQueue = syncQueue();
    send(
        "getCorpContactsFastMode", std::move(arguments),
        [key, whole, asked](const JTEndpointAnswer& answer) {
            // Opened here, not on main: the first use of a file in a process prepares its
            // tables.
            std::shared_ptr<JTContactsDatabase> store
                = JTContactsDatabase::create(key.user, key.corp);
            if (!store) {
                report(key, nullptr,
                    { localError("no_store", "contacts sync: the store did not open"), {} });
                return;
            }
            readAndWrite(answer, key, store, whole, asked);
        },
        [key](const JTError& error) {
            finishDownload(key, nullptr, { error, {} });
        });
}

}  // namespace

std::shared_ptr<foundation::DispatchQueue> jtservice::ContactsSyncTestApi::queue()
{
    return syncQueue();
}

void jtservice::ContactsSyncTestApi::setBeforeWrite(std::function<void()> hook)
{
    std::lock_guard lock(gHookMutex);
    gBeforeWrite = std::move(hook);
}

// Corp contacts ----------------------------------------------------------------------------

void JTPlatformManager::getCorpContactsOnlineWithCorpID(
    const std::string& corpID, JTVoidBlock success, JTFailureBlock failure)
{
    // The user and corp are taken now; their store is opened on the sync queue.
    auto provider = JTCurrentUserProvider::current();
    std::string user = provider ? provider->userID() : std::string();
    std::string corp = provider ? provider->corpID() : std::string();
    if (user.empty() || corp.empty()) {
        failLater(std::move(failure), "no_store", "contacts sync: nobody signed in to a corp");
        return;
    }
    SyncKey key { std::move(user), std::move(corp), corpID };
    auto [it, fresh] = syncRuns().try_emplace(key);
    SyncRun& run = it->second;
    if (!fresh) {
        run.waiting.push_back({ std::move(success), std::move(failure) });
        return;
    }
    run.serving.push_back({ std::move(success), std::move(failure) });
    startDownload(key, false);
}

void JTPlatformManager::getRelateCorpContactsWithCorpID(const std::string& corpID,
    const std::string& relateCorpID, bool isIncrement, JTVoidBlock success, JTFailureBlock failure)
{
    JTEndpointArgs arguments = args({ { "corp", corpID }, { "relcorp", relateCorpID } });
    if (isIncrement) {
        if (auto stamp = JTProfile::shareInstance()->getContactsTimeStamp())
            arguments.headers = { { "If-Modified-Since", *stamp } };
        sendDroppingAnswer("getRelateCorpContactsWithCorpID", std::move(arguments),
            std::move(success), std::move(failure));
        return;
    }
    std::shared_ptr<JTContactsDatabase> store = JTContactsDatabase::create();
    if (!store) {
        failLater(std::move(failure), "no_store", "related contacts: nobody signed in to a corp");
        return;
    }
    std::optional<std::int64_t> relatedCorp = jtservice::parseId(relateCorpID);
    if (!relatedCorp) {
        failLater(std::move(failure), "missing_argument", "related contacts: bad corp id");
        return;
    }
    send(
        "getRelateCorpContactsWithCorpID", std::move(arguments),
        [store, relatedCorp = *relatedCorp, relateCorpID, success, failure](
            const JTEndpointAnswer& answer) {
            PXGetContactsModel model
                = PXGetContactsModel::fromDictionary(answer.object.dictionary());
            JTContactsDatabase::Contacts changed, deleted;
            JTContactsDatabase::Departments changedDepts, deletedDepts;
            for (const PXCorpContactModel& user : model.users) {
                auto contact = JTContacter::modelWithPXCorpContactModel(user);
                contact->corpID = relatedCorp;
                contact->visible = user.visible;
                (contact->actionType == 2 ? deleted : changed).push_back(std::move(contact));
            }
            for (const PXDepartmentModel& dept : model.depts) {
                auto department = JTDepartment::modelWithPXDepartmentModel(dept);
                (department->actionType == 2 ? deletedDepts : changedDepts)
                    .push_back(std::move(department));
            }
            bool written = store->runInTransaction([&] {
                return store->deleteContacts(deleted)
                    && store->pxUpdateLocalContactDataWithData(changed, relateCorpID)
                    && store->deleteDepts(deletedDepts) && store->insertLocalDeptData(changedDepts);
            });
            if (!written) {
                if (failure)
                    failure(localError("store_failed", "related contacts: the store refused"));
                return;
            }
            if (success)
                success();
        },
        failure);
}

void JTPlatformManager::getContactUrlWithCorpID(
    const std::string& corpID, JTVoidBlock success, JTFailureBlock failure)
{
    send(
        "getContactUrlWithCorpID", args({ { "corp", corpID } }),
        [corpID, success, failure](const JTEndpointAnswer& answer) {
            std::vector<PXContactUrlModel> links;
            for (const foundation::Value& item : answer.object["userAvatars"].array())
                links.push_back({ item["uid"].description(), item["url"].string() });
            auto store = JTContactsDatabase::create();
            if (!store || !store->updateLocalContactsUrlData(links, corpID)) {
                if (failure)
                    failure(localError("store_failed", "avatar links: the store refused"));
                return;
            }
            if (success)
                success();
        },
        failure);
}

// Online department and user queries -------------------------------------------------------

void JTPlatformManager::getDeptsOnlineWithCorpID(
    const std::string& corpID, JTVoidBlock success, JTFailureBlock failure)
{
    sendDroppingAnswer(
        "getDeptsWithCorpID", args({ { "corp", corpID } }), std::move(success), std::move(failure));
}

void JTPlatformManager::getUserDeptsOnlineWithCorpID(
    const std::string& corpID, JTVoidBlock success, JTFailureBlock failure)
{
    sendDroppingAnswer("getUserDeptsWithCorpID", args({ { "corp", corpID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getSubDeptsOnlineWithCorpID(const std::string& corpID,
    const std::string& superDeptID, JTVoidBlock success, JTFailureBlock failure)
{
    sendDroppingAnswer("getSubDeptsWithCorpID",
        args({ { "corp", corpID }, { "super", superDeptID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getDeptContactsOnlineWithCorpID(const std::string& corpID,
    const std::string& deptID, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("user_fields", foundation::Value("['user_id','name','phone']"));
    sendDroppingAnswer("getDeptContactsWithCorpID",
        args({ { "corp", corpID }, { "dept", deptID } }, std::move(fields)), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getDeptUsersInfoOnlineWithCorpID(const std::string& corpID,
    const std::string& superDeptID, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set(
        "fields", foundation::Value("['user_id','name','phone','user_dept_info','position']"));
    sendDroppingAnswer("getDeptUsersInfoWithCorpID",
        args({ { "corp", corpID }, { "super", superDeptID } }, std::move(fields)),
        std::move(success), std::move(failure));
}

void JTPlatformManager::getUsersInfoOnlineWith(
    const foundation::Dictionary& parameters, JTVoidBlock success, JTFailureBlock failure)
{
    sendDroppingAnswer(
        "getUsersInfoWith", args({}, parameters), std::move(success), std::move(failure));
}

// Local queries ----------------------------------------------------------------------------

std::shared_ptr<JTDepartment> JTPlatformManager::getRootDeptWithCorpID(const std::string& corpID)
{
    auto store = JTContactsDatabase::create();
    return store ? store->getRootDeptWithCorpID(corpID) : nullptr;
}

bool JTPlatformManager::hasDeptWithCorpID(const std::string& corpID)
{
    auto store = JTContactsDatabase::create();
    if (!store)
        return false;
    std::int64_t count = store->deptNumWithCorpID(corpID);
    return count != INT64_MAX && count > 1;
}

std::vector<std::shared_ptr<JTDepartment>> JTPlatformManager::getDeptsLocalWithDeptID(
    std::int64_t deptID)
{
    auto store = JTContactsDatabase::create();
    return store ? store->getLocalDeptsWithDeptID(deptID) : JTContactsDatabase::Departments {};
}

std::vector<std::shared_ptr<JTContacter>> JTPlatformManager::getContactsLocalWithDeptID(
    std::int64_t deptID)
{
    auto store = JTContactsDatabase::create();
    return store ? store->getLocalContactsWithDeptID(deptID) : JTContactsDatabase::Contacts {};
}
