// The conversation row. Filled in step by step; for now it keeps its conversation.
#include "app/UI/conversations/JTSessionListCell.h"

#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"

#include <algorithm>
#include <utility>

std::shared_ptr<JTSessionListCell> JTSessionListCell::create(ui::TableViewCellStyle style,
    std::string reuseIdentifier, SessionPtr sessionInfo, std::vector<std::string> buttonTitles,
    std::vector<ui::Color> buttonColors, double contentHeight, ui::IndexPath indexPath,
    std::weak_ptr<RXTableViewCellDelegate> delegate, std::weak_ptr<JTConversationEngine> engine)
{
    auto cell = std::make_shared<JTSessionListCell>(Token {}, style, std::move(reuseIdentifier),
        std::move(buttonTitles), std::move(buttonColors), contentHeight, indexPath,
        std::move(delegate));
    cell->build(std::move(sessionInfo), std::move(engine));
    return cell;
}

JTSessionListCell::JTSessionListCell(Token, ui::TableViewCellStyle style,
    std::string reuseIdentifier, std::vector<std::string> buttonTitles,
    std::vector<ui::Color> buttonColors, double contentHeight, ui::IndexPath indexPath,
    std::weak_ptr<RXTableViewCellDelegate> delegate)
    : RXTableViewCell(style, std::move(reuseIdentifier), std::move(buttonTitles),
        std::move(buttonColors), contentHeight, indexPath, std::move(delegate))
{
}

void JTSessionListCell::build(SessionPtr sessionInfo, std::weak_ptr<JTConversationEngine> engine)
{
    sessionInfo_ = std::move(sessionInfo);
    engine_ = std::move(engine);
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void JTSessionListCell::reuseCellWithStyle(ui::TableViewCellStyle, SessionPtr sessionInfo,
    std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
    double contentHeight, ui::IndexPath indexPath, std::weak_ptr<RXTableViewCellDelegate> delegate,
    std::weak_ptr<JTConversationEngine> engine)
{
    reuseCell(std::move(buttonTitles), std::move(buttonColors), contentHeight, indexPath,
        std::move(delegate));
    sessionInfo_ = std::move(sessionInfo);
    engine_ = std::move(engine);
}

void JTSessionListCell::drawSessionAvatarImage(const RoomMemberList&) { }

std::int64_t JTSessionListCell::getMaxTimeStamp(const AvatarEntries& entries)
{
    std::int64_t most = 0;
    for (const auto& entry : entries) {
        if (entry)
            most = std::max(most, entry->avatarUpdateTime);
    }
    return most;
}

void JTSessionListCell::setSelected(bool selected, bool animated)
{
    RXTableViewCell::setSelected(selected, animated);
}
