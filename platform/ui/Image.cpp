// Image decoding and encoding through gdk-pixbuf (PNG, JPEG, GIF) and cairo (PNG), plus named
// images from the resources folder. Named images are cached by name for the process.
#include "platform/ui/Image.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/GObjectTypes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/internal/GifFrames.h"
#include "platform/ui/internal/ImageSniff.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace ui {
namespace {

// The smallest GIF: one white pixel.
constexpr unsigned char kOnePixelGif[] = { 'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00,
    0x80, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b };

// Runs `bytes` through a loader: the module for their format is loaded and its types made.
void loadThroughCodec(const guchar* bytes, gsize size)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    // A failed write already closes the loader, so the close is skipped then and `error` is set at
    // most once.
    if (!gdk_pixbuf_loader_write(loader, bytes, size, &error)
        || !gdk_pixbuf_loader_close(loader, &error))
        foundation::logWarning("Image",
            "a codec did not load: "
                + std::string(error && error->message ? error->message : "unknown error"));
    if (error)
        g_error_free(error);
    g_object_unref(loader);
}

// One pixel written as PNG and JPEG and read back, and a GIF read: every codec we use is loaded
// and has registered its types before any other thread decodes.
void prepareCodecs()
{
    foundation::prepareGObjectTypes();
    // The class references are never dropped, so these types stay initialised for the life of the
    // process.
    for (GType type : { GDK_TYPE_PIXBUF, GDK_TYPE_PIXBUF_LOADER, GDK_TYPE_PIXBUF_ANIMATION,
             GDK_TYPE_PIXBUF_ANIMATION_ITER, GDK_TYPE_PIXBUF_SIMPLE_ANIM })
        (void)g_type_class_ref(type);
    // Opaque: JPEG has no alpha.
    GdkPixbuf* pixel = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1);
    // gdk_pixbuf_new leaves its pixels uninitialised, so the pixel needs a value before it is
    // encoded.
    gdk_pixbuf_fill(pixel, 0xffffffff);
    for (const char* format : { "png", "jpeg" }) {
        gchar* buffer = nullptr;
        gsize size = 0;
        if (gdk_pixbuf_save_to_buffer(pixel, &buffer, &size, format, nullptr, nullptr)) {
            loadThroughCodec(reinterpret_cast<const guchar*>(buffer), size);
            g_free(buffer);
        }
    }
    g_object_unref(pixel);
    loadThroughCodec(kOnePixelGif, sizeof kOnePixelGif);
}

// Guards both namedCache and skinSuffix. Keys are names as the caller asked for them, without skin
// or scale suffix, so the entries hold for one skin only.
std::mutex namedMutex;
std::map<std::string, std::shared_ptr<Image>> namedCache;
std::string skinSuffix;

// Copies a pixbuf's RGBA (straight alpha) into premultiplied ARGB32.
void fromPixbuf(GdkPixbuf* pb, Image& out)
{
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int n = gdk_pixbuf_get_n_channels(pb), rs = gdk_pixbuf_get_rowstride(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels() + y * out.stride());
        const guchar* p = src + y * rs;
        for (int x = 0; x < w; ++x, p += n) {
            // Pixbufs without alpha have three bytes per pixel, so p[3] would belong to the next
            // pixel. Products are cut, not rounded: 200 at alpha 128 gives 200 * 128 / 255 = 100.
            std::uint32_t a = alpha ? p[3] : 255;
            std::uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

// Reverses fromPixbuf for the encoders. With alpha the colours are divided back to straight
// values; without it they are flattened over white. It reads the stored pixels and ignores
// orientation. The caller must unref the result, which is null when the pixbuf can't be allocated.
GdkPixbuf* toPixbuf(const Image& img, bool withAlpha)
{
    Image::prepareDecoders();
    int w = img.pixelWidth(), h = img.pixelHeight();
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, w, h);
    if (!pb)
        return nullptr;
    int n = gdk_pixbuf_get_n_channels(pb), rs = gdk_pixbuf_get_rowstride(pb);
    guchar* dst = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < h; ++y) {
        auto* src = reinterpret_cast<const std::uint32_t*>(img.pixels() + y * img.stride());
        guchar* p = dst + y * rs;
        for (int x = 0; x < w; ++x, p += n) {
            std::uint32_t v = src[x], a = v >> 24;
            // Alpha 0 has no colour to recover and would divide by zero. The cut in fromPixbuf can
            // cost a step: 200 at alpha 128 was stored as 100 and comes back as 100 * 255 / 128 =
            // 199. The cap covers pixels whose colour exceeds their alpha.
            auto un = [a](std::uint32_t c) -> guchar {
                return a == 0 ? 0 : static_cast<guchar>(std::min<std::uint32_t>(255, c * 255 / a));
            };
            if (withAlpha) {
                p[0] = un((v >> 16) & 0xff), p[1] = un((v >> 8) & 0xff), p[2] = un(v & 0xff);
                p[3] = static_cast<guchar>(a);
            } else {
                // JPEG has no alpha: composite over white like a saved photo would.
                auto over = [a](std::uint32_t c) -> guchar {
                    // The stored colour is already multiplied by alpha, so white only has to add
                    // what alpha leaves over: 100 at alpha 128 gives 100 + 127 = 227.
                    return static_cast<guchar>(std::min<std::uint32_t>(255, c + (255 - a)));
                };
                p[0] = over((v >> 16) & 0xff), p[1] = over((v >> 8) & 0xff), p[2] = over(v & 0xff);
            }
        }
    }
    return pb;
}

// Copies the pixels, so the caller still owns `pb` and may release it straight afterwards.
std::shared_ptr<Image> imageFromPixbuf(GdkPixbuf* pb, double scale)
{
    auto img = std::make_shared<Image>(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb), scale);
    fromPixbuf(pb, *img);
    return img;
}

}  // namespace

// Negative sizes become 0 and a scale that isn't positive becomes 1, so size() never divides by
// zero. Pixels start transparent, four bytes each with no row padding. The cast comes first so
// that the product isn't computed as int.
Image::Image(int pixelWidth, int pixelHeight, double scale)
    : width_(std::max(0, pixelWidth))
    , height_(std::max(0, pixelHeight))
    , scale_(scale > 0 ? scale : 1.0)
    , pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0)
{
}

// Size in points as displayed. The four quarter-turn orientations swap the sides: 80 by 40 pixels
// at scale 2 is 40 by 20 points upright, but 20 by 40 when Left.
Size Image::size() const
{
    Size s { width_ / scale_, height_ / scale_ };
    switch (orientation_) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return { s.height, s.width };
    default:
        return s;
    }
}

// Takes stored pixel coordinates, before scale and orientation. Returns straight colour by
// dividing out alpha; points outside the bitmap and fully transparent pixels give clear.
Color Image::pixelColor(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return Color::clear();
    std::uint32_t v;
    // Copying the four bytes avoids reading the byte buffer through a pointer of another type.
    std::memcpy(&v, pixels_.data() + y * stride() + x * 4, 4);
    double a = (v >> 24) / 255.0;
    if (a == 0)
        return Color::clear();
    return { ((v >> 16) & 0xff) / 255.0 / a, ((v >> 8) & 0xff) / 255.0 / a, (v & 0xff) / 255.0 / a,
        a };
}

// Threads that arrive during the first call wait until it is done. prepareCodecs must use
// gdk-pixbuf directly: decode() and toPixbuf() both come back here and would re-enter the same
// once_flag.
void Image::prepareDecoders()
{
    static std::once_flag once;
    std::call_once(once, prepareCodecs);
}

// Gives null for bytes that are rejected or fail to decode. An animated GIF gets its still picture
// as the main bitmap, with the frames attached beside it.
std::shared_ptr<Image> Image::decode(const foundation::Data& bytes, double scale)
{
    // Only what we claim to read, and nothing that declares a picture too large to hold.
    auto declared = internal::sniffImage(bytes);
    // The check reads only the declared format and size, so a refused picture costs no codec work
    // and no pixel memory.
    if (!declared || !internal::withinDecodeLimits(*declared))
        return nullptr;
    prepareDecoders();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error)
        && gdk_pixbuf_loader_close(loader, &error);
    if (error)
        g_error_free(error);
    std::shared_ptr<Image> result;
    if (ok) {
        // The pixbuf belongs to the loader, so it is copied into the Image before the loader is
        // released below.
        GdkPixbuf* still = gdk_pixbuf_loader_get_pixbuf(loader);
        if (still)
            result = imageFromPixbuf(still, scale);
    }
    // The loader gives just a still, so GIFs are decoded again for their frames. One-frame GIFs
    // stay plain stills. The duration adds up the delays: 0.1, 0.1 and 0.2 add 0.4.
    if (result && bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0) {
        internal::GifFrames gif = internal::decodeGifFrames(bytes, scale);
        if (gif.frames.size() > 1) {
            result->frames_ = std::move(gif.frames);
            for (double d : gif.delays)
                result->duration_ += d;
        }
    }
    g_object_unref(loader);
    return result;
}

std::shared_ptr<Image> Image::contentsOfFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    foundation::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string stem = path.stem().string();
    double scale = 1.0;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
        scale = 2.0;
    else if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0)
        scale = 3.0;
    return decode(bytes, scale);
}

// Cached images were picked under the old suffix and their keys don't mention it, so the cache is
// emptied under the same lock.
void Image::setSkinSuffix(std::string suffix)
{
    std::lock_guard lock(namedMutex);
    skinSuffix = std::move(suffix);
    namedCache.clear();
}

void Image::clearNamedCache()
{
    std::lock_guard lock(namedMutex);
    namedCache.clear();
}

// Looks in the cache, then tries candidate files until one decodes. Misses aren't remembered, so a
// missing name searches the folder again on each call.
std::shared_ptr<Image> Image::namedIfExists(const std::string& name)
{
    if (name.empty())
        return nullptr;
    std::string skin;
    {
        // This scope must end before the lock further down, since the mutex isn't recursive. It
        // also keeps file reading and decoding outside the lock.
        std::lock_guard lock(namedMutex);
        if (auto it = namedCache.find(name); it != namedCache.end())
            return it->second;
        skin = skinSuffix;
    }
    std::vector<std::string> bases;
    std::string base = name, ext;
    // Only a dot with at most three characters after it starts an extension: "play.png" splits,
    // while "photo.jpeg" stays whole and has the default extensions tried after it.
    if (auto dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= 4) {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    if (!skin.empty())
        bases.push_back(base + "_" + skin);
    bases.push_back(base);
    std::vector<std::string> exts = ext.empty() ? std::vector<std::string> { "png", "jpg", "gif" }
                                                : std::vector<std::string> { ext };
    for (const auto& b : bases)
        for (const char* s : { "@2x", "", "@3x" })
            for (const auto& e : exts) {
                auto path = foundation::Resources::pathForResource(b + s, e, "images");
                if (!path)
                    continue;
                auto img = contentsOfFile(*path);
                // A file that exists but can't be decoded doesn't end the search; the next
                // candidate may still serve.
                if (!img)
                    continue;
                img->name_ = name;
                std::lock_guard lock(namedMutex);
                namedCache[name] = img;
                return img;
            }
    return nullptr;
}

// Never returns null: a missing image is logged and replaced. The placeholder isn't cached, so a
// file added later is found on the next call.
std::shared_ptr<Image> Image::named(const std::string& name)
{
    if (auto img = namedIfExists(name))
        return img;
    foundation::logWarning("ui.Image", "missing image \"" + name + "\"; drawing a placeholder");
    return placeholder({ 24, 24 }, name);
}

// Draws a tinted box with a border and both diagonals at two pixels per point, so 24 by 24 points
// makes a 48 by 48 bitmap.
std::shared_ptr<Image> Image::placeholder(Size size, std::string name)
{
    ImageContext ctx(size, 2.0);
    auto& g = ctx.context();
    Rect r { 0, 0, size.width, size.height };
    Color magenta { 1, 0, 1, 1 };
    g.fillRect(r, magenta.withAlpha(0.25));
    // A stroke is centred on its path, so the half-point inset keeps the one-point border wholly
    // inside the bitmap.
    g.strokeRoundedRect(r.insetBy(0.5, 0.5), 0, 1, magenta);
    g.strokeLine({ 0, 0 }, { size.width, size.height }, 1, magenta);
    g.strokeLine({ size.width, 0 }, { 0, size.height }, 1, magenta);
    auto img = ctx.makeImage();
    img->placeholder_ = true;
    img->name_ = std::move(name);
    return img;
}

namespace {

// Straight RGBA rows (as for the pixbuf codecs) through libpng at the fastest deflate level and
// without row filters.
std::optional<foundation::Data> encodePNGFast(const Image& img)
{
    GdkPixbuf* pb = toPixbuf(img, true);
    if (!pb)
        return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    foundation::Data out;
    // libpng reports errors by jumping back to this setjmp. The handles and `pb` get their values
    // before it and don't change while a jump can still happen, so this branch can release them.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        g_object_unref(pb);
        return std::nullopt;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<foundation::Data*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.pixelWidth()),
        static_cast<png_uint_32>(img.pixelHeight()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    const int rowstride = gdk_pixbuf_get_rowstride(pb);
    guchar* rows = gdk_pixbuf_get_pixels(pb);
    // Pixbuf rows can be padded, so each row is found through the rowstride and not through width
    // * 4.
    for (int y = 0; y < img.pixelHeight(); ++y)
        png_write_row(png, rows + static_cast<std::ptrdiff_t>(y) * rowstride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    g_object_unref(pb);
    return out;
}

}  // namespace

// Writes the stored pixels at their pixel size; orientation and scale aren't recorded, so call
// upright() first if the turn must show. An empty image gives nullopt.
std::optional<foundation::Data> Image::encodePNG(PngEncoding encoding) const
{
    if (width_ == 0 || height_ == 0)
        return std::nullopt;
    if (encoding == PngEncoding::Fast)
        return encodePNGFast(*this);
    // The surface borrows pixels_ without copying. Writing a PNG only reads them, which is why the
    // const_cast is acceptable, and cairo converts from premultiplied colour itself.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(pixels_.data()), CAIRO_FORMAT_ARGB32, width_, height_, stride());
    foundation::Data out;
    auto write = [](void* closure, const unsigned char* data, unsigned int len) {
        auto* o = static_cast<foundation::Data*>(closure);
        o->insert(o->end(), data, data + len);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_status_t st = cairo_surface_write_to_png_stream(s, write, &out);
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return out;
}

// Transparent parts come out over white, and orientation is not applied. `quality` runs from 0 to
// 1 and is clamped to that range.
std::optional<foundation::Data> Image::encodeJPEG(double quality) const
{
    if (width_ == 0 || height_ == 0)
        return std::nullopt;
    GdkPixbuf* pb = toPixbuf(*this, false);
    if (!pb)
        return std::nullopt;
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    // The codec takes quality as text: 0.856 becomes "86", and 0 is raised to "1".
    std::string qs = std::to_string(std::max(q, 1));
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean ok = gdk_pixbuf_save_to_buffer(
        pb, &buffer, &size, "jpeg", &error, "quality", qs.c_str(), nullptr);
    g_object_unref(pb);
    if (error)
        g_error_free(error);
    if (!ok)
        return std::nullopt;
    // The buffer was allocated by GLib, so it is copied out and then released with g_free.
    foundation::Data out(
        reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return out;
}

// Encodes before opening the file, so a failed encode leaves an existing file untouched. If the
// file can't be opened, the write does nothing and the stream tests false.
bool Image::writePNG(const std::filesystem::path& path, PngEncoding encoding) const
{
    auto data = encodePNG(encoding);
    if (!data)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data->data()), static_cast<long>(data->size()));
    return static_cast<bool>(out);
}

// Changes only the tag on a copy: pixels stay where they are, and holders of this image see no
// change.
std::shared_ptr<Image> Image::withOrientation(ImageOrientation o) const
{
    auto img = std::make_shared<Image>(*this);
    img->orientation_ = o;
    return img;
}

// Reinterprets the same pixels without resampling: 80 pixels are 40 points at scale 2 and 80 at
// scale 1.
std::shared_ptr<Image> Image::withScale(double scale) const
{
    auto img = std::make_shared<Image>(*this);
    img->scale_ = scale > 0 ? scale : 1.0;
    return img;
}

// Resamples by drawing into a new bitmap. `size` is in points, so 20 by 10 at scale 2 gives 40 by
// 20 pixels.
std::shared_ptr<Image> Image::scaledTo(Size size, double scale) const
{
    ImageContext ctx(size, scale);
    ctx.context().drawImage(*this, { 0, 0, size.width, size.height });
    return ctx.makeImage();
}

// Takes stored pixels, before orientation, and passes the orientation on to the result, whose
// scale is 1. Null when nothing of the rectangle lies inside the bitmap.
std::shared_ptr<Image> Image::cropped(const Rect& pixelRect) const
{
    // Clipping comes before rounding so that the row copies stay inside the bitmap. Edges then
    // widen to whole pixels: 1.2 to 3.5 becomes pixels 1 to 4, a width of 3.
    Rect r = pixelRect.intersection({ 0, 0, double(width_), double(height_) });
    int x0 = static_cast<int>(std::floor(r.x())), y0 = static_cast<int>(std::floor(r.y()));
    int w = static_cast<int>(std::ceil(r.maxX())) - x0,
        h = static_cast<int>(std::ceil(r.maxY())) - y0;
    if (w <= 0 || h <= 0)
        return nullptr;
    auto img = std::make_shared<Image>(w, h, 1.0);
    img->orientation_ = orientation_;
    for (int y = 0; y < h; ++y)
        std::memcpy(img->pixels() + y * img->stride(), pixels() + (y0 + y) * stride() + x0 * 4,
            static_cast<std::size_t>(w) * 4);
    return img;
}

// Turns the pixels themselves so that the orientation tag can go back to Up. An image already
// upright is still copied, so the caller gets an object of its own.
std::shared_ptr<Image> Image::upright() const
{
    if (orientation_ == ImageOrientation::Up)
        return std::make_shared<Image>(*this);
    // size() has its sides swapped already for quarter turns, so 80 by 40 pixels at scale 2,
    // tagged Left, draw into 20 by 40 points, a bitmap of 40 by 80 pixels that keeps the full
    // resolution.
    ImageContext ctx(size(), scale_);
    ctx.context().drawImage(*this, { 0, 0, size().width, size().height });
    return ctx.makeImage()->withScale(1.0)->withOrientation(ImageOrientation::Up);
}

}  // namespace ui
