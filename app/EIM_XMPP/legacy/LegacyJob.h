// One send of the older interface from its call to its hand-over, refusal or give-up, shared by
// the sender files: its record and the blocks it was given, its upload (media kinds) and its
// retry, registered with the hub's pending-send registry so that a logout ends it. Main queue
// only.
#pragma once

#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/legacy/XMPPManagerLegacy.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace legacy {

struct Job : std::enable_shared_from_this<Job> {
    std::shared_ptr<MessageModel> model;
    // A refusal or give-up, as the caller's block takes it (nothing when no block was given).
    std::function<void(std::int32_t)> refuse;
    // The result of the settlement: (YES, 0), (NO, 59) or (NO, 65).
    std::function<void(bool, std::int32_t)> settled;

    // The stanza for the current attempt (`retry`: made by a retry); nothing when a check
    // refused it (the refusal already reported).
    std::function<std::optional<xmpp::XmlElement>(Job&, bool retry)> stanza;
    // Whether the stanza waits for the server (false: handed over and done, the SMS kind).
    bool waits = true;

    // Upload (media kinds and files); empty uploadPath: nothing to upload.
    std::string uploadPath;
    std::string uploadName;
    std::string uploadCode;
    std::string uploadMime;
    // Reads the answer into the record; false for an answer without a usable link.
    std::function<bool(Job&, const foundation::Value&)> applyAnswer;
    // (fraction, retry): the upload's progress, as the caller's block takes it.
    std::function<void(double, bool)> progress;
    bool uploaded = false;
    std::optional<foundation::HttpRequestID> request;
    // A file upload reports a failed upload and has no retry.
    bool retries = true;
    std::int32_t uploadFailedCode = 0;
    // What a logout reports: the give-up, or for a file upload a failed upload.
    std::int32_t cancelCode = XMPPManagerLegacy::kGaveUp;

    std::uint64_t pendingId = 0;
    bool retrying = false;
    double lateDate = 0;  // wall seconds
    bool ended = false;
};
using JobPtr = std::shared_ptr<Job>;

// (YES, 0) / (NO, 59) / (NO, 65) of the hub's outcome.
[[nodiscard]] XMPPManager::MessageStateBlock settlementOf(const JobPtr& job);
// Sends now when the stream is logged in; otherwise (or when the stanza is refused) does what
// the job's state says. Uploads first when the job has something to upload.
void start(const JobPtr& job);
// The offline path: starts the retry at once (10-second ticks, give-up after 300 s).
void startRetry(const JobPtr& job);
// Jobs in their retry now.
[[nodiscard]] std::size_t retryingCount();
// Ends the job: forgets its registration, no report.
void finish(Job& job);
// Reports `code` through the job's block and ends it.
void refuseAndFinish(Job& job, std::int32_t code);

// Shared steps of the senders ----
// False on the main thread; otherwise posts `call` to the main queue and answers true.
[[nodiscard]] bool postedToMain(std::function<void()> call);
// Runs `report` from the main queue, after what the current call reports at once.
void later(std::function<void()> report);
// The common set-up: kinds, id (the fresh UUID when the record has none), times and
// "发送中"; the progress block gets a copy (or the record itself) with 0. Returns the UUID.
std::string setUp(const std::shared_ptr<MessageModel>& record, std::int64_t fileType,
    std::int64_t chatType, const XMPPManagerLegacy::ProgressBlock& progress, bool withCopy = true);
// The refusal of a state block: (NO, code, model) when the block is set.
[[nodiscard]] std::function<void(std::int32_t)> stateRefusal(
    XMPPManagerLegacy::StateBlock block, std::shared_ptr<MessageModel> model);
[[nodiscard]] std::function<void(bool, std::int32_t)> stateSettlement(
    XMPPManagerLegacy::StateBlock block, std::shared_ptr<MessageModel> model);
// The blind copies of `bcc` for a message to `to`: without `to` and repeats (case ignored);
// nothing after reporting 39 for a bad entry.
[[nodiscard]] std::optional<Names> blindCopies(const std::vector<std::string>& bcc,
    std::string_view to, const std::function<void(std::int32_t)>& refuse);
// The address of a one-to-one stanza: the bare domain with blind copies (`bcc` then ends with
// `to`), else the user address; nothing after reporting 27 for an address that does not
// prepare.
[[nodiscard]] std::optional<std::string> chatAddress(std::string_view to, Names& bcc,
    bool withResource, const std::function<void(std::int32_t)>& refuse);
// The conference address, or nothing after reporting 27.
[[nodiscard]] std::optional<std::string> roomAddress(
    std::string_view groupId, const std::function<void(std::int32_t)>& refuse);

}  // namespace legacy
