// The sender of an urgent letter: the recipients of the conversation, the letter registered with
// the platform server (POST corps/<corp>/msgs/jimao), then the letter body written and handed to
// the chat as a "jimao" text message. A refused registration is told in a toast and posted as
// "JMXCreatFailed"; nothing is sent then. Main thread only; the request's answer comes on the
// main queue and the hand-over to the chat runs on a later main-queue turn.
//
// A registration under way keeps its sender alive until the answer, so the letter still goes
// out when the introduction that opened the composer is already gone; the chat is reached only
// through the host's blocks, which hold it weakly.
#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTChatVC;
class JTSessionInfo;

class JTJMXSender : public std::enable_shared_from_this<JTJMXSender> {
public:
    static constexpr const char* kCreateFailedNotification = "JMXCreatFailed";
    static constexpr const char* kLimitReason = "jimao_limit_exceed";
    static constexpr const char* kLimitText = "鸡毛信日均使用量超过限制,请明天继续使用";
    static constexpr const char* kCreateFailedText = "鸡毛信创建失败";

    // What the sender asks of the screen it serves. Each block may be empty.
    struct Host {
        std::function<void()> closed;  // the composer goes (JMXClosed)
        std::function<void(const std::string& letter)> send;  // the letter body as a message
        std::function<void(const std::string& text)> toast;
    };

    [[nodiscard]] static std::shared_ptr<JTJMXSender> create(
        std::shared_ptr<JTSessionInfo> session, Host host);
    // The host of a chat screen: JMXClosed, sendText(letter, true) on its model, the toast over
    // its window. Does nothing once the screen is gone.
    [[nodiscard]] static Host chatHost(std::weak_ptr<JTChatVC> chat);
    JTJMXSender(std::shared_ptr<JTSessionInfo> session, Host host);
    JTJMXSender(const JTJMXSender&) = delete;
    JTJMXSender& operator=(const JTJMXSender&) = delete;

    // The recipients' user ids: a one-to-one peer's id; a group's members in room order without
    // `ownID` (none while the room's members are not loaded); nobody for other kinds.
    [[nodiscard]] static std::vector<std::string> members(
        const JTSessionInfo& session, const std::string& ownID);
    [[nodiscard]] static std::string dictionaryToJson(const foundation::Dictionary& dictionary);

    // The composer's hand-over and the introduction's: both register and send. `content` holds
    // "content" and, for a voice letter, "duration" (the recording's length text); `type` is
    // "text" or "audio".
    void sendJMXMessage(const foundation::Dictionary& content, const std::string& type);
    void sendJMXText(const foundation::Dictionary& content, const std::string& type);
    void JMXDataPackage(const foundation::Dictionary& content, const std::string& type);

    // Registrations whose answer has not come yet.
    [[nodiscard]] int pendingCount() const { return pending_; }

private:
    void registered(const std::vector<std::string>& members, const std::string& content,
        const foundation::Value& jid, const foundation::Value& createTime);
    void refused(const std::optional<std::string>& reason);

    std::shared_ptr<JTSessionInfo> session_;
    Host host_;
    int pending_ = 0;
};
