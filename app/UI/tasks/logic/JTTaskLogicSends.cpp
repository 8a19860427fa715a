// Sending discussion entries (text, voice, picture), fetching voice and description pictures,
// and uploading a description's pictures. Everything starts and answers on the main queue; the
// voice conversion and the stores of voice and picture sends run on a global worker. Each send
// keeps the store it opened when it started, so a logout in between never writes into another
// user's file.
#include "app/UI/tasks/logic/JTTaskLogic.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/service/JTPlatformManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view kLogTag = "tasks";
// Description pictures stay cached a day after their upload.
constexpr double kDescriptionImageLifetime = 86400;
// A voice entry's download is small; a bigger answer is not a voice.
constexpr std::size_t kMaxVoiceBytes = 8 * 1024 * 1024;
// 32 MiB, that is 33554432 bytes, as the limit for one downloaded description picture.
constexpr std::size_t kMaxImageBytes = 32 * 1024 * 1024;

using StatusPtr = JTTaskLogic::StatusPtr;
using Store = std::shared_ptr<JTTaskDAO>;

// Builds a local error and sets its reason by hand, so a caller can tell the cases apart by a
// short word such as "invalid_answer" or "bad_recording" without reading the message.
JTError sendError(const char* reason, const std::string& message)
{
    JTError error = JTError::local(message);
    error.reason = reason;
    return error;
}

// Keeps the reason that JTError derives from the transport error and fills in "upload_failed" only
// when there is none, so every refused upload reaches the failure block with a reason.
JTError uploadError(const std::optional<foundation::Error>& error)
{
    JTError out = JTError::create(std::nullopt, error);
    if (!out.reason)
        out.reason = "upload_failed";
    return out;
}

// The packet id serves as both statusID and packetID until the server answers. Later steps find
// the stored row by it: confirm and markFailed update by packetID, and the merge in confirm
// deletes by statusID. The new id is also written to the packetID argument, from which the media
// sends build their cache keys and file names.
StatusPtr makeLocalEntry(
    const std::string& uid, const std::string& taskID, const char* kind, std::string& packetID)
{
    packetID = JTTaskLogic::makePacketID(uid, kind);
    auto entry = std::make_shared<JTTaskStatusInfo>();
    entry->creatorID = uid;
    entry->taskID = taskID;
    entry->statusID = packetID;
    entry->packetID = packetID;
    entry->statusType = "0";
    entry->contentType = kind;
    entry->localStatus = std::string(JTTaskLogic::kSending);
    entry->isRead = "1";
    // Milliseconds as the server writes them: the entry sorts among the others, and a restart
    // knows how long ago it was left sending.
    entry->createTime = std::to_string(
        static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now() * 1000)));
    return entry;
}

// A failed insert is only logged and the send goes on: the entry object still carries the state,
// and markFailed writes the entry again if its update finds nothing to change.
void insertLocal(const Store& store, const StatusPtr& entry)
{
    if (!store || !store->addTaskStatus(entry))
        foundation::logWarning(kLogTag, "the entry being sent could not be stored");
}

// The server took the entry: the local row moves to the server's id. When a status sync
// already stored the server's row, the local row is dropped instead, so the entry is there
// once.
void confirm(
    const Store& store, const StatusPtr& entry, const JTTaskStatusInfo& server, std::string content)
{
    // Kept because the statusID is overwritten on the next line, while the stored row still
    // carries the packet id in both id columns.
    const std::string packetID = entry->packetID;
    entry->statusID = server.statusID;
    // An answer without a creator leaves the signed-in user's id in place, so the entry never
    // loses its author.
    entry->creatorID = server.creatorID.empty() ? entry->creatorID : server.creatorID;
    entry->createTime = server.createTime;
    entry->content = std::move(content);
    entry->localStatus = std::string(JTTaskLogic::kSent);
    // The entry object is already confirmed here, so what the caller holds shows as sent even when
    // no store could be opened.
    if (!store)
        return;
    // True when a sync ran between the server's save and this answer. Renaming the local row as
    // well would then give two rows with one statusID.
    if (store->statusWithID(server.statusID)) {
        // A bare entry carrying only the old id is enough to name the row to drop; the real entry
        // already bears the server's id and would name the wrong one.
        auto local = std::make_shared<JTTaskStatusInfo>();
        local->statusID = packetID;
        if (!store->deleteStatusList({ local }) || !store->addOrUpdateStatusList({ entry }))
            foundation::logWarning(kLogTag, "a confirmed entry could not be merged");
        return;
    }
    // The row is looked up by packet id because its stored statusID is still the old one. The
    // task's entry count grows by one only if that update succeeded, since || stops at the first
    // failure.
    if (!store->updateStatus(entry, { { "packetID", packetID } })
        || !store->increaseStatusCountBy(1, entry->taskID))
        foundation::logWarning(kLogTag, "a confirmed entry could not be stored");
}

// Expects the entry's packetID to be unchanged since makeLocalEntry. If the update answers false,
// for instance after a failed insert, the whole entry is written instead, so the failure is still
// there after a restart.
void markFailed(const Store& store, const StatusPtr& entry)
{
    entry->localStatus = std::string(JTTaskLogic::kSendFailed);
    // The row is still under the packet id: a failed entry never reached the server.
    if (store && !store->updateStatus(entry, { { "packetID", entry->packetID } }))
        (void)store->addOrUpdateStatusList({ entry });
}

// Posts the entry; the blocks of the sends run from here on main.
void post(const Store& store, const StatusPtr& entry, const std::string& content,
    JTTaskLogic::SendSuccess success, JTTaskLogic::SendFailure failure,
    std::function<void()> onConfirmed = nullptr)
{
    JTPlatformManager::createTaskStatusWithTaskID(
        entry->taskID, content, entry->contentType, entry->packetID,
        [store, entry, content, success, failure, onConfirmed](
            const std::shared_ptr<JTTaskStatusInfo>& server) {
            // Without an id the row could not be moved to the server's, so an answer lacking one
            // counts as a failure even though the request itself succeeded.
            if (!server || server->statusID.empty()) {
                markFailed(store, entry);
                if (failure)
                    failure(entry, sendError("invalid_answer", "the entry's answer has no id"));
                return;
            }
            // Text keeps what the server stored; media keep the link content they posted.
            confirm(store, entry, *server,
                entry->contentType == "text" && !server->content.empty() ? server->content
                                                                         : content);
            // Runs before success, so cached media already sit under the confirmed content when a
            // screen reacts to the success block and looks them up.
            if (onConfirmed)
                onConfirmed();
            if (success)
                success(entry);
        },
        [store, entry, failure](const JTError& error) {
            markFailed(store, entry);
            if (failure)
                failure(entry, error);
        });
}

// Uploads `bytes` (on main), then posts "<orgLink><suffix>" as the entry's content.
void uploadThenPost(const Store& store, const StatusPtr& entry, foundation::Data bytes,
    std::string fileName, std::string suffix, bool isAudio, JTTaskLogic::SendSuccess success,
    JTTaskLogic::SendFailure failure, std::function<void(const std::string&)> onConfirmed)
{
    // Second half of a media send: the link from the upload becomes part of the entry's content.
    // The captures are copies, because both answers arrive after uploadThenPost has returned.
    auto uploaded = [store, entry, suffix, success, failure, onConfirmed](
                        int, const foundation::Dictionary& links) {
        const std::string& link = links.get("orgLink").string();
        if (link.empty()) {
            markFailed(store, entry);
            if (failure)
                failure(entry, sendError("invalid_answer", "the upload answered no link"));
            return;
        }
        // With a link L and the suffix "?l=7" the content becomes "L?l=7". The same string is
        // handed to onConfirmed as the new cache key, so the key and the stored content cannot
        // differ.
        std::string content = link + suffix;
        post(store, entry, content, success, failure,
            [onConfirmed, content] { onConfirmed(content); });
    };
    // The entry was never posted at this point, so marking it failed leaves nothing on the server
    // to undo.
    auto refused = [store, entry, failure](int, const std::optional<foundation::Error>& error) {
        markFailed(store, entry);
        if (failure)
            failure(entry, uploadError(error));
    };
    if (isAudio)
        JTPlatformManager::uploadAudio(bytes, fileName, uploaded, refused);
    else
        JTPlatformManager::uploadImage(bytes, fileName, uploaded, refused);
}

// PNG, JPEG or GIF by their first bytes: what the description editor can show.
bool looksLikeImage(const std::string& body)
{
    // A body shorter than the prefix compares as unequal, so an empty or cut-off answer gives
    // false and is not read past its end.
    auto starts = [&](std::string_view magic) { return body.compare(0, magic.size(), magic) == 0; };
    return starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a")
        || starts("GIF89a");
}

}  // namespace

// Sends ----------------------------------------------------------------------------------------

StatusPtr JTTaskLogic::sendTextStatus(
    const std::string& text, const std::string& taskID, SendSuccess success, SendFailure failure)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    // Checked before anything is created, so a refused call leaves no row behind.
    if (text.empty() || taskID.empty() || uid.empty())
        return nullptr;
    std::string packetID;
    StatusPtr entry = makeLocalEntry(uid, taskID, "text", packetID);
    entry->content = text;
    Store store = JTTaskDAO::createWithUserID(uid);
    // Stored before the post goes out, so the answer finds a row to move, and a kill in between
    // leaves one that resendStaleEntries can pick up.
    insertLocal(store, entry);
    // Posted exactly as typed: "%41" is what the user wrote, not an escape.
    post(store, entry, text, std::move(success), std::move(failure));
    return entry;
}

// Works in three steps: the worker stores the row, caches the WAV and converts it; main uploads
// the AMR; the upload's answer posts the entry. The entry is returned before the worker has
// finished, so its row may not be in the store yet.
StatusPtr JTTaskLogic::sendAudio(const std::optional<foundation::Data>& wav,
    const std::string& timeLength, const std::string& taskID, SendSuccess success,
    SendFailure failure)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (!wav || taskID.empty() || uid.empty())
        return nullptr;
    std::string packetID;
    StatusPtr entry = makeLocalEntry(uid, taskID, "audio", packetID);
    // For packet P and seven seconds this is "P.amr?l=7". It doubles as the cache key of the
    // recording, so the entry can be played before it is sent. The bytes kept under it are WAV,
    // despite the ending.
    entry->content = packetID + ".amr?l=" + timeLength;
    Store store = JTTaskDAO::createWithUserID(uid);
    auto cache = mediaCache();
    foundation::Data recording = *wav;
    // The insert comes first in this block, and main is only reached from its end, so markFailed
    // and confirm always run after the row was written.
    foundation::DispatchQueue::global()->async([=] {
        insertLocal(store, entry);
        const std::string localKey = packetID + ".amr?l=" + timeLength;
        if (cache)
            (void)cache->setObject(foundation::Value(recording), localKey);
        auto amr = NSUtil::convertWav2Amr(recording);
        // Back to main before the entry is changed or a block runs, as callers read the same entry
        // object there.
        foundation::DispatchQueue::main()->async([=] {
            if (!amr) {
                markFailed(store, entry);
                if (failure)
                    failure(entry, sendError("bad_recording", "the recording is not WAV"));
                return;
            }
            uploadThenPost(store, entry, *amr, packetID + ".amr", "?l=" + timeLength, true, success,
                failure, [cache, localKey, recording](const std::string& content) {
                    if (!cache)
                        return;
                    // Moves the recording from the local key to the posted content, which is the
                    // key audioDataWithUrl looks up. Without it the sender's own voice entry would
                    // be downloaded and converted again.
                    cache->remove(localKey);
                    (void)cache->setObject(foundation::Value(recording), content);
                });
        });
    });
    return entry;
}

// Same path as sendAudio without a conversion: the worker stores the row and caches the bytes,
// then main uploads and posts them.
StatusPtr JTTaskLogic::sendPicture(const std::optional<foundation::Data>& data,
    const std::string& fileType, const std::string& width, const std::string& height,
    const std::string& taskID, SendSuccess success, SendFailure failure)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (!data || data->empty() || taskID.empty() || uid.empty())
        return nullptr;
    std::string packetID;
    StatusPtr entry = makeLocalEntry(uid, taskID, "picture", packetID);
    // Height comes before width: "600" high and "800" wide with type "jpg" give the key
    // "P.jpg?h=600&w=800". The part from "?" on is later appended to the server's link, so the
    // size survives the change of content.
    const std::string size = "?h=" + height + "&w=" + width;
    const std::string localKey = packetID + "." + fileType + size;
    entry->content = localKey;
    Store store = JTTaskDAO::createWithUserID(uid);
    auto cache = mediaCache();
    foundation::Data bytes = *data;
    foundation::DispatchQueue::global()->async([=] {
        insertLocal(store, entry);
        if (cache)
            (void)cache->setObject(foundation::Value(bytes), localKey);
        foundation::DispatchQueue::main()->async([=] {
            uploadThenPost(store, entry, bytes, packetID + "." + fileType, size, false, success,
                failure, [cache, localKey, bytes](const std::string& content) {
                    if (!cache)
                        return;
                    // The picture follows its entry to the new content; the old key names nothing
                    // once confirm has replaced it.
                    cache->remove(localKey);
                    (void)cache->setObject(foundation::Value(bytes), content);
                });
        });
    });
    return entry;
}

void JTTaskLogic::resendStaleEntries(std::function<void(const Statuses&)> done)
{
    std::string uid = JTUserInfoManager::shareInstance()->getUID();
    Store store = uid.empty() ? nullptr : JTTaskDAO::createWithUserID(uid);
    if (!store)
        return;
    const double nowMillis = foundation::Clock::shared()->now() * 1000;
    auto cache = mediaCache();
    Statuses posted;
    for (const StatusPtr& entry : store->statusesWithLocalStatus(kSending)) {
        // Stays 0 when createTime is empty, does not start with a number or overflows, and the
        // test below then treats the entry as too old.
        std::int64_t written = 0;
        std::from_chars(
            entry->createTime.data(), entry->createTime.data() + entry->createTime.size(), written);
        // The window is 300 * 1000 = 300000 ms. With now at 900000, an entry written at 600000 is
        // marked failed and one written at 600001 is posted again.
        if (written <= 0
            || nowMillis - static_cast<double>(written) >= kResendWindowSeconds * 1000) {
            markFailed(store, entry);
            continue;
        }
        const std::string& kind = entry->contentType;
        // Text carries all it needs in its content, so it is posted again without the cache.
        if (kind == "text") {
            post(store, entry, entry->content, nullptr, nullptr);
            posted.push_back(entry);
            continue;
        }
        // A picture's or a recording's local entry names its bytes in the cache:
        // "<packet>.<type>?<size>" or "<packet>.amr?l=<seconds>".
        const std::string& key = entry->content;
        // A missing cache ends as missing bytes, so the check below covers both, and the blocks
        // further down can use cache without testing it.
        auto bytes = cache ? cache->dataForKey(key) : std::nullopt;
        std::size_t query = key.find('?');
        // The search runs backwards from the "?", so a dot in the size part is not taken for the
        // file type's. For "P.jpg?h=600&w=800" the part before the dot is "P", which has to equal
        // the packet id.
        std::size_t dot = key.rfind('.', query);
        if (!bytes || query == std::string::npos || dot == std::string::npos
            || key.compare(0, dot, entry->packetID) != 0) {
            markFailed(store, entry);
            continue;
        }
        std::string suffix = key.substr(query);
        if (kind == "audio") {
            auto amr = NSUtil::convertWav2Amr(*bytes);
            if (!amr) {
                markFailed(store, entry);
                continue;
            }
            // The block captures key by copy. That matters because key refers to the entry's
            // content, which confirm has replaced with the link by the time the block runs.
            uploadThenPost(store, entry, *amr, entry->packetID + ".amr", suffix, true, nullptr,
                nullptr, [cache, key, wav = *bytes](const std::string& content) {
                    cache->remove(key);
                    (void)cache->setObject(foundation::Value(wav), content);
                });
        } else if (kind == "picture") {
            // The upload's file name is the key without its size part, "P.jpg" in the example, the
            // same name sendPicture used.
            uploadThenPost(store, entry, *bytes, key.substr(0, query), suffix, false, nullptr,
                nullptr, [cache, key, image = *bytes](const std::string& content) {
                    cache->remove(key);
                    (void)cache->setObject(foundation::Value(image), content);
                });
        } else {
            markFailed(store, entry);
            continue;
        }
        // Reached only by media whose upload was started; failed entries left the loop earlier
        // through continue.
        posted.push_back(entry);
    }
    if (done)
        foundation::DispatchQueue::main()->async([done, posted] { done(posted); });
}

// Media ----------------------------------------------------------------------------------------

void JTTaskLogic::audioDataWithUrl(const std::string& content,
    std::function<void(const std::optional<foundation::Data>& wav)> completion)
{
    // Both the cached and the fetched answer go through here, so completion is always queued on
    // main and never runs inside the call itself.
    auto finish = [completion](std::optional<foundation::Data> wav) {
        foundation::DispatchQueue::main()->async([completion, wav = std::move(wav)] {
            if (completion)
                completion(wav);
        });
    };
    auto cache = mediaCache();
    if (cache && !content.empty()) {
        // Looked up by the whole content including "?l=…", the key the sends and the download
        // below store under. Only the request uses the bare address.
        if (auto cached = cache->dataForKey(content)) {
            finish(std::move(cached));
            return;
        }
    }
    std::string address = addressOf(content);
    // An unsent entry's content such as "P.amr?l=7" also ends here when its recording is no longer
    // cached.
    if (!isWebLink(address)) {
        finish(std::nullopt);
        return;
    }
    foundation::HttpRequest request;
    request.url = address;
    request.maxBodyBytes = kMaxVoiceBytes;
    foundation::HttpClient::shared().send(
        std::move(request),
        [cache, content, finish](foundation::HttpResult result) {
            std::optional<foundation::Data> wav;
            // Integer division accepts 200 to 299; a 304 gives 3 and is dropped.
            if (result.response && result.response->status / 100 == 2) {
                const std::string& body = result.response->body;
                wav = NSUtil::convertAmr2Wav(foundation::Data(body.begin(), body.end()));
            }
            // Only a converted recording is kept, so an unusable answer is not remembered and a
            // later call downloads again.
            if (wav && cache)
                (void)cache->setObject(foundation::Value(*wav), content);
            finish(std::move(wav));
        },
        sharedQueue4TaskRefer());
}

void JTTaskLogic::getDescriptionResourceWithParameter(const foundation::Value& parameter,
    std::function<void(const foundation::Data& image)> success, std::function<void()> failure)
{
    if (!parameter.isDictionary() || parameter.dictionary().get("type").string() == "local")
        return;
    // The key is the address without its size part, the form under which
    // uploadDescriptionWithTaskID caches its pictures, so a picture uploaded here is found without
    // a download.
    std::string address = addressOf(parameter.dictionary().get("tag").string());
    if (!isWebLink(address))
        return;  // another user's content: nothing but http(s) is ever fetched
    auto cache = mediaCache();
    if (cache) {
        if (auto cached = cache->dataForKey(address)) {
            if (success)
                success(*cached);
            return;
        }
    }
    foundation::HttpRequest request;
    request.url = address;
    request.maxBodyBytes = kMaxImageBytes;
    foundation::HttpClient::shared().send(
        std::move(request), [cache, address, success, failure](foundation::HttpResult result) {
            if (!result.response || result.response->status / 100 != 2) {
                if (failure)
                    failure();
                return;
            }
            const std::string& body = result.response->body;
            // Checked before the cache is written, so an error page sent with a 2xx status is not
            // stored as a picture.
            if (!looksLikeImage(body))
                return;
            foundation::Data image(body.begin(), body.end());
            if (cache)
                (void)cache->setObject(foundation::Value(image), address);
            if (success)
                success(image);
        });
}

void JTTaskLogic::uploadDescriptionWithTaskID(const std::string& taskID,
    std::vector<DescriptionImage> imageSet,
    std::function<void(const foundation::Dictionary& piece)> completesPiece,
    std::function<void(std::string& content)> contentPrepare,
    std::function<void(const std::string& comment)> success,
    std::function<void(const std::optional<JTError>& error)> failure)
{
    if (taskID.empty()) {
        foundation::DispatchQueue::main()->async([failure] {
            if (failure)
                failure(std::nullopt);
        });
        return;
    }
    // Shared by the blocks of all uploads, which outlive this call. It needs no lock because the
    // uploads answer on main.
    struct Progress {
        std::size_t left = 0;
        bool allUploaded = true;
    };
    auto progress = std::make_shared<Progress>();
    progress->left = imageSet.size();
    // Called once, when the last upload has ended or directly for an empty set. One failed picture
    // prevents the save, though the others still upload and report their pieces.
    auto save = [taskID, contentPrepare, success, failure, progress] {
        if (!progress->allUploaded) {
            if (failure)
                failure(std::nullopt);
            return;
        }
        // contentPrepare runs after every completesPiece call, so the text it writes can use all
        // the links.
        std::string content;
        if (contentPrepare)
            contentPrepare(content);
        JTPlatformManager::updateTaskInfoWith(
            taskID, std::nullopt, std::nullopt, content, std::nullopt, std::nullopt,
            [success](const std::shared_ptr<JTTaskInfo>& task) {
                if (success)
                    success(task ? task->comment : std::string());
            },
            [failure](const JTError& error) {
                if (failure)
                    failure(error);
            });
    };
    // With no pictures no upload would ever count down, so the save is queued here.
    if (imageSet.empty()) {
        foundation::DispatchQueue::main()->async(save);
        return;
    }
    auto cache = mediaCache();
    // The uploads are asynchronous already: all go out at once and none holds a worker.
    for (DescriptionImage& item : imageSet) {
        // Must be the last step of each answer: three pictures count 3, 2, 1, 0, and the save at 0
        // relies on the flag and the pieces being in place.
        auto done = [progress, save] {
            if (--progress->left == 0)
                save();
        };
        foundation::Data jpeg = item.jpeg;
        JTPlatformManager::uploadImage(
            item.jpeg, generateUniqueCode() + ".jpg",
            [cache, jpeg, item, completesPiece, progress, done](
                int, const foundation::Dictionary& links) {
                const std::string& link = links.get("orgLink").string();
                if (link.empty())
                    progress->allUploaded = false;
                else {
                    // Cached under the bare link, without the size that the piece's url carries.
                    if (cache)
                        (void)cache->setObject(
                            foundation::Value(jpeg), link, kDescriptionImageLifetime);
                    char size[96];
                    // Six decimals each: a height of 120 and a width of 80.5 give
                    // "?h=120.000000&w=80.500000".
                    std::snprintf(size, sizeof size, "?h=%f&w=%f", item.height, item.width);
                    if (completesPiece)
                        completesPiece(foundation::Dictionary {
                            { "url", foundation::Value(link + size) }, { "object", item.object } });
                }
                done();
            },
            [progress, done](int, const std::optional<foundation::Error>&) {
                progress->allUploaded = false;
                done();
            });
    }
}
