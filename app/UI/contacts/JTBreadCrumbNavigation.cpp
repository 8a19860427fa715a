/*
 * Lays out a path as a row of buttons inside a horizontal scroll view and reports taps to a
 * delegate. The factory constructs the view first and builds the crumbs afterwards. Each button
 * carries its position in the path as its tag, and a tap travels from the button through
 * breadCrumbAction to the delegate with that number. The path is read once, so a different path
 * needs a new strip.
 */
#include "app/UI/contacts/JTBreadCrumbNavigation.h"

#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

std::shared_ptr<JTBreadCrumbNavigation> JTBreadCrumbNavigation::create(const ui::Rect& frame,
    const std::vector<std::string>& path, std::weak_ptr<JTBreadCrumbNavigationDelegate> delegate)
{
    auto bar = std::shared_ptr<JTBreadCrumbNavigation>(
        new JTBreadCrumbNavigation(frame, std::move(delegate)));
    // Has to follow construction: build calls weak_from_this, which yields an empty pointer until
    // a shared_ptr owns the object, and the crumbs would then ignore taps.
    bar->build(path);
    return bar;
}

JTBreadCrumbNavigation::JTBreadCrumbNavigation(
    const ui::Rect& frame, std::weak_ptr<JTBreadCrumbNavigationDelegate> delegate)
    : ui::View(frame)
    , delegate_(std::move(delegate))
{
    setBackgroundColor(ui::Color::clear());
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    scrollView_->setBackgroundColor(ui::Color::clear());
    addSubview(scrollView_);
}

void JTBreadCrumbNavigation::build(const std::vector<std::string>& path)
{
    const ui::Font font = ui::Font::system(kFontSize);
    const double height = frame().height();
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::TextLayoutOptions options;
    options.maxSize = { ui::kUnlimited, height };
    double x = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::string text = path[i];
        // The separator is part of the crumb before it, so it is tappable and counted in the
        // measured width; the last crumb has none.
        if (i + 1 < path.size())
            text += kSeparator;
        const double width = ui::TextMeasurer::shared().measure(text, font, options).width;
        auto crumb = std::make_shared<ui::Button>(ui::Rect { x, 2, width, height });
        crumb->setTitle(text);
        crumb->setTitleColor(ui::Color::rgb(59, 160, 237));
        crumb->titleLabel().setFont(font);
        crumb->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Left;
        crumb->setTag(static_cast<long>(i));
        // The strip owns its buttons, so a strong pointer in their action would form a cycle and
        // keep the strip alive for good.
        crumb->addAction(
            [weak](ui::Control& c) {
                if (auto self = std::static_pointer_cast<JTBreadCrumbNavigation>(weak.lock()))
                    self->breadCrumbAction(c.tag());
            },
            ui::ControlEvent::TouchUpInside);
        scrollView_->addSubview(crumb);
        crumbs_.push_back(std::move(crumb));
        x += width;
    }
    scrollView_->setContentSize({ x, height });
    const double screenWidth = ui::Screen::size().width;
    // Compares with the screen width, not the strip's own, so it suits a strip as wide as the
    // screen. Crumbs 500 points long on a 375-point screen scroll to offset 125, which shows the
    // end of the path.
    if (x > screenWidth)
        scrollView_->setContentOffset({ x - screenWidth, 0 }, true);
}

void JTBreadCrumbNavigation::breadCrumbAction(long tag)
{
    if (auto delegate = delegate_.lock())
        delegate->popToIndex(tag);
}
