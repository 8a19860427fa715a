// Each task's blocks carry the generation they were started in and a weak pointer to it: a
// completion that arrives after abandon() or a newer start finds the generation moved on and
// does nothing. The finished file is renamed from the id to the server's suggested name only
// when the cloud name gave none, so every screen finds it where JTCloudFileCache says.
#include "app/UI/workapps/JTCloudFileDownloadModel.h"

#include "app/storage/UserFolders.h"

#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

JTCloudFileDownloadModel::JTCloudFileDownloadModel(std::optional<JTCloudFileCache> cache,
    std::string fileID, std::string version, std::string fileName)
    : cache_(std::move(cache))
    , fileID_(std::move(fileID))
    , version_(std::move(version))
    , fileName_(std::move(fileName))
{
}

JTCloudFileDownloadModel::~JTCloudFileDownloadModel()
{
    ++*generation_;
}

void JTCloudFileDownloadModel::notify(Event event)
{
    if (listener_)
        listener_(event);
}

void JTCloudFileDownloadModel::setState(State state)
{
    state_ = state;
    notify(Event::StateChanged);
}

void JTCloudFileDownloadModel::start()
{
    ++*generation_;
    task_.reset();
    resumeData_.reset();
    pausing_ = false;
    received_ = expected_ = 0;
    auto destination = cache_ ? cache_->pathFor(fileID_, version_, fileName_) : std::nullopt;
    if (!destination || address_.empty()) {
        lastError_ = foundation::Error::foundation(
            foundation::FoundationError::InvalidArgument, "the file has no place in the cache");
        setState(State::Ended);
        notify(Event::Failed);
        return;
    }
    NSUtil::createFolderIfMissing(std::filesystem::path(*destination).parent_path().string());
    setState(State::Downloading);
    foundation::DownloadRequest request;
    request.url = address_;
    request.destinationPath = *destination;
    auto [progress, completion] = handlers();
    task_ = foundation::DownloadTask::start(request, std::move(progress), std::move(completion));
}

std::pair<foundation::DownloadTask::ProgressHandler, foundation::DownloadTask::Completion>
JTCloudFileDownloadModel::handlers()
{
    // Only the task of this generation reports: a cancelled one's late calls are dropped.
    std::weak_ptr<int> generation = generation_;
    const int mine = *generation_;
    return {
        [this, generation, mine](std::uint64_t received, std::uint64_t expected) {
            auto g = generation.lock();
            if (!g || *g != mine)
                return;
            received_ = received;
            expected_ = expected;
            notify(Event::Progress);
        },
        [this, generation, mine](foundation::DownloadResult result) {
            auto g = generation.lock();
            if (!g || *g != mine)
                return;
            completed(std::move(result));
        },
    };
}

void JTCloudFileDownloadModel::pause()
{
    if (state_ != State::Downloading || !task_ || pausing_)
        return;
    pausing_ = true;
    resumeWhenPaused_ = false;
    task_->cancel();
    setState(State::Paused);
}

void JTCloudFileDownloadModel::resume()
{
    if (pausing_) {
        // The resume data is still on its way; go on once it arrives.
        resumeWhenPaused_ = true;
        setState(State::Downloading);
        return;
    }
    if (!resumeData_) {
        if (state_ == State::Paused)
            setState(State::Downloading);
        return;
    }
    ++*generation_;
    setState(State::Downloading);
    foundation::DownloadResumeData data = std::move(*resumeData_);
    resumeData_.reset();
    auto [progress, completion] = handlers();
    task_ = foundation::DownloadTask::resume(
        std::move(data), std::move(progress), std::move(completion));
}

void JTCloudFileDownloadModel::toggle()
{
    if (isRunning())
        pause();
    else if (resumeData_ || pausing_)
        resume();
    else
        start();
}

bool JTCloudFileDownloadModel::mayLeave() const
{
    return state_ != State::Downloading && state_ != State::Paused;
}

void JTCloudFileDownloadModel::abandon()
{
    ++*generation_;
    task_.reset();  // cancels; nobody holds its resume data, so its partial file goes
    pausing_ = false;
    resumeWhenPaused_ = false;
    if (resumeData_) {
        std::error_code ignored;
        std::filesystem::remove(resumeData_->partialPath, ignored);
        resumeData_.reset();
    }
    setState(State::Idle);
}

double JTCloudFileDownloadModel::fraction() const
{
    if (expected_ == 0)
        return 0;
    return std::min(1.0, static_cast<double>(received_) / static_cast<double>(expected_));
}

std::string JTCloudFileDownloadModel::progressText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", fraction() * 100);
    return std::string("已下载") + text + "%";
}

void JTCloudFileDownloadModel::completed(foundation::DownloadResult result)
{
    task_.reset();
    const bool wasPausing = std::exchange(pausing_, false);
    if (!result.error) {
        localPath_ = result.path;
        // Without a usable cloud name the copy was stored under the id; the server's name is
        // better when it is safe (the bubble finds either as the version's only file).
        auto better = cache_ ? cache_->pathFor(fileID_, version_, fileName_, result.suggestedName)
                             : std::nullopt;
        std::error_code ec;
        if (better && *better != localPath_) {
            std::filesystem::rename(localPath_, *better, ec);
            if (!ec)
                localPath_ = *better;
        }
        foundation::logInfo("CloudDownload", "文件存放地址：" + localPath_);
        received_ = expected_ = std::max<std::uint64_t>(result.bytes, 1);
        resumeData_.reset();
        setState(State::Ended);
        notify(Event::Finished);
        return;
    }
    resumeData_ = std::move(result.resumeData);
    if (resumeData_) {
        received_ = resumeData_->bytes;
    } else {
        received_ = 0;
    }
    const bool cancelled = result.error->is(
        foundation::kURLErrorDomain, static_cast<int>(foundation::URLError::Cancelled));
    if (wasPausing && cancelled) {
        if (std::exchange(resumeWhenPaused_, false))
            resume();
        return;
    }
    lastError_ = result.error;
    foundation::logWarning("CloudDownload", "download failed: " + result.error->description());
    if (!resumeData_)
        expected_ = 0;
    setState(State::Ended);
    notify(Event::Failed);
}
