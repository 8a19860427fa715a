// The urgent-letter bubbles as the chat and cloud-history screens ask for them. Urgent letters
// install them at start-up; until then (and in tests that install nothing) a letter shows as its
// text in the text bubble, with that text row's height. Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageDelegates.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTSessionInfo;
class MessageModel;

namespace ui {
class TableView;
class TableViewCell;
class View;
}  // namespace ui

// The screen the letter bubbles talk to (the chat screen or the cloud history).
struct JTUrgentBubbleDelegates {
    std::weak_ptr<JTChatJmxTextCellDelegate> text;
    std::weak_ptr<JTChatJmxAudioCellDelegate> audio;
};

struct JTChatUrgentBubbles {
    // The letter bubble of `message` (text or voice by its letter's type): a waiting bubble of
    // that kind in `table` is rebound, else a new one is built. nullptr for a letter of neither
    // type (its row is empty, 0 high). `timeDifference` is the clock correction;
    // JTJmxRules::kNoCounterMarker hides the read counter.
    std::function<std::shared_ptr<ui::TableViewCell>(ui::TableView& table,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool showTimeStamp, std::int64_t timeDifference, const JTUrgentBubbleDelegates& delegates)>
        bubble;
    // The row's height without the time row; 0 for a letter of neither type.
    std::function<double(const MessageModel& message, bool isGroup, double screenWidth)> baseHeight;
    // A shown bubble takes `message`'s new member lists and re-evaluates its counter; false when
    // `cell` is no letter bubble of that message (the row is then reloaded).
    std::function<bool(ui::TableViewCell& cell, const std::shared_ptr<MessageModel>& message)>
        refresh;
    // The unread-member sheet over `window`; `showContacter` opens a tapped member's page.
    std::function<void(ui::View& window, const std::vector<std::string>& unread,
        const std::string& creatorID, std::function<void(const std::string&)> showContacter)>
        showUnreadMembers;

    [[nodiscard]] bool isInstalled() const { return bubble && baseHeight; }

    [[nodiscard]] static const JTChatUrgentBubbles& current();
    // Installs `bubbles` (an empty one goes back to the letters-as-text behaviour).
    static void install(JTChatUrgentBubbles bubbles);
};
