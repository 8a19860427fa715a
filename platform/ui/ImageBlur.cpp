// Box blur in two passes: running sums along each row, then running sums of those along each
// column, so the cost per pixel does not grow with the box. A screen picture at scale 2 is
// about a million pixels; the row sums are kept whole (not divided) so the result equals the
// exact mean over the square.
#include "platform/ui/ImageBlur.h"

#include "platform/ui/Image.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ui {
namespace {

constexpr int kChannels = 4;

// Sums of `side` samples centred on each position along a line of `length` samples, the ends
// repeated; `get(i)` reads sample i of the line, `put(i, sum)` stores the sum at i.
template <class Get, class Put> void runningSums(int length, int side, Get get, Put put)
{
    const int radius = side / 2;
    auto clamped = [length](int i) { return std::clamp(i, 0, length - 1); };
    std::uint64_t sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += get(clamped(i));
    for (int i = 0; i < length; ++i) {
        put(i, sum);
        sum += get(clamped(i + radius + 1));
        sum -= get(clamped(i - radius));
    }
}

}  // namespace

int boxBlurSide(double blur)
{
    assert(blur >= 0 && blur <= 1 && "a blur factor lies between 0 and 1");
    int side = static_cast<int>(blur * 100);
    return side - side % 2 + 1;
}

std::shared_ptr<Image> boxBlur(const Image& image, double blur)
{
    const int side = boxBlurSide(blur);
    auto out = std::make_shared<Image>(image);
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    if (side == 1 || width == 0 || height == 0)
        return out;

    // Row sums of each channel; at most side × 255 each.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * height * kChannels);
    const std::uint8_t* src = image.pixels();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = src + static_cast<std::size_t>(y) * image.stride();
        std::uint32_t* sums = rows.data() + static_cast<std::size_t>(y) * width * kChannels;
        for (int c = 0; c < kChannels; ++c)
            runningSums(
                width, side, [&](int x) { return line[x * kChannels + c]; },
                [&](int x, std::uint64_t s) {
                    sums[x * kChannels + c] = static_cast<std::uint32_t>(s);
                });
    }

    const std::uint64_t area = static_cast<std::uint64_t>(side) * side;
    std::uint8_t* dst = out->pixels();
    const std::size_t rowStride = static_cast<std::size_t>(width) * kChannels;
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < kChannels; ++c) {
            const std::uint32_t* column = rows.data() + static_cast<std::size_t>(x) * kChannels + c;
            std::uint8_t* target = dst + static_cast<std::size_t>(x) * kChannels + c;
            runningSums(
                height, side, [&](int y) { return column[y * rowStride]; },
                [&](int y, std::uint64_t s) {
                    target[static_cast<std::size_t>(y) * out->stride()]
                        = static_cast<std::uint8_t>((s + area / 2) / area);
                });
        }
    }
    return out;
}

}  // namespace ui
