// Bitmaps: decoded from PNG, JPEG or GIF, encoded to PNG or JPEG, drawn by GraphicsContext.
// Pixels are stored premultiplied ARGB32 (native endian), `scale` pixels per point. Named
// images come from resources/images with a skin suffix tried first; a missing name gives a
// visible placeholder (magenta cross) and a warning, never null.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class ImageOrientation {
    Up,
    Down,
    Left,
    Right,
    UpMirrored,
    DownMirrored,
    LeftMirrored,
    RightMirrored
};

class Image {
public:
    // A blank (transparent) bitmap of pixelWidth × pixelHeight.
    Image(int pixelWidth, int pixelHeight, double scale = 1.0);

    // nullptr when the bytes are no PNG, JPEG or GIF we can read. A GIF keeps all its frames.
    [[nodiscard]] static std::shared_ptr<Image> decode(
        const foundation::Data& bytes, double scale = 1.0);
    [[nodiscard]] static std::shared_ptr<Image> contentsOfFile(const std::filesystem::path& path);
    // "name" → resources/images/name[_<skin>][@2x].png (or .jpg/.gif). Never null.
    [[nodiscard]] static std::shared_ptr<Image> named(const std::string& name);
    // Like named() but nullptr when missing (no placeholder, no warning).
    [[nodiscard]] static std::shared_ptr<Image> namedIfExists(const std::string& name);
    // Skin suffix tried before the plain name ("" for none).
    static void setSkinSuffix(std::string suffix);
    static void clearNamedCache();
    // Loads the picture codecs and registers their GObject types (with GIO's D-Bus types, see
    // foundation::prepareGObjectTypes) on the calling thread, once per process. Every decode
    // and encode calls it; the app calls it on its main thread before starting threads.
    static void prepareDecoders();

    [[nodiscard]] int pixelWidth() const { return width_; }
    [[nodiscard]] int pixelHeight() const { return height_; }
    [[nodiscard]] double scale() const { return scale_; }
    [[nodiscard]] ImageOrientation orientation() const { return orientation_; }
    // Point size after orientation (left/right swap the sides).
    [[nodiscard]] Size size() const;
    [[nodiscard]] bool isPlaceholder() const { return placeholder_; }
    [[nodiscard]] const std::string& name() const { return name_; }

    // Rows of `stride()` bytes; pixel = premultiplied 0xAARRGGBB in a uint32.
    [[nodiscard]] int stride() const { return width_ * 4; }
    [[nodiscard]] std::uint8_t* pixels() { return pixels_.data(); }
    [[nodiscard]] const std::uint8_t* pixels() const { return pixels_.data(); }
    // Un-premultiplied colour at pixel (x, y) of the stored bitmap.
    [[nodiscard]] Color pixelColor(int x, int y) const;

    // Small: the usual compression, for files that are kept or sent. Fast: about ten times
    // quicker and a few times larger, for screenshots that are looked at once.
    enum class PngEncoding { Small, Fast };
    [[nodiscard]] std::optional<foundation::Data> encodePNG(
        PngEncoding encoding = PngEncoding::Small) const;
    // quality 0…1.
    [[nodiscard]] std::optional<foundation::Data> encodeJPEG(double quality) const;
    bool writePNG(
        const std::filesystem::path& path, PngEncoding encoding = PngEncoding::Small) const;

    // The same pixels tagged with another orientation or scale.
    [[nodiscard]] std::shared_ptr<Image> withOrientation(ImageOrientation o) const;
    [[nodiscard]] std::shared_ptr<Image> withScale(double scale) const;
    // Stretched into `size` points at `scale`.
    [[nodiscard]] std::shared_ptr<Image> scaledTo(Size size, double scale = 1.0) const;
    // The stored pixels inside `pixelRect` (clamped); nullptr when nothing is left.
    [[nodiscard]] std::shared_ptr<Image> cropped(const Rect& pixelRect) const;
    // Redrawn upright (orientation Up), scale 1.
    [[nodiscard]] std::shared_ptr<Image> upright() const;

    // Animated GIF frames (empty for still images) and the delay of each, in seconds.
    [[nodiscard]] const std::vector<std::shared_ptr<Image>>& frames() const { return frames_; }
    [[nodiscard]] double duration() const { return duration_; }

    [[nodiscard]] static std::shared_ptr<Image> placeholder(Size size, std::string name);

private:
    friend class ImageContext;
    int width_;
    int height_;
    double scale_;
    ImageOrientation orientation_ = ImageOrientation::Up;
    bool placeholder_ = false;
    std::string name_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::shared_ptr<Image>> frames_;
    double duration_ = 0;
};

}  // namespace ui
