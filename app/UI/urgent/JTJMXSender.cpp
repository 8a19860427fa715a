/*
 * Registers an urgent letter's content and receivers with the server, then passes the finished
 * letter to its host. sendJMXMessage and sendJMXText both lead to JMXDataPackage, which makes the
 * request. Its answer goes to registered, which builds the letter's JSON around the new id, or to
 * refused, which shows a text and posts a notification. The host is a set of optional callbacks,
 * and chatHost fills them for a chat.
 */
#include "app/UI/urgent/JTJMXSender.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/model/JTJmxWriter.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

#include <cassert>
#include <optional>
#include <utility>

namespace {

constexpr const char* kTag = "urgent";

// "1001_7" gives "1001". Without an underscore find returns npos, and substr then keeps the whole
// name.
std::string beforeUnderscore(const std::string& name)
{
    return name.substr(0, name.find('_'));
}

std::string ownID()
{
    auto user = JTUserInfoManager::shareInstance();
    return user ? user->getUID() : std::string();
}

std::string corpID()
{
    auto profile = JTProfile::shareInstance();
    return profile ? profile->getCorpID().value_or("") : std::string();
}

}  // namespace

// The sender must be owned by a shared_ptr, since JMXDataPackage and registered call
// shared_from_this.
std::shared_ptr<JTJMXSender> JTJMXSender::create(std::shared_ptr<JTSessionInfo> session, Host host)
{
    return std::make_shared<JTJMXSender>(std::move(session), std::move(host));
}

JTJMXSender::JTJMXSender(std::shared_ptr<JTSessionInfo> session, Host host)
    : session_(std::move(session))
    , host_(std::move(host))
{
    assert(session_ && "a letter is sent into a conversation");
}

// The callbacks hold the chat weakly: a pending letter does not keep a closed chat alive, and once
// the chat is gone each of them does nothing. The toast also needs the chat's view to be loaded
// and in a window.
JTJMXSender::Host JTJMXSender::chatHost(std::weak_ptr<JTChatVC> chat)
{
    Host host;
    host.closed = [chat] {
        if (auto c = chat.lock())
            c->JMXClosed();
    };
    host.send = [chat](const std::string& letter) {
        if (auto c = chat.lock())
            (void)c->model()->sendText(letter, true);
    };
    host.toast = [chat](const std::string& text) {
        auto c = chat.lock();
        auto* window = c && c->isViewLoaded() ? c->view()->window() : nullptr;
        if (window)
            Alert::showPopInfoWithTimeout(window->shared_from_this(), text);
    };
    return host;
}

// Receivers as bare ids. A single chat gives the buddy; a group gives its members without the
// user, compared after the cut, so own id "1001" also removes "1001_7". A group without its room
// model, or another session type, gives an empty list.
std::vector<std::string> JTJMXSender::members(
    const JTSessionInfo& session, const std::string& ownID)
{
    std::vector<std::string> out;
    if (session.sessionType == std::int64_t(JTSessionType::Single)) {
        out.push_back(beforeUnderscore(session.buddyID));
    } else if (session.isGroup() && session.roomInfoModel) {
        for (const auto& member : session.roomInfoModel->roomMemberList) {
            if (!member)
                continue;
            std::string id = beforeUnderscore(member->userName);
            if (id != ownID)
                out.push_back(std::move(id));
        }
    }
    return out;
}

std::string JTJMXSender::dictionaryToJson(const foundation::Dictionary& dictionary)
{
    return JTJmxWriter::dictionaryToJson(dictionary);
}

void JTJMXSender::sendJMXMessage(const foundation::Dictionary& content, const std::string& type)
{
    JMXDataPackage(content, type);
}

void JTJMXSender::sendJMXText(const foundation::Dictionary& content, const std::string& type)
{
    JMXDataPackage(content, type);
}

void JTJMXSender::JMXDataPackage(const foundation::Dictionary& content, const std::string& type)
{
    // Taken once and carried into the answer, so the letter names the same people as the request
    // even if the group changes meanwhile.
    std::vector<std::string> members = JTJMXSender::members(*session_, ownID());
    foundation::Array list;
    for (const auto& id : members)
        list.emplace_back(id);
    // The server learns the content without the length; the letter carries it (as whole seconds).
    std::string registeredContent = JTJmxWriter::contentJson(content["content"].string(), type);
    std::string letterContent = registeredContent;
    // Without a duration both contents stay identical.
    if (content.contains("duration"))
        letterContent = JTJmxWriter::contentJson(
            content["content"].string(), type, content["duration"].string());

    foundation::Dictionary request;
    // The list travels as a JSON string inside the request, not as an array; if writing it fails,
    // "[]" is sent.
    request.set("members",
        foundation::Value(
            foundation::Json::write(foundation::Value(std::move(list))).value_or("[]")));
    request.set("content", foundation::Value(registeredContent));
    request.set("module", foundation::Value(JTJmxWriter::kModule));
    ++pending_;
    // Both completions hold the sender, so it outlives whoever started the letter until the answer
    // arrives. Each lowers pending_ before handling the answer, so the handler no longer counts
    // its own request.
    auto self = shared_from_this();
    JTPlatformManager::getJMXJidWith(
        request,
        [self, members, letterContent](
            const foundation::Value& jid, const foundation::Value& createTime) {
            --self->pending_;
            self->registered(members, letterContent, jid, createTime);
        },
        [self](const JTError& error) {
            --self->pending_;
            self->refused(error.reason);
        });
}

void JTJMXSender::registered(const std::vector<std::string>& members, const std::string& content,
    const foundation::Value& jid, const foundation::Value& createTime)
{
    JTJmxWriter::Letter letter;
    letter.jid = jid;
    letter.createTime = createTime;
    // The corp and creator ids are read when the answer arrives, unlike the members, which date
    // from the request.
    letter.corpID = corpID();
    letter.creatorID = ownID();
    letter.members = members;
    letter.content = content;
    std::string body = JTJmxWriter::letterJson(letter);
    // Closing and sending wait for a turn of their own, after the request's answer has returned.
    auto self = shared_from_this();
    // The body is complete before this turn is queued, and the host is told to close before it is
    // told to send.
    foundation::DispatchQueue::main()->async([self, body] {
        if (self->host_.closed)
            self->host_.closed();
        if (self->host_.send)
            self->host_.send(body);
    });
}

// Just the exact limit reason gets the limit text; another reason, or none, gets the general one.
// The notification is posted even when the host has no toast, and neither closed nor send is
// called.
void JTJMXSender::refused(const std::optional<std::string>& reason)
{
    const char* text = reason && *reason == kLimitReason ? kLimitText : kCreateFailedText;
    if (host_.toast)
        host_.toast(text);
    foundation::NotificationCenter::defaultCenter().post(kCreateFailedNotification);
    foundation::logInfo(kTag, "获取鸡毛信Jid 失败");
}
