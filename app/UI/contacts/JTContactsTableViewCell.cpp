/*
 * Lays out one contact row and fills it from a contact record. The constructor builds the subviews
 * once; reusedWithContacter then only swaps the record, and both end in fill, which writes every
 * text anew so that nothing of the former contact remains. The duty depends on the current corp at
 * the time of filling, so a row already shown does not follow a later change of corp.
 */
#include "app/UI/contacts/JTContactsTableViewCell.h"

#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/ui/Screen.h"

#include <charconv>

using namespace contactsinternal;

JTContactsTableViewCell::JTContactsTableViewCell(std::shared_ptr<JTContacter> contacter,
    ui::TableViewCellStyle style, std::string reuseIdentifier, bool hasLine)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
    , contacter_(contacter ? std::move(contacter) : std::make_shared<JTContacter>())
{
    // The layout uses the screen's width and is set once; reuse does not redo it.
    const double w = ui::Screen::size().width;
    avatarView_ = JTAvatarImageView::createWithContacter({ 20, 10, 35, 35 }, contacter_);
    // Boxes a little taller than the glyphs, so nothing is cut; the duty sits at the right end
    // of the name's line, where it covers neither the name nor the numbers.
    nameLabel_ = makeLabel({ 75, 8, w - 95, 19 }, 15, rgb(51, 51, 51));
    // The two numbers share the line equally: on a width of 375 each box is 140 wide, at 75 and at
    // 215.
    const double half = (w - 95) / 2;
    shortNumLabel_ = makeLabel({ 75, 29, half, 17 }, 13, rgb(51, 51, 51));
    normalNumLabel_ = makeLabel({ 75 + half, 29, half, 17 }, 13, rgb(51, 51, 51));
    dutyLabel_ = makeLabel({ w - 20 - 140, 10, 140, 15 }, 12, rgb(102, 102, 102));
    dutyLabel_->setTextAlignment(ui::TextAlignment::Right);
    bottomLine_ = std::make_shared<ui::View>(ui::Rect { 15, 54.5, w - 25, 0.5 });
    bottomLine_->setBackgroundColor(rgb(220, 220, 220));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             avatarView_, nameLabel_, shortNumLabel_, normalNumLabel_, dutyLabel_, bottomLine_ })
        contentView().addSubview(v);
    fill(hasLine);
}

void JTContactsTableViewCell::reusedWithContacter(
    std::shared_ptr<JTContacter> contacter, bool hasLine)
{
    // A null contact becomes an empty record, as in the constructor, so fill can read contacter_
    // without a test.
    contacter_ = contacter ? std::move(contacter) : std::make_shared<JTContacter>();
    avatarView_->reusedWithContacter(contacter_);
    setBackgroundColor(ui::Color::white());
    fill(hasLine);
}

std::string JTContactsTableViewCell::dutyInCorp(const JTContacter& contacter, long long corpID)
{
    std::string duty;
    // The loop does not stop at a match, so a later membership in the same corp replaces an
    // earlier one's duty. Null entries are skipped.
    for (const auto& info : contacter.contacterDeptInfoArray) {
        if (info && info->corpID == corpID)
            duty = info->duty;
    }
    return duty;
}

void JTContactsTableViewCell::fill(bool hasLine)
{
    nameLabel_->setText(contacter_->name);
    // A short number of 0 counts as none: the phone then moves to the left box, and the right one
    // is emptied in case a reused row had filled it.
    const bool hasShort = contacter_->shortNum != 0;
    shortNumLabel_->setText(hasShort ? std::to_string(contacter_->shortNum) : contacter_->phone);
    normalNumLabel_->setText(hasShort ? contacter_->phone : "");
    long long corp = 0;
    const std::string corpText = currentCorpID();
    // A corp id that is not a number matches no membership.
    auto [end, ec] = std::from_chars(corpText.data(), corpText.data() + corpText.size(), corp);
    // The whole text must be a number: "12a" yields 12 but stops before the "a" and is refused,
    // and so is an empty text.
    const bool parsed = ec == std::errc() && end == corpText.data() + corpText.size();
    dutyLabel_->setText(parsed ? dutyInCorp(*contacter_, corp) : "");
    bottomLine_->setHidden(!hasLine);
}
