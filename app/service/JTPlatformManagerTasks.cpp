// The task and entry syncs and the task operations. A sync opens the signed-in user's task store
// when it starts (the store keeps that user and corp), asks with the stored time as
// If-Modified-Since, and writes the answer's rows, read marks and new time in one transaction,
// so the time moves on only over rows that are really stored. Creating a task stores the task
// but never moves the time: changes others made since the last download would be skipped.
#include "app/service/JTPlatformManager.h"

#include "app/account/JTUserInfoManager.h"
#include "app/api/JTDataTranslator.h"
#include "app/service/internal/ServiceCalls.h"
#include "app/service/internal/TaskAnswers.h"
#include "app/tasks/JTTaskDAO.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <utility>

using jtservice::args;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendDroppingAnswer;

namespace {

constexpr std::string_view kLogTag = "service";

// Logs `message` as a warning and returns a local error that carries the same text, with `reason`
// as the short code that tells the failures of this layer apart.
JTError localError(const char* reason, const std::string& message)
{
    foundation::logWarning(kLogTag, message);
    JTError error = JTError::local(message);
    error.reason = reason;
    return error;
}

// Writes the log line at once but hands the error over through the main queue, so the block runs
// after the calling method has returned and never inside the call itself. An empty block is
// accepted.
void failLater(JTFailureBlock failure, const char* reason, const std::string& message)
{
    JTError error = localError(reason, message);
    foundation::DispatchQueue::main()->async([failure = std::move(failure), error] {
        if (failure)
            failure(error);
    });
}

// The user id is read at the moment of the call, so two calls can open the stores of different
// users. The result can be null, and callers have to test it.
std::shared_ptr<JTTaskDAO> openStore()
{
    return JTTaskDAO::createWithUserID(JTUserInfoManager::shareInstance()->getUID());
}

// 304 is HTTP's "Not Modified", the reply to If-Modified-Since when nothing has changed. It
// arrives in the success block here, so both syncs test for it before they read a body.
bool isNotModified(const JTEndpointAnswer& answer)
{
    return answer.operation.statusCode() == 304;
}

}  // namespace

// Task sync ---------------------------------------------------------------------------------

void JTPlatformManager::getIncrementTaskWithSuccess(
    JTTaskChangesBlock success, JTFailureBlock failed)
{
    // Opened before the request and captured by the answer's block, so the rows land in the same
    // store whose time was sent, even if another user signs in while the request is under way.
    std::shared_ptr<JTTaskDAO> store = openStore();
    if (!store) {
        failLater(std::move(failed), "no_store", "task sync: nobody signed in to a corp");
        return;
    }
    JTEndpointArgs arguments = args({});
    // The time was saved by the last sync that stored its rows, which makes the answer a list of
    // changes and not the full list.
    arguments.headers = { { "If-Modified-Since", store->latestUpdateTime4Task() } };
    send(
        "getTaskListWithLatestTime", std::move(arguments),
        [store, success, failed](const JTEndpointAnswer& answer) {
            // Nothing changed: success gets two empty lists, and neither the rows nor the stored
            // time are touched.
            if (isNotModified(answer)) {
                if (success)
                    success({}, {});
                return;
            }
            // A body that does not parse reads as an empty answer.
            foundation::Value translated = JTDataTranslator::translateData(
                parseAnswer(answer), jtservice::kTaskListDescribeJson, 0);
            // Both lists were translated from the same rows, so position i means the same task in
            // each. With action types 1, 2, 1 the second task goes to `deleted` and the other two
            // to `remaining`. Records that are null are left out, so the loop below can use each
            // task without a test.
            auto split = jtservice::splitByActionType<JTTaskInfo>(
                translated["taskList"], translated["actionTypes"]);

            // An answer without the header gives "", which the last step of the transaction takes
            // as "keep the old time".
            std::string lastModified = answer.lastModified.value_or("");
            // Each step returns false as soon as the store refuses, so the merge of the time at
            // the end is reached only after the other writes succeeded. The block captures by
            // reference, and `written` is its outcome, used right below.
            bool written = store->runInTransaction([&] {
                // An empty list skips the call, so an answer without deletions does not hang on
                // how the store treats an empty list. The same holds for the writes below.
                if (!split.deleted.empty() && !store->deleteTasks(split.deleted))
                    return false;
                if (!split.remaining.empty() && !store->addOrUpdateTasks(split.remaining))
                    return false;
                // The tasks are already stored at this point; this loop adds the entries that came
                // along with them.
                for (const auto& task : split.remaining) {
                    // Stored as received: new entries unread, stored ones keep their flag.
                    if (!task->latestStatusList.empty()
                        && !store->addOrUpdateStatusList(task->latestStatusList))
                        return false;
                    // Must follow the write above: it sets isRead on the shared entries and leaves
                    // read ones out of the list. Done first, the left-out entries would not be
                    // stored and the others would carry changed flags. The shortened list is what
                    // the success block sees.
                    task->latestStatusList = jtservice::unreadLatestStatuses(*task);
                }
                // Comes after the loop so that this answer's entries are already in the store when
                // the read marks are set.
                if (!store->updateStatusIsReadWithTasks(split.remaining))
                    return false;
                // Without a new time the transaction still counts as written; the next sync then
                // asks with the old time again.
                return lastModified.empty()
                    || store->mergeTaskUpdateTime(lastModified, store->corpID());
            });
            // Called directly and not through failLater(), since the answer arrives after the
            // method has returned anyway.
            if (!written) {
                if (failed)
                    failed(localError("store_failed", "task sync: the store refused"));
                return;
            }
            // Reached only with the rows stored, so a block that reads the store now finds the
            // changes it is told about.
            if (success)
                success(split.deleted, split.remaining);
        },
        failed);
}

void JTPlatformManager::getTaskListWithSuccess(
    std::function<void(const JTTaskList& tasks)> success, JTFailureBlock failure)
{
    // The changes are ignored and the whole list is read from the store instead, so a 304 gives a
    // full list too. If the sync fails, only the failure block runs and the stored list is not
    // read.
    getIncrementTaskWithSuccess(
        [success](const JTTaskList&, const JTTaskList&) {
            // The corp the sync wrote into is the signed-in one at this point.
            std::shared_ptr<JTTaskDAO> store = openStore();
            // When no store can be opened any more, the caller gets an empty list through success,
            // not a failure.
            JTTaskList tasks = store ? store->taskListWithCorpID(store->corpID()) : JTTaskList {};
            if (success)
                success(tasks);
        },
        std::move(failure));
}

// Entry sync --------------------------------------------------------------------------------

void JTPlatformManager::getIncrementTaskStatusWithTaskID(
    const std::string& taskID, JTTaskStatusChangesBlock success, JTFailureBlock failed)
{
    // Same course as the task sync: the store is opened first and kept by the answer's block, so
    // the time and the rows belong to one store.
    std::shared_ptr<JTTaskDAO> store = openStore();
    if (!store) {
        failLater(std::move(failed), "no_store", "entry sync: nobody signed in to a corp");
        return;
    }
    JTEndpointArgs arguments = args({ { "task", taskID } });
    // The time is kept per task, so syncing the entries of one task does not move the time of
    // another.
    arguments.headers
        = { { "If-Modified-Since", store->latestUpdateTime4StatusWithTaskID(taskID) } };
    send(
        "getTaskStatusListWith", std::move(arguments),
        [store, taskID, success, failed](const JTEndpointAnswer& answer) {
            if (isNotModified(answer)) {
                if (success)
                    success({}, {});
                return;
            }
            // The rows arrive as JSON text inside the "data" field, so that text needs a parse of
            // its own. The task sync has no such wrapping and reads the whole body as its list.
            foundation::Value body = foundation::Json::parse(answer.object["data"].string());
            foundation::Value translated
                = JTDataTranslator::translateData(body, jtservice::kStatusListDescribeJson, 0);
            auto split = jtservice::splitByActionType<JTTaskStatusInfo>(
                translated["statusList"], translated["actionTypes"]);
            // This time comes from the body, not from the Last-Modified header that the task sync
            // uses.
            std::string updateTime = answer.object["updateTime"].string();
            // Deletions, then the remaining rows, then the time: a refused row ends the block
            // before the time can move past it. Read marks are not touched here.
            bool written = store->runInTransaction([&] {
                if (!split.deleted.empty() && !store->deleteStatusList(split.deleted))
                    return false;
                if (!split.remaining.empty() && !store->addOrUpdateStatusList(split.remaining))
                    return false;
                return updateTime.empty() || store->mergeStatusUpdateTime(updateTime, taskID);
            });
            if (!written) {
                if (failed)
                    failed(localError("store_failed", "entry sync: the store refused"));
                return;
            }
            if (success)
                success(split.deleted, split.remaining);
        },
        failed);
}

// Syncs the task's entries, then answers from the store, so the block gets all stored entries and
// not just the changes. `taskID` is captured by value because the caller's string may be gone when
// the answer comes.
void JTPlatformManager::getTaskStatusListWith(const std::string& taskID,
    std::function<void(const JTTaskStatusList& statuses)> success, JTFailureBlock failure)
{
    getIncrementTaskStatusWithTaskID(
        taskID,
        [taskID, success](const JTTaskStatusList&, const JTTaskStatusList&) {
            std::shared_ptr<JTTaskDAO> store = openStore();
            JTTaskStatusList statuses
                = store ? store->statusListWithTaskID(taskID) : JTTaskStatusList {};
            if (success)
                success(statuses);
        },
        std::move(failure));
}

// Task operations ---------------------------------------------------------------------------

void JTPlatformManager::createTaskWith(const std::string& name, const std::string& quote,
    const std::string& quoteType, std::function<void(const std::shared_ptr<JTTaskInfo>&)> success,
    JTFailureBlock failure)
{
    // Not tested for null here: the task is created on the server even without a local store, and
    // the answer's block copes with a missing one.
    std::shared_ptr<JTTaskDAO> store = openStore();
    foundation::Dictionary fields;
    fields.set("name", foundation::Value(name));
    fields.set("quote", foundation::Value(quote));
    fields.set("quote_type", foundation::Value(quoteType));
    send(
        "createTaskWith", args({}, std::move(fields)),
        [store, success, failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // A body that is not a dictionary is reported as a failure although the request went
            // through, so the task may exist on the server all the same.
            if (!body.isDictionary()) {
                if (failure)
                    failure(localError("invalid_answer", "create task: the answer is damaged"));
                return;
            }
            auto task = JTDataObject::createWithNetDic<JTTaskInfo>(body.dictionary());
            // Set before the write, so the store and the success block see the same category,
            // whatever the answer said.
            task->category = "0";
            // The task exists on the server either way; a refused write only means the next
            // download brings it, which it does because the sync time was not moved.
            if (!store || !store->addOrUpdateTasks({ task }))
                foundation::logWarning(kLogTag, "create task: the new task was not stored");
            if (success)
                success(task);
        },
        failure);
}

void JTPlatformManager::updateTaskInfoWith(const std::string& taskID,
    const std::optional<std::string>& newTaskName,
    const std::optional<std::vector<std::string>>& members,
    const std::optional<std::string>& comment, const std::optional<std::string>& deadline,
    const std::optional<std::string>& category,
    std::function<void(const std::shared_ptr<JTTaskInfo>&)> success, JTFailureBlock failure)
{
    // Only the values that are given become fields. nullopt sends nothing for that field, while an
    // empty string is sent as an empty value, so the two are different requests.
    foundation::Dictionary fields;
    if (newTaskName)
        fields.set("name", foundation::Value(*newTaskName));
    // The ids travel as one field holding the text of a JSON array of strings, such as ["7","9"].
    // A given but empty list is still sent, as [], unlike nullopt.
    if (members) {
        foundation::Array list;
        for (const std::string& id : *members)
            list.push_back(foundation::Value(id));
        fields.set("members",
            foundation::Value(
                foundation::Json::write(foundation::Value(std::move(list)), true).value_or("[]")));
    }
    if (comment)
        fields.set("comment", foundation::Value(*comment));
    if (deadline)
        fields.set("deadline", foundation::Value(*deadline));
    if (category)
        fields.set("category", foundation::Value(*category));
    // As in createTaskWith(), a missing store does not stop the request.
    std::shared_ptr<JTTaskDAO> store = openStore();
    send(
        "updateTaskInfoWith", args({ { "task", taskID } }, std::move(fields)),
        [store, success, failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            if (!body.isDictionary()) {
                if (failure)
                    failure(localError("invalid_answer", "update task: the answer is damaged"));
                return;
            }
            auto task = JTDataObject::createWithNetDic<JTTaskInfo>(body.dictionary());
            // The server has already taken the change, so a refused local write is only logged and
            // success still gets the task from the answer.
            if (!store || !store->updateTask(task))
                foundation::logWarning(kLogTag, "update task: the stored task was not replaced");
            if (success)
                success(task);
        },
        failure);
}

// Leaves the local store alone: a stored task stays there until a task sync reports it as deleted.
void JTPlatformManager::deleteTaskWith(
    const std::string& taskID, JTVoidBlock success, JTFailureBlock failure)
{
    sendDroppingAnswer(
        "deleteTaskWith", args({ { "task", taskID } }), std::move(success), std::move(failure));
}

// The new entry is built from the answer and handed over, but not stored here.
// getTaskStatusListWith() reads from the store, so it shows the entry only after an entry sync has
// brought it.
void JTPlatformManager::createTaskStatusWithTaskID(const std::string& taskID,
    const std::string& content, const std::string& contentType, const std::string& packetID,
    std::function<void(const std::shared_ptr<JTTaskStatusInfo>&)> success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("content_type", foundation::Value(contentType));
    fields.set("content", foundation::Value(content));
    fields.set("packet_id", foundation::Value(packetID));
    send(
        "createTaskStatusWithTaskID", args({ { "task", taskID } }, std::move(fields)),
        [success, failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            if (!body.isDictionary()) {
                if (failure)
                    failure(localError("invalid_answer", "create entry: the answer is damaged"));
                return;
            }
            if (success)
                success(JTDataObject::createWithNetDic<JTTaskStatusInfo>(body.dictionary()));
        },
        failure);
}

// Plain calls -------------------------------------------------------------------------------

void JTPlatformManager::getTaskInfoWith(
    const std::string& taskID, JTVoidBlock success, JTFailureBlock failure)
{
    // The answer's body is dropped, so success tells only that the call went through; nothing is
    // parsed or stored.
    sendDroppingAnswer(
        "getTaskInfoWith", args({ { "task", taskID } }), std::move(success), std::move(failure));
}

void JTPlatformManager::createTaskTextStatusWith(const std::string& taskID, const std::string& data,
    const std::string& packetID, JTVoidBlock success, JTFailureBlock failure)
{
    // The text goes out in "data", without the content type that createTaskStatusWithTaskID()
    // sends next to its "content".
    foundation::Dictionary fields;
    fields.set("data", foundation::Value(data));
    fields.set("packet_id", foundation::Value(packetID));
    sendDroppingAnswer("createTaskTextStatusWith", args({ { "task", taskID } }, std::move(fields)),
        std::move(success), std::move(failure));
}

void JTPlatformManager::createTaskMediaStatusWith(const std::string& taskID,
    const std::string& packetID, JTVoidBlock success, JTFailureBlock failure)
{
    // Only the packet id is sent; this call carries no media bytes.
    foundation::Dictionary fields;
    fields.set("packet_id", foundation::Value(packetID));
    sendDroppingAnswer("createTaskMediaStatusWith", args({ { "task", taskID } }, std::move(fields)),
        std::move(success), std::move(failure));
}

void JTPlatformManager::getTaskStatusInfoWith(const std::string& taskID,
    const std::string& statusID, JTVoidBlock success, JTFailureBlock failure)
{
    // Both ids fill the path, since an entry is addressed within its task.
    sendDroppingAnswer("getTaskStatusInfoWith",
        args({ { "task", taskID }, { "status", statusID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::updateTaskStatusInfoWith(const std::string& taskID,
    const std::string& statusID, const std::string& note, JTVoidBlock success,
    JTFailureBlock failure)
{
    // The note is always sent, an empty one included.
    foundation::Dictionary fields;
    fields.set("note", foundation::Value(note));
    sendDroppingAnswer("updateTaskStatusInfoWith",
        args({ { "task", taskID }, { "status", statusID } }, std::move(fields)), std::move(success),
        std::move(failure));
}

void JTPlatformManager::deleteTaskStatusInfoWith(const std::string& taskID,
    const std::string& statusID, JTVoidBlock success, JTFailureBlock failure)
{
    // As with deleting a task, the stored entry stays until an entry sync reports it as deleted.
    sendDroppingAnswer("deleteTaskStatusInfoWith",
        args({ { "task", taskID }, { "status", statusID } }), std::move(success),
        std::move(failure));
}
