// What every bubble shares on the view side: the skin's pictures, the pictures' loader, the time
// row's label and a stretched bubble picture, beside the names and folders of
// model/ChatBubbleRules.h. Main thread only.
#pragma once

#include "app/UI/chat/model/ChatBubbleRules.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ImageLoader;
}

namespace chatbubble {

// The image of `name` in the current skin, falling back to the plain name.
[[nodiscard]] std::shared_ptr<ui::Image> skinImage(const std::string& name);

// The loader of the bubbles' pictures: ImageLoader::shared() unless another was installed
// (tests and the gallery install their own; nullptr goes back to the shared one).
[[nodiscard]] std::shared_ptr<ui::ImageLoader> imageLoader();
void setImageLoader(std::shared_ptr<ui::ImageLoader> loader);

// `line` made tall enough for the glyphs of `font` (never shorter), its centre kept where the
// design put it: the design's heights are the font size, which cuts descenders and accents.
[[nodiscard]] ui::Rect glyphFrame(const ui::Rect& line, const ui::Font& font);

// The time row of a bubble: the line 10 high at y 10, as wide as the text at `fontSize`,
// centred in `screenWidth`, and tall enough for its glyphs.
void layoutTimeRow(ui::Label& label, std::int64_t timeStamp, double fontSize, double screenWidth);

// A picture stretched like a bubble: the left `leftCap` and top `topCap` points and the one
// point beyond each stay as they are drawn; the middle stretches. The stretched picture is
// composed once per size and picture at scale 2, its parts meeting on whole pixels, and drawn
// as one bitmap.
class BubbleImageView : public ui::ImageView {
public:
    BubbleImageView() = default;
    [[nodiscard]] std::string className() const override { return "BubbleImageView"; }
    void setStretchableImage(std::shared_ptr<ui::Image> image, double leftCap, double topCap);
    [[nodiscard]] double leftCap() const { return leftCap_; }
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    static constexpr double kComposeScale = 2;
    void compose(const ui::Image& picture, ui::Size size);

    double leftCap_ = 0;
    double topCap_ = 0;
    std::shared_ptr<ui::Image> composed_;
    std::shared_ptr<ui::Image> composedFrom_;
    ui::Size composedSize_;
};

}  // namespace chatbubble
