// The screens and services around the messages tab that other folders provide: the chat screen,
// join applications, my groups, the people picker, contact and task pages, the work circle,
// phone conferences, urgent-letter pop-ups and the incoming sound. The shell installs one at
// launch and fills what exists; an entry nobody filled answers nothing and only logs, so the
// list works before its neighbours do. Main thread only.
#pragma once

#include "app/UI/conversations/engine/JTConversationEngineDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class JTContacter;
class JTOpenChat;
class JTSessionInfo;
class JTTaskInfo;
class MessageModel;

namespace ui {
struct Point;
class View;
class ViewController;
}  // namespace ui

// A chat screen and the engine's view of it (usually one object).
struct JTChatScreen {
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<JTOpenChat> chat;
};

class JTJMXReadPopup;

// What the urgent-letter pop-up tells the list: `popup` (its identity only; it may be gone
// after the call) closed, for a letter of `session`.
class JTJMXReadPopupViewDelegate {
public:
    virtual ~JTJMXReadPopupViewDelegate() = default;
    virtual void JMXReadPopupViewClosedWith(
        const std::shared_ptr<JTSessionInfo>& session, const JTJMXReadPopup* popup)
        = 0;
};

// An urgent-letter pop-up as the list moves it.
class JTJMXReadPopup {
public:
    virtual ~JTJMXReadPopup() = default;
    [[nodiscard]] virtual std::shared_ptr<ui::View> view() = 0;
    // Moves the pop-up's centre (points in its window).
    virtual void refreshPosition(double centreX, double centreY) = 0;
};

// The work circle's unread notices: comments and likes; nullopt when the request failed.
struct JTWorkCircleUnread {
    std::int64_t comments = 0;
    std::int64_t likes = 0;
};
using JTWorkCircleUnreadBlock = std::function<void(const std::optional<JTWorkCircleUnread>&)>;

class JTConversationNeighbours {
public:
    virtual ~JTConversationNeighbours() = default;

    // The installed neighbours; a logging stand-in until the shell installs its own.
    [[nodiscard]] static JTConversationNeighbours& current();
    // Installs `neighbours` (nullptr: back to the logging stand-in).
    static void install(std::shared_ptr<JTConversationNeighbours> neighbours);
    [[nodiscard]] static bool isInstalled();

    // Screens ----
    // The chat on `copy` (its msgCurrentIndex says where to open); `timeDifference` is the
    // urgent-letter clock offset.
    virtual JTChatScreen makeChat(
        const std::shared_ptr<JTSessionInfo>& copy, std::int64_t timeDifference);
    virtual std::shared_ptr<ui::ViewController> makeJoinApplications(
        const std::shared_ptr<JTSessionInfo>& system);
    // The user's group conversations ("我的群组").
    virtual std::shared_ptr<ui::ViewController> makeMyGroups();
    virtual std::shared_ptr<ui::ViewController> makeContactDetail(
        const std::shared_ptr<JTContacter>& contact);
    virtual std::shared_ptr<ui::ViewController> makeTaskDiscussion(
        const std::shared_ptr<JTTaskInfo>& task);
    // The people picker over `presenter`.
    virtual void openPeoplePicker(const std::shared_ptr<ui::ViewController>& presenter,
        const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked);

    // Work circle ----
    virtual std::shared_ptr<ui::ViewController> makeWorkCircleTimeline();
    [[nodiscard]] virtual bool isWorkCircleTimeline(const ui::ViewController& screen) const;
    virtual void requestWorkCircleUnread(JTWorkCircleUnreadBlock done);

    // Phone conferences ----
    virtual std::shared_ptr<ui::ViewController> makeConferenceList();
    // A conference screen for `conferenceID`: the screen to show and the engine's handle.
    virtual std::pair<std::shared_ptr<ui::ViewController>, std::shared_ptr<JTConferenceScreen>>
    makeConference(const std::string& conferenceID);
    virtual std::shared_ptr<ui::ViewController> makeMemberConference(
        const std::shared_ptr<JTContacter>& presentor, const std::string& conferenceID);

    // Urgent letters and sounds ----
    // A full-window pop-up of `letter` whose content is centred at `centre` (window points).
    virtual std::shared_ptr<JTJMXReadPopup> makeUrgentLetterPopup(
        const std::shared_ptr<MessageModel>& letter, const std::shared_ptr<JTSessionInfo>& session,
        ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate);
    virtual void stopUrgentLetterVoice();
    virtual void playIncomingSound();
};
