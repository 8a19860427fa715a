// Alert and action sheet layout, their animations and dismissal. An alert fades in while its
// box shrinks to size, and fades out; a sheet's dimming fades while its panel slides up from the
// bottom edge and back down. A dismissed one leaves the tree at once (callers and touches see
// it gone) and a picture of it plays the way out.
#include "platform/ui/AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {
// Non-owning, so a dismissed alert can be freed; current() locks it and returns null once the
// alert is gone or the pointer was reset.
std::weak_ptr<AlertView> shownAlert;
const Color kButtonBlue = Color::rgb(0, 122, 255);
constexpr double kAlertSeconds = 0.2;
constexpr double kSheetSeconds = 0.3;
// The box starts a fifth larger than its final size: 270 points wide appears as 324 and shrinks to
// 270 while the alert fades in.
constexpr double kAlertStartScale = 1.2;

// A picture of `view` (scale 2) placed above it in `parent`, taking no touches; null when the
// view has no parent.
std::shared_ptr<ImageView> pictureOf(View& view, View& parent)
{
    auto picture = std::make_shared<ImageView>(Renderer::renderImage(view, 2.0));
    // Converting the bounds into the parent's coordinates puts the picture where the view stood,
    // even when `parent` is not its direct superview, as with a sheet's panel.
    picture->setFrame(view.convertRectTo(view.bounds(), &parent));
    picture->setUserInteractionEnabled(false);
    parent.addSubview(picture);
    return picture;
}

// Runs `change` as an animation on the picture and takes the picture out of the tree when it ends.
// The first block captures by reference, so it relies on View::animate running it before
// returning; the completion holds its own shared pointer, which keeps the picture alive until
// then.
void animateAway(
    const std::shared_ptr<View>& picture, double seconds, const std::function<void(View&)>& change)
{
    View::animate(
        seconds, [&] { change(*picture); }, [picture](bool) { picture->removeFromSuperview(); });
}
}  // namespace

AlertView::AlertView(std::string title, std::string message,
    std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : title_(std::move(title))
    , message_(std::move(message))
    , delegate_(std::move(delegate))
{
    // An empty cancel title means no cancel button: cancelIndex_ stays -1 and the other buttons
    // start at index 0.
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles)
        buttons_.push_back(t);
    setBackgroundColor(Color::black().withAlpha(0.4));
}

std::string AlertView::buttonTitleAtIndex(long i) const
{
    // Any index out of range gives an empty string, including the -1 that stands for "no cancel
    // button".
    return i >= 0 && i < numberOfButtons() ? buttons_[i] : std::string();
}

// Appends, so existing indexes, cancel's included, stay valid. The button gets its view in
// build(), which show() calls.
long AlertView::addButtonWithTitle(const std::string& title)
{
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

std::shared_ptr<AlertView> AlertView::current()
{
    return shownAlert.lock();
}

// Builds the box from the current titles, style and buttons, with `y` as a running cursor from top
// to bottom. The box is sized last, at origin 0,0; layoutSubviews() centres it.
void AlertView::build()
{
    // Iterates over a copy, because each removal changes the list of subviews.
    for (auto& v : std::vector(subviews()))
        v->removeFromSuperview();
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97));
    box_->setCornerRadius(12);
    box_->setClipsToBounds(true);
    addSubview(box_);
    double w = 270, y = 20;
    auto addLabel = [&](const std::string& text, const Font& font) {
        if (text.empty())
            return;
        auto l = std::make_shared<Label>();
        l->setText(text);
        l->setFont(font);
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        // Only the fitted height is used. The label keeps the full 238 points of width (270 less
        // 16 on each side), so its text centres within the box.
        Size s = l->sizeThatFits({ w - 32, 0 });
        l->setFrame({ 16, y, w - 32, s.height });
        box_->addSubview(l);
        y += s.height + 4;
    };
    addLabel(title_, Font::boldSystem(17));
    addLabel(message_, Font::system(13));
    if (alertViewStyle != AlertViewStyle::Default) {
        field_ = std::make_shared<TextField>(Rect { 16, y + 8, w - 32, 28 });
        field_->borderStyle = TextBorderStyle::Line;
        field_->font = Font::system(13);
        field_->secureTextEntry = alertViewStyle == AlertViewStyle::SecureTextInput;
        box_->addSubview(field_);
        // The field takes 8 points of space above, 28 of height and 4 below.
        y += 40;
    }
    y += 16;
    // Two buttons sit side by side; more stack vertically with cancel last.
    std::vector<long> order;
    // Screen order is kept apart from button index. With Cancel, A, B (indexes 0, 1, 2) the rows
    // are 1, 2, 0, yet each button still reports its own index. With just Cancel and A, the order
    // is 0, 1 and cancel is on the left.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_)
            order.push_back(i);
    bool sideBySide = numberOfButtons() == 2;
    if (cancelIndex_ >= 0) {
        if (sideBySide)
            order.insert(order.begin(), cancelIndex_);
        else
            order.push_back(cancelIndex_);
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        long index = order[k];
        auto b = std::make_shared<Button>();
        b->setTitle(buttons_[index]);
        b->setTitleColor(kButtonBlue);
        b->titleLabel().setFont(
            index == cancelIndex_ && !sideBySide ? Font::boldSystem(17) : Font::system(17));
        Rect f = sideBySide ? Rect { k * w / 2, y, w / 2, 44 } : Rect { 0, y + k * 44.0, w, 44 };
        b->setFrame(f);
        b->setBackgroundColor(Color::white(0.97));
        b->setTag(index);
        // The action holds the alert weakly: the alert owns the box, which holds the button, so a
        // strong pointer here would form a cycle and keep the alert alive.
        std::weak_ptr<View> weak = weak_from_this();
        b->addAction(
            [weak, index](Control&) {
                if (auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                    self->dismissWithClickedButtonIndex(index);
            },
            ControlEvent::TouchUpInside);
        box_->addSubview(b);
        // The hairline lies in the last half point above the button, so it separates the row from
        // whatever is over it.
        auto line = std::make_shared<View>(Rect { f.x(), f.y() - 0.5, f.width(), 0.5 });
        line->setBackgroundColor(Color::white(0.8));
        box_->addSubview(line);
        if (sideBySide && k == 1) {
            auto v = std::make_shared<View>(Rect { f.x() - 0.5, f.y(), 0.5, 44 });
            v->setBackgroundColor(Color::white(0.8));
            box_->addSubview(v);
        }
    }
    // Two buttons share one row; otherwise there is one 44-point row per button, and none without
    // buttons. With `y` at 80, two buttons give a height of 124 and three give 212.
    double rows = sideBySide ? 1 : static_cast<double>(order.size());
    box_->setFrame({ 0, 0, w, y + rows * 44 });
}

// The alert must already be owned by a shared_ptr, since shared_from_this() is used here and in
// dismissal.
void AlertView::show()
{
    auto window = Application::shared().keyWindow();
    if (!window)
        return;
    build();
    setFrame(window->bounds());
    window->addSubview(shared_from_this());
    shownAlert = std::static_pointer_cast<AlertView>(shared_from_this());
    if (field_)
        field_->becomeFirstResponder();
    setNeedsLayout();
    // The starting values are set without animation, so the block below has something to animate
    // from: alpha 0 to 1, and the enlarged box to its plain size.
    View::performWithoutAnimation([this] {
        setAlpha(0);
        box_->setTransform(AffineTransform::scale(kAlertStartScale, kAlertStartScale));
    });
    View::animate(kAlertSeconds, [this] {
        setAlpha(1);
        box_->setTransform({});
    });
}

void AlertView::layoutSubviews()
{
    if (!box_)
        return;
    // Keeps the size build() chose and moves only the origin: a 270 by 200 box in 375 by 667
    // bounds lands at 52.5, 233.5.
    Rect f = box_->frame();
    box_->setFrame({ (bounds().width() - f.width()) / 2, (bounds().height() - f.height()) / 2,
        f.width(), f.height() });
}

void AlertView::dismissWithClickedButtonIndex(long index)
{
    // Leaving the tree may drop the last other reference, so this one keeps the alert alive to the
    // end of the method. The click callbacks run first, while the alert is still in the tree;
    // didDismiss comes after removal.
    auto self = shared_from_this();
    if (auto d = delegate_.lock())
        d->clickedButtonAtIndex(*this, index);
    if (handler)
        handler(index);
    endEditing(true);
    // The picture has to be taken before removal, while the parent and the position in it are
    // still known.
    if (auto parent = superview(); parent && window())
        animateAway(pictureOf(*this, *parent), kAlertSeconds, [](View& v) { v.setAlpha(0); });
    removeFromSuperview();
    // A callback above may have shown another alert; the pointer is cleared only if it still
    // refers to this one.
    if (shownAlert.lock() == self)
        shownAlert.reset();
    // Locked again, as the callbacks may have released the delegate.
    if (auto d = delegate_.lock())
        d->didDismissWithButtonIndex(*this, index);
}

// Action sheet ----

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
    std::string cancelButtonTitle, std::string destructiveButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : title_(std::move(title))
    , delegate_(std::move(delegate))
    , cancelTitle_(std::move(cancelButtonTitle))
{
    // Order is destructive, others, cancel. Delete, Copy and Cancel get indexes 0, 1 and 2; a
    // missing destructive or cancel title leaves its index at -1.
    if (!destructiveButtonTitle.empty()) {
        buttons_.push_back(destructiveButtonTitle);
        destructiveIndex_ = 0;
    }
    for (auto& t : otherButtonTitles)
        buttons_.push_back(t);
    if (!cancelTitle_.empty()) {
        buttons_.push_back(cancelTitle_);
        cancelIndex_ = numberOfButtons() - 1;
    }
    setBackgroundColor(Color::black().withAlpha(0.4));
}

std::string ActionSheet::buttonTitleAtIndex(long i) const
{
    return i >= 0 && i < numberOfButtons() ? buttons_[i] : std::string();
}

long ActionSheet::addButtonWithTitle(const std::string& title)
{
    // Added buttons go before cancel so cancel stays at the bottom.
    if (cancelIndex_ >= 0) {
        // The new button takes cancel's old index and cancel moves up one: with cancel at 2, this
        // returns 2 and cancel becomes 3. A destructive button at 0 lies before that point and
        // doesn't shift.
        buttons_.insert(buttons_.begin() + cancelIndex_, title);
        return cancelIndex_++;
    }
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view)
{
    // Prefers the window of `view`, so the sheet covers all of it; a view outside a window hosts
    // the sheet itself, and a null view shows nothing.
    std::shared_ptr<View> host = view;
    if (auto w = view ? view->window() : nullptr)
        host = w->shared_from_this();
    if (!host)
        return;
    setFrame(host->bounds());
    host->addSubview(shared_from_this());
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color::white(0.92));
    addSubview(panel_);
    double w = bounds().width(), y = 0;
    if (!title_.empty()) {
        auto l = std::make_shared<Label>(Rect { 16, 0, w - 32, 44 });
        l->setText(title_);
        l->setFont(Font::system(13));
        l->setTextColor(Color::gray());
        l->setTextAlignment(TextAlignment::Center);
        l->setNumberOfLines(0);
        panel_->addSubview(l);
        y = 44.5;
    }
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_)
            y += 6;
        auto b = std::make_shared<Button>(Rect { 0, y, w, 50 });
        b->setBackgroundColor(Color::white());
        b->setTitle(buttons_[i]);
        b->setTitleColor(i == destructiveIndex_ ? Color::rgb(255, 59, 48) : Color::black());
        b->titleLabel().setFont(Font::system(18));
        b->setTag(i);
        std::weak_ptr<View> weak = weak_from_this();
        b->addAction(
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock()))
                    self->dismissWithClickedButtonIndex(i);
            },
            ControlEvent::TouchUpInside);
        panel_->addSubview(b);
        // Buttons are 50 high but step by 50.5, and the panel's grey shows through the gap as a
        // separator. A title and three buttons, cancel last, add up to 44.5 + 3 × 50.5 + 6 = 202.
        y += 50.5;
    }
    panel_->setFrame({ 0, bounds().height() - y, w, y });
    // Read before the background is made transparent, as it is the colour the animation returns
    // to.
    const Color dim = backgroundColor();
    View::performWithoutAnimation([&] {
        setBackgroundColor(dim.withAlpha(0));
        // Moving the panel down by its own height puts it just below the bottom edge, from where
        // it slides up.
        panel_->setTransform(AffineTransform::translation(0, y));
    });
    View::animate(kSheetSeconds, [&] {
        setBackgroundColor(dim);
        panel_->setTransform({});
    });
}

void ActionSheet::layoutSubviews()
{
    if (!panel_)
        return;
    Rect f = panel_->frame();
    panel_->setFrame({ 0, bounds().height() - f.height(), bounds().width(), f.height() });
}

void ActionSheet::touchesEnded(const Touches& t)
{
    if (t.empty() || !panel_)
        return;
    // The point is in the sheet's coordinates, as is the panel's frame. Without a cancel button, a
    // tap outside the panel reports index -1.
    Point p = t.front()->locationIn(this);
    if (!panel_->frame().contains(p))
        dismissWithClickedButtonIndex(cancelIndex_);
}

void ActionSheet::dismissWithClickedButtonIndex(long index)
{
    auto self = shared_from_this();
    if (auto d = delegate_.lock())
        d->clickedButtonAtIndex(*this, index);
    if (handler)
        handler(index);
    if (auto parent = superview(); parent && window() && panel_) {
        auto dim = std::make_shared<View>(frame());
        dim->setBackgroundColor(backgroundColor());
        dim->setUserInteractionEnabled(false);
        parent->addSubview(dim);
        animateAway(dim, kSheetSeconds, [](View& v) { v.setBackgroundColor(Color::clear()); });
        const double drop = panel_->frame().height();
        animateAway(pictureOf(*panel_, *parent), kSheetSeconds,
            [drop](View& v) { v.setTransform(AffineTransform::translation(0, drop)); });
    }
    removeFromSuperview();
    if (auto d = delegate_.lock())
        d->didDismissWithButtonIndex(*this, index);
}

}  // namespace ui
