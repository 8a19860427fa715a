// The task logic between the task screens and the service layer: the subsystem's work queue,
// the texts and icons of discussion entries, the task and entry syncs as blocking calls, read
// marks and stars, and the sends of entries with their media cache.
//
// Threads: the blocking calls wait on a semaphore for the service layer's main-queue answer,
// so they run on the work queue (or any worker), never on main. Sends, fetches and uploads
// start on main and answer on main. Every operation opens the task store of the user and corp
// signed in when it starts.
#pragma once

#include "app/api/JTError.h"
#include "app/tasks/JTTaskDAO.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {
class AudioRecorder;
}
namespace foundation {
class DiskCache;
class DispatchQueue;
}  // namespace foundation

class JTTaskLogic {
public:
    using Tasks = JTTaskDAO::Tasks;
    using Statuses = JTTaskDAO::Statuses;
    using StatusPtr = std::shared_ptr<JTTaskStatusInfo>;

    // The answer of the incremental syncs: "delete" and "update".
    struct TaskChanges {
        Tasks deleted;
        Tasks updated;
    };
    struct StatusChanges {
        Statuses deleted;
        Statuses updated;
    };

    // Sending states of an entry sent from this device.
    static constexpr std::string_view kSending = "1";
    static constexpr std::string_view kSent = "0";
    static constexpr std::string_view kSendFailed = "2";

    using SendSuccess = std::function<void(const StatusPtr& status)>;
    using SendFailure = std::function<void(const StatusPtr& status, const JTError& error)>;

    JTTaskLogic() = default;
    JTTaskLogic(const JTTaskLogic&) = delete;
    JTTaskLogic& operator=(const JTTaskLogic&) = delete;

    // Shared ---------------------------------------------------------------------------------
    // The process-wide concurrent work queue "com.orbalt.taskRefer.queue4LoadData".
    [[nodiscard]] static std::shared_ptr<foundation::DispatchQueue> sharedQueue4TaskRefer();
    // Unread entries of others in the signed-in user's store; 0 when nobody is signed in.
    [[nodiscard]] static std::int64_t unreadNum();
    // The entry's line in lists ("%@修改了成员", "name:text"); nullopt for no entry, an empty
    // content or a kind without a text.
    [[nodiscard]] static std::optional<std::string> description4Status(const StatusPtr& status);
    // The same with the author's name given (a list that read its people beforehand); the one
    // above reads it from the contacts store.
    [[nodiscard]] static std::optional<std::string> description4Status(
        const StatusPtr& status, const std::string& author);
    // The icon's name; "_已读" appended when `withIsRead` (also to the empty name).
    [[nodiscard]] static std::string iconName4Status(const StatusPtr& status, bool withIsRead);
    [[nodiscard]] static bool isSystemStatus(const StatusPtr& status);
    // Milliseconds since 1970 (foundation::Clock) followed by a three-digit per-process
    // counter, so two codes made in one millisecond still differ.
    [[nodiscard]] static std::string generateUniqueCode();
    // "<uid>-taskStatus-<kind>-<unique code>".
    [[nodiscard]] static std::string makePacketID(std::string_view userID, std::string_view kind);
    // Whether `link` may be fetched or opened: http or https with a host, nothing else.
    [[nodiscard]] static bool isWebLink(std::string_view link);
    // `content` up to its first "?".
    [[nodiscard]] static std::string addressOf(std::string_view content);

    // A picture entry's size from its "?h=…&w=…"; {0, 0} unless both are finite numbers
    // above zero, so a damaged content lays out as nothing instead of dividing by zero.
    struct PictureSize {
        double width = 0;
        double height = 0;
    };
    [[nodiscard]] static PictureSize pictureSizeOf(std::string_view content);
    // A voice entry's whole seconds from its "?l=…"; 0 when absent or not a number.
    [[nodiscard]] static int voiceLengthOf(std::string_view content);

    // The media cache of the signed-in user and current corp (a folder inside the cache
    // folder orbalt/<uid>/<corp>); nullptr when nobody is signed in or an id is unsafe.
    [[nodiscard]] static std::shared_ptr<foundation::DiskCache> mediaCache();
    // The recorder writing "temp.wav" in the cache folder; nullptr as NSUtil answers it.
    [[nodiscard]] static std::shared_ptr<device::AudioRecorder> recordingAudio();
    [[nodiscard]] static double stopRecordingAudioWithRecorder(
        const std::shared_ptr<device::AudioRecorder>& recorder);

    // Blocking (never on main) -----------------------------------------------------------------
    // The task sync, then the store's tasks of the current corp; the store's tasks alone when
    // the sync fails.
    [[nodiscard]] Tasks reloadTaskData();
    // The entry sync of the task, then its stored entries newest first; the stored ones alone
    // when the sync fails.
    [[nodiscard]] Statuses reloadTaskStatusWithTaskID(const std::string& taskID);
    // nullopt when the sync fails.
    [[nodiscard]] std::optional<TaskChanges> incrementalUpdateTask();
    [[nodiscard]] std::optional<StatusChanges> incrementalUpdateTaskStatusWithTaskID(
        const std::string& taskID);

    // Store ----------------------------------------------------------------------------------
    // The stored task (the flag is not used: the store is the only source); nullptr for an
    // empty id or a task the store lacks.
    [[nodiscard]] std::shared_ptr<JTTaskInfo> reloadTaskWithID(
        const std::string& taskID, bool fromNet);
    [[nodiscard]] bool removeLocalTask(const std::shared_ptr<JTTaskInfo>& task);
    void setIsRead4Task(const std::string& taskID);
    void setIsRead4Status(const std::string& statusID);
    // Sends the category alone; blocks run on main. On success the store holds the answer.
    void markTaskWithTaskID(const std::string& taskID, const std::string& category,
        std::function<void()> success, std::function<void()> failed);

    // Sends (main queue) -----------------------------------------------------------------------
    // How long after it was written an entry left sending is posted again by itself.
    static constexpr double kResendWindowSeconds = 300;
    // After a login: the entries a kill left sending (state "1" in the store, its time the one
    // it was written at) are posted again under their packet id, of which the server keeps one
    // entry, while they are younger than kResendWindowSeconds; older ones, entries of another
    // kind and media no longer in the cache are marked "2". Each ends in its stored state as a
    // first send does; `done`, on main, gets the entries posted again.
    static void resendStaleEntries(std::function<void(const Statuses& posted)> done = nullptr);

    // Each answers the local entry at once (state "1", read, stored under its packet id) or
    // nullptr, running no block, for missing arguments or nobody signed in. Later, on main,
    // exactly one of the blocks runs: success with the entry confirmed ("0", the server's id,
    // time and content) or failure with it marked "2" (stored). The entry object is the one
    // answered, changed in place.
    [[nodiscard]] StatusPtr sendTextStatus(const std::string& text, const std::string& taskID,
        SendSuccess success, SendFailure failure);
    // `wav`: the recording; `timeLength`: whole seconds as decimal text.
    [[nodiscard]] StatusPtr sendAudio(const std::optional<foundation::Data>& wav,
        const std::string& timeLength, const std::string& taskID, SendSuccess success,
        SendFailure failure);
    // `data`: the encoded picture, sent unchanged; width and height as decimal texts.
    [[nodiscard]] StatusPtr sendPicture(const std::optional<foundation::Data>& data,
        const std::string& fileType, const std::string& width, const std::string& height,
        const std::string& taskID, SendSuccess success, SendFailure failure);

    // Media (main queue) -----------------------------------------------------------------------
    // WAV bytes of a voice entry's content: from the media cache, else downloaded (http or
    // https only) and converted from AMR. `completion` runs once on main, nullopt when nothing
    // usable came.
    static void audioDataWithUrl(const std::string& content,
        std::function<void(const std::optional<foundation::Data>& wav)> completion);
    // One picture of a description. P absent, P["type"] "local", or a "tag" that is not an
    // http(s) link: no block runs. A cached picture answers at once; a fetched one on main.
    void getDescriptionResourceWithParameter(const foundation::Value& parameter,
        std::function<void(const foundation::Data& image)> success, std::function<void()> failure);

    // A picture of a description to upload: JPEG bytes, its size in points and the caller's
    // token for it.
    struct DescriptionImage {
        foundation::Data jpeg;
        double width = 0;
        double height = 0;
        foundation::Value object;
    };
    // Uploads every picture at once; each success gives `piece` {"url": "<link>?h=%f&w=%f",
    // "object": token} on main. When all are done, `contentPrepare` writes the comment and it
    // is saved as the task's comment; success gets the saved comment. Any failed picture, or an
    // empty task id, ends in failure with no error; a refused save with its error.
    void uploadDescriptionWithTaskID(const std::string& taskID,
        std::vector<DescriptionImage> imageSet,
        std::function<void(const foundation::Dictionary& piece)> completesPiece,
        std::function<void(std::string& content)> contentPrepare,
        std::function<void(const std::string& comment)> success,
        std::function<void(const std::optional<JTError>& error)> failure);
};
