// Laid out on a 320-point-wide design scaled by the screen width / 320.
#include "app/UI/account/JTGuideBubbleView.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/common/JTButton.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>

JTGuideBubbleView::JTGuideBubbleView(const ui::Rect& frame, std::int64_t guideFunctionType)
    : ui::View(frame)
    , type_(guideFunctionType)
{
    if (type_ == kLoginGuide)
        key_ = kLoginGuideKey;
    setView();
}

bool JTGuideBubbleView::wasSeen(const std::string& key)
{
    return !foundation::UserDefaults::standard()->objectForKey(key).isNil();
}

void JTGuideBubbleView::setView()
{
    if (type_ != kLoginGuide)
        return;
    using layout::widthScaled;
    setBackgroundColor(ui::Color::black().withAlpha(0.5));
    ui::Font font = ui::Font::named("SourceHanSansCN-Normal", layout::scaled(14));

    ui::Rect ellipseFrame { widthScaled(13), widthScaled(330), widthScaled(118.70208),
        widthScaled(53) };
    auto ellipse = std::make_shared<ui::ImageView>(ui::Image::named("bg_ellipse"));
    ellipse->setFrame(ellipseFrame);
    addSubview(ellipse);
    auto label = std::make_shared<ui::Label>(ellipseFrame);
    label->setText("使用短信验证码登录");
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(font);
    label->setTextColor(JTButton::skinColor());
    addSubview(label);

    ui::Rect lineFrame { widthScaled(123), widthScaled(370), widthScaled(80), widthScaled(45) };
    auto line = std::make_shared<ui::ImageView>(ui::Image::named("dotted line"));
    line->setFrame(lineFrame);
    addSubview(line);

    auto button = std::make_shared<ui::Button>(ui::Rect {
        lineFrame.maxX(), lineFrame.maxY() - widthScaled(10), widthScaled(100), widthScaled(20) });
    button->setTitle("首次使用点击此处");
    button->setTitleColor(ui::Color::white());
    button->titleLabel().setFont(font);
    // The button is this view's subview, so it cannot outlive it.
    button->addAction([this](ui::Control&) { removeself(); }, ui::ControlEvent::TouchUpInside);
    addSubview(button);

    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { removeself(); });
    addGestureRecognizer(tap);
}

void JTGuideBubbleView::removeself()
{
    // Removal may drop the last owner while its own recogniser or button is still calling;
    // the view is let go on the next turn of the main queue instead.
    foundation::DispatchQueue::main()->async([self = shared_from_this()] {});
    if (!key_.empty())
        foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), key_);
    removeFromSuperview();
}
