#include "app/UI/chat/internal/ChatBubbleSupport.h"

#include "app/Categories/NSUtil.h"
#include "app/account/JTProfile.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace chatbubble {

std::shared_ptr<ui::Image> skinImage(const std::string& name)
{
    std::string resolved = name;
    if (myUserID().empty())
        return ui::Image::named(name);
    if (auto profile = JTProfile::shareInstance()) {
        resolved = profile->getSkinIconWithType(name,
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; });
    }
    return ui::Image::named(resolved);
}

namespace {
std::shared_ptr<ui::ImageLoader>& loaderSlot()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* loader = new std::shared_ptr<ui::ImageLoader>();
    return *loader;
}
}  // namespace

std::shared_ptr<ui::ImageLoader> imageLoader()
{
    auto& slot = loaderSlot();
    return slot ? slot : ui::ImageLoader::shared();
}

void setImageLoader(std::shared_ptr<ui::ImageLoader> loader)
{
    loaderSlot() = std::move(loader);
}

void layoutTimeRow(ui::Label& label, std::int64_t timeStamp, double fontSize, double screenWidth)
{
    label.setText(NSUtil::timeStampLabel(double(timeStamp)));
    label.setFont(ui::Font::system(fontSize));
    label.setTextColor(ui::Color::white(0.8));
    label.setTextAlignment(ui::TextAlignment::Center);
    label.setCornerRadius(2);
    label.setClipsToBounds(true);
    ui::TextLayoutOptions o;
    o.numberOfLines = 1;
    const ui::Font font = ui::Font::system(fontSize);
    double width = std::ceil(ui::TextMeasurer::shared().measure(label.text(), font, o).width);
    label.setFrame(glyphFrame({ (screenWidth - width) / 2, 10, width, 10 }, font));
}

ui::Rect glyphFrame(const ui::Rect& line, const ui::Font& font)
{
    double height = std::max(line.height(), std::ceil(font.lineHeight()));
    return { line.x(), line.y() + (line.height() - height) / 2, line.width(), height };
}

void BubbleImageView::setStretchableImage(
    std::shared_ptr<ui::Image> image, double leftCap, double topCap)
{
    // Every refill sets the bubble's picture again; the same one keeps what was composed.
    if (image == this->image() && leftCap == leftCap_ && topCap == topCap_)
        return;
    leftCap_ = leftCap;
    topCap_ = topCap;
    composed_.reset();
    setImage(std::move(image));
    setNeedsDisplay();
}

void BubbleImageView::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    const auto& picture = image();
    if (!picture)
        return;
    ui::Size src = picture->size();
    ui::Rect b = bounds();
    if (picture->isPlaceholder() || src.width <= 0 || src.height <= 0) {
        g.drawImage(*picture, b);
        return;
    }
    if (b.width() <= 0 || b.height() <= 0)
        return;
    if (!composed_ || composedFrom_ != picture || composedSize_ != b.size)
        compose(*picture, b.size);
    // One pixel of the bitmap to one pixel of the screen: the bitmap is as wide as the bounds
    // rounded up to whole pixels.
    g.drawImage(*composed_, { b.x(), b.y(), composed_->size().width, composed_->size().height });
}

void BubbleImageView::compose(const ui::Image& picture, ui::Size size)
{
    composedFrom_ = image();
    composedSize_ = size;
    ui::ImageContext canvas(size, kComposeScale);
    ui::GraphicsContext& g = canvas.context();
    ui::Size src = picture.size();
    // Nine parts: caps of leftCap / topCap, the stretchable middle one point wide, and the
    // rest of the picture as the right and bottom caps.
    double l = std::min(leftCap_, src.width), t = std::min(topCap_, src.height);
    double r = std::max(0.0, src.width - l - 1), bt = std::max(0.0, src.height - t - 1);
    double xs[4] = { 0, l, src.width - r, src.width };
    double ys[4] = { 0, t, src.height - bt, src.height };
    double dl = std::min(l, size.width), dr = std::min(r, std::max(0.0, size.width - dl));
    double dt = std::min(t, size.height), db = std::min(bt, std::max(0.0, size.height - dt));
    // Inner edges on whole pixels: parts that meet inside a pixel each cover it partly, and
    // the two partial coverages let the background through as a faint seam.
    auto pixel = [](double v) { return std::round(v * kComposeScale) / kComposeScale; };
    double dx[4] = { 0, pixel(dl), pixel(size.width - dr), size.width };
    double dy[4] = { 0, pixel(dt), pixel(size.height - db), size.height };
    double scale = picture.scale();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sw = xs[col + 1] - xs[col], sh = ys[row + 1] - ys[row];
            double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            auto part
                = picture.cropped({ xs[col] * scale, ys[row] * scale, sw * scale, sh * scale });
            if (part)
                g.drawImage(*part, { dx[col], dy[row], dw, dh });
        }
    }
    composed_ = canvas.makeImage();
}

}  // namespace chatbubble
