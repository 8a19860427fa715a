#include "app/common/JTBadgeValueLabel.h"

#include "app/Categories/ui/TextMeasure.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>

namespace {

constexpr double kFontSize = 9;
constexpr double kPadding = 2;
constexpr std::int64_t kLargestShown = 99;

}  // namespace

std::shared_ptr<JTBadgeValueLabel> JTBadgeValueLabel::create(
    ui::Point originalPoint, std::int64_t badgeValue)
{
    if (badgeValue == 0)
        return nullptr;
    return std::make_shared<JTBadgeValueLabel>(originalPoint, badgeValue);
}

JTBadgeValueLabel::JTBadgeValueLabel(ui::Point originalPoint, std::int64_t badgeValue)
    : originalPoint_(originalPoint)
    , unreadCount_(badgeValue)
{
    adjustBadgeFrame(badgeValue);
    setFrame(badgeFrame());
    setTextAlignment(ui::TextAlignment::Center);
    setTextColor(ui::Color::white());
    setFont(ui::Font::system(kFontSize));
    setBackgroundColor(ui::Color::rgb(255, 61, 31));
    setCornerRadius(frame().height() / 2);
    setClipsToBounds(true);
}

std::string JTBadgeValueLabel::badgeText(std::int64_t count)
{
    return count <= kLargestShown ? std::to_string(count) : "99+";
}

void JTBadgeValueLabel::adjustBadgeFrame(std::int64_t count)
{
    badgeValueStr_ = badgeText(count);
    setText(badgeValueStr_);
    ui::Size measured = textmeasure::textSize(badgeValueStr_, ui::Font::system(kFontSize));
    badgeSize_ = { std::max(measured.width, measured.height), measured.height };
    widthRatio_ = foundation::utf16Length(badgeValueStr_) < 2 ? 1 : 2;
}

ui::Rect JTBadgeValueLabel::badgeFrame() const
{
    double side = kPadding * widthRatio_;
    return { originalPoint_.x - side, originalPoint_.y - kPadding, badgeSize_.width + 2 * side,
        badgeSize_.height + 2 * kPadding };
}

void JTBadgeValueLabel::setUnreadCount(std::int64_t count)
{
    unreadCount_ = count;
    ui::Size oldSize = badgeSize_;
    double oldRatio = widthRatio_;
    adjustBadgeFrame(count);
    // Rebuilt on any change of the measured size, not only of the ratio: "10" and "99+" share
    // a ratio, and keeping the two-digit frame would clip the wider text.
    if (badgeSize_ == oldSize && widthRatio_ == oldRatio)
        return;
    setFrame(badgeFrame());
    setCornerRadius(frame().height() / 2);
}
