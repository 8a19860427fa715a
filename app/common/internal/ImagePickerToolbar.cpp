/*
 * Builds the bar's views once, in the constructor, and places them by the screen width and the
 * content's bottom edge. Afterwards update() is what turns a number of picks into the state of the
 * count and the send button, while a tap on that button runs the stored callback. The bar starts
 * in the same state that update() gives for no picks.
 */
#include "app/common/internal/ImagePickerToolbar.h"

#include "platform/ui/Image.h"

#include <string>

namespace media {

// With width 375 and bottom 667 the bar starts at y 618, the send button at x 315 and the count at
// x 295.
ImagePickerToolbar::ImagePickerToolbar(double width, double bottom, std::function<void()> send)
    : view_(std::make_shared<ui::View>(ui::Rect { 0, bottom - kHeight, width, kHeight }))
    , original_(std::make_shared<ui::Button>(ui::Rect { 0, 0, 100, kHeight }))
    , count_(std::make_shared<ui::Label>())
    , send_(std::make_shared<ui::Button>(ui::Rect { width - 60, 0, 60, kHeight }))
{
    view_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 0.5 });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    view_->addSubview(line);

    original_->setTitle("原图");
    original_->setTitleColor(ui::Color::rgb(128, 128, 128));
    // Moves the title 15 points off the box; a left inset alone would narrow it and cut "原图".
    original_->titleEdgeInsets = { 0, 15, 0, -15 };
    original_->setImage(ui::Image::named("original_checkbox_n"));
    original_->setImage(ui::Image::named("original_checkbox_h"), ui::ControlState::Selected);
    // Nothing reads the box: the pictures handed back are always screen-sized.
    original_->addAction(
        [](ui::Control& c) { c.setSelected(!c.isSelected()); }, ui::ControlEvent::TouchUpInside);
    view_->addSubview(original_);

    // 12.5 centres the 24-point label in the 49-point bar, and the corner radius of 12, half its
    // side, makes it a circle.
    count_->setFrame({ width - 80, 12.5, 24, 24 });
    count_->setTextColor(ui::Color::white());
    count_->setTextAlignment(ui::TextAlignment::Center);
    count_->setBackgroundColor(ui::Color::rgb(92, 154, 254));
    count_->setCornerRadius(12);
    count_->setClipsToBounds(true);
    count_->setHidden(true);
    view_->addSubview(count_);

    send_->setTitle("发送");
    send_->setTitleColor(ui::Color::rgb(59, 160, 237));
    send_->setTitleColor(ui::Color::rgb(59, 160, 237, 0.4), ui::ControlState::Disabled);
    send_->setEnabled(false);
    send_->addAction(
        [send = std::move(send)](ui::Control&) {
            if (send)
                send();
        },
        ui::ControlEvent::TouchUpInside);
    view_->addSubview(send_);
}

void ImagePickerToolbar::update(std::size_t picks, bool pop)
{
    send_->setEnabled(picks > 0);
    count_->setHidden(picks == 0);
    // The old text stays in the hidden label; the next call with picks replaces it.
    if (picks == 0)
        return;
    count_->setText(std::to_string(picks));
    if (!pop)
        return;
    // Weak, so a running animation does not keep the label alive after the bar has gone.
    std::weak_ptr<ui::Label> weak = count_;
    ui::View::animate(
        0.1,
        [weak] {
            if (auto label = weak.lock())
                label->setTransform(ui::AffineTransform::scale(1.2, 1.2));
        },
        [weak](bool) {
            if (auto label = weak.lock())
                label->setTransform(ui::AffineTransform::identity());
        });
}

}  // namespace media
