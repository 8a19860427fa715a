// A button with a square picture as wide as the button above a one-line title (the share
// targets of the share pages); the picture is loaded from an address. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"

#include <memory>
#include <string>

class ButtonTopImageAndBottomTitle : public ui::Button {
public:
    // Gap between the picture and the title, points.
    static constexpr double kTitleGap = 6;

    explicit ButtonTopImageAndBottomTitle(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "ButtonTopImageAndBottomTitle"; }

    // Shows the bundle picture `placeholderImageName` at once, then the picture at `url` when
    // it arrives (a failed load keeps the placeholder). `loader` null is the app's loader.
    void setImageWithName(const std::string& url, const std::string& placeholderImageName,
        std::shared_ptr<ui::ImageLoader> loader = nullptr);

    // Layout inside the content rectangle: a w × w square at the top, the title below it.
    [[nodiscard]] static ui::Rect imageRectForContentRect(const ui::Rect& content);
    [[nodiscard]] static ui::Rect titleRectForContentRect(const ui::Rect& content);
    [[nodiscard]] static ui::Rect backgroundRectForBounds(const ui::Rect& bounds);

    // Overrides of View:
    void layoutSubviews() override;
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;
};
