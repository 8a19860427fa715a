// Bar set-up shared by every app screen. A bar button's action is tied to the screen by a weak
// target, so a button that outlives its screen (held by a bar mid-transition) does nothing.
#include "app/common/ViewControllerBase.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

constexpr std::size_t kLongestWholeTitle = 8;
constexpr std::size_t kShortenedTitleUnits = 6;
constexpr double kSmallScreenHeight = 568;

// Null for a missing item, for an item without a custom view and for one whose custom view is not
// a ui::Button, so callers need a single check.
std::shared_ptr<ui::Button> buttonOf(const std::shared_ptr<ui::BarButtonItem>& item)
{
    return item ? std::dynamic_pointer_cast<ui::Button>(item->customView) : nullptr;
}

}  // namespace

void ViewControllerBase::setUpOnViewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    extendedLayoutIncludesOpaqueBars = false;
    auto back = std::make_shared<ui::BarButtonItem>();
    back->titleColor = ui::Color::white();
    back->titleFont = ui::Font::system(16);
    // The item is filled in before it is moved, since `back` is null afterwards. The change is
    // announced last, once the finished item is in place.
    navigationItem().backBarButtonItem = std::move(back);
    navigationItemChanged();
}

void ViewControllerBase::initNavigationBar(const std::optional<std::string>& title,
    const std::optional<std::string>& leftImage, const std::optional<std::string>& rightImage,
    const std::optional<std::string>& leftText, const std::optional<std::string>& rightText)
{
    // A missing title becomes an empty one, so an earlier title is cleared, not kept.
    setNavBarWithTitle(title.value_or(""));
    // These capture a plain `this`. That holds because getCustomBarButton() attaches each action
    // with the screen as its weak target. The handlers are virtual, so a press reaches the derived
    // screen's override.
    auto left = [this] { leftBtnPressed(); };
    auto right = [this] { rightBtnPressed(); };
    // Image before text is what decides the winner: with both given, two items are built and the
    // second assignment replaces the first. Swapping the two steps would make the image win.
    if (leftImage)
        setCustomImageButton(left, *leftImage, std::nullopt, true);
    if (leftText)
        setCustomTitleButton(left, *leftText, true);
    if (!leftImage && !leftText)
        navigationItem().leftBarButtonItem = nullptr;
    if (rightImage)
        setCustomImageButton(right, *rightImage, std::nullopt, false);
    if (rightText)
        setCustomTitleButton(right, *rightText, false);
    if (!rightImage && !rightText)
        navigationItem().rightBarButtonItem = nullptr;
    // The branches that clear a side announce nothing themselves, so this call covers them.
    navigationItemChanged();
}

// On the 568-point screen "Settings", with 8 units, stays whole, while "Favourites", with 10,
// becomes "Favour...". Lengths count UTF-16 units but the string holds UTF-8, so the cut position
// has to be converted to a byte offset before substr().
std::string ViewControllerBase::shortenedTitle(const std::string& title)
{
    if (ui::Screen::size().height != kSmallScreenHeight
        || foundation::utf16Length(title) <= kLongestWholeTitle)
        return title;
    // Cut on a character boundary: half an emoji would not draw.
    std::size_t end = foundation::utf8OffsetOfUtf16Index(title, kShortenedTitleUnits);
    return title.substr(0, end) + "...";
}

void ViewControllerBase::setNavBarWithTitle(const std::string& title)
{
    navigationItem().title = shortenedTitle(title);
    navigationItemChanged();
}

// Changes the button in place, so its action, font and frame stay as they were. An item without a
// button is left alone.
void ViewControllerBase::setLeftItemTitle(const std::string& title)
{
    if (auto button = leftBarButton())
        button->setTitle(title);
}

void ViewControllerBase::setRightItemTitle(const std::string& title)
{
    if (auto button = rightBarButton())
        button->setTitle(title);
}

void ViewControllerBase::setCustomTitleButton(
    std::function<void()> action, const std::string& title, bool left)
{
    // The conditional below yields a reference to the chosen item slot, so the assignment replaces
    // what that side of the bar held and leaves the other side untouched.
    auto item = getCustomBarButton(std::move(action), std::nullopt, std::nullopt, title,
        static_cast<int>(NavigationItemStyle::Text), { kBarButtonWidth, kBarButtonHeight }, left);
    (left ? navigationItem().leftBarButtonItem : navigationItem().rightBarButtonItem) = item;
    navigationItemChanged();
}

void ViewControllerBase::setCustomImageButton(std::function<void()> action,
    const std::string& normalImage, const std::optional<std::string>& highlightedImage, bool left)
{
    auto item = getCustomBarButton(std::move(action), normalImage, highlightedImage, std::nullopt,
        static_cast<int>(NavigationItemStyle::ImageHighlighted),
        { kBarButtonWidth, kBarButtonHeight }, left);
    (left ? navigationItem().leftBarButtonItem : navigationItem().rightBarButtonItem) = item;
    navigationItemChanged();
}

// Builds a button of the given size, dresses it by style, attaches the action and wraps it in an
// item. The image styles ignore `title`, and the text style ignores both image names. The caller
// has to install the result and announce the change, as the two setCustom methods do.
std::shared_ptr<ui::BarButtonItem> ViewControllerBase::getCustomBarButton(
    std::function<void()> action, const std::optional<std::string>& normalImage,
    const std::optional<std::string>& highlightedImage, const std::optional<std::string>& title,
    int navigationItemStyle, ui::Size imageSize, bool left)
{
    auto button = ui::Button::create();
    button->setFrame({ 0, 0, imageSize.width, imageSize.height });
    button->showsTouchWhenHighlighted = false;
    // Stays false for a number outside the enum. Such a button skips the alignment below but still
    // gets its action and its item.
    bool known = false;
    switch (static_cast<NavigationItemStyle>(navigationItemStyle)) {
    // Both image styles take the same path: whether there is a highlighted picture depends on the
    // name being given, not on the style.
    case NavigationItemStyle::Image:
    case NavigationItemStyle::ImageHighlighted:
        known = true;
        if (normalImage)
            button->setImage(ui::Image::named(*normalImage));
        if (highlightedImage)
            button->setImage(ui::Image::named(*highlightedImage), ui::ControlState::Highlighted);
        break;
    case NavigationItemStyle::Text:
        known = true;
        button->setTitle(title.value_or(""));
        button->setTitleColor(ui::Color::white());
        button->setTitleColor(ui::Color::white(1, 0.4), ui::ControlState::Disabled);
        button->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
        break;
    }
    if (known) {
        button->contentVerticalAlignment = ui::ContentVerticalAlignment::Center;
        // The button is usually much wider than its content, so the content is pushed towards the
        // outer edge of the bar: left on the left side, right on the right. Centred, a short title
        // in a 90-point button would float away from the edge.
        button->contentHorizontalAlignment
            = left ? ui::ContentHorizontalAlignment::Left : ui::ContentHorizontalAlignment::Right;
    }
    // An empty std::function would throw when called, so no target is added for one.
    // weak_from_this() is empty until a shared_ptr owns the screen, so bar buttons must not be
    // built in a constructor.
    if (action)
        button->addTarget(
            weak_from_this(), [action = std::move(action)](ui::Control&) { action(); },
            ui::ControlEvent::TouchUpInside);
    return std::make_shared<ui::BarButtonItem>(button);
}

std::shared_ptr<ui::Button> ViewControllerBase::leftBarButton()
{
    return buttonOf(navigationItem().leftBarButtonItem);
}

std::shared_ptr<ui::Button> ViewControllerBase::rightBarButton()
{
    return buttonOf(navigationItem().rightBarButtonItem);
}
