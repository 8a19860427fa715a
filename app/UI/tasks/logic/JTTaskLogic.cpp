// The shared side of the task logic (work queue, entry texts, unique codes, links, media
// cache) and the blocking syncs. A blocking call starts the service call from the main queue
// and waits on a semaphore for its main-queue answer, so it must run on a worker: on main it
// would wait for the very queue that has to answer it.
#include "app/UI/tasks/logic/JTTaskLogic.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kWorkQueueLabel = "com.orbalt.taskRefer.queue4LoadData";
constexpr const char* kMediaFolder = "TaskMedia";

std::string currentUID()
{
    return JTUserInfoManager::shareInstance()->getUID();
}

// Opens the store of whoever is signed in at the time of the call, so nothing here holds on to an
// earlier user's store. The result can be nullptr, and each caller has its own answer for that.
std::shared_ptr<JTTaskDAO> openStore()
{
    return JTTaskDAO::createWithUserID(currentUID());
}

// A missing store, an unknown person and a person with an empty name all end in the same
// placeholder name. Each call opens the contacts store.
std::string authorName(const std::string& creatorID)
{
    if (auto contacts = JTContactsDatabase::create()) {
        if (auto contact = contacts->getLocalContacterWithContactID(creatorID);
            contact && !contact->name.empty())
            return contact->name;
    }
    return "未知成员";
}

// Replaces the first "%@" of `format` with `value`.
std::string fill(std::string format, const std::string& value)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

struct EntryKind {
    const char* text;  // nullptr: no text
    const char* icon;
};

// Chooses text and icon together. For a system entry (type "1") the content is no text to show but
// an index into kSystem, whose order is therefore part of the stored format: new rows go at the
// end, and the range check has to grow with them.
EntryKind kindOf(const JTTaskStatusInfo& s)
{
    static const EntryKind kSystem[] = {
        { "%@修改了事儿内容", "系统修改文字" },
        { "%@新增了备注", "系统修改文字" },
        { "%@修改了备注", "系统修改文字" },
        { "%@修改了成员", "编辑成员" },
        { "%@退出任务", "编辑成员" },
        { "%@修改了截止时间", "修改时间" },
        { "%@归档了任务", "系统修改文字" },
        { "%@添加了截止时间", "增加截止时间" },
    };
    if (s.statusType == "1") {
        // Exactly one character from '0' to '7' keeps the index inside the eight rows. "3" picks
        // the change of members, while "8", "10" or an empty content gives an entry without text.
        if (s.content.size() == 1 && s.content[0] >= '0' && s.content[0] <= '7')
            return kSystem[s.content[0] - '0'];
        return { nullptr, "" };
    }
    if (s.contentType == "text")
        return { "%@:%@", "留言" };
    if (s.contentType == "audio")
        return { "%@发送了一段语音", "话筒" };
    if (s.contentType == "picture")
        return { "%@添加图片", "添加图片" };
    return { nullptr, "" };
}

// Runs `start` on main with a block that hands its value back, and waits for it.
template <class T> T waitFor(const std::function<void(std::function<void(T)>)>& start)
{
    assert(!foundation::DispatchQueue::main()->isCurrent()
        && "a blocking task call waits for the main queue and cannot run on it");
    // The state is shared rather than kept on the stack because the callbacks hold copies that can
    // outlive this call. T must be default constructible, as the slot exists before the answer
    // does.
    auto semaphore = std::make_shared<foundation::DispatchSemaphore>(0);
    auto slot = std::make_shared<T>();
    auto once = std::make_shared<std::atomic<bool>>(false);
    foundation::DispatchQueue::main()->async([start, semaphore, slot, once] {
        start([semaphore, slot, once](T value) {
            // Only the first answer counts. A second one could otherwise write to the slot while
            // the waiting thread is moving the value out of it.
            if (once->exchange(true))
                return;
            *slot = std::move(value);
            // Signalled only after the slot is written, so the waiting thread finds a complete
            // value.
            semaphore->signal();
        });
    });
    // There is no time limit: `start` has to see to it that its block is called on success and on
    // failure alike, or this worker stays blocked.
    semaphore->wait();
    return std::move(*slot);
}

}  // namespace

// Shared ---------------------------------------------------------------------------------------

std::shared_ptr<foundation::DispatchQueue> JTTaskLogic::sharedQueue4TaskRefer()
{
    // Created on first use and then shared by the whole process; the language makes that first
    // initialisation thread safe.
    static const std::shared_ptr<foundation::DispatchQueue> queue
        = foundation::DispatchQueue::createConcurrent(kWorkQueueLabel);
    return queue;
}

std::int64_t JTTaskLogic::unreadNum()
{
    auto store = openStore();
    return store ? store->unreadNumWithUserID(store->userID()) : 0;
}

std::optional<std::string> JTTaskLogic::description4Status(const StatusPtr& status)
{
    // The kind is checked here as well as in the overload below so that an entry without text does
    // not cost a read of the contacts store.
    if (!status || status->content.empty() || !kindOf(*status).text)
        return std::nullopt;
    return description4Status(status, authorName(status->creatorID));
}

// Takes the author's name from the caller and so touches no store, which suits a list that has
// already loaded its names.
std::optional<std::string> JTTaskLogic::description4Status(
    const StatusPtr& status, const std::string& author)
{
    if (!status || status->content.empty())
        return std::nullopt;
    EntryKind kind = kindOf(*status);
    if (!kind.text)
        return std::nullopt;
    std::string text = fill(kind.text, author);
    // Only the "text" format has a second placeholder. The first fill has used up the one for the
    // author, so this one puts the content after the colon: author 李娜 and content "好" give "李娜:好".
    if (status->statusType != "1" && status->contentType == "text")
        text = fill(std::move(text), status->content);
    return text;
}

// The read variant of an icon has the same name with a suffix: a text entry gives "留言", or "留言_已读"
// with `withIsRead`.
std::string JTTaskLogic::iconName4Status(const StatusPtr& status, bool withIsRead)
{
    std::string name = status ? kindOf(*status).icon : "";
    if (withIsRead)
        name += "_已读";
    return name;
}

bool JTTaskLogic::isSystemStatus(const StatusPtr& status)
{
    return status && status->statusType == "1";
}

std::string JTTaskLogic::generateUniqueCode()
{
    static std::atomic<unsigned> counter { 0 };
    auto millis = static_cast<long long>(std::floor(foundation::Clock::shared()->now() * 1000));
    char text[40];
    // The counter tells apart codes made within the same millisecond and wraps after 999. At
    // 1700000000123 ms with the counter at 7 the code is "1700000000123007"; the padding to three
    // digits keeps the two parts from running into each other.
    std::snprintf(text, sizeof text, "%lld%03u", millis, counter.fetch_add(1) % 1000);
    return text;
}

std::string JTTaskLogic::makePacketID(std::string_view userID, std::string_view kind)
{
    return std::string(userID) + "-taskStatus-" + std::string(kind) + "-" + generateUniqueCode();
}

bool JTTaskLogic::isWebLink(std::string_view link)
{
    // Lowers ASCII letters only, independent of the locale, so a scheme in capitals is accepted
    // too.
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    for (std::string_view scheme : { "http://", "https://" }) {
        // The link must be longer than the scheme, which also makes reading the character after it
        // valid; a bare scheme is no link. That character must begin a host, so a path, query or
        // fragment straight after the scheme is refused.
        if (link.size() > scheme.size() && lower(link.substr(0, scheme.size())) == scheme) {
            char first = link[scheme.size()];
            return first != '/' && first != '?' && first != '#';
        }
    }
    return false;
}

std::string JTTaskLogic::addressOf(std::string_view content)
{
    // Without a "?" find gives npos and substr keeps the whole content.
    return std::string(content.substr(0, content.find('?')));
}

namespace {

// The value of `key` in the query after the first "?"; nullopt when absent.
std::optional<std::string_view> queryValue(std::string_view content, std::string_view key)
{
    auto query = content.find('?');
    if (query == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = content.substr(query + 1);
    while (!rest.empty()) {
        std::string_view pair = rest.substr(0, rest.find('&'));
        // A pair shorter than the rest was ended by "&", which is skipped here; otherwise this was
        // the last pair and the loop ends. "h=120&w=90" gives "h=120" and leaves "w=90".
        rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : std::string_view();
        auto eq = pair.find('=');
        // The first match wins and a pair without "=" is passed over. "w=" yields an empty value,
        // not nullopt, so callers check for both. The view points into `content` and must not
        // outlive it.
        if (eq != std::string_view::npos && pair.substr(0, eq) == key)
            return pair.substr(eq + 1);
    }
    return std::nullopt;
}

// Zero stands for absent or unusable, which works because zero itself is no valid measure.
double positiveNumber(std::optional<std::string_view> text)
{
    if (!text || text->empty())
        return 0;
    double value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text has to be the number, so "90px" gives 0. from_chars also accepts "inf" and
    // "nan", hence the isfinite check.
    if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(value)
        || value <= 0)
        return 0;
    return value;
}

}  // namespace

JTTaskLogic::PictureSize JTTaskLogic::pictureSizeOf(std::string_view content)
{
    double width = positiveNumber(queryValue(content, "w"));
    double height = positiveNumber(queryValue(content, "h"));
    // One usable side is not enough: "w=90" without "h" gives the default size.
    if (width == 0 || height == 0)
        return {};
    return { width, height };
}

int JTTaskLogic::voiceLengthOf(std::string_view content)
{
    auto text = queryValue(content, "l");
    int seconds = 0;
    if (!text || text->empty())
        return 0;
    // Whole seconds only: "5" gives 5, while "5.2" stops at the dot and gives 0, as do a negative
    // value and one too large for int.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (ec != std::errc() || end != text->data() + text->size() || seconds < 0)
        return 0;
    return seconds;
}

std::shared_ptr<foundation::DiskCache> JTTaskLogic::mediaCache()
{
    std::string uid = currentUID();
    std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
    // Both ids go into the folder look-up below, so anything but a plain id ends here. That
    // includes the empty text that stands for no user or no corp.
    if (!NSUtil::isPlainID(uid) || !NSUtil::isPlainID(corp))
        return nullptr;
    auto folder = NSUtil::cacheDir4User(uid, corp);
    if (!folder)
        return nullptr;
    // One cache object per folder, so the memory layer and the lock are shared.
    static std::mutex mutex;
    // Weak pointers let a cache go once its last user drops it; the next call for that path then
    // makes a new one.
    static std::map<std::string, std::weak_ptr<foundation::DiskCache>> caches;
    // Held over both look-up and creation, or two threads could each make a cache for the same
    // folder.
    std::lock_guard lock(mutex);
    std::string path = *folder + "/" + kMediaFolder;
    if (auto cache = caches[path].lock())
        return cache;
    auto cache = std::make_shared<foundation::DiskCache>(path);
    caches[path] = cache;
    return cache;
}

std::shared_ptr<device::AudioRecorder> JTTaskLogic::recordingAudio()
{
    std::string uid = currentUID();
    std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
    if (!NSUtil::isPlainID(uid) || !NSUtil::isPlainID(corp))
        return nullptr;
    auto folder = NSUtil::cacheDir4User(uid, corp);
    if (!folder)
        return nullptr;
    // The folder has to exist before the recorder is given a path inside it. The file name is
    // fixed, so recordings of one user and corp share a single path.
    NSUtil::createFolderIfMissing(*folder);
    return NSUtil::recordingAudioToPath(*folder + "/temp.wav");
}

double JTTaskLogic::stopRecordingAudioWithRecorder(
    const std::shared_ptr<device::AudioRecorder>& recorder)
{
    return NSUtil::stopRecordingAudioWithRecorder(recorder);
}

// Blocking -------------------------------------------------------------------------------------

JTTaskLogic::Tasks JTTaskLogic::reloadTaskData()
{
    // The sync runs on main; the whole list is read here, on the worker, whether it succeeded
    // or not, so a large corp's list never holds the main queue.
    (void)waitFor<bool>([](auto done) {
        JTPlatformManager::getIncrementTaskWithSuccess(
            [done](const Tasks&, const Tasks&) { done(true); },
            [done](const JTError&) { done(false); });
    });
    auto store = openStore();
    return store ? store->taskListWithCorpID(store->corpID()) : Tasks {};
}

JTTaskLogic::Statuses JTTaskLogic::reloadTaskStatusWithTaskID(const std::string& taskID)
{
    // The service layer takes the id's integer value, as the server names tasks.
    long long number = 0;
    // from_chars does not skip leading spaces, so they are removed first. It stops at the first
    // character that is no digit: " 42x" becomes "42", and text without a leading number leaves 0.
    std::string_view digits = taskID;
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1);
    (void)std::from_chars(digits.data(), digits.data() + digits.size(), number);
    std::string idText = std::to_string(number);
    auto synced = waitFor<std::optional<Statuses>>([idText](auto done) {
        JTPlatformManager::getTaskStatusListWith(
            idText, [done](const Statuses& list) { done(list); },
            [done](const JTError&) { done({}); });
    });
    // An empty optional means the sync failed; an empty list is a valid answer and is returned as
    // it is. Only a failure falls back to the store, which is asked with the caller's own id text,
    // not the converted number.
    if (synced)
        return *synced;
    auto store = openStore();
    return store ? store->statusListWithTaskID(taskID) : Statuses {};
}

// Nullopt means the sync failed, as opposed to a TaskChanges with two empty lists, which means
// that nothing changed. Must run on a worker.
std::optional<JTTaskLogic::TaskChanges> JTTaskLogic::incrementalUpdateTask()
{
    return waitFor<std::optional<TaskChanges>>([](auto done) {
        JTPlatformManager::getIncrementTaskWithSuccess(
            [done](const Tasks& deleted, const Tasks& updated) {
                done(TaskChanges { deleted, updated });
            },
            [done](const JTError&) { done({}); });
    });
}

std::optional<JTTaskLogic::StatusChanges> JTTaskLogic::incrementalUpdateTaskStatusWithTaskID(
    const std::string& taskID)
{
    // The id is captured by value, since the block runs on the main queue. Failure and "no
    // changes" are told apart as in incrementalUpdateTask.
    return waitFor<std::optional<StatusChanges>>([taskID](auto done) {
        JTPlatformManager::getIncrementTaskStatusWithTaskID(
            taskID,
            [done](const Statuses& deleted, const Statuses& updated) {
                done(StatusChanges { deleted, updated });
            },
            [done](const JTError&) { done({}); });
    });
}

// Store ----------------------------------------------------------------------------------------

std::shared_ptr<JTTaskInfo> JTTaskLogic::reloadTaskWithID(const std::string& taskID, bool)
{
    if (taskID.empty())
        return nullptr;
    auto store = openStore();
    return store ? store->taskWithID(taskID) : nullptr;
}

bool JTTaskLogic::removeLocalTask(const std::shared_ptr<JTTaskInfo>& task)
{
    // No task counts as removed, but a store that cannot be opened counts as a failure.
    if (!task)
        return true;
    auto store = openStore();
    return store && store->deleteTask(task);
}

void JTTaskLogic::setIsRead4Task(const std::string& taskID)
{
    // An empty id ends here, before any store is opened. The outcome of the write is not reported
    // to the caller.
    if (taskID.empty())
        return;
    if (auto store = openStore())
        (void)store->setIsRead4Task(taskID);
}

void JTTaskLogic::setIsRead4Status(const std::string& statusID)
{
    if (statusID.empty())
        return;
    if (auto store = openStore())
        (void)store->setIsRead4Status(statusID);
}

// Passes only the category and leaves the other fields nullopt. Unlike the syncs above it does not
// wait for the answer, so it may be called on main. Either callback may be empty, and `failed` is
// not told the error.
void JTTaskLogic::markTaskWithTaskID(const std::string& taskID, const std::string& category,
    std::function<void()> success, std::function<void()> failed)
{
    JTPlatformManager::updateTaskInfoWith(
        taskID, std::nullopt, std::nullopt, std::nullopt, std::nullopt, category,
        [success = std::move(success)](const std::shared_ptr<JTTaskInfo>&) {
            if (success)
                success();
        },
        [failed = std::move(failed)](const JTError&) {
            if (failed)
                failed();
        });
}
