// The row of a system entry (a change to the task): its icon and "time  description。". It
// makes none of the base row's views; the last row of a run of system entries shows its bottom
// hairline and stands 20 points taller (the host sets both).
#pragma once

#include "app/UI/tasks/JTTaskChatViewCell.h"

namespace ui {
class ImageView;
}

class JTStatusCell4SystemMessage : public JTTaskChatViewCell {
public:
    static constexpr const char* kReuseIdentifier = "identifier4SystemMessage";
    [[nodiscard]] static Kind kind();
    // Always 15: the row is 25 high, 45 as the last of a run.
    [[nodiscard]] static double contentHeight(const StatusPtr& status);
    // "%@  %@。" with the time description and the entry's description.
    [[nodiscard]] static std::string lineWithStatus(const StatusPtr& status);

    using JTTaskChatViewCell::JTTaskChatViewCell;
    [[nodiscard]] std::string className() const override { return "JTStatusCell4SystemMessage"; }

    void setIsLastOneOfSystemSegment(bool last);
    [[nodiscard]] bool isLastOneOfSystemSegment() const { return isLastOneOfSystemSegment_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& statusIcon() const { return statusIcon_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& statusTextView() const
    {
        return statusTextView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& sepLineBottom() const { return sepLineBottom_; }

    // Overrides of View:
    void layoutSubviews() override;

protected:
    void initializeView() override;
    void refreshView() override;

private:
    std::shared_ptr<ui::ImageView> statusIcon_;
    std::shared_ptr<ui::Label> statusTextView_;
    std::shared_ptr<ui::View> sepLineBottom_;
    bool isLastOneOfSystemSegment_ = false;
};
