// The bottom bar that the image picker's grid and preview share: the "原图" box, the count of
// picks and "发送". Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace media {

class ImagePickerToolbar {
public:
    static constexpr double kHeight = 49;

    // A bar 49 points high at the bottom of a screen of `screenWidth` whose content ends at
    // `bottom`; "发送" runs `send`.
    ImagePickerToolbar(double screenWidth, double bottom, std::function<void()> send);

    [[nodiscard]] const std::shared_ptr<ui::View>& view() const { return view_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& originalBtn() const { return original_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& selectedCountLabel() const { return count_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& sendBtn() const { return send_; }

    // No picks: "发送" off and the count hidden; else "发送" on and the count shown, popped
    // when `pop` (0.1 s at 1.2 times, then back at once).
    void update(std::size_t picks, bool pop);

private:
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::Button> original_;
    std::shared_ptr<ui::Label> count_;
    std::shared_ptr<ui::Button> send_;
};

}  // namespace media
