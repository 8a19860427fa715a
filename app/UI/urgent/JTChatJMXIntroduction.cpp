/*
 * Shows a dimmed view with an explanatory card, then swaps the card for the letter composer when
 * the card's button is tapped. The view owns the composer and is its delegate, held weakly, so the
 * two do not keep each other alive. A letter from the composer passes through here to this view's
 * own delegate with content and type unchanged, while a close ends here and is not reported
 * further. Instances must come from create(), because build() needs an owning shared_ptr.
 */
#include "app/UI/urgent/JTChatJMXIntroduction.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <utility>

std::shared_ptr<JTChatJMXIntroduction> JTChatJMXIntroduction::create(
    const ui::Rect& frame, std::weak_ptr<JTChatJMXIntroductionDelegate> delegate)
{
    auto view = std::make_shared<JTChatJMXIntroduction>(frame, std::move(delegate));
    view->build();
    return view;
}

JTChatJMXIntroduction::JTChatJMXIntroduction(
    const ui::Rect& frame, std::weak_ptr<JTChatJMXIntroductionDelegate> delegate)
    : View(frame)
    , delegate_(std::move(delegate))
{
    setBackgroundColor(ui::Color { 0, 0, 0, 0.5 });
}

void JTChatJMXIntroduction::build()
{
    const ui::Rect b = bounds();
    card_ = std::make_shared<ui::View>(ui::Rect { 0, 0, 220, 188 });
    card_->setCenter({ b.midX(), b.midY() });
    card_->setBackgroundColor(ui::Color::white());
    card_->setCornerRadius(3);
    card_->setClipsToBounds(true);
    addSubview(card_);

    header_ = std::make_shared<ui::View>(ui::Rect { 0, 0, 220, 112 });
    header_->setBackgroundColor(ui::Color::rgb(255, 228, 40));
    card_->addSubview(header_);
    logo_ = std::make_shared<ui::ImageView>(ui::Rect { 32, 20, 179, 79.5 });
    logo_->setImage(ui::Image::named("jmx_notice"));
    header_->addSubview(logo_);

    label_ = std::make_shared<ui::Label>(ui::Rect { 10, 112 + 15, 200, 40 });
    label_->setFont(ui::Font::system(11));
    label_->setTextColor(ui::Color::white(0.2));
    label_->setTextAlignment(ui::TextAlignment::Left);
    label_->setNumberOfLines(2);
    label_->setText(kText);
    // The first frame only gives the label a width; the real height comes from fitting the text
    // into 200 points, and the button is placed from it. A fitted height of 30 ends the label at
    // 157 and puts the button at 159 to 179, inside the 188-point card.
    ui::Size fitted = label_->sizeThatFits({ 200, 1000 });
    label_->setFrame({ 10, 112 + 15, 200, fitted.height });
    card_->addSubview(label_);

    knowBtn_
        = std::make_shared<ui::Button>(ui::Rect { 220 - 55, label_->frame().maxY() + 2, 50, 20 });
    knowLabel_ = std::make_shared<ui::Label>(ui::Rect { 5, 4, 40, 12 });
    knowLabel_->setText("知道了");
    knowLabel_->setFont(ui::Font::system(12));
    knowLabel_->setTextColor(ui::Color::rgb(230, 103, 0));
    knowLabel_->setTextAlignment(ui::TextAlignment::Center);
    // Leaves taps on the caption to the button underneath it.
    knowLabel_->setUserInteractionEnabled(false);
    knowBtn_->addSubview(knowLabel_);
    std::weak_ptr<JTChatJMXIntroduction> weak
        = std::static_pointer_cast<JTChatJMXIntroduction>(shared_from_this());
    knowBtn_->addTarget(
        weak,
        [weak](ui::Control&) {
            if (auto v = weak.lock())
                v->knowBtn();
        },
        ui::ControlEvent::TouchUpInside);
    card_->addSubview(knowBtn_);
}

void JTChatJMXIntroduction::knowBtn()
{
    // A second tap must not build another composer over the first.
    if (composer_)
        return;
    const double h = JTChatJMXView::preferredHeight();
    const ui::Rect b = bounds();
    // Sits along the bottom edge: in a view 667 high with a sheet of 580, it starts at 87.
    composer_ = JTChatJMXView::create({ 0, b.height() - h, b.width(), h },
        std::static_pointer_cast<JTChatJMXIntroduction>(shared_from_this()));
    card_->removeFromSuperview();
    addSubview(composer_);
}

void JTChatJMXIntroduction::sendJMXMessage(
    const foundation::Dictionary& content, const std::string& type)
{
    // Keeps itself (and what it keeps) for the length of the call.
    auto self = shared_from_this();
    // Off the screen first, so the delegate acts on a chat no longer covered by this view.
    removeFromSuperview();
    if (auto d = delegate_.lock())
        d->sendJMXText(content, type);
}

void JTChatJMXIntroduction::JMXClosed()
{
    auto self = shared_from_this();
    removeFromSuperview();
}
