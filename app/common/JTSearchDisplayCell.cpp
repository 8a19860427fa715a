/*
 * Builds one search result row completely in the constructor. The two labels come first, then the
 * switch on the search type picks one avatar view and fills the labels, and the divider goes in
 * last. Highlighted text goes through showHighlighted, which asks highlightRange for the match and
 * takes its base colour from the label, so the label colours must be set before the switch. No
 * method takes a second result, so a new result needs a new cell.
 */
#include "app/common/JTSearchDisplayCell.h"

#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTGroupAvatarView.h"
#include "app/common/JTRowContacts.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

const ui::Color kNameColor = ui::Color::rgb(51, 51, 51);
const ui::Color kDetailColor = ui::Color::rgb(153, 153, 153);
const ui::Color kHighlightColor = ui::Color::rgb(92, 154, 254);
// Centred in the 55 point row: 7.5 above, 40 for the picture, 7.5 below.
const ui::Rect kAvatarFrame { 15, 7.5, 40, 40 };

}  // namespace

JTSearchDisplayCell::JTSearchDisplayCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
    const JTSearchResultObject& result, bool hasLine)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 70, 10, 240, 16 });
    nameLabel_->setTextColor(kNameColor);
    secondLineLabel_ = std::make_shared<ui::Label>(ui::Rect { 70, 31, 240, 12 });
    secondLineLabel_->setTextColor(kDetailColor);
    contentView().addSubview(nameLabel_);
    contentView().addSubview(secondLineLabel_);

    // A value outside the three cases leaves both labels empty and both avatar pointers null; the
    // divider is still added.
    switch (result.searchType) {
    case std::uint64_t(JTSearchType::Task): {
        std::string creator = result.taskInfo ? result.taskInfo->creatorID : std::string();
        avatarImageView_ = JTAvatarImageView::createWithContacter(
            kAvatarFrame, JTRowContacts::contactWithID(creator));
        contentView().addSubview(avatarImageView_);
        showHighlighted(*nameLabel_, result.taskInfo ? result.taskInfo->name : std::string(),
            result.searchKey, 16);
        // A task has no second line, so its name moves to the middle: 19 + 16 / 2 = 27, against
        // the row's middle of 27.5.
        nameLabel_->setFrame({ 70, 19, 240, 16 });
        break;
    }
    case std::uint64_t(JTSearchType::Contacter):
        avatarImageView_ = JTAvatarImageView::createWithContacter(kAvatarFrame, result.contacter);
        contentView().addSubview(avatarImageView_);
        // Without a contacter the avatar view is still created, from a null pointer, and both
        // labels stay empty.
        if (result.contacter) {
            showHighlighted(*nameLabel_, result.contacter->name, result.searchKey, 16);
            showHighlighted(*secondLineLabel_, result.contacter->phone, result.searchKey, 12);
        }
        break;
    case std::uint64_t(JTSearchType::Session): {
        const auto& session = result.sessionInfo;
        // One of the two avatar members stays null, so users of the getters must check. A missing
        // session takes the single-person branch with an empty id.
        if (session && session->isGroup()) {
            groupAvatarView_ = std::make_shared<JTGroupAvatarView>(kAvatarFrame, session);
            contentView().addSubview(groupAvatarView_);
        } else {
            avatarImageView_ = JTAvatarImageView::createWithContacter(kAvatarFrame,
                JTRowContacts::contactWithID(session ? session->contacterID : std::string()));
            contentView().addSubview(avatarImageView_);
        }
        showHighlighted(
            *nameLabel_, session ? session->sessionName : std::string(), result.searchKey, 16);
        if (result.detailText)
            showHighlighted(*secondLineLabel_, *result.detailText, result.searchKey, 12);
        break;
    }
    default:
        break;
    }

    bottomLine_
        = std::make_shared<ui::View>(ui::Rect { 15, 54.5, ui::Screen::size().width - 30, 0.5 });
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    bottomLine_->setHidden(!hasLine);
    contentView().addSubview(bottomLine_);
}

std::optional<foundation::TextRange> JTSearchDisplayCell::highlightRange(
    const std::string& text, const std::string& key)
{
    // find() would report an empty key at offset 0 and give a match of no length.
    if (key.empty())
        return std::nullopt;
    std::size_t at = text.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // find() counts bytes while the range counts UTF-16 units. For key "b" in "张b" the byte offset
    // is 3, but the range starts at 1 and has length 1.
    return foundation::TextRange { foundation::utf16IndexOfUtf8Offset(text, at),
        foundation::utf16Length(key) };
}

void JTSearchDisplayCell::showHighlighted(
    ui::Label& label, const std::string& text, const std::string& key, double pointSize)
{
    ui::Color base = label.textColor();
    ui::AttributedString attributed(text, ui::Font::system(pointSize), base);
    if (auto range = highlightRange(text, key))
        attributed.addColor(kHighlightColor, *range);
    label.setFont(ui::Font::system(pointSize));
    label.setAttributedText(std::move(attributed));
}
