// The red unread-count badge of a conversation row: the count up to 99, "99+" from 100. A
// one-character badge is a circle, a longer one a pill 4 points wider on each side than its
// text; the badge grows from the point it was made at. Main thread only.
#pragma once

#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

class JTBadgeValueLabel : public ui::Label {
public:
    // Null for the count 0: no badge.
    [[nodiscard]] static std::shared_ptr<JTBadgeValueLabel> create(
        ui::Point originalPoint, std::int64_t badgeValue);
    JTBadgeValueLabel(ui::Point originalPoint, std::int64_t badgeValue);
    [[nodiscard]] std::string className() const override { return "JTBadgeValueLabel"; }

    // Shows `count`; the frame follows whenever the text's measured size changes.
    void setUnreadCount(std::int64_t count);
    [[nodiscard]] std::int64_t unreadCount() const { return unreadCount_; }
    [[nodiscard]] const std::string& badgeValueStr() const { return badgeValueStr_; }
    [[nodiscard]] double widthRatio() const { return widthRatio_; }
    [[nodiscard]] ui::Size badgeSize() const { return badgeSize_; }

    // The text shown for `count`.
    [[nodiscard]] static std::string badgeText(std::int64_t count);

private:
    // Sets the text for `count` and measures it.
    void adjustBadgeFrame(std::int64_t count);
    [[nodiscard]] ui::Rect badgeFrame() const;

    ui::Point originalPoint_;
    std::int64_t unreadCount_ = 0;
    std::string badgeValueStr_;
    double widthRatio_ = 1;
    ui::Size badgeSize_;
};
