/*
 * Builds six subviews once, in the constructor, and afterwards only recolours the two titles and
 * shows or hides the two underlines. Both underlines exist from the start at fixed places, so
 * changing tab moves nothing. The two style methods mirror each other and each sets both titles
 * and both underlines, so they can be called in any order or repeatedly. The constructor ends in
 * the news style, so one tab is marked before the screen makes a choice.
 */
#include "app/UI/workCircle/NewsClassifyView.h"

#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

const ui::Color kNewsTabShown { 0.2, 0.2, 0.2, 1 };
const ui::Color kNewsTabOther { 0.6, 0.6, 0.6, 1 };

std::shared_ptr<ui::Button> newsTabButton(const ui::Rect& frame, const char* title)
{
    auto b = ui::Button::create();
    b->setFrame(frame);
    b->setTitle(title);
    b->titleLabel().setFont(ui::Font::system(14));
    b->setBackgroundColor(ui::Color::white());
    return b;
}

std::shared_ptr<ui::View> newsLine(const ui::Rect& frame, const ui::Color& color)
{
    auto v = std::make_shared<ui::View>(frame);
    v->setBackgroundColor(color);
    return v;
}

}  // namespace

NewsClassifyView::NewsClassifyView(double width)
    : ui::View({ 0, 0, width, kHeight })
{
    const double u = width / 320;
    setBackgroundColor(ui::Color::white());
    news_ = newsTabButton({ 0, 0, u * 160, kHeight }, "新消息");
    // At width 320 the divider takes 159.5 to 160 and this button starts at 160.5, so the two tabs
    // do not touch.
    history_ = newsTabButton({ u * 160 + 0.5, 0, u * 160, kHeight }, "历史消息");
    divisionBorder_ = newsLine({ u * 160 - 0.5, 12, 0.5, 14 }, ui::Color::black());
    bottomBorder_ = newsLine({ 0, 37.5, width, 0.5 }, ui::Color::rgb(230, 230, 230));
    const ui::Color accent = workcircle::skinColor("bgcor6");
    newsBorder_ = newsLine({ u * 30, 36.5, u * 92, 1.5 }, accent);
    historyBorder_ = newsLine({ u * 190, 36.5, u * 92, 1.5 }, accent);
    // The lines go in after the buttons, whose white backgrounds would otherwise cover them. The
    // underlines come last and end at 36.5 + 1.5 = 38, the full height, so the shown one lies over
    // the bottom hairline.
    for (const auto& v :
        { std::static_pointer_cast<ui::View>(news_), std::static_pointer_cast<ui::View>(history_),
            divisionBorder_, bottomBorder_, newsBorder_, historyBorder_ })
        addSubview(v);
    setNewsListClickStyle();
}

void NewsClassifyView::setNewsListClickStyle()
{
    news_->setTitleColor(kNewsTabShown);
    history_->setTitleColor(kNewsTabOther);
    newsBorder_->setHidden(false);
    historyBorder_->setHidden(true);
}

void NewsClassifyView::setHistoryListClickStyle()
{
    news_->setTitleColor(kNewsTabOther);
    history_->setTitleColor(kNewsTabShown);
    newsBorder_->setHidden(true);
    historyBorder_->setHidden(false);
}
