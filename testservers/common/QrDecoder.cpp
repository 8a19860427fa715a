/*
 * Finds QR codes in pictures with gdk-pixbuf and zbar. An encoded picture is decoded by
 * decodeQrPicture(), turned into one grey byte a pixel and passed to decodeQrGray(), which callers
 * with grey pixels at hand can use directly. That function packs the rows, lets zbar scan them and
 * collects the payloads. No state is kept between calls, and bad input, a failed decode and a
 * picture without codes all give an empty list.
 */
#include "testservers/common/QrDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zbar.h>

#include <algorithm>
#include <memory>

namespace testservers {

std::vector<std::string> decodeQrGray(const std::uint8_t* pixels, int width, int height, int stride)
{
    std::vector<std::string> found;
    // A stride below the width would make rows overlap, so it is refused along with a null pointer
    // and empty sizes.
    if (!pixels || width <= 0 || height <= 0 || stride < width)
        return found;
    // zbar wants a packed Y800 plane.
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(width) * height);
    // Row by row, since the source may pad its rows: with width 5 and stride 8, row 2 is read from
    // offset 16 and written at offset 10.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + static_cast<std::size_t>(y) * stride, width,
            packed.begin() + static_cast<std::ptrdiff_t>(y) * width);

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>
        scanner(zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Everything is switched off first and QR on after it; in the other order this call would
    // disable QR too.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Binary mode: the payload's bytes as they were encoded, not re-read through a guessed charset.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(
        image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The null handler leaves the buffer's ownership here: zbar reads `packed` in place, so it
    // must outlive the image. Being declared earlier, it is destroyed later.
    zbar::zbar_image_set_data(image.get(), packed.data(), packed.size(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return found;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE)
            continue;
        // The length is passed explicitly because a binary payload may hold zero bytes, which
        // would cut a C string short.
        found.emplace_back(
            zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
    }
    return found;
}

std::vector<std::string> decodeQrPicture(std::string_view bytes)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(
                  loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr)
        != 0;
    // Close stands before `&& ok` so that it runs after a failed write too; a loader must be
    // closed before its last reference goes.
    ok = gdk_pixbuf_loader_close(loader, nullptr) != 0 && ok;
    // The loader owns this pixbuf and no reference is added, so the loader has to live until the
    // pixels have been read.
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::vector<std::string> found;
    if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const guchar* rgb = gdk_pixbuf_read_pixels(pixbuf);
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* p = rgb + static_cast<std::size_t>(y) * stride
                    + static_cast<std::size_t>(x) * channels;
                // The weights add up to 1000, so white stays 255 and the result fits a byte; pure
                // red gives 255 * 299 / 1000 = 76. A fourth channel (alpha) is stepped over, not
                // blended.
                grey[static_cast<std::size_t>(y) * width + x]
                    = static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
            }
        }
        found = decodeQrGray(grey.data(), width, height, width);
    }
    g_object_unref(loader);
    return found;
}

}  // namespace testservers
