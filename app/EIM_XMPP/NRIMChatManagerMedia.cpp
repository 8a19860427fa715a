// The message facade's media kinds (picture, video, location, voice) and the file: checks of
// the local file, the upload, the links of the answer copied into the payload, the hand-over.
// A failed media upload retries every 10 s and gives up with 6 after 300 s; a record that has
// been uploaded is not uploaded again, and it is handed over only to an authenticated stream.
// The send stays registered with the hub until it is handed over, so a logout ends it.
// Main thread only; upload results arrive on the main queue. The main thread only looks at a
// media file (its length and access by stat, a picture's size from its header); the HTTP
// client's I/O thread reads it, once, as the upload streams it.
#include "app/EIM_XMPP/NRIMChatManager.h"

#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/FileInfo.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/internal/ChatSend.h"
#include "app/EIM_XMPP/internal/ImageSize.h"

#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace {

using im::internal::Job;
using Kind = XMPPManager::MessageKind;

// Also the code for a media upload whose error carries the hint Never, even when that happens on
// the first try.
constexpr std::int32_t kGaveUp = 6;
constexpr std::int32_t kNoNetwork = 18;
constexpr std::int32_t kNotLoggedIn = 57;
constexpr std::int32_t kFileUploadFailed = 2;

// Whether this process may open the file for reading, asked of the file system alone.
bool isReadable(const std::string& path)
{
    // AT_EACCESS asks with the effective user and group ids, the ones an actual open is judged by;
    // plain access() would use the real ids.
    return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

// The picture's size as whole-number texts; nothing when the file is no picture.
std::optional<std::pair<std::string, std::string>> pictureSize(std::string_view path)
{
    // The first member is the width and the second the height; the checks copy them into the
    // payload in that order.
    auto size = im::internal::imagePixelSizeOfFile(path);
    if (!size)
        return std::nullopt;
    return std::pair { std::to_string(size->first), std::to_string(size->second) };
}

std::int32_t recipient(const MessageModel& m)
{
    // 0 means the recipient is fine, so the checks can test the result directly and return
    // anything else as their own code.
    return NRIMChatManager::defaultManager()->judgeToInMessageModel(m);
}

// The whole-number part of a coordinate text (0 for no number).
long long wholeNumber(std::string_view text)
{
    // from_chars reads the longest numeric prefix and takes no leading blank or plus sign: "31.9N"
    // parses as 31.9 and gives 31, while " 31" fails and gives 0.
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // from_chars accepts "inf" and "nan" without an error, so finiteness needs its own test before
    // the cast to an integer.
    if (ec != std::errc() || !std::isfinite(value))
        return 0;
    // Truncation goes toward zero: "-33.9" becomes -33, not -34.
    return static_cast<long long>(std::trunc(value));
}

void plan(im::internal::SendJob& job, std::string path, std::string code, std::string mime)
{
    // The name must be taken before the next line moves `path` away.
    job.uploadName = ImMediaUploader::lastPathComponent(path);
    job.uploadPath = std::move(path);
    job.uploadCode = std::move(code);
    job.uploadMime = std::move(mime);
}

// Checks (after the login check) ----------------------------------------------------------------

std::int32_t checkPicture(im::internal::SendJob& job)
{
    MessageModel& m = *job.model;
    auto& p = m.imageChatData;
    // A missing payload is treated as an empty path for now; its own code comes further down,
    // after the file and recipient checks. The order of the checks decides which code a record
    // with several problems reports.
    const std::string path = p ? p->imagePath : std::string();
    auto size = pictureSize(path);
    // The size is written into the record even if a later check refuses the send. A file without a
    // readable size is not refused here but at the end, with 23.
    if (p && size) {
        p->width = size->first;
        p->height = size->second;
    }
    if (!FileInfo::isMatchTypeOfGifImageFile(path))
        return 23;
    const std::int64_t bytes = FileInfo::fileSizeAtPath(path);
    if (bytes < 0)
        return 24;
    // The limit itself is already too much for a picture: 10485759 bytes pass, 10485760 report 22.
    if (bytes == 0 || bytes >= NRIMChatManager::kMaxFileBytes)
        return 22;
    if (std::int32_t code = recipient(m))
        return code;
    if (!p)
        return NRIMErrorCode::kParaNil;
    if (path.empty())
        return NRIMErrorCode::kParaNull;
    if (!size)
        return 23;
    plan(job, path, "1", "image/jpeg");
    return 0;
}

std::int32_t checkVideo(im::internal::SendJob& job)
{
    MessageModel& m = *job.model;
    auto& p = m.chatVideoModel;
    if (p) {
        // Width and height come from the preview picture, not the video. A preview that cannot be
        // read is no reason to refuse; the payload then keeps the values it had.
        if (auto size = pictureSize(p->videoImageLink)) {
            p->width = size->first;
            p->height = size->second;
        }
    }
    if (std::int32_t code = recipient(m))
        return code;
    if (!p)
        return NRIMErrorCode::kParaNil;
    std::erase(p->videoDowloadUrl, ' ');
    // This refers to the payload's own field, which applyReply later overwrites with the server's
    // link. plan takes a copy, so a repeated upload still finds the local file.
    const std::string& path = p->videoDowloadUrl;
    if (path.empty())
        return NRIMErrorCode::kParaNull;
    if (!FileInfo::isMatchTypeOfVideoFile(path))
        return 23;
    const std::int64_t bytes = FileInfo::fileSizeAtPath(path);
    if (bytes < 0)
        return 24;
    if (bytes == 0 || bytes > NRIMChatManager::kMaxFileBytes)
        return 22;
    plan(job, path, "4", "mp4");
    // Makes the upload callback in startUpload drop fractions of 0, since progress was already
    // given 0 when the send began.
    job.skipZeroProgress = true;
    return 0;
}

std::int32_t checkLocation(im::internal::SendJob& job)
{
    MessageModel& m = *job.model;
    auto& p = m.locationDataModel;
    std::optional<std::pair<std::string, std::string>> size;
    // `size` is declared outside the condition because its absence is reported only at the end,
    // with 84, after the more specific codes had their chance.
    if (p && (size = pictureSize(p->imagePath))) {
        p->width = size->first;
        p->height = size->second;
    }
    if (std::int32_t code = recipient(m))
        return code;
    if (!p || p->longitude.empty() || p->latitude.empty() || p->location_desc.empty())
        return 13;
    // The range is tested on whole degrees: a latitude of "91.2" becomes 91 and reports 14, while
    // "-45.7" becomes -45 and passes.
    const long long latitude = wholeNumber(p->latitude);
    const long long longitude = wholeNumber(p->longitude);
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return 14;
    const std::int64_t bytes = FileInfo::fileSizeAtPath(p->imagePath);
    if (bytes < 0)
        return 15;
    if (bytes > NRIMChatManager::kMaxFileBytes)
        return 22;
    // At this point original_link is still the local link, which supplies the upload's name; a
    // successful upload replaces it with the link from the answer.
    if (p->original_link.empty())
        return 15;
    if (!FileInfo::isMatchTypeOfImageFile(p->original_link)
        || !FileInfo::isMatchTypeOfImageFile(p->imagePath))
        return 17;
    if (!size)
        return 84;
    // The stored map picture goes up as it is; its name is that of the local link.
    plan(job, p->imagePath, "10", "image/jpeg");
    // Must follow plan, which has just set the name from imagePath.
    job.uploadName = ImMediaUploader::lastPathComponent(p->original_link);
    return 0;
}

std::int32_t checkVoice(im::internal::SendJob& job)
{
    MessageModel& m = *job.model;
    auto& p = m.chatVoiceData;
    // A record that carries only voicePath is completed here, because the type check and the
    // upload below work with voiceUrl.
    if (p && p->voiceUrl.empty())
        p->voiceUrl = p->voicePath;
    if (std::int32_t code = recipient(m))
        return code;
    if (!p)
        return NRIMErrorCode::kParaNil;
    if (p->voicePath.empty() || p->voiceUrl.empty())
        return NRIMErrorCode::kParaNull;
    const std::int64_t bytes = FileInfo::fileSizeAtPath(p->voicePath);
    if (bytes < 0)
        return 24;
    if (bytes == 0 || bytes > NRIMChatManager::kMaxFileBytes)
        return 22;
    if (!FileInfo::isMatchTypeOfVoiceFile(p->voiceUrl))
        return 23;
    plan(job, p->voiceUrl, "5", "application/octet-stream");
    return 0;
}

std::int32_t checkFile(im::internal::SendJob& job)
{
    MessageModel& m = *job.model;
    if (std::int32_t code = recipient(m))
        return code;
    auto& p = m.fileModel;
    if (!p)
        return NRIMErrorCode::kParaNil;
    if (p->orignal_link.empty())
        return NRIMErrorCode::kParaNull;
    if (!FileInfo::isMatchTypeOfAllFile(p->orignal_link))
        return 23;
    // A file that cannot be measured (negative length) and an empty one (0) both report 24 here,
    // whereas the media checks that refuse an empty file use 22.
    if (FileInfo::fileSizeAtPath(p->orignal_link) <= 0)
        return 24;
    plan(job, p->orignal_link, "5", "application/octet-stream");
    return 0;
}

// Answers ---------------------------------------------------------------------------------------

// Copies the upload's answer into the payload. `retry`: the form of a retried upload.
void applyReply(
    im::internal::SendJob& job, const foundation::Value& reply, std::size_t bytes, bool retry)
{
    // The payload pointers below are dereferenced without a test: the check of the same kind has
    // refused a missing payload before any upload could start. `retry` changes the result for
    // pictures and videos alone.
    MessageModel& m = *job.model;
    const std::string length = std::to_string(bytes);
    switch (job.kind) {
    case Kind::Picture: {
        auto answer = ImageModel::pareImgeByDic(reply);
        auto& p = *m.imageChatData;
        p.imageName = job.uploadName;
        // The first upload passes the link through realOriginalLink; a repeated one stores it as
        // the server gave it.
        p.originalLink = retry ? answer->original_link
                               : ImMediaUploader::realOriginalLink(answer->original_link);
        p.middleLink = answer->middle_link;
        p.smallLink = answer->small_link;
        p.fileLength = length;
        break;
    }
    case Kind::Video: {
        auto answer = ChatVideoModel::pareVideoByDic(reply);
        auto& p = *m.chatVideoModel;
        p.videoName = job.uploadName;
        p.videoDowloadUrl = answer->videoDowloadUrl;
        p.videoImageLink = answer->videoImageLink;
        p.videoPlyaTime = answer->videoPlyaTime;
        p.videoLenth = length;
        // After a first upload the server's measure text replaces the size, with the width taken
        // from its "_"-separated parts. After a repeated upload the size found by checkVideo
        // stays.
        if (!retry) {
            p.width = StringSplit::splitString(answer->measure, "_", 1);
            p.height = StringSplit::splitStringGetImageHeight(answer->measure);
        }
        break;
    }
    case Kind::Location: {
        auto& p = *m.locationDataModel;
        p.original_link = ImMediaUploader::realOriginalLink(reply["original_link"].string());
        p.fileLength = length;
        break;
    }
    case Kind::Voice: {
        auto answer = VoiceModel::pareByDic(reply);
        auto& p = *m.chatVoiceData;
        p.voiceName = job.uploadName;
        // From here voiceUrl holds the link to send instead of a local path, so the record must
        // not be uploaded again; job.uploaded guards that.
        p.voiceUrl = answer->link;
        break;
    }
    case Kind::File: {
        auto answer = FileModel::filePareByDic(reply);
        auto& p = *m.fileModel;
        p.orignal_link = answer->orignal_link;
        // Exact bytes: a rounded size would tell receivers a wrong length.
        p.size = length;
        p.fileName = job.uploadName;
        break;
    }
    // These kinds are listed instead of using a default, so a compiler that warns about unhandled
    // enumerators points here when a kind is added. With NDEBUG the assert is gone and the payload
    // is left unchanged.
    case Kind::Text:
    case Kind::Card:
    case Kind::SMS:
        assert(false && "only media kinds upload");
        break;
    }
}

void retryMedia(const Job& job);

// Hands the uploaded record over, or keeps it for the retry while the stream is not logged in.
void afterUpload(const Job& job)
{
    if (XMPPManager::defaultManager()->isLogined()) {
        // Unregistering comes before the hand-over: from there on the record waits for the
        // server's answer and is no longer a pending try that a cancel or logout should end.
        im::internal::unregisterPending(*job);
        (void)im::internal::handOver(*job);
        return;
    }
    if (job->kind == Kind::File) {
        // Files have no retry, so a login lost during the upload ends the send with 57.
        // Unregistering before fail matters: a state callback that asks isSending must learn that
        // this failure is the end.
        im::internal::unregisterPending(*job);
        im::internal::fail(*job, kNotLoggedIn);
        return;
    }
    retryMedia(job);
}

void uploadFailed(const Job& job, const foundation::Error& error, bool retry)
{
    const bool never = error.retry == foundation::RetryHint::Never;
    // The time limit counts only for repeated uploads, so a first failure of a media kind goes on
    // to a retry unless its hint is Never. A file ends at its first failure.
    if (job->kind == Kind::File || never || (retry && im::internal::isPastRetryLimit(*job))) {
        foundation::logWarning(
            "IM", "upload of " + job->uploadName + " failed: " + error.description());
        im::internal::unregisterPending(*job);
        im::internal::fail(*job, job->kind == Kind::File ? kFileUploadFailed : kGaveUp);
        return;
    }
    foundation::logInfo("IM",
        "upload of " + job->uploadName + " failed, tried again in 10 s: " + error.description());
    // The job stays registered, so isSending keeps answering true and a logout can still end it
    // between two tries.
    retryMedia(job);
}

void startUpload(const Job& job, bool retry)
{
    // The length is what the payload reports as uploaded; the upload fails if it changes.
    const std::int64_t length = FileInfo::fileSizeAtPath(job->uploadPath);
    // The file passed its check earlier but may have vanished since, above all before a repeated
    // try. The hint Later lets a media kind try again in case it returns; a file kind ends with 2.
    if (length < 0) {
        uploadFailed(job,
            foundation::Error {
                "NRIMChatManager", 1, "file unreadable", foundation::RetryHint::Later },
            retry);
        return;
    }
    const auto count = static_cast<std::size_t>(length);
    // The job holds the request, and the request's callbacks need the job. Capturing it strongly
    // would tie the two in a cycle, so each callback locks the weak pointer and does nothing when
    // the job is gone.
    std::weak_ptr<im::internal::SendJob> weak = job;
    job->request = ImMediaUploader::upload(
        { job->uploadCode, job->uploadName, job->uploadPath, count, job->uploadMime },
        [weak](std::size_t written, std::size_t expected) {
            auto j = weak.lock();
            // An expected length of 0 would make the division below meaningless.
            if (!j || expected == 0)
                return;
            const float fraction = static_cast<float>(written) / static_cast<float>(expected);
            if (fraction == 0 && j->skipZeroProgress)
                return;
            // A send that has ended, for example by a logout, must not report progress any more,
            // even if its upload still delivers some.
            if (im::internal::isStillPending(*j) && j->progress)
                j->progress(j->model, fraction);
        },
        [weak, count, retry](const foundation::Value& reply) {
            auto j = weak.lock();
            if (!j)
                return;
            // Cleared before anything else, because the retry firing takes a set request for an
            // upload still running and would keep waiting.
            j->request.reset();
            if (!im::internal::isStillPending(*j))
                return;  // ended by a logout while the upload ran
            applyReply(*j, reply, count, retry);
            // Set before afterUpload: if the stream is not logged in, the retry sees the flag and
            // repeats only the hand-over, not the upload.
            j->uploaded = true;
            afterUpload(j);
        },
        [weak, retry](const foundation::Error& error) {
            auto j = weak.lock();
            if (!j)
                return;
            j->request.reset();
            if (im::internal::isStillPending(*j))
                uploadFailed(j, error, retry);
        });
}

void retryMedia(const Job& job)
{
    // One call arranges one firing, so each branch that wants another try calls retryMedia again.
    // At a period of 10 s and a limit of 300 s that leaves room for about 30 firings.
    im::internal::scheduleRetry(job, [](const Job& j) {
        ++j->firings;
        // Starting a second upload now would send the same file twice and replace the running
        // request.
        if (j->request) {
            retryMedia(j);  // the last upload still runs
            return;
        }
        if (j->uploaded) {
            if (XMPPManager::defaultManager()->isLogined()) {
                afterUpload(j);
            } else if (im::internal::isPastRetryLimit(*j)) {
                im::internal::unregisterPending(*j);
                im::internal::fail(*j, kGaveUp);
            } else {
                retryMedia(j);
            }
            return;
        }
        // The address is prepared anew before each repeated upload. A refusal ends the send, so
        // the job has to leave the hub here.
        if (!im::internal::prepareAddress(*j)) {
            im::internal::unregisterPending(*j);
            return;
        }
        // Passing true is what switches on the time limit in uploadFailed and the retry form in
        // applyReply.
        startUpload(j, true);
    });
}

using MediaCheck = std::int32_t (*)(im::internal::SendJob&);

void sendMedia(const Job& job, std::int64_t fileType, MediaCheck check)
{
    // beginSend yields no job when the send has already ended there, for instance for a missing
    // callback.
    if (!job)
        return;
    MessageModel& m = *job->model;
    // The cheap checks come first and the kind's own check, which looks at the file, after them.
    // Nothing is registered yet, so these exits call fail without unregistering.
    if (std::int32_t code = im::internal::kindCheck(m, true, true, fileType))
        return im::internal::fail(*job, code);
    if (!im::internal::isReachable())
        return im::internal::fail(*job, kNoNetwork);
    if (!XMPPManager::defaultManager()->isLogined())
        return im::internal::fail(*job, kNotLoggedIn);
    if (std::int32_t code = check(*job))
        return im::internal::fail(*job, code);
    if (!im::internal::prepareAddress(*job))
        return;
    // Measuring a length by stat needs no read permission on the file, so a video can pass
    // checkVideo and still not be openable; that reports 1.
    if (job->kind == Kind::Video && !isReadable(job->uploadPath))
        return im::internal::fail(*job, 1);
    // Must precede startUpload: its callbacks ignore a job that is not pending, so an unregistered
    // send would end without a report.
    im::internal::registerPending(job);
    startUpload(job, false);
}

}  // namespace

// The five entry points differ only in the kind, the file type that kindCheck is given and the
// check function; sendMedia does the rest. The method text passed to beginSend names the calling
// method.
void NRIMChatManager::sendImage(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendMedia(
        im::internal::beginSend("-[NRIMChatManager sendImage:messageProgress:messageBlock:]",
            Kind::Picture, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        MessageModel::kPicture, checkPicture);
}

void NRIMChatManager::sendVideo(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendMedia(
        im::internal::beginSend("-[NRIMChatManager sendVideo:messageProgress:messageBlock:]",
            Kind::Video, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        MessageModel::kVideo, checkVideo);
}

void NRIMChatManager::sendLocation(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendMedia(
        im::internal::beginSend("-[NRIMChatManager sendLocation:messageProgress:messageBlock:]",
            Kind::Location, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        MessageModel::kLocation, checkLocation);
}

void NRIMChatManager::sendVoice(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendMedia(
        im::internal::beginSend("-[NRIMChatManager sendVoice:messageProgress:messageBlock:]",
            Kind::Voice, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        MessageModel::kVoice, checkVoice);
}

// Takes the same path as the media kinds, but afterUpload and uploadFailed end a file where they
// would retry the others, so its upload runs at most once.
void NRIMChatManager::sendFile(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendMedia(
        im::internal::beginSend("-[NRIMChatManager sendFile:messageProgress:messageBlock:]",
            Kind::File, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        MessageModel::kFile, checkFile);
}
