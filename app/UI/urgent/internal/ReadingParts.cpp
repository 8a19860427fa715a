// The reading half of urgent letters at start-up: the chat screens' letter bubbles, their row
// heights and refresh, the unread sheet, and (through urgentletters::makeReadPopup) the
// messages tab's pop-ups; plus the screens that open on their own.
#include "app/UI/urgent/internal/ReadingParts.h"
#include "app/UI/urgent/internal/ReadingScreens.h"
#include "app/UI/urgent/internal/UrgentParts.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/JTJMXReadReports.h"
#include "app/UI/urgent/JTShowUnreadMemberView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace urgentparts {

namespace {

template <class Cell, class Delegate>
std::shared_ptr<ui::TableViewCell> letterCell(ui::TableView& table,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool stamp, std::int64_t timeDifference, const std::weak_ptr<Delegate>& delegate)
{
    if (auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(Cell::kIdentifier))) {
        cell->reuseCell(message, session, stamp, timeDifference, delegate);
        return cell;
    }
    return Cell::create(message, session, stamp, timeDifference, delegate);
}

}  // namespace

JTChatUrgentBubbles readingBubbles()
{
    JTChatUrgentBubbles b;
    b.bubble = [](ui::TableView& table, const std::shared_ptr<MessageModel>& message,
                   const std::shared_ptr<JTSessionInfo>& session, bool stamp,
                   std::int64_t timeDifference,
                   const JTUrgentBubbleDelegates& delegates) -> std::shared_ptr<ui::TableViewCell> {
        if (!message)
            return nullptr;
        switch (JTJmxRules::kindOf(*JTJmxObject::parsed(message->msg))) {
        case JTJmxRules::LetterKind::Text:
            return letterCell<JTChatJmxTextCell>(
                table, message, session, stamp, timeDifference, delegates.text);
        case JTJmxRules::LetterKind::Voice:
            return letterCell<JTChatJmxAudioCell>(
                table, message, session, stamp, timeDifference, delegates.audio);
        case JTJmxRules::LetterKind::None:
            break;
        }
        return nullptr;
    };
    b.baseHeight = [](const MessageModel& message, bool isGroup, double) {
        auto letter = JTJmxObject::parsed(message.msg);
        auto kind = JTJmxRules::kindOf(*letter);
        double h = kind == JTJmxRules::LetterKind::Text
            ? JTChatJmxTextCell::measureText(JTChatJmxTextCell::shownText(*letter)).height
            : 0;
        return JTJmxRules::baseRowHeight(kind, h, isGroup);
    };
    b.refresh = [](ui::TableViewCell& cell, const std::shared_ptr<MessageModel>& message) {
        auto* letter = dynamic_cast<JTChatJmxBaseCell*>(&cell);
        return letter && letter->refreshCell(message);
    };
    b.showUnreadMembers
        = [](ui::View& window, const std::vector<std::string>& unread, const std::string& creatorID,
              std::function<void(const std::string&)> showContacter) {
              auto sheet = JTShowUnreadMemberView::create(
                  window.bounds(), unread, creatorID, std::move(showContacter));
              window.addSubview(sheet);
          };
    return b;
}

void registerReadingScreens(ScreenRegistry& registry)
{
    registerReadingScreenEntries(registry);
}

void installReading()
{
    JTChatUrgentBubbles::install(readingBubbles());
    JTJMXReadReports::shared().startObserving();
}

}  // namespace urgentparts
