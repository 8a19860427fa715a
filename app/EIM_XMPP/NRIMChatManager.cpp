// The message facade's send pipeline and its text kinds (text, card, SMS, @) with their offline
// retry, and the forward. Each send carries its own callbacks to its own waiting record, so a
// later send never takes an earlier one's outcome. Call order per send: stamp, progress 0,
// checks (the first failure reports and ends), blind copies, hand-over. Main thread only.
#include "app/EIM_XMPP/NRIMChatManager.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/FileInfo.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/internal/ChatSend.h"
#include "platform/foundation/TextUnits.h"

#include <utility>

namespace {

// Carries a message from the public send methods to XMPPManager as one shared SendJob, which holds
// the record, the callbacks, the address and the retry state. The text kinds go from beginSend to
// sendTextLike, which checks the record, lets prepareAddress work out the receivers and ends in
// handOver. When the network is down, the job is registered with the hub and a timer tries again,
// so the caller's state block can be called first with an error and later with the final outcome.
// A forward builds its own job, reports no progress and is not retried.
std::shared_ptr<NRIMChatManager>& sharedManager()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* manager = new std::shared_ptr<NRIMChatManager>();
    return *manager;
}

using im::internal::Job;
using Kind = XMPPManager::MessageKind;

// Marks the id of an SMS. sendSMS tests for it before adding it, so changing the value would make
// records that carry the old prefix get a second one.
constexpr std::string_view kSmsIdPrefix = "ma176-10";
// Reported when the retry limit has passed, and also when the hub ends a waiting send through the
// callback given in registerPending.
constexpr std::int32_t kGaveUp = 6;
// For the text kinds this is an interim answer, as the job keeps waiting afterwards; for a forward
// it is final.
constexpr std::int32_t kNoNetwork = 18;
constexpr std::int32_t kNotLoggedIn = 57;

std::int32_t textCheck(const MessageModel& m)
{
    return m.msg.empty() ? NRIMErrorCode::kParaNull : 0;
}

std::int32_t cardCheck(const MessageModel& m)
{
    return m.title.empty() || m.website.empty() ? NRIMErrorCode::kParaNull : 0;
}

// Length is counted in UTF-16 units, so a character outside the basic plane, such as most emoji,
// counts as two. A text of exactly kMaxSmsLength units still passes.
std::int32_t smsCheck(const MessageModel& m)
{
    if (m.msg.empty())
        return NRIMErrorCode::kParaNull;
    return foundation::utf16Length(m.msg) > NRIMChatManager::kMaxSmsLength ? 25 : 0;
}

std::int32_t atCheck(const MessageModel& m)
{
    // The type is tested before the names are read, so a list of the wrong type gets a different
    // code from an empty one.
    if (!m.atUserNameList.isArray())
        return NRIMErrorCode::kParaNil;
    const std::vector<std::string> names = m.atUserNames();
    if (names.empty() || m.msg.empty())
        return NRIMErrorCode::kParaNull;
    // One empty name refuses the whole message, with a code of its own.
    for (const std::string& name : names)
        if (name.empty())
            return 3;
    return 0;
}

// "a" for one name; "a;b;" for several.
std::string atNamesText(const std::vector<std::string>& names)
{
    if (names.size() == 1)
        return names.front();
    std::string text;
    for (const std::string& name : names)
        text += name + ";";
    return text;
}

using OwnCheck = std::int32_t (*)(const MessageModel&);

// The recipient and the kind's own checks, run at the send and at every retry firing.
std::int32_t recipientAndOwnChecks(const MessageModel& m, OwnCheck own)
{
    // A recipient error takes precedence over a content error. The checks are repeated on a retry
    // because the record is shared with the caller, who may have changed it while the job waited.
    if (std::int32_t code = NRIMChatManager::defaultManager()->judgeToInMessageModel(m))
        return code;
    return own(m);
}

// Offline retry of the text kinds: every 10 s, until the stream is logged in; 6 after 300 s.
void retryTextLike(const Job& job, OwnCheck own)
{
    // A firing that still finds no connection arms the next one itself, so a chain of single
    // timers replaces a loop. The lambda gets the job as an argument and does not capture it, so a
    // waiting timer does not keep the job alive.
    im::internal::scheduleRetry(job, [own](const Job& j) {
        ++j->firings;
        // Both the network and the login are needed. A missing login keeps a waiting job waiting
        // here, while at the first send it ends the job at once.
        if (!im::internal::isReachable() || !XMPPManager::defaultManager()->isLogined()) {
            if (im::internal::isPastRetryLimit(*j)) {
                // Unregistering comes before the report, so the caller's block runs when the job
                // is no longer pending.
                im::internal::unregisterPending(*j);
                im::internal::fail(*j, kGaveUp);
                return;
            }
            retryTextLike(j, own);
            return;
        }
        // Anything else that fails would fail the same way at every firing.
        im::internal::unregisterPending(*j);
        // The job has left the pending list by now, so whatever happens from here is its last
        // attempt.
        if (std::int32_t code = recipientAndOwnChecks(*j->model, own)) {
            im::internal::fail(*j, code);
            return;
        }
        if (!im::internal::prepareAddress(*j))
            return;
        (void)im::internal::handOver(*j);
    });
}

// The checks run from the record's shape to the connection to the content, and the first failure
// decides the code. Offline, the recipient and content checks are put off until a firing finds a
// connection, so a bad recipient may be reported only then.
void sendTextLike(
    const Job& job, bool groupAllowed, bool chatAllowed, std::int64_t fileType, OwnCheck own)
{
    // beginSend has already reported or logged the reason for a null job.
    if (!job)
        return;
    const MessageModel& m = *job->model;
    if (std::int32_t code = im::internal::kindCheck(m, groupAllowed, chatAllowed, fileType))
        return im::internal::fail(*job, code);
    if (!im::internal::isReachable()) {
        // The order matters: the caller hears about the missing network first, and the job must be
        // registered before the retry is armed, because scheduleRetry does nothing for a job that
        // is not pending.
        im::internal::fail(*job, kNoNetwork);
        im::internal::registerPending(job);
        retryTextLike(job, own);
        return;
    }
    if (!XMPPManager::defaultManager()->isLogined())
        return im::internal::fail(*job, kNotLoggedIn);
    if (std::int32_t code = recipientAndOwnChecks(m, own))
        return im::internal::fail(*job, code);
    // False means that no receivers could be worked out. JudgePara was given the state block for
    // reporting, so nothing is reported here, which avoids a second answer.
    if (!im::internal::prepareAddress(*job))
        return;
    (void)im::internal::handOver(*job);
}

}  // namespace

// Shared pipeline ----------------------------------------------------------------------------

namespace im::internal {

// Returns null when the send cannot start. A missing block is only logged, since there may be
// nobody to tell; a missing record is reported through the state block. Otherwise the caller's own
// record is stamped in place, not a copy.
Job beginSend(const char* operation, XMPPManager::MessageKind kind,
    std::shared_ptr<MessageModel> model, NRIMChatManager::NRIMMessageProgressBlock progress,
    NRIMChatManager::NRIMMessageStateBlock state)
{
    if (!progress || !state) {
        imLog(std::string(operation) + "\nnil Exception: block is nil !");
        return nullptr;
    }
    if (!model) {
        state(false, NRIMError(NRIMErrorCode::kParaNil), nullptr);
        return nullptr;
    }
    auto job = std::make_shared<SendJob>();
    job->operation = operation;
    job->kind = kind;
    job->model = std::move(model);
    job->progress = std::move(progress);
    job->state = std::move(state);
    MessageModel& m = *job->model;
    // An id that is already set is kept, so sending a failed record again uses the same id.
    if (m.messageID.empty())
        m.messageID = RandomId();
    m.receivedTime = DateText::nowDateStringWithFormatter();
    m.timeStamp = DateText::nowSeconds();
    m.sendState = MessageSendState::kSending;
    // Clears the mark that an earlier forward of the same record may have left.
    m.isForward = 0;
    job->newjid = NRIMChatManager::defaultManager()->createNewjid(m);
    // This runs ahead of the kind, network and content checks, so a send that is refused has still
    // reported progress 0.
    job->progress(job->model, 0);
    return job;
}

void fail(const SendJob& job, std::int32_t code)
{
    if (job.state)
        job.state(false, NRIMError(code), job.model);
}

// The chat type is tested first, so a record wrong in both respects gets 83. An SMS to a group,
// for example, gives 83 because sendSMS allows single chats only.
std::int32_t kindCheck(
    const MessageModel& model, bool groupAllowed, bool chatAllowed, std::int64_t fileType)
{
    const bool chatTypeOk = (model.chatType == MessageModel::kChatSingle && chatAllowed)
        || (model.chatType == MessageModel::kChatGroup && groupAllowed);
    if (!chatTypeOk)
        return 83;
    if (model.fileType != fileType)
        return 84;
    return 0;
}

bool isReachable()
{
    return NRIMNetwork::sharedInstance()->isReachable();
}

// Sets the address, copies and names anew instead of adding to them, so a repeated call leaves no
// leftovers. Call it after the checks and right before handOver, which uses its results.
bool prepareAddress(SendJob& job)
{
    MessageModel& m = *job.model;
    job.newjid = NRIMChatManager::defaultManager()->createNewjid(m);
    job.bcc.clear();
    // An @ message takes its names from the record and skips the blind copies.
    if (job.isAt) {
        job.atNames = atNamesText(m.atUserNames());
        return true;
    }
    if (m.chatType != MessageModel::kChatSingle)
        return true;
    // The lambda holds a copy of the state block and not the job, so it stays valid however long
    // the job lives.
    auto bcc = JudgePara::generateBccWithModel(
        job.model, [state = job.state](bool ok, const NRIMError& error, const auto& model) {
            if (state)
                state(ok, error, model);
        });
    // No value means failure and ends the send; an empty list means there are no copies and the
    // plain address is kept.
    if (!bcc)
        return false;
    job.bcc = std::move(*bcc);
    // With copies, the real recipient joins the list and the message is addressed to the name from
    // getOpenFireName instead. A record to "u1" with copies to "u2" and "u3" goes out with the
    // list "u2", "u3", "u1".
    if (!job.bcc.empty()) {
        job.bcc.push_back(m.to);
        job.newjid = XMPPManager::defaultManager()->getOpenFireName();
    }
    return true;
}

// From here the hub has the state block and the outcome is its to report, which is why callers in
// this file ignore the returned value.
bool handOver(SendJob& job)
{
    auto hub = XMPPManager::defaultManager();
    if (job.isAt)
        return hub->sendAtUserNameXml(job.model, job.newjid, job.atNames, job.state);
    return hub->sendMessageXml(job.kind, job.model, job.newjid, job.bcc, job.state);
}

// With a 10 s period and a 300 s limit, firing 30 gives 300, which is not above the limit, so it
// is firing 31 that gives up.
bool isPastRetryLimit(const SendJob& job)
{
    // Counted in firings so that the give-up is the first firing after the limit, whatever
    // rounding the clock's sums carry.
    return job.firings * NRIMChatManager::kRetryPeriodSeconds > NRIMChatManager::kRetryLimitSeconds;
}

void registerPending(const Job& job)
{
    // The hub holds the job through this callback until the send ends one way or another.
    job->pendingId = XMPPManager::defaultManager()->addPendingSend(
        [job] {
            // Cleared first, so that the job no longer counts as pending when the caller's block
            // runs.
            job->pendingId = 0;
            // Taking the request out of the job leaves it empty, so the same upload cannot be
            // cancelled twice.
            if (auto request = std::exchange(job->request, std::nullopt))
                ImMediaUploader::cancel(*request);
            fail(*job, kGaveUp);
        },
        job->model ? job->model->messageID : std::string());
}

// Can be called repeatedly, since 0 stands for not registered. The caller must hold its own
// reference to the job: the hub's may go with the removal, and pendingId is still written
// afterwards.
void unregisterPending(SendJob& job)
{
    if (job.pendingId == 0)
        return;
    XMPPManager::defaultManager()->removePendingSend(job.pendingId);
    job.pendingId = 0;
}

// Both sides are asked, because the hub may have dropped the entry while the job still has its
// number.
bool isStillPending(const SendJob& job)
{
    return job.pendingId != 0 && XMPPManager::defaultManager()->isPendingSend(job.pendingId);
}

void scheduleRetry(const Job& job, std::function<void(const Job&)> fire)
{
    if (!isStillPending(*job))
        return;
    // The timer holds the job weakly, so ownership stays with the hub's pending entry and a job
    // that has ended makes the firing do nothing. While fire runs, the locked pointer keeps the
    // job alive even if it unregisters itself.
    std::weak_ptr<SendJob> weak = job;
    XMPPManager::defaultManager()->schedulePendingSend(
        job->pendingId, NRIMChatManager::kRetryPeriodSeconds, [weak, fire = std::move(fire)] {
            if (auto j = weak.lock())
                fire(j);
        });
}

}  // namespace im::internal

// Facade ---------------------------------------------------------------------------------------

NRIMChatManager::NRIMChatManager() = default;

std::shared_ptr<NRIMChatManager> NRIMChatManager::defaultManager()
{
    // A reference to the stored pointer, so the assignment below fills the shared slot. After
    // releaseDefaultManager the next call creates a new manager.
    auto& manager = sharedManager();
    if (!manager)
        manager = std::shared_ptr<NRIMChatManager>(new NRIMChatManager());
    return manager;
}

void NRIMChatManager::releaseDefaultManager()
{
    sharedManager().reset();
}

// Gives an empty address for an unknown chat type. beginSend calls this before the type is
// checked, and kindCheck then refuses the record.
std::string NRIMChatManager::createNewjid(const MessageModel& model) const
{
    if (model.chatType == MessageModel::kChatSingle)
        return ImAddress::fullUserAddress(model.to);
    if (model.chatType == MessageModel::kChatGroup)
        return ImAddress::groupAddress(model.to);
    return {};
}

bool NRIMChatManager::isSending(std::string_view messageID) const
{
    return XMPPManager::defaultManager()->isSendingMessage(messageID);
}

bool NRIMChatManager::isAwaitingAnswer(std::string_view messageID) const
{
    return XMPPManager::defaultManager()->isReceiveSelfMessageReceipts(messageID);
}

// Takes the id that the record had when it was registered, which for an SMS includes the prefix.
void NRIMChatManager::cancelSend(std::string_view messageID)
{
    XMPPManager::defaultManager()->cancelPendingSends(messageID);
}

std::int32_t NRIMChatManager::judgeToInMessageModel(const MessageModel& model) const
{
    // Any chat type other than single is judged as a group, so callers must rule out unknown types
    // beforehand.
    if (model.chatType == MessageModel::kChatSingle)
        return JudgePara::judgeUser(model.to);
    return JudgePara::judgeGroupId(model.to);
}

void NRIMChatManager::sendText(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendTextLike(
        im::internal::beginSend("-[NRIMChatManager sendText:messageProgress:messageBlock:]",
            Kind::Text, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        true, true, MessageModel::kText, textCheck);
}

void NRIMChatManager::sendCard(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    sendTextLike(
        im::internal::beginSend("-[NRIMChatManager sendCard:messageProgress:messageBlock:]",
            Kind::Card, std::move(model), std::move(messageProgress), std::move(messageBlock)),
        true, true, MessageModel::kCard, cardCheck);
}

void NRIMChatManager::sendSMS(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    Job job = im::internal::beginSend("-[NRIMChatManager sendSMS:messageProgress:messageBlock:]",
        Kind::SMS, std::move(model), std::move(messageProgress), std::move(messageBlock));
    // Once: a record sent again keeps its id.
    if (job && !job->model->messageID.starts_with(kSmsIdPrefix))
        job->model->messageID = std::string(kSmsIdPrefix) + job->model->messageID;
    // Single chats only. The prefix is added before this call, so the job is registered and sent
    // under the final id.
    sendTextLike(job, false, true, MessageModel::kSms, smsCheck);
}

void NRIMChatManager::sendAtUserName(std::shared_ptr<MessageModel> model,
    NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock)
{
    Job job
        = im::internal::beginSend("-[NRIMChatManager sendAtUserName:messageProgress:messageBlock:]",
            Kind::Text, std::move(model), std::move(messageProgress), std::move(messageBlock));
    // The flag is set before the checks and the address step, as prepareAddress and handOver both
    // branch on it.
    if (job)
        job->isAt = true;
    sendTextLike(job, true, false, MessageModel::kText, atCheck);
}

// Forward --------------------------------------------------------------------------------------

namespace {

// 0 when every field is there; 5 for an empty one.
std::int32_t present(std::initializer_list<const std::string*> fields)
{
    for (const std::string* field : fields)
        if (field->empty())
            return NRIMErrorCode::kParaNull;
    return 0;
}

// The kind of primitive for the record's fileType and its payload check; nothing for a kind
// that cannot be forwarded (84).
std::optional<Kind> forwardKind(MessageModel& m, std::int32_t& code)
{
    // The code and the returned kind are separate answers: a payload with a missing field still
    // returns its kind, so the caller must test the code as well.
    code = 0;
    // Stops at the first link that is not of an accepted image type. It is called only while the
    // code is 0, so it does not replace an earlier error.
    auto links = [&code](std::initializer_list<const std::string*> paths) {
        for (const std::string* path : paths)
            if (!FileInfo::isMatchTypeOfGifImageFile(*path)) {
                code = 23;
                return;
            }
    };
    switch (m.fileType) {
    case MessageModel::kText:
        code = present({ &m.msg });
        return Kind::Text;
    case MessageModel::kCard:
        code = present({ &m.title, &m.website });
        return Kind::Card;
    case MessageModel::kSms:
        if (m.chatType != MessageModel::kChatSingle) {
            code = 84;
            return std::nullopt;
        }
        code = present({ &m.msg });
        // No test for an existing prefix is needed here, because forwardMessageModel has just
        // given the record a new id.
        m.messageID = std::string(kSmsIdPrefix) + m.messageID;
        return Kind::SMS;
    case MessageModel::kPicture: {
        const auto& p = m.imageChatData;
        // A missing payload and a payload with an empty field give different codes, here and in
        // the other payload kinds.
        if (!p) {
            code = NRIMErrorCode::kParaNil;
            return Kind::Picture;
        }
        code = present(
            { &p->middleLink, &p->originalLink, &p->smallLink, &p->imageName, &p->fileLength });
        if (code == 0)
            links({ &p->middleLink, &p->originalLink, &p->smallLink });
        return Kind::Picture;
    }
    case MessageModel::kVoice: {
        // The voice link only has to be non-empty; no file type is checked, and the same goes for
        // video and file links.
        const auto& p = m.chatVoiceData;
        code = p ? present({ &p->voiceUrl, &p->voiceName, &p->duration }) : NRIMErrorCode::kParaNil;
        return Kind::Voice;
    }
    case MessageModel::kVideo: {
        const auto& p = m.chatVideoModel;
        code = p ? present({ &p->videoDowloadUrl, &p->videoName, &p->videoImageLink,
                   &p->videoPlyaTime, &p->videoLenth })
                 : NRIMErrorCode::kParaNil;
        return Kind::Video;
    }
    case MessageModel::kLocation: {
        const auto& p = m.locationDataModel;
        if (!p) {
            code = NRIMErrorCode::kParaNil;
            return Kind::Location;
        }
        code = present({ &p->original_link, &p->latitude, &p->longitude, &p->fileLength, &p->width,
            &p->height, &p->location_desc });
        if (code == 0)
            links({ &p->original_link });
        return Kind::Location;
    }
    case MessageModel::kFile: {
        const auto& p = m.fileModel;
        code = p ? present({ &p->size, &p->orignal_link, &p->fileName }) : NRIMErrorCode::kParaNil;
        return Kind::File;
    }
    default:
        code = 84;
        return std::nullopt;
    }
}

}  // namespace

// Changes the caller's record in place, and the new id, recipient and chat type remain even when a
// later check refuses the forward. Pass a copy if the original must stay as it was.
void NRIMChatManager::forwardMessageModel(std::shared_ptr<MessageModel> model, std::string to,
    std::int64_t chatType, NRIMMessageStateBlock messageBlock)
{
    if (!messageBlock) {
        imLog("-[NRIMChatManager forwardMessageModel:To:ChatType:messageBlock:]\n"
              "nil Exception: block is nil !");
        return;
    }
    if (!model) {
        messageBlock(false, NRIMError(NRIMErrorCode::kParaNil), nullptr);
        return;
    }
    auto job = std::make_shared<im::internal::SendJob>();
    job->operation = "forwardMessageModel";
    job->model = std::move(model);
    job->state = std::move(messageBlock);
    MessageModel& m = *job->model;
    // Only what a forward changes; times and states stay the original's.
    m.messageID = RandomId();
    m.to = std::move(to);
    m.chatType = chatType;
    m.isForward = 1;
    // Must come before judgeToInMessageModel, which would take an unknown chat type for a group.
    if (chatType != MessageModel::kChatSingle && chatType != MessageModel::kChatGroup)
        return im::internal::fail(*job, 83);
    // Nothing is registered with the hub here, so a forward without a network ends at once and the
    // caller has to start it again.
    if (!im::internal::isReachable())
        return im::internal::fail(*job, kNoNetwork);
    if (!XMPPManager::defaultManager()->isLogined())
        return im::internal::fail(*job, kNotLoggedIn);
    if (std::int32_t code = judgeToInMessageModel(m))
        return im::internal::fail(*job, code);
    std::int32_t code = 0;
    std::optional<Kind> kind = forwardKind(m, code);
    // The 84 covers the case of no kind and no code, so that a refusal is not reported with code
    // 0.
    if (code != 0 || !kind)
        return im::internal::fail(*job, code != 0 ? code : 84);
    job->kind = *kind;
    // A forward carries no blind copies.
    job->newjid = createNewjid(m);
    (void)im::internal::handOver(*job);
}
