// What the conversation engine asks of the screens: row changes of the list, badges, the title
// and network row, alerts, pop-ups and screens to open. Every method has an empty default, so a
// screen implements only what it draws. The engine holds its delegate weakly and calls it on
// the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContacter;
class JTOpenChat;
class JTSessionInfo;
class MessageModel;

// A row of the list: section 0 the network row, 1 pinned, 2 the others.
struct JTListIndexPath {
    int section = 0;
    int row = 0;
    friend bool operator==(const JTListIndexPath&, const JTListIndexPath&) = default;
};

// The alerts the engine shows; each is answered through JTConversationEngine::alertAnswered.
enum class JTEngineAlert {
    KickOff,  // buttons 0 "退出", 1 "重新登录"
    ReloginFailed,  // the login error's text as title, button "确定"
    Removed,  // removed from the corp, button "好的，知道了"
    Dissolved,  // the corp was dissolved, button "知道了"
    ContactsMissing,  // "通讯录获取失败", button "确定"
};

// A conference screen the engine holds while a conference runs.
class JTConferenceScreen {
public:
    virtual ~JTConferenceScreen() = default;
    virtual void setMemberIn(bool memberIn) = 0;
    virtual void setConferenceID(const std::string& conferenceID) = 0;
    virtual void endConference() = 0;
    // False once the screen was closed by the user; the engine then holds it as none.
    [[nodiscard]] virtual bool isOpen() const = 0;
};

using JTContacterMap = std::map<std::string, std::shared_ptr<JTContacter>>;
// The picker's answer: the chosen people by contact id; nullopt when nothing came back.
using JTPeoplePickedBlock = std::function<void(const std::optional<JTContacterMap>& picked)>;

class JTConversationEngineDelegate {
public:
    virtual ~JTConversationEngineDelegate() = default;

    // The list ----
    virtual void engineDidReloadAll() { }
    virtual void engineDidInsertRow(JTListIndexPath at) { (void)at; }
    virtual void engineDidMoveRow(JTListIndexPath from, JTListIndexPath to)
    {
        (void)from;
        (void)to;
    }
    virtual void engineDidDeleteRow(JTListIndexPath at) { (void)at; }
    virtual void engineDidReloadRow(JTListIndexPath at) { (void)at; }

    // Badges: the tab text (nullopt: no badge) and the icon number ----
    virtual void engineDidUpdateBadge(const std::optional<std::string>& tabText, std::int64_t icon)
    {
        (void)tabText;
        (void)icon;
    }

    // Title and network ----
    // "消息 (连接中)" with the spinner, "消息", "消息 (未连接)".
    virtual void engineDidChangeTitle(const std::string& title, bool connecting)
    {
        (void)title;
        (void)connecting;
    }
    virtual void engineDidChangeNetworkRow(bool shown) { (void)shown; }

    // Alerts, loading box, toasts and sounds ----
    virtual void engineShowAlert(JTEngineAlert kind, const std::string& text)
    {
        (void)kind, (void)text;
    }
    virtual void engineShowLoading(const std::string& text) { (void)text; }
    virtual void engineDismissLoading() { }
    virtual void engineShowToast(const std::string& text) { (void)text; }
    virtual void enginePlayIncomingSound() { }
    // A fresh urgent letter to pop up in slot `slot` (0 to 3) over its conversation.
    virtual void enginePopUpUrgentLetter(const std::shared_ptr<MessageModel>& letter,
        const std::shared_ptr<JTSessionInfo>& session, int slot)
    {
        (void)letter;
        (void)session;
        (void)slot;
    }

    // Screens ----
    virtual void engineSwitchToMessagesTab(bool popToList) { (void)popToList; }
    // A chat on `copy`; the screen answers with the chat it opened (held weakly).
    virtual std::shared_ptr<JTOpenChat> engineOpenChat(const std::shared_ptr<JTSessionInfo>& copy)
    {
        (void)copy;
        return nullptr;
    }
    virtual void engineBackToOpenChat() { }
    virtual void engineOpenJoinApplications(const std::shared_ptr<JTSessionInfo>& system)
    {
        (void)system;
    }
    // The people picker: `disabled` shown ticked and greyed, at most `limit` picked.
    virtual void engineOpenPeoplePicker(
        const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked)
    {
        (void)disabled;
        (void)limit;
        (void)picked;
    }
    virtual void engineOpenConferenceList() { }
    // A conference screen for `conferenceID`, held by the engine until the conference ends.
    virtual std::shared_ptr<JTConferenceScreen> engineOpenConference(
        const std::string& conferenceID)
    {
        (void)conferenceID;
        return nullptr;
    }
    // The running conference of another caller that the user is a member of.
    virtual void engineOpenMemberConference(
        const std::shared_ptr<JTContacter>& presentor, const std::string& conferenceID)
    {
        (void)presentor;
        (void)conferenceID;
    }
};
