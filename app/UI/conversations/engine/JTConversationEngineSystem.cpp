// System messages and team notices: the IM server's notices turned into app notifications,
// the removal and dissolution alerts, urgent-letter read states and conference screens; team
// notices rebuilt into ordinary messages of their sender. Only notices from an allowed sender
// reach this file (receiveMessage checks). Logs carry ids and kinds, never texts. Main thread;
// the letter rewrites run on the writer queue.
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/service/JTConferenceNotifications.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTLetterReport.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <cctype>
#include <charconv>

namespace {

constexpr const char* kTag = "ConversationEngine";

// Reads a notice field as text whichever way the server typed it: the string "42" and the integer
// 42 both give "42", so callers can compare ids without caring about the type. Null, booleans,
// arrays and dictionaries give "".
std::string textOf(const foundation::Value& v)
{
    if (v.isString())
        return v.string();
    // Booleans are shut out so that true can't turn into "1" and pass for a flag such as reload.
    if (v.isIntegral() && !v.isBool())
        return std::to_string(v.longLongValue());
    return {};
}

// A value read as a whole number and printed again ("%lld" of its integer value).
std::string wholeNumber(const foundation::Value& v)
{
    if (v.isNumber() && !v.isBool())
        return std::to_string(v.longLongValue());
    // Anything that is neither number nor string prints as "0", so an id missing from a notice is
    // compared as "0", never as an empty string.
    if (!v.isString())
        return "0";
    std::string_view s = v.string();
    // std::from_chars does not skip leading blanks itself, so they are removed first. The cast
    // keeps isspace defined for bytes above 127, which may be negative as plain char.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    long long n = 0;
    // The result is left unchecked because n keeps its 0 when there are no digits or the number
    // overflows. Parsing stops at the first non-digit: " 42abc" gives "42", "007" gives "7" and
    // "abc" gives "0".
    std::from_chars(s.data(), s.data() + s.size(), n);
    return std::to_string(n);
}

// Missing, null or empty gives ""; otherwise trimmed of blanks and line ends.
std::string cleanText(const foundation::Value& v)
{
    if (!v.isString())
        return {};
    std::string_view s = v.string();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// Keeps empty pieces and always returns at least one, which callers rely on when they take front()
// or back() unchecked. "a//b" gives "a", "" and "b"; an empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        // On the last piece at is npos, and substr cuts the oversized length down to what is left
        // of the text.
        pieces.emplace_back(text.substr(start, at - start));
        if (at == std::string_view::npos)
            return pieces;
        // After a trailing separator start equals the text's length, which substr still accepts:
        // "a/" ends with an empty piece.
        start = at + 1;
    }
}

// Builds the picture from the notice alone. The notice has a single link, so all three sizes share
// it, and the name is whatever follows its last slash: "a/b/c.png" gives "c.png".
std::shared_ptr<ChatImageDataModel> teamPicture(const foundation::Dictionary& json)
{
    auto picture = std::make_shared<ChatImageDataModel>();
    std::string link = textOf(json["notify_imgs"]);
    picture->originalLink = link;
    picture->middleLink = link;
    picture->smallLink = link;
    picture->imageName = split(link, '/').back();
    const foundation::Value& measure = json["imgs_measure"];
    if (measure.isString()) {
        auto pieces = split(measure.string(), '_');
        // With fewer than two pieces the size stays as the model was created. Otherwise
        // "x_200_300|y" splits into "x", "200" and "300|y": the width is the last piece up to the
        // bar, "300", and the height is the second piece, "200".
        if (pieces.size() >= 2) {
            picture->width = split(pieces.back(), '|').front();
            picture->height = pieces[1];
        }
    }
    return picture;
}

std::string currentCorpID()
{
    auto provider = JTCurrentUserProvider::current();
    return provider ? provider->corpID() : std::string();
}

}  // namespace

// Picks the reaction by the module field. Most branches post a notification carrying the message's
// system model, while the tests on action, sender and ids read the raw json. A module without a
// branch is logged and otherwise ignored.
void JTConversationEngine::dealWithSystemMessage(
    const MessagePtr& message, const foundation::Dictionary& json)
{
    if (!message || stopped_)
        return;
    std::string module = textOf(json["module"]);
    foundation::logInfo(kTag, "system message " + message->messageID + " module " + module);
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::Value notice(std::static_pointer_cast<foundation::Object>(
        std::shared_ptr<SystemMessageModel>(message->systemMessageModel)));
    auto provider = JTCurrentUserProvider::current();
    std::string uid = provider ? provider->userID() : std::string();
    if (module == "contact") {
        center.post("xmppSystemContactNtf", notice);
        // The contacts time stamp is reset only when the notice names the current user's own
        // corporation and asks for a reload; the notification above goes out either way.
        if (textOf(json["res_id"]) == currentCorpID() && textOf(json["reload"]) == "1") {
            if (auto profile = JTProfile::shareInstance())
                profile->setContactsTimeStamp("0");
        }
    } else if (module == "contact_user") {
        // wholeNumber brings the id to the plain digits it is compared in, so 42, "42" and " 42"
        // all match the user "42". The removed user gets the alert instead of the notification;
        // the removal of somebody else is only posted.
        if (textOf(json["action"]) == "DELETE" && wholeNumber(json["res_id"]) == uid) {
            if (auto d = delegate())
                d->engineShowAlert(JTEngineAlert::Removed, "你已被管理员移出该团队，无法继续使用");
        } else {
            center.post("xmppSystemContactUserNtf", notice);
        }
    } else if (module == "task") {
        center.post("xmppSystemTaskNtf", notice);
    } else if (module == "task_status") {
        center.post("xmppSystemTaskStatusNtf", notice);
    } else if (module == "corporation") {
        // The test is the reverse of the one for contact_user: the user who dissolved the team
        // gets the plain notification, everyone else the alert. A notice without a sender reads as
        // "0" and so counts as somebody else's.
        if (textOf(json["action"]) == "DELETE" && wholeNumber(json["from"]) != uid) {
            if (auto d = delegate())
                d->engineShowAlert(JTEngineAlert::Dissolved, "该团队已被管理员解散，无法继续使用");
        } else {
            center.post("xmppSystemCorporationNtf", notice);
        }
    } else if (module == "log") {
        center.post("xmppSystemLogNtf", notice);
    } else if (module == "admin_teleconf") {
        center.post("xmppSystemAdminTeleConfNtf", notice);
    } else if (module == "im_jimao") {
        // The letter is looked for in every session the engine holds, and each call queues its own
        // job on the writer queue.
        for (const auto& [id, session] : sessionSet_)
            JMXReadedFrom(
                textOf(json["from"]), textOf(json["res_id"]), textOf(json["action"]), session);
    } else if (module == "teleconf") {
        // The screen work waits for a later turn of the main queue. The engine may be stopped or
        // gone by then, hence the weak pointer and the second check; json is captured by value to
        // outlive this call.
        std::weak_ptr<JTConversationEngine> weak = weak_from_this();
        foundation::DispatchQueue::main()->async([weak, json] {
            if (auto s = weak.lock(); s && !s->stopped_)
                s->startConferenceInfoVC(json);
        });
    }
}

// Rewrites the message in place as a single-chat message, then passes it with its ack to receive,
// the path ordinary messages take. A type other than 1, 2 or 3 still goes through, with its text
// and file type untouched.
void JTConversationEngine::packageTeamMessage(
    const MessagePtr& message, const foundation::Dictionary& json, std::optional<std::string> ack)
{
    if (!message || stopped_)
        return;
    std::string type = textOf(json["notify_type"]);
    foundation::logInfo(kTag, "team notice " + message->messageID + " type " + type);
    message->chatType = MessageModel::kChatSingle;
    message->systemMessageModel.reset();
    std::string summary = cleanText(json["notify_summary"]);
    if (type == "1") {
        // An empty or blank summary leaves both the text and the file type as they arrived.
        if (!summary.empty()) {
            message->msg = summary;
            message->fileType = MessageModel::kText;
        }
    } else if (type == "2") {
        // A summary sent with this type is not used; the message keeps the text it came with.
        message->fileType = MessageModel::kPicture;
        message->imageChatData = teamPicture(json);
    } else if (type == "3") {
        message->fileType = 14;
        message->imageChatData = teamPicture(json);
        if (!summary.empty())
            message->msg = summary;
        // Unlike the summary, the title is taken untrimmed. Without one the field is cleared, so a
        // title already on the message does not survive.
        const foundation::Value& title = json["notify_title"];
        if (title.isString() && !title.string().empty())
            message->title = title.string();
        else
            message->title.clear();
    }
    receive(message, std::move(ack));
}

void JTConversationEngine::receiveReceipt(const std::string& fromUser, const std::string& guid)
{
    (void)fromUser;
    (void)guid;
}

// Marks a letter as read by the reader in one session: the stored bodies are searched and
// rewritten on the writer queue, then the open chat is refreshed on the main thread.
void JTConversationEngine::JMXReadedFrom(const std::string& reader, const std::string& letterID,
    const std::string& action, const SessionPtr& session)
{
    (void)action;
    if (!session || stopped_)
        return;
    // The queued job works with a session object of its own, made here on the main thread, rather
    // than with the one held in sessionSet_.
    auto copy = JTSessionInfo::createWithSession(*session);
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    write([weak, copy, reader, letterID] {
        auto store = JTIMSessionDataBaseNew::shareInstance();
        if (!store)
            return;
        // The letters' bodies alone: the chat matches the row by message id, so their
        // position among all messages is not needed, and only a rewritten letter is read whole.
        auto bodies = store->letterBodiesWithSession(copy->sessionID);
        // Each entry pairs a message id with its body. The loop does not stop at the first hit, so
        // every row that holds the letter is rewritten.
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // A letter without a body, or another letter, is passed over.
            auto text = letterreport::apply(bodies[i].second, reader, letterID);
            if (!text)
                continue;
            // Only the body changes: the row's other columns stay as stored.
            if (!store->updateMessageBody(bodies[i].first, *text))
                continue;
            foundation::logInfo(kTag, "letter " + letterID + " read receipt");
            // Read after the update so that the chat receives the new body; a row that can no
            // longer be read is skipped.
            auto m = store->messageWithID(bodies[i].first);
            if (!m)
                continue;
            auto index = static_cast<std::int64_t>(i);
            foundation::DispatchQueue::main()->async([weak, copy, index, m] {
                auto self = weak.lock();
                if (!self || self->stopped_)
                    return;
                // The user may have left or switched chats while the job ran, so the open chat is
                // looked up only now and must show the same session. If it doesn't, the stored
                // change stands and nothing is redrawn.
                if (auto chat = self->chatVC_.lock(); chat && chat->sessionID() == copy->sessionID)
                    chat->refreshChatListView(index, m);
            });
        }
    });
}

// Works in up to three steps: the call-in screen held by the engine takes the action or a screen
// is opened, then a running conference is told by notification, and failing that the details are
// fetched to see whether the user is a member.
void JTConversationEngine::startConferenceInfoVC(const foundation::Dictionary& json)
{
    if (stopped_)
        return;
    std::string action = textOf(json["action"]);
    std::string conferenceID = textOf(json["res_id"]);
    bool handled = false;
    // A call-in screen the user closed is gone for the engine too.
    if (teleConferenceVC_ && !teleConferenceVC_->isOpen())
        teleConferenceVC_.reset();
    if (teleConferenceVC_) {
        if (action == "PICKUP") {
            teleConferenceVC_->setMemberIn(true);
            teleConferenceVC_->setConferenceID(conferenceID);
            handled = true;
        } else if (action == "END" || action == "HANGUP") {
            // The screen is ended before the reference is dropped, since the engine can't reach it
            // afterwards.
            teleConferenceVC_->endConference();
            teleConferenceVC_.reset();
            handled = true;
        }
    }
    if (!handled) {
        // The screen returned by the delegate is kept so that a later PICKUP, END or HANGUP can be
        // applied to it.
        if (auto d = delegate())
            teleConferenceVC_ = d->engineOpenConference(conferenceID);
    }
    auto profile = JTProfile::shareInstance();
    // This state comes from the profile, not from the screen above, so one PICKUP can both update
    // the held screen and post the notification.
    bool running = profile && profile->getTeleconferenceStatus() == "conferenceInTag";
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (running && action == "PICKUP") {
        center.post(kMeetingPickUpNtf);
        return;
    }
    if (running && (action == "END" || action == "HANGUP")) {
        center.post(kMeetingEndNtf);
        return;
    }
    std::weak_ptr<JTConversationEngine> weak = weak_from_this();
    JTPlatformManager::getTeleConferenceInfo(
        conferenceID,
        [weak, conferenceID](const foundation::Value& info) {
            auto self = weak.lock();
            if (!self || self->stopped_ || !info.isDictionary())
                return;
            // The empty check matters because a member entry without a number also reads as "",
            // and would otherwise match a user whose phone is unknown.
            std::string phone = JTUserInfoManager::shareInstance()->getPhone();
            bool member = false;
            for (const auto& entry : info["members"].array())
                member = member || (!phone.empty() && textOf(entry["number"]) == phone);
            if (!member)
                return;
            // The creator's number is looked up in the local contacts. Without a contacts database
            // presentor is null, and the delegate is still called with it.
            auto contacts = JTContactsDatabase::create();
            auto presentor = contacts
                ? contacts->getLocalContacterWithPhoneNum(textOf(info["creator"]))
                : nullptr;
            if (auto d = self->delegate())
                d->engineOpenMemberConference(presentor, conferenceID);
        },
        [](const JTError&) { foundation::logWarning(kTag, "conference details not fetched"); });
}
