// One row of the conference list: a status dot (green booked, red running, grey finished),
// "name (online/number)", the host's name from the contacts store and the start time. Sizes
// given for a 320-point-wide screen. Main thread only.
#pragma once

#include "app/UI/workapps/JTTeleConferceItem.h"
#include "app/common/RXTableViewCell.h"

#include "platform/ui/Label.h"

#include <memory>
#include <string>

class JTTeleConferenceCell : public RXTableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "teleConferenceCell";

    JTTeleConferenceCell();
    [[nodiscard]] std::string className() const override { return "JTTeleConferenceCell"; }

    // Fills the row from `item`; views are made on the first call.
    void setView(const JTTeleConferceItem& item);

    // "%@ (%@/%@)": the name, members in the call and members.
    [[nodiscard]] static std::string titleText(const JTTeleConferceItem& item);
    // The dot's colour for a status.
    [[nodiscard]] static ui::Color statusColor(std::int64_t status);

    [[nodiscard]] const std::shared_ptr<ui::View>& statusDot() const { return dot_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& creatorLabel() const { return creator_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return time_; }

private:
    void build();

    std::shared_ptr<ui::View> dot_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> creator_;
    std::shared_ptr<ui::Label> time_;
};
