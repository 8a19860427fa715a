// Photos of paper business cards for the card tests: a light ground, a white card and, when
// asked, a QR code with the card's text (the platform stand-in reads it as the card's fields).
// Header-only; a test binary that includes it links libqrencode.
#pragma once

#include "platform/ui/Image.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

// An opaque photo of `width` × `height` pixels: light grey, a white card, and when `code` is not
// empty that text as a QR code (8-bit, level M) filling most of the card's height.
inline std::shared_ptr<ui::Image> makeCardPhoto(int width, int height, const std::string& code)
{
    auto photo = std::make_shared<ui::Image>(width, height, 1.0);
    auto* pixels = reinterpret_cast<std::uint32_t*>(photo->pixels());
    auto fill = [&](int x0, int y0, int x1, int y1, std::uint32_t argb) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                    + static_cast<std::size_t>(x)]
                    = argb;
    };
    fill(0, 0, width, height, 0xffd8d8d8);
    fill(width / 10, height / 10, width - width / 10, height - height / 10, 0xffffffff);
    if (code.empty())
        return photo;
    QRcode* qr = QRcode_encodeData(static_cast<int>(code.size()),
        reinterpret_cast<const unsigned char*>(code.data()), 0, QR_ECLEVEL_M);
    // A text too long for any code leaves the card blank, which the recognition then shows.
    if (!qr)
        return photo;
    const int side = height * 7 / 10;
    const int module = side / qr->width;
    const int left = (width - qr->width * module) / 2;
    const int top = (height - qr->width * module) / 2;
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)
                fill(left + x * module, top + y * module, left + (x + 1) * module,
                    top + (y + 1) * module, 0xff000000);
    QRcode_free(qr);
    return photo;
}

}  // namespace testsupport
