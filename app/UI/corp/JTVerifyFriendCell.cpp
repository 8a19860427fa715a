/*
 * Builds a whole application row in the constructor and afterwards only passes taps on. The
 * applicant's state is read once, at construction, to choose between two decision buttons, a
 * result label or neither. A later change of that state does not alter an existing cell, so the
 * row has to be built anew to show a decision. Each button's handler is tied to the cell's life
 * token and calls a method that locks the weak delegate and hands it the applicant. The cell
 * itself neither dials nor decides.
 */
#include "app/UI/corp/JTVerifyFriendCell.h"

#include "app/Categories/ui/TextMeasure.h"
#include "app/UI/corp/JTVerifyFriendModel.h"
#include "app/UI/corp/internal/CorpRules.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <utility>

namespace {

const ui::Color kBlue = ui::Color::rgb(92, 154, 254);
const ui::Color kText = ui::Color::rgb(51, 51, 51);

// Gives both decision buttons the same font, border width and corner radius, so they differ only
// in frame, title and colours.
std::shared_ptr<ui::Button> decisionButton(const ui::Rect& frame, const std::string& title,
    const ui::Color& titleColor, const ui::Color& background, const ui::Color& border)
{
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(titleColor);
    button->titleLabel().setFont(ui::Font::system(15));
    button->setBackgroundColor(background);
    button->setBorderWidth(1);
    button->setBorderColor(border);
    button->setCornerRadius(3);
    return button;
}

}  // namespace

JTVerifyFriendCell::JTVerifyFriendCell(std::shared_ptr<JTContacter> applicant,
    std::weak_ptr<JTVerifyFriendCellDelegate> delegate, const std::string& corpName)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
    , contacter_(std::move(applicant))
    , delegate_(std::move(delegate))
{
    // Frames are computed once from the screen width at construction. Nothing here lays them out
    // again if that width changes later.
    const double width = ui::Screen::size().width;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::clear());
    // A null applicant is tolerated: name and number become empty, the state below becomes 0, and
    // the tap methods do nothing.
    const std::string name = contacter_ ? contacter_->name : "";
    const std::string phone = contacter_ ? contacter_->phone : "";

    whiteContentView_ = std::make_shared<ui::View>(ui::Rect { 5, 5, width - 10, 103 });
    whiteContentView_->setBackgroundColor(ui::Color::white());
    contentView().addSubview(whiteContentView_);

    // The name may be long or hostile; it never pushes the number off the card.
    const double nameWidth
        = std::min(textmeasure::textSize(name, ui::Font::system(18)).width, width - 160);
    // A line of Chinese is taller than its point size: the frames grow around the same centre
    // (name 17 → 23, message 12 → 17) so the glyphs are not cut.
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 18, 13, nameWidth, 23 });
    nameLabel_->setText(name);
    nameLabel_->setFont(ui::Font::system(17));
    nameLabel_->setTextColor(kText);
    whiteContentView_->addSubview(nameLabel_);

    const double phoneWidth = textmeasure::textSize(phone, ui::Font::system(15)).width;
    // Placed 20 points after the name's right edge, so it moves with the name's width. The extra
    // 36 points beyond the measured number leave room for the picture.
    phoneBtn_ = std::make_shared<ui::Button>(
        ui::Rect { nameLabel_->frame().maxX() + 20, 15, phoneWidth + 36, 18 });
    // The picture before the number; the phone icon of the skin where the set has none of its own.
    auto picture = ui::Image::namedIfExists("verify_phone");
    phoneBtn_->setImage(picture ? picture : corprules::skinIcon("icon_phone"));
    phoneBtn_->setTitle(phone);
    phoneBtn_->setTitleColor(kBlue);
    phoneBtn_->titleLabel().setFont(ui::Font::system(15));
    phoneBtn_->setBackgroundColor(ui::Color::clear());
    // The handler captures a raw this, which is valid only while the cell lives. Registering it
    // with lifeToken_ is what ties it to that lifetime, so keep the token on every target added
    // here.
    phoneBtn_->addTarget(
        lifeToken_, [this](ui::Control&) { phoneBtnAction(); }, ui::ControlEvent::TouchUpInside);
    whiteContentView_->addSubview(phoneBtn_);

    msgContentLabel_
        = std::make_shared<ui::Label>(ui::Rect { 18, phoneBtn_->frame().maxY() + 9.5, 220, 17 });
    msgContentLabel_->setText("申请加入" + corpName);
    msgContentLabel_->setFont(ui::Font::system(12));
    msgContentLabel_->setTextColor(kText);
    whiteContentView_->addSubview(msgContentLabel_);

    // The phone button ends at 15 + 18 = 33, so y is 66. A 25-point button then ends at 91, inside
    // the 103-point card.
    const double y = phoneBtn_->frame().maxY() + 12 + 12 + 9;  // below the message line
    const std::int64_t state = contacter_ ? contacter_->verifyActionType : 0;
    // A state other than the three known ones, such as 0, adds neither buttons nor label, and
    // their accessors return null.
    if (state == JTVerifyFriendModel::kPending) {
        consentBtn_ = decisionButton({ width - 68, y, 48, 25 }, "同意", ui::Color::white(), kBlue,
            ui::Color::rgb(92, 154, 241));
        consentBtn_->addTarget(
            lifeToken_, [this](ui::Control&) { consentBtnAction(); },
            ui::ControlEvent::TouchUpInside);
        whiteContentView_->addSubview(consentBtn_);
        // Placed from the agree button's left edge: on a 375-point screen that is 307, so this one
        // starts at 231, ends at 279 and leaves a gap of 28.
        refuseBtn_ = decisionButton({ consentBtn_->frame().minX() - 76, y, 48, 25 }, "拒绝", kBlue,
            ui::Color::rgb(242, 242, 242), kBlue);
        refuseBtn_->addTarget(
            lifeToken_, [this](ui::Control&) { refuseBtnAction(); },
            ui::ControlEvent::TouchUpInside);
        whiteContentView_->addSubview(refuseBtn_);
    } else if (state == JTVerifyFriendModel::kAgreed || state == JTVerifyFriendModel::kRefused) {
        // Uses the agree button's frame, so the decision appears where that button stood.
        stateLabel_ = std::make_shared<ui::Label>(ui::Rect { width - 68, y, 48, 25 });
        stateLabel_->setText(state == JTVerifyFriendModel::kAgreed ? "已同意" : "已拒绝");
        stateLabel_->setFont(ui::Font::system(15));
        stateLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
        whiteContentView_->addSubview(stateLabel_);
    }
}

void JTVerifyFriendCell::phoneBtnAction()
{
    // The locked pointer keeps the delegate alive for the length of the call. With the delegate
    // gone or no applicant, the tap is ignored; the two methods below follow the same rule.
    if (auto delegate = delegate_.lock(); delegate && contacter_)
        delegate->callPhoneAction(contacter_);
}

void JTVerifyFriendCell::consentBtnAction()
{
    if (auto delegate = delegate_.lock(); delegate && contacter_)
        delegate->consentAction(contacter_);
}

void JTVerifyFriendCell::refuseBtnAction()
{
    if (auto delegate = delegate_.lock(); delegate && contacter_)
        delegate->refuseAction(contacter_);
}
