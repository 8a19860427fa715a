// Button state lookup and layout. A state without its own value falls back to the normal
// state's; the highlighted custom button with only a normal image draws it darkened.
#include "platform/ui/Button.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {
// One rule shared by all buttons, created on first use so that it doesn't depend on the order in
// which globals are initialised.
Button::TouchAreaRule& touchAreaRule()
{
    static Button::TouchAreaRule rule;
    return rule;
}
}  // namespace

void Button::setTouchAreaRule(TouchAreaRule rule)
{
    touchAreaRule() = std::move(rule);
}

bool Button::pointInside(Point p) const
{
    // A rule that is set replaces the normal hit test altogether; an empty one brings it back.
    if (const auto& rule = touchAreaRule())
        return rule(*this, p);
    return Control::pointInside(p);
}

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame)
    , type_(type)
{
    // Both subviews must exist before refresh(), which writes to them. The label is added after
    // the image view, so it lies above it.
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(type == ButtonType::System ? 15 : 18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type == ButtonType::System) {
        titleColors_[ControlState::Normal] = Color::rgb(0, 122, 255);
        titleColors_[ControlState::Highlighted] = Color::rgb(0, 122, 255, 0.2);
        titleColors_[ControlState::Disabled] = Color::white(0.56);
    } else {
        titleColors_[ControlState::Normal] = Color::white();
    }
    refresh();
}

// Tries the exact state, then Selected if that bit is set, then Normal. Highlighted plus Selected
// with values for only Selected and Normal gives the Selected one; Highlighted alone gives Normal.
// Empty when none matches.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) const
{
    if (auto it = m.find(state); it != m.end())
        return it->second;
    // Selected+highlighted falls back to selected before normal.
    if (state & ControlState::Selected)
        if (auto it = m.find(ControlState::Selected); it != m.end())
            return it->second;
    if (auto it = m.find(ControlState::Normal); it != m.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state)
{
    titles_[state] = title;
    refresh();
}

void Button::setTitleColor(const Color& color, unsigned state)
{
    titleColors_[state] = color;
    refresh();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state)
{
    // A null image erases the entry instead of being stored, since a stored null would count as a
    // match in lookup() and stop the fallback to the normal image.
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    refresh();
}

void Button::setAttributedTitle(std::optional<AttributedString> t, unsigned state)
{
    if (t)
        attributedTitles_[state] = std::move(*t);
    else
        attributedTitles_.erase(state);
    refresh();
}

std::string Button::titleForState(unsigned state) const
{
    // Attributed titles are searched through all fallbacks first, so one set for Normal wins even
    // over a plain title set for exactly this state. refresh() follows the same order.
    if (auto a = lookup(attributedTitles_, state))
        return a->string();
    return lookup(titles_, state).value_or("");
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    return lookup(titleColors_, state);
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const
{
    return lookup(images_, state).value_or(nullptr);
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const
{
    return lookup(backgrounds_, state).value_or(nullptr);
}

void Button::stateChanged()
{
    refresh();
    Control::stateChanged();
}

// Copies the values for the current state into the label and image view. The setters and
// stateChanged() all end up here, and the layout request is needed because a new title or image
// can change the sizes.
void Button::refresh()
{
    unsigned s = state();
    if (auto a = lookup(attributedTitles_, s))
        titleLabel_->setAttributedText(*a);
    else
        titleLabel_->setText(lookup(titles_, s).value_or(""));
    titleLabel_->setTextColor(lookup(titleColors_, s).value_or(Color::white()));
    imageView_->setImage(imageForState(s));
    setNeedsLayout();
}

// Image and title sit side by side, so widths add up and the taller one sets the height. A 40 by
// 20 title, a 16 by 16 image and insets of 5 all round give 66 by 30; an 80 by 44 background
// raises that to 80 by 44. The separate image and title insets aren't counted.
Size Button::sizeThatFits(Size) const
{
    Size t = titleLabel_->text().empty() ? Size {} : titleLabel_->sizeThatFits({ 0, 0 });
    auto img = imageForState(state());
    Size i = img ? img->size() : Size {};
    Size bg;
    if (auto b = backgroundImageForState(state()))
        bg = b->size();
    double w = t.width + i.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(t.height, i.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    if (type_ == ButtonType::System)
        h = std::max(h, 30.0);
    return { std::max(w, bg.width), std::max(h, bg.height) };
}

void Button::layoutSubviews()
{
    Rect content = bounds().inset(contentEdgeInsets);
    auto img = imageForState(state());
    Size i = img ? img->size() : Size {};
    bool hasTitle = !titleLabel_->text().empty();
    Size t = hasTitle ? titleLabel_->sizeThatFits({ 0, 0 }) : Size {};
    // The image keeps its width and the title gives way: in 100 points of content, a 30-point
    // image leaves a 90-point title only 70.
    t.width = std::min(t.width, std::max(0.0, content.width() - i.width));
    t.height = std::min(t.height, content.height());
    double total = i.width + t.width;
    double x = content.x();
    switch (contentHorizontalAlignment) {
    case ContentHorizontalAlignment::Left:
        break;
    case ContentHorizontalAlignment::Right:
        x = content.maxX() - total;
        break;
    case ContentHorizontalAlignment::Fill:
    case ContentHorizontalAlignment::Center:
        // With 200 points of content, a 20-point image and a 60-point title, the pair starts 60
        // points in and the title follows at 80.
        x = content.x() + (content.width() - total) / 2;
        break;
    }
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment) {
        case ContentVerticalAlignment::Top:
            return content.y();
        case ContentVerticalAlignment::Bottom:
            return content.maxY() - h;
        default:
            // Fill lands here too; for an image stretched to the content's height the offset comes
            // to zero.
            return content.y() + (content.height() - h) / 2;
        }
    };
    imageView_->setHidden(!img);
    // Fill stretches the image over the content rectangle on that axis; the image view's
    // content mode then decides how the picture covers it.
    if (img && contentHorizontalAlignment == ContentHorizontalAlignment::Fill) {
        // The image takes all the width the title leaves, and the title then starts at its right
        // edge.
        i.width = std::max(0.0, content.width() - t.width);
        x = content.x();
    }
    if (img && contentVerticalAlignment == ContentVerticalAlignment::Fill)
        i.height = content.height();
    Rect imageFrame { x, yFor(i.height), i.width, i.height };
    // Insets apply after placement, so shifting the image doesn't move the title, and the same
    // holds the other way round.
    imageView_->setFrame(imageFrame.inset(imageEdgeInsets));
    Rect titleFrame { x + i.width, yFor(t.height), t.width, t.height };
    // With no image, the title gets the full content width, so its text alignment works across the
    // whole button.
    if (contentHorizontalAlignment == ContentHorizontalAlignment::Fill && !img)
        titleFrame = { content.x(), yFor(t.height), content.width(), t.height };
    titleLabel_->setFrame(titleFrame.inset(titleEdgeInsets));
    titleLabel_->setHidden(!hasTitle);
}

void Button::drawRect(GraphicsContext& g, const Rect&)
{
    if (auto bg = backgroundImageForState(state()))
        g.drawImage(*bg, bounds());
    // Restored on each draw, so a system button's image dimmed below returns to full strength once
    // the highlight ends.
    imageView_->setAlpha(1.0);
    // The darkening is for custom buttons that have a normal image or background but no
    // highlighted image of their own. System buttons fade the image to 0.2 instead, the same alpha
    // as their highlighted title colour.
    if (isHighlighted() && adjustsImageWhenHighlighted && !images_.count(ControlState::Highlighted)
        && type_ == ButtonType::Custom
        && (images_.count(ControlState::Normal) || backgrounds_.count(ControlState::Normal)))
        g.fillRect(bounds(), Color::black().withAlpha(0.15));
    if (type_ == ButtonType::System && isHighlighted())
        imageView_->setAlpha(0.2);
}

}  // namespace ui
