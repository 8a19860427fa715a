// The one-to-one settings screen without its views: pin, silence, clear, and a group made from
// the conversation with picked contacts. Main thread only; the bridge answers on the main queue
// and an answer that arrives after the model is gone changes nothing.
#pragma once

#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContacter;
class JTSessionInfo;

struct JTChatSettingBridge {
    std::function<void(const std::string& name,
        const std::vector<std::shared_ptr<UserModel>>& members, JTIM_SDK_Manager::RoomBlock,
        JTIM_SDK_Manager::ErrorBlock)>
        createGroupName;
    std::function<void(bool silent, const std::string& userName)> setBuddySessionSilence;

    [[nodiscard]] static JTChatSettingBridge standard();
};

class JTChatSettingModel : public std::enable_shared_from_this<JTChatSettingModel> {
public:
    using SessionPtr = std::shared_ptr<JTSessionInfo>;
    // A toast to show (it replaces the loading box); `loading` for the loading box instead.
    using MessageHandler = std::function<void(const std::string& text, bool loading)>;

    static constexpr const char* kTooFewToast = "创建群聊需要至少2名成员";
    static constexpr const char* kCreatedToast = "创建群组成功";
    static constexpr const char* kCreateFailedToast = "创建群组失败";
    static constexpr const char* kCreatingText = "创建群组...";
    // People a group made here may take besides the user.
    static constexpr int kPickLimit = 199;

    [[nodiscard]] static std::shared_ptr<JTChatSettingModel> create(
        SessionPtr session, JTChatSettingBridge bridge = JTChatSettingBridge::standard());
    JTChatSettingModel(const JTChatSettingModel&) = delete;
    JTChatSettingModel& operator=(const JTChatSettingModel&) = delete;

    void setMessageHandler(MessageHandler handler) { messages_ = std::move(handler); }

    // The name of a new group: `ownName`, then "、" and each of the first two contacts' names,
    // and "等" when there are three or more.
    [[nodiscard]] static std::string groupName(
        const std::string& ownName, const std::vector<std::shared_ptr<JTContacter>>& contacts);

    void setTop(bool top);
    void setSilence(bool silent);
    // Empties the history; the chat screen is told by the caller.
    void clearHistory();
    // Makes a group of the user and `picked`; fewer than two picks are refused with a toast.
    // On success CreateSessionWithGroupNtf carries the new conversation.
    void createGroupSession(const std::vector<std::shared_ptr<JTContacter>>& picked);

    [[nodiscard]] const SessionPtr& session() const { return session_; }

private:
    struct Passkey { };

public:
    JTChatSettingModel(Passkey, SessionPtr session, JTChatSettingBridge bridge);

private:
    void say(const std::string& text, bool loading = false);
    void postEdit();

    SessionPtr session_;
    JTChatSettingBridge bridge_;
    MessageHandler messages_;
};
