// The bar's height follows the fitted text from its second to its fourth line; a text past
// that (a long paste) scrolls inside the text view instead. Sizes are plain points.
#include "app/UI/workCircle/JTQuanToolBar.h"

#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/common/Alert.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

// Builds a one-line input bar and keeps its frames in step with the text typed into it. A
// keystroke passes through shouldChangeText, which sets the placeholder and turns Return into a
// send, then through textViewDidChange, which cuts overlong text and calls refreshToolbarSize. The
// text view and its rounded box are siblings, so each size change must be applied to both and to
// the bar itself. Sending and the emoticon pad are left to the weakly held delegate.
const ui::Color kLine = ui::Color::rgb(220, 220, 220);
const ui::Color kText = ui::Color::rgb(102, 102, 102);
constexpr double kBoxHeight = 35;
constexpr double kInset = 4.5;
constexpr double kStartHeight = kBoxHeight - 2 * kInset;  // 26

}  // namespace

std::shared_ptr<JTQuanToolBar> JTQuanToolBar::create(
    const ui::Rect& frame, std::weak_ptr<JTQuanToolBarDelegate> delegate)
{
    // build() calls shared_from_this(), so it can run only once make_shared has returned; a bar
    // made by the constructor alone has no subviews.
    auto bar = std::make_shared<JTQuanToolBar>(frame);
    bar->delegate_ = std::move(delegate);
    bar->build();
    return bar;
}

JTQuanToolBar::JTQuanToolBar(const ui::Rect& frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::white());
}

void JTQuanToolBar::build()
{
    const double h = bounds().height(), w = bounds().width();
    const double S = ui::Screen::bounds().width();
    topLine_ = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 0.6 });
    topLine_->setBackgroundColor(kLine);
    addSubview(topLine_);
    bottomLine_ = std::make_shared<ui::View>(ui::Rect { 0, h - 0.6, w, 0.6 });
    bottomLine_->setBackgroundColor(kLine);
    addSubview(bottomLine_);

    // The box leaves 40 points at the right for the emoticon button. On a screen 320 wide the box
    // spans 0 to 280, the text 10 to 270 and the button 280 to 320.
    box_ = std::make_shared<ui::View>(ui::Rect { 0, (h - kBoxHeight) / 2, S - 40, kBoxHeight });
    box_->setBorderWidth(0.5);
    box_->setBorderColor(kLine);
    box_->setCornerRadius(17.5);
    addSubview(box_);

    input_ = std::make_shared<ui::TextView>(
        ui::Rect { 10, (h - kBoxHeight) / 2 + kInset, S - 60, kStartHeight });
    ui::TextTypingAttributes typing;
    typing.font = ui::Font::system(16);
    typing.color = kText;
    typing.alignment = ui::TextAlignment::Justified;
    typing.lineSpacing = 5;
    input_->setTypingAttributes(typing);
    input_->returnKeyType = ui::ReturnKeyType::Send;
    input_->lineFragmentPadding = 0;
    // The 4 points above and below are the 8 that refreshToolbarSize adds to its line heights;
    // change them together.
    input_->textContainerInset = { 4, 0, 4, 0 };
    input_->setBackgroundColor(ui::Color::clear());
    input_->setDelegate(std::static_pointer_cast<JTQuanToolBar>(shared_from_this()));
    addSubview(input_);

    emotion_ = ui::Button::create();
    emotion_->setFrame({ S - 40, (h - 40) / 2, 40, 40 });
    emotion_->setImage(workcircle::skinImage("icon_face"));
    emotion_->setImage(workcircle::skinImage("emoji_press"), ui::ControlState::Highlighted);
    std::weak_ptr<JTQuanToolBar> weak = std::static_pointer_cast<JTQuanToolBar>(shared_from_this());
    emotion_->addAction(
        [weak](ui::Control&) {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto d = self->delegate_.lock())
                d->showEmotionPad();
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(emotion_);

    placeholder_ = std::make_shared<ui::Label>(ui::Rect { 10, 8, 200, 30 });
    placeholder_->setText(kPlaceholder);
    placeholder_->setFont(ui::Font::system(13));
    placeholder_->setTextColor(ui::Color::rgb(128, 128, 128));
    // The label lies over the text view, so it must let touches through for a tap there to start
    // editing.
    placeholder_->setUserInteractionEnabled(false);
    addSubview(placeholder_);
}

std::optional<bool> JTQuanToolBar::shouldChangeText(
    ui::TextView& view, foundation::TextRange, const std::string& replacement)
{
    // Runs before the edit, so view.text() is still the old text. With "a" in the field, typing
    // "b" hides the label, while deleting brings an empty replacement and shows it.
    if (foundation::utf16Length(view.text()) >= 2)
        placeholder_->setHidden(true);
    else
        placeholder_->setHidden(!replacement.empty());
    // Only a lone newline counts as Return; a pasted text that merely contains newlines goes in as
    // it is. Returning false keeps the newline out of the text, and an empty field sends nothing.
    if (replacement == "\n") {
        if (!view.text().empty())
            if (auto d = delegate_.lock())
                d->sendText(view.text());
        return false;
    }
    return true;
}

void JTQuanToolBar::textViewDidChange(ui::TextView& view)
{
    if (view.text().empty()) {
        placeholder_->setText(kPlaceholder);
        return;
    }
    placeholder_->setText("");
    // The limit counts UTF-16 units, and a text of exactly kMaxUnits passes. The cut comes before
    // refreshToolbarSize, so the height is fitted to what remains.
    if (foundation::utf16Length(view.text()) > kMaxUnits) {
        view.setText(foundation::substringToIndex(view.text(), kMaxUnits));
        if (auto window = ui::Application::shared().keyWindow())
            Alert::showPopInfoWithTimeout(window, kTooLongText);
    }
    refreshToolbarSize();
}

void JTQuanToolBar::textViewDidBeginEditing(ui::TextView&)
{
    box_->setBorderColor(kText);
}

void JTQuanToolBar::textViewDidEndEditing(ui::TextView&)
{
    box_->setBorderColor(kLine);
}

void JTQuanToolBar::refreshToolbarSize()
{
    const double L = input_->lineHeight();
    const double C = input_->frame().height();
    // The height offered is practically unlimited, so F is what the whole text needs at the
    // current width, while C is what the view has now.
    const double F = input_->sizeThatFits({ input_->frame().width(), 1e6 }).height;
    ui::Rect bar = frame();
    bool changed = false;
    // With a line height of 20, F must lie between 40 and 108. Growing from C = 26 to F = 53 gives
    // d = 27: a bar at y 400, 50 high, moves to y 373 and becomes 77 high, its bottom still at
    // 450. When lines are deleted within this range d is negative and the same sums shrink the
    // bar.
    if (F > 2 * L && F < 4 * (L + 5) + 8) {
        const double d = F - C;
        ui::Rect t = input_->frame();
        input_->setFrame({ t.x(), t.y(), t.width(), F });
        ui::Rect b = box_->frame();
        box_->setFrame({ b.x(), b.y(), b.width(), b.height() + d });
        setFrame({ 0, bar.y() - d, bar.width(), bar.height() + d });
        changed = true;
    } else if (F < C && F >= L + 8) {
        double d;
        ui::Rect t = input_->frame(), b = box_->frame();
        // Reached when the text falls back to about one line. With a line height of 20, a view of
        // 53 is only 27 above its start, not over 50, so view and box return to their starting
        // sizes; one of 78 is 52 above it and takes the fitted height F instead.
        if (C - kStartHeight > 2 * (L + 5)) {
            d = C - F;
            input_->setFrame({ t.x(), t.y(), t.width(), F });
            box_->setFrame({ b.x(), b.y(), b.width(), b.height() - d });
        } else {
            d = C - kStartHeight;
            input_->setFrame({ t.x(), t.y(), t.width(), kStartHeight });
            box_->setFrame({ b.x(), b.y(), b.width(), kBoxHeight });
        }
        setFrame({ 0, bar.y() + d, bar.width(), bar.height() - d });
        changed = true;
    }
    // The line sits at the bar's lower edge, so it has to follow the new height.
    if (changed)
        bottomLine_->setFrame({ 0, frame().height() - 0.5, frame().width(), 0.5 });
    // The end of a text taller than the view stays in sight.
    input_->scrollRangeToVisible({ foundation::utf16Length(input_->text()), 0 });
}
