// One row of the conversation list: avatar, unread badge (or the mail dot), name, one-line
// summary with the red "[有人@我]" mark, and the time of the last message. A group's avatar is
// the composite of three member pictures, kept as <sid>/<sid>.jpg in the conversation's cache
// folder and drawn again only when that file is missing or unreadable or a member's picture is
// newer than the one drawn.
//
// Main thread only. Lookups run on a concurrent queue made per request; every background result
// belongs to the conversation captured when it was asked for: its file and avatar times go to
// that conversation (saved through the engine), and the row's views take it only while the row
// still shows that conversation. Sizes are fixed points (not scaled), except the mail dot.
#pragma once

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/common/RXTableViewCell.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTAvatarNewImageView;
class JTBadgeValueLabel;
class JTContacter;
class JTConversationEngine;
class JTSessionInfo;

namespace ui {
class EmoticonLabel;
class ImageView;
class Label;
class View;
}  // namespace ui

class JTSessionListCell : public RXTableViewCell {
public:
    using SessionPtr = std::shared_ptr<JTSessionInfo>;
    // A member-list entry of the composite: a contact, or null for a placeholder circle.
    using AvatarEntries = std::vector<std::shared_ptr<JTContacter>>;

    // Fixed layout, in points.
    static constexpr double kAvatarX = 15;
    static constexpr double kAvatarSide = 40;
    static constexpr double kNameX = 65;
    static constexpr double kRightInset = 145;  // name and summary are W − this wide
    // Summaries longer than this are cut to kSummaryCut UTF-16 units in a newly built row.
    static constexpr std::size_t kSummaryLimit = 30;
    static constexpr std::size_t kSummaryCut = 22;

    // A new row for `sessionInfo`. The engine (held weakly) saves what the row fills in: a
    // missing name and the composite's avatar times. Everything but the conversation and the
    // engine goes to RXTableViewCell; `delegate` (held weakly) hears its button presses and
    // swipe starts as from any swipe cell.
    [[nodiscard]] static std::shared_ptr<JTSessionListCell> create(ui::TableViewCellStyle style,
        std::string reuseIdentifier, SessionPtr sessionInfo, std::vector<std::string> buttonTitles,
        std::vector<ui::Color> buttonColors, double contentHeight, ui::IndexPath indexPath,
        std::weak_ptr<RXTableViewCellDelegate> delegate,
        std::weak_ptr<JTConversationEngine> engine);

    // Points a dequeued row at another conversation (no summary cut: the label truncates).
    void reuseCellWithStyle(ui::TableViewCellStyle style, SessionPtr sessionInfo,
        std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
        double contentHeight, ui::IndexPath indexPath,
        std::weak_ptr<RXTableViewCellDelegate> delegate,
        std::weak_ptr<JTConversationEngine> engine);

    [[nodiscard]] std::string className() const override { return "JTSessionListCell"; }

    // Composite ----
    // Collects up to three entries from `members` (user names "<contact id>_<corp>", null
    // entries for placeholders), looking them up in the contacts store off the main thread,
    // and draws, stores and records the composite of the conversation shown now.
    void drawSessionAvatarImage(const RoomMemberList& members);
    // The largest avatarUpdateTime among the contacts (placeholders skipped); 0 for none.
    [[nodiscard]] static std::int64_t getMaxTimeStamp(const AvatarEntries& entries);

    // What the row shows ----
    [[nodiscard]] const SessionPtr& sessionInfo() const { return sessionInfo_; }
    [[nodiscard]] std::shared_ptr<JTAvatarNewImageView> avatarImageView() const
    {
        return avatarImageView_;
    }
    [[nodiscard]] std::shared_ptr<JTBadgeValueLabel> badgeValueLabel() const
    {
        return badgeValueLabel_;
    }
    [[nodiscard]] std::shared_ptr<ui::ImageView> littleRedPoint() const { return littleRedPoint_; }
    [[nodiscard]] std::shared_ptr<ui::Label> nameLabel() const { return textLabel_; }
    [[nodiscard]] std::shared_ptr<ui::EmoticonLabel> summaryLabel() const
    {
        return detailTextLabel_;
    }
    [[nodiscard]] std::shared_ptr<ui::Label> timeLabel() const { return timeStampLabel_; }

    // Overrides of TableViewCell:
    void setSelected(bool selected, bool animated = false) override;

    // Only create() makes rows: the background work needs a weak pointer to the row.
    struct Token {
        explicit Token() = default;
    };
    JTSessionListCell(Token, ui::TableViewCellStyle style, std::string reuseIdentifier,
        std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
        double contentHeight, ui::IndexPath indexPath,
        std::weak_ptr<RXTableViewCellDelegate> delegate);

private:
    class SwipeRelay;

    void build(SessionPtr sessionInfo, std::weak_ptr<JTConversationEngine> engine);
    // A closed row keeps its swipe buttons hidden; the relay shows them when a swipe opens it.
    void hideButtonsWhileClosed();
    // Fills every element for sessionInfo_; a new row cuts a long summary, a reused one does
    // not.
    void show(bool isNewRow);
    void showSummary(bool isNewRow);
    void showTime();
    void showUnreadMark();
    void showAvatar();
    void showContactAvatar(const SessionPtr& session);
    // Gives a conversation without a name `name`, saved through the engine.
    void fillName(const SessionPtr& session, const std::string& name);
    void save(const SessionPtr& session);
    // The group's room record, then its composite.
    void fetchGroup(const SessionPtr& session);
    void composeFor(const SessionPtr& session, const RoomMemberList& members);
    // Looks the members up on a queue of its own, composes on the main queue, and stores the
    // picture and the avatar times for `session`, whatever the row shows by then.
    static void compose(std::weak_ptr<ui::View> weakRow, std::weak_ptr<JTConversationEngine> engine,
        SessionPtr session, RoomMemberList members);
    // The row while it is alive and still shows `session`; else null.
    [[nodiscard]] static std::shared_ptr<JTSessionListCell> rowShowing(
        const std::weak_ptr<ui::View>& weakRow, const SessionPtr& session);

    SessionPtr sessionInfo_;
    std::weak_ptr<JTConversationEngine> engine_;
    // Stands between the swipe base and the list's delegate (held weakly by both).
    std::shared_ptr<SwipeRelay> relay_;
    std::shared_ptr<JTAvatarNewImageView> avatarImageView_;
    std::shared_ptr<JTBadgeValueLabel> badgeValueLabel_;
    std::shared_ptr<ui::ImageView> littleRedPoint_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::EmoticonLabel> detailTextLabel_;
    std::shared_ptr<ui::Label> timeStampLabel_;
    std::shared_ptr<ui::View> separator_;
};
