// The uploading senders of the older interface: pictures, video, locations, voice and the file
// upload. Each checks the local file (at most 10485760 bytes), uploads it, writes the answer's
// links into the payload and hands the stanza over on a logged-in stream; a failed upload, or
// a stream that is down when the answer comes, leaves the job to its retry (legacy::Job).
// Main queue only; upload results arrive there. No local path leaves the device: a stanza
// names a local file by its last path component only.
#include "app/EIM_XMPP/legacy/XMPPManagerLegacy.h"

#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/FileInfo.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "app/EIM_XMPP/internal/ImageSize.h"
#include "app/EIM_XMPP/legacy/LegacyJob.h"
#include "app/EIM_XMPP/legacy/LegacyStanzas.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <utility>

using legacy::Job;
using legacy::JobPtr;
using xmpp::XmlElement;
using Stanza = std::optional<XmlElement>;

namespace {

constexpr std::int32_t kSizeWrong = 22;
constexpr std::int32_t kTypeWrong = 23;
constexpr std::int32_t kNoFile = 24;
// Stands for a missing payload, an empty coordinate or an empty description alike.
constexpr std::int32_t kLocationMissing = 13;
constexpr std::int32_t kLocationWrong = 14;
// Used both for an absent local map picture and for an empty link.
constexpr std::int32_t kMapMissing = 15;
constexpr std::int32_t kMapType = 17;

std::shared_ptr<XMPPManager> hub()
{
    return XMPPManager::defaultManager();
}

// The test uses the effective user's rights. It tells a file that exists but may not be opened
// from one that is absent, which the size check reports with its own code.
bool isReadable(const std::string& path)
{
    return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

// The picture's pixel size as whole-number texts; nothing for a file that is no picture.
std::optional<std::pair<std::string, std::string>> pictureSize(std::string_view path)
{
    // A file of 640 by 480 pixels gives the pair "640" and "480".
    auto size = im::internal::imagePixelSizeOfFile(path);
    if (!size)
        return std::nullopt;
    return std::pair { std::to_string(size->first), std::to_string(size->second) };
}

// A coordinate as a number within `limit`; nothing for a text that is no number or lies out.
bool isCoordinate(std::string_view text, double limit)
{
    // The whole text must be used up: "31.2x" stops at the x and is refused, as are an empty text
    // and one with a leading space. "nan" and "inf" do parse, so the finite test is needed. The
    // limits themselves pass: with 90, "-90" is accepted and "90.5" is not.
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)
        && value >= -limit && value <= limit;
}

// When the stop character is absent, find gives npos and substr returns the whole text: "480|7"
// and "480" both give "480".
std::string upTo(std::string_view text, char stop)
{
    return std::string(text.substr(0, text.find(stop)));
}

// The path and name set here are read again when the answer arrives, to fill the payload's name
// and byte count.
void plan(Job& job, std::string path, std::string name, std::string code, std::string mime)
{
    job.uploadPath = std::move(path);
    job.uploadName = std::move(name);
    job.uploadCode = std::move(code);
    job.uploadMime = std::move(mime);
}

// Builds the part the media senders share. The caller still has to add plan, applyAnswer and
// stanza before legacy::start. Refusal and settlement are made from the same block, so early
// checks and the final result reach the same receiver.
JobPtr mediaJob(const std::shared_ptr<MessageModel>& message,
    const XMPPManagerLegacy::StateBlock& block, const XMPPManagerLegacy::ProgressBlock& progress,
    std::shared_ptr<MessageModel> firstTarget)
{
    auto job = std::make_shared<Job>();
    job->model = message;
    job->refuse = legacy::stateRefusal(block, message);
    job->settled = legacy::stateSettlement(block, message);
    // A first send reports to the set-up's copy (when it made one), a retry the record itself.
    job->progress
        = [progress, message, firstTarget = std::move(firstTarget)](double fraction, bool retry) {
              if (progress)
                  progress(retry || !firstTarget ? message : firstTarget, fraction);
          };
    return job;
}

std::shared_ptr<MessageModel> copyOf(const std::shared_ptr<MessageModel>& message)
{
    auto copy = std::make_shared<MessageModel>();
    XMPPManagerLegacy::newMessageModel(*copy, *message);
    return copy;
}

// The common set-up, with the copy it reports kept for the upload's progress.
std::shared_ptr<MessageModel> setUpWithCopy(const std::shared_ptr<MessageModel>& message,
    std::int64_t fileType, std::int64_t chatType, const XMPPManagerLegacy::ProgressBlock& progress,
    std::string* uuid)
{
    *uuid = legacy::setUp(message, fileType, chatType, nullptr);
    // Taken after the set-up, so the copy carries what that wrote. Since the set-up was given no
    // progress block, the opening 0.0 comes from here, once and with the copy.
    auto copy = copyOf(message);
    if (progress)
        progress(copy, 0.0);
    return copy;
}

// Reports 2 but does not end the send: the caller goes on with its checks and may still start the
// job, which can upload now and hand over later. A caller must therefore be ready for a further
// result after 2.
void notConnectedLater(const JobPtr& job)
{
    if (hub()->isLogined())
        return;
    // Captures the refusal alone, not the job, so the posted call does not keep the job alive.
    legacy::later([refuse = job->refuse] { refuse(XMPPManagerLegacy::kNotConnected); });
}

// True means the code has been reported and the caller must return without reporting again. A code
// of 0 reports nothing.
bool refused(Job& job, std::int32_t code)
{
    if (code)
        job.refuse(code);
    return code != 0;
}

// A stanza that is made once the upload has answered: the address is settled by then.
XmlElement head(const Job& job, bool group, const std::string& to, const legacy::Names& bcc)
{
    // Id and attribute are read when the stanza is built, not when the job is set up. The file
    // upload relies on this, because it gives its message an id only once the answer is in.
    const MessageModel& m = *job.model;
    XmlElement s = legacy::messageHead(group, to, m.messageID, m.attribute);
    if (!group)
        legacy::addBccForMessage(s, bcc);
    return s;
}

// The one-to-one address: recipient and blind copies checked (their codes reported).
std::optional<std::pair<std::string, legacy::Names>> chatTarget(Job& job, bool withResource)
{
    // The order fixes which code is heard when several things are wrong: first the recipient's
    // name, then the blind copies, then the address. An empty result has already been reported, so
    // callers only return.
    const MessageModel& m = *job.model;
    if (refused(job, XMPPManager::judgeUser(m.to)))
        return std::nullopt;
    auto bcc = legacy::blindCopies(m.bccList(), m.to, job.refuse);
    if (!bcc)
        return std::nullopt;
    auto to = legacy::chatAddress(m.to, *bcc, withResource, job.refuse);
    if (!to)
        return std::nullopt;
    return std::pair { std::move(*to), std::move(*bcc) };
}

std::optional<std::string> roomTarget(Job& job)
{
    // The room name is judged first, so a bad one is reported once and roomAddress is not reached.
    if (refused(job, JudgePara::judgeRoomJid(job.model->to)))
        return std::nullopt;
    return legacy::roomAddress(job.model->to, job.refuse);
}

}  // namespace

// Pictures --------------------------------------------------------------------------------------

namespace {

// Works in three stages: measure the picture and set up the record, refuse what cannot be sent,
// then give the job its upload plan and its two closures. The closures run after this function has
// returned, so they capture by value what they need of its locals.
void sendPicture(const std::shared_ptr<XMPPManagerLegacy>& self,
    const std::shared_ptr<MessageModel>& message, const XMPPManagerLegacy::ProgressBlock& progress,
    const XMPPManagerLegacy::StateBlock& block, bool group)
{
    auto& p = message->imageChatData;
    const std::string path = p ? p->imagePath : std::string();
    auto size = pictureSize(path);
    // Stored before the set-up, so the width and height are in place when the copy is made and the
    // first progress report goes out. A picture that cannot be measured is refused only further
    // down, after the recipient.
    if (p && size) {
        p->width = size->first;
        p->height = size->second;
    }
    std::string uuid;
    auto copy = setUpWithCopy(message, MessageModel::kPicture, group ? 1 : 0, progress, &uuid);
    JobPtr job = mediaJob(message, block, progress, copy);
    notConnectedLater(job);
    if (!p)
        return job->refuse(XMPPManagerLegacy::kNil);
    if (!FileInfo::isMatchTypeOfGifImageFile(path))
        return job->refuse(kTypeWrong);
    // A negative size stands for a file that is not there. These file checks come before the
    // address, so a missing picture sent to a bad name reports 24.
    const std::int64_t bytes = FileInfo::fileSizeAtPath(path);
    if (bytes < 0)
        return job->refuse(kNoFile);
    if (bytes == 0 || bytes >= XMPPManagerLegacy::kMaxFileBytes)
        return job->refuse(kSizeWrong);
    // The address is settled once, here, and captured by the stanza closure. A retry goes to the
    // same place even if the record's recipient has changed since.
    std::string to;
    legacy::Names bcc;
    if (group) {
        auto room = roomTarget(*job);
        if (!room)
            return;
        to = std::move(*room);
    } else {
        auto target = chatTarget(*job, true);
        if (!target)
            return;
        std::tie(to, bcc) = std::move(*target);
    }
    // The type test looked only at the path; this one catches a file whose ending fits but whose
    // content gives no size.
    if (!size)
        return job->refuse(XMPPManagerLegacy::kFileWrong);
    const std::string name = ImMediaUploader::lastPathComponent(path);
    plan(*job, path, name, "1", "image/jpeg");
    const std::string width = size->first;
    const std::string height = size->second;
    // Moves the answer into the record. An answer without an original link returns false before
    // the payload is touched, so the record never holds half an answer.
    job->applyAnswer = [width, height](Job& j, const foundation::Value& answer) {
        auto image = ImageModel::pareImgeByDic(answer);
        if (image->original_link.empty())
            return false;
        // Dereferenced without a test, because a null payload was refused before the job started.
        // The record has to keep its payload until the job is over.
        auto& payload = *j.model->imageChatData;
        payload.imageName = j.uploadName;
        payload.originalLink = image->original_link;
        payload.middleLink = image->middle_link;
        payload.smallLink = image->small_link;
        // The length is the local file's byte count as text, for instance "2048", and not a number
        // from the answer.
        payload.fileLength = std::to_string(FileInfo::fileSizeAtPath(j.uploadPath));
        payload.width = width;
        payload.height = height;
        return true;
    };
    // Held weakly, so a job that waits does not keep the manager alive. If it is gone, the stanza
    // is still built and only groupChatID is left unset.
    std::weak_ptr<XMPPManagerLegacy> weak = self;
    // Depends on applyAnswer having filled the payload. It may run again for a retry, and then
    // makes a new thread id while the message id stays the record's.
    job->stanza = [weak, group, to, bcc](Job& j, bool retry) -> Stanza {
        const auto& payload = *j.model->imageChatData;
        if (group) {
            if (auto owner = weak.lock())
                owner->groupChatID = j.model->messageID;
        }
        XmlElement s = head(j, group, to, bcc);
        legacy::addText(s, "body", im::wire::kFileBody);
        if (!group)
            legacy::addText(s, "thread", XmlMessage::RandomId());
        legacy::Fields fields { { "fileName", payload.imageName },
            { "fileType", legacy::pictureFileType(j.uploadPath) },
            { "original_link", payload.originalLink }, { "middle_link", payload.middleLink },
            { "small_link", payload.smallLink }, { "fileLength", payload.fileLength },
            { "width", payload.width }, { "height", payload.height } };
        // A first one-to-one send leaves this field out; group sends and retries add it. For
        // "/a/b/c.jpg" the value is "c.jpg".
        if (group || retry)
            fields.emplace_back("imagepath", ImMediaUploader::lastPathComponent(j.uploadPath));
        legacy::addFileExtension(s, fields);
        if (!group)
            legacy::addRequest(s, false);
        return s;
    };
    // Comes last, because the job needs its plan and both closures before it runs.
    legacy::start(job);
}

}  // namespace

void XMPPManagerLegacy::sendImage(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    // False means there is nothing left to do here: the call was either posted to the main queue
    // or ended for a missing record. Past this point the record is not null, which sendPicture
    // relies on.
    if (!enterSend([self = shared_from_this(), message, messageschedule,
                       messageblock] { self->sendImage(message, messageschedule, messageblock); },
            imgMsgSendScheduleBlock, imgMsgSendStateBlock, message, messageschedule, messageblock))
        return;
    sendPicture(shared_from_this(), message, messageschedule, messageblock, false);
}

void XMPPManagerLegacy::sendGroupImage(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    // Shares the progress property with sendImage but has a state property of its own, so the
    // progress property holds the block of whichever of the two ran last.
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendGroupImage(message, messageschedule, messageblock);
            },
            imgMsgSendScheduleBlock, imgGroupMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendPicture(shared_from_this(), message, messageschedule, messageblock, true);
}

// Video -------------------------------------------------------------------------------------------

namespace {

// Follows the same stages as the picture sender, but the checks are ordered by chat kind: one to
// one, a bad recipient is reported before a missing payload; in a group the payload and path come
// before the room.
void sendVideoMessage(const std::shared_ptr<XMPPManagerLegacy>& self,
    const std::shared_ptr<MessageModel>& message, const XMPPManagerLegacy::ProgressBlock& progress,
    const XMPPManagerLegacy::StateBlock& block, bool group)
{
    auto& p = message->chatVideoModel;
    // The size is that of the preview image, not of the video. Without a readable preview both
    // become "0", which does not stop the send.
    if (p) {
        auto size = pictureSize(p->videoImageLink);
        p->width = size ? size->first : "0";
        p->height = size ? size->second : "0";
    }
    std::string uuid;
    auto copy = setUpWithCopy(message, MessageModel::kVideo, group ? 1 : 0, progress, &uuid);
    JobPtr job = mediaJob(message, block, progress, copy);
    // A zero fraction of a first send is not passed on.
    job->progress = [inner = job->progress](double fraction, bool retry) {
        // The set-up has already reported 0.0 once with the copy. A retry's zero does pass, so the
        // caller sees the progress start again.
        if (fraction != 0 || retry)
            inner(fraction, retry);
    };
    notConnectedLater(job);
    std::string to;
    legacy::Names bcc;
    if (!group) {
        auto target = chatTarget(*job, true);
        if (!target)
            return;
        std::tie(to, bcc) = std::move(*target);
    }
    if (!p)
        return job->refuse(XMPPManagerLegacy::kNil);
    // Until the upload is answered this field holds the local path; applyAnswer then replaces it
    // with the link. The path is copied here so that the plan does not depend on the field.
    const std::string path = p->videoDowloadUrl;
    if (path.empty())
        return job->refuse(XMPPManagerLegacy::kEmpty);
    if (group) {
        auto room = roomTarget(*job);
        if (!room)
            return;
        to = std::move(*room);
    }
    if (!FileInfo::isMatchTypeOfVideoFile(path))
        return job->refuse(kTypeWrong);
    // A missing file gives 24, an empty one 22. A file of exactly 10485760 bytes passes, and one
    // byte more gives 22.
    const std::int64_t bytes = FileInfo::fileSizeAtPath(path);
    if (bytes < 0)
        return job->refuse(kNoFile);
    if (bytes == 0 || bytes > XMPPManagerLegacy::kMaxFileBytes)
        return job->refuse(kSizeWrong);
    // Reached only by a file that exists and has a fitting size, so 1 means here that its
    // permissions forbid reading.
    if (!isReadable(path))
        return job->refuse(XMPPManagerLegacy::kFileWrong);
    plan(*job, path, ImMediaUploader::lastPathComponent(path), "4", "mp4");
    job->applyAnswer = [](Job& j, const foundation::Value& answer) {
        auto video = ChatVideoModel::pareVideoByDic(answer);
        if (video->videoDowloadUrl.empty())
            return false;
        auto& payload = *j.model->chatVideoModel;
        // Name and byte count come from the local file; both links and the playing time come from
        // the answer. videoLenth is the byte count, not a duration.
        payload.videoName = j.uploadName;
        payload.videoDowloadUrl = video->videoDowloadUrl;
        payload.videoImageLink = video->videoImageLink;
        payload.videoPlyaTime = video->videoPlyaTime;
        payload.videoLenth = std::to_string(FileInfo::fileSizeAtPath(j.uploadPath));
        // A measure of fewer than three pieces keeps the preview's size.
        const std::string width = StringSplit::splitString(video->measure, "_", 1);
        // Pieces are counted from 0. A measure of "0_640_480|9" gives the width "640" and the
        // piece "480|9", which is cut at the bar to "480". With "0_640" the third piece is empty,
        // and neither value is changed.
        const std::string height = StringSplit::splitString(video->measure, "_", 2);
        if (!width.empty() && !height.empty()) {
            payload.width = width;
            payload.height = upTo(height, '|');
        }
        return true;
    };
    std::weak_ptr<XMPPManagerLegacy> weak = self;
    job->stanza = [weak, group, to, bcc, uuid](Job& j, bool retry) -> Stanza {
        const auto& payload = *j.model->chatVideoModel;
        if (group) {
            if (auto owner = weak.lock())
                owner->groupChatID = j.model->messageID;
        }
        // The id in the head is the record's at this moment, the same one groupChatID was given
        // above.
        XmlElement s = head(j, group, to, bcc);
        legacy::addText(s, "body", im::wire::kFileBody);
        // A first one-to-one send uses the id the set-up returned as its thread; a retry gets a
        // new one. Group video carries no thread.
        if (!group)
            legacy::addText(s, "thread", retry ? XmlMessage::RandomId() : uuid);
        legacy::addFileExtension(s,
            { { "fileName", payload.videoName }, { "fileType", "4" },
                { "original_link", payload.videoDowloadUrl },
                { "middle_link", payload.videoImageLink }, { "duration", payload.videoPlyaTime },
                { "fileLength", payload.videoLenth }, { "width", payload.width },
                { "height", payload.height } });
        // One to one, the receipt request goes out each time; in a group only a retry carries it.
        if (!group || retry)
            legacy::addRequest(s, false);
        return s;
    };
    legacy::start(job);
}

}  // namespace

void XMPPManagerLegacy::sendVideo(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend([self = shared_from_this(), message, messageschedule,
                       messageblock] { self->sendVideo(message, messageschedule, messageblock); },
            videoMsgSendScheduleBlock, videoMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendVideoMessage(shared_from_this(), message, messageschedule, messageblock, false);
}

void XMPPManagerLegacy::sendGroupVideo(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendGroupVideo(message, messageschedule, messageblock);
            },
            videoMsgSendScheduleBlock, videoGroupMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendVideoMessage(shared_from_this(), message, messageschedule, messageblock, true);
}

// Locations ---------------------------------------------------------------------------------------

namespace {

// Sends a stored map picture along with its coordinates. The coordinates and the description stay
// as the caller gave them; the answer supplies only the picture's link.
void sendLocationMessage(const std::shared_ptr<XMPPManagerLegacy>& self,
    const std::shared_ptr<MessageModel>& message, const XMPPManagerLegacy::ProgressBlock& progress,
    const XMPPManagerLegacy::StateBlock& block, bool group)
{
    auto& p = message->locationDataModel;
    std::optional<std::pair<std::string, std::string>> size;
    if (p) {
        // An unreadable map picture gives "0" for both values in the first progress report. The
        // send is refused for it later, once the other checks have passed.
        size = pictureSize(p->imagePath);
        p->width = size ? size->first : "0";
        p->height = size ? size->second : "0";
    }
    std::string uuid;
    auto copy = setUpWithCopy(message, MessageModel::kLocation, group ? 1 : 0, progress, &uuid);
    JobPtr job = mediaJob(message, block, progress, copy);
    notConnectedLater(job);
    // One code serves the missing payload and the empty coordinates, so the caller cannot tell
    // them apart. The lines below may use p freely after this.
    if (!p || p->longitude.empty() || p->latitude.empty())
        return job->refuse(kLocationMissing);
    // A latitude of "91" or a longitude of "abc" gives 14, while "-180" is still a valid
    // longitude.
    if (!isCoordinate(p->latitude, 90) || !isCoordinate(p->longitude, 180))
        return job->refuse(kLocationWrong);
    if (p->location_desc.empty())
        return job->refuse(kLocationMissing);
    // Measured once, but judged after the link for a group and before it one to one. With no local
    // picture and a link of the wrong type, a group send therefore reports 17 and a one-to-one
    // send 15.
    const std::int64_t bytes = FileInfo::fileSizeAtPath(p->imagePath);
    if (group) {
        if (p->original_link.empty())
            return job->refuse(kMapMissing);
        if (!FileInfo::isMatchTypeOfImageFile(p->original_link))
            return job->refuse(kMapType);
    }
    if (bytes < 0)
        return job->refuse(kMapMissing);
    // An empty file is not refused at this point; a picture that yields no pixel size is stopped
    // further down with 1.
    if (bytes > XMPPManagerLegacy::kMaxFileBytes)
        return job->refuse(kSizeWrong);
    if (!group) {
        if (p->original_link.empty())
            return job->refuse(kMapMissing);
        if (!FileInfo::isMatchTypeOfImageFile(p->original_link))
            return job->refuse(kMapType);
    }
    std::string to;
    legacy::Names bcc;
    if (!group) {
        // The only chat sender here that passes false for withResource to chatAddress.
        auto target = chatTarget(*job, false);
        if (!target)
            return;
        std::tie(to, bcc) = std::move(*target);
    }
    // Tests the local picture that goes up, whereas the tests above looked at original_link. One
    // to one it follows the recipient's checks; in a group it precedes the room's.
    if (!FileInfo::isMatchTypeOfImageFile(p->imagePath))
        return job->refuse(kMapType);
    if (group) {
        auto room = roomTarget(*job);
        if (!room)
            return;
        to = std::move(*room);
    }
    if (!size)
        return job->refuse(XMPPManagerLegacy::kFileWrong);
    // The stored map picture goes up as it is, under the name of the local link.
    plan(*job, p->imagePath, ImMediaUploader::lastPathComponent(p->original_link), "10",
        "image/jpeg");
    job->applyAnswer = [](Job& j, const foundation::Value& answer) {
        const std::string link = answer["original_link"].string();
        // Only a link that contains the word "original" is taken. An empty one fails the same
        // test, and in both cases the payload keeps its old link.
        if (link.find("original") == std::string::npos)
            return false;
        auto& payload = *j.model->locationDataModel;
        // Overwrites the local link. The upload name was taken from the old value when the job was
        // planned, so it does not change with this line.
        payload.original_link = ImMediaUploader::realOriginalLink(link);
        payload.fileLength = std::to_string(FileInfo::fileSizeAtPath(j.uploadPath));
        return true;
    };
    std::weak_ptr<XMPPManagerLegacy> weak = self;
    job->stanza = [weak, group, to, bcc, uuid](Job& j, bool retry) -> Stanza {
        const auto& payload = *j.model->locationDataModel;
        if (group) {
            if (auto owner = weak.lock())
                owner->groupChatID = j.model->messageID;
        }
        XmlElement s = head(j, group, to, bcc);
        legacy::addText(s, "body", im::wire::kLocationBody);
        // The set-up's id is the thread only for a first one-to-one send. Group sends and retries
        // each get a new one.
        legacy::addText(s, "thread", group || retry ? XmlMessage::RandomId() : uuid);
        // The last field differs by chat kind: a group gets the file name of the local picture, a
        // single recipient the uploaded link once more.
        legacy::addFileExtension(s,
            { { "fileName", im::wire::kLocationFileName }, { "fileType", "10" },
                { "original_link", payload.original_link }, { "fileLength", payload.fileLength },
                { "width", payload.width }, { "height", payload.height },
                { "latitude", payload.latitude }, { "longitude", payload.longitude },
                { "location_desc", payload.location_desc },
                { "imagePath",
                    group ? ImMediaUploader::lastPathComponent(payload.imagePath)
                          : payload.original_link } });
        // Locations carry the typed request in groups too, as they do when forwarded.
        legacy::addRequest(s, true);
        return s;
    };
    legacy::start(job);
}

}  // namespace

void XMPPManagerLegacy::sendLocation(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendLocation(message, messageschedule, messageblock);
            },
            locationMsgSendScheduleBlock, locationMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendLocationMessage(shared_from_this(), message, messageschedule, messageblock, false);
}

void XMPPManagerLegacy::sendGroupLocation(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendGroupLocation(message, messageschedule, messageblock);
            },
            locationMsgSendScheduleBlock, locationGroupMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendLocationMessage(shared_from_this(), message, messageschedule, messageblock, true);
}

// Voice -------------------------------------------------------------------------------------------

namespace {

// The upload takes the file named by voiceUrl, while voicePath is the recording it falls back to.
// Both are checked, since a caller may have set them to different files.
void sendVoiceMessage(const std::shared_ptr<XMPPManagerLegacy>& self,
    const std::shared_ptr<MessageModel>& message, const XMPPManagerLegacy::ProgressBlock& progress,
    const XMPPManagerLegacy::StateBlock& block, bool group)
{
    auto& p = message->chatVoiceData;
    // Done before the set-up, so the first report already names the file that will go up. A
    // voiceUrl the caller has set is left alone.
    if (p && p->voiceUrl.empty())
        p->voiceUrl = p->voicePath;
    // Stays null for a group: the set-up then reports the progress itself, and mediaJob passes the
    // record instead of a copy.
    std::shared_ptr<MessageModel> copy;
    if (group) {
        (void)legacy::setUp(message, MessageModel::kVoice, 1, progress, false);
    } else {
        std::string uuid;
        copy = setUpWithCopy(message, MessageModel::kVoice, 0, progress, &uuid);
    }
    JobPtr job = mediaJob(message, block, progress, copy);
    std::string to;
    legacy::Names bcc;
    if (!group) {
        auto target = chatTarget(*job, true);
        if (!target)
            return;
        std::tie(to, bcc) = std::move(*target);
        // Gives the one-to-one send the codes 4 and 5 for a missing payload and an empty path. A
        // group send goes straight to the size check.
        if (!p)
            return job->refuse(XMPPManagerLegacy::kNil);
        if (p->voicePath.empty())
            return job->refuse(XMPPManagerLegacy::kEmpty);
    }
    // With no payload the size counts as -1, so a group send without one ends with 24. After this
    // test p is known not to be null.
    const std::int64_t bytes = p ? FileInfo::fileSizeAtPath(p->voicePath) : -1;
    if (bytes < 0)
        return job->refuse(kNoFile);
    if (bytes == 0 || bytes > XMPPManagerLegacy::kMaxFileBytes)
        return job->refuse(kSizeWrong);
    // Comes after the size checks, so a recording refused above reports its own code without a 2
    // beside it.
    notConnectedLater(job);
    if (group) {
        auto room = roomTarget(*job);
        if (!room)
            return;
        to = std::move(*room);
        if (p->voiceUrl.empty())
            return job->refuse(XMPPManagerLegacy::kTextMissing);
    }
    // Type and size are tested on voiceUrl, because that is the file the plan uploads. The size
    // test above was made on voicePath.
    if (!FileInfo::isMatchTypeOfVoiceFile(p->voiceUrl))
        return job->refuse(kTypeWrong);
    if (FileInfo::fileSizeAtPath(p->voiceUrl) > XMPPManagerLegacy::kMaxFileBytes)
        return job->refuse(kSizeWrong);
    plan(*job, p->voiceUrl, ImMediaUploader::lastPathComponent(p->voiceUrl), "5",
        "application/octet-stream");
    // Copied before the upload starts, so a change to the record while it runs does not reach the
    // stanza.
    const std::string duration = p->duration;
    job->applyAnswer = [duration](Job& j, const foundation::Value& answer) {
        auto voice = VoiceModel::pareByDic(answer);
        if (voice->link.empty())
            return false;
        auto& payload = *j.model->chatVoiceData;
        payload.voiceName = j.uploadName;
        // From here on the field holds the link and no longer a local path; voicePath still names
        // the recording.
        payload.voiceUrl = voice->link;
        payload.duration = duration;  // the recording's, never the answer's
        return true;
    };
    std::weak_ptr<XMPPManagerLegacy> weak = self;
    // A retry builds the same stanza as a first send, except for the new thread id of a one-to-one
    // message.
    job->stanza = [weak, group, to, bcc](Job& j, bool) -> Stanza {
        const auto& payload = *j.model->chatVoiceData;
        if (group) {
            if (auto owner = weak.lock())
                owner->groupChatID = j.model->messageID;
        }
        XmlElement s = head(j, group, to, bcc);
        legacy::addText(s, "body", im::wire::kFileBody);
        if (!group)
            legacy::addText(s, "thread", XmlMessage::RandomId());
        // The stanza names the kind "2" although the upload went up under "5"; the two values are
        // separate and must not be aligned.
        legacy::addFileExtension(s,
            { { "fileType", "2" }, { "original_link", payload.voiceUrl },
                { "fileName", payload.voiceName }, { "duration", payload.duration } });
        if (!group)
            legacy::addRequest(s, false);
        return s;
    };
    legacy::start(job);
}

}  // namespace

void XMPPManagerLegacy::sendVoice(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend([self = shared_from_this(), message, messageschedule,
                       messageblock] { self->sendVoice(message, messageschedule, messageblock); },
            voiceMsgSendScheduleBlock, voiceMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendVoiceMessage(shared_from_this(), message, messageschedule, messageblock, false);
}

void XMPPManagerLegacy::sendGroupVoice(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendGroupVoice(message, messageschedule, messageblock);
            },
            voiceMsgSendScheduleBlock, voiceGroupMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    sendVoiceMessage(shared_from_this(), message, messageschedule, messageblock, true);
}

// File upload -----------------------------------------------------------------------------------

namespace {

// Serves both overloads. There is no caller's record, so it makes one to carry the recipient, the
// attribute and, after the upload, the ids. Results go out as success or a failure code, and the
// record is seen only in the progress reports.
void uploadFile(const std::shared_ptr<XMPPManagerLegacy>& self, std::optional<std::string> path,
    std::optional<std::string> recipient, std::optional<std::string> attribute,
    const legacy::Names& bccArgument, const XMPPManagerLegacy::ProgressBlock& progress,
    const XMPPManagerLegacy::VoidBlock& success, const XMPPManagerLegacy::CodeBlock& failure,
    bool group)
{
    auto message = MessageModel::create();
    message->fileType = MessageModel::kFile;
    message->chatType = group ? 1 : 0;
    message->to = recipient.value_or("");
    message->attribute = attribute.value_or("");
    message->receivedTime = DateText::nowDateStringWithFormatter();
    message->sendState = MessageSendState::kSending;
    // Reported before any check, so a call refused at once still gives one progress of 0.0 first.
    if (progress)
        progress(message, 0.0);
    auto job = std::make_shared<Job>();
    job->model = message;
    job->refuse = [failure](std::int32_t code) {
        if (failure)
            failure(code);
    };
    // The second test repeats !ok on purpose: without it, a successful upload whose caller gave no
    // success block would call the failure block.
    job->settled = [success, failure](bool ok, std::int32_t code) {
        if (ok && success)
            success();
        else if (!ok && failure)
            failure(code);
    };
    job->progress = [progress, message](double fraction, bool) {
        if (progress)
            progress(message, fraction);
    };
    // The upload gets one attempt. With retries off, a failed upload and a cancelled job both end
    // with 2.
    job->retries = false;
    job->uploadFailedCode = XMPPManagerLegacy::kNotConnected;
    job->cancelCode = XMPPManagerLegacy::kNotConnected;
    // Ends the call, where the media senders report 2 and carry on: without retries nothing would
    // send the file later.
    if (!hub()->isLogined()) {
        legacy::later([refuse = job->refuse] { refuse(XMPPManagerLegacy::kNotConnected); });
        return;
    }
    // Keeps an absent name apart from an empty one, so the check can answer each with its own
    // code. The view points into recipient, which outlives it.
    const std::optional<std::string_view> name
        = recipient ? std::optional<std::string_view>(*recipient) : std::nullopt;
    // An absent name has to be stopped here, because the address code below dereferences
    // recipient.
    if (refused(*job, group ? JudgePara::judgeRoomJid(name) : XMPPManager::judgeUser(name)))
        return;
    if (!path)
        return job->refuse(XMPPManagerLegacy::kNil);
    if (path->empty())
        return job->refuse(XMPPManagerLegacy::kEmpty);
    // An empty file is refused with 24 one to one and accepted for a group. The value measured
    // here is also the one sent as fileSize.
    const std::int64_t bytes = FileInfo::fileSizeAtPath(*path);
    if (bytes < 0 || (bytes == 0 && !group))
        return job->refuse(kNoFile);
    if (bytes > XMPPManagerLegacy::kMaxFileBytes)
        return job->refuse(kSizeWrong);
    std::string to;
    legacy::Names bcc;
    if (group) {
        // groupAddress takes no refusal block, so its failure is reported here as 27. The
        // one-to-one helpers report for themselves and need only a return.
        auto address = legacy::groupAddress(*recipient);
        if (!address)
            return job->refuse(XMPPManagerLegacy::kInvalid);
        to = std::move(*address);
    } else {
        // The copies come from the argument, not from the record made above, whose own list is not
        // filled in.
        auto copies = legacy::blindCopies(bccArgument, *recipient, job->refuse);
        if (!copies)
            return;
        bcc = std::move(*copies);
        auto address = legacy::chatAddress(*recipient, bcc, true, job->refuse);
        if (!address)
            return;
        to = std::move(*address);
    }
    const std::string fileName = ImMediaUploader::lastPathComponent(*path);
    plan(*job, *path, fileName, "5", "application/octet-stream");
    // The exact byte count: a rounded size would tell receivers a wrong length.
    const std::string sizeText = std::to_string(bytes);
    std::weak_ptr<XMPPManagerLegacy> weak = self;
    // Shared by the two closures below: applyAnswer writes the link and stanza reads it. It is on
    // the heap because both run after this function has returned.
    auto link = std::make_shared<std::string>();
    job->applyAnswer = [link, weak, group](Job& j, const foundation::Value& answer) {
        auto file = FileModel::filePareByDic(answer);
        if (file->orignal_link.empty())
            return false;
        *link = file->orignal_link;
        // Ids are made only for a usable answer. One uuid serves twice: with "a1", a group message
        // has the id prefix followed by "a1" and the thread "a1"; a one-to-one message has "a1"
        // for both.
        const std::string uuid = XmlMessage::RandomId();
        j.model->messageID = group ? im::wire::kGroupFileIdPrefix + uuid : uuid;
        j.model->thread = uuid;
        if (group) {
            if (auto owner = weak.lock())
                owner->groupChatID = j.model->messageID;
        }
        return true;
    };
    // Must run after applyAnswer, since the link, the message id and the thread are empty or unset
    // until then.
    job->stanza = [link, group, to, bcc, fileName, sizeText](Job& j, bool) -> Stanza {
        XmlElement s = head(j, group, to, bcc);
        legacy::addText(s, "body", im::wire::kFileBody);
        legacy::Fields fields { { "fileType", "6" }, { "original_link", *link },
            { "fileName", fileName } };
        // The group stanza carries the thread inside the extension, between fileName and fileSize;
        // the one-to-one stanza has it as a child after the body. This matches the layout of a
        // forwarded file.
        if (group) {
            fields.emplace_back("thread", j.model->thread);
        } else {
            legacy::addText(s, "thread", j.model->thread);
        }
        fields.emplace_back("fileSize", sizeText);
        legacy::addFileExtension(s, fields);
        if (!group)
            legacy::addRequest(s, false);
        return s;
    };
    legacy::start(job);
}

}  // namespace

void XMPPManagerLegacy::uploadFilesPath(std::optional<std::string> path,
    std::optional<std::string> senduserName, std::optional<std::string> attribute, Names bcc,
    ProgressBlock sendschedule, VoidBlock uploadSuccess, CodeBlock uploadFail)
{
    // The arguments are copied into the posted call, so they are still whole when the method runs
    // again on the main queue. The moves further down happen only in that run.
    if (legacy::postedToMain([self = shared_from_this(), path, senduserName, attribute, bcc,
                                 sendschedule, uploadSuccess, uploadFail] {
            self->uploadFilesPath(
                path, senduserName, attribute, bcc, sendschedule, uploadSuccess, uploadFail);
        }))
        return;
    // The two overloads share these three properties, so each holds the block of the latest
    // upload, whichever kind it was. The running upload uses its own copies.
    uploadSuccessful = uploadSuccess;
    messagesendschedule = sendschedule;
    uploadFileFail = uploadFail;
    uploadFile(shared_from_this(), std::move(path), std::move(senduserName), std::move(attribute),
        bcc, sendschedule, uploadSuccess, uploadFail, false);
}

void XMPPManagerLegacy::uploadFilesPath(std::optional<std::string> path,
    std::optional<std::string> senduRoomJid, std::optional<std::string> attribute,
    ProgressBlock sendschedule, VoidBlock uploadSuccess, CodeBlock uploadFail)
{
    if (legacy::postedToMain([self = shared_from_this(), path, senduRoomJid, attribute,
                                 sendschedule, uploadSuccess, uploadFail] {
            self->uploadFilesPath(
                path, senduRoomJid, attribute, sendschedule, uploadSuccess, uploadFail);
        }))
        return;
    uploadSuccessful = uploadSuccess;
    messagesendschedule = sendschedule;
    uploadFileFail = uploadFail;
    // A group upload has no blind copies, hence the empty list; the final true selects the room
    // checks and the prefixed id.
    uploadFile(shared_from_this(), std::move(path), std::move(senduRoomJid), std::move(attribute),
        {}, sendschedule, uploadSuccess, uploadFail, true);
}
