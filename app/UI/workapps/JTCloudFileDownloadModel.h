// The download screen's state machine over foundation::DownloadTask: idle (0) until started,
// downloading (2), paused (1) with the bytes kept, ended (3) after the file arrived or a
// failure the screen did not cause. Pausing cancels the task for its resume data; a failure
// keeps resume data too when the server allows ranges, so the pause/resume button continues
// from the kept bytes instead of starting over. The finished file goes where JTCloudFileCache
// says. Main thread only; `changed` runs after every state or progress change.
#pragma once

#include "app/storage/JTCloudFileCache.h"

#include "platform/foundation/DownloadTask.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class JTCloudFileDownloadModel {
public:
    enum class State : int { Idle = 0, Paused = 1, Downloading = 2, Ended = 3 };
    enum class Event { Progress, Finished, Failed, StateChanged };
    using Listener = std::function<void(Event)>;

    // The file `fileID` at `version`, named `fileName` in the cloud.
    JTCloudFileDownloadModel(std::optional<JTCloudFileCache> cache, std::string fileID,
        std::string version, std::string fileName);
    ~JTCloudFileDownloadModel();
    JTCloudFileDownloadModel(const JTCloudFileDownloadModel&) = delete;
    JTCloudFileDownloadModel& operator=(const JTCloudFileDownloadModel&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    void setAddress(std::string url) { address_ = std::move(url); }
    [[nodiscard]] bool hasAddress() const { return !address_.empty(); }

    // A new download from zero. Fails at once (Failed) when the file has no place in the cache.
    void start();
    // Downloading → paused; the bytes so far are kept where the server allows.
    void pause();
    // → downloading: continues from the kept bytes when there are any, else goes on.
    void resume();
    // The pause/resume button: pause while a task runs, else resume with kept bytes, else
    // start anew.
    void toggle();
    // Whether the screen may be left without asking: not while downloading or paused.
    [[nodiscard]] bool mayLeave() const;
    // The user left while downloading: back to idle, the task cancelled, nothing kept.
    void abandon();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool isRunning() const { return task_ != nullptr && !pausing_; }
    [[nodiscard]] bool hasResumeData() const { return resumeData_.has_value(); }
    // 0 to 1; 0 while the length is unknown.
    [[nodiscard]] double fraction() const;
    // "已下载N%" in whole percent.
    [[nodiscard]] std::string progressText() const;
    // Where the finished file lies; empty before.
    [[nodiscard]] const std::string& localPath() const { return localPath_; }
    // The last failure's error, for logs.
    [[nodiscard]] const std::optional<foundation::Error>& lastError() const { return lastError_; }

private:
    // The progress and completion handlers of a task started or resumed now.
    [[nodiscard]] std::pair<foundation::DownloadTask::ProgressHandler,
        foundation::DownloadTask::Completion>
    handlers();
    void completed(foundation::DownloadResult result);
    void setState(State state);
    void notify(Event event);

    std::optional<JTCloudFileCache> cache_;
    std::string fileID_;
    std::string version_;
    std::string fileName_;
    std::string address_;
    Listener listener_;
    State state_ = State::Idle;
    std::unique_ptr<foundation::DownloadTask> task_;
    bool pausing_ = false;  // cancelled for resume data, completion still on its way
    bool resumeWhenPaused_ = false;
    std::optional<foundation::DownloadResumeData> resumeData_;
    std::uint64_t received_ = 0;
    std::uint64_t expected_ = 0;
    std::string localPath_;
    std::optional<foundation::Error> lastError_;
    // Completions of a task the model no longer holds do nothing.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};
