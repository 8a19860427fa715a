/*
 * Builds the share sheet once, from the top down, and turns a tap on one of its buttons into a
 * single delegate call. create() makes the object, stores the delegate and then runs build(),
 * which hangs the two share targets in a white panel and puts the optional delete button and the
 * cancel button below it as direct children. Each button carries its ShareType as its tag, and
 * that tag is both what the common tap action reports and what button() searches for. The delegate
 * is held weakly, so taps do nothing once it is gone.
 */
#include "app/UI/workCircle/ShareWorkCircleView.h"

#include "app/UI/workCircle/DetailCellSupport.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<ui::Label> greyLabel(const std::string& text, double size)
{
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(ui::Font::system(size));
    label->setTextColor(ui::Color::rgb(128, 128, 128));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

ui::Rect centred(ui::Point centre, double w, double h)
{
    return { centre.x - w / 2, centre.y - h / 2, w, h };
}

}  // namespace

std::shared_ptr<ShareWorkCircleView> ShareWorkCircleView::create(
    const ui::Rect& frame, bool isSelf, std::weak_ptr<ShareWorkCircleDelegate> delegate)
{
    auto sheet = std::make_shared<ShareWorkCircleView>(frame, isSelf);
    sheet->delegate_ = std::move(delegate);
    // Runs here and not in the constructor because build() calls shared_from_this(), which needs a
    // shared_ptr that already owns the sheet. A sheet made without create() stays empty.
    sheet->build();
    return sheet;
}

ShareWorkCircleView::ShareWorkCircleView(const ui::Rect& frame, bool isSelf)
    : ui::View(frame)
    , isSelf_(isSelf)
{
    setBackgroundColor(ui::Color::white(0.8));
}

double ShareWorkCircleView::heightFor(bool isSelf, double width)
{
    // The content adds up to 102.5 + 40 + 5 + 40 = 187.5 design points with the delete entry and
    // 147.5 without it, so a height changed in build() must be changed here too. A width of 375
    // gives floor(1.171875 × 188) = 220.
    return std::floor(width / 320 * (isSelf ? 188 : 148));
}

// Searches two levels deep because the share targets sit inside the panel while delete and cancel
// hang on the sheet itself. Views that are not buttons are skipped by the cast, whatever their
// tag. A button nested deeper would not be found.
std::shared_ptr<ui::Button> ShareWorkCircleView::button(int type) const
{
    for (const auto& v : subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == type)
            return b;
        for (const auto& inner : v->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(inner); b && b->tag() == type)
                return b;
    }
    return nullptr;
}

void ShareWorkCircleView::build()
{
    const double W = bounds().width();
    const double s = W / 320;
    std::weak_ptr<ShareWorkCircleView> weak
        = std::static_pointer_cast<ShareWorkCircleView>(shared_from_this());
    // The sheet owns the buttons and they own this action, so a strong capture would keep the
    // sheet alive for good. The locked `self` holds it through share(), even if the delegate
    // removes it there.
    auto tapped = [weak](ui::Control& c) {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto d = self->delegate_.lock())
            d->share(*self, static_cast<int>(c.tag()));
    };

    auto panel = std::make_shared<ui::View>(ui::Rect { 0, 0, W, 102.5 * s });
    panel->setBackgroundColor(ui::Color::white());
    addSubview(panel);
    const ui::Color rule = ui::Color::rgb(220, 220, 220);
    auto left = std::make_shared<ui::View>(ui::Rect { 15 * s, 20 * s, (W - 96 * s) / 2, 0.5 });
    left->setBackgroundColor(rule);
    panel->addSubview(left);
    auto title = greyLabel("分享到", 12 * s);
    const double titleX = left->frame().maxX() + 15 * s;
    title->setFrame(
        workcircle::oneLineFrame({ titleX, left->frame().y() - 6 * s, 36 * s, 12 * s }, 12 * s));
    panel->addSubview(title);
    auto right = std::make_shared<ui::View>(
        ui::Rect { titleX + 36 * s + 15 * s, 20 * s, (W - 86 * s) / 2, 0.5 });
    right->setBackgroundColor(rule);
    panel->addSubview(right);

    struct Target {
        ShareType type;
        const char* picture;
        const char* text;
        double centreX, labelWidth;
    };
    const Target targets[] = {
        { WeChatSession, "微信", "微信好友", left->frame().midX() + 20 * s, 44 * s },
        { WeChatTimeline, "朋友圈", "微信朋友圈", right->frame().midX() - 20 * s, 55 * s },
    };
    for (const auto& t : targets) {
        auto b = ui::Button::create();
        b->setFrame(centred({ t.centreX, 51.5 * s }, 43 * s, 43 * s));
        b->setBackgroundImage(workcircle::skinImage(t.picture));
        b->setTag(t.type);
        b->addAction(tapped, ui::ControlEvent::TouchUpInside);
        panel->addSubview(b);
        auto label = greyLabel(t.text, 11 * s);
        // Wider than drawn when the font needs it, so the name is never cut short.
        const double width
            = std::max(t.labelWidth, std::ceil(workcircle::oneLineSize(t.text, 11 * s).width) + 2);
        label->setFrame(centred({ t.centreX, 51.5 * s + 32 * s }, width, 20 * s));
        panel->addSubview(label);
    }

    // `y` is the bottom of what has been placed so far, so cancel moves up by 40·s when there is
    // no delete entry.
    double y = panel->frame().maxY();
    if (isSelf_) {
        auto del = ui::Button::create();
        del->setFrame({ 0, y, W, 40 * s });
        del->setTitle("删除");
        del->setTitleColor(ui::Color::rgb(255, 0, 0));
        del->titleLabel().setFont(ui::Font::system(15 * s));
        del->setBackgroundColor(ui::Color::white());
        del->setTag(Delete);
        del->addAction(tapped, ui::ControlEvent::TouchUpInside);
        auto top = std::make_shared<ui::View>(ui::Rect { 0, 0, W, 0.5 });
        top->setBackgroundColor(ui::Color::rgb(0xdc, 0xdc, 0xdc));
        // The hairline lies over the button's top edge; with interaction off, a tap there still
        // reaches the button.
        top->setUserInteractionEnabled(false);
        del->addSubview(top);
        addSubview(del);
        y = del->frame().maxY();
    }
    auto cancel = ui::Button::create();
    cancel->setFrame({ 0, y + 5 * s, W, 40 * s });
    cancel->setTitle("取消");
    cancel->setTitleColor(ui::Color::white(0.2));
    cancel->titleLabel().setFont(ui::Font::system(15 * s));
    cancel->setBackgroundColor(ui::Color::white());
    cancel->setTag(Cancel);
    cancel->addAction(tapped, ui::ControlEvent::TouchUpInside);
    addSubview(cancel);
}
