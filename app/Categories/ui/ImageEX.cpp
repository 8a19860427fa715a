// Image helpers drawn through ui::ImageContext. Sizes, scales, qualities and thresholds follow
// what the picture upload and avatar code expect.
#include "app/Categories/ui/ImageEX.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace imageex {
namespace {

// Makes, reshapes, recolours and encodes pictures. Most functions open an ImageContext, set clips
// before drawing, draw the source and return the canvas as a new image, while the grey and blur
// functions rewrite 32-bit pixels directly. Canvases are either in points at screen scale or in
// pixels at scale 1, so the same numbers can mean different bitmap sizes. Unusable input gives
// null in some functions and the caller's own image in others, so a result may be the very object
// passed in. No state is kept between calls.
ImagePtr filled(const ui::Color& c, ui::Size size, double scale, double radius = 0)
{
    if (size.isEmpty())
        return nullptr;
    ui::ImageContext ctx(size, scale);
    ctx.context().fillRoundedRect({ 0, 0, size.width, size.height }, radius, c);
    return ctx.makeImage();
}

// Encodes at 0.9 and lowers the quality by 0.1 until the data fits or the quality reaches about
// 0.1. The last attempt is returned even if it is still over the limit, so callers that need a
// hard bound must check the size. A failed encode ends the loop with nullopt.
std::optional<foundation::Data> qualityLoop(
    const ui::Image& image, std::size_t limit, bool kilobytes)
{
    float quality = 0.9f;
    auto data = image.encodeJPEG(quality);
    // The shift rounds down to whole kilobytes, so a limit of 100 accepts up to 103423 bytes.
    auto size = [&](const foundation::Data& d) { return kilobytes ? d.size() >> 10 : d.size(); };
    while (data && quality > 0.1f && size(*data) > limit) {
        quality -= 0.1f;
        data = image.encodeJPEG(quality);
    }
    return data;
}

}  // namespace

ImagePtr imageWithColor(const ui::Color& c, ui::Size size)
{
    return filled(c, size, ui::Screen::scale());
}

ImagePtr constuctImageWithColor(const ui::Color& c, ui::Size size)
{
    // At scale 1 the size is also the pixel count, unlike imageWithColor, whose bitmap grows with
    // the screen scale.
    return filled(c, size, 1);
}

ImagePtr imageWithColorAndCornerRadius(const ui::Color& c, ui::Size size, double radius)
{
    return filled(c, size, ui::Screen::scale(), radius);
}

ImagePtr alphaImage(double alpha, int width, int height)
{
    return filled(ui::Color::black().withAlpha(alpha), { double(width), double(height) }, 1);
}

ImagePtr imageFromBase64String(const std::string& text)
{
    // Standard alphabet, "=" padding, nothing else allowed (no line breaks, no blanks).
    std::optional<foundation::Data> bytes = foundation::Base64::decode(text);
    // Decoded text with no bytes in it cannot be a picture, so it stops here as invalid text does.
    if (!bytes || bytes->empty())
        return nullptr;
    return ui::Image::decode(*bytes);
}

ImagePtr reSizeImage(const ImagePtr& image, ui::Size size)
{
    if (!image || size.isEmpty())
        return nullptr;
    // Stretches to exactly the given size without keeping proportions; propResizeImage works out a
    // matching height first.
    return image->scaledTo(size, 1.0);
}

ImagePtr propResizeImage(const ImagePtr& image, double width)
{
    // The width is the divisor below, so zero must be excluded here; a target without area is
    // caught by reSizeImage. A 400 × 300 picture at width 200 becomes 200 × 150.
    if (!image || image->size().width <= 0)
        return nullptr;
    return reSizeImage(image, { width, width * (image->size().height / image->size().width) });
}

ImagePtr imageByScalingToSize(const ImagePtr& image, ui::Size size)
{
    if (!image || size.isEmpty() || image->size().isEmpty()) {
        foundation::logWarning("Categories.Image", "could not scale image");
        return nullptr;
    }
    ui::Size s = image->size();
    // The smaller ratio makes the whole picture fit, centred, with the rest of the canvas left
    // unpainted. A 400 × 200 picture in 100 × 100 has factor 0.25 and is drawn 100 × 50, starting
    // at y = 25.
    double f = std::min(size.width / s.width, size.height / s.height);
    double w = s.width * f, h = s.height * f;
    ui::ImageContext ctx(size, 1.0);
    ctx.context().drawImage(*image, { (size.width - w) / 2, (size.height - h) / 2, w, h });
    return ctx.makeImage();
}

ImagePtr scaleImageToScale(const ImagePtr& image, float factor)
{
    // A factor within 0.0001 of 1 returns the same object, which keeps its own scale instead of
    // taking the screen's.
    if (!image || std::fabs(factor - 1.0f) < 0.0001f)
        return image;
    ui::Size s = image->size();
    ui::Size to { s.width * factor, s.height * factor };
    // Also catches a zero or negative factor.
    if (to.isEmpty())
        return nullptr;
    return image->scaledTo(to, ui::Screen::scale());
}

ImagePtr circleImage(const ImagePtr& image)
{
    if (!image || image->size().isEmpty())
        return nullptr;
    double scale = ui::Screen::scale();
    // The shorter side in pixels becomes the diameter, and the result has scale 1. The whole
    // picture is fitted into that square rather than cropped, so a picture that is not square
    // changes its proportions.
    double side = std::min(image->size().width, image->size().height) * scale;
    ui::ImageContext ctx({ side, side }, 1.0);
    ctx.context().clipToRoundedRect({ 0, 0, side, side }, side / 2);
    ctx.context().drawImage(*image, { 0, 0, side, side });
    return ctx.makeImage();
}

namespace {

// A copy of `image` with each pixel's colour channels replaced by the grey `level` gives for
// its premultiplied red, green and blue; alpha stays.
template <typename Level> ImagePtr greyCopy(const ImagePtr& image, Level level)
{
    if (!image)
        return nullptr;
    auto out = std::make_shared<ui::Image>(*image);
    auto* p = reinterpret_cast<std::uint32_t*>(out->pixels());
    std::size_t n = static_cast<std::size_t>(out->pixelWidth()) * out->pixelHeight();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v = p[i];
        // The level must fit a byte: it is shifted into three neighbouring channels without a
        // mask, and a larger value would spill into the next channel or into alpha.
        std::uint32_t y = level((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        p[i] = (v & 0xFF000000u) | (y << 16) | (y << 8) | y;
    }
    return out;
}

}  // namespace

ImagePtr grayImage(const ImagePtr& image)
{
    // Premultiplied channels stay premultiplied: the weighted sum of them is too.
    return greyCopy(image, [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        // The weights add up to 1, so the grey stays within a byte. The cast drops the fraction:
        // (200, 100, 50) gives 124.5, stored as 124.
        return static_cast<std::uint32_t>(0.3 * r + 0.59 * g + 0.11 * b);
    });
}

ImagePtr linghtImage(const ImagePtr& image)
{
    return greyCopy(image, [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return static_cast<std::uint32_t>(0.8 * (r + g + b)) & 0xFF;
    });
}

namespace {

// Pixel-sized canvas: points × screen scale, returned at scale 1.
ui::Size pixelSize(double w, double h)
{
    double s = ui::Screen::scale();
    return { w * s, h * s };
}

void roundedPath(ui::GraphicsContext& g, const ui::Rect& r, double radius, bool top, bool bottom);

}  // namespace

// Width and height are points, but the corner radius and border are used as pixels: at screen
// scale 2, a width of 50 makes 100 pixels while a radius of 8 stays 8. The picture is stretched
// into the inset rectangle, and the border is left undrawn, not stroked.
ImagePtr iconImageWithWidth(
    const ImagePtr& image, double width, double height, double cornerRadius, double border)
{
    if (!image)
        return nullptr;
    ui::Size px = pixelSize(width, height);
    if (px.isEmpty())
        return nullptr;
    ui::ImageContext ctx(px, 1.0);
    auto& g = ctx.context();
    g.clipToRoundedRect({ 0, 0, px.width, px.height }, cornerRadius);
    g.drawImage(*image, ui::Rect { 0, 0, px.width, px.height }.insetBy(border, border));
    return ctx.makeImage();
}

ImagePtr iconImageWithWidth(const ImagePtr& image, double width, double cornerRadius, double border,
    const ui::Color& borderColor)
{
    if (!image || image->size().isEmpty())
        return nullptr;
    ui::Size px = pixelSize(width, width);
    if (px.isEmpty())
        return nullptr;
    ui::ImageContext ctx(px, 1.0);
    auto& g = ctx.context();
    ui::Rect square { 0, 0, px.width, px.height };
    if (cornerRadius > 0)
        g.clipToRoundedRect(square, cornerRadius);
    ui::Rect inner = square.insetBy(border, border);
    ui::Size s = image->size();
    // The larger ratio makes the picture cover the inner square, and the excess is clipped. With
    // an inner side of 90, a 180 × 90 picture has factor 1 and loses 45 on the left and right.
    double f = std::max(inner.width() / s.width, inner.height() / s.height);
    ui::Rect cover { inner.midX() - s.width * f / 2, inner.midY() - s.height * f / 2, s.width * f,
        s.height * f };
    // The inner clip must be undone before the stroke, because the border lies outside it. The
    // rounded clip was set before the save and stays in force.
    g.save();
    g.clipToRect(inner);
    g.drawImage(*image, cover);
    g.restore();
    // A stroke is centred on its path, so insetting by half the border puts its outer edge on the
    // square's edge: a border of 10 runs along an inset of 5 and covers 0 to 10.
    if (cornerRadius > 0 || border > 0)
        g.strokeRoundedRect(
            square.insetBy(border / 2, border / 2), cornerRadius, border, borderColor);
    return ctx.makeImage();
}

namespace {

void roundedPath(ui::GraphicsContext& g, const ui::Rect& r, double radius, bool top, bool bottom)
{
    // Two clips: the rounded rectangle, widened over the square corners' side.
    ui::Rect rounded = r;
    // Growing the rectangle by the radius pushes the unwanted curves outside r. For a height of
    // 100 and a radius of 10 it becomes 110 high, so the bottom curves lie between 100 and 110 and
    // the bottom edge inside r stays square. Equal flags skip both changes and round four corners.
    if (top && !bottom)
        rounded.size.height += radius;
    if (bottom && !top)
        rounded = { r.x(), r.y() - radius, r.width(), r.height() + radius };
    g.clipToRect(r);
    g.clipToRoundedRect(rounded, radius);
}

ImagePtr cornerImage(const ImagePtr& image, double width, double height, double radius, bool top)
{
    if (!image)
        return nullptr;
    ui::Size px = pixelSize(width, height);
    if (px.isEmpty())
        return nullptr;
    ui::ImageContext ctx(px, 1.0);
    // The clips must be in place before the drawing, which they shape. The radius is in pixels,
    // while width and height were points.
    roundedPath(ctx.context(), { 0, 0, px.width, px.height }, radius, top, !top);
    ctx.context().drawImage(*image, { 0, 0, px.width, px.height });
    return ctx.makeImage();
}

}  // namespace

ImagePtr topCornerWithWidth(const ImagePtr& image, double width, double height, double cornerRadius)
{
    return cornerImage(image, width, height, cornerRadius, true);
}

ImagePtr bottomCornerWithWidth(
    const ImagePtr& image, double width, double height, double cornerRadius)
{
    return cornerImage(image, width, height, cornerRadius, false);
}

ImagePtr imageByApplyingAlpha(const ImagePtr& image, double alpha)
{
    if (!image || image->size().isEmpty())
        return nullptr;
    ui::Size s = image->size();
    ui::ImageContext ctx(s, ui::Screen::scale());
    ctx.context().drawImage(*image, { 0, 0, s.width, s.height }, alpha);
    return ctx.makeImage();
}

ImagePtr addCorner(const ImagePtr& image, const ImagePtr& overlay)
{
    // Without an overlay the picture is returned as it is; a missing picture comes back as null
    // the same way.
    if (!image || !overlay)
        return image;
    // The canvas has scale 1, so flooring gives whole pixels.
    ui::Size s { std::floor(image->size().width), std::floor(image->size().height) };
    if (s.isEmpty())
        return nullptr;
    ui::Size o = overlay->size();
    ui::ImageContext ctx(s, 1.0);
    ctx.context().drawImage(*image, { 0, 0, s.width, s.height });
    // Places the overlay at its own size in the bottom right corner. One larger than the picture
    // gets a negative origin and is cut at the top or left.
    ctx.context().drawImage(
        *overlay, { s.width - o.width, s.height - o.height, o.width, o.height });
    return ctx.makeImage();
}

ImagePtr mergeImage(const ImagePtr& image, const ImagePtr& other, ui::Point p, float alpha)
{
    if (!image || image->size().isEmpty())
        return nullptr;
    ui::Size s = image->size();
    ui::ImageContext ctx(s, ui::Screen::scale(), true);
    ctx.context().drawImage(*image, { 0, 0, s.width, s.height });
    // The alpha applies to the second picture alone. Without one, the result is still a redrawn
    // copy at screen scale.
    if (other)
        ctx.context().drawImage(
            *other, { p.x, p.y, other->size().width, other->size().height }, alpha);
    return ctx.makeImage();
}

// Widens a picture by stretching its two end caps while the middle keeps its width, the reverse of
// stretchableTopBottom. At scale 1, a cap of 10 on a width of 30 with a target of 50 leaves a
// middle of 10, so each cap is drawn (50 - 10) / 2 = 20 wide.
ImagePtr stretchableBothSides(const ImagePtr& image, double cap, double target)
{
    if (!image || cap > image->size().width)
        return image;
    double s = ui::Screen::scale();
    double capPx = cap * s, width = image->size().width * s, height = image->size().height * s;
    double middle = width - 2 * capPx, targetPx = target * s;
    double side = (targetPx - middle) / 2;
    // A negative side means the target is narrower than the fixed middle, so the picture is
    // returned unchanged.
    if (targetPx <= 0 || height <= 0 || side < 0)
        return image;
    auto src = image->scaledTo({ width, height }, 1.0);  // the bitmap at screen scale
    ui::ImageContext ctx({ targetPx, height }, 1.0);
    auto& g = ctx.context();
    auto piece = [&](double sx, double sw, double dx, double dw) {
        auto part = src->cropped({ sx, 0, sw, height });
        if (part && dw > 0)
            g.drawImage(*part, { dx, 0, dw, height });
    };
    piece(0, capPx, 0, side);
    piece(capPx, middle, side, middle);
    piece(width - capPx, capPx, side + middle, side);
    return ctx.makeImage();
}

// Keeps the top and bottom caps at their own height and stretches the middle. At scale 1, a cap of
// 10 on a height of 30 with a target of 100 draws the middle 10 rows over 80.
ImagePtr stretchableTopBottom(const ImagePtr& image, int cap, double target, bool ownScale)
{
    if (!image || image->size().height < cap)
        return image;
    // Selects the scale at which the picture is cut and the result measured in pixels; the result
    // itself has scale 1 either way.
    double s = ownScale ? image->scale() : ui::Screen::scale();
    double capPx = cap * s, width = image->size().width * s, height = image->size().height * s;
    double targetPx = target * s, middle = height - 2 * capPx;
    // Both caps must fit into the target without overlapping; otherwise the picture is returned
    // unchanged.
    if (targetPx < 2 * capPx || width <= 0)
        return image;
    auto src = image->scaledTo({ width, height }, 1.0);
    ui::ImageContext ctx({ width, targetPx }, 1.0);
    auto& g = ctx.context();
    if (auto top = src->cropped({ 0, 0, width, capPx }))
        g.drawImage(*top, { 0, 0, width, capPx });
    if (auto mid = src->cropped({ 0, capPx, width, middle }); mid && middle > 0)
        g.drawImage(*mid, { 0, capPx, width, targetPx - 2 * capPx });
    if (auto bottom = src->cropped({ 0, height - capPx, width, capPx }))
        g.drawImage(*bottom, { 0, targetPx - capPx, width, capPx });
    return ctx.makeImage();
}

ImagePtr stackBlur(const ImagePtr& image, int radius)
{
    if (!image || radius <= 0)
        return image;
    int w = image->pixelWidth(), h = image->pixelHeight();
    if (w == 0 || h == 0)
        return image;
    auto out = std::make_shared<ui::Image>(*image);
    out = out->withScale(1.0);
    // Taken after withScale has replaced the image, so the pointer belongs to the picture that is
    // returned.
    auto* px = reinterpret_cast<std::uint32_t*>(out->pixels());
    // A box-weighted (triangular) stack of 2r + 1 taps per pass, horizontal then vertical,
    // over the three colour bytes; the alpha byte is left as it is.
    int div = 2 * radius + 1;
    std::vector<int> weights(div);
    int sum = 0;
    // Weights rise to the centre and fall again: radius 2 gives 1, 2, 3, 2, 1 with sum 9, in
    // general (radius + 1) squared. The channel totals below fit an int up to a radius of 2900.
    for (int i = 0; i < div; ++i)
        sum += weights[i] = radius + 1 - std::abs(i - radius);
    auto pass = [&](int lines, int length, auto at) {
        std::vector<std::uint32_t> line(length);
        for (int l = 0; l < lines; ++l) {
            // The line is copied first because results are written in place; otherwise later taps
            // would read pixels that are already blurred.
            for (int i = 0; i < length; ++i)
                line[i] = *at(l, i);
            for (int i = 0; i < length; ++i) {
                int acc[3] = { 0, 0, 0 };
                for (int k = -radius; k <= radius; ++k) {
                    // Clamping repeats the edge pixel beyond the border, so the weights always add
                    // up to sum and edges do not darken.
                    std::uint32_t v = line[std::clamp(i + k, 0, length - 1)];
                    int wgt = weights[k + radius];
                    acc[0] += ((v >> 16) & 0xFF) * wgt;
                    acc[1] += ((v >> 8) & 0xFF) * wgt;
                    acc[2] += (v & 0xFF) * wgt;
                }
                std::uint32_t* dst = at(l, i);
                *dst = (*dst & 0xFF000000u) | (std::uint32_t(acc[0] / sum) << 16)
                    | (std::uint32_t(acc[1] / sum) << 8) | std::uint32_t(acc[2] / sum);
            }
        }
    };
    // The callback turns a line and a position into a pixel. The second pass swaps the roles of x
    // and y and reads the first pass's output, so its order after the horizontal blur builds up
    // the two-dimensional effect.
    pass(h, w, [&](int y, int x) { return px + static_cast<std::size_t>(y) * w + x; });
    pass(w, h, [&](int x, int y) { return px + static_cast<std::size_t>(y) * w + x; });
    return out;
}

// Maps a crop chosen on the picture as shown to the stored, unrotated pixels. For a size of 100 ×
// 80 and a crop at (10, 20) of 30 × 40, Down gives (60, 20) with the same size, while Right gives
// (20, 60) with width and height swapped to 40 × 30.
ui::Rect convertCropRect(const ui::Rect& r, const ui::Image& image)
{
    double W = image.size().width, H = image.size().height;
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (image.orientation()) {
    case ui::ImageOrientation::Down:
    case ui::ImageOrientation::DownMirrored:
        return { W - w - x, H - h - y, w, h };
    case ui::ImageOrientation::Left:
    case ui::ImageOrientation::LeftMirrored:
        return { H - h - y, x, h, w };
    case ui::ImageOrientation::Right:
    case ui::ImageOrientation::RightMirrored:
        return { y, W - w - x, h, w };
    default:
        return r;
    }
}

ImagePtr cropImage(const ImagePtr& image, const ui::Rect& rect)
{
    if (!image)
        return nullptr;
    // Rounds to the nearest multiple of 8 after dropping the fraction: 99 becomes 96 and 100
    // becomes 104. A side below 4 becomes 0.
    auto round8 = [](double v) { return std::floor((std::floor(v) + 4) / 8) * 8; };
    double w = round8(rect.width()), h = round8(rect.height());
    // Half of the size change is taken from the origin, so the crop keeps its centre: going from
    // 100 to 104 moves the left edge by 2.
    ui::Rect centred { rect.x() - (w - rect.width()) / 2, rect.y() - (h - rect.height()) / 2, w,
        h };
    ui::Rect stored = convertCropRect(centred, *image);
    double s = image->scale();
    // Whole pixels: the origin snaps down and the size stays what was rounded above.
    auto out = image->cropped({ std::floor(stored.x() * s), std::floor(stored.y() * s),
        std::round(stored.width() * s), std::round(stored.height() * s) });
    // The crop was made in stored coordinates, so the orientation has to be put back for the
    // result to show the right way up.
    return out ? out->withScale(1.0)->withOrientation(image->orientation()) : nullptr;
}

ImagePtr fixOrientation(const ImagePtr& image)
{
    if (!image || image->orientation() == ui::ImageOrientation::Up)
        return image;
    return image->upright();
}

std::optional<foundation::Data> compressImageData(const ImagePtr& image, std::size_t maxBytes)
{
    if (!image)
        return std::nullopt;
    return qualityLoop(*image, maxBytes, false);
}

std::optional<foundation::Data> resetSizeOfImageData(
    const ImagePtr& image, std::size_t maxKilobytes)
{
    if (!image || image->size().isEmpty())
        return std::nullopt;
    ui::Size s = image->size();
    double longer = std::max(s.width, s.height);
    // Shrinks so that the longer side is 1024 and keeps the proportions; smaller pictures are not
    // enlarged. 4096 × 2048 is divided by 4 to give 1024 × 512.
    if (longer > 1024)
        s = { s.width / (longer / 1024), s.height / (longer / 1024) };
    char line[128];
    std::snprintf(line, sizeof line, "source_image:width = %f,height = %f", image->size().width,
        image->size().height);
    foundation::logDebug("Categories.Image", line);
    auto canvas = image->scaledTo(s, 1.0);
    std::snprintf(line, sizeof line, "newImage:width = %f,height = %f", s.width, s.height);
    foundation::logDebug("Categories.Image", line);
    // Full quality is tried first, so the loop, which restarts at 0.9, runs only for data over the
    // limit. A limit of 0 means no limit.
    auto data = canvas->encodeJPEG(1.0);
    if (!data)
        return std::nullopt;
    if (maxKilobytes != 0 && (data->size() >> 10) > maxKilobytes)
        data = qualityLoop(*canvas, maxKilobytes, true);
    return data;
}

bool writeToFile(const ImagePtr& image, const std::filesystem::path& path, const std::string& type,
    double quality)
{
    if (!image || path.empty())
        return false;
    // Stays empty for a type other than these four exact spellings, and the function then returns
    // false before touching the disk. The quality matters for JPEG alone.
    std::optional<foundation::Data> data;
    if (type == "JPEG" || type == "jpeg")
        data = image->encodeJPEG(quality);
    else if (type == "PNG" || type == "png")
        data = image->encodePNG();
    if (!data)
        return false;
    // Atomic: a reader never sees half a file.
    std::filesystem::path tmp = path;
    // The temporary file sits beside the target, so the rename stays within one directory.
    tmp += ".tmp";
    {
        // The inner block closes the stream before the rename, so buffered bytes are flushed while
        // the file still has its temporary name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data->data()), static_cast<long>(data->size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (!ec)
        return true;
    // Reuses ec so that a failed removal does not throw; the answer is false in either case.
    std::filesystem::remove(tmp, ec);
    return false;
}

}  // namespace imageex
