// An image view: one image drawn by the content mode, or a sequence of frames played on the
// clock (the loading spinner, GIFs).
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace ui {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    explicit ImageView(std::shared_ptr<Image> image);
    [[nodiscard]] std::string className() const override { return "ImageView"; }

    [[nodiscard]] const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> highlightedImage;
    bool highlighted = false;

    // Frame animation ----
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images)
    {
        animationImages_ = std::move(images);
    }
    [[nodiscard]] const std::vector<std::shared_ptr<Image>>& animationImages() const
    {
        return animationImages_;
    }
    double animationDuration = 0;  // a whole cycle; 0: 1/30 s per frame
    int animationRepeatCount = 0;  // 0: forever
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return animating_; }
    // The frame shown at clock time `now` (monotonic); the still image when not animating.
    [[nodiscard]] std::shared_ptr<Image> displayedImage(double now) const;

    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;
    // While frames play: the picture changes at each frame's start, and only then.
    [[nodiscard]] bool isDrawingAnimated(double now) const override;
    [[nodiscard]] double nextDrawingChange(double now) const override;

    // Where an image of `size` is drawn in `bounds` by `mode`.
    [[nodiscard]] static Rect contentRect(ContentMode mode, Size image, const Rect& bounds);

private:
    std::shared_ptr<Image> image_;
    std::vector<std::shared_ptr<Image>> animationImages_;
    bool animating_ = false;
    double animationStart_ = 0;
    // The last picture drawn scaled, and the copy of it scaled to the pixels it covered: a
    // list scrolling under a scaled avatar scales it once, not every frame.
    std::shared_ptr<Image> scaledFrom_;
    std::shared_ptr<Image> scaled_;
};

}  // namespace ui
