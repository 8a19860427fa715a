/*
 * Builds the tile of one conference member and refills it when its owner hands it another person.
 * The constructor goes through setView, which makes the subviews on its first call and afterwards
 * only changes their content. A refill resets picture, name and shade but leaves the delete mark,
 * the long press, the name colour and inCalling_ alone, so the owner sets its switches after
 * setView. Presses leave through a weakly held delegate with the tile's tag, so both must be set
 * for a press to reach the right person.
 */
#include "app/UI/workapps/JTTeleParticipantView.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/workapps/internal/ConferenceLook.h"

#include "platform/ui/ImageViewWebCache.h"

#include <algorithm>

JTTeleParticipantView::JTTeleParticipantView(
    const ui::Rect& frame, std::shared_ptr<PXContactUIModel> participant)
    : ui::View(frame)
{
    setView(std::move(participant));
    // Made now, attached only while long presses are on. The tile owns the recognizer (and
    // the delete button), so their actions never outlive `this`.
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { longPressChanged(g); });
    longPress_->minimumPressDuration = 0.5;
}

// The order of adding is the stacking order: shade over avatar, delete mark over shade. Picture
// and shade take no touches, so these reach the avatar button beneath them.
void JTTeleParticipantView::build()
{
    const double side = frame().width();
    avatar_ = std::make_shared<ui::Button>(ui::Rect { 0, 0, side, side });
    avatar_->setCornerRadius(side / 2);
    avatar_->setClipsToBounds(true);
    picture_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, side, side });
    picture_->setUserInteractionEnabled(false);
    avatar_->addSubview(picture_);
    addSubview(avatar_);
    shade_ = std::make_shared<ui::View>(ui::Rect { 0, 0, side, side });
    shade_->setBackgroundColor(conferencelook::skinColor("cor1"));
    shade_->setAlpha(0.5);
    shade_->setCornerRadius(side / 2);
    shade_->setUserInteractionEnabled(false);
    addSubview(shade_);
    const double mark = conferencelook::w(13);
    // The mark hangs over the top right corner. If w left its numbers unchanged, a 38-point tile
    // would have it from 28 to 41, 3 points past the edge.
    delete_ = std::make_shared<ui::Button>(
        ui::Rect { side - conferencelook::w(10), conferencelook::w(-2), mark, mark });
    delete_->setImage(ui::Image::named("shanjian"));
    delete_->addAction(
        [this](ui::Control&) {
            if (auto d = delegate_.lock())
                d->deleteParticipant(tag());
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(delete_);
    name_ = conferencelook::makeLabel(
        ui::Rect { 0, side + conferencelook::w(6), side, conferencelook::w(16) },
        conferencelook::fontSize(13), ui::Color::rgb(0, 0, 0));
    name_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(name_);
}

void JTTeleParticipantView::setView(std::shared_ptr<PXContactUIModel> participant)
{
    participant_ = std::move(participant);
    if (!avatar_)
        build();
    const std::string name = participant_ ? participant_->name : std::string();
    auto placeholder = NSUtil::makeDefaultAvatarImage(name, false);
    // A reused tile may still be loading the previous person's picture, which could otherwise
    // arrive later and replace the new one.
    ui::cancelCurrentImageLoad(*picture_);
    if (participant_ && participant_->image) {
        picture_->setImage(participant_->image);
    } else if (participant_ && !participant_->url.empty() && participant_->url != " ") {
        ui::ImageLoadOptions options;
        options.retryFailed = true;
        ui::setImageWithURL(*picture_, participant_->url, placeholder, nullptr, options);
    } else {
        picture_->setImage(placeholder);
    }
    shade_->setHidden(true);
    name_->setText(name);
    // Sized to its text (never wider than the tile) and centred under the avatar.
    const ui::Rect f = name_->frame();
    const double side = frame().width();
    // Measured against the tile's width, not the label's current one, which the previous name may
    // have narrowed. With a side of 38.4, a text 20 wide starts at 9.2, while one of 60 is held to
    // 38.4 and starts at 0.
    ui::Size fits = name_->sizeThatFits({ side, f.height() });
    const double width = std::min(fits.width, side);
    name_->setFrame({ (side - width) / 2, f.y(), width, f.height() });
}

void JTTeleParticipantView::setDeleteEnable(bool enable)
{
    deleteEnable_ = enable;
    delete_->setHidden(!enable);
}

void JTTeleParticipantView::setLongPressEnable(bool enable)
{
    // Without this check, repeated layouts would add the recognizer again or remove one that is
    // not attached.
    if (enable == longPressEnable_)
        return;
    longPressEnable_ = enable;
    if (enable)
        addGestureRecognizer(longPress_);
    else
        removeGestureRecognizer(longPress_.get());
}

void JTTeleParticipantView::longPressChanged(ui::GestureRecognizer& g)
{
    // Only the moment the press has lasted long enough; its later states send nothing.
    if (g.state() != ui::GestureState::Began)
        return;
    if (auto d = delegate_.lock())
        d->longPressParticipant(tag());
}

void JTTeleParticipantView::setNameColor(const ui::Color& color)
{
    name_->setTextColor(color);
}

void JTTeleParticipantView::setInCalling(bool inCalling)
{
    inCalling_ = inCalling;
    shade_->setHidden(inCalling);
}
