// The QR matrix comes from libqrencode; the drawing writes the bitmap's pixels directly, since a
// module grid needs no anti-aliasing and whole-pixel edges read back most reliably.
#include "platform/ui/QRCode.h"

#include "platform/ui/Image.h"

#include <qrencode.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

namespace ui {

namespace {

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

QRCode::QRCode(int size, int version, std::vector<std::uint8_t> dark)
    : size_(size)
    , version_(version)
    , dark_(std::move(dark))
{
}

std::optional<QRCode> QRCode::encode(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // encodeData takes the bytes as given (a NUL inside is fine); version 0 picks the smallest.
    std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(static_cast<int>(text.size()),
        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_L));
    if (!code || code->width <= 0)
        return std::nullopt;
    const int n = code->width;
    std::vector<std::uint8_t> dark(static_cast<std::size_t>(n) * n);
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = code->data[i] & 1;  // bit 0 is the module's colour
    return QRCode(n, code->version, std::move(dark));
}

std::shared_ptr<Image> QRCode::imageFor(std::string_view text, double side)
{
    auto code = encode(text);
    return code ? code->image(side) : nullptr;
}

bool QRCode::isDark(int row, int column) const
{
    assert(row >= 0 && row < size_ && column >= 0 && column < size_ && "module outside the code");
    return dark_[static_cast<std::size_t>(row) * size_ + column] != 0;
}

std::shared_ptr<Image> QRCode::image(double side) const
{
    if (!(side >= 1) || size_ <= 0)
        return nullptr;
    const int pixels = static_cast<int>(side);
    auto image = std::make_shared<Image>(pixels, pixels);
    const double module = side / (size_ + 6);
    // Edge k of the grid (k modules from the corner, margin included) on its nearest pixel.
    std::vector<int> edge(static_cast<std::size_t>(size_) + 7);
    for (std::size_t k = 0; k < edge.size(); ++k)
        edge[k] = std::min(pixels, static_cast<int>(std::lround(static_cast<double>(k) * module)));
    const std::uint32_t black = 0xFF000000u;
    std::uint8_t* base = image->pixels();
    const int stride = image->stride();
    for (int r = 0; r < size_; ++r) {
        const int y0 = edge[r + 3];
        const int y1 = edge[r + 4];
        for (int c = 0; c < size_; ++c) {
            if (!dark_[static_cast<std::size_t>(r) * size_ + c])
                continue;
            const int x0 = edge[c + 3];
            const int x1 = edge[c + 4];
            for (int y = y0; y < y1; ++y) {
                auto* row
                    = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(y) * stride);
                for (int x = x0; x < x1; ++x)
                    row[x] = black;
            }
        }
    }
    return image;
}

}  // namespace ui
