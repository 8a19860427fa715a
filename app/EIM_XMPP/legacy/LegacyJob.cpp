// The life of one send of the older interface: hand-over on a logged-in stream only, one upload
// at a time with its links kept once it succeeded, and a retry every 10 s that gives up after
// 300 s. The job is registered with the hub while it is not handed over, so a logout or another
// user's login ends it with one report and nothing of it reaches the next user's stream.
#include "app/EIM_XMPP/legacy/LegacyJob.h"

#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/ImOutbox.h"
#include "app/EIM_XMPP/Model/FileInfo.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "app/EIM_XMPP/legacy/LegacyStanzas.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace legacy {

namespace {

std::shared_ptr<XMPPManager> hub()
{
    return XMPPManager::defaultManager();
}

double now()
{
    return foundation::Clock::shared()->now();
}

// Weak entries: being listed for retryingCount does not keep a job alive.
std::vector<std::weak_ptr<Job>>& retryingJobs()
{
    static std::vector<std::weak_ptr<Job>> jobs;
    return jobs;
}

// A second call does nothing while pendingId is set. That matters for jobs with an upload, which
// start registers at once and startRetry tries to register again.
void registerJob(const JobPtr& job)
{
    if (job->pendingId)
        return;
    // The registry owns the job until it is handed over, refused or given up.
    job->pendingId = hub()->addPendingSend(
        [job] {
            // The registration is spent once this runs, so the id is cleared and a later finish
            // has no entry left to remove.
            job->pendingId = 0;
            if (job->ended)
                return;
            // Set before the cancel, so that an upload callback that still arrives stops at its
            // own check of ended and the job is reported once.
            job->ended = true;
            if (job->request)
                ImMediaUploader::cancel(*std::exchange(job->request, std::nullopt));
            if (job->refuse)
                job->refuse(job->cancelCode);
        },
        job->model->messageID);
}

// True when the stanza went out (or a check refused it); false while the stream is down.
bool handOver(const JobPtr& job, bool retry)
{
    // Nothing is built while the stream is down, so the stanza is made anew for each attempt that
    // has a login, with retry telling the builder which kind it is.
    if (!hub()->isLogined())
        return false;
    std::optional<xmpp::XmlElement> stanza = job->stanza(*job, retry);
    // The builder returned nothing, so the job ends without a call to refuse from here. True tells
    // the callers not to start a retry.
    if (!stanza) {
        finish(*job);
        return true;
    }
    // With waits, the result comes later through settlementOf. Without it no answer is awaited, so
    // the model is marked succeeded and settled is called right after the send.
    if (job->waits) {
        (void)hub()->sendStanzaWaiting(std::move(*stanza), job->model, settlementOf(job));
    } else {
        (void)hub()->send(std::move(*stanza));
        job->model->sendState = MessageSendState::kSucceeded;
        if (job->settled)
            job->settled(true, XMPPManagerLegacy::kDelivered);
    }
    // The job ends here even if an answer is still awaited; that works because settlementOf copied
    // the settled callback and does not need the job.
    finish(*job);
    return true;
}

void tick(const JobPtr& job);

void scheduleTick(const JobPtr& job)
{
    // The timer holds the job weakly: ownership stays with the registry entry, and a tick that
    // fires after the job is gone does nothing.
    std::weak_ptr<Job> weak = job;
    hub()->schedulePendingSend(job->pendingId, XMPPManagerLegacy::kRetrySeconds, [weak] {
        if (auto j = weak.lock())
            tick(j);
    });
}

// Does nothing for a job that is already retrying, because tick scheduled the next attempt before
// it began this one. A job that may not retry ends with uploadFailedCode, even if it had no
// upload.
void notHandedOver(const JobPtr& job)
{
    if (!job->retries)
        refuseAndFinish(*job, job->uploadFailedCode);
    else if (!job->retrying)
        startRetry(job);
}

void uploadFailed(const JobPtr& job)
{
    if (!job->retries) {
        refuseAndFinish(*job, job->uploadFailedCode);
        return;
    }
    if (!job->retrying) {
        startRetry(job);
        return;
    }
    // The time limit is tested here as well, because a tick that starts an upload returns before
    // it reaches its own test.
    if (now() > job->lateDate)
        refuseAndFinish(*job, XMPPManagerLegacy::kGaveUp);
}

void upload(const JobPtr& job, bool retry)
{
    const std::int64_t bytes = FileInfo::fileSizeAtPath(job->uploadPath);
    if (bytes < 0) {
        // The file went away after the checks: nothing can be sent.
        refuseAndFinish(*job, XMPPManagerLegacy::kFileWrong);
        return;
    }
    // The three callbacks hold the job weakly, so a running upload does not keep an abandoned job
    // alive.
    std::weak_ptr<Job> weak = job;
    job->request = ImMediaUploader::upload(
        { job->uploadCode, job->uploadName, job->uploadPath, static_cast<std::uint64_t>(bytes),
            job->uploadMime },
        [weak, retry](std::size_t written, std::size_t expected) {
            auto j = weak.lock();
            // The test for an expected size of 0 avoids a division by zero. Otherwise the fraction
            // is passed on: 512 of 2048 bytes is 0.25.
            if (!j || j->ended || expected == 0 || !j->progress)
                return;
            j->progress(static_cast<float>(written) / static_cast<float>(expected), retry);
        },
        [weak](const foundation::Value& answer) {
            auto j = weak.lock();
            if (!j)
                return;
            // An empty request is what lets the next tick act again, so it is cleared before
            // anything else is decided.
            j->request.reset();
            if (j->ended)
                return;
            // An answer the job cannot use counts as a failed upload, with the same retry and time
            // limit as a transport error.
            if (!j->applyAnswer(*j, answer)) {
                foundation::logWarning("IM", "upload of " + j->uploadName + " answered no link");
                uploadFailed(j);
                return;
            }
            // From now on tick skips the upload and only tries the hand-over, so a stream that is
            // down does not cost a second upload.
            j->uploaded = true;
            if (!handOver(j, j->retrying))
                notHandedOver(j);
        },
        [weak](const foundation::Error& error) {
            auto j = weak.lock();
            if (!j)
                return;
            j->request.reset();
            if (j->ended)
                return;
            foundation::logInfo(
                "IM", "upload of " + j->uploadName + " failed: " + error.description());
            uploadFailed(j);
        });
}

void tick(const JobPtr& job)
{
    if (job->ended)
        return;
    // Scheduled before the work, so that the early returns below leave the chain of ticks running.
    // If the job ends during this tick, a later one stops at the check of ended.
    scheduleTick(job);
    if (job->request)
        return;  // one upload at a time: the last one still runs
    if (!job->uploadPath.empty() && !job->uploaded) {
        upload(job, true);
        return;
    }
    if (handOver(job, true))
        return;
    // Tested after the attempt, so a late tick still gets one last try. If retrying began at 0 s,
    // lateDate is 300 s, and the first failed tick after that gives up.
    if (now() > job->lateDate)
        refuseAndFinish(*job, XMPPManagerLegacy::kGaveUp);
}

}  // namespace

// Captures only the settled callback, since the job has usually ended by the time an answer comes.
// A timeout becomes kNoAnswer and any other error kReturned.
XMPPManager::MessageStateBlock settlementOf(const JobPtr& job)
{
    return [settled = job->settled](bool ok, NRIMError error, std::shared_ptr<MessageModel>) {
        if (!settled)
            return;
        if (ok)
            settled(true, XMPPManagerLegacy::kDelivered);
        else if (error.code() == ImOutbox::kTimeoutCode)
            settled(false, XMPPManagerLegacy::kNoAnswer);
        else
            settled(false, XMPPManagerLegacy::kReturned);
    };
}

void start(const JobPtr& job)
{
    if (!job->uploadPath.empty()) {
        // Must come before the upload: its callbacks hold the job weakly, so without the
        // registry's hold the job could vanish as soon as the caller lets go of it.
        registerJob(job);
        upload(job, false);
        return;
    }
    if (!handOver(job, false))
        notHandedOver(job);
}

void startRetry(const JobPtr& job)
{
    registerJob(job);
    // The limit is set once, at the first retry, so later failures cannot push it back. The
    // callers above test retrying first, because the scheduling below stands outside this guard
    // and would run again.
    if (!job->retrying) {
        job->retrying = true;
        job->lateDate = now() + XMPPManagerLegacy::kGiveUpSeconds;
        // Clears out entries of freed jobs at each new retry, which keeps the list from growing
        // without end.
        std::erase_if(retryingJobs(), [](const std::weak_ptr<Job>& j) { return j.expired(); });
        retryingJobs().push_back(job);
    }
    scheduleTick(job);
}

std::size_t retryingCount()
{
    return std::count_if(retryingJobs().begin(), retryingJobs().end(), [](const auto& weak) {
        auto j = weak.lock();
        return j && !j->ended;
    });
}

// Dropping the registry entry may free the job, so it is the last step and nothing touches job
// afterwards. The id is zeroed before the hub is called, and a second finish finds nothing to
// remove.
void finish(Job& job)
{
    job.ended = true;
    if (job.pendingId)
        hub()->removePendingSend(std::exchange(job.pendingId, 0));
}

void refuseAndFinish(Job& job, std::int32_t code)
{
    // Kept alive through the report: finishing drops the registry's hold on the job.
    auto self = job.shared_from_this();
    // Ended before the report, so that whatever refuse runs finds the job already closed and
    // unregistered.
    finish(job);
    if (self->refuse)
        self->refuse(code);
}

// Shared steps ---------------------------------------------------------------------------------

bool postedToMain(std::function<void()> call)
{
    // False means nothing was posted: the caller is already on the main thread and has to do the
    // work itself. After true the caller should return, as the call will run there.
    if (foundation::RunLoop::isMainThread())
        return false;
    foundation::DispatchQueue::main()->async(std::move(call));
    return true;
}

void later(std::function<void()> report)
{
    foundation::DispatchQueue::main()->async(std::move(report));
}

// Returns the fresh id even when the model already has a messageID, so the two are equal only if
// the model's was empty. Progress is called last, when the record already shows kSending and its
// times.
std::string setUp(const std::shared_ptr<MessageModel>& record, std::int64_t fileType,
    std::int64_t chatType, const XMPPManagerLegacy::ProgressBlock& progress, bool withCopy)
{
    MessageModel& model = *record;
    model.fileType = fileType;
    model.chatType = chatType;
    std::string uuid = XmlMessage::RandomId();
    if (model.messageID.empty())
        model.messageID = uuid;
    model.receivedTime = DateText::nowDateStringWithFormatter();
    model.timeStamp = DateText::nowSeconds();
    model.sendState = MessageSendState::kSending;
    if (progress) {
        if (withCopy) {
            auto copy = std::make_shared<MessageModel>();
            XMPPManagerLegacy::newMessageModel(*copy, model);
            progress(std::move(copy), 0.0);
        } else {
            progress(record, 0.0);
        }
    }
    return uuid;
}

std::function<void(std::int32_t)> stateRefusal(
    XMPPManagerLegacy::StateBlock block, std::shared_ptr<MessageModel> model)
{
    return [block = std::move(block), model = std::move(model)](std::int32_t code) {
        if (block)
            block(false, code, model);
    };
}

std::function<void(bool, std::int32_t)> stateSettlement(
    XMPPManagerLegacy::StateBlock block, std::shared_ptr<MessageModel> model)
{
    return [block = std::move(block), model = std::move(model)](bool ok, std::int32_t code) {
        if (block)
            block(ok, code, model);
    };
}

namespace {

// Texts of different length are unequal, as both ranges are given with their ends. The casts are
// needed because tolower is undefined for negative char values.
bool equalFolded(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// One bad entry refuses the whole list, and refuse must be callable since it is not tested. If all
// entries pass judgeUser, "Bob", "AMY", "bob" with the recipient "amy" leave only "Bob": the first
// spelling is kept.
std::optional<Names> blindCopies(const std::vector<std::string>& bcc, std::string_view to,
    const std::function<void(std::int32_t)>& refuse)
{
    Names list;
    for (const std::string& entry : bcc) {
        if (XMPPManager::judgeUser(entry) != 0) {
            refuse(XMPPManagerLegacy::kBadBcc);
            return std::nullopt;
        }
        // The recipient is left out because chatAddress appends it to this same list.
        if (equalFolded(entry, to))
            continue;
        if (std::any_of(list.begin(), list.end(),
                [&](const std::string& kept) { return equalFolded(kept, entry); }))
            continue;
        list.push_back(entry);
    }
    return list;
}

// With blind copies the stanza is addressed to the bare domain and the recipient joins bcc, so the
// call changes the caller's list and belongs once in a send. The recipient's address is checked in
// both cases, and a refusal leaves bcc as it was.
std::optional<std::string> chatAddress(std::string_view to, Names& bcc, bool withResource,
    const std::function<void(std::int32_t)>& refuse)
{
    auto address = withResource ? userAddress(to) : bareUserAddress(to);
    if (!address) {
        refuse(XMPPManagerLegacy::kInvalid);
        return std::nullopt;
    }
    if (bcc.empty())
        return address;
    bcc.emplace_back(to);
    return bareDomain();
}

// When nothing comes back, refuse has already been called, so the caller only has to return.
std::optional<std::string> roomAddress(
    std::string_view groupId, const std::function<void(std::int32_t)>& refuse)
{
    auto address = conferenceAddress(groupId);
    if (!address)
        refuse(XMPPManagerLegacy::kInvalid);
    return address;
}

}  // namespace legacy
