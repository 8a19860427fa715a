// The older interface's frame and its text senders: text and group text, cards, the SMS kind
// and @-messages, with their retries, and the user search. Each send is a legacy::Job: its
// checks run when its stanza is made (first send and every retry), a refusal is reported once
// and ends it, and its result comes from the hub's outbox to the blocks this call was given.
#include "app/EIM_XMPP/legacy/XMPPManagerLegacy.h"

#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/SymbolMatch.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "app/EIM_XMPP/legacy/LegacyJob.h"
#include "app/EIM_XMPP/legacy/LegacyStanzas.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TextUnits.h"

#include <utility>

using legacy::Job;
using legacy::JobPtr;
using xmpp::XmlElement;
using Stanza = std::optional<XmlElement>;

namespace {

constexpr std::int32_t kSmsTooLong = 25;
constexpr std::int32_t kCardTitleEmpty = 37;
constexpr std::int32_t kCardSiteEmpty = 38;
constexpr const char* kSmsIdPrefix = "ma176-10";
constexpr const char* kSearchFailed = "搜索好友失败";

// Returns the slot itself by reference, so that defaultManager can fill it and
// releaseDefaultManager can empty it. After a release the slot is still there and holds null.
std::shared_ptr<XMPPManagerLegacy>& instance()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* manager = new std::shared_ptr<XMPPManagerLegacy>();
    return *manager;
}

std::shared_ptr<XMPPManager> hub()
{
    return XMPPManager::defaultManager();
}

// Not connected: (NO, 2) from the main queue, then the retry.
void offline(const JobPtr& job)
{
    // Captures a copy of the block and not the job, so the report does not depend on how long the
    // job lives. This code is not final: the retry goes on, and the same caller can later hear a
    // settlement, a refusal or the give-up.
    legacy::later([refuse = job->refuse] {
        if (refuse)
            refuse(XMPPManagerLegacy::kNotConnected);
    });
    legacy::startRetry(job);
}

// Binds both ways of reporting, refusal and settlement, to the same block and record. The job has
// no stanza maker yet: the sender must set `stanza` before it calls start or offline. No upload
// path is set, so there is nothing to upload.
JobPtr newJob(
    const std::shared_ptr<MessageModel>& message, const XMPPManagerLegacy::StateBlock& block)
{
    auto job = std::make_shared<Job>();
    job->model = message;
    job->refuse = legacy::stateRefusal(block, message);
    job->settled = legacy::stateSettlement(block, message);
    return job;
}

// One-to-one text and card: recipient, blind copies, then the kind's own checks.
struct ChatHead {
    std::string to;
    legacy::Names bcc;
};
// The first checks of the one-to-one kinds. Nothing returned means that a refusal has already been
// reported, so the caller must stop without reporting again. The recipient is judged before the
// blind copies, so a message with both wrong reports only the recipient's code.
std::optional<ChatHead> chatHead(Job& j)
{
    const MessageModel& m = *j.model;
    // Zero is a pass; any other value is itself the code that the caller's block gets.
    if (std::int32_t code = XMPPManager::judgeUser(m.to)) {
        j.refuse(code);
        return std::nullopt;
    }
    auto bcc = legacy::blindCopies(m.bccList(), m.to, j.refuse);
    if (!bcc)
        return std::nullopt;
    return ChatHead { {}, std::move(*bcc) };
}

// The group counterpart of chatHead: false means the refusal has been reported and the stanza must
// not be made. It has no blind copies to look at.
bool roomChecked(Job& j)
{
    if (std::int32_t code = JudgePara::judgeRoomJid(j.model->to)) {
        j.refuse(code);
        return false;
    }
    return true;
}

// Stops at the first fault, so a card with neither title nor website reports 37 only. Summary and
// icon are not checked; when empty they go out as empty elements.
bool cardChecked(Job& j)
{
    const MessageModel& m = *j.model;
    if (m.title.empty()) {
        j.refuse(kCardTitleEmpty);
        return false;
    }
    if (m.website.empty()) {
        j.refuse(kCardSiteEmpty);
        return false;
    }
    return true;
}

legacy::Fields cardFields(const MessageModel& m)
{
    // The order here is the order of the elements on the wire. The type is the fixed "13" and is
    // not read from the record's own fileType.
    return { { "fileType", "13" }, { "title", m.title }, { "summary", m.summary },
        { "iconUrl", m.iconUrl }, { "webSite", m.website } };
}

}  // namespace

std::shared_ptr<XMPPManagerLegacy> XMPPManagerLegacy::defaultManager()
{
    auto& manager = instance();
    // Made on first use, and made anew when asked for after a release, so callers do not get null.
    if (!manager)
        manager = std::shared_ptr<XMPPManagerLegacy>(new XMPPManagerLegacy());
    return manager;
}

// Drops only the slot's reference. A call still waiting in the main queue holds the manager
// strongly until it has run, while group jobs hold it weakly and carry on without it.
void XMPPManagerLegacy::releaseDefaultManager()
{
    instance().reset();
}

XMPPManagerLegacy::~XMPPManagerLegacy() = default;

std::size_t XMPPManagerLegacy::retryCount() const
{
    return legacy::retryingCount();
}

// Copies the listed fields from `o` into `n`, including messageID, so both records then carry the
// same id. Fields outside the list, such as title, summary, iconUrl, website and attribute, keep
// what `n` had before.
void XMPPManagerLegacy::newMessageModel(MessageModel& n, const MessageModel& o)
{
    n.chatType = o.chatType;
    n.fileType = o.fileType;
    n.timestatic = o.timestatic;
    n.msg = o.msg;
    n.from = o.from;
    n.to = o.to;
    n.receivedTime = o.receivedTime;
    n.timeStamp = o.timeStamp;
    n.msgSendState = o.msgSendState;
    n.messageID = o.messageID;
    n.thread = o.thread;
    n.roomInfo = o.roomInfo;
    n.isRead = o.isRead;
    n.nameListStr = o.nameListStr;
    n.prompt = o.prompt;
    n.hint = o.hint;
    n.sendNickName = o.sendNickName;
    n.sendUserName = o.sendUserName;
    n.guid = o.guid;
    n.offlineCount = o.offlineCount;
    n.didMyMessageWasRead = o.didMyMessageWasRead;
    n.imageChatData = o.imageChatData;
    n.chatVoiceData = o.chatVoiceData;
    n.chatVideoModel = o.chatVideoModel;
    n.roomdetailmodel = o.roomdetailmodel;
    n.locationDataModel = o.locationDataModel;
    n.systemMessageModel = o.systemMessageModel;
    n.sendState = o.sendState;
    n.atUserNameList = o.atUserNameList;
}

// Accepts an answer that is already a dictionary, or JSON as a string or as raw bytes. Anything
// else, including valid JSON with another top level such as "[1]", comes back as an empty Value,
// so callers need to test for a dictionary only once.
foundation::Value XMPPManagerLegacy::dataToDict(const foundation::Value& answer)
{
    if (answer.isDictionary())
        return answer;
    foundation::Value parsed;
    if (answer.isString()) {
        parsed = foundation::Json::parse(answer.string());
    } else if (answer.isData()) {
        const auto& bytes = answer.data();
        // The view borrows the bytes of `answer` without copying them, which holds because
        // `answer` outlives the parse.
        parsed = foundation::Json::parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return parsed.isDictionary() ? parsed : foundation::Value();
}

std::optional<legacy::Names> XMPPManagerLegacy::generateBccWithModel(
    const std::shared_ptr<MessageModel>& message, const StateBlock& block) const
{
    // A null message counts as having no blind copies and reports nothing. An empty optional is
    // kept for a bad entry, whose code has by then gone to `block`.
    if (!message)
        return legacy::Names {};
    return legacy::blindCopies(
        message->bccList(), message->to, legacy::stateRefusal(block, message));
}

// Text ----------------------------------------------------------------------------------------

bool XMPPManagerLegacy::enterSend(std::function<void()> again, ProgressBlock& progressSlot,
    StateBlock& stateSlot, const std::shared_ptr<MessageModel>& message,
    const ProgressBlock& progress, const StateBlock& state)
{
    // This comes before anything else is touched: off the main thread the whole sender is posted
    // to run again from its start, and the slots and the record are left alone here. False tells
    // the sender to return at once, whether the call was posted or refused.
    if (legacy::postedToMain(std::move(again)))
        return false;
    // Each send overwrites the slots, even one with a null message. Jobs report through the blocks
    // they captured, so a second send does not redirect the results of the first.
    progressSlot = progress;
    stateSlot = state;
    if (!message) {
        if (state)
            state(false, kNil, nullptr);
        return false;
    }
    return true;
}

void XMPPManagerLegacy::sendmessages(
    std::shared_ptr<MessageModel> message, ProgressBlock sendschedule, StateBlock messageblock)
{
    // The posted call holds the manager and copies of all arguments, so they stay alive until the
    // main queue gets to it.
    if (!enterSend([self = shared_from_this(), message, sendschedule,
                       messageblock] { self->sendmessages(message, sendschedule, messageblock); },
            textMsgSendScheduleBlock, textMsgSendStateBlock, message, sendschedule, messageblock))
        return;
    JobPtr job = newJob(message, messageblock);
    const std::string uuid = legacy::setUp(message, MessageModel::kText, 0, sendschedule);
    // The maker receives the job as an argument and does not capture it: a captured JobPtr would
    // make the job own itself and never be freed. It reads the record afresh on each attempt, so a
    // change made between attempts is checked and sent.
    job->stanza = [uuid](Job& j, bool retry) -> Stanza {
        auto head = chatHead(j);
        if (!head)
            return std::nullopt;
        const MessageModel& m = *j.model;
        if (m.msg.empty()) {
            j.refuse(kEmpty);
            return std::nullopt;
        }
        // Must run before the blind copies are written, because it may extend the list. For "bob"
        // with copies {"amy"}, the address becomes the bare domain and the list {"amy", "bob"}.
        // With no copies the list stays empty, the address is bob's own, and no blind-copy element
        // is added.
        auto to = legacy::chatAddress(m.to, head->bcc, true, j.refuse);
        if (!to)
            return std::nullopt;
        XmlElement s = legacy::messageHead(false, *to, m.messageID, m.attribute);
        legacy::addBccForMessage(s, head->bcc);
        // The first attempt uses the UUID from setUp as the thread, and each retry a new random
        // one. The message id stays the record's messageID throughout, so attempts of one message
        // share it.
        legacy::addText(s, "thread", retry ? XmlMessage::RandomId() : uuid);
        legacy::addRequest(s, true);
        legacy::addText(s, "body", m.msg);
        return s;
    };
    // While offline the stanza is not tried here, so an empty text first reports "not connected"
    // and is refused only when the retry makes the stanza. Cards behave differently.
    if (!hub()->isLogined())
        return offline(job);
    legacy::start(job);
}

void XMPPManagerLegacy::sendGroupMessage(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendGroupMessage(message, messageschedule, messageblock);
            },
            textMsgSendScheduleBlock, textGroupMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    JobPtr job = newJob(message, messageblock);
    (void)legacy::setUp(message, MessageModel::kText, 1, messageschedule);
    // A job may outlive the manager, since its retry can run for minutes. The weak reference lets
    // the manager go, and then only the groupChatID update is skipped.
    std::weak_ptr<XMPPManagerLegacy> weak = shared_from_this();
    job->stanza = [weak](Job& j, bool) -> Stanza {
        const MessageModel& m = *j.model;
        if (!roomChecked(j))
            return std::nullopt;
        // An empty group text has a different code from an empty one-to-one text, which reports
        // kEmpty.
        if (m.msg.empty()) {
            j.refuse(kTextMissing);
            return std::nullopt;
        }
        auto to = legacy::roomAddress(m.to, j.refuse);
        if (!to)
            return std::nullopt;
        // Set after the last check, so a refused message leaves the earlier value in place. It
        // names the group message whose stanza was made last, which does not mean that the server
        // has accepted it.
        if (auto self = weak.lock())
            self->groupChatID = m.messageID;
        // Group text carries no thread, receipt request or blind copies, so a retry builds the
        // same stanza as the first attempt as long as the record is unchanged.
        XmlElement s = legacy::messageHead(true, *to, m.messageID, m.attribute);
        legacy::addText(s, "body", m.msg);
        return s;
    };
    if (!hub()->isLogined())
        return offline(job);
    legacy::start(job);
}

// Cards ---------------------------------------------------------------------------------------

void XMPPManagerLegacy::sendCard(
    std::shared_ptr<MessageModel> message, ProgressBlock sendschedule, StateBlock messageblock)
{
    if (!enterSend([self = shared_from_this(), message, sendschedule,
                       messageblock] { self->sendCard(message, sendschedule, messageblock); },
            cardMsgSendScheduleBlock, cardMsgSendStateBlock, message, sendschedule, messageblock))
        return;
    JobPtr job = newJob(message, messageblock);
    const std::string uuid = legacy::setUp(message, MessageModel::kCard, 0, sendschedule);
    job->stanza = [uuid](Job& j, bool retry) -> Stanza {
        auto head = chatHead(j);
        // The short circuit keeps to one report: once chatHead has refused, the card's own checks
        // do not run.
        if (!head || !cardChecked(j))
            return std::nullopt;
        const MessageModel& m = *j.model;
        auto to = legacy::chatAddress(m.to, head->bcc, true, j.refuse);
        if (!to)
            return std::nullopt;
        XmlElement s = legacy::messageHead(false, *to, m.messageID, m.attribute);
        legacy::addBccForMessage(s, head->bcc);
        legacy::addText(s, "thread", retry ? XmlMessage::RandomId() : uuid);
        legacy::addRequest(s, true);
        // The body is a fixed text. The card's content travels in the file extension, and the
        // record's msg is not sent.
        legacy::addText(s, "body", im::wire::kCardBody);
        legacy::addFileExtension(s, cardFields(m));
        return s;
    };
    // A bad card is refused at once, even while the stream is down.
    if (!hub()->isLogined()) {
        // A trial build whose stanza is thrown away; only its checks matter. A card without a
        // title gets 37 here, with no "not connected" report and no retry. A good card goes on to
        // the offline path, where the retry builds its stanza again.
        if (job->stanza(*job, false))
            offline(job);
        return;
    }
    legacy::start(job);
}

void XMPPManagerLegacy::sendGroupCard(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendGroupCard(message, messageschedule, messageblock);
            },
            cardMsgSendScheduleBlock, cardGroupMsgSendStateBlock, message, messageschedule,
            messageblock))
        return;
    JobPtr job = newJob(message, messageblock);
    (void)legacy::setUp(message, MessageModel::kCard, 1, messageschedule);
    std::weak_ptr<XMPPManagerLegacy> weak = shared_from_this();
    job->stanza = [weak](Job& j, bool) -> Stanza {
        // The room is judged first, then the title, then the website, and the first failure is the
        // only one reported.
        if (!roomChecked(j) || !cardChecked(j))
            return std::nullopt;
        const MessageModel& m = *j.model;
        auto to = legacy::roomAddress(m.to, j.refuse);
        if (!to)
            return std::nullopt;
        if (auto self = weak.lock())
            self->groupChatID = m.messageID;
        XmlElement s = legacy::messageHead(true, *to, m.messageID, m.attribute);
        legacy::addText(s, "body", im::wire::kCardBody);
        legacy::addFileExtension(s, cardFields(m));
        return s;
    };
    if (!hub()->isLogined()) {
        // The trial build also sets groupChatID when the card passes, although nothing has been
        // sent at that point.
        if (job->stanza(*job, false))
            offline(job);
        return;
    }
    legacy::start(job);
}

// SMS kind and @-messages ------------------------------------------------------------------------

void XMPPManagerLegacy::sendmessagesUserName(std::shared_ptr<MessageModel> message,
    ProgressBlock messageschedule, CodeBlock sendMessagestate)
{
    // Does the work of enterSend by hand, because this kind's block takes a bare code and not a
    // state, code and record.
    if (legacy::postedToMain(
            [self = shared_from_this(), message, messageschedule, sendMessagestate] {
                self->sendmessagesUserName(message, messageschedule, sendMessagestate);
            }))
        return;
    messagesendschedule = messageschedule;
    sendmessagestate = sendMessagestate;
    if (!message) {
        if (sendMessagestate)
            sendMessagestate(kNil);
        return;
    }
    auto job = std::make_shared<Job>();
    job->model = message;
    job->waits = false;  // handed over is all this kind reports
    // Refusals and the settlement reach the same block as a plain code. The flag can be dropped in
    // the settlement because success is the one result with code 0.
    job->refuse = [sendMessagestate](std::int32_t code) {
        if (sendMessagestate)
            sendMessagestate(code);
    };
    job->settled = [sendMessagestate](bool, std::int32_t code) {
        if (sendMessagestate)
            sendMessagestate(code);
    };
    (void)legacy::setUp(message, MessageModel::kSms, 0, messageschedule);
    job->stanza = [](Job& j, bool retry) -> Stanza {
        const MessageModel& m = *j.model;
        // The text is checked before the recipient, the reverse of sendmessages: an empty text to
        // a bad recipient reports the text's code.
        if (m.msg.empty()) {
            // The same fault has different codes by attempt: an empty text is kEmpty on the first
            // send and kTextMissing on a retry. A text that is too long likewise reports 25 first
            // and kTextMissing on a retry.
            j.refuse(retry ? kTextMissing : kEmpty);
            return std::nullopt;
        }
        // Counted in UTF-16 units, not bytes or visible characters: "中" counts 1 and an emoji such
        // as "😀" counts 2. A text of exactly kMaxSmsLength units passes.
        if (foundation::utf16Length(m.msg) > kMaxSmsLength) {
            j.refuse(retry ? kTextMissing : kSmsTooLong);
            return std::nullopt;
        }
        auto head = chatHead(j);
        if (!head)
            return std::nullopt;
        auto to = legacy::chatAddress(m.to, head->bcc, true, j.refuse);
        if (!to)
            return std::nullopt;
        // The id on the wire is not the record's messageID: it has the prefix in front, and a
        // retry puts a new random id after it. The record itself is not changed, so code that
        // looks for the sent id must not expect to find it there.
        const std::string id
            = std::string(kSmsIdPrefix) + (retry ? XmlMessage::RandomId() : m.messageID);
        XmlElement s = legacy::messageHead(false, *to, id, m.attribute);
        legacy::addBccForMessage(s, head->bcc);
        s.addChild(XmlElement { "message-biz", im::wire::kSms });
        legacy::addText(s, "body", m.msg);
        return s;
    };
    if (!hub()->isLogined())
        return offline(job);
    legacy::start(job);
}

void XMPPManagerLegacy::sendAtMessages(
    std::shared_ptr<MessageModel> message, ProgressBlock messageschedule, StateBlock messageblock)
{
    if (!enterSend(
            [self = shared_from_this(), message, messageschedule, messageblock] {
                self->sendAtMessages(message, messageschedule, messageblock);
            },
            messagesendschedule, chatmesssagesendstaic, message, messageschedule, messageblock))
        return;
    JobPtr job = newJob(message, messageblock);
    (void)legacy::setUp(message, MessageModel::kText, 1, messageschedule);
    std::weak_ptr<XMPPManagerLegacy> weak = shared_from_this();
    // Checks run in the order room, name list, text, single names, address. The name list comes in
    // as a loosely typed value, so its shape is tested before it is read as an array.
    job->stanza = [weak](Job& j, bool) -> Stanza {
        const MessageModel& m = *j.model;
        if (!roomChecked(j))
            return std::nullopt;
        if (!m.atUserNameList.isArray()) {
            j.refuse(kNil);
            return std::nullopt;
        }
        const auto& names = m.atUserNameList.array();
        // Needed apart from the loop, which would pass an empty list and produce a mention of
        // nobody.
        if (names.empty()) {
            j.refuse(kEmpty);
            return std::nullopt;
        }
        if (m.msg.empty()) {
            j.refuse(kTextMissing);
            return std::nullopt;
        }
        std::string text;
        for (const auto& name : names) {
            // One bad entry refuses the whole message; names are not skipped or sent in part.
            if (!name.isString() || name.string().empty()) {
                j.refuse(kTextMissing);
                return std::nullopt;
            }
            // A single name stands alone, while several each get a closing semicolon, the last
            // included: {"amy"} gives "amy", and {"amy", "bob"} gives "amy;bob;".
            text += names.size() == 1 ? name.string() : name.string() + ";";
        }
        auto to = legacy::roomAddress(m.to, j.refuse);
        if (!to)
            return std::nullopt;
        if (auto self = weak.lock())
            self->groupChatID = m.messageID;
        XmlElement s = legacy::messageHead(true, *to, m.messageID, m.attribute);
        // The marker goes before the body and the name list after it. Both are elements named "x"
        // and differ only by namespace.
        s.addChild(XmlElement { "x", im::wire::kMentionMarker });
        legacy::addText(s, "body", m.msg);
        XmlElement at { "x", im::wire::kMentionList };
        legacy::addText(at, "names", text);
        s.addChild(std::move(at));
        return s;
    };
    if (!hub()->isLogined())
        return offline(job);
    legacy::start(job);
}

// Search --------------------------------------------------------------------------------------

void XMPPManagerLegacy::searchUser(std::optional<std::string> name, VoidBlock searchBegin,
    UsersBlock searchFinsh, TextBlock seachError)
{
    if (legacy::postedToMain(
            [self = shared_from_this(), name, searchBegin, searchFinsh, seachError] {
                self->searchUser(name, searchBegin, searchFinsh, seachError);
            }))
        return;
    // The slots hold the blocks of the latest search only. The answer below goes to the captured
    // blocks, so overlapping searches do not mix, and the callback does not need the manager to be
    // alive.
    didBeginSearch = searchBegin;
    didFinshSearch = searchFinsh;
    didFailSearch = seachError;
    // Captured by value, since it is also used after this call has returned, by the posted offline
    // report and by the reply callback.
    auto fail = [seachError](std::string text) {
        if (seachError)
            seachError(std::move(text));
    };
    // The argument checks report at once, before this call returns, and searchBegin is not called
    // for a name they refuse.
    if (!name)
        return fail("空指针异常");
    if (name->empty())
        return fail("用户名不能为空");
    // Tested before the pattern, which also stops at 50, so that a long name hears about its
    // length and not that it is invalid. A 50-character Chinese name passes here and fails at the
    // pattern.
    if (foundation::utf16Length(*name) > 50)
        return fail("用户名长度不能超过50");
    if (!SymbolMatch::SymbolIsMatch(*name, "^[a-zA-Z0-9_]{1,50}$"))
        return fail("用户名不合法");
    if (!hub()->isLogined()) {
        // Unlike the argument checks, this failure arrives from the main queue, after the caller
        // has got control back.
        legacy::later([fail] { fail("未登录"); });
        return;
    }
    XmlElement iq
        = XmlMessage::createSearchUserXmlWithUserName(*name, NRIMPersonal::shareInstance()->appkey);
    // The reply router keeps the fixed id apart per target, first in first out: each search
    // hears its own answer.
    hub()->sendIQ(std::move(iq), [fail, searchFinsh](const XmlElement* reply) {
        // A null reply is treated like an error reply, so it must be tested before the attribute
        // is read.
        if (!reply || reply->attribute("type") == "error")
            return fail(kSearchFailed);
        if (searchFinsh)
            searchFinsh(UserModel::parsedByUserStr(*reply));
    });
    // Runs only once the request has been passed to the hub, so a caller that shows progress here
    // does not start it for a refused name or while offline.
    if (searchBegin)
        searchBegin();
}
