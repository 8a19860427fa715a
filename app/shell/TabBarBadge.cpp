/*
 * Draws and clears badge marks directly on the tab bar, with the tag as the sole record of which
 * item a mark belongs to. Setting a badge first removes the item's old one, then branches: item 0
 * gets a picture with a text label, the others a round dot. The dot's place is worked out once,
 * from the bar's bounds and item count at the time of the call.
 */
#include "app/shell/TabBarBadge.h"

#include "app/Categories/ui/ImageEX.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"

#include <cassert>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kCappedNumber = 100;  // from here on the badge reads "99+"
constexpr double kDotSide = 10;
// The dot's x within its item, as a fraction of an item's width.
constexpr double kDotItemFraction = 0.6;

}  // namespace

// `number` matters for item 0 alone. Zero is drawn as "0", so clearing a badge takes a call to
// removeBadgeOnItemIndex.
void setBadgeOnItemIndex(ui::TabBar& tabBar, int index, int number)
{
    assert(index >= 0 && static_cast<std::size_t>(index) < tabBar.itemCount()
        && "a badge belongs on one of the bar's items");
    removeBadgeOnItemIndex(tabBar, index);
    const long tag = kTabBadgeTagBase + index;
    if (index == 0) {
        auto picture = ui::Image::named("public_Remindnumber.png");
        auto badge = std::make_shared<ui::ImageView>(ui::Rect { 45, 5, 15, 15 });
        badge->setBackgroundColor(ui::Color::clear());
        badge->setTag(tag);
        auto label = std::make_shared<ui::Label>(ui::Rect { 2, 2, 12, 10 });
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::system(8));
        label->setTextColor(ui::Color::white());
        // The wide badge starts 5 points further left, so both kinds end at x 60.
        if (number >= kCappedNumber) {
            badge->setImage(imageex::stretchableBothSides(picture, 7, 20));
            badge->setFrame({ 40, 5, 20, 15 });
            label->setFrame({ 2, 2, 17, 10 });
            label->setText("99+");
        } else {
            badge->setImage(picture);
            label->setText(std::to_string(number));
        }
        badge->addSubview(label);
        tabBar.addSubview(badge);
        return;
    }
    const ui::Size size = tabBar.bounds().size;
    const double items = static_cast<double>(tabBar.itemCount());
    // Example: a bar 320 wide and 49 high with 5 items puts item 2's dot at x = ceil(320 × 2.6 /
    // 5) = 167, y = ceil(4.9) = 5.
    auto dot = std::make_shared<ui::View>(
        ui::Rect { std::ceil(size.width * (index + kDotItemFraction) / items),
            std::ceil(size.height * 0.1), kDotSide, kDotSide });
    dot->setTag(tag);
    dot->setCornerRadius(kDotSide / 2);
    dot->setBackgroundColor(ui::Color::rgb(255, 0, 0));
    tabBar.addSubview(dot);
}

void removeBadgeOnItemIndex(ui::TabBar& tabBar, int index)
{
    const long tag = kTabBadgeTagBase + index;
    // Collected first, so that removal cannot disturb the walk over the bar's subviews.
    std::vector<std::shared_ptr<ui::View>> marked;
    for (const auto& sub : tabBar.subviews()) {
        if (sub->tag() == tag)
            marked.push_back(sub);
    }
    for (const auto& view : marked)
        view->removeFromSuperview();
}
